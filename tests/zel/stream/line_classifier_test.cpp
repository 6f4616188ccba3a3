// Line classifier: token codes and texts of single lines, and the reader's place kept across lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "zel/stream/line_classifier.h"
#include "zel/util/checked_io.h"

namespace {
// "code:text" per token, joined by "|".
std::string classify(regexFlexLexer& lexer, const char* line) {
  lexer.LexerInputInitialize(line);
  std::string out;
  while (int code = lexer.yylex()) {
    if (!out.empty()) out += "|";
    out += std::to_string(code) + ":" + std::string(lexer.text(), static_cast<std::size_t>(lexer.length()));
  }
  return out;
}

// The tokens of a text handed over in the pieces a LinePieceReader makes (or whole), leaving out
// words, numbers and other text; a line break shows as "NL", or "NL+" when it leaves a \def or \data
// line open. The pieces joined give the text back.
std::string marks(const std::string& text, bool whole = false) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  LinePieceReader pieces(file);
  regexFlexLexer lexer;
  std::string out;
  std::string joined;
  const auto take = [&](const char* input, bool cut) {
    lexer.LexerInputInitialize(input, cut);
    while (int code = lexer.yylex()) {
      if (code == LTK_WORD || code == LTK_NUMBER || code == LTK_OTHER) continue;
      if (!out.empty()) out += "|";
      out += code == LTK_NEWLINE ? std::string(lexer.lineFormOpen() ? "NL+" : "NL")
                                 : std::to_string(code) + ":" + std::string(lexer.text(), lexer.length());
    }
  };
  char line[kLinePiece];
  for (bool more = !whole; more;) {
    more = pieces.next(line) > 0;  // the last, empty input returns a token held back
    joined += line;
    take(line, pieces.cut());
  }
  if (whole) {
    joined = text;
    take(text.c_str(), false);
  }
  std::fclose(file);
  EXPECT_EQ(joined, text);
  return out;
}
}  // namespace

TEST(LineClassifier, Tokens) {
  struct Row {
    const char* line;
    const char* tokens;
  };
  const Row rows[] = {
      {"\\begin{record}{\"a\"}\n", "10003:\\begin{record}|10000:{|10021:\"|10000:a|10021:\"|10000:}|10256:\n"},
      {"\\begin \t{ record\t} ", "10003:\\begin \t{ record\t}|10000: "},
      {"\\ \tbegin{data}", "10015:\\ \tbegin{data}"},
      {"\\begin{records}", "10000:\\|1000:begin|10000:{|1000:records|10000:}"},
      {"\\Begin{record}", "10000:\\|1000:Begin|10000:{|1000:record|10000:}"},
      {"\\include {a}", "10018:\\include {|10000:a|10000:}"},
      {" \t\\include{a}", "10018: \t\\include{|10000:a|10000:}"},
      {"\\\n", "10256:\\\n"},
      {"\n", "10256:\n"},
      {"", ""},
      {"x=0x1F", "1000:x|10000:=|1001:0x1F"},
      {"0xg", "1001:0|1000:xg"},
      {"1.2.3 1.5e-3 .5 a.b", "1001:1.2.3|10000: |1001:1.5e-3|10000: |1001:.5|10000: |1000:a.b"},
      {"word\\end{record}", "1000:word|10004:\\end{record}"},
      {"\\\"q\\'", "10000:\\|10000:\"|1000:q|10000:\\|10000:'"},
      {"/* c */ // l", "10005:/*|10000: c |10006:*/|10000: |10007://|10000: l"},
      {"\\define", "10014:\\def|1000:ine"},
      {"\\data x", "10017:\\data|10000: |1000:x"},
      {"\\begin{ def }\\end{def}", "10012:\\begin{ def }|10013:\\end{def}"},
      {"\\begin{data}\\end{data}", "10015:\\begin{data}|10016:\\end{data}"},
      {"\\begin{data}\\indexorder{", "10015:\\begin{data}|10019:\\indexorder|10000:{"},
      {"\\begin{header}\\end{header}", "10001:\\begin{header}|10002:\\end{header}"},
      {"\\begin{struct}\\end{component}", "10008:\\begin{struct}|10011:\\end{component}"},
      {"\\begin{common}\\end{common}", "10031:\\begin{common}|10032:\\end{common}"},
      {"\\begin{binary}", "21000:\\begin{binary}"},
      {"\\begin{unit}", "10000:\\begin{unit}"},
      {"\\link{\"f\"}", "10022:\\link{\"|10000:f|10000:\"}"},
      {"$#%&[]_x9", "1000:$#%&[]_x9"},
      {"-\r\xc3", "10000:-|10000:\r|10000:\xc3"},
  };
  for (const Row& row : rows) {
    regexFlexLexer lexer(nullptr, nullptr);
    EXPECT_EQ(classify(lexer, row.line), row.tokens) << row.line;
  }
}

// Markers, quotes and comment marks are returned only where the text reader takes them as such.
TEST(LineClassifier, FollowsTheReaderAcrossLines) {
  struct Row {
    const char* text;
    const char* marks;
  };
  const Row rows[] = {
      // Strings: escapes, a trailing backslash, markers inside, a string over two lines.
      {"\\begin{data}\ns:\"a\\\"\\end{record}\\\\\" t:'\\''\n\\end{data}\n",
       "10015:\\begin{data}|NL|10021:\"|10021:\"|10020:'|10020:'|NL|10016:\\end{data}|NL"},
      {"\\begin{data}\ns:\"two\n\\end{data}\nlines\"\n\\end{data}\n",
       "10015:\\begin{data}|NL|10021:\"|NL|NL|10021:\"|NL|10016:\\end{data}|NL"},
      // Quotes between sections are text; a label's quotes admit no escapes.
      {"it's \"x\"\n\\begin{record}{\"C:\\\"}\n\\end{record}\n",
       "NL|10003:\\begin{record}|10021:\"|10021:\"|NL|10004:\\end{record}|NL"},
      // An apostrophe on a head line is text, as for the reader: no label opens there.
      {"\\begin{record} it's the first\n\\end{record}\n", "10003:\\begin{record}|NL|10004:\\end{record}|NL"},
      {"\\begin{record}{'a'} it's\n\\end{record}\n", "10003:\\begin{record}|NL|10004:\\end{record}|NL"},
      {"\\begin{record}{\"two\nlines\" // it's\n}\n\\end{record}\n",
       "10003:\\begin{record}|10021:\"|NL|10021:\"|10007://|NL|NL|10004:\\end{record}|NL"},
      // # starts a comment in definitions only; a comment takes its newline and keeps a \def line open.
      {"\\begin{def}\nx:int; # it's\n\\end{def}\n", "10012:\\begin{def}|NL|10007:#|NL|10013:\\end{def}|NL"},
      {"\\def x:string\n'\n", "10014:\\def|NL|NL"},
      {"\\def x:int // c\ny:string = 'a'\n'\n", "10014:\\def|10007://|NL+|10020:'|10020:'|NL|NL"},
      // A \data line goes on past the line breaks of its comments and strings; # is no comment in it.
      {"\\data x:1 // c\ny:'a\nb' /* c\n*/\n'\n", "10017:\\data|10007://|NL+|10020:'|NL+|10020:'|10005:/*|NL+|10006:*/|NL|NL"},
      {"\\data x:1 # c\n'\n", "10017:\\data|NL|NL"},
      // An index order list holds no strings, and a \data line goes on past its line breaks.
      {"\\data \\indexorder{a, // '\nb'} s:\"\\begin{record}\"\n",
       "10017:\\data|10019:\\indexorder|10007://|NL+|10021:\"|10021:\"|NL"},
      {"\\data x:1 \\end{data} // c\n\\begin{record} // c\n'\n",
       "10017:\\data|10016:\\end{data}|10007://|NL|10003:\\begin{record}|10007://|NL|NL"},
      {"/* it's\n\\begin{record}*/\n", "10005:/*|NL|10006:*/|NL"},
      // Units and global definitions: no markers inside, strings only in global definitions.
      {"\\begin{unit}\n[km]='x\n\\end{unit}\n\\begin{record}\n", "NL|NL|NL|10003:\\begin{record}|NL"},
      {"\\begin{global_def}\ng:string = \"\\end{global_def}\"\n\\end{global_def}\n\\begin{record}\n",
       "NL|10021:\"|10021:\"|NL|NL|10003:\\begin{record}|NL"},
      // Blanks after the backslash; a backslash before a marker outside strings is text.
      {"\\ begin{data}\n\\ end { data }\n\\ def x\n",
       "10015:\\ begin{data}|NL|10016:\\ end { data }|NL|10014:\\ def|NL"},
      {"\\\\begin{record}\n", "10003:\\begin{record}|NL"},
      {"\\begin{data}\n\\begin{record}\n", "10015:\\begin{data}|NL|NL"},
      {"\\link{\"a'b\"}\n'\n", "10022:\\link{\"|NL|NL"},
  };
  for (const Row& row : rows) EXPECT_EQ(marks(row.text), row.marks) << row.text;
}

// A line longer than a piece is never cut inside an escape pair, a comment mark or a marker.
TEST(LineClassifier, LongLinesAreCutBetweenTokens) {
  const std::size_t first = kLinePiece - 1;  // bytes of a line in its first piece
  for (const std::string end : {"\\\\\"", "\\\"\"", "*/", "\\end{data}"}) {
    for (std::size_t cut = 1; cut < end.size(); ++cut) {
      const std::string head = end == "*/" ? "/* " : end.back() == '}' ? "" : "s:\"";
      const std::string line = head + std::string(first - cut - head.size(), 'x') + end + "\n";
      const std::string text = "\\begin{data}\n" + line + "\\end{data}\n\\begin{record}\n";
      std::string expected = "10015:\\begin{data}|NL|";
      if (end == "*/") expected += "10005:/*|10006:*/|NL|";
      else if (end.back() == '}') expected += "10016:\\end{data}|NL|NL|";
      else expected += "10021:\"|10021:\"|NL|";
      if (end.back() != '}') expected += "10016:\\end{data}|NL|";
      EXPECT_EQ(marks(text), expected + "10003:\\begin{record}|NL") << end << " cut " << cut;
    }
  }
}

// Runs of escapes, quotes, stars and slashes of any length, cut at every offset near the end of a
// piece: the marks are those of the text scanned whole.
TEST(LineClassifier, PiecesScanAsTheWholeText) {
  const char* runs[] = {"\\", "\"", "*", "/", "\\\"", "*/", "'"};
  const char* contexts[][2] = {{"\\begin{data}\ns:\"", "\"\n\\end{data}\n"},
                               {"/* ", " */\n"},
                               {"\\begin{record} ", "\n\\end{record}\n"},
                               {"", " \\begin{record}\n"},
                               {"\\data s:'", "' /* \\begin{record} */\n"}};
  for (const char* run : runs) {
    for (const auto& context : contexts) {
      for (std::size_t shift = 0; shift < 4; ++shift) {
        for (const std::size_t length : {std::size_t{300}, std::size_t{12000}}) {
          std::string body(shift, 'x');
          while (body.size() < length) body += run;
          const std::string text = std::string(context[0]) + body + context[1] + "/* \\begin{record} */\n";
          EXPECT_EQ(marks(text), marks(text, true)) << run << " " << context[0] << " " << shift << " " << length;
        }
      }
    }
  }
}

TEST(LineClassifier, EachLineStartsAtTheBeginningOfLineState) {
  regexFlexLexer lexer;
  EXPECT_EQ(classify(lexer, "a "), "1000:a|10000: ");
  // The include marker depends on the line start, so a fresh line must start there again.
  EXPECT_EQ(classify(lexer, "\\include{x}"), "10018:\\include{|10000:x|10000:}");
  lexer.LexerInputInitialize("abc");
  lexer.reflesh();
  lexer.LexerInputInitialize("\\include{");
  EXPECT_EQ(lexer.yylex(), LTK_INCLUDE);
  EXPECT_EQ(classify(lexer, "\"x\"}"), "10000:\"x\"|10000:}");
  // A long line arrives whole.
  std::string line(20000, 'a');
  EXPECT_EQ(classify(lexer, line.c_str()), "1000:" + line);
}

// A line the writer puts on every record gives the tokens yylex gives, and leaves the classifier
// as yylex leaves it (the next line tells); any other line is left to yylex, the classifier as it was.
TEST(LineClassifier, WrittenLinesGiveTheScannersTokens) {
  struct Case {
    const char* before;  // lines that place the classifier
    const char* line;
    bool known;
  };
  const Case cases[] = {
      {"", "\\begin{record}{\"#12\"}\n", true},
      {"", "\\begin{record}{\"\"}\n", true},
      {"", "\\begin{record}{\"a b/* \\\\ c\"}\n", true},
      {"", "\\begin{data}\n", true},
      {"\\begin{data}\n", "\\end{data}\n", true},
      {"", "\\end{record}\n", true},
      // Not as the writer puts them: left to yylex.
      {"", "\\begin{record}{\"}\n", false},
      {"", "\\begin{record}{\"a\"b\"}\n", false},
      {"", "\\begin{record}{\"a\"} // note\n", false},
      {"", "\\begin{record}{\"a\"}\r\n", false},
      {"", "\\end{data}\n", false},
      {"\\begin{data}\n", "\\end{record}\n", false},
      {"\\begin{data}\n", "\\begin{data}\n", false},
      {"/* open\n", "\\end{record}\n", false},
      {"", "\\end{record}", false},
  };
  const char* const next = "x:\"s\" \\end{data} \\end{record}\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + c.line);
    regexFlexLexer scanned, written;
    for (regexFlexLexer* lexer : {&scanned, &written}) {
      if (c.before[0] != '\0') classify(*lexer, c.before);
    }
    std::string want = classify(scanned, c.line);
    want += " then " + classify(scanned, next);
    regexFlexLexer::LineToken tokens[regexFlexLexer::kWrittenTokens];
    const int count = written.writtenLine(c.line, std::strlen(c.line), tokens);
    EXPECT_EQ(count > 0, c.known);
    std::string got;
    for (int t = 0; t < count; ++t) {
      if (!got.empty()) got += "|";
      got += std::to_string(tokens[t].code) + ":" + std::string(c.line + tokens[t].at, tokens[t].length);
    }
    if (count == 0) got = classify(written, c.line);
    got += " then " + classify(written, next);
    EXPECT_EQ(got, want);
  }
}

TEST(LineClassifier, FatalScannerErrorThrowsInsteadOfEndingTheProcess) {
  regexFlexLexer lexer;
  EXPECT_THROW(lexer.regyyFlexLexer::yylex(), ScannerFailure);
}

// The pieces come from one checked read per block of the file, not per byte; a read that fails is
// told as a failure after the pieces read before it, never as the end of the file. The position of
// the next piece counts the bytes read ahead.
TEST(LinePieceReader, ReadsABlockPerCallAndTellsAFailedRead) {
  std::string text;
  for (int i = 0; text.size() < 3 * LinePieceReader::kReadBlock; ++i) text += "v[]:[" + std::to_string(i) + ",2.5]\n";
  text += std::string(2 * kLinePiece, 'x');  // a last line cut into pieces, without a line feed
  std::FILE* file = std::tmpfile();
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  char piece[kLinePiece];
  for (const unsigned failing : {0u, 2u}) {
    std::rewind(file);
    fzel_fail_at(FzelCall::read, failing == 0 ? UINT_MAX : failing, EIO);
    LinePieceReader pieces(file);
    std::string joined;
    for (std::size_t n; (n = pieces.next(piece)) > 0;) {
      joined.append(piece, n);
      EXPECT_EQ(pieces.position(), static_cast<std::int64_t>(joined.size())) << failing;
    }
    const unsigned calls = fzel_fail_seen();
    fzel_fail_clear();
    if (failing == 0) {
      EXPECT_EQ(pieces.error(), 0);
      EXPECT_EQ(joined, text);
      EXPECT_LE(calls, text.size() / LinePieceReader::kReadBlock + 2);
    } else {
      EXPECT_EQ(pieces.error(), EIO);
      EXPECT_EQ(joined, text.substr(0, LinePieceReader::kReadBlock));
    }
  }
  std::fclose(file);
}

// A copy writes the bytes the next pieces would have held, those in hand first (the tail carried
// from a cut line, bytes given), then the file; the pieces and their position go on after it. A
// copy past the file's end, or one whose read fails, fails with EIO.
TEST(LinePieceReader, CopiesTheNextBytesAsTheyStand) {
  std::string text = std::string(3 * kLinePiece, 'x') + "\n";  // first pieces cut, a tail carried
  for (int i = 0; text.size() < 40 * LinePieceReader::kReadBlock; ++i) text += "v[]:[" + std::to_string(i) + "]\n";
  std::FILE* file = std::tmpfile();
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  const std::string given = "given\n";
  struct Case {
    const char* name;
    bool startWithGiven;
    int piecesBefore;
    std::int64_t n;  // -1: the rest
    unsigned failingRead;
    bool ok;
  };
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  const Case cases[] = {
      {"rest after a cut piece", false, 1, -1, 0, true},
      {"some after a cut piece, then pieces", false, 1, 3 * LinePieceReader::kReadBlock + 5, 0, true},
      {"given bytes first", true, 0, -1, 0, true},
      {"past the end", false, 0, size + 1, 0, false},
      {"a failed read", false, 1, -1, 2, false},
  };
  char piece[kLinePiece];
  for (const Case& c : cases) {
    std::rewind(file);
    std::FILE* out = std::tmpfile();
    LinePieceReader pieces(file);
    const std::string whole = c.startWithGiven ? given + text : text;
    if (c.startWithGiven) pieces.startWith(given.data(), given.size());
    std::string before;
    for (int i = 0; i < c.piecesBefore; ++i) before.append(piece, pieces.next(piece));
    if (c.failingRead != 0) fzel_fail_at(FzelCall::read, c.failingRead, EIO);
    const bool ok = pieces.copyTo(out, c.n);
    fzel_fail_clear();
    EXPECT_EQ(ok, c.ok) << c.name;
    std::string after;
    if (ok) {
      for (std::size_t n; (n = pieces.next(piece)) > 0;) after.append(piece, n);
      EXPECT_EQ(pieces.error(), 0) << c.name;
    } else {
      EXPECT_EQ(pieces.error(), EIO) << c.name;
    }
    std::string copied(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(copied.data(), 1, copied.size(), out), copied.size());
    std::fclose(out);
    if (ok) {
      const std::size_t n = c.n < 0 ? whole.size() - before.size() : static_cast<std::size_t>(c.n);
      EXPECT_EQ(copied, whole.substr(before.size(), n)) << c.name;
      EXPECT_EQ(before + copied + after, whole) << c.name;
    } else {
      EXPECT_EQ(whole.compare(before.size(), copied.size(), copied), 0) << c.name;
      if (c.failingRead == 0) {
        EXPECT_EQ(before + copied, whole) << c.name;
      }
    }
  }
  std::fclose(file);
}
