// Reader text helpers: directory and file names, memtext lists, word counts, dotted names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zel/util/kop_text.h"

// Checks the small text edits of the reader, its growing list of lines and its dotted names. Most
// edits change a writable buffer in place, so the tables hold a function with its input and
// expected output, and each input is copied into a fresh buffer first. The list must be
// initialised before use and cleared at the end; in between, its joined text is built once and
// kept, so lines added later do not show in it.
TEST(KopText, DirectoryAndFileNames) {
  struct Edit { int (*edit)(char*); const char* in; const char* out; };
  // Removing a line end takes off '\n' only, so a '\r' before it stays. The extension is cut at a
  // dot even when that dot stands in a directory name, as "dir.old/file" shows.
  const Edit edits[] = {
      {kop_remove_dir_delimiter, "a/b/ \n", "a/b"}, {kop_remove_dir_delimiter, "/\\/", ""},
      {kop_remove_carriage_return, "a\n\n", "a"},   {kop_remove_carriage_return, "a\r\n", "a\r"},
      {kop_add_dir_delimiter, "dir", "dir/"},       {kop_add_dir_delimiter, "dir\\", "dir\\"},
      {kop_add_dir_delimiter, "dir \n", "dir/"},    {kop_add_dir_delimiter, "", ""},
      {kop_remove_file_ext, "dir.old/file", "dir"}, {kop_remove_file_ext, "a/b.zel", "a/b"},
      {kop_remove_file_ext, "plain", "plain"},
  };
  for (const auto& e : edits) {
    char buffer[64];
    std::strcpy(buffer, e.in);
    EXPECT_EQ(e.edit(buffer), 0) << e.in;
    EXPECT_STREQ(buffer, e.out) << e.in;
  }
  EXPECT_EQ(kop_add_dir_delimiter(nullptr), 1);
  EXPECT_EQ(kop_remove_file_ext(nullptr), 0);

  char path[64] = "dir";
  char file[16] = "f.zel\n";
  EXPECT_EQ(kop_add_path_file(path, file), 0);
  EXPECT_STREQ(path, "dir/f.zel");
  // The file name is trimmed in the caller's own buffer too, not only in the joined path.
  EXPECT_STREQ(file, "f.zel");
  char out[64];
  char other[16] = "g\n";
  EXPECT_EQ(kop_merge_dir_file(out, "d/", other), 0);
  EXPECT_STREQ(out, "d/g");
}

TEST(KopText, DivideDirFile) {
  struct Case { const char* path; const char* dir; const char* file; };
  // A blank separates like a slash, so "a/b/c d" splits before d. A slash in first position does
  // not split, and "/x" stays whole as the file.
  const Case cases[] = {{"/x", "", "/x"}, {"a/b", "a", "b"}, {"a/b/c d", "a/b/c", "d"}, {"name", "", "name"}};
  for (const auto& c : cases) {
    char dir[32] = "?", file[32] = "?";
    EXPECT_EQ(kop_divide_dir_file(c.path, dir, file), 0);
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(file, c.file) << c.path;
  }
  EXPECT_EQ(kop_divide_dir_file(nullptr, nullptr, nullptr), 1);
}

TEST(KopText, MemtextList) {
  kop_memtext list;
  kop_memtext_init(&list);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(kop_memtext_add(&list, "one"), 1);
  EXPECT_EQ(list.capacity, 10);
  kop_memtext_add(&list, "two");
  kop_memtext_add(&list, "three");
  // Negative positions count from the end: with three lines -1 is the last, and -4 lies before the
  // first and gives null.
  EXPECT_STREQ(kop_memtext_get(&list, -1), "three");
  EXPECT_EQ(kop_memtext_get(&list, -4), nullptr);
  EXPECT_EQ(kop_memtext_get(&list, 3), nullptr);
  EXPECT_STREQ(kop_memtext_get(&list, 0), "one");

  const char* joined = kop_memtext_all(&list, "|");
  EXPECT_STREQ(joined, "one|two|three|");
  kop_memtext_add(&list, "four");
  EXPECT_EQ(kop_memtext_all(&list, ""), joined);  // built once until the list is cleared
  // The separator has no effect any more either, as the text joined with '|' is already there.
  EXPECT_STREQ(kop_memtext_all(&list, nullptr), "one|two|three|");

  for (int i = 0; i < 7; ++i) kop_memtext_add(&list, "x");
  // 4 lines and 7 more make 11, one beyond the first capacity of 10, which then grows to 20.
  EXPECT_EQ(kop_memtext_num(&list), 11);
  EXPECT_EQ(list.capacity, 20);
  kop_memtext_clear(&list);
  EXPECT_EQ(kop_memtext_num(&list), 0);
  EXPECT_EQ(list.lines, nullptr);
  EXPECT_STREQ(kop_memtext_all(&list, nullptr), "");
  // Clearing a list that is already empty is allowed.
  kop_memtext_clear(&list);
}

TEST(KopText, MemtextDivline) {
  kop_memtext list;
  kop_memtext_init(&list);
  // The empty line is dropped and the '\r' removed, but each stored line keeps its '\n'. The
  // result is the number of lines in the whole list, which is why empty text below still returns
  // 2.
  EXPECT_EQ(kop_memtext_divline(&list, "a\n\nb\r\n"), 2);
  EXPECT_STREQ(kop_memtext_get(&list, 0), "a\n");
  EXPECT_STREQ(kop_memtext_get(&list, 1), "b\n");
  EXPECT_EQ(kop_memtext_divline(&list, ""), 2);
  EXPECT_EQ(kop_memtext_divline(&list, "tail"), 3);  // text after the last line end is kept
  EXPECT_STREQ(kop_memtext_get(&list, 2), "tail");
  const std::string long_line(3000, 'q');
  EXPECT_EQ(kop_memtext_divline(&list, (long_line + "\n").c_str()), 4);  // no line is cut
  EXPECT_EQ(std::strlen(kop_memtext_get(&list, 3)), 3001u);
  kop_memtext_clear(&list);
}

TEST(KopText, WordsAndDottedNames) {
  EXPECT_EQ(kop_token_num("one\ttwo"), 2);
  // Counting stops at the line end, so only a, b and c are counted.
  EXPECT_EQ(kop_token_num("  a b  c \nd e"), 3);
  EXPECT_EQ(kop_token_num(""), 0);
  EXPECT_EQ(kop_token_num(nullptr), 0);

  struct Edit { char* (*edit)(char*); const char* in; const char* out; };
  const Edit edits[] = {
      {fkop_erase_struct_name, "a.b.c", "a.b"},     {fkop_erase_struct_name, ".a", ""},
      {fkop_erase_struct_name, "a", ""},            {fkop_erase_top_struct_name, "a.b.c", "b.c"},
      {fkop_erase_top_struct_name, "a.", ""},       {fkop_erase_top_struct_name, "a", ""},
      {fkop_remove_dot, "a.", "a"},                 {fkop_remove_dot, "", ""},
      {fkop_remove_dot, "a..", "a."},
  };
  for (const auto& e : edits) {
    char buffer[32];
    std::strcpy(buffer, e.in);
    // The edits return the buffer they were given, so calls can be nested.
    EXPECT_EQ(e.edit(buffer), buffer);
    EXPECT_STREQ(buffer, e.out) << e.in;
  }
  char name[32] = "";
  // An empty name takes the part without a dot in front; only later parts are joined with one.
  fkop_append_struct_name(name, "b");
  EXPECT_STREQ(name, "b");
  fkop_append_struct_name(name, "c");
  EXPECT_STREQ(name, "b.c");
  EXPECT_EQ(fkop_append_struct_name(name, nullptr), name);
  EXPECT_STREQ(name, "b.c");
}
