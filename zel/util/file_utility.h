// File-system helpers of the data-file library: existence and access tests, deleting and copying
// files, directories, the current and the temporary directory, temporary names, reading a quoted
// text from a stream, and the absolute and normal forms of paths. Results are small integer codes;
// nothing throws or prints.
#pragma once

#include <cstdio>
#include <string>

inline constexpr const char SMGR_DIR_DELIMITER[] = "/";
// Alternative separator converted into SMGR_DIR_DELIMITER by path copies; the same here, so a
// backslash stays a backslash.
inline constexpr const char SMGR_OTHER_DIR_DELIMITER[] = "/";
inline constexpr const char SMGR_ENV_DELIMITER[] = ":";
inline constexpr const char SMGR_NEWLINE[] = "\n";

// Tests and single files.
int fcache_file_ok(const char* path);
int fcache_file_exist(const char* path);
int fcache_file_access(const char* path);
int fcache_file_delete(const char* path);
int fcache_file_copy(const char* source, const char* target);
int fcache_read_string(std::string& text, std::FILE* stream);
const char* fcache_get_delimiter();
const char* fcache_env_delimiter();
const char* fcache_file_get_newline();
int fcache_is_delimiter(char ch);

// Directories.
int fcache_directory(const char* path);
int fcache_dir_create(const char* path, int mode);
int fcache_dir_delete(const char* path, bool empty_first);
int fcache_undir_delete(const char* path);
// New malloc'd copy of the path with separators arranged (free by the caller); null for null.
char* fcache_arrange_delimiter(const char* path, bool trailing);
int fcache_current_directory(std::string& text);

// Temporary directories and names. Names are drawn from a generator private to this library and
// are not reserved: whoever creates a file under one must create it exclusively.
int fcache_temporary_directory(std::string& text);
int fcache_tempfile_name(std::string& name, const char* directory, const char* suffix);
int fcache_temporary_path(int count, std::string& name, const char* directory, const char* prefix,
                          const char* suffix);
int fcache_temporary_file(int count, std::string& name, const char* head, const char* suffix);
int fcache_rand_string(int count, std::string& name, const char* head, const char* suffix);
// Maps a draw r in 0..2^31-1 onto 1..n.
int rand_range(int n, int r);

// Path forms.
int futl_is_abspath(const char* path);
int futl_string_abspath(std::string& out, const char* path);
int futl_string_normpath(std::string& out, const char* path);
int futl_split_pathheader(std::string& header, std::string& rest, const char* path);
int futl_string_yenpath(std::string& out, const char* path);
int futl_is_drivename(const char* path);
int futl_is_ucnpath(const char* path);
void fcache_cygwin_convpath(std::string& path);
