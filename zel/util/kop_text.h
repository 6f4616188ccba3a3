// C text helpers of the text-form reader: in-place edits of directory and file names, the memtext
// line list that gathers the pieces of a multi-line text, a word counter, and in-place edits of
// dotted structure names. Buffers belong to the caller, who sizes them for what is added.
#pragma once

extern "C" {

#define ZDELIMIT " \t\n\r"
#define ZDOT "."

// Growable list of malloc'd lines plus the joined text, both owned by the list.
struct kop_memtext {
  int count;
  int capacity;
  char** lines;
  char* joined;
};

int kop_remove_dir_delimiter(char* path);
int kop_remove_carriage_return(char* text);
// path needs room for one more character.
int kop_add_dir_delimiter(char* path);
int kop_add_path_file(char* path, char* file);
int kop_merge_dir_file(char* out, const char* directory, char* file);
// directory and file each need room for strlen(path) + 1.
int kop_divide_dir_file(const char* path, char* directory, char* file);
int kop_remove_file_ext(char* path);

void kop_memtext_init(kop_memtext* list);
int kop_memtext_add(kop_memtext* list, const char* text);
int kop_memtext_num(const kop_memtext* list);
const char* kop_memtext_get(const kop_memtext* list, int index);
const char* kop_memtext_all(kop_memtext* list, const char* separator);
int kop_memtext_divline(kop_memtext* list, const char* text);
void kop_memtext_clear(kop_memtext* list);

int kop_token_num(const char* text);
char* fkop_append_struct_name(char* name, const char* part);
char* fkop_erase_struct_name(char* name);
char* fkop_erase_top_struct_name(char* name);
char* fkop_remove_dot(char* name);

void kop_debug_start();
void kop_debug_end();
void kop_debug(const char* label, const char* text);

}  // extern "C"

// The two line-end characters.
inline constexpr char carriage_return[2] = {'\n', '\r'};
