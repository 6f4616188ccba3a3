// Text output of whole records, inline or divided.
#include "zel/stream/text_zel_output.h"

#include <cerrno>
#include <cstdio>

#include "zel/stream/cache_output.h"
#include "zel/stream/divided_records.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/util/file_utility.h"
#include "zel/util/string_helpers.h"

// Sends records to one main stream through a writer object made anew for each record. A divided
// record takes a longer path: its file name is built, a stub goes into the main stream, the values
// go into the record file, and then the stub is flushed. A file must be open before a record is
// written. errno is carried across cleanup so that the caller can read the cause of a failure.
TextZelOutput::TextZelOutput() = default;

TextZelOutput::TextZelOutput(const char* path, bool append) { open(path, append); }

TextZelOutput::~TextZelOutput() { close(); }

std::ostream* TextZelOutput::open(const char* path, bool append) {
  // Runs even for a null path. The result is not passed on, so call close() first when it matters.
  close();
  if (path == nullptr) return nullptr;
  // A large buffer, so that a record of millions of values reaches the file in few writes.
  constexpr std::size_t kBufferSize = 1 << 18;
  stream_ = std::make_unique<FileOutStream>(kBufferSize);
  if (!stream_->open(path, append)) return nullptr;
  if (append) stream_->seekp(0, std::ios_base::end);
  return stream_->good() ? stream_.get() : nullptr;
}

bool TextZelOutput::close() {
  // Having no stream counts as success, so closing twice does no harm.
  if (!stream_) return true;
  const bool ok = stream_->close();
  // Saved because destroying the stream may change errno.
  const int error = errno;
  stream_.reset();
  errno = error;
  return ok;
}

bool TextZelOutput::seek(std::int64_t position) {
  if (!stream_) return false;
  stream_->seekp(static_cast<std::streamoff>(position), std::ios_base::beg);
  return stream_->good();
}

std::int64_t TextZelOutput::tell() {
  if (!stream_) return -1;
  return static_cast<std::int64_t>(stream_->tellp());
}

bool fcmgr_make_divided_record_file_name(std::string& directory, std::string& path, std::string& name,
                                         unsigned n, const char* file) {
  if (!fcache_make_output_directory(file, "directory", directory)) return false;
  if (!fcache_make_record_divide_filename(name, directory.c_str(), n, false)) return false;
  futl_makepath(directory.c_str(), name.c_str(), path);
  return true;
}

bool TextZelOutput::outputTextRecord(unsigned n, const char* label, FileStreamManager* fsm, DefineCache* defs,
                                     StructureCacheOperation* sco, const char* path, int* lines, short kind,
                                     std::string* recordFile) {
  if (!goodOutStream()) return false;
  writer_ = std::make_unique<ZEL_WRITE_CLASS>(fsm, defs, sco);
  writer_->setStream(stream_.get());
  const bool divided = fsm != nullptr && fsm->isDividedRecord();
  bool result;
  // In divided mode, kind 2 with n = 5 makes a stub and a record file, while n = 0 gives data
  // lines alone. Without divided mode, kinds 1 and 2 both write the full record.
  if ((kind != 1 && kind != 2) || !divided) {
    result = writer_->outData(n, path, lines, label);
  } else if (kind == 1 || n == 0) {
    result = writer_->outDataNoRec(n, path, lines);
  } else {
    std::string directory;
    std::string filePath;
    std::string name;
    if (!fcmgr_make_divided_record_file_name(directory, filePath, name, n, fsm->getOutputFile())) return false;
    if (recordFile != nullptr) *recordFile = name;
    const int state = fcache_directory(directory.c_str());
    if (state == 0) {
      fcache_dir_create(directory.c_str(), 0777);
    } else if (state != 2) {
      std::fprintf(stderr, "Can not create directory:%s\n", directory.c_str());
      return false;
    }
    // The stub: blank line, record line, link line, end-record line.
    CacheDataController stub(n, fsm, nullptr, nullptr, nullptr, 2);
    if (label != nullptr) stub.setLabel(label);
    stub.setHeaderTailDataLine(false);
    stub.createFormat(stream_.get());
    stub.command();
    stub.head();
    stub.link(name.c_str());
    stub.tail();
    if (lines != nullptr) *lines = stub.getLineNumber();
    // Asked before the body is opened, since opening creates the file; a file that was there
    // earlier is not removed on failure.
    const bool existed = fcache_file_exist(filePath.c_str()) == 1;
    FileOutStream body(filePath.c_str(), false);
    if (body.good()) {
      writer_->pushStream(&body);
      // Null for the line count: *lines already holds the stub's, and the body adds no lines to
      // the main file.
      result = writer_->outDataNoRec(n, path, nullptr);
      writer_->popStream();
    } else {
      result = false;
    }
    // close() stands first so that it runs even after a failed write.
    result = body.close() && result;
    if (result) {
      // The link reaches the file only once the record file is whole.
      stream_->flush();
      result = stream_->good();
    } else {
      stream_->abandon(errno);
    }
    if (!result && !existed) {
      // No record file is left behind for a link that was not written.
      const int error = errno;
      std::remove(filePath.c_str());
      errno = error;
    }
  }
  const int error = errno;
  stream_->flush();
  if (!stream_->good()) {
    // The main stream's own error, when it has one, replaces whatever errno the flush left.
    if (stream_->error() != 0) errno = stream_->error();
    return false;
  }
  errno = error;
  return result;
}
