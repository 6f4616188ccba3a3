// Text helpers of the data-file library: blanks and trimming, escapes, splitting and replacing,
// searching and comparing, number tests, file-path texts and bracketed unit texts.
// A blank is a space or a tab. New C texts are malloc'd (free by the caller), except the pointer
// forms of the escape conversions, which use new[] (delete[] by the caller).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#define ZDB_UNIX_NL "\n"
#define ZDB_WDOS_NL "\r\n"
#define ZDB_MACI_NL "\r"

// Blanks, trimming and copying.
bool futl_char_is_space(char ch);
char* futl_ignore_space_strdup(const char* text);
int futl_remove_space(std::string& text);
int futl_remove_space(const std::string& text, std::string& out);
// dst needs room for src (strcpy) or for dst plus src (strcat) and the terminator.
int futl_ignore_space_strcpy(char* dst, const char* src);
int futl_ignore_space_strcat(char* dst, const char* src);
char* futl_trim_space_strdup(const char* text);
char* futl_trimstrdup(const char* text);
int futl_trim_space(std::string& text);
int futl_find_unspace(const std::string& text);
int futl_untrimstring(const char* prefix, const char* suffix, const char* text, std::string& out,
                      bool only_when_missing);

// Escapes: backslash-n <-> newline, doubled backslash, quotes.
int futl_convert_escape(const char* text, char** out);
int futl_convert_escape(const std::string& text, std::string& out);
int futl_unconvert_escape(const char* text, char** out);
int futl_unconvert_escape(const std::string& text, std::string& out);

// Splitting and replacing.
int futl_split_string(char delimiter, const char* text, std::string& head, std::string& tail, bool drop_blanks,
                      bool from_end, bool undivided_to_tail, bool drop_delimiter);
int futl_string_splitfields(std::vector<std::string>& fields, const std::string& text, const std::string& delimiter);
int futl_string_replace(std::string& text, const std::string& from, const std::string& to);
int futl_extract_literal(const char* text, std::string& out);
int futl_ignore_character(const char* set, const char* text, std::string& out);

// Searching and comparing.
int futl_pos_character(const char* text, char ch);
const char* futl_string_character(const char* text, char ch);
const char* futl_string_character(const char* text, const char* set);
const char* futl_find_character(const char* text, const char* set);
int futl_string_compare(const char* a, const char* b, const char* equal_set, bool skip_blanks);
int futl_path_compare(const char* a, const char* b);

// Character classes and number tests.
bool futl_isexalpha(char ch);
bool futl_isexalpha(const char* text);
bool futl_isnumber(const char* text);
int futl_isnot_number(const char* text);

// The length of the mark "\\begin{<word>}" at the start of text as the text reader takes it (blanks
// allowed after the backslash, after "begin", after the opening brace and before the closing brace);
// 0 when text does not begin with one.
std::size_t futl_begin_mark_length(std::string_view text, std::string_view word);
// The same for the mark "\\end{<word>}".
std::size_t futl_end_mark_length(std::string_view text, std::string_view word);
// The length of a mark that opens or closes a section or record at the start of text, as the text
// reader takes it between sections: "\\begin{w}" for w header, unit, record, global_def, def, data or
// binary, "\\end{w}" for the same but binary, the line forms "\\def" and "\\data", and a link line's
// "\\link{\""; 0 when text does not begin with one.
std::size_t futl_section_mark_length(std::string_view text);

// Whether text the reader passes over at the end of a file, less the blanks and line breaks at its
// end, is a record's or binary part's begin mark cut short (an append cut there), or with sections
// a section's; backslashes doubled before the mark go with it, as on a whole record's head line.
bool futl_cut_begin_mark(std::string_view text, bool sections = false);

// A diagnostic about a file, led by the file's name: "<file>: <text>" (text alone without a name).
std::string futl_file_message(const char* file, const std::string& text);

// File-path texts.
const char* futl_dirdelimit();
bool futl_isdirdelimit(char ch);
char futl_get_path_delimiter(char letter);
void futl_append_dirdelimit(std::string& path);
int futl_makepath(const char* directory, const char* name, std::string& out);
int futl_splitpath(const char* path, std::string* directory, std::string* file);
int futl_splitpath(const char* path, std::string& directory, std::string& file);
int futl_pathpart(const char* path, std::string& directory);
int futl_filepart(const char* path, std::string& file);
// out needs room for the path's length plus 1.
int futl_get_filename(const char* path, char* out);
// Index of the split point of a path (last separator, or a blank before a final name); -1 for none.
int futl_path_split_point(const char* path);

// Bracketed unit texts.
std::string futl_remove_bracket(const std::string& text, bool remove_blanks, bool* began_with_bracket);
int futl_get_bracket_string(const char* text, std::vector<std::string>& groups, bool flag);

void zdb_test_print();
