// Runs the text-form lexer over a text and renders each token with the text or value it left behind.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "zel/reader/zel_lexer.h"

// Turns a lexer run into one line of text, so that a test can compare tokens and their values with
// a plain string. lex_all builds a lexer over the text and passes each token to render_token
// before it reads the next. That order matters: the text and value lie in the lexer, not in the
// token, and names and lexemes are taken off their queues here, so a token rendered late or twice
// would show the wrong text.
inline std::string render_token(zelFlexLexer& lexer, int t) {
  using namespace zeltok;
  char number[64];
  switch (t) {
    case NAME: return std::string("NAME:") + lexer.getname();
    case TYPE_NAME: return std::string("TYPE:") + lexer.getname();
    // The word also waits in the name queue; left there, it would be shown as the text of the next
    // name.
    case SELECT: lexer.getname(); return "SELECT";
    case SERIES: lexer.getname(); return "SERIES";
    case INDEX_NUMBER: return "INDEX:" + std::to_string(lexer.value.integer);
    case INTEGER: return "INT:" + std::to_string(lexer.value.integer);
    // Six significant digits are kept, so 2147483647 read as a real shows as 2.14748e+09.
    case REAL: std::snprintf(number, sizeof number, "REAL:%g", lexer.value.real); return number;
    case INDEX_EXPRESSION: return std::string("IEXPR:") + lexer.getAnother();
    case REFERENCE_NAME: return std::string("REF:") + lexer.getAnother();
    case BRACKET_EXPRESSION:
    case UNIT_NAME:
    case UNIT_EXPRESSION: {
      std::string s = t == BRACKET_EXPRESSION ? "BEXPR:" : t == UNIT_NAME ? "UNAME:" : "UEXPR:";
      // The text is copied before the pop drops its entry.
      s += lexer.lexemes.front();
      lexer.lexemes.pop();
      return s;
    }
    case STRING: return std::string("STRING:") + lexer.getstring();
    case STRING_NEWLINE: return std::string("STRNL:") + lexer.getstring();
    case RECORD_HEAD_END: return std::string("HEADEND:") + lexer.getstring();
    case LINK_END: return std::string("LINKEND:") + lexer.getstring();
    case BAD_INDEX: return "BAD_INDEX";
    case CLASS: return "CLASS";
    case COLON: return ":";
    case LBRACE: return "{";
    case RBRACE: return "}";
    case LBRACKET: return "[";
    case RBRACKET: return "]";
    case COMMA: return ",";
    case DOT: return ".";
    case MINUS: return "-";
    case PLUS: return "+";
    case STAR: return "*";
    case EQUAL: return "=";
    case SEMICOLON: return ";";
    case BEGIN_DEF: return "BEGIN_DEF";
    case END_DEF: return "END_DEF";
    case BEGIN_DATA: return "BEGIN_DATA";
    case END_DATA: return "END_DATA";
    case BEGIN_HEADER: return "BEGIN_HEADER";
    case END_HEADER: return "END_HEADER";
    case BEGIN_UNIT: return "BEGIN_UNIT";
    case END_UNIT: return "END_UNIT";
    case BEGIN_GLOBAL_DEF: return "BEGIN_GLOBAL_DEF";
    case END_GLOBAL_DEF: return "END_GLOBAL_DEF";
    case BEGIN_RECORD: return "BEGIN_RECORD";
    case END_RECORD: return "END_RECORD";
    case LINK_BEGIN: return "LINK_BEGIN";
    case INDEXORDER: return "INDEXORDER";
    case INDEXORDER_OPEN: return "IOPEN";
    case INDEXORDER_END: return "IEND";
    case BEGIN_BINARY: return "BEGIN_BINARY";
    case END_OF_FILE_PART: return "EOFPART";
    // Tokens without a name here show their number, so they still appear in the result: a lone #
    // in a data section gives #35.
    default: {
      std::string s = "#";
      s += std::to_string(t);
      return s;
    }
  }
}

// Tokens up to the end of input, joined by blanks.
inline std::string lex_all(const std::string& text, int mode = -1) {
  std::istringstream in(text);
  zelFlexLexer lexer(&in);
  // A negative mode leaves the lexer with the options it was built with.
  if (mode >= 0) lexer.setOptions(nullptr, nullptr, mode, 0, nullptr, nullptr);
  std::string out;
  // The bound stops a lexer that never reports the end; output past 10000 tokens is cut off.
  for (int i = 0; i < 10000; ++i) {
    const int t = lexer.yylex();
    if (t == 0) break;
    if (!out.empty()) out += ' ';
    out += render_token(lexer, t);
  }
  return out;
}
