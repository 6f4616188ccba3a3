// Boyer-Moore search over a file in two alternating blocks, comment tracker and keyword/link probes.
#include "zel/reader/record_search.h"

#include <cstring>

// The wrapper owns the stream it was given and closes it here, so a caller must not close the same
// FILE as well.
UGZ_FILE::~UGZ_FILE() {
  if (file) std::fclose(file);
  file = nullptr;
}

DBMPattern::DBMPattern(const char* pattern) {
  length = static_cast<int>(std::strlen(pattern));
  text = new char[length + 1];
  std::memcpy(text, pattern, static_cast<std::size_t>(length) + 1);
  // A byte that is not in the pattern lets the search step a whole pattern length.
  for (int& s : shift) s = length;
  // Later places overwrite earlier ones, so the rightmost one counts. The last byte is left out,
  // or its shift would be 0 and the search would stand still. For "\begin" the backslash gets 5,
  // 'b' 4, 'i' 1, and 'n' keeps 6.
  for (int k = 0; k + 1 < length; ++k) shift[static_cast<unsigned char>(text[k])] = length - 1 - k;
}

DBMPattern::~DBMPattern() {
  delete[] text;
  text = nullptr;
  length = 0;
  position = 0;
}

// --- comment tracker ---------------------------------------------------------------------------

void ZelBMComment::reset() {
  // The line count is not cleared here, so it runs on over successive searches with the same
  // tracker.
  state = 0;
  blockCount = 0;
  processed = 0;
  previous = 0;
  current = 0;
  havePrevious = false;
  escaped = false;
}

void ZelBMComment::feed(char byte) {
  if (!havePrevious) {
    previous = byte;
    current = 0;
    havePrevious = true;
    return;
  }
  current = byte;
  if (previous == '\n') ++lines;
  switch (state) {
    case 0:
      if (previous == '"') state = 1;
      else if (previous == '\'') state = 2;
      else if (previous == '#') state = 3;
      else if (previous == '/' && current == '/') state = 4;
      else if (previous == '/' && current == '*') state = 5;
      break;
    case 1:
    case 2:
      // A backslash in a string escapes the byte after it, as the reader's string rules do.
      if (escaped) escaped = false;
      else if (previous == '\\') escaped = true;
      else if (previous == (state == 1 ? '"' : '\'')) state = 0;
      break;
    case 3:
    case 4:
      if (previous == '\r' || previous == '\n') state = 0;
      break;
    case 5:
      if (previous == '*' && current == '/') state = 0;
      break;
  }
  previous = byte;
}

// Feeds the bytes from the last place told up to, but not including, the new position. With 1020
// processed and the search now at 3 in the next block, end is 1027: indexes 1020 to 1023 come from
// the other buffer, 1024 to 1026 from the start of the current one.
void ZelBMComment::afterMovePosition(BMWork& work) {
  if (work.advanced == blockCount && work.position == processed) return;
  // Indexes below 1024 address the block before the current one when the search crossed into a new block.
  const bool crossed = work.advanced != blockCount;
  const int end = crossed ? work.position + 1024 : work.position;
  const char* other = work.block[1 - work.index];
  for (int i = processed; i < end; ++i) {
    if (crossed) feed(i < 1024 ? other[i] : work.current[i - 1024]);
    else feed(work.current[i]);
  }
  blockCount = work.advanced;
  processed = work.position;
}

// --- search --------------------------------------------------------------------------------------

bool BMSearch::readBlock(UGZ_FILE* file) {
  work_.current = work_.block[work_.index];
  work_.bytes = static_cast<int>(std::fread(work_.current, 1, 1024, file->file));
  return work_.bytes > 0;
}

void BMSearch::told() {
  if (tracker_) tracker_->afterMovePosition(work_);
}

bool BMSearch::BMMatch(UGZ_FILE* file, DBMPattern& pattern, long start) {
  // This must be read before the position is cleared below. A pattern without a match holds -1, so
  // its search starts at byte 0.
  if (start == -1) start = static_cast<long>(pattern.position + 1);
  pattern.position = -1;
  // The limit of 1024 keeps a match within two adjacent blocks and a step from crossing more than
  // one block boundary; both the backward comparison and the tracker count on that.
  if (file == nullptr || file->file == nullptr || pattern.length <= 0 || pattern.length > 1024 || start < 0)
    return false;
  if (tracker_) tracker_->reset();
  work_.backed = false;
  work_.index = 0;
  work_.advanced = 0;
  work_.last = pattern.length - 1;
  work_.position = work_.last;
  if (std::fseek(file->file, start, SEEK_SET) != 0) return false;
  readBlock(file);
  // Gives the tracker the bytes before the first position compared, so that a comment or string
  // opened there is known in time.
  told();
  const unsigned char last = static_cast<unsigned char>(pattern.text[work_.last]);
  for (;;) {
    if (work_.position >= work_.bytes) return false;
    const unsigned char b = static_cast<unsigned char>(work_.current[work_.position]);
    // The tracker is asked only when the last byte fits. A hit inside a comment or string is
    // stepped over like a mismatch.
    if (b == last && !(tracker_ && tracker_->inComment())) {
      int k = work_.last - 1;
      int i = work_.position - 1;
      for (; k >= 0; --k, --i) {
        // A negative index lies in the previous block, which is still held in the other buffer.
        if (i < 0 && work_.advanced == 0) break;
        // The previous block is known to be full, since the search leaves a block only after
        // reading 1024 bytes, so 1024 + i addresses its tail.
        const char c = i >= 0 ? work_.current[i] : work_.block[1 - work_.index][1024 + i];
        if (c != pattern.text[k]) break;
      }
      if (k < 0) {
        // Here i is one before the match and may be negative. A six-byte pattern ending at index 2
        // of the second block leaves i at -4, which gives start + 1024 - 3, a match beginning in
        // the first block.
        pattern.position = start + 1024LL * work_.advanced + (i + 1);
        return true;
      }
    }
    work_.position += pattern.shift[b];
    if (work_.position >= 1024) {
      // A short block is the last one, so nothing follows to step into.
      if (work_.bytes < 1024) return false;
      ++work_.advanced;
      // Switching buffers before the read keeps the block just left intact for comparisons and for
      // the tracker, which is told only after the new block is in.
      work_.index = 1 - work_.index;
      work_.position -= 1024;
      readBlock(file);
    }
    told();
  }
}

// --- keyword and link probes ---------------------------------------------------------------------

int ZelBMRecord::readFile(UGZ_FILE* file) {
  if (endOfChunks || file == nullptr || file->file == nullptr) return 0;
  const int n = static_cast<int>(std::fread(chunk, 1, 254, file->file));
  // 254 bytes at most leave room for this terminator, which stops the string comparisons in
  // searchLink at the end of the text.
  chunk[n] = '\0';
  ++chunksRead;
  if (n < 254 || chunksRead >= 9) endOfChunks = true;
  chunkBytes = n;
  return n;
}

int ZelBMRecord::next(UGZ_FILE* file, int& i) {
  while (i >= chunkBytes) {
    // Adding the finished chunk before it is replaced keeps consumed_ + i equal to the offset from
    // the start of the probe.
    consumed_ += chunkBytes;
    i = 0;
    if (readFile(file) <= 0) {
      chunkBytes = 0;
      return -1;
    }
  }
  // The unsigned value keeps bytes from 0x80 up apart from the -1 that means no more text.
  return static_cast<unsigned char>(chunk[i++]);
}

bool ZelBMRecord::readQuoted(UGZ_FILE* file, int& i, int quote, recycle_string& out) {
  char one[2] = {0, 0};
  for (;;) {
    const int c = next(file, i);
    if (c < 0) return false;
    if (c == quote) return true;
    one[0] = static_cast<char>(c);
    out.cat(one);
  }
}

// Returns the first byte that is neither a space nor a tab, already taken. A line break is not
// skipped, so a keyword's braces must stand on one line.
int ZelBMRecord::skipBlanks(UGZ_FILE* file, int& i) {
  int c;
  do c = next(file, i);
  while (c == ' ' || c == '\t');
  return c;
}

bool ZelBMRecord::matchWord(UGZ_FILE* file, int& i, const char* word) {
  const int save = i;
  const int save_consumed = consumed_;
  for (const char* w = word; *w; ++w) {
    const int c = next(file, i);
    if (c != static_cast<unsigned char>(*w)) {
      // Words are tested as prefixes within the chunk already read.
      if (consumed_ == save_consumed) i = save;
      return false;
    }
  }
  return true;
}

int ZelBMRecord::searchKeyword(UGZ_FILE* file) {
  keywordKind = 0;
  isSection = false;
  int i = 0;
  consumed_ = 0;
  if (skipBlanks(file, i) != '{') return 0;
  int c = skipBlanks(file, i);
  if (c < 0) return 0;
  // Stepping back is valid because the byte just returned lies in the current chunk, so i is at
  // least 1.
  --i;  // give the first letter back to the word test
  int kind = 0;
  if (matchWord(file, i, "record")) kind = 1;
  else if (matchWord(file, i, "def")) kind = 4;
  else if (matchWord(file, i, "global_def")) kind = 5;
  else if (matchWord(file, i, "header")) kind = 6;
  else if (matchWord(file, i, "binary")) kind = 10;
  else return 0;
  if (skipBlanks(file, i) != '}') return 0;
  if (kind != 1) {
    isSection = true;
    scanOffset = consumed_ + i;
    keywordKind = kind;
    return kind;
  }
  label.clear();
  // Noted before the look for a label block, so that without one the offset still stands right
  // after the keyword: 8 for "{record}". With {"A"} behind it the offset becomes 13.
  scanOffset = consumed_ + i;
  c = skipBlanks(file, i);
  if (c != '{') {
    keywordKind = 1;
    return 1;
  }
  c = skipBlanks(file, i);
  if (c == '}') {
    scanOffset = consumed_ + i;
    keywordKind = 1;
    return 1;
  }
  // A label block that is not one quoted text and a closing brace makes the whole probe fail, and
  // searchRecord then answers -1.
  if (c != '"' && c != '\'') return 0;
  if (!readQuoted(file, i, c, label)) return 0;
  if (skipBlanks(file, i) != '}') return 0;
  scanOffset = consumed_ + i;
  keywordKind = 2;
  return 2;
}

int ZelBMRecord::searchRecord(UGZ_FILE* file, long position) {
  binaryFound = false;
  if (file == nullptr || file->file == nullptr || std::fseek(file->file, position, SEEK_SET) != 0) return -1;
  // The chunk limit counts per probe: without this reset readFile would go on returning 0 after an
  // earlier probe reached its end.
  endOfChunks = false;
  chunksRead = 0;
  if (readFile(file) <= 0) return -1;
  switch (searchKeyword(file)) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 10:
      binaryFound = true;
      return -1;
    default:
      return -1;
  }
}

int ZelBMRecord::searchLink(UGZ_FILE* file, long position) {
  // scanOffset is what the last keyword probe left, so searchRecord must have run for the same
  // record first.
  if (file == nullptr || file->file == nullptr || std::fseek(file->file, position + 1 + scanOffset, SEEK_SET) != 0)
    return -1;
  endOfChunks = false;
  chunksRead = 0;
  consumed_ = 0;
  if (readFile(file) <= 0) return -1;
  linkFound = false;
  int state = 0;  // 0 text, 1 /* */, 2 //, 3 "...", 4 '...'
  int i = 0;
  for (; i < chunkBytes && !linkFound; ++i) {
    const char c = chunk[i];
    const char n = i + 1 < chunkBytes ? chunk[i + 1] : '\0';
    switch (state) {
      case 0:
        if (c == '"') state = 3;
        else if (c == '\'') state = 4;
        else if (c == '/' && n == '*') state = 1, ++i;
        else if (c == '/' && n == '/') state = 2, ++i;
        else if (c == '\\') {
          const char* rest = chunk + i + 1;
          if (std::strncmp(rest, "link", 4) == 0) {
            linkFound = true;
            // Together with the loop's own step this leaves i right after "\link", where the
            // search for the opening brace goes on.
            i += 4;
          } else if (std::strncmp(rest, "begin", 5) == 0 || std::strncmp(rest, "end", 3) == 0) {
            // A section or an end mark met before any link line means that the record has no link
            // to follow.
            return 0;
          }
        }
        break;
      case 1:
        if (c == '*' && n == '/') state = 0, ++i;
        break;
      case 2:
        if (c == '\n' || c == '\r') state = 0;
        break;
      case 3:
      case 4:
        if (c == '\\') ++i;  // the escaped byte
        else if (c == (state == 3 ? '"' : '\'')) state = 0;
        break;
    }
  }
  if (!linkFound) return 0;
  recordFile.clear();
  int c;
  // From here on next() may load further chunks, so the file name can lie beyond the chunk that
  // held the mark.
  do c = next(file, i);
  while (c >= 0 && c != '{');
  if (c < 0) return 0;
  c = skipBlanks(file, i);
  if (c != '"' && c != '\'') return 0;
  if (!readQuoted(file, i, c, recordFile)) return 0;
  do c = next(file, i);
  while (c == ' ' || c == '\t');
  // A name without its closing brace counts as no link, although linkFound stays true and
  // recordFile keeps the text read.
  return c == '}' ? 22 : 0;
}
