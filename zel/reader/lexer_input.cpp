// Input side of the text-form lexer: construction and set-up per read mode, include levels (files found in
// the data file's directory or along ZEL_DEF_PATH, and embedded-file markers), line numbering across levels,
// record counting, record positions and the lexer's text channels.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zel/reader/parser_error.h"
#include "zel/reader/rec_position.h"
#include "zel/reader/shared_definitions.h"
#include "zel/reader/zel_lexer.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/util/checked_io.h"
#include "zel/util/file_utility.h"
#include "zel/util/kop_text.h"
#include "zel/util/string_helpers.h"

namespace {

// One include level: a file with its own stream and buffer, or an embedded part without either.
struct IncludeLevel {
  char* name;             // resolved path or embedded name (malloc'd)
  std::ifstream* stream;  // owned; null for an embedded level
  void* buffer;           // scanner buffer; null for an embedded level
  int enteredLine;        // line counter when the level was entered
  int includerOffset;     // the includer's line offset
};

}  // namespace

zelFlexLexer::zelFlexLexer(std::istream* in, std::ostream* out) : zyyFlexLexer(nullptr, out) {
  forgetTokenText();
  kop_init_cell(&levels);
  init_variables();
  mainStream = in;
  currentStream = in;
  outStream = out;
  if (in) {
    switchToBuffer(makeBuffer(in, kRecordBuffer));
    levelCount = 1;
  }
}

// The token text may point into a buffer that is gone (or was never set): diagnostics then see an empty text.
void zelFlexLexer::forgetTokenText() {
  static char noText[1] = {'\0'};
  yytext = noText;
  yyleng = 0;
}

zelFlexLexer::~zelFlexLexer() {
  clean_variables();
}

void zelFlexLexer::init_variables() {
  mainFile = nullptr;
  std::free(includeName);
  includeName = nullptr;
  includeKind = 0;
  levelCount = 0;
  currentFile = nullptr;
  lineOffset = 0;
  restart_clean();
  errors = nullptr;
  parserStatus = 0;
  record_skip_initialize();
  block_counter_initialize();
}

void zelFlexLexer::record_skip_initialize() {
  wantedIndex = -9999;
  recordCounter = -1;
  commonTailLine = recordTailLine = betweenRecordsLine = beforeRecordsLine = gapLine = -1;
  sectionBegun = false;
  recordsRead = 0;
  wantedLabel = nullptr;
  skipRecords = foundRecordFlag = collectIndex = endCollected = skipSections = inSkippedRecord = false;
  heldChars = 0;
  heldStart = 0;
  lastStreamPosition = 0;
  readAt = 0;
  readUntil = -1;
  preloaded = nullptr;
  preloadedAt = 0;
  startByte = 0;
  startLineNo = 0;
}

void zelFlexLexer::block_counter_initialize() {
  headerSections = unitSections = defSections = globalDefSections = dataSections = 0;
}

int zelFlexLexer::setOptions(ParserErrorCache* errorCache, FileStreamManager* stream, EPARSE_TYPE readMode,
                             unsigned record, REC_POSITION_DATA* position, const char* wanted) {
  errors = errorCache;
  loneCarriageReturnNoted = false;
  fileStream = stream;
  mode = readMode;
  recordArgument = record;
  // Any other read takes the file in blocks.
  constexpr std::int64_t kSpare = 4096;
  const bool small = readMode == 2 && position != nullptr && position->end > position->offset &&
                     position->end - position->offset + kSpare <= kRecordBuffer;
  if (!small) resizeMainBuffer(0);
  switch (readMode) {
    case 0:
      skipRecords = collectIndex = true;
      // The open reads the data file once: the text before the records comes from the bytes read
      // first (the file after them), which the scan of the records then goes on with.
      if (stream != nullptr && mainStream != nullptr) {
        if (!stream->keepFileStart()) {
          readFailure = std::strerror(errno != 0 ? errno : EIO);
          return -1;
        }
        preloaded = &stream->keptBytes();
        preloadedAt = 0;
        readAt = 0;
      }
      break;
    case 1:
      skipRecords = collectIndex = true;
      if (wanted) wantedLabel = wanted;
      else wantedIndex = static_cast<int>(record) - 1;
      // The read again of a file another process appended to takes it from the bytes kept of it; of
      // a file changed otherwise, from its bytes read anew and kept, as the open keeps them, so that
      // the next append to it is read alone.
      if (record == 0 && wanted == nullptr && stream != nullptr && mainStream != nullptr) {
        if (!stream->keepFileStart()) {
          readFailure = std::strerror(errno != 0 ? errno : EIO);
          return -1;
        }
        preloaded = &stream->keptBytes();
        preloadedAt = 0;
        readAt = 0;
      }
      break;
    case 2:
      skipRecords = false;
      skipSections = true;
      if (position != nullptr && position->bytes != nullptr && !position->bytes->empty()) {
        // The record's bytes were read: the file is placed only if the record goes on past them.
        yylineno = static_cast<int>(position->line);
        readFailure.clear();
        if (currentStream != nullptr) currentStream->clear();
        preloaded = position->bytes;
        preloadedAt = 0;
      } else if (!seekPosition(position)) {
        return -1;
      }
      readAt = position->offset;
      readUntil = position->end;
      break;
    case 3:
      collectIndex = true;
      break;
    case 4:
      skipRecords = true;
      break;
    default:
      break;
  }
  return 0;
}

void zelFlexLexer::set_file(const char* name) {
  mainFile = name;
  currentFile = name;
}

void zelFlexLexer::set_path(const char* path) {
  if (path == nullptr) return;
  const std::size_t n = std::strlen(path) + 1;
  std::vector<char> dir(n), file(n);
  kop_divide_dir_file(path, dir.data(), file.data());
  directory.set(dir.data());
}

bool zelFlexLexer::eof() const { return mainStream == nullptr || mainStream->eof(); }

namespace {

// A failed read or seek of the file being scanned: the parse ends with the reason.
[[noreturn]] void scanFailed() {
  fzel_note_failure(errno);
  throw ScannerFailure(std::strerror(errno));
}

// The position of the stream at whence (its end or the current place); a seek that fails ends the
// parse, as the records found so far would be indexed at wrong places.
std::int64_t streamPosition(std::istream* stream, std::ios::seekdir whence) {
  std::streambuf* buffer = stream->rdbuf();
  if (buffer == nullptr) return 0;
  if (fzel_fail_now(FzelCall::seek)) scanFailed();
  errno = 0;
  const auto p = buffer->pubseekoff(0, whence, std::ios::in);
  if (static_cast<std::int64_t>(p) < 0) {
    if (errno == 0) errno = EIO;
    scanFailed();
  }
  return static_cast<std::int64_t>(p);
}

}  // namespace

int zelFlexLexer::LexerInput(char* buffer, int size) {
  if (preloaded != nullptr && mainStream != nullptr && yyin.rdbuf() == mainStream->rdbuf()) {
    const std::size_t left = preloadedAt < preloaded->size() ? preloaded->size() - preloadedAt : 0;
    if (left > 0) {
      const std::size_t n = std::min(left, static_cast<std::size_t>(size));
      std::memcpy(buffer, preloaded->data() + preloadedAt, n);
      preloadedAt += n;
      readAt += static_cast<std::int64_t>(n);
      return static_cast<int>(n);
    }
    // Past the bytes read: the rest of the text is read from the file, from where they end.
    preloaded = nullptr;
    if (fzel_fail_now(FzelCall::seek)) scanFailed();
    errno = 0;
    currentStream->clear();
    currentStream->seekg(static_cast<std::streamoff>(readAt));
    if (currentStream->fail()) {
      if (errno == 0) errno = EIO;
      scanFailed();
    }
  }
  // A stream in a failed state not reached at its end was never opened: no end of a file either.
  if (yyin.fail() && !yyin.eof()) {
    errno = EIO;
    scanFailed();
  }
  if (fzel_fail_now(FzelCall::read)) scanFailed();
  // A record read on its own takes its own bytes from the data file, not a whole buffer: the rest
  // of the text after it is read only when the record goes on past where the index says it ends.
  const bool bounded = readUntil >= 0 && mainStream != nullptr && yyin.rdbuf() == mainStream->rdbuf();
  if (bounded) {
    constexpr std::int64_t kPastEnd = 4096;
    const std::int64_t left = readUntil - readAt;
    size = static_cast<int>(std::min<std::int64_t>(size, left > 0 ? left : kPastEnd));
  }
  errno = 0;
  const int n = zyyFlexLexer::LexerInput(buffer, size);
  if (n < 0) {
    if (errno == 0) errno = EIO;
    scanFailed();
  }
  if (bounded) readAt += n;
  return n;
}

std::int64_t zelFlexLexer::get_last_position() {
  if (currentStream == nullptr) return 0;
  return streamPosition(currentStream, std::ios::end);
}

void zelFlexLexer::clean_variables() {
  std::free(includeName);
  includeName = nullptr;
  restart_clean();
  init_variables();
}

void zelFlexLexer::restart_clean() {
  bool dropped = false;
  while (kop_how_many_cell(&levels) > 0) {
    auto* level = static_cast<IncludeLevel*>(kop_pop_pointer_stack(&levels));
    if (level->buffer) {
      // Never leave the scanner on a buffer that is about to go.
      if (!dropped && mainBuffer) switchToBuffer(mainBuffer);
      dropped = true;
      if (currentBuffer() != level->buffer) dropBuffer(level->buffer);
      forgetTokenText();
    }
    if (level->stream) {
      level->stream->close();
      delete level->stream;
    }
    std::free(level->name);
    delete level;
  }
  if (dropped && mainStream) currentStream = mainStream;
}

// --- include levels ---------------------------------------------------------------------------------

// A readable regular file (a directory opens as a stream but cannot be read, and opening a pipe
// waits for a writer); a directory or other file met on the way is remembered for the report.
bool zelFlexLexer::file_exist(const char* path) {
  if (fcache_file_exist(path) <= 0) return false;
  struct stat info {};
  if (stat(path, &info) != 0 || S_ISREG(info.st_mode)) return true;
  if (S_ISDIR(info.st_mode)) {
    includeWasDirectory = true;
  } else {
    includeWasSpecial = true;
  }
  return false;
}

// An absolute name is taken as it is; a relative one is looked up beside the data file, then along
// ZEL_DEF_PATH.
int zelFlexLexer::search_restart_path(const char* name, recycle_string* dir, recycle_string* found) {
  includeWasDirectory = false;
  includeWasSpecial = false;
  if (name == nullptr) return 0;
  const bool absolute = name[0] == '/';
  std::string candidate;
  if (dir && dir->length > 0 && !absolute) futl_makepath(dir->get(), name, candidate);
  else candidate = name;
  if (file_exist(candidate.c_str())) {
    found->set(candidate.c_str());
    return 1;
  }
  const char* env = std::getenv("ZEL_DEF_PATH");
  if (env == nullptr || absolute) return 0;
  std::string list = env;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = list.find(':', start);
    const std::string piece = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    candidate.clear();
    if (!piece.empty()) futl_makepath(piece.c_str(), name, candidate);
    else candidate = name;
    if (file_exist(candidate.c_str())) {
      found->set(candidate.c_str());
      return 1;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return 0;
}

int zelFlexLexer::restart_in(const char* name, bool registerName) {
  recycle_string found(64);
  if (search_restart_path(name, &directory, &found) == 0) return 0;
  if (fileStream && registerName && levelCount <= 1) registerInclude(name);
  // The includes of the data file's own text divide its common part for a save.
  if (fileStream && registerName && levelCount <= 1 && !inRecordText) ++fileStream->commonIncludes;
  if (registerName) noteIncludeRead(found.get());
  if (mainBuffer == nullptr) mainBuffer = currentBuffer();
  for (kop_cell* c = levels.head; c; c = c->next) {
    auto* level = static_cast<IncludeLevel*>(c->value.pointer);
    if (level->stream && std::strcmp(level->name, found.get()) == 0) return -99;
  }
  if (registerName && takeSharedDefinitions(found.get())) return levelCount + 1;
  errno = 0;
  auto* stream = new std::ifstream(found.get(), std::ios::in | std::ios::binary);
  if (!stream->is_open()) {
    // Found readable but not opened (an I/O error, no descriptor left): the parse ends with the
    // reason, instead of going on as if the file were not there.
    const int error = errno != 0 ? errno : EIO;
    delete stream;
    failedInclude = found.get();
    errno = error;
    scanFailed();
  }
  auto* level = new IncludeLevel{kop_strdup(found.get()), stream, nullptr, yylineno, lineOffset};
  if (level->name == nullptr || kop_push_pointer_stack(&levels, level) != 0) {
    // No memory to note the file: the read fails as such, not as a file that is not there.
    std::free(level->name);
    delete stream;
    delete level;
    throw std::bad_alloc();
  }
  level->buffer = makeBuffer(stream);
  switchToBuffer(level->buffer);
  currentStream = stream;
  lineOffset = yylineno - 1;
  currentFile = level->name;
  if (recording != nullptr) {
    recordingLevel = levelCount + 1;
    recordingMessages = errors != nullptr ? errors->size() : 0;
  }
  return ++levelCount;
}

namespace {

// The definition file read last in this thread, and its state then: a read again of a followed
// file finds it by a look, not a read, while the file is the one read, as it was read. Only a file
// whose last change lay a tick (20 ms, two seconds for times in whole seconds) before the read is
// held: a later change moves its times.
struct HeldDefinitions {
  std::string path;
  struct stat info {};
  std::string bytes;
};

std::int64_t changeNs(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

bool sameState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && changeNs(a) == changeNs(b) &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

// A definition file included as the first thing an opened data file reads is parsed once: a kept
// parse of the same bytes stands for it, or its parse is recorded to be kept.
bool zelFlexLexer::takeSharedDefinitions(const char* found) {
  recording.reset();
  if (mode != 0 || levelCount != 1 || tokensGiven != 0) return false;
  // A definition file is small; a larger include is parsed as before, without a read of its bytes first.
  constexpr off_t kLargest = 1 << 20;
  struct stat info {};
  if (stat(found, &info) != 0 || info.st_size > kLargest) return false;
  thread_local HeldDefinitions held;
  std::string bytes;
  if (held.path == found && sameState(held.info, info)) {
    bytes = held.bytes;
  } else {
    std::ifstream in(found, std::ios::in | std::ios::binary);
    std::ostringstream text;
    if (!in.is_open() || !(text << in.rdbuf())) return false;  // unread, or empty: parsed as before
    bytes = std::move(text).str();
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t tick = info.st_ctim.tv_nsec == 0 ? 2'000'000'000 : 20'000'000;
    struct stat after {};
    const bool settled = changeNs(info) < static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - tick;
    if (settled && stat(found, &after) == 0 && sameState(info, after) &&
        bytes.size() == static_cast<std::size_t>(info.st_size)) {
      held = HeldDefinitions{found, info, bytes};
    } else {
      held = HeldDefinitions{};
    }
  }
  sharedInclude = fzel_shared_definitions(bytes);
  if (sharedInclude != nullptr) return true;
  if (!fzel_definitions_shareable(bytes)) return false;
  recording = std::make_unique<ZelParsedDefinitions>();
  recording->bytes = std::move(bytes);
  return false;
}

int zelFlexLexer::restart_out() {
  if (mainBuffer == nullptr) mainBuffer = currentBuffer();
  if (kop_how_many_cell(&levels) > 0) {
    auto* level = static_cast<IncludeLevel*>(kop_pop_pointer_stack(&levels));
    const int n = yylineno - level->enteredLine;
    if (level->buffer) {
      // Switch away first: the buffer being deleted may be the one being scanned.
      void* next = mainBuffer;
      for (kop_cell* c = levels.head; c; c = c->next) {
        auto* up = static_cast<IncludeLevel*>(c->value.pointer);
        if (up->buffer) {
          next = up->buffer;
          break;
        }
      }
      if (next) switchToBuffer(next);
      dropBuffer(level->buffer);
      forgetTokenText();
    }
    if (level->stream) {
      level->stream->close();
      delete level->stream;
    }
    lineOffset = level->includerOffset + n;
    std::free(level->name);
    delete level;
  }
  if (levelCount > 0) --levelCount;
  currentStream = mainStream;
  for (kop_cell* c = levels.head; c; c = c->next) {
    auto* up = static_cast<IncludeLevel*>(c->value.pointer);
    if (up->stream) {
      currentStream = up->stream;
      break;
    }
  }
  auto* top = static_cast<IncludeLevel*>(kop_get_pointer_stack(&levels));
  currentFile = top ? top->name : mainFile;
  return levelCount;
}

int zelFlexLexer::include_in(const char* name) {
  for (kop_cell* c = levels.head; c; c = c->next) {
    auto* level = static_cast<IncludeLevel*>(c->value.pointer);
    if (std::strcmp(level->name, name) == 0) {
      restart_clean();
      currentFile = mainFile;
      return -99;
    }
  }
  auto* level = new IncludeLevel{kop_strdup(name), nullptr, nullptr, yylineno, lineOffset};
  if (level->name == nullptr || kop_push_pointer_stack(&levels, level) != 0) {
    std::free(level->name);
    delete level;
    return -99;
  }
  lineOffset = yylineno;
  currentFile = level->name;
  return ++levelCount;
}

int zelFlexLexer::include_out(const char* name) {
  auto* level = static_cast<IncludeLevel*>(kop_pop_pointer_stack(&levels));
  if (level == nullptr || std::strcmp(level->name, name) != 0) {
    if (level) {
      // A file level popped here still owns its stream and buffer.
      kop_push_pointer_stack(&levels, level);
    }
    restart_clean();
    currentFile = mainFile;
    return -99;
  }
  lineOffset = level->includerOffset + (yylineno - level->enteredLine);
  std::free(level->name);
  delete level;
  if (levelCount > 0) --levelCount;
  auto* top = static_cast<IncludeLevel*>(kop_get_pointer_stack(&levels));
  currentFile = top ? top->name : mainFile;
  return levelCount;
}

// --- records and positions --------------------------------------------------------------------------

void zelFlexLexer::recordnopp() {
  ++recordCounter;
  skipSections = false;
  foundRecordFlag = false;
}

std::int64_t zelFlexLexer::calcFilePosition() {
  if (currentStream == nullptr || currentStream->rdbuf() == nullptr) return 0;
  // While the data file's text comes from bytes read before, the stream has not moved.
  const bool fromBytes = preloaded != nullptr && currentStream == mainStream;
  lastStreamPosition = fromBytes ? readAt : streamPosition(currentStream, std::ios::cur);
  return lastStreamPosition - heldChars + heldStart + 1;
}

void zelFlexLexer::collecting_info() {
  registerRecord(static_cast<unsigned>(recordCounter + 1), labelBuffer.get(), static_cast<unsigned>(startLineNo),
                 startByte);
  startByte = calcFilePosition();
  startLineNo = get_line_no();
}

void zelFlexLexer::pickFirstRecordPosition() {
  if (inHeader || currentStream != mainStream || !collectIndex || recordCounter >= 0) return;
  extractFilePosition();
  startByte = calcFilePosition();
  startLineNo = get_line_no();
}

// A re-read that indexes the records it passes takes each record's place at its head, as the opening
// scan does: a file whose definitions and common part come from an include has no end mark of its own
// before the first record to take it from.
void zelFlexLexer::noteRecordHead() {
  // Text before the mark on its line is the head's, passed over with it (a doubled backslash).
  if (recordTailLine == get_line_no()) recordTailLine = -1;
  if (recordCounter < 0) noteTextOutsideSections(ZelLexState::RecordHead);
  noteTextBeforeRecords();
  if (mode != 1 || inHeader || currentStream != mainStream || !collectIndex) return;
  extractFilePosition();
  startByte = calcFilePosition() - 1 - yyleng;
  startLineNo = get_line_no();
}

void zelFlexLexer::passOver() {
  if (inRecordText || inHeader) return;
  if (recordCounter < 0) {
    const char g = yytext[0];
    if (gapLine < 0 && g != ' ' && g != '\t' && g != '\n' && g != '\f' && g != '\v') {
      gapLine = get_line_no();
      gapFile = currentFile != nullptr ? currentFile : "";
      gapText.clear();
    }
    if (gapLine >= 0 && gapText.size() < 32) gapText += g;
  }
  if (!sectionBegun || currentStream != mainStream) return;
  // After a record, the text passed over up to the next record's end: a record that ends after it
  // makes it text between records, as the reader takes it.
  int& line = recordCounter >= 0 ? recordTailLine : commonTailLine;
  std::string& tail = recordCounter >= 0 ? recordTail : commonTail;
  const char c = yytext[0];
  if (line < 0) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\v') return;
    line = get_line_no();
    tail.clear();
  }
  if (tail.size() < 32) tail += c;
}

// Doubled backslashes before a mark are the mark's. Text after the data file's own sections that a
// record follows is refused as text before the records (noteTextBeforeRecords), at the same line.
void zelFlexLexer::noteTextOutsideSections(ZelLexState next) {
  if (gapLine < 0) return;
  const int line = std::exchange(gapLine, -1);
  // Text that no section follows is no data file's (the open says so); a begin mark cut short there is
  // the file's end, as an append cut leaves it.
  const bool section = next == ZelLexState::Def || next == ZelLexState::GlobalDef || next == ZelLexState::Data ||
                       next == ZelLexState::Unit || next == ZelLexState::IncludeName || next == ZelLexState::SkipDef ||
                       next == ZelLexState::SkipData || next == ZelLexState::SkipUnit;
  if ((!sectionBegun && !section) || next == ZelLexState::LinkName || next == ZelLexState::RecordLabel || errors == nullptr ||
      zel_backslashes_only(gapText) || futl_cut_begin_mark(gapText, true) ||
      (next == ZelLexState::RecordHead && gapFile == (currentFile ? currentFile : "")))
    return;
  errors->setError(2, gapFile + ":line " + std::to_string(line) + ": " + zel_text_after_common_refusal + ".\n");
}

int zelFlexLexer::commonTailRefusedLine() const {
  return commonTailLine >= 0 && !futl_cut_begin_mark(commonTail, true) ? commonTailLine : 0;
}

int zelFlexLexer::recordTailRefusedLine() const {
  return recordTailLine >= 0 && !futl_cut_begin_mark(recordTail) ? recordTailLine : 0;
}

void zelFlexLexer::noteTextBeforeRecords() {
  if (recordCounter < 0 && commonTailLine >= 0 && commonTailLine != get_line_no() && beforeRecordsLine < 0 &&
      !zel_backslashes_only(commonTail) && !zel_cut_mark_alone(commonTail)) {
    beforeRecordsLine = commonTailLine;
  }
}

void zelFlexLexer::setBinaryInfo() {
  if (recordTailLine >= 0 && betweenRecordsLine < 0 && !zel_backslashes_only(recordTail)) betweenRecordsLine = recordTailLine;
  noteTextBeforeRecords();
  commonTailLine = recordTailLine = -1;
  registerBinary(calcFilePosition(), static_cast<unsigned>(recordCounter + 2));
}

// --- text channels ----------------------------------------------------------------------------------

char* zelFlexLexer::yyyystrinit(recycle_string* text) {
  text->clear();
  return text->get();
}

char* zelFlexLexer::yyyystrcat(recycle_string* text) {
  if (yytext) text->cat(yytext);
  return text->get();
}

void zelFlexLexer::cutstring(int n) {
  if (n >= 0 && n < stringBuffer.length) {
    stringBuffer.length = n;
    stringBuffer.data[n] = '\0';
  }
}

void zelFlexLexer::putAnother(const char* text, int cut) {
  if (text) otherName.set(text);
  if (cut >= 1 && cut <= otherName.length) {
    otherName.length -= cut;
    otherName.data[otherName.length] = '\0';
  }
}

void zelFlexLexer::putname(const char* text, int cut) {
  if (names.full()) std::fputs("Lexer:NAME STACK is OVER.", stdout);
  names.push(text, cut);
}

char* zelFlexLexer::getname() {
  if (names.count == 0) std::fputs("Lexer:NAME STACK is ZERO.", stdout);
  char* text = names.first->get();
  names.pop();
  return text;
}
