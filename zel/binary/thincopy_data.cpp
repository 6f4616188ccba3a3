// Thin copy: leading text up to a record, and data without chosen items.
#include "zel/binary/thincopy_data.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "zel/binary/thincopy_lexer.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/util/string_helpers.h"

bool thincopyData::setSkip(const char* name) {
  if (!name || !*name) return false;
  skip_.insert(name);
  return true;
}

bool thincopyData::hasSkipped(const char* name) {
  if (!name || !*name) return true;
  return !reported_.insert(name).second;
}

void thincopyData::makeMessage(const char* name) {
  setMessage(std::string("The following entity data was lost,[") + (name ? name : "") + "]\n");
}

namespace {

// Closes a copy's output: true when everything reached the file. A failed copy (failed true, or a
// write or the close failed) takes the output back to what it was: removed, or cut to its old size
// when appended to. errno is the error of the failed write.
bool closeCopy(std::FILE* out, const char* output, bool failed, bool append, std::uintmax_t before) {
  failed = std::ferror(out) != 0 || failed;
  const int error = errno;
  failed = std::fclose(out) != 0 || failed;
  if (!failed) return true;
  const int reason = errno != 0 ? errno : error;
  std::error_code ec;
  if (append) {
    std::filesystem::resize_file(output, before, ec);
  } else {
    std::remove(output);
  }
  errno = reason;
  return false;
}

// Whether the reader of the data file `file` finds the include `name`: an absolute name as it is,
// a relative one beside the file, then in the folders of ZEL_DEF_PATH.
bool includeFoundBeside(const char* file, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!name.empty() && name[0] == '/') return fs::is_regular_file(name, ec);
  if (fs::is_regular_file(fs::path(file).parent_path() / name, ec)) return true;
  const char* env = std::getenv("ZEL_DEF_PATH");
  if (env == nullptr) return false;
  const std::string list = env;
  for (std::size_t start = 0;;) {
    const std::size_t colon = list.find(':', start);
    const std::string piece = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (fs::is_regular_file(piece.empty() ? fs::path(name) : fs::path(piece) / name, ec)) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

}  // namespace

bool thincopyData::copyZEL(const char* input, const char* output, int limit, bool& common) {
  if (!input || !output) return false;
  bool synced = false;
  // The copied text keeps its include lines as written: a copy into another folder whose includes
  // are not found from there replaces nothing.
  std::vector<std::string> includes;
  const bool copied = fcmgr_write_replacing(
      output,
      [&](const char* temporary) {
        if (!copyZELInto(input, temporary, limit, common, &includes)) return false;
        for (const std::string& name : includes) {
          if (!includeFoundBeside(output, name)) {
            std::fprintf(stderr, "%s",
                         futl_file_message(output, "the new file would not read there (file not found:" + name +
                                                       "); it is not written.\n")
                             .c_str());
            return false;
          }
        }
        return true;
      },
      synced);
  return copied;
}

bool thincopyData::copyZELInto(const char* input, const char* output, int limit, bool& common,
                               std::vector<std::string>* includes) {
  if (!input || !output) return false;
  std::ifstream in(input, std::ios::binary);
  if (!in) return false;
  std::FILE* out = std::fopen(output, "w");
  if (!out) return false;
  thincopyFlexLexer lexer(&in, out);
  lexer.outputEnabled = true;
  lexer.outputOn = true;
  lexer.recordLimit = limit;
  bool failed = false;
  try {
    // The copy ends at its first failed write.
    while (!std::ferror(out)) {
      const int token = lexer.yylex();
      if (token == THINCOPY_END || token == THINCOPY_BEGIN_BINARY) break;
      if (!lexer.outputOn && lexer.recordCounter >= 0) break;
    }
  } catch (const ScannerFailure&) {
    failed = true;  // the input could not be read: no partial copy is left behind
  }
  common = lexer.common;
  if (includes != nullptr) *includes = lexer.includes;
  return closeCopy(out, output, failed, false, 0);
}

int thincopyData::execute(const char* input, const char* output, const char* mode) {
  if (!input || !output) return 0;
  std::ifstream in(input, std::ios::binary);
  if (!in) return 0;
  const bool append = mode && mode[0] == 'a';
  if (!append) {
    // A new copy replaces the output only once it is complete.
    bool synced = false;
    return fcmgr_write_replacing(
               output, [&](const char* temporary) { return execute(input, temporary, "a") == 1; }, synced)
               ? 1
               : 0;
  }
  std::error_code ec;
  const auto before = std::filesystem::exists(output, ec) ? std::filesystem::file_size(output, ec) : 0;
  std::FILE* out = std::fopen(output, "a");
  if (!out) return 0;
  bool failed = false;
  try {
    copyTokens(in, out);
  } catch (const ScannerFailure&) {
    failed = true;  // the input could not be read: the output goes back to what it was before the call
  }
  return closeCopy(out, output, failed, true, before) ? 1 : 0;
}

void thincopyData::copyTokens(std::istream& in, std::FILE* out) {
  thincopyFlexLexer lexer(&in, nullptr);
  // The copy takes the records and the common data sections (a part), each from its begin mark through
  // its end mark and the rest of that line (the tail), without the data of the items left out. A
  // comment or string is copied or left out whole, as its opening mark was.
  bool part = false, commonPart = false, tail = false, skipping = false, held = false, opaque = false;
  for (;;) {
    const int token = lexer.yylex();
    if (token == THINCOPY_END || token == THINCOPY_BEGIN_BINARY) break;
    const bool lineEnd = token == THINCOPY_END_OF_LINE;
    const bool dataLineEnded = std::exchange(lexer.dataLineEnded, false);
    const bool inside = opaque;
    opaque = lexer.opaque();
    bool copy = (part && !skipping) || tail;
    if (inside) {
      copy = held;
    } else {
      switch (token) {
        case THINCOPY_LABEL:
          if (!part || !(lexer.dataBlock || lexer.dataLine) || lexer.braceDepth != 0 || lexer.bracketDepth != 0) break;
          {
            std::string name(lexer.YYText(), static_cast<std::size_t>(lexer.YYLeng()));
            name.pop_back();  // the ':'
            futl_remove_space(name);
            skipping = skip_.count(name) != 0;
            if (skipping && !hasSkipped(name.c_str())) makeMessage(name.c_str());
          }
          copy = !skipping || tail;
          break;
        case THINCOPY_BEGIN_RECORD:
          part = true;
          commonPart = skipping = false;
          copy = true;
          break;
        case THINCOPY_BEGIN_DATA:
        case THINCOPY_DATA_LINE:
          skipping = false;
          if (!part && !lexer.header) part = commonPart = true;
          copy = part || tail;
          break;
        case THINCOPY_END_DATA:
        case THINCOPY_END_RECORD:
          // The end marks are the part's own, also after an item left out.
          copy = part || tail;
          skipping = false;
          if (token == THINCOPY_END_RECORD || commonPart) {
            tail = part || tail;
            part = commonPart = false;
          }
          break;
        default:
          if (dataLineEnded) {
            // The newline that ends a \data line is the line's own.
            copy = part || tail;
            skipping = false;
            if (commonPart) {
              part = commonPart = false;
              tail = true;
            }
          }
          break;
      }
    }
    if (!inside && opaque) held = copy;
    const std::size_t length = static_cast<std::size_t>(lexer.YYLeng());
    if (copy && std::fwrite(lexer.YYText(), 1, length, out) != length) return;
    if (lineEnd && !opaque) tail = false;
  }
}
