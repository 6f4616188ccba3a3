// Dotted data names with array subscripts (a.b[2].c[]): bracket checks and counts, normalising
// (every subscript emptied), dotted parts, subscripts to numbers and back, and the pointer
// expressions written between angle brackets.
#pragma once

#include <string>
#include <vector>

class recycle_string;

// Bracket tests and counts.
int futl_isbracket(char ch);
int futl_top_bracket(const char* text);
int futl_check_bracket_couple(const char* text);
int futl_count_all_array_bracket(const char* text);
int futl_count_last_array_bracket(const char* text);
int futl_count_all_and_last_array_bracket(const char* text, int& last);
int futl_is_last_array_type(const char* text);
int futl_search_last_array_struct(const char* name);
int futl_max_struct_array_bracket(const char* name);
// counts needs one entry per dotted part (futl_get_struct_level(name) + 1).
int futl_count_struct_array_bracket(const char* name, int* counts);
int futl_count_upto_array_bracket(const char* name, int n);
int futl_count_array_in_same_struct(const char* a, const char* b);

// Normalising and stripping. The char* form needs room for the input's length plus 1.
int futl_ignore_array_index(const char* in, char* out);
int futl_ignore_array_index(const char* in, std::string& out);
int futl_ignore_array_index(const std::string& in, std::string& out);
int futl_ignore_bracket_name(const char* name, std::string& out);
int futl_array_name_level(int level, std::string& name);
int futl_dot2bar(char* name);

// Dotted parts (numbered from 0). The char* outputs need room for the name's length plus 1.
int futl_get_struct_level(const char* name);
int futl_get_struct_part_name(const char* name, int n, std::string& out);
int futl_get_struct_part_name(const char* name, int n, char* out);
int futl_get_main_name(const char* name, std::string& out);
int futl_get_main_name(const char* name, char* out);
int futl_get_last_name(const char* name, std::string& out);
int futl_get_last_name(const char* name, char* out);
int futl_get_struct_upto_part_name(const char* name, int n, std::string& out);
int futl_get_struct_upto_part_name(const char* name, int n, char* out);
int futl_up_struct_name(const char* name, std::string& out);
int futl_up_struct_name(const char* name, char* out);
int futl_append_struct_name(const char* parent, const char* child, std::string& out);
int futl_dot_and_name(const char* text, std::string& out);
int futl_compare_struct_name(int n, const char* a, const char* b);
int futl_count_same_struct_part(const char* a, const char* b);

// Subscripts to numbers. Returns the number of top-level groups, or -99 (-1 for the string form)
// for a bad subscript or unbalanced brackets. name (when given) needs room for the text's length plus 1.
int futl_get_array_index(const char* text, std::vector<unsigned>& values, char* name, const char* drop,
                         bool fill_open, unsigned fill);
int futl_get_array_index(const char* text, std::string& name, std::vector<unsigned>& values, const char* drop,
                         bool fill_open, unsigned fill);
// C-array form: an open subscript stores -1; values needs one entry per top-level group.
int futl_get_array_index(const char* text, int* values, char* name);

// Numbers back into a name, within its first `levels` dotted parts.
int futl_set_array_index(const char* name, int n, const unsigned* values, int levels, recycle_string& out);
int futl_set_array_index(const char* name, const std::vector<unsigned>& values, int levels, recycle_string& out);
// C-buffer forms: out needs room for the name plus the written numbers; -1 (out empty) when the
// name's number of top-level groups is not n.
int futl_set_array_index_upto_struct(const char* name, int n, const int* values, int levels, char* out);
int futl_set_array_index(const char* name, int n, const int* values, char* out);

// Pointer expressions <...>.
int futl_zel_pointer_express(const char* text);
int futl_zel_simple_pointer_express(const char* text);
int futl_zel_pointer_get_content(const char* text, std::string& out);
// In place; text must have room for the result; results over 8191 characters are refused.
int futl_zel_pointer_replace_content(char* text, const char* replacement);
int futl_zel_pointer_br_replace_content(char* text, const char* replacement);
// Replaces the first group (keep_brackets: only its content) when the result has at most
// max_length characters; 1 done, 0 no group or too long (text unchanged).
int futl_zel_pointer_replace(char* text, const char* replacement, bool keep_brackets, unsigned max_length);
