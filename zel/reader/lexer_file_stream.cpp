// The lexer's calls into the open file's stream manager: the record index, the include list, the start of
// the binary part, and the stored start of a record read on its own.
#include <istream>

#include "zel/reader/zel_lexer.h"

#if __has_include("zel/stream/file_stream_manager.h")
#include "zel/stream/file_stream_manager.h"
#define ZEL_READER_HAS_FILE_STREAM 1
#endif

#ifdef ZEL_READER_HAS_FILE_STREAM

void zelFlexLexer::registerRecord(unsigned record, const char* text, unsigned line, std::int64_t offset) {
  if (fileStream) fileStream->setRecInfo(record, text, line, offset, nullptr);
}

void zelFlexLexer::registerInclude(const char* name) {
  if (fileStream) fileStream->setIncludeFile(name);
}

void zelFlexLexer::registerBinary(std::int64_t offset, unsigned firstRecord) {
  if (fileStream == nullptr) return;
  fileStream->beginBinary(offset);
  fileStream->setBinaryStartRecord(firstRecord);
}

bool zelFlexLexer::seekPosition(REC_POSITION_DATA* position) {
  if (position == nullptr || currentStream == nullptr) return false;
  yylineno = static_cast<int>(position->line);
  currentStream->clear();
  currentStream->seekg(static_cast<std::streamoff>(position->offset));
  return currentStream->good() && currentStream->peek() != std::char_traits<char>::eof();
}

#else

// Without the record bookkeeping of the file stream nothing is registered and no stored start is known.
void zelFlexLexer::registerRecord(unsigned, const char*, unsigned, std::int64_t) {}
void zelFlexLexer::registerInclude(const char*) {}
void zelFlexLexer::registerBinary(std::int64_t, unsigned) {}
bool zelFlexLexer::seekPosition(REC_POSITION_DATA*) { return false; }

#endif
