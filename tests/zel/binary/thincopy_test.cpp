// Thin copy: leading text up to a record, the common part left out, tokens of the scanner, and the
// copy that leaves out the data of named items.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/zel/binary/binary_fixture.h"
#include "tests/zel/file_size_limit.h"
#include "zel/binary/thincopy_data.h"
#include "zel/binary/thincopy_lexer.h"

namespace fs = std::filesystem;
using bintest::readFile;
using bintest::writeFile;

namespace {

const fs::path kData = fs::path(TEST_DATA_DIR) / "binary";

// Tokens of a text, each as "code:text".
std::vector<std::string> tokens(const char* text) {
  thincopyFlexLexer lexer;
  lexer.LexerInputInitialize(text);
  std::vector<std::string> out;
  for (int t; (t = lexer.yylex()) != THINCOPY_END;) {
    if (t == THINCOPY_TEXT || t == THINCOPY_END_OF_LINE) continue;
    out.push_back(std::to_string(t) + ":" + std::string(lexer.YYText(), static_cast<std::size_t>(lexer.YYLeng())));
  }
  return out;
}

}  // namespace

TEST(ThinCopy, CopyUpToRecord) {
  bintest::TempDir t("thincopy");
  const std::string input = (kData / "five_records.zel").string();
  const std::string text = readFile(input);
  struct Row {
    int limit;
    std::size_t records;  // "\begin{record}" kept
  };
  for (const Row r : {Row{2, 2}, Row{0, 0}, Row{4, 4}, Row{9, 5}}) {
    bool common = false;
    ASSERT_TRUE(thincopyData::copyZEL(input.c_str(), (t / "out.zel").c_str(), r.limit, common));
    EXPECT_TRUE(common);
    std::size_t end = 0;
    for (std::size_t k = 0; k <= r.records && end != std::string::npos; ++k)
      end = text.find("\\begin{record}", k == 0 ? 0 : end + 1);
    EXPECT_EQ(readFile(t / "out.zel"), text.substr(0, end)) << r.limit;
  }
  bool common = true;
  ASSERT_TRUE(thincopyData::copyZEL((kData / "no_common.zel").c_str(), (t / "out.zel").c_str(), 1, common));
  EXPECT_FALSE(common);
}

// Apostrophes and quotes where the reader takes them as text, blanks after a keyword's backslash and
// comments at the ends of line forms: the copy still ends right before the chosen record.
TEST(ThinCopy, CopyFollowsTheReadersRules) {
  bintest::TempDir t("thincopy");
  const std::string text =
      "\\begin{header}\nit's\n\\end{header}\n\\def s:string # it's\n\n"
      "\\begin{def}\nt:int; # it's\n\\end{def}\nit's a note\n"
      "\\data s:\"c'\" // it's\n\n"
      "\\begin{record}{\"C:\\\"} it's\n\\data t:1\n\\end{record}\n"
      "\\ begin{record}{\"r1\"}\n\\ begin{data}\nt:2\n\\ end{data}\n\\ end{record}\n"
      "\\begin{record}{\"r2\"}\n\\data t:3\n\\end{record}\n";
  writeFile(t.dir / "in.zel", text);
  for (int limit : {0, 1, 2}) {
    bool common = false;
    ASSERT_TRUE(thincopyData::copyZEL((t / "in.zel").c_str(), (t / "out.zel").c_str(), limit, common));
    EXPECT_TRUE(common);
    const std::size_t end = limit == 0 ? text.find("\\begin{record}{\"C:")
                            : limit == 1 ? text.find("\\ begin{record}")
                                         : text.find("\\begin{record}{\"r2");
    EXPECT_EQ(readFile(t / "out.zel"), text.substr(0, end)) << limit;
  }
}

TEST(ThinCopy, NegativeLimitLeavesOutCommonData) {
  bintest::TempDir t("thincopy");
  const std::string input = (kData / "five_records.zel").string();
  bool common = false;
  ASSERT_TRUE(thincopyData::copyZEL(input.c_str(), (t / "out.zel").c_str(), -1, common));
  EXPECT_TRUE(common);
  EXPECT_EQ(readFile(t / "out.zel"),
            "\\begin{header}\ntitle: \"five records\"\n\\end{header}\n"
            "\\begin{def}\nn: int // count\nv[]: double\n\\end{def}\n\n");
  // A \data line goes on after its line comment: its next line is common data too.
  writeFile(t.dir / "in.zel", "\\def a: int; b: int\n\\data a: 11 // note\nb: 2\n\\begin{record}\n\\end{record}\n");
  ASSERT_TRUE(thincopyData::copyZEL((t / "in.zel").c_str(), (t / "out.zel").c_str(), -1, common));
  EXPECT_EQ(readFile(t / "out.zel"), "\\def a: int; b: int\n");
}

TEST(ThinCopy, StopsBeforeBinaryPartAndRefusesMissingFiles) {
  bintest::TempDir t("thincopy");
  writeFile(t.dir / "in.zel", "\\begin{header}\n\\end{header}\n\\begin{binary}\0DATA rest");
  bool common = true;
  ASSERT_TRUE(thincopyData::copyZEL((t / "in.zel").c_str(), (t / "out.zel").c_str(), 3, common));
  EXPECT_EQ(readFile(t / "out.zel"), "\\begin{header}\n\\end{header}\n");
  EXPECT_FALSE(common);
  EXPECT_FALSE(thincopyData::copyZEL((t / "missing.zel").c_str(), (t / "out2.zel").c_str(), 0, common));
  EXPECT_FALSE(fs::exists(t.dir / "out2.zel"));
  EXPECT_FALSE(thincopyData::copyZEL(nullptr, (t / "out2.zel").c_str(), 0, common));
  thincopyData thin;
  EXPECT_EQ(thin.execute((t / "missing.zel").c_str(), (t / "out2.zel").c_str(), "w"), 0);
  EXPECT_FALSE(fs::exists(t.dir / "out2.zel"));
  // An input that opens but cannot be read (a directory) is refused, not fatal to the process.
  EXPECT_FALSE(thincopyData::copyZEL(t.dir.c_str(), (t / "out3.zel").c_str(), 0, common));
  EXPECT_EQ(thin.execute(t.dir.c_str(), (t / "out3.zel").c_str(), "w"), 0);
}

TEST(ThinCopy, ScannerTokens) {
  struct Row {
    const char* text;
    std::vector<std::string> tokens;
  };
  const Row rows[] = {
      {"abc [][] :", {"1000:abc [][] :"}},
      {"_x:", {"1000:_x:"}},
      // A path of names and indexes before its colon is an item's label.
      {"a.b: 1", {"1000:a.b:", "1001:1"}},
      {"a[3]:", {"1000:a[3]:"}},
      {"\\begin {  record }", {"11008:\\begin {  record }"}},
      {"\\begin{Record}", {}},
      {"\\data x: 0x1F", {"11017:\\data", "1000:x:", "1001:0x1F"}},
      {"\\data 'a: 1' \"b:\"", {"11017:\\data", "1011:'", "1012:'", "1021:\"", "1022:\""}},
      // Quotes open strings only in definitions and data; a record label admits no escapes.
      {"it's \"x:\"", {"1000:x:"}},
      {"\\ begin{record}{\"a'b: \\\"} it's", {"11008:\\ begin{record}"}},
      // A note on a record head is text to the end of its line, whatever marks, quotes or braces it holds.
      {"\\begin{record}{\"a\"} see \\begin{record} \\data it's {\n\\data x:1",
       {"11008:\\begin{record}", "11017:\\data", "1000:x:", "1001:1"}},
      {"\\begin{record} /* \\end{record}\n*/ \"x\n\" // \\data\nm:",
       {"11008:\\begin{record}", "11010:/*", "11011:*/", "11012://", "1000:m:"}},
      // A line comment keeps a \def or \data line open: quotes on the next line open strings.
      {"\\def x:int # it's\n'y:'", {"1000:x:", "11012:#", "1011:'", "1012:'"}},
      {"\\data x:1 // c\n'y:'", {"11017:\\data", "1000:x:", "1001:1", "11012://", "1011:'", "1012:'"}},
      {"\\begin{global_def} g: # it's\n\\end{global_def}", {"1000:g:", "1011:'"}},
      {"/* k: */ 2.5e-3", {"11010:/*", "11011:*/", "1001:2.5e-3"}},
      {"// k:\nm:", {"11012://", "1000:m:"}},
      {"\\begin{binary}", {"10100:\\begin{binary}"}},
  };
  for (const Row& r : rows) EXPECT_EQ(tokens(r.text), r.tokens) << r.text;
}

TEST(ThinCopy, ExecuteLeavesOutNamedItems) {
  bintest::TempDir t("thincopy");
  writeFile(t.dir / "in.zel",
            "\\begin{header}\nskip: 1\n\\end{header}\n"
            "\\begin{data}\nkeep: 1\nskip: {2, 3}\n\\end{data}\n"
            "\\begin{record}{\"#0\"}\nskip[]: 4\nkeep: 5\n\\end{record}\n");
  thincopyData thin;
  EXPECT_FALSE(thin.setSkip(""));
  EXPECT_TRUE(thin.setSkip("skip"));
  EXPECT_TRUE(thin.setSkip("skip[]"));
  writeFile(t.dir / "out.zel", "old\n");
  ASSERT_EQ(thin.execute((t / "in.zel").c_str(), (t / "out.zel").c_str(), "append"), 1);
  EXPECT_EQ(readFile(t / "out.zel"),
            "old\n\\begin{data}\nkeep: 1\n\\end{data}\n"
            "\\begin{record}{\"#0\"}\nskip[]: 4\nkeep: 5\n\\end{record}\n");
  EXPECT_EQ(thin.getMessage(), "The following entity data was lost,[skip]\n");
  EXPECT_TRUE(thin.hasSkipped("skip"));
  EXPECT_TRUE(thin.hasSkipped(nullptr));
}

// A file many scanner buffers long: the copy still ends exactly before the chosen record.
TEST(ThinCopy, LongFileAcrossScannerBuffers) {
  bintest::TempDir t("thincopy");
  std::string text = "\\begin{header}\n\\end{header}\n";
  std::vector<std::size_t> starts;
  for (int i = 0; i < 3000; ++i) {
    starts.push_back(text.size());
    text += "\\begin{record}{\"#" + std::to_string(i) + "\"}\n\\data n: " + std::to_string(i) +
            " // \"quoted\" 'text' /* */\n\\end{record}\n";
  }
  writeFile(t.dir / "in.zel", text);
  ASSERT_GT(text.size(), 4u * 16384u);
  for (int limit : {1, 1234, 2999}) {
    bool common = true;
    ASSERT_TRUE(thincopyData::copyZEL((t / "in.zel").c_str(), (t / "out.zel").c_str(), limit, common));
    EXPECT_FALSE(common);
    EXPECT_EQ(readFile(t / "out.zel"), text.substr(0, starts[static_cast<std::size_t>(limit)])) << limit;
  }
  thincopyData thin;
  thin.setSkip("n");
  ASSERT_EQ(thin.execute((t / "in.zel").c_str(), (t / "all.zel").c_str(), "w"), 1);
  EXPECT_EQ(thin.getMessage(), "The following entity data was lost,[n]\n");
}

// A copy whose writes fail part way (the file size limit below the copy's size): the copy reports
// it, and the output is gone, or as it was when it existed (appended to or to be replaced).
TEST(ThinCopy, FailedWriteLeavesNoPartialCopy) {
  bintest::TempDir t("thincopy");
  std::string text = "\\begin{header}\n\\end{header}\n";
  for (int i = 0; i < 4000; ++i) {
    text += "\\begin{record}{\"#" + std::to_string(i) + "\"}\n\\data n: " + std::to_string(i) + "\n\\end{record}\n";
  }
  writeFile(t.dir / "in.zel", text);
  const std::string in = t / "in.zel";
  const std::string out = t / "out.zel";
  for (const rlim_t limit : {rlim_t{1}, rlim_t{4096}, rlim_t{65537}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(filelimit::inChild(limit, [&] {
                bool common = false;
                return thincopyData::copyZEL(in.c_str(), out.c_str(), 3999, common) ? 1 : errno == EFBIG ? 0 : 2;
              }),
              0);
    EXPECT_FALSE(fs::exists(out));
    writeFile(t.dir / "out.zel", "old\n");
    EXPECT_EQ(filelimit::inChild(limit, [&] {
                thincopyData thin;
                return thin.execute(in.c_str(), out.c_str(), "append") == 1 ? 1 : errno == EFBIG ? 0 : 2;
              }),
              0);
    EXPECT_EQ(readFile(t / "out.zel"), "old\n");
    // A copy that would replace an existing output leaves it whole.
    EXPECT_EQ(filelimit::inChild(limit, [&] {
                bool common = false;
                return thincopyData::copyZEL(in.c_str(), out.c_str(), 3999, common) ? 1 : errno == EFBIG ? 0 : 2;
              }),
              0);
    EXPECT_EQ(filelimit::inChild(limit, [&] {
                thincopyData thin;
                return thin.execute(in.c_str(), out.c_str(), "w") == 1 ? 1 : errno == EFBIG ? 0 : 2;
              }),
              0);
    EXPECT_EQ(readFile(t / "out.zel"), "old\n");
    fs::remove(out);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1);  // the input alone
}

// The copied text keeps its include lines as written, and a relative include is looked up beside
// the file: a copy into another folder where it is not found replaces nothing.
TEST(ThinCopy, CopyWhoseIncludeIsNotFoundBesideItIsNotWritten) {
  bintest::TempDir t("thincopy");
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";
  writeFile(t / "defs.zel", defs);
  const std::string text = "\\include{\"defs.zel\"}\n\\begin{data}\nt:-1\n\\end{data}\n";
  writeFile(t / "in.zel", text + "\\begin{record}{\"r0\"}\n\\begin{data}\nt:0\n\\end{data}\n\\end{record}\n");
  fs::create_directory(t / "other");
  const std::string out = t / "other/out.zel";
  bool common = false;
  for (int limit : {1, -1}) EXPECT_FALSE(thincopyData::copyZEL((t / "in.zel").c_str(), out.c_str(), limit, common));
  EXPECT_TRUE(fs::is_empty(t / "other"));
  writeFile(out, "kept");
  EXPECT_FALSE(thincopyData::copyZEL((t / "in.zel").c_str(), out.c_str(), 1, common));
  EXPECT_EQ(readFile(out), "kept");
  writeFile(t / "other/defs.zel", defs);
  EXPECT_TRUE(thincopyData::copyZEL((t / "in.zel").c_str(), out.c_str(), 0, common));
  EXPECT_EQ(readFile(out), text);
}
