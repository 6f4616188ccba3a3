// The lexer's calls into the open file's stream manager: the record index, the include list, the start of
// the binary part, and the stored start of a record read on its own.
#include <istream>

#include "zel/reader/rec_position.h"
#include "zel/reader/zel_lexer.h"
#include "zel/stream/file_stream_manager.h"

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
