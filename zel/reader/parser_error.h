// Diagnostics of one parse of the text form: each message with a code that says how grave it is, counted so
// that the reader can tell whether the parse is usable, and joined into one text afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

// 2 lexer or file error, 4 error, 50 warning, 100 unit or fatal definition error, 101 missing object or bad
// record number, -1 fatal; any other code counts as an error.
typedef int E_PARSER_ERROR;

struct ParserErrorMessage {
  E_PARSER_ERROR code;
  std::string text;
};

class ParserErrorCache {
 public:
  ParserErrorCache() = default;
  explicit ParserErrorCache(int limit) : limit_(limit) {}

  // Appends a copy of the message; returns the code.
  E_PARSER_ERROR setError(const E_PARSER_ERROR& code, const std::string& text);
  // -1 after a fatal message or at the error limit, else the number of counted errors (asked before
  // every value a parse stores).
  int status() const {
    if (fatal_ > 0) return -1;
    return errors_ < limit_ ? errors_ : -1;
  }
  // Code of the last message; 0 when there is none.
  E_PARSER_ERROR lastError() const;
  // Every text followed by the separator (none for null); valid until the next call.
  const char* getMessage(const char* separator);

  int fatalCount() const { return fatal_; }
  int errorCount() const { return errors_; }
  std::size_t size() const { return messages_.size(); }

 private:
  int limit_ = 20;
  int fatal_ = 0;
  int errors_ = 0;
  std::vector<std::unique_ptr<ParserErrorMessage>> messages_;
  std::string joined_;
};
