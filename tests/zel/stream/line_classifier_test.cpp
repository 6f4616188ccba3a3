// Line classifier: token codes and texts of single lines.
#include <gtest/gtest.h>

#include <string>

#include "zel/stream/line_classifier.h"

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
}  // namespace

TEST(LineClassifier, Tokens) {
  struct Row {
    const char* line;
    const char* tokens;
  };
  const Row rows[] = {
      {"\\begin{record}{\"a\"}\n", "10003:\\begin{record}|10000:{|10021:\"|1000:a|10021:\"|10000:}|10256:\n"},
      {"\\begin \t{ record\t} ", "10003:\\begin \t{ record\t}|10000: "},
      {"\\begin{records}", "10000:\\|1000:begin|10000:{|1000:records|10000:}"},
      {"\\Begin{record}", "10000:\\|1000:Begin|10000:{|1000:record|10000:}"},
      {"\\include {a}", "10018:\\include {|1000:a|10000:}"},
      {" \\include{a}", "10000: |10000:\\|1000:include|10000:{|1000:a|10000:}"},
      {"\\\n", "10256:\\\n"},
      {"\n", "10256:\n"},
      {"", ""},
      {"x=0x1F", "1000:x|10000:=|1001:0x1F"},
      {"0xg", "1001:0|1000:xg"},
      {"1.2.3 1.5e-3 .5 a.b", "1001:1.2.3|10000: |1001:1.5e-3|10000: |1001:.5|10000: |1000:a.b"},
      {"word\\end{record}", "1000:word|10004:\\end{record}"},
      {"\\\"q\\'", "10000:\\\"|1000:q|10000:\\'"},
      {"/* c */ // l", "10005:/*|10000: |1000:c|10000: |10006:*/|10000: |10007://|10000: |1000:l"},
      {"\\define", "10014:\\def|1000:ine"},
      {"\\data x", "10017:\\data|10000: |1000:x"},
      {"\\begin{ def }\\end{def}", "10012:\\begin{ def }|10013:\\end{def}"},
      {"\\begin{data}\\end{data}", "10015:\\begin{data}|10016:\\end{data}"},
      {"\\begin{header}\\end{header}", "10001:\\begin{header}|10002:\\end{header}"},
      {"\\begin{struct}\\end{component}", "10008:\\begin{struct}|10011:\\end{component}"},
      {"\\begin{common}\\end{common}\\INDEXORDER", "10031:\\begin{common}|10032:\\end{common}|10019:\\INDEXORDER"},
      {"\\begin{binary}", "21000:\\begin{binary}"},
      {"\\begin{unit}", "10000:\\|1000:begin|10000:{|1000:unit|10000:}"},
      {"\\link{\"f\"}", "10000:\\|1000:link|10000:{|10021:\"|1000:f|10021:\"|10000:}"},
      {"$#%&[]_x9", "1000:$#%&[]_x9"},
      {"-\r\xc3", "10000:-|10000:\r|10000:\xc3"},
  };
  regexFlexLexer lexer(nullptr, nullptr);
  for (const Row& row : rows) EXPECT_EQ(classify(lexer, row.line), row.tokens) << row.line;
}

TEST(LineClassifier, EachLineStartsAtTheBeginningOfLineState) {
  regexFlexLexer lexer;
  EXPECT_EQ(classify(lexer, "a "), "1000:a|10000: ");
  // The include marker depends on the line start, so a fresh line must start there again.
  EXPECT_EQ(classify(lexer, "\\include{x}"), "10018:\\include{|1000:x|10000:}");
  lexer.LexerInputInitialize("abc");
  lexer.reflesh();
  lexer.LexerInputInitialize("\\include{");
  EXPECT_EQ(lexer.yylex(), LTK_INCLUDE);
  // A long line arrives whole.
  std::string line(20000, 'a');
  EXPECT_EQ(classify(lexer, line.c_str()), "1000:" + line);
}

TEST(LineClassifier, FatalScannerErrorThrowsInsteadOfEndingTheProcess) {
  regexFlexLexer lexer;
  EXPECT_THROW(lexer.regyyFlexLexer::yylex(), ScannerFailure);
}
