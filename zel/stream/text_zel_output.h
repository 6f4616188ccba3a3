// An output text file that receives whole records in the ZEL text form; in divided-record mode a
// record's values go to a file of their own and the main file receives a stub with a link line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "zel/stream/file_out_stream.h"

class DefineCache;
class FileStreamManager;
class StructureCacheOperation;
class ZEL_WRITE_CLASS;

class TextZelOutput {
 public:
  TextZelOutput();
  TextZelOutput(const char* path, bool append);
  TextZelOutput(const TextZelOutput&) = delete;
  TextZelOutput& operator=(const TextZelOutput&) = delete;
  ~TextZelOutput();

  // Opens path for appending (at its end) or for writing (truncated); the stream when good.
  std::ostream* open(const char* path, bool append);
  // Writes what is buffered and closes; false when any write failed (errno tells why).
  bool close();
  bool goodOutStream() const { return stream_ != nullptr && stream_->good(); }
  std::ostream* getOutStream() { return stream_.get(); }
  bool seek(std::int64_t position);
  std::int64_t tell();
  // Writes record n (0 the common part), or only the data below path. Kind 1 writes the data lines
  // without record lines; kind 2 in divided mode writes a link stub here and the data into the
  // record file; anything else writes the full record.
  bool outputTextRecord(unsigned n, const char* label, FileStreamManager* fsm, DefineCache* defs,
                        StructureCacheOperation* sco, const char* path, int* lines, short kind,
                        std::string* recordFile);

 private:
  std::unique_ptr<FileOutStream> stream_;
  std::unique_ptr<ZEL_WRITE_CLASS> writer_;
};

bool fcmgr_make_divided_record_file_name(std::string& directory, std::string& path, std::string& name,
                                         unsigned n, const char* file);
