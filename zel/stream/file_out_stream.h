// An output file over a descriptor with a buffer of its own. Its first failed write ends all output:
// nothing more goes to the file or into the buffer, the stream turns bad, and error() keeps the
// errno of that write. (The standard file stream, after a failed write, goes on putting characters
// into a buffer handed to it, past its end, inside the uninstrumented C++ library where no sanitizer
// sees it; here every byte is put by this code.)
#pragma once
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>

class FileOutBuffer : public std::streambuf {
 public:
  explicit FileOutBuffer(std::size_t size);
  FileOutBuffer(const FileOutBuffer&) = delete;
  FileOutBuffer& operator=(const FileOutBuffer&) = delete;
  ~FileOutBuffer() override;

  // Opens path for writing, truncated, or for appending at its end.
  bool open(const char* path, bool append);
  // Writes what is buffered and closes; false when a write or the close failed. errno is the error.
  bool close();
  bool isOpen() const { return fd_ >= 0; }
  // The errno of the first failed write, open or close; 0 while none failed.
  int error() const { return error_; }
  // Ends the output as a failed write with error would: what is buffered is dropped, unwritten.
  void abandon(int error);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize n) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool flushBuffer();
  bool writeAll(const char* data, std::size_t n);

  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  int fd_ = -1;
  int error_ = 0;
};

class FileOutStream : public std::ostream {
 public:
  explicit FileOutStream(std::size_t bufferSize = kDefaultBuffer);
  FileOutStream(const char* path, bool append, std::size_t bufferSize = kDefaultBuffer);

  bool open(const char* path, bool append);
  // Flushes and closes; false (and the stream failed) when anything written was not written whole.
  bool close();
  bool isOpen() const { return buffer_.isOpen(); }
  int error() const { return buffer_.error(); }
  void abandon(int error) {
    buffer_.abandon(error);
    setstate(std::ios_base::badbit);
  }

  static constexpr std::size_t kDefaultBuffer = 1 << 16;

 private:
  FileOutBuffer buffer_;
};
