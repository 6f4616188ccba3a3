// The error of a failed cache-manager operation: one text, the name of the operation that failed.
#pragma once

#include <exception>
#include <string>

class CoreLibraryException : public std::exception {
 public:
  explicit CoreLibraryException(const char* text) : text_(text != nullptr ? text : "") {}
  explicit CoreLibraryException(const std::string& text) : text_(text) {}
  ~CoreLibraryException() override = default;
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
