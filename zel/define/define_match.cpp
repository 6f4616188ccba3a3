// Path hashing and path-match modes shared by the definition cache, the virtual definitions and the
// reader's duplicate-path table.
#include "zel/define/define_match.h"

#include <cstdint>
#include <cstring>

namespace zeldef {

static bool skipChar(char c) { return c == ' ' || c == '[' || c == ']'; }

unsigned long hashPath(const char* text, int hashMode) {
  // FNV-1a over 64 bits.
  std::uint64_t hash = 14695981039346656037ull;
  if (text == nullptr) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // Must skip the same characters as match mode 1, so that "a.b[]" and "a . b" fall into one
    // chain.
    if (hashMode == 1 && skipChar(static_cast<char>(*p))) continue;
    hash = (hash ^ *p) * 1099511628211ull;
  }
  // Folds the high half in, so its bits still count where unsigned long has 32 bits.
  return static_cast<unsigned long>(hash ^ (hash >> 32));
}

// "[] []" passes, "[[" and "]" fail, and "[" passes only with openEnd.
bool onlyBracketPairs(const char* rest, bool openEnd) {
  bool open = false;
  for (const char* p = rest; *p != 0; ++p) {
    if (*p == ' ') continue;
    if (*p == '[') {
      if (open) return false;
      open = true;
    } else if (*p == ']') {
      if (!open) return false;
      open = false;
    } else {
      return false;
    }
  }
  return openEnd || !open;
}

bool matchPath(const char* key, const char* text, int mode, bool openEnd) {
  if (key == nullptr || text == nullptr) return false;
  if (mode == 1) {
    const char* k = key;
    const char* t = text;
    for (;;) {
      if (*t == 0) return onlyBracketPairs(k, openEnd);
      if (*k == 0) return onlyBracketPairs(t, openEnd);
      // Only the brackets are skipped, not what stands in them: "a[1]" matches "a1", but not "a",
      // whose unmatched rest "[1]" holds a digit.
      if (skipChar(*t)) {
        ++t;
      } else if (skipChar(*k)) {
        ++k;
      } else {
        if (*t != *k) return false;
        ++t;
        ++k;
      }
    }
  }
  // Brackets may differ at the end only: "a.b[]" matches "a.b", while "a[].b" and "a.b" part at
  // the second character.
  if (mode == 2) {
    std::size_t i = 0;
    while (key[i] != 0 && text[i] != 0) {
      if (key[i] != text[i]) return false;
      ++i;
    }
    return onlyBracketPairs(key[i] != 0 ? key + i : text + i, openEnd);
  }
  return std::strcmp(key, text) == 0;
}

}  // namespace zeldef
