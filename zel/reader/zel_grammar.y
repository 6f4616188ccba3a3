/* Grammar of the ZEL text form. Actions call the parser object; the texts and numbers of the tokens are
   read from the lexer's channels, not from semantic values. */
%code requires {
class zelParserClass;
}
%code {
#include "zel/reader/grammar_support.h"
}

%define api.prefix {zyy}
%define api.pure full
%define api.value.type {int}
%param {zelParserClass* parser}
%expect 0

%token BEGIN_HEADER 257 END_HEADER 258 BEGIN_UNIT 259 END_UNIT 260 BEGIN_RECORD 261 END_RECORD 262
%token RECORD_HEAD_END 263 LINK_BEGIN 264 LINK_END 265 OPEN_LABEL 266 HEAD_MARK 267 BEGIN_DATA 268
%token END_DATA 269 BEGIN_DEF 270 END_DEF 271 BEGIN_GLOBAL_DEF 272 END_GLOBAL_DEF 273 UNUSED_274 274
%token UNUSED_275 275 UNUSED_276 276 UNUSED_277 277 INDEXORDER 278 INDEXORDER_END 279 INDEXORDER_OPEN 280
%token BEGIN_BINARY 281 UNUSED_282 282 TYPE_NAME 283 SELECT 284 SERIES 285 LPAREN 286 RPAREN 287
%token LBRACE 288 RBRACE 289 LBRACKET 290 RBRACKET 291 LT 292 GT 293 COMMA 294 SEMICOLON 295
%token STRING_NEWLINE 296 PLUS 297 MINUS 298 STAR 299 SLASH 300 UNUSED_301 301 UNUSED_302 302 EQUAL 303
%token CLASS 304 DOT 305 COLON 306 NAME 307 REFERENCE_NAME 308 INDEX_EXPRESSION 309 BAD_INDEX 310
%token INDEX_NUMBER 311 REAL 312 INTEGER 313 STRING 314 UNUSED_315 315 UNUSED_316 316 UNUSED_317 317
%token END_OF_FILE_PART 318 BRACKET_EXPRESSION 319 UNIT_EXPRESSION 320 UNIT_NAME 321 UNUSED_322 322
%token UNUSED_323 323 UNUSED_324 324 UNUSED_325 325
%token PLAIN_STRUCT 326

%start zel_file

%%

zel_file: %empty
        | parse_begin file_body                    { ZEL_STOP_IF(parser->ParserAction_PRS_FINISH()); }
        ;
parse_begin: %empty                                { ZEL_STOP_IF(parser->ParserAction_PRS_BEGIN()); }
        ;
file_body: common_part | record_list | common_part record_list ;
common_part: common_item | common_part common_item ;
common_item: section_item | header_section | unit_section ;
section_item: END_OF_FILE_PART | def_section | data_section ;
header_section: BEGIN_HEADER header_on END_HEADER             { parser->inHeader = 0; }
        | BEGIN_HEADER header_on header_items END_HEADER      { parser->inHeader = 0; }
        ;
header_on: %empty                                  { parser->inHeader = 1; }
        ;
header_items: section_item | header_items section_item ;

/* Unit section */
unit_section: BEGIN_UNIT END_UNIT | BEGIN_UNIT unit_lines END_UNIT ;
unit_lines: unit_line | unit_lines unit_line ;
unit_line: unit_definition | constant_definition ;
unit_definition: unit_head EQUAL unit_value        { ZEL_STEP(parser->gramUnitDefinition()); }
        | unit_head                                { ZEL_STEP(parser->gramUnitDefinition()); }
        ;
unit_head: BRACKET_EXPRESSION                      { parser->gramTakeUnit(); }
        ;
unit_value: unit_expression BRACKET_EXPRESSION     { parser->gramTakeUnit(); }
        | BRACKET_EXPRESSION                       { parser->gramTakeUnit(); }
        ;
unit_expression: UNIT_EXPRESSION                   { parser->gramTakeUnit(); }
        ;
constant_definition: constant_head EQUAL UNIT_EXPRESSION { ZEL_STEP(parser->gramConstantDefinition()); }
        ;
constant_head: UNIT_NAME                           { parser->gramTakeUnit(); }
        ;

/* Records */
record_list: record | record_list record ;
record: BEGIN_RECORD RECORD_HEAD_END record_begin record_content END_RECORD { ZEL_STEP(parser->gramRecordEnd()); }
        | BEGIN_BINARY                             { ZEL_STEP(parser->gramBinary()); }
        ;
record_begin: %empty                               { ZEL_STEP(parser->gramRecordBegin()); }
        ;
/* A record may hold several data sections in a row, all read into the one record. */
record_content: %empty | data_sections | link_line | record_content def_section ;
data_sections: data_section | data_sections data_section ;
link_line: LINK_BEGIN LINK_END                     { ZEL_STEP(parser->gramLinkLine()); }
        ;

/* Definition sections */
def_section: BEGIN_DEF END_DEF
        | BEGIN_GLOBAL_DEF END_GLOBAL_DEF
        | BEGIN_DEF def_open definition_list END_DEF                  { parser->gramDefineEnd(); }
        | BEGIN_GLOBAL_DEF global_open definition_list END_GLOBAL_DEF { parser->gramDefineEnd(); }
        ;
def_open: %empty                                   { parser->inDefSection = 1; parser->sectionKind = parser->inHeader ? 12 : 10; }
        ;
global_open: %empty                                { parser->inDefSection = 1; parser->sectionKind = parser->inHeader ? 12 : 11; }
        ;
definition_list: definition_item | definition_list definition_item ;
definition_item: definition                        { parser->ParserAction_TDEF_RESET(); }
        | definition SEMICOLON                     { parser->ParserAction_TDEF_RESET(); }
        ;
definition: declaration
        | error                                    { parser->ParserAction_POP_FREE(); parser->ParserAction_TDEF_RESET(); }
        ;
declaration: declarator COLON decl_open compound_data_specifier               { ZEL_STOP_IF(parser->gramDeclarationEnd(false)); }
        | CLASS class_on declarator COLON decl_open compound_data_specifier   { ZEL_STOP_IF(parser->gramDeclarationEnd(true)); }
        ;
class_on: %empty                                   { parser->classFlag = 1; }
        ;
decl_open: %empty                                  { parser->ParserAction_DEF_INIT_FAMILY(); parser->ParserAction_DEF_DECLARE(); }
        ;
compound_data_specifier: type_specifier_extension                  { ZEL_FATAL_IF(parser->compound_data_specifier__type_specifier_extension_Action()); }
        | LBRACE struct_data_definition_list RBRACE attribute_part { ZEL_FATAL_IF(parser->compound_data_specifier__type_specifier_extension_Action()); }
        ;
struct_data_definition_list: member_list           { ZEL_FATAL_IF(parser->compound_data_specifier__struct_data_definition_list_Action()); }
        ;
member_list: member member_separator | member_list member member_separator ;
member_separator: %empty | COMMA ;
member: declarator COLON member_open type_specifier_extension                         { ZEL_STOP_IF(parser->gramMemberEnd()); }
        | declarator COLON member_open LBRACE struct_data_definition_list RBRACE attribute_part { ZEL_STOP_IF(parser->gramMemberEnd()); }
        ;
member_open: %empty                                { parser->ParserAction_DEF_DECLARE(); }
        ;
declarator: NAME                                   { ZEL_FATAL_IF(parser->declarator_IDENTIFIER_Action(false)); }
        | NAME dimensions                          { ZEL_FATAL_IF(parser->declarator_IDENTIFIER_Action(true)); }
        ;
dimensions: dimension | dimensions dimension ;
dimension: LBRACKET RBRACKET                       { parser->gramDimensionEmpty(); }
        | INDEX_NUMBER                             { parser->gramDimensionNumber(); }
        | LBRACKET INTEGER RBRACKET                { parser->gramDimensionNumber(); }
        | INDEX_EXPRESSION                         { parser->gramDimensionName(); }
        | LBRACKET REFERENCE_NAME RBRACKET         { parser->gramDimensionName(); }
        | LBRACKET STRING RBRACKET                 { parser->gramDimensionString(); }
        ;
type_specifier_extension: type_specifier attribute_part ;
attribute_part: %empty
        | series
        | unit_list
        | comment_list
        | series unit_list
        | unit_list series
        | series comment_list
        | comment_list series
        | unit_list comment_list
        | series unit_list comment_list
        | unit_list series comment_list
        | unit_list comment_list series
        ;
series: SERIES                                     { parser->gramTakeName(); }
        ;
unit_list: unit_spec | unit_list unit_spec ;
unit_spec: BRACKET_EXPRESSION                      { parser->gramUnitSpec(); }
        | LBRACKET RBRACKET                        { parser->ParserAction_APPEND_UNIT("[]", false); }
        ;
comment_list: STRING                               { parser->gramHelpText(); }
        | comment_list STRING                      { parser->gramHelpText(); }
        ;
type_specifier: TYPE_NAME                          { ZEL_FATAL_IF(parser->gramTypeName()); }
        | NAME                                     { ZEL_FATAL_IF(parser->gramTypeName()); }
        | LT STAR GT                               { ZEL_FATAL_IF(parser->gramTypeStar()); }
        | LT NAME ref_class COMMA TYPE_NAME ref_type GT { ZEL_FATAL_IF(parser->gramRefEnd()); }
        | SELECT select_type LBRACE select_items RBRACE { ZEL_STOP_IF(parser->gramSelectEnd()); }
        ;
ref_class: %empty                                  { parser->gramRefClass(); }
        ;
ref_type: %empty                                   { parser->gramRefType(); }
        ;
select_type: %empty                                { ZEL_FATAL_IF(parser->gramSelectType()); }
        ;
select_items: select_item | select_items COMMA select_item ;
select_item: STRING                                { parser->gramSelectText(); }
        | TYPE_NAME key_check LT NAME key_class GT
        ;
key_check: %empty                                  { parser->gramSelectKeyCheck(); }
        ;
key_class: %empty                                  { parser->gramSelectKeyClass(); }
        ;

/* Data sections */
data_section: BEGIN_DATA END_DATA                  { parser->ParserAction_TDEF_INIT(); }
        | BEGIN_DATA data_entries END_DATA         { parser->ParserAction_TDEF_INIT(); }
        ;
data_entries: data_entry | indexorder_line | data_entries data_entry | data_entries indexorder_line ;
data_entry: data_item | data_item SEMICOLON ;
data_item: NAME                                    { parser->gramTakeName(); }
        | data_path COLON item_open data_value     { parser->gramDataItemEnd(); }
        ;
item_open: %empty                                  { ZEL_STEP(parser->gramDataItemOpen()); }
        ;
data_path: data_path_part | data_path DOT path_dot data_path_part ;
path_dot: %empty                                   { parser->typedName.cat("."); }
        ;
data_path_part: NAME                               { parser->gramDataPathName(false); }
        | NAME data_indexes                        { parser->gramDataPathName(true); }
        ;
data_indexes: data_index | data_indexes data_index ;
data_index: LBRACKET RBRACKET                      { parser->nameBrackets.cat("[]"); }
        | LBRACKET INTEGER RBRACKET                { parser->gramDataIndex(); }
        ;
/* Scalars are alternatives of the value itself, which spares each a reduction. */
data_value: STRING                               { ZEL_STEP(parser->gramValue(100, false)); }
        | REAL                                     { ZEL_STEP(parser->gramListValue(10, yychar == ZYYEMPTY)); }
        | PLUS REAL                                { ZEL_STEP(parser->gramValue(10, false, true)); }
        | INTEGER                                  { ZEL_STEP(parser->gramListValue(1, yychar == ZYYEMPTY)); }
        | PLUS INTEGER                             { ZEL_STEP(parser->gramValue(1, false, true)); }
        | MINUS REAL                               { ZEL_STEP(parser->gramValue(10, true, true)); }
        | MINUS INTEGER                            { ZEL_STEP(parser->gramValue(1, true, true)); }
        | PLUS NAME                                { ZEL_STEP(parser->gramNamedValue(1)); }
        | MINUS NAME                               { ZEL_STEP(parser->gramNamedValue(-1)); }
        | reference_open reference_path GT        { ZEL_STEP(parser->gramReferenceEnd()); }
        | name_chain                               { ZEL_STEP(parser->gramNamedValue(0, yychar == COLON || yychar == LBRACKET)); }
        | PLAIN_STRUCT                             { ZEL_STEP(parser->gramPlainStruct()); }
        | LBRACE open_struct value_list RBRACE     { --parser->listDepth; parser->gramCurly(false); }
        | LBRACE open_struct RBRACE                { --parser->listDepth; parser->gramEmptyCurly(); }
        | LBRACKET open_array value_list RBRACKET  { --parser->listDepth; parser->gramBracket(false); }
        | LBRACKET open_array RBRACKET             { --parser->listDepth; parser->gramBracket(false); }
        ;
open_struct: %empty                                { ++parser->listDepth; parser->gramCurly(true); }
        ;
open_array: %empty                                 { ++parser->listDepth; parser->gramBracket(true);
                                                     if (yychar == ZYYEMPTY) parser->skimUnreadArray();
                                                     if (yychar == ZYYEMPTY) ZEL_STEP(parser->readPlainRow()); }
        ;
/* Each value of a list costs two reductions, its own and the list's: a restart file holds millions. */
value_list: data_value | data_value COMMA | value_list data_value | value_list data_value COMMA ;
reference_open: LT                                 { parser->gramReferenceOpen(); }
        ;
name_chain: NAME                                   { parser->gramChainName(true); }
        | name_chain DOT NAME                      { parser->gramChainName(false); }
        | LPAREN name_chain RPAREN
        ;
reference_path: reference_part | reference_path DOT reference_dot reference_part ;
reference_dot: %empty                              { parser->valueText.cat("."); }
        ;
reference_part: NAME                               { parser->gramReferencePart(0); }
        | INTEGER                                  { parser->gramReferencePart(1); }
        | NAME reference_indexes                   { parser->gramReferencePart(2); }
        ;
reference_indexes: reference_index | reference_indexes reference_index ;
reference_index: LBRACKET INTEGER RBRACKET         { parser->gramReferenceIndex(); }
        ;
indexorder_line: INDEXORDER INDEXORDER_OPEN indexorder_list INDEXORDER_END ;
indexorder_list: indexorder_path                   { parser->ParserAction_STR_RESET(); }
        | indexorder_list COMMA indexorder_path    { parser->ParserAction_STR_RESET(); }
        ;
indexorder_path: indexorder_part | indexorder_path DOT order_dot indexorder_part ;
order_dot: %empty                                  { parser->typedName.cat("."); }
        ;
indexorder_part: NAME                              { parser->gramIndexOrderPart(false); }
        | NAME reference_indexes                   { parser->gramIndexOrderPart(true); }
        ;

%%
