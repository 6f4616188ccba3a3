// Include levels of the lexer: lookup beside the data file and along ZEL_DEF_PATH, line numbers across
// levels, duplicates, embedded parts and the record selection of the read modes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_folder.h"
#include "tests/zel/reader/lexer_test_util.h"
#include "zel/reader/parser_error.h"
#include "zel/reader/rec_position.h"

namespace fs = std::filesystem;

namespace {

// Runs the lexer over small inputs and compares the tokens, the file and line at each token, and
// the diagnostics. The fixture writes its data files to a scratch folder and clears ZEL_DEF_PATH
// before and after a test, because the variable belongs to the whole process and would otherwise
// reach the next test. Its run() plays the parser's part: when the input of one level ends, it
// asks the lexer to go back to the including file. The record tests read string streams instead
// and set the options before the first token.
class LexerIncludeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = testscratch::Make_folder("zel_lexer_inc_");
    fs::create_directories(dir / "defs");
    unsetenv("ZEL_DEF_PATH");
  }
  void TearDown() override {
    unsetenv("ZEL_DEF_PATH");
    testscratch::Remove_folder(dir);
  }
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // lexer opens it. Binary mode keeps the line ends as given. The folder must already exist.
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  // Lexes the file through its include levels as the parser does: the end of an included file is a token.
  std::string run(const fs::path& p, ParserErrorCache* errors, std::string* lines = nullptr) {
    std::ifstream in(p, std::ios::binary);
    zelFlexLexer lexer(&in);
    // A named string keeps the pointers given to the lexer valid while tokens are read.
    const std::string path = p.string();
    lexer.set_file(path.c_str());
    lexer.set_path(path.c_str());
    lexer.setOptions(errors, nullptr, 3, 0, nullptr, nullptr);
    std::string out;
    // The bound ends the loop even if the lexer never reports the end of its input.
    for (int i = 0; i < 1000; ++i) {
      int t = lexer.yylex();
      // A 0 from yylex means that the current level has run out. If restart_out gives 1 or more,
      // an outer level goes on and the 0 becomes a token; otherwise the 0 stands and ends the
      // loop.
      if (t == 0 && lexer.restart_out() >= 1) t = zeltok::END_OF_FILE_PART;
      if (t == 0) break;
      if (!out.empty()) out += ' ';
      out += render_token(lexer, t);
      // The position is taken after the token was read and after any return to the outer level, so
      // EOFPART already carries the including file's name.
      if (lines) *lines += fs::path(lexer.get_curfile()).filename().string() + ":" +
                           std::to_string(lexer.get_line_no()) + " ";
    }
    return out;
  }

  fs::path dir;
};

}  // namespace

TEST_F(LexerIncludeTest, IncludedFileReadInPlaceWithItsOwnLines) {
  write(dir / "a.zel", "\\begin{def}\nx\n\\end{def}\n\\include{\"b.zel\"}\n\\begin{def}\ny\n\\end{def}\n");
  write(dir / "b.zel", "\\begin{def}\n\nz\n\\end{def}\n");
  ParserErrorCache errors;
  std::string lines;
  EXPECT_EQ(run(dir / "a.zel", &errors, &lines),
            "BEGIN_DEF NAME:x END_DEF BEGIN_DEF NAME:z END_DEF EOFPART BEGIN_DEF NAME:y END_DEF");
  // The seventh entry, a.zel:4, is EOFPART, placed on the line of the include. The blank second
  // line of b.zel is counted, so z is at b.zel:3.
  EXPECT_EQ(lines, "a.zel:1 a.zel:2 a.zel:3 b.zel:1 b.zel:3 b.zel:4 a.zel:4 a.zel:5 a.zel:6 a.zel:7 ");
  EXPECT_EQ(errors.size(), 0u);
}

TEST_F(LexerIncludeTest, MissingFileFoundAlongDefinitionPath) {
  write(dir / "a.zel", "\\include{\"c.zel\"}\n");
  write(dir / "defs" / "c.zel", "\\def q\n");
  ParserErrorCache errors;
  // The file exists under defs, but without ZEL_DEF_PATH that folder is not searched.
  EXPECT_EQ(run(dir / "a.zel", &errors), "");
  EXPECT_STREQ(errors.getMessage(""), "file not found:c.zel.\n");
  EXPECT_EQ(errors.lastError(), 2);

  // Colons part the folders. The missing folder and the empty entry in front must not stop the
  // search before it reaches defs.
  const std::string path = "/nonexistent::" + (dir / "defs").string();
  setenv("ZEL_DEF_PATH", path.c_str(), 1);
  ParserErrorCache again;
  EXPECT_EQ(run(dir / "a.zel", &again), "BEGIN_DEF NAME:q END_DEF EOFPART");
  EXPECT_EQ(again.size(), 0u);
}

TEST_F(LexerIncludeTest, SelfIncludeIsReportedAndSkipped) {
  write(dir / "a.zel", "\\include{\"b.zel\"}\n");
  write(dir / "b.zel", "\\include{\"b.zel\"}\n\\def w\n");
  ParserErrorCache errors;
  // The single EOFPART shows that b.zel was entered once: its include of itself is dropped, and
  // reading goes on with its next line.
  EXPECT_EQ(run(dir / "a.zel", &errors), "BEGIN_DEF NAME:w END_DEF EOFPART");
  EXPECT_STREQ(errors.getMessage(""), "duplication of include:b.zel.\n");
}

TEST_F(LexerIncludeTest, DirectiveOnlyAtLineStartAndNeedsName) {
  write(dir / "a.zel", "x \\include{\"b.zel\"}\n\\include{}\n");
  ParserErrorCache errors;
  // Token 1 has no name in render_token, so it appears as its number, and the run ends right after
  // it.
  EXPECT_EQ(run(dir / "a.zel", &errors), "#1");
  // The line that holds no directive is text the file is refused at when a section or include follows.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(std::string(errors.getMessage("")).find(":line 1: text after the common part"), std::string::npos)
      << errors.getMessage("");
}

TEST_F(LexerIncludeTest, EmbeddedParts) {
  write(dir / "a.zel",
        "\\@@begin{file}{\"e\"}\n\\def a\n\\@@end{file}{\"e\"}\n\\def b\n");
  ParserErrorCache errors;
  std::string lines;
  EXPECT_EQ(run(dir / "a.zel", &errors, &lines), "BEGIN_DEF NAME:a END_DEF EOFPART BEGIN_DEF NAME:b END_DEF");
  // The including file counts on as if the embedded text took no lines.
  EXPECT_EQ(lines, "e:1 e:1 e:2 a.zel:1 a.zel:2 a.zel:2 a.zel:3 ");

  // The end names "f" while the open part is "e".
  write(dir / "b.zel", "\\@@begin{file}{\"e\"}\n\\@@end{file}{\"f\"}\n\\def c\n");
  ParserErrorCache bad;
  // The error ends the level's input; reading goes on in the data file's own buffer.
  EXPECT_EQ(run(dir / "b.zel", &bad), "EOFPART BEGIN_DEF NAME:c END_DEF");
  EXPECT_STREQ(bad.getMessage(""), "Bad include structure:f.\n");

  // A part that begins again inside itself is refused like a file that includes itself.
  write(dir / "c.zel", "\\@@begin{file}{\"e\"}\n\\@@begin{file}{\"e\"}\n\\def d\n");
  ParserErrorCache dup;
  EXPECT_EQ(run(dir / "c.zel", &dup), "EOFPART BEGIN_DEF NAME:d END_DEF");
  EXPECT_STREQ(dup.getMessage(""), "duplication of include:e.\n");
}

TEST(LexerRecords, WantedRecordByLabelAndByNumber) {
  const std::string text =
      "\\begin{def} x \\end{def}\n"
      "\\begin{record}{\"r0\"}\n\\begin{data} x:0 \\end{data}\n\\end{record}\n"
      "\\begin{record}{\"r1\"}\n\\begin{data} x:1 \\end{data}\n\\end{record}\n"
      "\\begin{record}{\"r2\"}\n\\begin{data} x:2 \\end{data}\n\\end{record}\n";
  {
    std::istringstream in(text);
    zelFlexLexer lexer(&in);
    lexer.setOptions(nullptr, nullptr, 1, 0, nullptr, "r2");
    std::string out;
    for (int t; (t = lexer.yylex()) != 0;) out += render_token(lexer, t) + " ";
    // Records before the wanted one still give their head and end tokens, but with an empty label
    // and no data between them.
    EXPECT_EQ(out,
              "BEGIN_DEF NAME:x END_DEF BEGIN_RECORD HEADEND: END_RECORD BEGIN_RECORD HEADEND: END_RECORD "
              "BEGIN_RECORD HEADEND:r2 BEGIN_DATA NAME:x : INT:2 END_DATA END_RECORD ");
    // Records count from 1, so "r2" is the third; the count of records read takes in just the one
    // selected.
    EXPECT_EQ(lexer.recordArg(), 3u);
    EXPECT_EQ(lexer.recordsReadCount(), 1);
  }
  {
    std::istringstream in(text);
    zelFlexLexer lexer(&in);
    // Without a label the number selects: 2 is the second record, labelled "r1".
    lexer.setOptions(nullptr, nullptr, 1, 2, nullptr, nullptr);
    std::string out;
    for (int t; (t = lexer.yylex()) != 0;) out += render_token(lexer, t) + " ";
    EXPECT_NE(out.find("HEADEND:r1 BEGIN_DATA NAME:x : INT:1"), std::string::npos) << out;
    EXPECT_EQ(out.find("INT:2"), std::string::npos);
  }
}

TEST(LexerRecords, StoredPositionOfARecordReadOnItsOwn) {
  std::istringstream in("\\begin{def} x \\end{def}\n\\begin{record}{\"r\"}\n\\end{record}\n");
  zelFlexLexer beyond(&in);
  // Line and byte offset of the record. The text has 57 bytes, so offset 1000 lies past its end
  // and the position is refused, as is a missing one below.
  REC_POSITION_DATA far{3, 1000};
  EXPECT_EQ(beyond.setOptions(nullptr, nullptr, 2, 1, &far, nullptr), -1);
  EXPECT_EQ(beyond.setOptions(nullptr, nullptr, 2, 1, nullptr, nullptr), -1);

  std::istringstream again("\\begin{def} x \\end{def}\n\\begin{record}{\"r\"}\n\\end{record}\n");
  zelFlexLexer lexer(&again);
  REC_POSITION_DATA start{2, 24};
  ASSERT_EQ(lexer.setOptions(nullptr, nullptr, 2, 1, &start, nullptr), 0);
  EXPECT_EQ(lexer.yylex(), zeltok::BEGIN_RECORD);
  EXPECT_EQ(lexer.get_line_no(), 2);

  // The record's first bytes read already: the lexer takes them, then reads on in the file from
  // where they end.
  const std::string text = "\\begin{def} x \\end{def}\n\\begin{record}{\"r\"}\n\\end{record}\n";
  std::istringstream rest(text);
  zelFlexLexer preloaded(&rest);
  // Nine bytes stop inside the keyword, after "\begin{re", so the lexer has to join the held bytes
  // with those from the file. They end at 24 + 9 = 33, the offset at which reading goes on.
  const std::string first = text.substr(24, 9);
  REC_POSITION_DATA held{2, 24, 33, &first};
  ASSERT_EQ(preloaded.setOptions(nullptr, nullptr, 2, 1, &held, nullptr), 0);
  EXPECT_EQ(preloaded.yylex(), zeltok::BEGIN_RECORD);
  EXPECT_EQ(preloaded.yylex(), zeltok::RECORD_HEAD_END);
  EXPECT_STREQ(preloaded.getstring(), "r");
  EXPECT_EQ(preloaded.yylex(), zeltok::END_RECORD);
  EXPECT_EQ(preloaded.get_line_no(), 3);
}
