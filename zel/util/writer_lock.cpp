// The writers' lock of a data file: an open-file-description lock of one byte, taken without waiting.
#include "zel/util/writer_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "zel/util/checked_io.h"

namespace {

// The files whose last lock's close failed, with its error, until a lock of the file tells it.
std::mutex unreleased_mutex;
std::map<std::string, int> unreleased;

}  // namespace

FzelWriterLock::FzelWriterLock(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    error_ = ENOENT;
    return;
  }
  path_ = path;
  {
    const std::lock_guard<std::mutex> guard(unreleased_mutex);
    const auto found = unreleased.find(path_);
    if (found != unreleased.end()) {
      error_ = found->second;
      state_ = State::unreleased;
      unreleased.erase(found);
      return;
    }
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
  if (fd_ < 0 || close(fd_) == 0) return;
  const int error = errno != 0 ? errno : EIO;
  try {
    const std::lock_guard<std::mutex> guard(unreleased_mutex);
    unreleased[path_] = error;
  } catch (...) {
    // No memory to note it in: the next lock of the file tells what it finds.
  }
}
