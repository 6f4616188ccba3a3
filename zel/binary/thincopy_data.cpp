// Thin copy: leading text up to a record, and data without chosen items.
#include "zel/binary/thincopy_data.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "zel/binary/thincopy_lexer.h"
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

}  // namespace

bool thincopyData::copyZEL(const char* input, const char* output, int limit, bool& common) {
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
  return closeCopy(out, output, failed, false, 0);
}

int thincopyData::execute(const char* input, const char* output, const char* mode) {
  if (!input || !output) return 0;
  std::ifstream in(input, std::ios::binary);
  if (!in) return 0;
  const bool append = mode && mode[0] == 'a';
  std::error_code ec;
  const auto before = append && std::filesystem::exists(output, ec) ? std::filesystem::file_size(output, ec) : 0;
  std::FILE* out = std::fopen(output, append ? "a" : "w");
  if (!out) return 0;
  bool failed = false;
  try {
    copyTokens(in, out);
  } catch (const ScannerFailure&) {
    failed = true;  // the input could not be read: the output goes back to what it was before the call
  }
  return closeCopy(out, output, failed, append, before) ? 1 : 0;
}

void thincopyData::copyTokens(std::istream& in, std::FILE* out) {
  thincopyFlexLexer lexer(&in, nullptr);
  bool write = false, restOfLine = false;
  bool blockComment = false, lineComment = false, singleQuote = false, doubleQuote = false;
  for (;;) {
    const int token = lexer.yylex();
    if (token == THINCOPY_END || token == THINCOPY_BEGIN_BINARY) break;
    const bool free = !blockComment && !lineComment && !singleQuote && !doubleQuote;
    switch (token) {
      case THINCOPY_LABEL:
        if (!free) break;
        if (lexer.header) {
          write = restOfLine = false;
        } else if ((lexer.dataBlock || lexer.dataLine) && lexer.braceDepth == 0 && lexer.bracketDepth == 0) {
          std::string name(lexer.YYText(), static_cast<std::size_t>(lexer.YYLeng()));
          name.pop_back();  // the ':'
          futl_remove_space(name);
          if (name.empty()) break;
          if (!skip_.count(name)) {
            write = true;
          } else {
            write = false;
            if (!hasSkipped(name.c_str())) makeMessage(name.c_str());
          }
        }
        break;
      case THINCOPY_SQUOTE_OPEN:
      case THINCOPY_SQUOTE_CLOSE:
        if (!blockComment && !lineComment && !doubleQuote) singleQuote = token == THINCOPY_SQUOTE_OPEN;
        break;
      case THINCOPY_DQUOTE_OPEN:
      case THINCOPY_DQUOTE_CLOSE:
        if (!blockComment && !lineComment && !singleQuote) doubleQuote = token == THINCOPY_DQUOTE_OPEN;
        break;
      case THINCOPY_BLOCK_COMMENT_OPEN:
        if (free) blockComment = true;
        break;
      case THINCOPY_BLOCK_COMMENT_CLOSE:
        if (!lineComment && !singleQuote && !doubleQuote) blockComment = false;
        break;
      case THINCOPY_END_OF_LINE:
        lineComment = false;
        break;
      case THINCOPY_BEGIN_RECORD:
      case THINCOPY_BEGIN_DATA:
        if (!free) break;
        if (lexer.header)
          write = restOfLine = false;
        else
          write = true;
        break;
      case THINCOPY_END_RECORD:
      case THINCOPY_END_DATA:
      case THINCOPY_DATA_LINE:
        if (!free) break;
        write = false;
        restOfLine = !lexer.header;
        break;
      default:
        break;
    }
    const std::size_t length = static_cast<std::size_t>(lexer.YYLeng());
    if ((write || restOfLine) && std::fwrite(lexer.YYText(), 1, length, out) != length) return;
    if (token == THINCOPY_END_OF_LINE) restOfLine = false;
  }
}
