// The writers' lock of a data file: an open-file-description lock of one byte, taken without waiting.
#include "zel/util/writer_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "zel/util/checked_io.h"

FzelWriterLock::FzelWriterLock(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    error_ = ENOENT;
    return;
  }
  // A write lock needs a descriptor open for writing; O_NONBLOCK keeps a FIFO put there from hanging.
  do {
    fd_ = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = kFzelWriterLockByte;
  byte.l_len = 1;
  int result = 0;
  do {
    result = fzel_fail_now(FzelCall::lock) ? -1 : fcntl(fd_, F_OFD_SETLK, &byte);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::held;
    return;
  }
  error_ = errno;
  state_ = error_ == EAGAIN || error_ == EACCES ? State::busy : State::failed;
  close(fd_);
  fd_ = -1;
}

FzelWriterLock::~FzelWriterLock() {
  // Closing the only descriptor of the open file lets the lock go.
  if (fd_ >= 0) close(fd_);
}
