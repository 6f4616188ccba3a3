// Parser path-name edits on caller buffers; the shared work is done by the data-name helpers.
#include "zel/util/fzel_path.h"

#include <cctype>
#include <cstring>
#include <string>

#include "zel/util/name_path.h"
#include "zel/util/string_helpers.h"

namespace {

constexpr unsigned kGroupScratch = 4095;    // longest result of a group replacement
constexpr unsigned kContentScratch = 8191;  // longest result of a content replacement

}  // namespace

extern "C" {

int fzel_get_struct_level(const char* path) { return futl_get_struct_level(path); }

// The data-name helper numbers parts from 0, hence n - 1: for "a.b.c", n = 2 asks it for index 1
// and gives "b". With n = 0 the index is -1, which the helper answers with empty text and 0.
int fzel_get_struct_part_name(const char* path, int n, char* out) {
  return futl_get_struct_part_name(path, n - 1, out);
}

int fzel_get_main_name(const char* path, char* out) { return fzel_get_struct_part_name(path, 1, out); }

// Cuts out part n, then drops bracket groups with their contents and the characters isextalpha
// refuses. A part past the end of the name gives empty text and 0.
int fzel_get_struct_name(const char* path, int n, char* out) {
  std::string part;
  futl_get_struct_part_name(path, n, part);
  std::string letters;
  int depth = 0;
  for (char ch : part) {
    if (ch == '[') {
      ++depth;
    } else if (ch == ']') {
      // A ']' without an open '[' is skipped, so depth cannot go negative and hide the letters
      // after it.
      if (depth > 0) --depth;
    } else if (depth == 0 && isextalpha(ch)) {
      letters.push_back(ch);
    }
  }
  if (out != nullptr) std::memcpy(out, letters.c_str(), letters.size() + 1);
  return static_cast<int>(letters.size());
}

int fzel_ignore_array_index(const char* path, char* out) {
  if (path != nullptr && path[0] == '\0' && out != nullptr) out[0] = '\0';
  return futl_ignore_array_index(path, out);
}

// Counts a group when its outermost ']' closes it: "a[b[1]][2]" gives 2. Unlike
// futl_count_all_array_bracket, it does not answer unbalanced text with -1; a stray ']' is ignored
// and an unclosed '[' adds nothing.
int fzel_count_all_array_bracket(const char* path) {
  if (path == nullptr) return 0;
  int depth = 0;
  int count = 0;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']' && depth > 0) {
      if (--depth == 0) ++count;
    }
  }
  return count;
}

// Bracket groups after the 256th dotted part are copied unchanged.
int fzel_set_array_index(const char* path, int n, const int* indexes, char* out) {
  return fzel_set_array_index_upto_struct(path, n, indexes, 256, out);
}

int fzel_set_array_index_upto_struct(const char* path, int n, const int* indexes, int parts, char* out) {
  return futl_set_array_index_upto_struct(path, n, indexes, parts, out);
}

// Leading blanks and signs are skipped in any mix; a blank after the digits gives 0.
int fzel_isnumber(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-') ++p;
  int dots = 0;
  for (; *p != '\0'; ++p) {
    if (*p == '.') {
      if (++dots > 1) return 0;
    } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
      return 0;
    }
  }
  return 1;
}

int isbracket(char c) { return futl_isbracket(c); }

int isextalpha(char c) { return futl_isexalpha(c) ? 1 : 0; }

int fzel_zel_pointer_express(const char* text) { return futl_zel_pointer_express(text); }

int fzel_zel_simple_pointer_express(const char* text) { return futl_zel_simple_pointer_express(text); }

// out is written just when a group was found, and may be null to test for one.
int fzel_zel_pointer_get_content(const char* text, char* out) {
  std::string content;
  if (futl_zel_pointer_get_content(text, content) == 0) return 0;
  if (out != nullptr) std::memcpy(out, content.c_str(), content.size() + 1);
  return 1;
}

int fzel_zel_pointer_replace_content(char* text, const char* replacement) {
  return futl_zel_pointer_replace(text, replacement, false, kGroupScratch);
}

int fzel_zel_pointer_br_replace_content(char* text, const char* replacement) {
  return futl_zel_pointer_replace(text, replacement, true, kContentScratch);
}

}  // extern "C"
