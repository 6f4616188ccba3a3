// The lock a writer of a data file holds while it appends to the file, cuts it or puts a new file in
// its place: an advisory lock of the open file (not of the process), so that a record another
// process is still writing is told from one a killed writer left cut short, whose lock went with it.
#pragma once

#include <sys/types.h>

#include <string>

// The one byte the writers lock, far past the end of any file: a run's lock of its files for the
// whole run holds the bytes below it, and the two never meet.
constexpr off_t kFzelWriterLockByte = off_t{1} << 62;

class FzelWriterLock {
 public:
  enum class State { held, busy, failed, unreleased };
  // Takes the lock of the file at path (at the end of its links) without waiting: held, busy while
  // another writer holds it (this process's other opens of the file count as others), failed
  // (no such file, no write access, a file system without locks), or unreleased: the close that
  // let this process's last lock of the file go failed, so what was written under it may not be on
  // the disk, and that lock may still be held; error() tells why. Unreleased is told once.
  explicit FzelWriterLock(const char* path);
  ~FzelWriterLock();
  FzelWriterLock(const FzelWriterLock&) = delete;
  FzelWriterLock& operator=(const FzelWriterLock&) = delete;
  State state() const { return state_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int fd_ = -1;
  State state_ = State::failed;
  int error_ = 0;
};
