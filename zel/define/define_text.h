// Owned C texts of the definition records: heap copies released with delete[].
#pragma once

#include <cstring>

namespace zeldef {

// A new heap copy of text; null for a null text.
inline char* copyText(const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = std::strlen(text);
  char* out = new char[n + 1];
  std::memcpy(out, text, n + 1);
  return out;
}

// Releases an owned text and nulls the pointer.
inline void freeText(char*& text) {
  delete[] text;
  text = nullptr;
}

}  // namespace zeldef
