// The lexer's calls into the open file's stream manager: the record index, the include list, the start of
// the binary part, and the stored start of a record read on its own.
#include <cerrno>
#include <cstring>
#include <istream>

#include "zel/reader/rec_position.h"
#include "zel/reader/zel_lexer.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/util/checked_io.h"

void zelFlexLexer::registerRecord(unsigned record, const char* text, unsigned line, std::int64_t offset) {
  if (fileStream) fileStream->setRecInfo(record, text, line, offset, nullptr);
}

void zelFlexLexer::registerInclude(const char* name) {
  if (fileStream) fileStream->setIncludeFile(name);
}

void zelFlexLexer::noteOwnDefinitions() {
  if (fileStream != nullptr && levelCount <= 1) fileStream->ownDefinitions = true;
}

void zelFlexLexer::noteCommonItem(const char* path) {
  // A record read again (mode 2) gives no item of the common part.
  if (fileStream != nullptr && mode != 2 && !inRecordText) fileStream->noteCommonItem(path, readingInclude());
}

void zelFlexLexer::noteIncludeRead(const char* found) {
  if (fileStream) fileStream->noteIncludeRead(found);
}

void zelFlexLexer::registerBinary(std::int64_t offset, unsigned firstRecord) {
  if (fileStream == nullptr) return;
  fileStream->beginBinary(offset);
  fileStream->setBinaryStartRecord(firstRecord);
}

void zelFlexLexer::noteCommentAtEnd() {
  if (fileStream && currentStream == mainStream && current() == ZelLexState::BlockComment) {
    fileStream->commentOpenAtEnd = true;
  }
}

bool zelFlexLexer::seekPosition(REC_POSITION_DATA* position) {
  if (position == nullptr || currentStream == nullptr) return false;
  yylineno = static_cast<int>(position->line);
  currentStream->clear();
  readFailure.clear();
  errno = 0;
  if (fzel_fail_now(FzelCall::seek)) {
    currentStream->setstate(std::ios::failbit);
  } else {
    currentStream->seekg(static_cast<std::streamoff>(position->offset));
  }
  // A record's stored start must hold a byte: a failed seek or read is told apart from the end.
  if (currentStream->good()) {
    if (fzel_fail_now(FzelCall::read)) {
      currentStream->setstate(std::ios::badbit);
    } else if (currentStream->peek() != std::char_traits<char>::eof()) {
      return true;
    }
  }
  if (!currentStream->eof()) {
    fzel_note_failure(errno);
    readFailure = std::strerror(errno != 0 ? errno : EIO);
  }
  return false;
}
