// File-system helpers: tests, copy and delete, directories, temporary names, path forms.
#include "zel/util/file_utility.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"
#include "zel/util/string_helpers.h"

namespace {

constexpr std::size_t kCopyBlock = 1024;
// Bound on name draws, so that a directory full of matching names cannot hang the caller.
constexpr int kMaxNameDraws = 100000;

// Closes a C stream on every exit.
struct StreamCloser {
  std::FILE* stream = nullptr;
  ~StreamCloser() {
    if (stream != nullptr) std::fclose(stream);
  }
  int close() {
    const int result = std::fclose(stream);
    stream = nullptr;
    return result;
  }
};

// A generator of its own, so that drawing names never reseeds or advances the C library's.
std::mt19937& name_generator() {
  static std::mt19937 generator = [] {
    std::random_device device;
    const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), now, static_cast<unsigned>(getpid())};
    return std::mt19937(seed);
  }();
  return generator;
}

int draw() { return static_cast<int>(name_generator()() >> 1); }  // 0 .. 2^31 - 1

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int fcache_file_ok(const char* path) {
  if (path == nullptr) return -1;
  return access(path, F_OK) == 0 ? 1 : 0;
}

int fcache_file_exist(const char* path) {
  if (path == nullptr) return -1;
  return access(path, R_OK) == 0 ? 1 : 0;
}

int fcache_file_access(const char* path) {
  if (path == nullptr || access(path, F_OK) != 0) return -1;
  int result = 0;
  if (access(path, R_OK) == 0) result += 2;
  if (access(path, W_OK) == 0) result += 4;
  return result;
}

int fcache_file_delete(const char* path) {
  if (fcache_file_access(path) < 2) return -1;
  if (fzel_unlink(path) != 0) return -1;
  fzel_scratch_forget(path);
  return 0;
}

// The source is opened before the target, so a source that cannot be read leaves the target alone,
// and a target that is the source itself is refused before it is emptied.
int fcache_file_copy(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return -2;
  if (fcache_file_exist(source) != 1) return -1;
  StreamCloser in{std::fopen(source, "rb")};
  if (in.stream == nullptr) return -10;
  struct stat source_stat {};
  if (fstat(fileno(in.stream), &source_stat) != 0 || S_ISDIR(source_stat.st_mode)) return -10;
  struct stat target_stat {};
  if (stat(target, &target_stat) == 0 && source_stat.st_dev == target_stat.st_dev &&
      source_stat.st_ino == target_stat.st_ino) {
    return -20;
  }
  StreamCloser out{std::fopen(target, "wb")};
  if (out.stream == nullptr) return -20;
  char block[kCopyBlock];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, in.stream);
    if (got > 0 && std::fwrite(block, 1, got, out.stream) != got) return -30;
    if (got < sizeof block) break;
  }
  if (std::ferror(in.stream)) return -10;
  if (out.close() != 0) return -30;  // the last block is written on close
  return 0;
}

int fcache_read_string(std::string& text, std::FILE* stream) {
  text.clear();
  if (stream == nullptr) return -1;
  int ch = 0;
  while ((ch = std::fgetc(stream)) != EOF && ch != '"') {
  }
  if (ch == EOF) return 0;
  bool escape = false;
  while ((ch = std::fgetc(stream)) != EOF) {
    if (ch == '"' && !escape) break;
    text.push_back(static_cast<char>(ch));
    escape = ch == '\\' ? !escape : false;
  }
  return static_cast<int>(text.size());
}

const char* fcache_get_delimiter() { return SMGR_DIR_DELIMITER; }
const char* fcache_env_delimiter() { return SMGR_ENV_DELIMITER; }
const char* fcache_file_get_newline() { return SMGR_NEWLINE; }

int fcache_is_delimiter(char ch) {
  return (ch == SMGR_DIR_DELIMITER[0] || ch == SMGR_OTHER_DIR_DELIMITER[0]) ? 1 : 0;
}

int fcache_directory(const char* path) {
  if (path == nullptr) return 0;
  struct stat info {};
  if (stat(path, &info) != 0) return 0;
  if (!S_ISDIR(info.st_mode)) return -1;
  return (fcache_file_access(path) & 4) != 0 ? 2 : 1;
}

int fcache_dir_create(const char* path, int mode) {
  if (path == nullptr) return -1;
  return mkdir(path, static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}

int fcache_dir_delete(const char* path, bool empty_first) {
  if (fcache_directory(path) != 2) return -1;
  if (empty_first && fcache_undir_delete(path) != 0) return -1;
  return rmdir(path) == 0 ? 0 : -1;
}

int fcache_undir_delete(const char* path) {
  if (fcache_directory(path) != 2) return -1;
  DIR* dir = opendir(path);
  if (dir == nullptr) return -1;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  int result = 0;
  for (const std::string& name : names) {
    std::string full;
    futl_makepath(path, name.c_str(), full);
    struct stat info {};
    if (lstat(full.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || unlink(full.c_str()) != 0) result = -1;
  }
  return result;
}

char* fcache_arrange_delimiter(const char* path, bool trailing) {
  if (path == nullptr) return nullptr;
  std::string copy = path;
  for (char& ch : copy) {
    if (ch == SMGR_OTHER_DIR_DELIMITER[0]) ch = SMGR_DIR_DELIMITER[0];
  }
  if (!copy.empty()) {
    const bool ends_with_delimiter = copy.back() == SMGR_DIR_DELIMITER[0];
    if (trailing && !ends_with_delimiter) {
      copy += SMGR_DIR_DELIMITER;
    } else if (!trailing && ends_with_delimiter && copy.size() > 1) {
      copy.pop_back();
    }
  }
  char* result = static_cast<char*>(std::malloc(copy.size() + 1));
  if (result != nullptr) std::memcpy(result, copy.c_str(), copy.size() + 1);
  return result;
}

int fcache_current_directory(std::string& text) {
  std::size_t size = 4096;
  for (int k = 1; k <= 7; ++k) {
    std::vector<char> buffer;
    try {
      buffer.resize(size + 1);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      text = buffer.data();
      return 1;
    }
    if (errno != ERANGE) return -1;
    size += size * static_cast<std::size_t>(k);
  }
  return 0;
}

int fcache_temporary_directory(std::string& text) {
  if (!text.empty() && fcache_directory(text.c_str()) == 2) return 1;
  const char* env = std::getenv("TMPDIR");
  if (env != nullptr && fcache_directory(env) == 2) {
    text = env;
    return 2;
  }
  if (fcache_directory("/tmp") == 2) {
    text = std::string("/tmp");
    return 3;
  }
  if (fcache_directory(".") == 2) {
    text = std::string(".");
    return 4;
  }
  return 0;
}

int fcache_tempfile_name(std::string& name, const char* directory, const char* suffix) {
  std::string head;
  if (directory != nullptr) {
    head = directory;
  } else if (fcache_temporary_directory(head) == 0) {
    return 0;
  }
  if (head.empty() || (head.back() != '/' && head.back() != '\\')) head += SMGR_DIR_DELIMITER;
  head += "~";
  const int length = fcache_temporary_file(6, name, head.c_str(), suffix);
  return length > 0 ? length : 0;
}

int fcache_temporary_path(int count, std::string& name, const char* directory, const char* prefix,
                          const char* suffix) {
  std::string head = text_or_empty(directory);
  futl_append_dirdelimit(head);
  head += text_or_empty(prefix);
  return fcache_temporary_file(count, name, head.empty() ? nullptr : head.c_str(), suffix);
}

int fcache_temporary_file(int count, std::string& name, const char* head, const char* suffix) {
  if (count < 1) return fcache_file_exist(name.c_str()) == 1 ? -1 : 0;
  for (int tries = 0; tries < kMaxNameDraws; ++tries) {
    const int length = fcache_rand_string(count, name, head, suffix);
    if (fcache_file_exist(name.c_str()) != 1) return length;
  }
  return 0;
}

// The first character is a letter b..z; each further one a letter b..z or a digit (35 symbols).
int fcache_rand_string(int count, std::string& name, const char* head, const char* suffix) {
  if (count < 1) return 0;
  std::string result = text_or_empty(head);
  result.push_back(static_cast<char>('a' + rand_range(25, draw())));
  for (int i = 1; i < count; ++i) {
    const int v = rand_range(35, draw());
    result.push_back(v <= 25 ? static_cast<char>('a' + v) : static_cast<char>('0' + (v - 26)));
  }
  result += text_or_empty(suffix);
  name.swap(result);
  return static_cast<int>(name.size());
}

int rand_range(int n, int r) {
  return static_cast<int>(static_cast<long long>(n) * r / 2147483648LL) + 1;
}

int futl_is_abspath(const char* path) {
  if (path == nullptr) return 0;
  const char* p = path;
  while (*p == ' ') ++p;
  return (fcache_is_delimiter(*p) != 0 || futl_is_drivename(path) != 0) ? 1 : 0;
}

int futl_string_abspath(std::string& out, const char* path) {
  std::string full;
  if (futl_is_abspath(path) != 0) {
    full = path;
  } else {
    if (fcache_current_directory(full) != 1) full = std::string(".");
    full += SMGR_DIR_DELIMITER;
    full += text_or_empty(path);
  }
  return futl_string_normpath(out, full.c_str());
}

// Normal form: "." parts and empty parts after a non-empty one are dropped, and ".." takes away the
// part before it unless that part is empty or "..". A path of separators alone stays the root.
int futl_string_normpath(std::string& out, const char* path) {
  std::string copy = text_or_empty(path);
  for (char& ch : copy) {
    if (ch == SMGR_OTHER_DIR_DELIMITER[0]) ch = SMGR_DIR_DELIMITER[0];
  }
  std::string header;
  std::string body;
  futl_split_pathheader(header, body, copy.c_str());
  std::vector<std::string> parts;
  futl_string_splitfields(parts, body, SMGR_DIR_DELIMITER);
  if (parts.empty()) {
    out = header + body;
    return 1;
  }
  std::size_t i = 0;
  while (i < parts.size()) {
    const std::string& part = parts[i];
    if (part == ".") {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (part == ".." && i > 0 && !parts[i - 1].empty() && parts[i - 1] != "..") {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i - 1), parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
      --i;
    } else if (part.empty() && i > 0 && !parts[i - 1].empty()) {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  std::string joined;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) joined += SMGR_DIR_DELIMITER;
    joined += parts[k];
  }
  if (joined.empty() && !parts.empty()) joined = std::string(SMGR_DIR_DELIMITER);  // the root alone
  out = header + joined;
  fcache_cygwin_convpath(out);
  return static_cast<int>(parts.size());
}

int futl_split_pathheader(std::string& header, std::string& rest, const char* path) {
  header.clear();
  rest = text_or_empty(path);
  return 0;
}

int futl_string_yenpath(std::string& out, const char* path) {
  const std::string given = text_or_empty(path);
  std::string result;
  for (std::size_t i = 0; i < given.size(); ++i) {
    result.push_back(given[i]);
    if (given[i] == '\\' && i + 1 < given.size() && given[i + 1] == '\\') ++i;  // a pair becomes one
  }
  out.swap(result);
  return static_cast<int>(out.size());
}

int futl_is_drivename(const char* /*path*/) { return 0; }
int futl_is_ucnpath(const char* /*path*/) { return 0; }
void fcache_cygwin_convpath(std::string& /*path*/) {}
