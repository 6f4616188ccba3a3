// Path-name edits of the text-form parser on caller buffers: parts (numbered from 1, or from 0 for
// the letters-only form), bracket counts, emptying and filling brackets, and angle-bracket groups.
// Output buffers must hold the result (for the fill: the input plus the written indexes).
#pragma once

extern "C" {

#define ZDB_ARYBR "[]"

int fzel_get_struct_level(const char* path);
int fzel_get_struct_part_name(const char* path, int n, char* out);
int fzel_get_main_name(const char* path, char* out);
int fzel_get_struct_name(const char* path, int n, char* out);
int fzel_ignore_array_index(const char* path, char* out);
int fzel_count_all_array_bracket(const char* path);
int fzel_set_array_index(const char* path, int n, const int* indexes, char* out);
int fzel_set_array_index_upto_struct(const char* path, int n, const int* indexes, int parts, char* out);
int fzel_isnumber(const char* text);
int isbracket(char c);
int isextalpha(char c);
int fzel_zel_pointer_express(const char* text);
int fzel_zel_simple_pointer_express(const char* text);
int fzel_zel_pointer_get_content(const char* text, char* out);
// In place; results longer than 4095 (group) or 8191 (content) characters are refused with 0.
int fzel_zel_pointer_replace_content(char* text, const char* replacement);
int fzel_zel_pointer_br_replace_content(char* text, const char* replacement);

}  // extern "C"
