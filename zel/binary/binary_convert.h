// Conversion of a data file between its text form, its binary form (".zlb") and the divided-record
// text form (".lez"), and the appending of a text file's records in binary form to a data file.
// A conversion is a parse of the input in conversion mode whose steps go to the conversion strategy.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CacheManager;

struct ConvertIOfileName {
  std::string input;
  std::string output;  // empty: made from the input
};

struct ConvertOption {
  int mode = 0;  // 0 text to binary, 1 binary to text, 2 binary to divided text; above 2 acts as 1
  std::vector<ConvertIOfileName> files;
  std::string record;  // first record written in binary form, as given with "-b"
  std::string key;     // input key of a keyed binary output
  int recordNumber = -1;
  bool verbose = false;
};

class BinaryConvert {
 public:
  BinaryConvert();
  BinaryConvert(const BinaryConvert&) = delete;
  BinaryConvert& operator=(const BinaryConvert&) = delete;
  ~BinaryConvert();

  // Every pair of the options; true when all were converted.
  bool convertZEL(std::string& message, ConvertOption& option, bool overwrite);
  // One pair; record is the first record (public numbering) to write in binary form in mode 0.
  bool convertZEL(std::string& message, const char* in, const char* out, int mode, int record, const char* key);
  // One conversion; with keep the manager of the input is handed back instead of deleted. The output
  // is replaced only by a complete one: a conversion that fails leaves every file as it was.
  bool convert(const char* in, const char* out, int mode, std::string& message, int record, const char* key,
               CacheManager** keep);

  // Whether the header, units and definitions of a new file read where it lies, before it
  // replaces `shownAs` beside it: a relative include is looked up beside the file, so a copy or
  // conversion into another folder may not find it there. False with message naming shownAs and
  // the reason.
  static bool headReads(const char* file, const char* shownAs, std::string& message);

  static bool normalBinaryName(const char* in, std::string& out);
  static bool normalTextName(const char* in, std::string& out, int mode);
  // in with its extension replaced by (or, without one, followed by) extension; with tries above 0
  // the extension is appended again while a file of that name exists, false after tries appends.
  static bool postfixFileExtension(const char* in, const char* extension, std::string& out, int tries);

  // Prepares appending records to dataFile in binary form: its header, units and definitions.
  bool setupConvert(const char* dataFile, std::string& message);
  // Appends every record of textFile in binary form to the prepared data file.
  bool execConvert(const char* textFile, std::string& message);

 private:
  // The conversion of convert, written into scratch (the scratch file of the output out).
  bool convertInto(const char* in, const char* scratch, const char* out, int mode, std::string& message, int record,
                   const char* key, CacheManager** keep);

  std::unique_ptr<CacheManager> manager_;
  std::string dataFile_;
};
