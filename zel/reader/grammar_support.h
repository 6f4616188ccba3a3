// Glue between the generated grammar and the parser object: token source, error report, the texts of the
// generator's two messages, the stack limits, and the macros that turn action results into stops.
#pragma once

#include <cstring>
#include <string>

#include "zel/reader/zel_parser_class.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

// The generator's own messages in this reader's words.
inline const char* zel_grammar_text(const char* text) {
  if (std::strcmp(text, "syntax error") == 0) return "parse error";
  if (std::strcmp(text, "memory exhausted") == 0) return "parser stack overflow";
  return text;
}
#define YY_(Msgid) zel_grammar_text(Msgid)

inline int zyylex(int* value, zelParserClass* parser) { return parser->yyyylex(value); }
inline void zyyerror(zelParserClass* parser, const char* text) {
  if (parser->lexer != nullptr && parser->lexer->headRefusal() != nullptr) text = parser->lexer->headRefusal();
  // A mark the open refuses where it stands is refused in the open's words, at its line.
  if (const std::string misplaced = parser->lexer != nullptr ? parser->lexer->misplacedMarkRefusal() : "";
      !misplaced.empty()) {
    parser->yyyyAddError(misplaced.c_str());
    return;
  }
  parser->yyyyerror(text);
}

#define ZEL_STOP_IF(expr) \
  do {                    \
    if ((expr) != 0) YYABORT; \
  } while (0)

#define ZEL_FATAL_IF(expr)     \
  do {                         \
    if ((expr) < 0) {          \
      parser->errorCode = 100; \
      YYABORT;                 \
    }                          \
  } while (0)

#define ZEL_STEP(expr)       \
  do {                       \
    const int zel_step_ = (expr); \
    if (zel_step_ == 1) YYABORT;  \
    if (zel_step_ == 2) YYACCEPT; \
  } while (0)
