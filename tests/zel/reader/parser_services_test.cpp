// Services of the parser object on their own: message builders and their numbering, the position part,
// the type check of values, type classification and the message buffer limit.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zel/define/master_cache_maker.h"
#include "zel/reader/zel_parser_class.h"

TEST(ParserMessages, NumberingFileAndPosition) {
  zelParserClass parser(nullptr, 0);
  parser.lexer->set_file("a.zel");
  parser.yyyyerror("parse error");
  parser.yyyyAddError(nullptr);  // counted, no message
  parser.yyyyAddError("raw");
  parser.yyyywarning("careful");
  EXPECT_STREQ(parser.errors.getMessage(""),
               "[error 1] a.zel:line 0: parse error.\n"  // no token yet: the line counter less one
               "[error 3] a.zel:raw.\n"
               "[warning] line 0: careful.\n");
  EXPECT_EQ(parser.errors.status(), 2);
}

// The nearby text is the whole token (a number cut short would read as another number); only a token
// longer than 64 characters is cut, and the cut is marked.
TEST(ParserMessages, PositionPartNamesLineAndNearbyText) {
  const std::string longWord(70, 'w');
  const struct {
    std::string text, want;
  } cases[] = {
      {"\\begin{def}\n\n  abcdefghijklmnopqrstuvwxyz\n",
       "[error 1] a.zel:line 3 near \"abcdefghijklmnopqrstuvwxyz\": bad.\n"},
      {"\\begin{def}\n" + longWord + "\n", "[error 1] a.zel:line 2 near \"" + longWord.substr(0, 64) + "...\": bad.\n"},
  };
  for (const auto& c : cases) {
    MasterCacheMaker maker;
    maker.createObject();
    zelParserClass parser(&maker, 0);
    std::istringstream in(c.text);
    zelFlexLexer* lexer = new zelFlexLexer(&in);
    delete parser.lexer;
    parser.lexer = lexer;
    lexer->set_file("a.zel");
    lexer->yylex();
    lexer->yylex();
    parser.yyyyerror("bad");
    EXPECT_EQ(std::string(parser.errors.getMessage("")), c.want);
  }
}

TEST(ParserMessages, ValueTypeCheck) {
  zelParserClass parser(nullptr, 0);
  struct Case {
    int type;
    int valueKind;
    int result;
  };
  const Case cases[] = {{3, 100, -1}, {7, 100, -1}, {7, 1, 0},  {3, 10, 0},  {8, 1, -1},  {12, 10, -1},
                        {8, 100, 0},  {21, 1, -1},  {21, 100, -1}, {3, -1, 0}, {20, 100, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(parser.error_eval_entity("d", static_cast<E_DATA_TYPE>(c.type), "v", c.valueKind, 0), c.result)
        << c.type << " " << c.valueKind;
  EXPECT_EQ(parser.errors.size(), 4u);  // every mismatch but the structure one has a message
  EXPECT_NE(std::string(parser.errors.getMessage("")).find(":line 1:Type mismatch, definition[d] data[v].\n"),
            std::string::npos);
}

TEST(ParserMessages, ErrorLimitAndCodes) {
  zelParserClass parser(nullptr, 0);
  EXPECT_EQ(parser.ParserAction_ERROR_OP(0), 0);
  EXPECT_EQ(parser.ParserAction_ERROR_OP(4), 0);
  EXPECT_EQ(parser.ParserAction_ERROR_OP(50), 1);
  EXPECT_EQ(parser.ParserAction_ERROR_OP(100), 1);
  for (int i = 0; i < 20; ++i) parser.yyyyAddError("e");
  EXPECT_EQ(parser.ParserAction_ERROR_OP(4), 1);

  const std::string big(10000, 'x');
  EXPECT_EQ(std::string(parser.makeErrorMessage("%s", big.c_str())).size(), 8191u);
  EXPECT_STREQ(parser.makeErrorMessage(nullptr, "x"), "");
}

TEST(ParserTypes, BuiltinTypeAndReferenceClasses) {
  MasterCacheMaker maker;
  maker.createObject();
  zelParserClass parser(&maker, 0);
  EXPECT_EQ(parser.builtinType("int"), 1);
  EXPECT_EQ(parser.builtinType("oid"), -1);
  EXPECT_EQ(parser.builtinType("Atom"), 0);
  EXPECT_EQ(parser.currentType, 20);
  EXPECT_EQ(parser.builtinType("<Atom,ID>"), -1);
  EXPECT_NE(std::string(parser.errors.getMessage("")).find("class name was not found."), std::string::npos);
}

TEST(ParserTypes, SetOptionsByLabelKeepsTheRecordNumber) {
  zelParserClass parser(nullptr, 1);
  parser.setOptions(4u, nullptr);
  EXPECT_EQ(parser.wantedRecord, 4u);
  char label[] = "r";
  parser.setOptions(label, nullptr);
  EXPECT_EQ(parser.wantedRecord, 4u);
  EXPECT_STREQ(parser.wantedLabel, "r");
  parser.setOptions(2u, nullptr);
  EXPECT_EQ(parser.wantedLabel, nullptr);
}
