// An owned text that can also be absent, so that "no label" and "empty label" stay apart while the
// callers keep receiving plain C texts (null for absent).
#pragma once
#include <string>

class NullableText {
 public:
  NullableText() = default;
  explicit NullableText(const char* text) { set(text); }
  // A copy of text; null makes it absent.
  void set(const char* text) {
    present_ = text != nullptr;
    text_ = present_ ? text : "";
  }
  void clear() { set(nullptr); }
  const char* get() const { return present_ ? text_.c_str() : nullptr; }
  bool present() const { return present_; }
  bool empty() const { return !present_ || text_.empty(); }

 private:
  std::string text_;
  bool present_ = false;
};
