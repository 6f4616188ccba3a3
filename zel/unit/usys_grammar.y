/* Grammar of unit-system texts. Token texts travel through the scanner's text queue. */
%code requires {
#include "zel/unit/usys_reader.h"
}
%code {
static int usysyylex(int* value, usysParserClass* self);
static void usysyyerror(usysParserClass* self, const char* message) { self->yyyyerror(message); }
#define YY_(msg) usys_grammar_text(msg)
const char* usys_grammar_text(const char* message);
}

%define api.prefix {usysyy}
%define api.pure full
%define api.value.type {int}
%parse-param {usysParserClass* self}
%lex-param {usysParserClass* self}
%expect 0

%token UNIT_TEXT CONSTANT_NAME VALUE_TEXT SYSTEM_NAME BEGIN_SYSTEM END_SYSTEM ASSIGN

%%

file:       %empty
          | file system ;

system:     BEGIN_SYSTEM SYSTEM_NAME END_SYSTEM           { self->takeText(); }
          | BEGIN_SYSTEM SYSTEM_NAME { self->ParserAction_START_UNIT_SYSTEM(self->takeText().c_str()); }
            lines END_SYSTEM                               { self->ParserAction_END_UNIT_SYSTEM(); }
          ;

lines:      line
          | lines line ;

line:       unit_head ASSIGN definition                   { if (self->unitResult(self->ParserAction_DEFINE_UNIT())) YYABORT; }
          | unit_head                                     { if (self->unitResult(self->ParserAction_DEFINE_UNIT())) YYABORT; }
          | constant_head ASSIGN VALUE_TEXT               { self->ParserAction_APPEND_UNIT(self->takeText().c_str(), true);
                                                            if (self->unitResult(self->ParserAction_DEFINE_CONSTANT())) YYABORT; }
          ;

unit_head:  UNIT_TEXT                                     { self->ParserAction_APPEND_UNIT(self->takeText().c_str(), true); } ;

constant_head: CONSTANT_NAME                              { self->ParserAction_APPEND_UNIT(self->takeText().c_str(), true); } ;

definition: value_text UNIT_TEXT                          { self->ParserAction_APPEND_UNIT(self->takeText().c_str(), true); }
          | UNIT_TEXT                                     { self->ParserAction_APPEND_UNIT(self->takeText().c_str(), true); }
          ;

value_text: VALUE_TEXT                                    { self->ParserAction_APPEND_UNIT(self->takeText().c_str(), true); } ;

%%

static int usysyylex(int* value, usysParserClass* self) {
    switch (self->yyyylex(value)) {
        case 0: return USYSYYEOF;
        case USYS_TOKEN_UNIT_TEXT: return UNIT_TEXT;
        case USYS_TOKEN_CONSTANT_NAME: return CONSTANT_NAME;
        case USYS_TOKEN_VALUE_TEXT: return VALUE_TEXT;
        case USYS_TOKEN_SYSTEM_NAME: return SYSTEM_NAME;
        case USYS_TOKEN_BEGIN_SYSTEM: return BEGIN_SYSTEM;
        case USYS_TOKEN_END_SYSTEM: return END_SYSTEM;
        case USYS_TOKEN_ASSIGN: return ASSIGN;
        default: return USYSYYUNDEF;
    }
}
