// Boyer-Moore record search: matches across block ends, matches hidden in comments and strings, keyword and
// link probes, and the tracker's line count.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zel/reader/record_search.h"

namespace {

// The text goes into an anonymous temporary file and the position is set back to 0, so a probe
// that reads from the current position sees the text from its first byte. The returned pointer is
// the caller's own holder, which must outlive the search.
UGZ_FILE* open_text(UGZ_FILE& holder, const std::string& text) {
  holder.file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), holder.file);
  std::rewind(holder.file);
  return &holder;
}

// Every match position of pattern from the start on.
std::string all_matches(const std::string& text, const char* pattern) {
  UGZ_FILE file;
  open_text(file, text);
  BMSearch search(new ZelBMComment);
  DBMPattern p(pattern);
  std::string out;
  // A start of 0 searches from the beginning of the file, and -1 goes on behind the previous
  // match. The loop ends at the first failed search, which leaves position at -1.
  for (bool found = search.BMMatch(&file, p, 0); found; found = search.BMMatch(&file, p, -1))
    out += std::to_string(p.position) + " ";
  EXPECT_EQ(p.position, -1);
  return out;
}

}  // namespace

TEST(RecordSearch, ShiftTable) {
  DBMPattern p("\\begin");
  // A byte's shift is its distance from the last place of the six-byte pattern: the backslash at
  // index 0 gives 5 - 0 = 5, and 'i' at index 4 gives 1.
  EXPECT_EQ(p.shift[static_cast<unsigned char>('\\')], 5);
  EXPECT_EQ(p.shift[static_cast<unsigned char>('i')], 1);
  // The last byte would give distance 0 and stall the search, so 'n', which occurs nowhere else in
  // the pattern, gets the full length 6, just like the absent 'x'.
  EXPECT_EQ(p.shift[static_cast<unsigned char>('n')], 6);
  EXPECT_EQ(p.shift[static_cast<unsigned char>('x')], 6);
}

TEST(RecordSearch, FindsEveryMatchAtItsFilePosition) {
  // The second match starts at 11: two bytes of "ab", six of the first pattern and three of "{x}".
  EXPECT_EQ(all_matches("ab\\begin{x}\\begin", "\\begin"), "2 11 ");
  // Each place of the pattern across the end of the first 1024-byte block, and far into the file.
  for (int at = 1016; at <= 1026; ++at) {
    std::string text(3000, 'x');
    // From 1016 to 1018 the pattern ends inside the first block (1018 + 5 = 1023), from 1019 to
    // 1023 it is split between two blocks, and from 1024 on it lies wholly in the second.
    text.replace(static_cast<std::size_t>(at), 6, "\\begin");
    text.replace(2500, 6, "\\begin");
    EXPECT_EQ(all_matches(text, "\\begin"), std::to_string(at) + " 2500 ") << at;
  }
}

TEST(RecordSearch, PassesOverCommentsAndStrings) {
  // Six of the seven occurrences are hidden. The block comment holds two of them on different
  // lines, so the comment state has to survive a line end.
  const std::string text =
      "// \\begin{record}\n"
      "# \\begin{record}\n"
      "/* \\begin{record}\n \\begin */\n"
      "\"\\begin\" '\\begin'\n"
      "\\begin{record}\n";
  // The last line, "\begin{record}" with its line end, is 6 + 8 + 1 = 15 bytes long, so the one
  // visible match starts 15 bytes before the end.
  EXPECT_EQ(all_matches(text, "\\begin"), std::to_string(text.size() - 15) + " ");
}

TEST(RecordSearch, TrackerLinesGrowOverSearches) {
  UGZ_FILE file;
  open_text(file, "\n\n\\begin\n\n\n\\begin\n");
  auto* tracker = new ZelBMComment;
  BMSearch search(tracker);
  DBMPattern p("\\begin");
  ASSERT_TRUE(search.BMMatch(&file, p, 0));
  // The count is the number of line ends passed so far, so it starts from 0: two empty lines
  // precede the first match.
  EXPECT_EQ(tracker->getLineNumber(), 2);
  ASSERT_TRUE(search.BMMatch(&file, p, -1));
  // Continuing with -1 keeps the earlier count and adds the three line ends between the matches, 2
  // + 3 = 5.
  EXPECT_EQ(tracker->getLineNumber(), 5);
}

TEST(RecordSearch, KeywordProbe) {
  struct Case {
    const char* after;  // text after "\begin"
    int kind;
    const char* label;
  };
  // A plain record is kind 1, and a quoted label in single or double quotes makes it kind 2, while
  // an empty second brace pair stays 1. Blanks inside the braces do not matter. Unquoted labels, a
  // missing closing brace and "data" give 0.
  const Case cases[] = {
      {"{record}\n", 1, ""},      {"{record}{\"A\"}\n", 2, "A"}, {"{ record } { 'B c' }", 2, "B c"},
      {"{record}{}", 1, ""},      {"{ def }", 4, ""},           {"{global_def}", 5, ""},
      {"{header}", 6, ""},        {"{binary}", 10, ""},         {"{data}", 0, ""},
      {"{record}{x}", 0, ""},     {"{record}{\"A\"", 0, "A"},   {"record", 0, ""},
  };
  for (const auto& c : cases) {
    UGZ_FILE file;
    open_text(file, std::string("\\begin") + c.after);
    ZelBMRecord probe;
    // The probe reads from the current file position, so the file is placed just behind the six
    // bytes of "\begin".
    std::fseek(file.file, 6, SEEK_SET);
    probe.readFile(&file);
    EXPECT_EQ(probe.searchKeyword(&file), c.kind) << c.after;
    // The label is compared for kind 2 alone; in the other rows that column is not looked at.
    if (c.kind == 2) {
      EXPECT_STREQ(probe.getKeyLabel(), c.label) << c.after;
    }
  }
  UGZ_FILE file;
  open_text(file, "\\begin{binary}");
  ZelBMRecord probe;
  // A binary block is reported in two ways, by the result -1 and by the binaryFound flag.
  EXPECT_EQ(probe.searchRecord(&file, 6), -1);
  EXPECT_TRUE(probe.binaryFound);
  UGZ_FILE labelled;
  open_text(labelled, "\\begin{record}{\"r\"}\n");
  // The result differs from searchKeyword: a labelled record is kind 2 there, but gives 1 here.
  EXPECT_EQ(probe.searchRecord(&labelled, 6), 1);
}

TEST(RecordSearch, LinkProbe) {
  struct Case {
    std::string text;
    int result;
    const char* file;
  };
  // The link must be quoted and must come before the next \begin or \end. A commented link is
  // passed over in favour of a real one behind it, and one that follows 300 blanks is not found.
  const Case cases[] = {
      {"\\begin{record}{\"r\"}\n\\link{\"r1.zel\"}\n", 22, "r1.zel"},
      {"\\begin{record}\n  // \\link{\"x\"}\n \\link{ 'y' }", 22, "y"},
      {"\\begin{record}\n\\begin{data}\\link{\"x\"}", 0, ""},
      {"\\begin{record}\n\\end{record}\\link{\"x\"}", 0, ""},
      {"\\begin{record}\n" + std::string(300, ' ') + "\\link{\"x\"}", 0, ""},
      {"\\begin{record}\n\\link{x}", 0, ""},
  };
  for (const auto& c : cases) {
    UGZ_FILE file;
    open_text(file, c.text);
    ZelBMRecord probe;
    // The same probe first has to accept the text as a record; a result of 0 or more is enough,
    // since labelled and plain records both occur in the table.
    ASSERT_GE(probe.searchRecord(&file, 6), 0) << c.text;
    EXPECT_EQ(probe.searchLink(&file, 6), c.result) << c.text;
    if (c.result == 22) {
      EXPECT_STREQ(probe.getRecFile(), c.file);
    }
  }
}
