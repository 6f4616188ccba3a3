/* Grammar of the unit expression language: statements compile to postfix code as they are reduced. */
%code top {
#include <cstdio>
}
%code requires {
#include "zel/unit/interp_parser.h"
}
%code {
static int ipyylex(IPYYSTYPE* value, intParserClass* self);
static void ipyyerror(intParserClass* self, const char* message) { self->yyyyerror(message); }
#define YY_(msg) intp_grammar_text(msg)
}

%define api.prefix {ipyy}
%define api.pure full
%define api.value.type {union intp_semantic_value}
%parse-param {intParserClass* self}
%lex-param {intParserClass* self}
%expect 0

%token <index> VARIABLE STRING FUNCTION
%token <number> NUMBER
%token DEF RETURN GET PUT
%left '%'
%left '+' '-'
%left '*' '/'
%left '^'
%precedence UMINUS

%type <node> expr

%%

program:    stmt_list ;

stmt_list:  %empty
          | stmt_list stmt ;

stmt:       VARIABLE '=' expr ';'                 { self->genExpression($3); self->clearNode(); self->genCode(INTP_STORE, $1); }
          | DEF VARIABLE { self->beginFunction($2); } '(' ')' '{' stmt_list '}' { self->endFunction(); }
          | RETURN expr ';'                       { self->genReturn($2); }
          | PUT '(' put_list ')' ';'
          | GET '(' VARIABLE ')' ';'              { self->genCode(INTP_GET, $3); }
          | '{' stmt_list '}'
          | ';'
          | error ';'                             { self->clearNode(); yyerrok; }
          | error '}'                             { self->clearNode(); yyerrok; }
          ;

put_list:   put_item
          | put_list ',' put_item ;

put_item:   VARIABLE                              { self->genCode(INTP_PUTVAR, $1); }
          | NUMBER                                { self->genCode(INTP_PUTCONST, $1); }
          | STRING                                { self->genCode(INTP_PUTSTR, $1); }
          ;

expr:       expr '%' expr                         { $$ = self->putExpression(INTP_OP_MOD, $1, $3); }
          | expr '+' expr                         { $$ = self->putExpression(INTP_OP_ADD, $1, $3); }
          | expr '-' expr                         { $$ = self->putExpression(INTP_OP_SUB, $1, $3); }
          | expr '*' expr                         { $$ = self->putExpression(INTP_OP_MUL, $1, $3); }
          | expr '/' expr                         { $$ = self->putExpression(INTP_OP_DIV, $1, $3); }
          | expr '^' expr                         { $$ = self->putExpression(INTP_OP_POW, $1, $3); }
          | '-' expr %prec UMINUS                 { $$ = self->putExpression(INTP_OP_MINUS, $2, nullptr); }
          | FUNCTION '(' expr ')'                 { $$ = self->putExpression($1, $3, nullptr); }
          | '(' expr ')'                          { $$ = $2; }
          | VARIABLE                              { $$ = self->putNode(INTP_NODE_VARIABLE, $1); }
          | NUMBER                                { $$ = self->putNode(INTP_NODE_CONSTANT, $1); }
          | FUNCTION                              { $$ = self->putNode($1, 0); }
          | VARIABLE '(' ')'                      { self->genCall($1); $$ = self->putNode(INTP_NODE_VARIABLE, $1); }
          ;

%%

/* The scanner's token codes in the grammar's numbering. */
static int ipyylex(IPYYSTYPE* value, intParserClass* self) {
    switch (int t = self->yyyylex(value)) {
        case 0: return IPYYEOF;
        case INTP_TOKEN_VARIABLE: return VARIABLE;
        case INTP_TOKEN_NUMBER: return NUMBER;
        case INTP_TOKEN_STRING: return STRING;
        case INTP_TOKEN_FUNCTION: return FUNCTION;
        case INTP_TOKEN_DEF: return DEF;
        case INTP_TOKEN_RETURN: return RETURN;
        case INTP_TOKEN_GET: return GET;
        case INTP_TOKEN_PUT: return PUT;
        default: return intp_character_token(t);
    }
}
