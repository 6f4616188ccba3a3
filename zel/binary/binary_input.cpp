// Input file of the binary part: single block reads, the initial scan that indexes the records,
// and the per-block conversion of a converting parse.
#include "zel/binary/binary_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "zel/binary/binary_common.h"
#include "zel/binary/binary_manager.h"
#include "zel/binary/binary_output.h"
#include "zel/binary/read_zel_record.h"
#include "zel/util/checked_io.h"
#include "zel/define/master_cache_maker.h"
#include "zel/stream/cache_output.h"  // completes the text output's record writer
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/text_zel_output.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/huge_file.h"

BinaryInput::BinaryInput() = default;

BinaryInput::~BinaryInput() {
  close();
  destroyTextOutput();
  destroyBinaryOutput();
}

std::FILE* BinaryInput::open(const char* path, std::int64_t blockBytes) {
  if (!path) return nullptr;
  close();
  input_ = std::fopen(path, "r");
  path_ = path;
  if (input_ != nullptr && blockBytes > 0) {
    // Buffered by the block's size: the read takes the block from the file in one piece.
    constexpr std::int64_t kLargest = 1 << 20;
    blockBuffer_.resize(static_cast<std::size_t>(std::min(blockBytes, kLargest)));
    std::setvbuf(input_, blockBuffer_.data(), _IOFBF, blockBuffer_.size());
  }
  // The first seek places the descriptor: a seek of the stream would read from the start up to it.
  unread_ = input_ != nullptr;
  return input_;
}

// A stream on a file that reads by its place (pread) and hands the bytes it reads on to the file
// stream manager to keep, as long as they go on from the end of the bytes kept.
struct BinaryKeepingStream {
  int fd = -1;
  off64_t at = 0;
  std::int64_t next = -1;  // the end of the bytes kept; -1 once a read left them behind
  FileStreamManager* keeper = nullptr;
};

namespace {

using KeepingStream = BinaryKeepingStream;

ssize_t keepingRead(void* cookie, char* buffer, size_t n) {
  auto* k = static_cast<KeepingStream*>(cookie);
  // Bytes the open read already are taken from it, not the file.
  ssize_t got = static_cast<ssize_t>(k->keeper->copyKept(k->at, buffer, n));
  if (got > 0) {
    k->at += got;
    return got;
  }
  do got = ::pread(k->fd, buffer, n, k->at);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return got;
  if (k->next >= 0 && k->at <= k->next && k->at + got > k->next) {
    const std::size_t skip = static_cast<std::size_t>(k->next - k->at);
    k->keeper->keepBytes(buffer + skip, static_cast<std::size_t>(got) - skip);
    k->next = k->at + got;
  } else if (k->at > k->next) {
    k->next = -1;
  }
  k->at += got;
  return got;
}

int keepingSeek(void* cookie, off64_t* offset, int whence) {
  auto* k = static_cast<KeepingStream*>(cookie);
  off64_t base = 0;
  if (whence == SEEK_CUR) {
    base = k->at;
  } else if (whence == SEEK_END) {
    struct stat info {};
    if (fstat(k->fd, &info) != 0) return -1;
    base = info.st_size;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (base + *offset < 0) {
    errno = EINVAL;
    return -1;
  }
  k->at = base + *offset;
  *offset = k->at;
  return 0;
}

int keepingClose(void* cookie) {
  auto* k = static_cast<KeepingStream*>(cookie);
  const int result = ::close(k->fd);
  delete k;
  return result;
}

}  // namespace

bool BinaryInput::keepFrom(long long position) {
  if (keeper_ == nullptr || path_.empty() || input_ == nullptr || blockLength_ >= 0) return false;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The file that opened a moment ago can not be opened again: its blocks are not read past that.
    failedCall_ = errno != 0 ? errno : EIO;
    fzel_note_failure(failedCall_);
    return false;
  }
  // The blocks go on with the bytes kept from the text before them when they follow them in the
  // same file; otherwise the bytes kept begin with them.
  std::int64_t next = keeper_->keptEnd();
  if (next < 0 || position > next || !keeper_->keepsFile(fd)) {
    keeper_->keepScan(fd, position);
    next = keeper_->keptEnd();
  }
  if (next < 0) {
    ::close(fd);
    return false;
  }
  auto* k = new KeepingStream{fd, static_cast<off64_t>(position), next, keeper_};
  std::FILE* stream = fopencookie(k, "r", cookie_io_functions_t{keepingRead, nullptr, keepingSeek, keepingClose});
  if (stream == nullptr) {
    keepingClose(k);
    return false;
  }
  kept_ = k;
  std::fclose(input_);
  // The blocks are read through a buffer of many blocks: one read of the file takes many.
  keepBuffer_.resize(kKeepBuffer);
  std::setvbuf(stream, keepBuffer_.data(), _IOFBF, keepBuffer_.size());
  input_ = stream;
  keeping_ = true;
  return true;
}

std::FILE* BinaryInput::openBlock(std::string& bytes, std::int64_t at) {
  close();
  if (bytes.empty()) return nullptr;
  input_ = fmemopen(bytes.data(), bytes.size(), "r");
  if (input_ != nullptr) {
    blockAt_ = at;
    blockLength_ = static_cast<long long>(bytes.size());
    unread_ = true;
  }
  return input_;
}

void BinaryInput::close() {
  unread_ = false;
  keeping_ = false;
  kept_ = nullptr;
  blockAt_ = 0;
  blockLength_ = -1;
  if (input_) std::fclose(input_);
  input_ = nullptr;
}

bool BinaryInput::eof() const { return !input_ || std::feof(input_) != 0; }

long long BinaryInput::tell() const { return BinaryOutput::tell(input_); }

bool BinaryInput::seek(long long position) {
  if (!input_) return false;
  bool placed;
  if (blockLength_ >= 0) {
    // In memory: only the block's own bytes can be placed at. A block just opened is at its start.
    const bool atStart = std::exchange(unread_, false) && position == blockAt_;
    placed = atStart || (position >= blockAt_ && position - blockAt_ <= blockLength_ &&
                         UtilHugeFile::seek(input_, position - blockAt_, SEEK_SET) == 0);
    if (!placed && errno == 0) errno = EINVAL;
  } else if (std::exchange(unread_, false) && position >= 0) {
    // Nothing was read through the stream yet: its descriptor is placed, as a seek of the stream
    // would read the bytes from a buffer boundary up to the position first.
    // The stream is then told its place (a seek to where it is reads nothing), so that telling
    // it later needs no call.
    placed = !fzel_fail_now(FzelCall::seek) &&
             lseek(fileno(input_), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position) &&
             fseeko(input_, 0, SEEK_CUR) == 0;
    if (!placed) fzel_note_failure(errno);
  } else {
    placed = UtilHugeFile::seek(input_, position, SEEK_SET) == 0;
  }
  if (placed) return true;
  if (failedCall_ == 0) failedCall_ = errno != 0 ? errno : EIO;
  return false;
}

bool BinaryInput::streamFailed() {
  if (failedCall_ == 0 && fzel_noted_failure() != 0) failedCall_ = fzel_noted_failure();
  if (input_ && std::ferror(input_) && failedCall_ == 0) failedCall_ = errno != 0 ? errno : EIO;
  return failedCall_ != 0;
}

long long BinaryInput::seekEnd() {
  if (!input_ || UtilHugeFile::seek(input_, 0LL, SEEK_END) != 0) return 0;
  return tell();
}

// ---------------------------------------------------------------------------------------------
// Single blocks

namespace {

bool sameFile(const char* a, const char* b) {
  if (!a || !b) return false;
  std::error_code ec;
  return std::string(a) == b || std::filesystem::equivalent(a, b, ec);
}

}  // namespace

bool BinaryInput::readBinaryRecord(BinaryFileInfo& info, FileStreamManager* fsm, StructureCacheOperation* sco) {
  if (!sco) return false;
  const bool opened = input_ == nullptr;
  if (opened && !open(info.file)) return false;
  bool ok = false;
  // The file stream knows where the common part lies in its own data file only; in another file
  // (the kept copy of an edited common part) it lies at the position given with that file.
  const bool dataFile = !info.file || (fsm && sameFile(info.file, fsm->getFile()));
  const long long position =
      info.record != 0 || !dataFile ? info.position : (fsm ? fsm->getBinaryInitialRecPos() : -1);
  if (position >= 0 && seek(position)) {
    int kind = 0;
    std::string label;
    long long size = 0;
    // A position at the end of the file holds no block: nothing was loaded, which is no success.
    ok = sco->readBinaryData(kind, label, size, nullptr, input_, blockLength_ >= 0 ? blockLength_ : -2) && size > 0;
  }
  if (opened) close();
  return ok;
}

bool BinaryInput::readBinaryRecord(unsigned record, FileStreamManager* fsm, StructureCacheOperation* sco) {
  if (!fsm || !sco) return false;
  BinaryFileInfo info;
  info.file = fsm->getFile();
  info.record = record;
  if (record != 0) {
    unsigned line = 0;
    std::int64_t offset = 0;
    if (!fsm->getRecInfo(record, &line, &offset)) return false;
    info.position = offset;
  }
  return readBinaryRecord(info, fsm, sco);
}

// ---------------------------------------------------------------------------------------------
// Initial scan

int BinaryInput::readBinaryInitial(unsigned textRecords, FileStreamManager* fsm, StructureCacheOperation* sco,
                                   unsigned& records, bool& common, const char* wantedLabel, bool headerOnly) {
  common = false;
  wanted_ = 0;
  if (!fsm || !sco) return InitialNoBinaryPart;
  // A seek or read of the blocks that fails (wherever it is made) is noted from here on.
  fzel_clear_noted_failure();
  const long long begin = fsm->beginBinaryPosition();
  if (begin <= 0) return InitialNoBinaryPart;
  if (!seek(begin)) return InitialStreamError;
  struct stat info {};
  const bool sized = fstat(fileno(input_), &info) == 0;
  const long long fileSize = static_cast<long long>(info.st_size);
  // Of a file held whole in the bytes kept (read again after an append) the header is read from them.
  if (!recorder_ && keeper_ == fsm && fsm->keptWhole()) keepFrom(begin);
  // A binary part without one whole block is the first binary append cut short: marker, header and
  // name table go with it, and the next append writes them again.
  auto tornPart = [&]() {
    if (streamFailed()) return InitialStreamError;
    fsm->incompleteTail = markerStart(begin);
    fsm->beginBinary(-1);
    if (binaryio::BinaryDataManager* binary = sco->getBinaryDataManager()) binary->forgetHeader();
    records = textRecords;
    return InitialLaterBlockFailed;
  };
  int shift = 0;
  if (!sco->readBinaryHeader(nullptr, &shift, input_)) {
    if (streamFailed()) return InitialStreamError;
    // A header that begins as one but stops short, with no block after it, was cut short; one that
    // reads as no header at all is refused.
    if (sized && headerBegins(begin) && !blockFollows(begin, nullptr, -1)) return tornPart();
    return InitialHeaderRefused;
  }
  // The name table ties the records' sections to the items the definitions give: one that names
  // other items, or these with other types or shapes, is damage (the values would go elsewhere or
  // be lost).
  if (binaryio::BinaryDataManager* binary = sco->getBinaryDataManager();
      binary != nullptr && !binary->namesMatchDefinitions()) {
    return streamFailed() ? InitialStreamError : InitialHeaderRefused;
  }
  if (headerOnly) return std::ferror(input_) ? InitialStreamError : InitialDone;

  records = textRecords;
  long long position = tell();
  bool processed = false;
  // The read again of a file appended to goes on after the last block the scan before took, in the
  // part of the file kept as it was.
  const FileStreamManager::IndexPlace* place =
      recorder_ || wantedLabel != nullptr || position < 0 ? nullptr : fsm->resumeIndex(true, begin, 0);
  if (place != nullptr) {
    records = place->records;
    position = place->at;
    processed = true;
    if (place->commonAt >= 0) {
      fsm->setBinaryStartRecord(0);
      fsm->setBinaryInitialRecPos(place->commonAt);
      common = true;
    }
  }
  // The blocks read here are kept for the reads of the records after the open.
  if (!recorder_ && position >= 0 && !keepFrom(position) && failedCall_ != 0) return InitialStreamError;
  if (place != nullptr && tell() != position && !seek(position)) return InitialStreamError;
  // Where the blocks taken end: a read again after an append goes on from there.
  const auto notePlace = [&](long long at) {
    if (!recorder_) fsm->noteIndexPlace(true, begin, 0, at, 0, records, common ? fsm->getBinaryInitialRecPos() : -1);
  };
  notePlace(place != nullptr ? position : -1);
  // Blocks the bytes kept hold whole are checked from them, the stream left behind; it is placed
  // again before a block is read from it.
  bool behind = false;
  std::string label;
  for (;;) {
    if (streamFailed()) return InitialStreamError;
    int kind = -1;
    long long size = 0;
    shift = 0;
    if (sized && checkKept(sco, position, fileSize, kind, label, size)) {
      behind = true;
    } else {
      if (behind && !seek(position)) return InitialStreamError;
      behind = false;
      if (std::feof(input_)) break;
      bool whole = false;
      if (!initialReadProcess(sco, kind, label, size, &shift, input_, sized ? fileSize : -1, &whole)) {
        // The last block, cut short by the end of the file (an interrupted append): the next append
        // replaces it. A spoilt block that other blocks follow, or whose bytes are all in the file,
        // is damage: the file is refused.
        // Only bytes that begin as a block are a tail cut short: other bytes there (a header that
        // ends early, say) would take the records after them away.
        const bool damaged = whole || (sized && position < fileSize &&
                                       (!blockBegins(position, fileSize) || blockFollows(position, sco, fileSize)));
        if (streamFailed()) return InitialStreamError;
        if (damaged) return processed ? InitialDamagedBlock : InitialFirstBlockFailed;
        if (sized && position < fileSize) {
          if (!processed) return tornPart();
          fsm->incompleteTail = position;
        } else if (!processed) {
          return InitialFirstBlockFailed;
        }
        return InitialLaterBlockFailed;
      }
      if (size <= 0) {
        if (streamFailed()) return InitialStreamError;
        // Bytes too few for a block key at the end: a block cut short right after it began.
        if (sized && position < fileSize) {
          if (!blockBegins(position, fileSize)) {
            if (streamFailed()) return InitialStreamError;
            return processed ? InitialDamagedBlock : InitialFirstBlockFailed;
          }
          if (!processed) return tornPart();
          fsm->incompleteTail = position;
          return InitialLaterBlockFailed;
        }
        break;
      }
    }
    processed = true;
    // A record block that runs past the end of the file was cut short the same way.
    if (kind == 1 && sized && position + size - shift > fileSize) {
      if (streamFailed()) return InitialStreamError;
      fsm->incompleteTail = position;
      return InitialLaterBlockFailed;
    }
    if (kind == 1) {
      ++records;
      fsm->setRecInfo(records, label.c_str(), 0, position, nullptr);
      if (wantedLabel && label == wantedLabel) wanted_ = records;
    } else if (kind == 0) {
      if (textRecords != 0) return InitialCommonAfterText;
      fsm->setBinaryStartRecord(0);
      fsm->setBinaryInitialRecPos(position);
      common = true;
    }
    position += size - shift;
    notePlace(position);
  }
  if (streamFailed()) return InitialStreamError;
  return processed ? InitialDone : tornPart();
}

bool BinaryInput::headerBegins(long long begin) {
  const std::string_view key = binaryio::BINARY_FILE_KEYWORD[0];
  char head[4];
  const std::size_t n = seek(begin) ? fzel_fread(head, key.size(), input_) : 0;
  return key.starts_with(std::string_view(head, n));
}

bool BinaryInput::blockBegins(long long position, long long fileSize) {
  char head[4];
  const std::size_t want = static_cast<std::size_t>(std::min<long long>(4, fileSize - position));
  if (want == 0 || !seek(position) || fzel_fread(head, want, input_) != want) return false;
  const std::string_view bytes(head, want);
  return std::string_view(binaryio::BINARY_FILE_KEYWORD[2]).starts_with(bytes) ||
         std::string_view(binaryio::BINARY_FILE_KEYWORD[3]).starts_with(bytes);
}

long long BinaryInput::markerStart(long long begin) {
  // The begin marker holds one backslash, its first byte, and ends right before the header.
  char tail[64];
  const long long from = std::max(0LL, begin - static_cast<long long>(sizeof tail));
  // A file cut inside the marker's closing NUL ends before begin: what there is is searched.
  const std::size_t n = seek(from) ? fzel_fread(tail, static_cast<std::size_t>(begin - from), input_) : 0;
  for (std::size_t i = n; i-- > 0;) {
    if (tail[i] == '\\') return from + static_cast<long long>(i);
  }
  return begin;
}

bool BinaryInput::blockFollows(long long position, StructureCacheOperation* sco, long long fileSize) {
  static constexpr char kKeys[2][5] = {"STEP", "COMN"};
  binaryio::BinaryDataManager* binary = sco != nullptr ? sco->getBinaryDataManager() : nullptr;
  for (long long from = position + 1;;) {
    // The first key after from; with the header read, only one whose block is whole counts (the
    // bytes of a key may stand in a label or a value of the block cut short).
    if (!seek(from)) return false;
    std::string window;
    char buffer[8192];
    std::size_t n;
    long long at = -1;
    long long windowStart = from;
    while (at < 0 && (n = fzel_fread(buffer, sizeof buffer, input_)) > 0) {
      window.append(buffer, n);
      for (const char* key : kKeys) {
        const std::size_t hit = window.find(key);
        if (hit != std::string::npos && (at < 0 || windowStart + static_cast<long long>(hit) < at)) {
          at = windowStart + static_cast<long long>(hit);
        }
      }
      const std::size_t keep = window.size() > 3 ? window.size() - 3 : 0;
      windowStart += static_cast<long long>(keep);
      window.erase(0, keep);
    }
    if (at < 0) return false;
    if (binary == nullptr || fileSize < 0) return true;
    int kind = 0;
    std::string label;
    long long size = 0;
    if (seek(at) && binary->binaryCheckData(kind, label, size, nullptr, input_, fileSize) && size > 0) return true;
    if (streamFailed()) return false;
    from = at + 1;
  }
}

bool BinaryInput::checkKept(StructureCacheOperation* sco, long long position, long long fileSize, int& kind,
                            std::string& label, long long& size) {
  if (recorder_ || !keeping_ || keeper_ == nullptr || keeper_->keptBegin() < 0) return false;
  binaryio::BinaryDataManager* binary = sco->getBinaryDataManager();
  if (binary == nullptr) return false;
  for (;;) {
    const std::string& kept = keeper_->keptBytes();
    const long long at = position - keeper_->keptBegin();
    if (at < 0 || at >= static_cast<long long>(kept.size())) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(kept.data()) + at;
    const std::size_t n = kept.size() - static_cast<std::size_t>(at);
    if (binary->binaryCheckHeld(bytes, n, kind, label, size, fileSize)) return true;
    // A block that the file holds whole but the bytes kept not yet: the next bytes are kept first.
    if (!binary->heldBlockGoesOn(bytes, n, fileSize - position) || !keepMore()) return false;
  }
}

bool BinaryInput::keepMore() {
  BinaryKeepingStream* k = kept_;
  if (k == nullptr || k->next < 0 || k->next != keeper_->keptEnd()) return false;
  keepMore_.resize(kKeepBuffer);
  ssize_t got;
  do got = ::pread(k->fd, keepMore_.data(), keepMore_.size(), k->next);
  while (got < 0 && errno == EINTR);
  // A failed read is the stream's to meet and report.
  if (got <= 0) return false;
  keeper_->keepBytes(keepMore_.data(), static_cast<std::size_t>(got));
  k->next += got;
  return keeper_->keptEnd() == k->next;
}

bool BinaryInput::initialReadProcess(StructureCacheOperation* sco, int& kind, std::string& label, long long& size,
                                     int* shift, std::FILE* f, long long fileSize, bool* whole) {
  if (whole) *whole = false;
  if (recorder_) return processBinaryData(sco, kind, label, size, shift, f);
  binaryio::BinaryDataManager* binary = sco->getBinaryDataManager();
  if (binary == nullptr || fileSize < 0) return sco->skipBinaryData(kind, label, size, shift, f);
  // The stream keepFrom made reads the bytes kept where they are: those at its place are the next
  // it reads.
  const unsigned char* ahead = nullptr;
  std::size_t aheadBytes = 0;
  if (keeping_ && f == input_) {
    const std::string& kept = keeper_->keptBytes();
    const long long at = tell() - keeper_->keptBegin();
    if (keeper_->keptBegin() >= 0 && at >= 0 && at < static_cast<long long>(kept.size())) {
      ahead = reinterpret_cast<const unsigned char*>(kept.data()) + at;
      aheadBytes = kept.size() - static_cast<std::size_t>(at);
    }
  }
  return binary->binaryCheckData(kind, label, size, shift, f, fileSize, ahead, aheadBytes, whole);
}

// ---------------------------------------------------------------------------------------------
// Conversion of one block

bool BinaryInput::processBinaryData(StructureCacheOperation* sco, int& kind, std::string& label, long long& size,
                                    int* shift, std::FILE* f) {
  AbstractReadZELRecord* strategy = recorder_;
  MasterCacheMaker* maker = strategy ? strategy->getMaker() : nullptr;
  FileStreamManager* fsm = maker ? maker->fileStream : nullptr;
  if (!sco || !f || !fsm || !strategy->operationDefine()) return false;

  // Record number of this block: one past the records indexed so far; the first block is the
  // common part unless the text already held one.
  const unsigned known = fsm->getRecordIndex()->getRecPosSize();
  unsigned p = 0;
  if (known != 0) {
    p = known + 1;
  } else if (strategy->operatedCommon()) {
    if (strategy->getOperationRecordNumber() == 0 && !strategy->operationCommon()) return false;
    p = 1;
  }
  const unsigned firstBinary = static_cast<unsigned>(strategy->getOperationRecordNumber());
  // From here on the blocks are handled here, not by the strategy's own output.
  if (strategy->alive()) strategy->terminate();

  const char* output = strategy->getStringData();
  if (p < firstBinary) {
    if (!sco->readBinaryData(kind, label, size, shift, f)) return false;
    if (size == 0) return true;
    const unsigned n = kind == 0 ? 0 : std::max(p, 1u);
    const short form = strategy->getConvertType() == 2 ? 2 : 0;
    if ((!text_ && !createTextOutput(output, true)) ||
        !text_->outputTextRecord(n, label.c_str(), fsm, maker->defineCache, sco, nullptr, nullptr, form, nullptr)) {
      // Unlike a damaged block, a block that could not be written fails the whole conversion.
      if (failedWrite_ == 0) failedWrite_ = errno != 0 ? errno : EIO;
      return false;
    }
    return strategy->operationNextRecord();
  }

  destroyTextOutput();
  if (!binary_) {
    if (!createBinaryOutput(output, true)) return false;
    if (!strategy->operationFlag()) {
      // The output has no binary part yet: marker, header and name table come first.
      const long long kept = BinaryOutput::tell(f);
      if (UtilHugeFile::seek(f, static_cast<long long>(fsm->beginBinaryPosition()), SEEK_SET) != 0) return false;
      const bool ok = binary_->outBEGIN() && sco->binaryCopy(binary_->getOutput(), f, nullptr, nullptr, nullptr) &&
                      sco->binaryCopy(binary_->getOutput(), f, nullptr, nullptr, nullptr);
      if (UtilHugeFile::seek(f, kept, SEEK_SET) != 0 || !ok) return false;
    }
  }
  return sco->binaryCopy(binary_->getOutput(), f, &kind, &label, &size);
}

bool BinaryInput::createTextOutput(const char* path, bool append) {
  text_ = std::make_unique<TextZelOutput>(path, append);
  return text_->goodOutStream();
}

bool BinaryInput::createBinaryOutput(const char* path, bool append) {
  binary_ = std::make_unique<BinaryOutput>();
  if (binary_->open(path, append)) return true;
  binary_.reset();
  return false;
}

void BinaryInput::destroyTextOutput() { text_.reset(); }

void BinaryInput::destroyBinaryOutput() { binary_.reset(); }
