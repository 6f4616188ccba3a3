// Tokens of the text-form lexer: section keywords, the definition, data, unit and index-list states,
// strings, record heads, numbers and reserved words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zel/reader/lexer_test_util.h"

namespace {

struct LexCase {
  const char* text;
  const char* tokens;
};

void check(const LexCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(lex_all(cases[i].text), cases[i].tokens) << cases[i].text;
}

}  // namespace

TEST(ZelLexer, SectionKeywords) {
  const LexCase cases[] = {
      {"\\ begin { header } x \\end{header}", "BEGIN_HEADER END_HEADER"},
      {"\\begin{head er}", ""},
      {"\\begin{unit}\\end{unit}", "BEGIN_UNIT END_UNIT"},
      {"\\begin{global_def}\\end{global_def}", "BEGIN_GLOBAL_DEF END_GLOBAL_DEF"},
      {"\\begin{def}\\end{def}\\begin{data}\\end{data}", "BEGIN_DEF END_DEF BEGIN_DATA END_DATA"},
      {"\\def a\n", "BEGIN_DEF NAME:a END_DEF"},
      // A line comment takes its newline: the line form goes on with the next line.
      {"\\def a // more\n b\n", "BEGIN_DEF NAME:a NAME:b END_DEF"},
      {"\\def a # more\n b\n", "BEGIN_DEF NAME:a NAME:b END_DEF"},
      {"\\data x:1 // more\n y:2\n", "BEGIN_DATA NAME:x : INT:1 NAME:y : INT:2 END_DATA"},
      {"\\data x:1\n", "BEGIN_DATA NAME:x : INT:1 END_DATA"},
      {"\\begin{binary}", "BEGIN_BINARY"},
      {"/* \\begin{def} */ // \\begin{def}\n", ""},
  };
  check(cases, std::size(cases));
  // The newline a line comment takes is counted: the \data line ends on its second line.
  std::istringstream in("\\data x:1 // c\ny:2\n");
  zelFlexLexer lexer(&in);
  int token = 0;
  while ((token = lexer.yylex()) != 0 && token != zeltok::END_DATA) {
  }
  EXPECT_EQ(token, zeltok::END_DATA);
  EXPECT_EQ(lexer.get_line_no(), 3);
}

TEST(ZelLexer, DefinitionState) {
  const LexCase cases[] = {
      {"\\begin{def} a[3]", "BEGIN_DEF NAME:a INDEX:3"},
      {"\\begin{def} a[n+1]", "BEGIN_DEF NAME:a IEXPR:n+1"},
      {"\\begin{def} a: b[n]", "BEGIN_DEF NAME:a : NAME:b BEXPR:[n]"},
      {"\\begin{def} [-1] [1.5] [+1]", "BEGIN_DEF BAD_INDEX BAD_INDEX BEXPR:[+1]"},
      {"\\begin{def} [ (n) * 2 ]", "BEGIN_DEF BEXPR:[ (n) * 2 ]"},
      {"\\begin{def} [n m]", "BEGIN_DEF [ NAME:n NAME:m ]"},
      {"\\begin{def} .a.b $a.b {$a.b}", "BEGIN_DEF REF:.a.b REF:a.b REF:a.b"},
      {"\\begin{def} {$a} { $a}", "BEGIN_DEF REF:a { REF:a }"},
      {"\\begin{def} class classes int Int", "BEGIN_DEF CLASS NAME:classes TYPE:int NAME:Int"},
      {"\\begin{def} select series", "BEGIN_DEF SELECT SERIES"},
      {"\\begin{def} 1. .5 1e3 1.5E-3", "BEGIN_DEF REAL:1 REAL:0.5 REAL:1000 REAL:0.0015"},
      {"\\begin{def} 1e", "BEGIN_DEF INT:1 NAME:e"},
      {"\\begin{def} 017 0x1F", "BEGIN_DEF INT:17 INT:0"},
      {"\\begin{def} 2147483646 2147483647 12345678901", "BEGIN_DEF INT:2147483646 REAL:2.14748e+09 REAL:1.23457e+10"},
      {"\\begin{def} 0xFFFFFFFF", "BEGIN_DEF REAL:4.29497e+09"},
      {"\\begin{def} 'xy\nzw'", "BEGIN_DEF STRNL:xy STRING:zw"},
      // A quote escaped by the writer reads back as the quote; other backslashes stay.
      {"\\begin{def} \"a\\\"b\"", "BEGIN_DEF STRING:a\"b"},
      {"\\begin{def} 'it\\'s' \"c:\\dir\\n\"", "BEGIN_DEF STRING:it's STRING:c:\\dir\\n"},
      {"\\begin{def} a # note\n b", "BEGIN_DEF NAME:a NAME:b"},
      {"\\begin{def} \xC8", "BEGIN_DEF #-56"},
      {"\\begin{def} \\INDEXorder{a[1].b, 2}", "BEGIN_DEF INDEXORDER IOPEN NAME:a [ INT:1 ] . NAME:b , INT:2 IEND"},
  };
  check(cases, std::size(cases));
}

TEST(ZelLexer, DataAndIndexListStates) {
  const LexCase cases[] = {
      {"\\begin{data} 'xy\nzw'", "BEGIN_DATA STRING:xy\nzw"},
      {"\\begin{data} \"a\\\\b\\\"c\\'d\\ne\r\"", "BEGIN_DATA STRING:a\\b\"c'd\\ne\r"},
      // A minus glued to a real is read with it; a parted one, or one before an integer, stays a token.
      {"\\begin{data} x[1]: {-2.5, - 2.5, -3, -0.0}",
       "BEGIN_DATA NAME:x [ INT:1 ] : { REAL:-2.5 , - REAL:2.5 , - INT:3 , REAL:-0 }"},
      {"\\begin{data} \\indexorder{1.5}", "BEGIN_DATA INDEXORDER IOPEN INT:1 . INT:5 IEND"},
      {"\\begin{data} # x", "BEGIN_DATA #35 NAME:x"},
  };
  check(cases, std::size(cases));
}

namespace {

// Every token of a text with its text, length, value bits and line, read with or without the shortcut
// for the plain tokens of data sections.
std::vector<std::string> token_trace(const std::string& text, bool shortcut) {
  std::istringstream in(text);
  zelFlexLexer lexer(&in);
  lexer.plainDataShortcut = shortcut;
  std::vector<std::string> trace;
  for (int t = lexer.yylex(); t != 0 && trace.size() < 300000; t = lexer.yylex()) {
    char line[160];
    std::snprintf(line, sizeof line, "%d '%.40s' %d %a %ld @%d", t, lexer.getText(), lexer.getLength(),
                  lexer.value.real, static_cast<long>(lexer.value.integer), lexer.get_line_no());
    trace.push_back(line);
  }
  return trace;
}

}  // namespace

// The shortcut reads exactly the tokens the tables read: every number form next to every neighbour,
// and numbers cut by the end of the scanner's input block.
TEST(ZelLexer, DataShortcutReadsWhatTheTablesRead) {
  const char* numbers[] = {"0.0", "-0.0", "12", "-12", "007", "09", "1.", "-1.", ".5", "-.5", "1.5e-3", "-2E+04",
                           "3e5", "1e", "1e+", "1.5e", "0x1F", "2147483648", "99999999999", "1.2.3", "1e5e5",
                           "-", "--1.0", "+1.0", "1_0", "1a", "1.5x", "-0.0007632379609306156"};
  const char* neighbours[] = {",", " ", "\t", "\n", "\r\n", "}", "]", "{", "[", ";", ":", "/*c*/", "//c\n",
                              "'s'", "\"s\"", "x", ".", "-", "+", "<a>", "#"};
  std::string text = "\\begin{data}\nx:{[";
  for (const char* n : numbers)
    for (const char* b : neighbours) text += std::string(n) + b + " " + n + "," + b + "{" + n + "}" + b + "\n";
  text += "]}\n\\end{data}\n\\data y:{1.5,2}\n{3,4}\n";
  // Values across the ends of the scanner's input blocks.
  text += "\\begin{data}\nz:[";
  for (int i = 0; i < 60000; ++i) text += i % 3 ? "{-0.000123456789012345,0.0}" : "{12,7e-3} ";
  text += "]\n\\end{data}\n";
  const std::vector<std::string> tables = token_trace(text, false);
  const std::vector<std::string> shortcut = token_trace(text, true);
  ASSERT_GT(tables.size(), 100000u);
  ASSERT_EQ(tables.size(), shortcut.size());
  for (std::size_t i = 0; i < tables.size(); ++i) ASSERT_EQ(tables[i], shortcut[i]) << "token " << i;
}

TEST(ZelLexer, UnitState) {
  const LexCase cases[] = {
      {"\\begin{unit} [km] = 1000 [m]\n\\end{unit}", "BEGIN_UNIT BEXPR:[km] = UEXPR: 1000  BEXPR:[m] END_UNIT"},
      {"\\begin{unit} v = {$a.b[2]} * 2\n\\end{unit}", "BEGIN_UNIT UNAME:v = UEXPR: {$a.b[2]} * 2 END_UNIT"},
  };
  check(cases, std::size(cases));
}

TEST(ZelLexer, RecordHeadsAndLinks) {
  const LexCase cases[] = {
      {"\\begin{record}{\"r1\"}\n\\end{record}", "BEGIN_RECORD HEADEND:r1 END_RECORD"},
      {"\\begin{record}{\"a\"\"b\"}\n", "BEGIN_RECORD HEADEND:ab"},
      {"\\begin{record}{\"r\"} // c\nmore\n", "BEGIN_RECORD HEADEND:r"},
      {"\\begin{record}\n\\link{\"f1\"}\n", "BEGIN_RECORD HEADEND: LINK_BEGIN LINKEND:f1"},
  };
  check(cases, std::size(cases));
  // The newline after a line comment ends the head, and the record goes on with the next line.
  std::istringstream in("\\begin{record}{\"r\"} // c\n\\data x:1\n");
  zelFlexLexer lexer(&in);
  lexer.yylex();
  EXPECT_EQ(lexer.yylex(), zeltok::RECORD_HEAD_END);
  EXPECT_EQ(lexer.get_line_no(), 2);
  EXPECT_EQ(lexer.yylex(), zeltok::BEGIN_DATA);
}

// A label ends on its head line: a quote left open there is a token no rule takes, and nothing is
// printed.
TEST(ZelLexer, NewlineInsideLabelIsRefused) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(lex_all("\\begin{record}{\"a\nb\"}\n"), "BEGIN_RECORD #266");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ZelLexer, LineNumbersAndCarriageReturns) {
  std::istringstream in("\r\n\\begin{def}\r\n a\r\n");
  zelFlexLexer lexer(&in);
  EXPECT_EQ(lexer.yylex(), zeltok::BEGIN_DEF);
  EXPECT_EQ(lexer.get_line_no(), 2);
  EXPECT_EQ(lexer.yylex(), zeltok::NAME);
  EXPECT_STREQ(lexer.getname(), "a");
  EXPECT_EQ(lexer.get_line_no(), 3);
}

TEST(ZelLexer, ReservedWordTables) {
  int second = -1;
  EXPECT_EQ(zel_reserve("int", &second), 283);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(zel_reserve("select", &second), 284);
  EXPECT_EQ(second, 284);
  EXPECT_EQ(zel_reserve("~", &second), 283);
  EXPECT_EQ(zel_reserve("*", &second), 283);
  EXPECT_EQ(zel_reserve("Int", &second), 0);
  EXPECT_EQ(zel_python_reserve("zel"), 1);
  EXPECT_EQ(zel_python_reserve("while"), 1);
  EXPECT_EQ(zel_python_reserve("class"), 0);
  EXPECT_EQ(zel_python_reserve("foo"), 0);
  EXPECT_EQ(zel_ccompiler_reserve("asm1"), 1);
  EXPECT_EQ(zel_ccompiler_reserve("while"), 1);
  EXPECT_EQ(zel_ccompiler_reserve("class"), 0);
  EXPECT_EQ(zel_ccompiler_reserve("asm"), 0);
}

namespace {
struct FatalLexer : zelFlexLexer {
  void fail(const char* text) { LexerError(text); }
};
}  // namespace

TEST(ZelLexer, InputMachineryFailureThrowsInsteadOfEndingTheProcess) {
  try {
    FatalLexer().fail("input in flex scanner failed");
    FAIL() << "no exception";
  } catch (const ScannerFailure& e) {
    EXPECT_STREQ(e.what(), "input in flex scanner failed");
  }
}

// Number tokens read the same values as the C library's conversions, also where the fast reading does
// not take the text: blanks and brackets, hexadecimal and octal forms, values out of range.
TEST(ZelLexer, NumberValuesMatchTheCLibrary) {
  for (const char* text : {"0.1", "1.", ".5", "2.5e-3", "7e2", "123456789012.75", "0.30000000000000004",
                           "1e400", "1e-400", "4.9406564584124654e-324", "-1.5", "0x1p3", " 8", "0.0", "-0.0",
                           "123456.789012345", "0.00000000000001", "999999999999999.", "9999999999999999.5",
                           "-0.0007632379609306156", "0.00022378050238879458", "-5.019457291172165e-05",
                           "9007199254740993", "9007199254740992.0", "1e22", "1e23", "3E+21", "123e-22",
                           "0.0000000000000000000001", "00000000000000000000001.5", "1.7976931348623157e308"}) {
    DYYLVAL value;
    value.setReal(text, false);
    EXPECT_EQ(value.kind, 2);
    EXPECT_EQ(value.real, std::strtod(text, nullptr)) << text;
    EXPECT_EQ(std::signbit(value.real), std::signbit(std::strtod(text, nullptr))) << text;
    value.setReal(text, true);
    EXPECT_EQ(value.real, -std::strtod(text, nullptr)) << text;
  }
  for (const char* text : {"0", "17", "017", "0x1F", " 12 ]", "2147483648", "99999999999999999999999", "-4"}) {
    DYYLVAL value;
    value.setInteger(text, false);
    EXPECT_EQ(value.kind, 1);
    EXPECT_EQ(value.integer, std::strtol(text, nullptr, 10)) << text;
  }
}
