// Scanner of the thin copy: reads the text form of a data file token by token, keeping its bytes,
// and tracks where it stands (header, record, data block or data line, brace and bracket depth,
// record number) so that a copy can stop at a chosen record or leave out the data of named items.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "zel/util/scanner_failure.h"

#ifndef ZEL_THINCPYY_SCANNER
#undef yyFlexLexer
#define yyFlexLexer thincpyyFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

// Token codes.
enum thincopy_token : int {
  THINCOPY_END = 0,
  THINCOPY_LABEL = 1000,
  THINCOPY_NUMBER = 1001,
  THINCOPY_SQUOTE_OPEN = 1011,
  THINCOPY_SQUOTE_CLOSE = 1012,
  THINCOPY_DQUOTE_OPEN = 1021,
  THINCOPY_DQUOTE_CLOSE = 1022,
  THINCOPY_TEXT = 10000,
  THINCOPY_BEGIN_BINARY = 10100,
  THINCOPY_BEGIN_HEADER = 11001,
  THINCOPY_END_HEADER = 11002,
  THINCOPY_BEGIN_RECORD = 11008,
  THINCOPY_END_RECORD = 11009,
  THINCOPY_BLOCK_COMMENT_OPEN = 11010,
  THINCOPY_BLOCK_COMMENT_CLOSE = 11011,
  THINCOPY_LINE_COMMENT = 11012,
  THINCOPY_BEGIN_DATA = 11015,
  THINCOPY_END_DATA = 11016,
  THINCOPY_DATA_LINE = 11017,
  THINCOPY_END_OF_LINE = 20256,
};

class thincopyFlexLexer : public thincpyyFlexLexer {
 public:
  explicit thincopyFlexLexer(std::istream* in = nullptr, std::FILE* out = nullptr);

  int yylex() override;
  // Writes the matched text when output is enabled and on and a stream is set.
  void output();
  // Decides whether output goes on at a record, data block or data line boundary.
  void checkOutput();
  void checkCommon();
  void switch_io(std::istream* in, std::FILE* out);
  void reflesh();
  // Takes input from the text (not copied; it must outlive the scan) instead of the stream.
  void LexerInputInitialize(const char* text);
  int thincpyywrap() { return 1; }

  short header = 0;
  short inRecord = 0;
  short dataLine = 0;
  short dataBlock = 0;
  // 1 inside "\begin{def}", 2 on a "\def" line (where "#" starts a comment), 3 inside "\begin{global_def}".
  short defSection = 0;
  int braceDepth = 0;
  int bracketDepth = 0;
  bool common = false;
  bool outputEnabled = false;
  bool outputOn = false;
  std::FILE* out = nullptr;
  int recordCounter = -1;
  int recordLimit = 0;
  // The names of the include lines scanned, as written.
  std::vector<std::string> includes;
  // Set by the newline that ends a \data line (the caller clears it).
  bool dataLineEnded = false;
  // True inside a comment, a string, a record label or an include or link name, where no mark counts.
  bool opaque() const;

 protected:
  int LexerInput(char* buf, int max_size) override;
  // A scanner failure (an input that cannot be read) throws ScannerFailure instead of ending the
  // process; the copies turn it into a refused copy.
  void LexerError(const char* msg) override { throw ScannerFailure(msg); }

 private:
  // Enters a definition or data section (its start state), which strings return to.
  void openSection(int state);
  // Enters a comment that returns to the present state at its end.
  void openComment(int state);
  // A newline in a definition or data section: it ends a \def or \data line (output is decided again).
  void endLine();
  void open(int& depth) { ++depth; }
  void close(int& depth) {
    if (depth > 0) --depth;
  }

  int section_ = 0;  // the start state of the section a string or index list returns to
  int back_ = 0;     // the start state a comment returns to
  const char* memory_ = nullptr;
  int memoryPosition_ = 0;
};
