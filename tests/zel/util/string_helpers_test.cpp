// Blanks, escapes, splitting, comparing, number tests, path texts and bracket groups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zel/util/string_helpers.h"

namespace {
// Checks small text functions: blanks, escapes, splitting and joining, comparison, number tests,
// paths, bracket groups and the marks of a text format. Many return a length, some of the result
// and some including a terminator, so the expected numbers matter as much as the texts. Ownership
// differs by function: the strdup-like ones return memory for std::free, which take_malloc
// releases after copying, while the pointer form of the escape decoder needs delete[]. The string
// overloads write into the caller's object, and several tests reuse that object to show what a
// call leaves untouched.
std::string take_malloc(char* text) {
  // A null result becomes a visible word, so a failing check prints it instead of building a
  // string from null.
  std::string s = text != nullptr ? text : "<null>";
  std::free(text);
  return s;
}
}  // namespace

TEST(StringHelpers, BlanksAndTrimming) {
  // A text of blanks alone gives an allocated empty string, not null, so it still has to be freed.
  EXPECT_EQ(take_malloc(futl_trim_space_strdup(" \t ")), "");
  EXPECT_EQ(take_malloc(futl_trim_space_strdup("x")), "x");
  EXPECT_EQ(take_malloc(futl_trimstrdup("\t a b \t")), "a b");
  EXPECT_EQ(take_malloc(futl_ignore_space_strdup(" a\tb c ")), "abc");
  EXPECT_EQ(futl_ignore_space_strdup(nullptr), nullptr);
  EXPECT_EQ(futl_trimstrdup(nullptr), nullptr);

  std::string s = " a b\t";
  EXPECT_EQ(futl_remove_space(s), 2);
  EXPECT_EQ(s, "ab");
  s = "\t x y ";
  EXPECT_EQ(futl_trim_space(s), 3);
  EXPECT_EQ(s, "x y");
  // With nothing but blanks the result is the length of the text, which is the index of the
  // terminator; there is no separate "not found" value.
  EXPECT_EQ(futl_find_unspace(" \tz"), 2);
  EXPECT_EQ(futl_find_unspace("  "), 2);
  EXPECT_EQ(futl_find_unspace(""), 0);

  char buffer[32] = "k=";
  // Returns the length of the whole buffer, the "k=" included, and not of the part added.
  EXPECT_EQ(futl_ignore_space_strcat(buffer, " 1 2 "), 4);
  EXPECT_STREQ(buffer, "k=12");
  EXPECT_EQ(futl_ignore_space_strcpy(buffer, " a b"), 2);
  EXPECT_STREQ(buffer, "ab");
}

TEST(StringHelpers, Untrim) {
  struct Case { const char* pre; const char* suf; const char* text; bool missing; const char* out; int result; };
  // Without missing, both ends are added unconditionally and the result is the length of the text
  // without its blanks: 2 for "ms". With missing, an end already present is not repeated and the
  // result is the full length. In the last row "c" is only part of the suffix "cd", so the whole
  // suffix is added, giving "abccd" and 5.
  const Case cases[] = {
      {"[", "]", " m s ", false, "[ms]", 2},  {"[", "]", "[m]", false, "[[m]]", 3},
      {"[", "]", "[m]", true, "[m]", 3},      {"[", "]", "m", true, "[m]", 3},
      {"[", "]", "", false, "[]", 0},         {"[", "]", "", true, "[]", 2},
      {nullptr, "]", "m", false, "m]", 1},    {"ab", "cd", "c", true, "abccd", 5},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(futl_untrimstring(c.pre, c.suf, c.text, out, c.missing), c.result) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(StringHelpers, Escapes) {
  struct Case { const char* text; const char* decoded; };
  // A backslash before a character with no special meaning is dropped and the character kept; a
  // single backslash at the end is dropped as well.
  const Case cases[] = {{"a\\nb", "a\nb"}, {"a\\\\b", "a\\b"}, {"\\q", "q"}, {"end\\", "end"}, {"", ""}};
  for (const auto& c : cases) {
    char* out = nullptr;
    // The result is one more than the text length, so an empty text gives 1. The function
    // allocates the buffer and the caller releases it with delete[].
    EXPECT_EQ(futl_convert_escape(c.text, &out), static_cast<int>(std::strlen(c.decoded)) + 1);
    EXPECT_STREQ(out, c.decoded);
    delete[] out;
  }
  std::string encoded;
  // CR LF and a lone CR are each written as one \n escape. That makes 15 characters, and the
  // result adds one. Decoding therefore gives back LF and not the original CR.
  EXPECT_EQ(futl_unconvert_escape(std::string("a\r\nb\rc\n\"'\\"), encoded), 16);
  EXPECT_EQ(encoded, "a\\nb\\nc\\n\\\"\\'\\\\");
  std::string decoded;
  futl_convert_escape(encoded, decoded);
  EXPECT_EQ(decoded, "a\nb\nc\n\"'\\");
}

TEST(StringHelpers, SplitString) {
  std::string head = "x", tail = "y";
  // In order, the flags remove blanks, split at the last separator, put a text without separator
  // into tail, and drop the separator. The result is the length of both pieces together: 1 + 1
  // here, and 1 + 2 when tail keeps its "=".
  EXPECT_EQ(futl_split_string('=', "a = b", head, tail, true, false, false, true), 2);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(tail, "b");
  EXPECT_EQ(futl_split_string('=', "a = b", head, tail, true, false, false, false), 3);
  EXPECT_EQ(tail, "=b");
  EXPECT_EQ(futl_split_string('.', "a.b.c", head, tail, false, true, false, true), 4);
  EXPECT_EQ(head, "a.b");
  EXPECT_EQ(tail, "c");
  EXPECT_EQ(futl_split_string('=', "abc", head, tail, false, false, true, false), 3);
  EXPECT_EQ(head, "");
  EXPECT_EQ(tail, "abc");
  // A null text leaves both outputs as they were, so tail still has the value of the call before.
  EXPECT_EQ(futl_split_string('=', nullptr, head, tail, false, false, false, false), 0);
  EXPECT_EQ(tail, "abc");
}

TEST(StringHelpers, SplitFieldsAndReplace) {
  std::vector<std::string> fields;
  // A delimiter at the start or next to another yields an empty field, but one at the end does
  // not. The result is the size of the vector, which is why the next call returns 4 + 2.
  EXPECT_EQ(futl_string_splitfields(fields, "/a//b/", "/"), 4);
  EXPECT_EQ(fields, (std::vector<std::string>{"", "a", "", "b"}));
  EXPECT_EQ(futl_string_splitfields(fields, "x::y", "::"), 6);  // appended to what is there
  // An empty delimiter is refused with 0 although the vector still has six fields.
  EXPECT_EQ(futl_string_splitfields(fields, "x", ""), 0);
  fields.clear();
  EXPECT_EQ(futl_string_splitfields(fields, "", "/"), 0);

  std::string s = "aaaa";
  // One pass would turn "aaaa" into "aa"; the expected "a" shows that replaced text is searched
  // again. That could loop forever when the replacement holds the pattern, so the next case needs
  // separate handling.
  futl_string_replace(s, "aa", "a");
  EXPECT_EQ(s, "a");
  s = "a.b";
  futl_string_replace(s, ".", "..");  // a replacement holding the pattern still terminates
  EXPECT_EQ(s, "a..b");
}

TEST(StringHelpers, LiteralsAndSearch) {
  std::string out;
  // The closing quote must be of the same kind as the opening one, so the double quote inside
  // belongs to the text.
  EXPECT_EQ(futl_extract_literal("x = 'it\"s' y", out), 4);
  EXPECT_EQ(out, "it\"s");
  // Without a closing quote the rest of the text is taken, four characters here.
  EXPECT_EQ(futl_extract_literal("\"open", out), 4);
  EXPECT_EQ(futl_extract_literal("none", out), 0);
  EXPECT_EQ(futl_ignore_character("{$}", "{a}$b", out), 2);
  EXPECT_EQ(out, "ab");

  const char* text = "a.b[c]";
  EXPECT_EQ(futl_pos_character(text, '['), 3);
  EXPECT_EQ(futl_pos_character(text, 'z'), -1);
  // Unlike strchr, a search for the terminator finds nothing.
  EXPECT_EQ(futl_string_character(text, '\0'), nullptr);
  EXPECT_EQ(futl_string_character(text, 'b'), text + 2);
  EXPECT_EQ(futl_string_character(text, "[]"), text + 3);
  EXPECT_EQ(futl_string_character(nullptr, "[]"), nullptr);
  EXPECT_EQ(futl_find_character("", "x"), nullptr);
}

TEST(StringHelpers, Compare) {
  EXPECT_LT(futl_string_compare("ab", "abc", nullptr, false), 0);
  EXPECT_GT(futl_string_compare("b", "a", nullptr, false), 0);
  // Characters of the third argument count as equal to one another, so either slash matches the
  // other. The path comparison below behaves the same way.
  EXPECT_EQ(futl_string_compare("a\\b", "a/b", "\\/", false), 0);
  EXPECT_EQ(futl_path_compare("/x\\y/z", "/x/y\\z"), 0);
  EXPECT_EQ(futl_string_compare("a b", "ab", nullptr, true), 0);
  // Null equals null and sorts before a text.
  EXPECT_EQ(futl_string_compare(nullptr, nullptr, nullptr, false), 0);
  EXPECT_LT(futl_string_compare(nullptr, "a", nullptr, false), 0);
  EXPECT_GT(futl_string_compare("a", nullptr, nullptr, false), 0);
}

TEST(StringHelpers, NumberTests) {
  struct Case { const char* text; bool number; int not_number; };
  // The two tests are not opposites: "1e5" and "1.2.3" fail the first without being reported by
  // the second. The first takes a sign, digits and one point, and "." alone passes. The second
  // reports characters that can not belong to a number, or an "e" in the wrong place, as in "e3"
  // and "1ee".
  const Case cases[] = {{"+12", true, 0},  {"-3.5", true, 0}, {".", true, 0},   {"1.2.3", false, 0},
                        {"1e5", false, 0}, {"", false, 0},    {"-", false, 0},  {"1.5e3", false, 0},
                        {"2f", false, 0},  {"-7", true, 0},   {"e3", false, 1}, {"1ee", false, 1},
                        {"1x", false, 1},  {"a", false, 1},   {"1_", false, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(futl_isnumber(c.text), c.number) << c.text;
    EXPECT_EQ(futl_isnot_number(c.text), c.not_number) << c.text;
  }
  EXPECT_EQ(futl_isnot_number(nullptr), 0);
  EXPECT_TRUE(futl_isexalpha('@'));
  EXPECT_FALSE(futl_isexalpha('-'));
  // One matching character is enough; the dashes around it do not match.
  EXPECT_TRUE(futl_isexalpha("-$-"));
  EXPECT_FALSE(futl_isexalpha(""));
}

TEST(StringHelpers, PathTexts) {
  struct Case { const char* path; const char* dir; const char* file; };
  // A slash at the very start stays with the file. White space inside the text also separates, so
  // "/home/u/my file.zel" is cut at the blank, while trailing blanks remain in the file name.
  const Case cases[] = {{"/file", "", "/file"},          {"dir/", "dir", ""},
                        {"name", "", "name"},             {"a\\b", "a", "b"},
                        {"/home/u/my file.zel", "/home/u/my", "file.zel"},
                        {"dir/name  ", "dir", "name  "}, {"x\ny", "x", "y"}};
  for (const auto& c : cases) {
    // Starting from "?" shows that an empty part is really written and not skipped.
    std::string dir = "?", file = "?";
    EXPECT_EQ(futl_splitpath(c.path, &dir, &file), 1);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
    futl_splitpath(c.path, dir, file);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(file, c.file);
    futl_pathpart(c.path, dir);
    futl_filepart(c.path, file);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(file, c.file);
  }
  std::string out = "keep";
  EXPECT_EQ(futl_filepart(nullptr, out), 0);
  EXPECT_EQ(out, "keep");

  futl_makepath("", "a", out);
  EXPECT_EQ(out, "a");
  futl_makepath("x/", "a", out);
  EXPECT_EQ(out, "x/a");
  // Only the end of the directory is examined: an existing slash there is not doubled, but one at
  // the start of the name is kept beside the added one.
  futl_makepath("x", "/abs", out);
  EXPECT_EQ(out, "x//abs");
  std::string dir = "d\\";
  futl_append_dirdelimit(dir);
  EXPECT_EQ(dir, "d\\");
  EXPECT_EQ(futl_get_path_delimiter('w'), '\\');
  EXPECT_EQ(futl_get_path_delimiter('u'), '/');

  char name[32];
  // Here the cut is at the slash and the backslash stays in the name, unlike in the splitting
  // functions above. The result is the length of the name.
  EXPECT_EQ(futl_get_filename("a/b\\c", name), 3);
  EXPECT_STREQ(name, "b\\c");
}

TEST(StringHelpers, UnitBrackets) {
  struct Case { const char* text; bool blanks; const char* out; bool began; };
  // The opening bracket decides: "[m" loses it though nothing closes it, while "m]" stays whole
  // and began is false.
  const Case cases[] = {{"[m]", false, "m", true}, {"[m", false, "m", true},  {"m]", false, "m]", false},
                        {" [ m ] ", true, "m", true}, {"", false, "", false}, {"[]", false, "", false}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a call that does not set it fails.
    bool began = !c.began;
    EXPECT_EQ(futl_remove_bracket(c.text, c.blanks, &began), c.out) << c.text;
    EXPECT_EQ(began, c.began) << c.text;
  }

  std::vector<std::string> groups{"stale"};
  // The old content is discarded, unlike with the field splitter, which appends.
  EXPECT_EQ(futl_get_bracket_string("1.0 [m] [s-1]", groups, true), 2);
  EXPECT_EQ(groups, (std::vector<std::string>{"m", "s-1"}));
  // A nested pair stays inside its outer group and makes no group of its own.
  EXPECT_EQ(futl_get_bracket_string("[a[b]c]", groups, true), 1);
  EXPECT_EQ(groups[0], "a[b]c");
  // An empty group counts, and one that is never closed is left out.
  EXPECT_EQ(futl_get_bracket_string("[] [open", groups, true), 1);
  EXPECT_EQ(groups[0], "");
}

// Marks are matched as the text reader takes them: blanks after the backslash, the keyword and the
// opening brace and before the closing one, none inside a word or before the backslash.
TEST(StringHelpers, MarkLengths) {
  struct Case {
    const char* text;
    std::size_t begin, end;  // futl_begin_mark_length and futl_end_mark_length with "record"
  };
  const Case cases[] = {{"\\begin{record}", 14, 0},         {"\\ begin { record } x", 18, 0},
                        {"\\end{record}", 0, 12},           {"\\\tend\t{\trecord\t}\n", 0, 16},
                        {" \\end{record}", 0, 0},           {"\\e nd{record}", 0, 0},
                        {"\\end{rec ord}", 0, 0},           {"\\end{records}", 0, 0},
                        {"\\end{record", 0, 0},             {"", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(futl_begin_mark_length(c.text, "record"), c.begin) << c.text;
    EXPECT_EQ(futl_end_mark_length(c.text, "record"), c.end) << c.text;
  }
}

// The marks a record's head line may not hold: section and record marks, the line forms (as
// prefixes, as the reader takes them) and a link line's opening.
TEST(StringHelpers, SectionMarkLengths) {
  // The line forms match as prefixes, so "\database" gives the 5 of "\data", while "\dat" is too
  // short. A link counts up to and including its opening quote, 9 characters here, and gives 0
  // without one. For binary the begin mark is recognised but the end mark is not.
  const std::pair<const char*, std::size_t> cases[] = {
      {"\\begin{data} x", 12}, {"\\end { def }", 12}, {"\\begin{binary}", 14}, {"\\end{binary}", 0},
      {"\\begin{global_def}", 18}, {"\\end{header}", 12}, {"\\begin{unit}", 12}, {"\\data t:5", 5},
      {"\\ def", 5}, {"\\database", 5}, {"\\dat", 0}, {"\\link { \"f\"}", 9}, {"\\link{f}", 0},
      {"\\begin{foo}", 0}, {"\\ref{record}", 0}, {"x\\data", 0}, {"", 0}};
  for (const auto& [text, length] : cases) EXPECT_EQ(futl_section_mark_length(text), length) << text;
}
