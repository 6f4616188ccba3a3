// Reader of one record from its stored position: takes tokens from the lexer and understands only what a
// record holds, data sections of named values and a link line naming a file that holds the values.
#pragma once

#include <string>

class FileStreamManager;
class zelFlexLexer;
class zelParserClass;

class ZELRecordParser {
 public:
  ZELRecordParser(zelFlexLexer* lexer, zelParserClass* parser) : lexer_(lexer), parser_(parser) {}

  bool parseZEL();
  int parseBeginData();
  bool parseIdentity1();
  bool parseIdentity2();
  bool parseData();
  int parseLinkFile();
  int parseLinkFileData(const char* name);
  static bool makeRecordPath(FileStreamManager* fileStream, const char* name, std::string& path);
  bool isRecordFile() const { return !recordFile_.empty(); }
  const char* getRecordFile() const { return recordFile_.c_str(); }

  bool success = true;

 private:
  int next();
  bool syntaxError();
  bool appendPathPart();

  zelFlexLexer* lexer_;
  zelParserClass* parser_;
  std::string recordFile_;
  bool nameValue_ = false;  // the last item's value was a plain name
  int pushedBack_ = 0;      // a token read ahead, which next() gives first
};
