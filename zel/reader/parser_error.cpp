// Diagnostics list of one parse.
#include "zel/reader/parser_error.h"

// Keeps each message in order of arrival and adds its code to the fatal or the error counter, so
// that status() answers without walking the list; a warning, code 50, is kept but raises neither
// counter.
E_PARSER_ERROR ParserErrorCache::setError(const E_PARSER_ERROR& code, const std::string& text) {
  messages_.push_back(std::make_unique<ParserErrorMessage>(ParserErrorMessage{code, text}));
  switch (code) {
    case 2:
    case 100:
    case 101:
    case -1:
      ++fatal_;
      break;
    case 50:
      break;
    default:
      ++errors_;
  }
  return code;
}

E_PARSER_ERROR ParserErrorCache::lastError() const { return messages_.empty() ? 0 : messages_.back()->code; }

const char* ParserErrorCache::getMessage(const char* separator) {
  joined_.clear();
  for (const auto& m : messages_) {
    joined_ += m->text;
    if (separator) joined_ += separator;
  }
  return joined_.c_str();
}
