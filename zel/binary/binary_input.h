// Input file of the binary part: reads single blocks into a structure cache for the text reader,
// scans the whole binary part once to index its records, and during a conversion hands each block
// to the record-reading strategy, turning it into text or copying it in binary form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zel/binary/binary_file_info.h"

class AbstractReadZELRecord;
struct BinaryKeepingStream;
class BinaryOutput;
class FileStreamManager;
class StructureCacheOperation;
class TextZelOutput;

class BinaryInput {
 public:
  // Results of readBinaryInitial.
  enum InitialResult {
    InitialDone = 0,
    InitialLaterBlockFailed = 1,
    InitialStreamError = 2,
    InitialFirstBlockFailed = -1,
    // A block that does not read as one, with a whole block after it: the file is damaged.
    InitialDamagedBlock = -2,
    InitialCommonAfterText = -9,
    InitialHeaderRefused = -99,
    InitialNoBinaryPart = -999,
  };

  BinaryInput();
  BinaryInput(const BinaryInput&) = delete;
  BinaryInput& operator=(const BinaryInput&) = delete;
  ~BinaryInput();

  // "r"; null for a null path or a failed open. Given the bytes of the one block to be read, the
  // stream buffers that many, so that the read takes the block's bytes from the file and no more.
  std::FILE* open(const char* path, std::int64_t blockBytes = 0);
  // A stream over bytes held in memory (bytes stays alive and unchanged while it is open): the
  // block that begins at byte at of the file, read from it already. Null when it can not be made.
  std::FILE* openBlock(std::string& bytes, std::int64_t at);
  void close();
  bool eof() const;
  long long tell() const;
  bool seek(long long position);
  long long seekEnd();
  std::FILE* getStream() const { return input_; }
  // The initial scan's reads of the blocks after the header go on through a stream that hands the
  // bytes it reads to keeper (FileStreamManager::keepBytes) where they follow the bytes it keeps
  // already, so that the reads of the records after the open take them from memory.
  void keepFor(FileStreamManager* keeper) { keeper_ = keeper; }

  // With a strategy, the initial scan converts each block instead of skipping it.
  void setRecorder(AbstractReadZELRecord* recorder) { recorder_ = recorder; }
  // The error of the first seek or read of the stream that failed (a failed call, not the end of
  // the file); 0 when none did.
  int failedCall() const { return failedCall_; }
  // The error of the first write of a converted block that failed; 0 when none did.
  int failedWrite() const { return failedWrite_; }
  // Record number whose label the initial scan was asked for; 0 when none matched.
  unsigned getWantedRecord() const { return wanted_; }

  // One block into the cache: the info's position, or the common part's for record 0. A stream
  // opened here is closed again.
  bool readBinaryRecord(BinaryFileInfo& info, FileStreamManager* fsm, StructureCacheOperation* sco);
  // A record of the file stream's data file, placed by its record index.
  bool readBinaryRecord(unsigned record, FileStreamManager* fsm, StructureCacheOperation* sco);

  // Reads the header and walks every block once, indexing the records (InitialResult codes).
  int readBinaryInitial(unsigned textRecords, FileStreamManager* fsm, StructureCacheOperation* sco,
                        unsigned& records, bool& common, const char* wantedLabel, bool headerOnly);
  // One block of the scan: converted for a strategy, else passed over with its framing checked
  // (fileSize the stream's length; -1 when not known: only passed over). whole: whether a checked
  // block's bytes were all in the stream.
  bool initialReadProcess(StructureCacheOperation* sco, int& kind, std::string& label, long long& size, int* shift,
                          std::FILE* f, long long fileSize = -1, bool* whole = nullptr);
  // The block at position of the scan checked from the bytes kept, with no read of the stream,
  // when they hold it whole with a plain header and it passes; false otherwise (the stream's read
  // of it then says what it is).
  bool checkKept(StructureCacheOperation* sco, long long position, long long fileSize, int& kind, std::string& label,
                 long long& size);
  // Converts one block for the strategy: text while its record number is below the strategy's
  // first binary record, a binary copy from there on.
  bool processBinaryData(StructureCacheOperation* sco, int& kind, std::string& label, long long& size, int* shift,
                         std::FILE* f);

  bool createTextOutput(const char* path, bool append);
  bool createBinaryOutput(const char* path, bool append);
  void destroyTextOutput();
  void destroyBinaryOutput();

 private:
  // Whether another record block comes after the block at position: its key, and with sco given
  // (the header read) and fileSize known, a whole block behind it (the file position moves).
  bool blockFollows(long long position, StructureCacheOperation* sco, long long fileSize);
  // Whether the bytes at begin are the header's key or the start of it (the file position moves).
  bool headerBegins(long long begin);
  // Whether the bytes from position to the end of the file begin as a block being written: a block
  // key, or the start of one the end cuts (the file position moves).
  bool blockBegins(long long position, long long fileSize);
  // Offset of the binary begin marker that ends right before the header at begin (the file
  // position moves).
  long long markerStart(long long begin);
  // Notes a stream that hit a read error; true when a seek or read of it failed so far.
  bool streamFailed();
  std::FILE* input_ = nullptr;
  std::string path_;  // the file input_ was opened on by its path
  FileStreamManager* keeper_ = nullptr;
  // Places input_, a stream on path_, at position through a stream that keeps what it reads.
  bool keepFrom(long long position);
  bool keeping_ = false;  // input_ is the stream keepFrom made: it reads the keeper's bytes where it holds them
  BinaryKeepingStream* kept_ = nullptr;  // the place of that stream's reads, owned by the stream
  // Reads the file's next bytes after those kept onto them, as the stream's read would; false when
  // none were kept.
  bool keepMore();
  std::vector<char> keepMore_;
  static constexpr std::size_t kKeepBuffer = std::size_t{1} << 16;
  std::vector<char> keepBuffer_;  // the buffer of the stream keepFrom made
  // The stream's buffer while one block is read: the block's size, so that the read takes the
  // block's bytes from the file and no more.
  std::vector<char> blockBuffer_;
  bool unread_ = false;  // opened, nothing read or placed through the stream yet
  // For a stream over a block in memory (openBlock): where the block lies in the file, and its
  // length; blockLength_ is -1 for a stream on a file.
  long long blockAt_ = 0;
  long long blockLength_ = -1;
  int failedCall_ = 0;
  int failedWrite_ = 0;
  unsigned wanted_ = 0;
  AbstractReadZELRecord* recorder_ = nullptr;
  std::unique_ptr<TextZelOutput> text_;
  std::unique_ptr<BinaryOutput> binary_;
};
