// Thin copy of the text form of a data file: copies the leading text up to a chosen record, or
// writes the data blocks and records while leaving out the data of named items, with a message
// for every item left out.
#pragma once

#include <set>
#include <string>

class thincopyData {
 public:
  // False for a null or empty name.
  bool setSkip(const char* name);
  // True for a null or empty name or one already reported; otherwise records it and says false.
  bool hasSkipped(const char* name);
  void makeMessage(const char* name);
  void setMessage(const std::string& text) { message_ += text; }
  const std::string& getMessage() const { return message_; }

  // 1 when both files could be opened; the output is appended to when mode begins with 'a'.
  int execute(const char* input, const char* output, const char* mode);
  // Copies the text before the record numbered limit (counted from 0); a negative limit copies
  // the text before the first record without the common data. common tells whether the input has
  // a common data part. Stops before the binary part in every case.
  static bool copyZEL(const char* input, const char* output, int limit, bool& common);

 private:
  std::string message_;
  std::set<std::string> reported_;
  std::set<std::string> skip_;
};
