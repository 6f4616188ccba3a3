// Thin copy of the text form of a data file: copies the leading text up to a chosen record, or
// writes the data blocks and records while leaving out the data of named items, with a message
// for every item left out.
#pragma once

#include <cstdio>
#include <istream>
#include <set>
#include <string>
#include <vector>

class thincopyData {
 public:
  // False for a null or empty name.
  bool setSkip(const char* name);
  // True for a null or empty name or one already reported; otherwise records it and says false.
  bool hasSkipped(const char* name);
  void makeMessage(const char* name);
  void setMessage(const std::string& text) { message_ += text; }
  const std::string& getMessage() const { return message_; }

  // 1 when both files could be opened and the input was read; the output is appended to when
  // mode begins with 'a', otherwise replaced by the complete copy. A copy that fails gives 0 and
  // leaves the output as it was.
  int execute(const char* input, const char* output, const char* mode);
  // Copies the text before the record numbered limit (counted from 0); a negative limit copies
  // the text before the first record without the common data. common tells whether the input has
  // a common data part. Stops before the binary part in every case. The output is replaced by the
  // complete copy; false, with the output as it was, when a file cannot be opened, the input cannot
  // be read or a write fails.
  static bool copyZEL(const char* input, const char* output, int limit, bool& common);
  // copyZEL writing straight into output, which is removed when the copy fails: for a caller whose
  // output is a scratch file of its own.
  // includes, when given, receives the names of the include lines copied.
  static bool copyZELInto(const char* input, const char* output, int limit, bool& common,
                          std::vector<std::string>* includes = nullptr);

 private:
  // The token loop of execute.
  void copyTokens(std::istream& in, std::FILE* out);

  std::string message_;
  std::set<std::string> reported_;
  std::set<std::string> skip_;
};
