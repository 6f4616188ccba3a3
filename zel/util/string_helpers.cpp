// Text helpers of the data-file library (blanks, escapes, splitting, comparing, paths, brackets).
#include "zel/util/string_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Blank here means space or tab. Line ends are ordinary characters, so the trimming and
// blank-dropping helpers built on this test leave '\r' and '\n' in place.
bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Drops blanks everywhere, inside the text as well as at its ends. The scan stops at the first
// NUL, so a std::string passed through c_str() loses whatever follows an embedded NUL.
std::string without_blanks(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!is_blank(*p)) out.push_back(*p);
  }
  return out;
}

// The caller owns the copy and releases it with free(). A failed allocation gives null here,
// whereas array_copy throws.
char* malloc_copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The caller owns the copy and releases it with delete[]; it must not be mixed up with the
// malloc'd copies of the strdup-like helpers.
char* array_copy(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// For a text of blanks alone, begin stops at the terminator and end equals it, so the result is
// empty and end[-1] is not read.
std::string trimmed(const char* text) {
  const char* begin = text;
  while (is_blank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && is_blank(end[-1])) --end;
  return std::string(begin, end);
}

// Only 'n' has a special meaning after a backslash; any other character stands for itself.
// Backslash-quote gives the quote, two backslashes give one, and backslash-t gives a plain 't'.
std::string decode_escapes(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\\') {
      out.push_back(*p);
      continue;
    }
    ++p;
    if (*p == '\0') break;  // a backslash at the end is dropped
    out.push_back(*p == 'n' ? '\n' : *p);
  }
  return out;
}

// Not an exact inverse of decode_escapes for carriage returns: CR LF and a lone CR are both
// written as \n, which decodes to a single LF. Quotes and backslashes do come back unchanged.
std::string encode_escapes(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\r':
        if (p[1] == '\n') ++p;  // CR LF is one line end
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      case '"': case '\'': case '\\':
        out.push_back('\\');
        out.push_back(*p);
        break;
      default:
        out.push_back(*p);
    }
  }
  return out;
}

// strchr also finds the terminator of set, so without the first test a NUL character would count
// as a member of any set.
bool in_set(const char* set, char ch) { return ch != '\0' && std::strchr(set, ch) != nullptr; }

}  // namespace

bool futl_char_is_space(char ch) { return is_blank(ch); }

char* futl_ignore_space_strdup(const char* text) {
  if (text == nullptr) return nullptr;
  return malloc_copy(without_blanks(text));
}

int futl_remove_space(std::string& text) {
  std::string out;
  futl_remove_space(text, out);
  text.swap(out);
  return static_cast<int>(text.size());
}

// The stripped text is complete before it is assigned, so text and out may be the same object.
int futl_remove_space(const std::string& text, std::string& out) {
  out = without_blanks(text.c_str());
  return static_cast<int>(out.size());
}

// dst needs room for the stripped text and its terminator; no size is checked. A null src stores
// an empty text. The stripped copy is made before dst is written, so src may overlap dst.
int futl_ignore_space_strcpy(char* dst, const char* src) {
  if (dst == nullptr) return 0;
  const std::string copy = src != nullptr ? without_blanks(src) : std::string();
  std::memcpy(dst, copy.c_str(), copy.size() + 1);
  return static_cast<int>(copy.size());
}

// dst must already hold a terminated text, with room after it for the stripped src. The result is
// the length of the whole joined text, not of the added part.
int futl_ignore_space_strcat(char* dst, const char* src) {
  if (dst == nullptr) return 0;
  const std::size_t start = std::strlen(dst);
  const std::string copy = src != nullptr ? without_blanks(src) : std::string();
  std::memcpy(dst + start, copy.c_str(), copy.size() + 1);
  return static_cast<int>(start + copy.size());
}

char* futl_trim_space_strdup(const char* text) {
  if (text == nullptr) return nullptr;
  return malloc_copy(trimmed(text));
}

char* futl_trimstrdup(const char* text) {
  if (text == nullptr) return nullptr;
  return malloc_copy(trimmed(text));
}

int futl_trim_space(std::string& text) {
  text = trimmed(text.c_str());
  return static_cast<int>(text.size());
}

// Index of the first character that is not a blank. A text that is empty or all blanks gives its
// size, so the result must be checked before it is used as an index.
int futl_find_unspace(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return static_cast<int>(i);
}

// Puts prefix and suffix around text with its blanks removed. With only_when_missing, each is
// added only if the given text, blanks included, lacks it, and the result is the length of out.
// Otherwise both are added and the result counts the body alone. For "[", "]" and "[a b": the
// first mode gives "[ab]" and 4, the second "[[ab]" and 3.
int futl_untrimstring(const char* prefix, const char* suffix, const char* text, std::string& out,
                      bool only_when_missing) {
  const std::string pre = prefix != nullptr ? prefix : "";
  const std::string suf = suffix != nullptr ? suffix : "";
  const std::string given = text != nullptr ? text : "";
  if (given.empty()) {
    out = pre + suf;
    return only_when_missing ? static_cast<int>(pre.size() + suf.size()) : 0;
  }
  // body and the two tests below are finished before out is cleared, so text may point into out.
  const std::string body = without_blanks(given.c_str());
  bool add_prefix = true;
  bool add_suffix = true;
  if (only_when_missing) {
    add_prefix = given.compare(0, pre.size(), pre) != 0;
    add_suffix = given.size() < suf.size() || given.compare(given.size() - suf.size(), suf.size(), suf) != 0;
  }
  out.clear();
  int count = static_cast<int>(body.size());
  if (add_prefix) {
    out += pre;
    if (only_when_missing) count += static_cast<int>(pre.size());
  }
  out += body;
  if (add_suffix) {
    out += suf;
    if (only_when_missing) count += static_cast<int>(suf.size());
  }
  return count;
}

// The result counts the terminator, so an empty text gives 1 and a null one 0. *out receives an
// array the caller must delete[]; with a null out, just the size is computed.
int futl_convert_escape(const char* text, char** out) {
  if (out != nullptr) *out = nullptr;
  if (text == nullptr) return 0;
  const std::string decoded = decode_escapes(text);
  if (out != nullptr) *out = array_copy(decoded);
  return static_cast<int>(decoded.size()) + 1;
}

// Decoding into a separate string before the swap lets text and out be the same object. The result
// again includes one for the terminator.
int futl_convert_escape(const std::string& text, std::string& out) {
  std::string decoded = decode_escapes(text.c_str());
  out.swap(decoded);
  return static_cast<int>(out.size()) + 1;
}

// Same ownership and counting as futl_convert_escape: the three characters a"b become four with
// the added backslash, and the result is 5.
int futl_unconvert_escape(const char* text, char** out) {
  if (out != nullptr) *out = nullptr;
  if (text == nullptr) return 0;
  const std::string encoded = encode_escapes(text);
  if (out != nullptr) *out = array_copy(encoded);
  return static_cast<int>(encoded.size()) + 1;
}

int futl_unconvert_escape(const std::string& text, std::string& out) {
  std::string encoded = encode_escapes(text.c_str());
  out.swap(encoded);
  return static_cast<int>(out.size()) + 1;
}

// Splits at the first delimiter, or at the last with from_end: "a=b=c" gives "a" and "b=c", or
// "a=b" and "c". Without drop_delimiter the delimiter stays as the first character of tail. A null
// text leaves head and tail as they were.
int futl_split_string(char delimiter, const char* text, std::string& head, std::string& tail, bool drop_blanks,
                      bool from_end, bool undivided_to_tail, bool drop_delimiter) {
  if (text == nullptr) return 0;
  // A private copy, so that text may point into head or tail, which are overwritten below.
  const std::string all = text;
  const std::size_t pos = from_end ? all.rfind(delimiter) : all.find(delimiter);
  auto keep = [drop_blanks](const std::string& part) {
    return drop_blanks ? without_blanks(part.c_str()) : part;
  };
  if (pos == std::string::npos) {
    if (undivided_to_tail) {
      head.clear();
      tail = keep(all);
    } else {
      head = keep(all);
      tail.clear();
    }
  } else {
    head = keep(all.substr(0, pos));
    tail = keep(all.substr(drop_delimiter ? pos + 1 : pos));
  }
  return static_cast<int>(head.size() + tail.size());
}

// Appends to fields without clearing it, and returns the total size including fields already
// there. Leading and doubled delimiters give empty fields, a trailing one does not: ",a,,b,"
// yields "", "a", "", "b".
int futl_string_splitfields(std::vector<std::string>& fields, const std::string& text, const std::string& delimiter) {
  // An empty delimiter would be found at start itself, so start would not advance and the loop
  // would not end.
  if (delimiter.empty()) return 0;
  std::size_t start = 0;
  for (std::size_t pos = text.find(delimiter); pos != std::string::npos; pos = text.find(delimiter, start)) {
    fields.push_back(text.substr(start, pos - start));
    start = pos + delimiter.size();
  }
  if (start < text.size()) fields.push_back(text.substr(start));
  return static_cast<int>(fields.size());
}

int futl_string_replace(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return 0;
  int count = 0;
  // With "a" replaced by "aa", "aba" becomes "aabaa" and the count is 2: the search resumes behind
  // the inserted text and does not see the new 'a's.
  if (to.find(from) != std::string::npos) {
    // Searching again from the start would never end: replace in one left-to-right pass instead.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
      text.replace(pos, from.size(), to);
      ++count;
    }
    return count;
  }
  // Searching from the start again also catches matches formed by an earlier replacement: removing
  // "ab" from "aabb" leaves "ab", which is removed in turn, for a count of 2.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from)) {
    text.replace(pos, from.size(), to);
    ++count;
  }
  return count;
}

// The first quote of either kind opens the literal and the same kind closes it, so "it's" in
// double quotes keeps its apostrophe. Without a closing quote the rest of the text is taken. A
// backslash has no special meaning, and 0 means either no quote or an empty literal.
int futl_extract_literal(const char* text, std::string& out) {
  // Emptied before text is read, so text must not point into out.
  out.clear();
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p != '\0' && *p != '"' && *p != '\'') ++p;
  if (*p == '\0') return 0;
  const char quote = *p++;
  for (; *p != '\0' && *p != quote; ++p) out.push_back(*p);
  return static_cast<int>(out.size());
}

// Copies text without the characters of set; a null set removes nothing. out is cleared first, so
// text must not point into it.
int futl_ignore_character(const char* set, const char* text, std::string& out) {
  out.clear();
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (set == nullptr || !in_set(set, *p)) out.push_back(*p);
  }
  return static_cast<int>(out.size());
}

int futl_pos_character(const char* text, char ch) {
  if (text == nullptr) return -1;
  const char* hit = std::strchr(text, ch);
  // strchr would report the terminator for a NUL ch; that case counts as not found.
  if (hit == nullptr || ch == '\0') return -1;
  return static_cast<int>(hit - text);
}

const char* futl_string_character(const char* text, char ch) {
  if (text == nullptr || ch == '\0') return nullptr;
  return std::strchr(text, ch);
}

const char* futl_string_character(const char* text, const char* set) {
  if (text == nullptr || set == nullptr) return nullptr;
  return futl_find_character(text, set);
}

const char* futl_find_character(const char* text, const char* set) {
  if (text == nullptr || set == nullptr) return nullptr;
  const char* hit = std::strpbrk(text, set);
  return hit;
}

// Ordering like strcmp, with null before any text and two nulls equal. Any two members of
// equal_set match each other, which is how futl_path_compare treats '/' and '\' as the same. With
// skip_blanks, blanks on either side are stepped over while both texts last, so "a b" equals "ab".
int futl_string_compare(const char* a, const char* b, const char* equal_set, bool skip_blanks) {
  if (a == nullptr) return b == nullptr ? 0 : -1;
  if (b == nullptr) return 1;
  while (*a != '\0' && *b != '\0') {
    if (equal_set != nullptr && in_set(equal_set, *a) && in_set(equal_set, *b)) {
      ++a;
      ++b;
      continue;
    }
    if (skip_blanks && (is_blank(*a) || is_blank(*b))) {
      if (is_blank(*a)) ++a;
      if (is_blank(*b)) ++b;
      continue;
    }
    // The signed comparison places bytes from 0x80 up before the ASCII characters, unlike strcmp,
    // which compares them as unsigned.
    if (*a != *b) return static_cast<signed char>(*a) - static_cast<signed char>(*b);
    ++a;
    ++b;
  }
  return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

int futl_path_compare(const char* a, const char* b) { return futl_string_compare(a, b, "\\/", false); }

bool futl_isexalpha(char ch) {
  // The cast matters: isalnum is undefined for a negative char other than EOF. Digits pass too.
  return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '$' || ch == '@' || ch == '_';
}

// True as soon as one character qualifies; it does not require that all of them do.
bool futl_isexalpha(const char* text) {
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (futl_isexalpha(*p)) return true;
  }
  return false;
}

// Accepts a leading run of blanks and signs in any mix, then digits with at most one point. An
// exponent, a suffix or a trailing blank makes it false, so "1e5" fails here although
// futl_isnot_number finds nothing against it.
bool futl_isnumber(const char* text) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-') ++p;
  if (*p == '\0') return false;
  int dots = 0;
  for (; *p != '\0'; ++p) {
    if (*p == '.') {
      if (++dots > 1) return false;
    } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
      return false;
    }
  }
  return true;
}

// Looks for letters, '$', '@' or '_' that cannot belong to a number; other characters are not
// judged. 'E', 'e' and 'f' are allowed directly after a digit or point, so "1e5" and "2.5f" give
// 0, but "1ee" gives 1 because the first 'e' ends the number.
int futl_isnot_number(const char* text) {
  if (text == nullptr) return 0;
  bool after_number = false;
  for (const char* p = text; *p != '\0'; ++p) {
    const char ch = *p;
    if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '$' || ch == '@' || ch == '_') {
      const bool exponent_or_suffix = (ch == 'E' || ch == 'e' || ch == 'f') && after_number;
      if (!exponent_or_suffix) return 1;
    }
    after_number = std::isdigit(static_cast<unsigned char>(ch)) || ch == '.';
  }
  return 0;
}

const char* futl_dirdelimit() { return "/"; }

bool futl_isdirdelimit(char ch) { return ch == '/' || ch == '\\'; }

char futl_get_path_delimiter(char letter) { return letter == 'w' ? '\\' : '/'; }

void futl_append_dirdelimit(std::string& path) {
  // An empty path stays empty; a delimiter here would make futl_makepath turn a bare name into one
  // under the root.
  if (path.empty() || futl_isdirdelimit(path.back())) return;
  path += futl_dirdelimit();
}

int futl_makepath(const char* directory, const char* name, std::string& out) {
  // Built apart from out, so directory or name may point into the string that out holds.
  std::string result = directory != nullptr ? directory : "";
  futl_append_dirdelimit(result);
  if (name != nullptr) result += name;
  out.swap(result);
  return 1;
}

// Scans backwards for a slash, backslash, newline, or a blank with something other than blanks
// after it. Trailing blanks therefore do not split: "run a.dat " gives 3, the blank before the
// name.
int futl_path_split_point(const char* path) {
  if (path == nullptr) return -1;
  int non_blank_after = 0;
  for (int i = static_cast<int>(std::strlen(path)) - 1; i > 0; --i) {
    const char ch = path[i];
    if (ch == '/' || ch == '\\' || ch == '\n') return i;
    if (is_blank(ch)) {
      if (non_blank_after > 0) return i;
    } else {
      ++non_blank_after;
    }
  }
  return -1;  // a split point at index 0 counts as none
}

// The character at the split point goes to neither part: "a/b.c" gives "a" and "b.c". Without a
// split point the whole path is the file, as for "/x". Either output may be null.
int futl_splitpath(const char* path, std::string* directory, std::string* file) {
  if (path == nullptr) return 0;
  const int split = futl_path_split_point(path);
  if (split < 0) {
    if (directory != nullptr) directory->clear();
    if (file != nullptr) *file = path;
  } else {
    // directory is written before the file part is read from path, so path must not point into
    // *directory when both are wanted.
    if (directory != nullptr) directory->assign(path, static_cast<std::size_t>(split));
    if (file != nullptr) *file = path + split + 1;
  }
  return 1;
}

int futl_splitpath(const char* path, std::string& directory, std::string& file) {
  return futl_splitpath(path, &directory, &file);
}

int futl_pathpart(const char* path, std::string& directory) { return futl_splitpath(path, &directory, nullptr); }

int futl_filepart(const char* path, std::string& file) { return futl_splitpath(path, nullptr, &file); }

// Cuts at '/' alone, unlike futl_splitpath, which also splits at backslashes and blanks. A path
// ending in '/' gives an empty name and 0. out needs room for the name and its terminator.
int futl_get_filename(const char* path, char* out) {
  if (path == nullptr || out == nullptr) return 0;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const std::size_t n = std::strlen(name);
  // memmove because out may be the path buffer itself, where source and target overlap.
  std::memmove(out, name, n + 1);
  return static_cast<int>(n);
}

// Strips one outer pair and tolerates a missing ']': "[a]" and "[a" both give "a", while "a]"
// stays as it is. began_with_bracket is set true only when text remains after stripping, so "[]"
// gives an empty string and false.
std::string futl_remove_bracket(const std::string& text, bool remove_blanks, bool* began_with_bracket) {
  std::string s = remove_blanks ? without_blanks(text.c_str()) : text;
  bool began = false;
  if (!s.empty() && s.front() == '[') {
    s.erase(0, 1);
    if (!s.empty() && s.back() == ']') s.pop_back();
    began = !s.empty();
  }
  if (began_with_bracket != nullptr) *began_with_bracket = began;
  return s;
}

// Collects the contents of the outermost brackets and keeps inner ones as text: "x[a[b]c][d]"
// gives "a[b]c" and "d". Text outside brackets is skipped, and a group still open at the end is
// not stored.
int futl_get_bracket_string(const char* text, std::vector<std::string>& groups, bool /*flag*/) {
  groups.clear();
  if (text == nullptr) return 0;
  int depth = 0;
  std::string collected;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '[') {
      if (depth >= 1) collected.push_back('[');
      ++depth;
    } else if (*p == ']') {
      if (depth == 1) {
        groups.push_back(collected);
        collected.clear();
        depth = 0;
      } else {
        collected.push_back(']');
        --depth;
      }
    } else if (depth >= 1) {
      collected.push_back(*p);
    }
  }
  return static_cast<int>(groups.size());
}

void zdb_test_print() {
  std::printf("[%s]\n", ZDB_UNIX_NL);
  std::printf("[%s]\n", ZDB_WDOS_NL);
  std::printf("[%s]\n", ZDB_MACI_NL);
}

std::string futl_file_message(const char* file, const std::string& text) {
  if (file == nullptr || file[0] == '\0') return text;
  return std::string(file) + ": " + text;
}

namespace {

// "\\<keyword>{<word>}" at the start of text, blanks allowed where the text reader allows them.
std::size_t markLength(std::string_view text, std::string_view keyword, std::string_view word) {
  // Counts the characters matched so far and becomes the result. A full match includes at least
  // the backslash and braces, so 0 can stand for no match: "\begin{unit} x" with the word "unit"
  // gives 12.
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  // Advances i only on a match. i stays within text, so substr cannot throw, and a text that ends
  // early just compares unequal.
  const auto take = [&](std::string_view part) {
    if (text.substr(i, part.size()) != part) return false;
    i += part.size();
    return true;
  };
  if (!take("\\")) return 0;
  blanks();
  if (!take(keyword)) return 0;
  blanks();
  if (!take("{")) return 0;
  blanks();
  if (!take(word)) return 0;
  blanks();
  // Requiring the brace keeps a word from matching a longer one that starts with it, such as "def"
  // in "{default}".
  return take("}") ? i : 0;
}

}  // namespace

std::size_t futl_begin_mark_length(std::string_view text, std::string_view word) {
  return markLength(text, "begin", word);
}

std::size_t futl_end_mark_length(std::string_view text, std::string_view word) {
  return markLength(text, "end", word);
}

// Tells whether text, without trailing white space and with leading backslashes reduced to one, is
// the beginning of a mark: "\beg" is, and so is a whole mark. Text left empty also gives true,
// since any mark starts with the empty text. The marks are compared without inner blanks, unlike
// in markLength.
bool futl_cut_begin_mark(std::string_view text, bool sections) {
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
  while (text.size() > 1 && text[0] == '\\' && text[1] == '\\') text.remove_prefix(1);
  // Order matters: without sections, the loop tests just the first two entries, so the record and
  // binary marks must stay in front.
  static constexpr std::string_view kMarks[] = {"\\begin{record}", "\\begin{binary}", "\\begin{header}",
                                                "\\begin{unit}",   "\\begin{global_def}", "\\begin{def}",
                                                "\\begin{data}"};
  for (std::size_t m = 0; m < (sections ? std::size(kMarks) : 2); ++m) {
    if (kMarks[m].starts_with(text)) return true;
  }
  return false;
}

// Length of the section mark at the start of text, or 0. The braced begin and end forms are tried
// first, then the short forms that have no begin or end.
std::size_t futl_section_mark_length(std::string_view text) {
  static constexpr std::string_view kWords[] = {"header", "unit", "record", "global_def", "def", "data"};
  for (const std::string_view word : kWords) {
    if (const std::size_t n = markLength(text, "begin", word)) return n;
    if (const std::size_t n = markLength(text, "end", word)) return n;
  }
  // "binary" is kept out of kWords because its end mark is not accepted here.
  if (const std::size_t n = markLength(text, "begin", "binary")) return n;
  if (text.empty() || text[0] != '\\') return 0;
  std::size_t i = 1;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  blanks();
  const std::string_view word = text.substr(i);
  // Compares just the start of the word and returns the length up to the keyword's end, whatever
  // follows: "\data1" gives 5.
  if (word.starts_with("def")) return i + 3;
  if (word.starts_with("data")) return i + 4;
  if (!word.starts_with("link")) return 0;
  // A link counts only with an opening brace and a double quote after it, blanks allowed between.
  // The length runs through that quote, so \link{"a"} gives 7.
  i += 4;
  blanks();
  if (i == text.size() || text[i] != '{') return 0;
  ++i;
  blanks();
  return i < text.size() && text[i] == '"' ? i + 1 : 0;
}
