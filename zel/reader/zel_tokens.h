// Token numbers of the text-form lexer and the value record in which it leaves numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeltok {
enum : int {
  BEGIN_HEADER = 257,
  END_HEADER = 258,
  BEGIN_UNIT = 259,
  END_UNIT = 260,
  BEGIN_RECORD = 261,
  END_RECORD = 262,
  RECORD_HEAD_END = 263,
  LINK_BEGIN = 264,
  LINK_END = 265,
  OPEN_LABEL = 266,  // a record label's quotes not closed on its line: no rule takes it
  HEAD_MARK = 267,   // a section, link or record mark on a record's head line: no rule takes it
  BEGIN_DATA = 268,
  END_DATA = 269,
  BEGIN_DEF = 270,
  END_DEF = 271,
  BEGIN_GLOBAL_DEF = 272,
  END_GLOBAL_DEF = 273,
  INDEXORDER = 278,
  INDEXORDER_END = 279,
  INDEXORDER_OPEN = 280,
  BEGIN_BINARY = 281,
  TYPE_NAME = 283,
  SELECT = 284,
  SERIES = 285,
  LPAREN = 286,
  RPAREN = 287,
  LBRACE = 288,
  RBRACE = 289,
  LBRACKET = 290,
  RBRACKET = 291,
  LT = 292,
  GT = 293,
  COMMA = 294,
  SEMICOLON = 295,
  STRING_NEWLINE = 296,
  PLUS = 297,
  MINUS = 298,
  STAR = 299,
  SLASH = 300,
  EQUAL = 303,
  CLASS = 304,
  DOT = 305,
  COLON = 306,
  NAME = 307,
  REFERENCE_NAME = 308,
  INDEX_EXPRESSION = 309,
  BAD_INDEX = 310,
  INDEX_NUMBER = 311,
  REAL = 312,
  INTEGER = 313,
  STRING = 314,
  END_OF_FILE_PART = 318,
  BRACKET_EXPRESSION = 319,
  UNIT_EXPRESSION = 320,
  UNIT_NAME = 321,
  PLAIN_STRUCT = 326,
};
}  // namespace zeltok

// Value of the last number token: kind 1 integer, 2 real, 3 text (set by the readers, pointing at a text
// they own). The array belongs to the grammar and is freed here.
struct DYYLVAL {
  int kind = 0;
  std::int64_t integer = 0;
  double real = 0.0;
  const char* text = nullptr;
  char* array = nullptr;
  // Why the number of the token can not be taken as written: 0 none, kMalformed for a text that is
  // no number (digits run into letters, a hexadecimal form), kBeyondDouble for a real too large or
  // too small (not 0) for a double. Set by the scanner, looked at where a value or index is taken.
  static constexpr int kMalformed = 1;
  static constexpr int kBeyondDouble = 2;
  int fault = 0;
  std::string faultText;  // the text of a malformed number, as written

  DYYLVAL() = default;
  ~DYYLVAL();
  DYYLVAL(const DYYLVAL&) = delete;
  DYYLVAL& operator=(const DYYLVAL&) = delete;

  void setInteger(const char* digits, bool negate);
  void setReal(const char* digits, bool negate);
  // The same for a text of the given length (the scanner knows it).
  void setReal(const char* digits, std::size_t length, bool negate);
};

// Reserved words of the text form: the token, with the second value in *second; 0 for other texts.
int zel_reserve(const char* text, int* second);
// Lookups of the same form over the word lists of two programming languages (1 reserved, 0 other).
int zel_python_reserve(const char* text);
int zel_ccompiler_reserve(const char* text);
