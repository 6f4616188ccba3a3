// Buffered descriptor output that stops at its first failed write.
#include "zel/stream/file_out_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Collects output in a buffer, passes it to a file descriptor and stops at the first failed write.
// Characters arrive through overflow and xsputn and leave through writeAll, which on a failure
// calls abandon to record the error and take away the buffer's room. From then on error_ makes
// writing, flushing and seeking fail until the next open. The stream class owns the buffer and
// turns its results into stream state.
FileOutBuffer::FileOutBuffer(std::size_t size) : buffer_(new char[size > 0 ? size : 1]), size_(size > 0 ? size : 1) {
  setp(nullptr, nullptr);
}

// Writes out what is buffered but can't report a failure; call close first to learn of one.
FileOutBuffer::~FileOutBuffer() { close(); }

bool FileOutBuffer::open(const char* path, bool append) {
  close();
  error_ = 0;
  if (path == nullptr) {
    error_ = ENOENT;
    return false;
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  do {
    fd_ = ::open(path, flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  setp(buffer_.get(), buffer_.get() + size_);
  return true;
}

void FileOutBuffer::abandon(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  // No room from here on: every further character goes to overflow, which refuses it.
  setp(buffer_.get(), buffer_.get());
}

bool FileOutBuffer::writeAll(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd_, data, n);
    if (done < 0 && errno == EINTR) continue;
    // A result of 0 makes no progress and would repeat the loop, so it is treated as a full disk.
    if (done <= 0) {
      abandon(done < 0 ? errno : ENOSPC);
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool FileOutBuffer::flushBuffer() {
  if (error_ != 0 || fd_ < 0) return false;
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  if (n > 0 && !writeAll(pbase(), n)) return false;
  setp(buffer_.get(), buffer_.get() + size_);
  return true;
}

FileOutBuffer::int_type FileOutBuffer::overflow(int_type c) {
  if (!flushBuffer()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FileOutBuffer::xsputn(const char* text, std::streamsize n) {
  if (error_ != 0 || fd_ < 0 || n <= 0) return 0;
  std::size_t left = static_cast<std::size_t>(n);
  // With a buffer of 8 holding 3, a text of 20 puts in 5, flushes, and writes the other 15
  // directly; a text of 10 leaves its last 5 in the buffer. After a failure the count returned is
  // below n, which turns the ostream bad.
  std::size_t room = static_cast<std::size_t>(epptr() - pptr());
  if (left <= room) {
    std::memcpy(pptr(), text, left);
    pbump(static_cast<int>(left));
    return n;
  }
  // Fill the buffer and pass it on; a rest as large as the buffer goes to the file directly.
  std::memcpy(pptr(), text, room);
  pbump(static_cast<int>(room));
  text += room;
  left -= room;
  if (!flushBuffer()) return static_cast<std::streamsize>(room);
  if (left >= size_) {
    if (!writeAll(text, left)) return static_cast<std::streamsize>(room);
    return n;
  }
  std::memcpy(pptr(), text, left);
  pbump(static_cast<int>(left));
  return n;
}

int FileOutBuffer::sync() { return fd_ < 0 || flushBuffer() ? 0 : -1; }

FileOutBuffer::pos_type FileOutBuffer::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
  // Buffered bytes belong at the old position, so they go out first; merely asking for the
  // position writes them too.
  if (!flushBuffer()) return pos_type(off_type(-1));
  const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
}

FileOutBuffer::pos_type FileOutBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

bool FileOutBuffer::close() {
  if (fd_ >= 0) {
    // The result is not needed here: a failure stays in error_, and the descriptor must be closed
    // either way.
    flushBuffer();
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    setp(nullptr, nullptr);
  }
  if (error_ != 0) errno = error_;
  return error_ == 0;
}

FileOutStream::FileOutStream(std::size_t bufferSize) : std::ostream(nullptr), buffer_(bufferSize) {
  // The base is built before buffer_, so it starts with null; setting the buffer here also clears
  // the bad state that null caused.
  rdbuf(&buffer_);
}

FileOutStream::FileOutStream(const char* path, bool append, std::size_t bufferSize) : FileOutStream(bufferSize) {
  open(path, append);
}

bool FileOutStream::open(const char* path, bool append) {
  clear();
  if (!buffer_.open(path, append)) {
    setstate(std::ios_base::failbit);
    return false;
  }
  return true;
}

bool FileOutStream::close() {
  const bool ok = buffer_.close() && !bad();
  if (!ok) setstate(std::ios_base::failbit);
  return ok;
}
