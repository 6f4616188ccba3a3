// Reader text helpers: directory and file names in caller buffers, memtext lists, dotted names.
#include "zel/util/kop_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "zel/util/string_helpers.h"

namespace {

constexpr int kMemtextStep = 10;

bool is_line_end(char ch) { return ch == carriage_return[0] || ch == carriage_return[1]; }

// The terminator, which strchr would match, is not met, since text[n - 1] lies before it; n > 0 is
// tested first because n is unsigned.
void strip_trailing(char* text, const char* set) {
  std::size_t n = std::strlen(text);
  while (n > 0 && std::strchr(set, text[n - 1]) != nullptr) text[--n] = '\0';
}

// Trailing blanks go first, so that the test sees the last real character: "dir/ " becomes "dir/"
// and gains no second separator. An empty path stays empty; adding '/' would turn it into the root
// directory.
void append_separator(char* path) {
  strip_trailing(path, " \t\n");
  const std::size_t n = std::strlen(path);
  if (n > 0 && path[n - 1] != '/' && path[n - 1] != '\\') {
    path[n] = '/';
    path[n + 1] = '\0';
  }
}

// Uses malloc because kop_memtext_clear releases the lines and the joined text with free.
char* malloc_copy(const char* text, std::size_t n) {
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// Runs an edit of a dotted name on a work copy and writes the result back.
template <typename Edit>
char* edit_name(char* name, Edit edit) {
  // An exception must not leave through the C interface. The copy back comes last, so after a
  // failed allocation name still holds its old text although null is returned.
  try {
    std::string work = name;
    edit(work);
    std::memcpy(name, work.c_str(), work.size() + 1);
    return name;
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory.\n", stderr);
    return nullptr;
  }
}

}  // namespace

extern "C" {

int kop_remove_dir_delimiter(char* path) {
  if (path == nullptr) return 1;
  strip_trailing(path, " \t\n/\\");
  return 0;
}

int kop_remove_carriage_return(char* text) {
  if (text == nullptr) return 1;
  strip_trailing(text, "\n");
  return 0;
}

int kop_add_dir_delimiter(char* path) {
  if (path == nullptr) return 1;
  append_separator(path);
  return 0;
}

// Both buffers are edited: file loses its trailing newlines, and path its trailing blanks before
// the separator and file are added. "data " and "x.e\n" give "data/x.e".
int kop_add_path_file(char* path, char* file) {
  if (path == nullptr || file == nullptr) return 1;
  strip_trailing(file, "\n");
  append_separator(path);
  std::strcat(path, file);
  return 0;
}

int kop_merge_dir_file(char* out, const char* directory, char* file) {
  if (out == nullptr || directory == nullptr || file == nullptr) return 1;
  // memmove lets out and directory be the same buffer. file must not lie in out, which is
  // overwritten before file is read.
  std::memmove(out, directory, std::strlen(directory) + 1);
  return kop_add_path_file(out, file);
}

int kop_divide_dir_file(const char* path, char* directory, char* file) {
  if (path == nullptr) return 1;
  std::string dir;
  std::string name;
  futl_splitpath(path, &dir, &name);
  // The pieces are held in their own strings, so directory or file may be the same buffer as path.
  if (directory != nullptr) std::memcpy(directory, dir.c_str(), dir.size() + 1);
  if (file != nullptr) std::memcpy(file, name.c_str(), name.size() + 1);
  return 0;
}

int kop_remove_file_ext(char* path) {
  if (path == nullptr) return 0;
  char* dot = std::strrchr(path, '.');
  if (dot != nullptr) *dot = '\0';
  return 0;
}

// Sets the fields without freeing, so it fits a new list or one just cleared; on a filled one the
// lines would leak. A list must pass through here before the first add.
void kop_memtext_init(kop_memtext* list) {
  if (list == nullptr) return;
  list->count = 0;
  list->capacity = 0;
  list->lines = nullptr;
  list->joined = nullptr;
}

int kop_memtext_add(kop_memtext* list, const char* text) {
  if (list == nullptr || text == nullptr) return -999;
  if (list->count >= list->capacity) {
    const int grown = list->capacity + kMemtextStep;
    void* lines = std::realloc(list->lines, sizeof(char*) * static_cast<std::size_t>(grown));
    // realloc leaves the old block alive on failure; storing the result after this test keeps the
    // lines reachable.
    if (lines == nullptr) return -999;
    list->lines = static_cast<char**>(lines);
    list->capacity = grown;
  }
  char* copy = malloc_copy(text, std::strlen(text));
  if (copy == nullptr) return -999;
  list->lines[list->count++] = copy;
  return 1;
}

int kop_memtext_num(const kop_memtext* list) { return list != nullptr ? list->count : 0; }

const char* kop_memtext_get(const kop_memtext* list, int index) {
  if (list == nullptr) return nullptr;
  // -1 is the last line: with three lines, -1 becomes 2, while -4 becomes -1 and gives null.
  if (index < 0) index += list->count;
  if (index < 0 || index >= list->count) return nullptr;
  return list->lines[index];
}

// Built once; later calls return the same text until the list is cleared.
const char* kop_memtext_all(kop_memtext* list, const char* separator) {
  if (list == nullptr) return nullptr;
  if (list->joined != nullptr) return list->joined;
  std::string all;
  for (int i = 0; i < list->count; ++i) {
    all += list->lines[i];
    // The separator follows the last line too: "a" and "b" with "," give "a,b,".
    if (separator != nullptr) all += separator;
  }
  list->joined = malloc_copy(all.c_str(), all.size());
  return list->joined;
}

// Each line that ends in '\n' or '\r' is added with a "\n"; runs of line ends add no empty lines.
// Text after the last line end is added as a last line, without a line end; long lines stay whole.
int kop_memtext_divline(kop_memtext* list, const char* text) {
  if (list == nullptr) return 0;
  if (text == nullptr) return list->count;
  const char* start = text;
  const char* p = text;
  while (*p != '\0') {
    if (!is_line_end(*p)) {
      ++p;
      continue;
    }
    std::string line(start, p);
    line += "\n";
    kop_memtext_add(list, line.c_str());
    while (is_line_end(*p)) ++p;
    start = p;
  }
  // Equal pointers mean that the text was empty or ended in a line end, so no empty last line is
  // added.
  if (p > start) kop_memtext_add(list, std::string(start, p).c_str());
  return list->count;
}

void kop_memtext_clear(kop_memtext* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; ++i) std::free(list->lines[i]);
  std::free(list->lines);
  std::free(list->joined);
  // Resetting the pointers makes the list usable again and lets a second clear do nothing.
  kop_memtext_init(list);
}

// Stops at the first line end: "a b\nc" gives 2.
int kop_token_num(const char* text) {
  if (text == nullptr) return 0;
  int words = 0;
  bool in_word = false;
  for (const char* p = text; *p != '\0' && !is_line_end(*p); ++p) {
    const bool delimiter = std::strchr(ZDELIMIT, *p) != nullptr;
    if (!delimiter && !in_word) ++words;
    in_word = !delimiter;
  }
  return words;
}

char* fkop_append_struct_name(char* name, const char* part) {
  if (name == nullptr || part == nullptr) return name;
  return edit_name(name, [part](std::string& work) {
    // An empty name takes the part without a leading dot.
    if (!work.empty()) work += ZDOT;
    work += part;
  });
}

char* fkop_erase_struct_name(char* name) {
  if (name == nullptr) return name;
  return edit_name(name, [](std::string& work) {
    const std::size_t dot = work.rfind('.');
    // "a.b.c" becomes "a.b"; a name without a dot is emptied.
    work.erase(dot == std::string::npos ? 0 : dot);
  });
}

char* fkop_erase_top_struct_name(char* name) {
  if (name == nullptr) return name;
  return edit_name(name, [](std::string& work) {
    const std::size_t dot = work.find('.');
    // "a.b.c" becomes "b.c"; a name without a dot is emptied.
    work.erase(0, dot == std::string::npos ? work.size() : dot + 1);
  });
}

char* fkop_remove_dot(char* name) {
  if (name == nullptr) return name;
  const std::size_t n = std::strlen(name);
  if (n > 0 && name[n - 1] == '.') name[n - 1] = '\0';
  return name;
}

void kop_debug_start() {}
void kop_debug_end() {}
void kop_debug(const char* /*label*/, const char* /*text*/) {}

}  // extern "C"
