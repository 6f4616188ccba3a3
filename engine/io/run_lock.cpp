// Lock files of the output and restart files.
#include "engine/io/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "zel/util/durable_file.h"

namespace {

[[noreturn]] void refuse(const char* path) {
  std::fprintf(stderr, "%s is in use by another run\n", path);
  std::exit(1);
}

// A lock of the whole open file; errno tells why it was not taken.
bool lock_whole(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// The file itself, locked as well while it is there: a hard link of it is another name, and so
// another lock file, for the same file. Held open until the process ends; a file the run can not
// open for writing is left to the checks of the files it writes.
void lock_data_file(const char* path) {
  struct stat named {};
  // Opening a device or pipe may do something of its own.
  if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return;
  const int fd = open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return;
  }
  if (!lock_whole(fd)) {
    const int error = errno;
    close(fd);
    if (error == EACCES || error == EAGAIN) refuse(path);
  }
}

}  // namespace

std::string Run_lock_path(const char* path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return (error ? std::string(path) : resolved.string()) + ".lock";
}

void Lock_run_file(const char* path) {
  const std::string name = Run_lock_path(path);
  // A lock file that its holder removed after another process opened it is not the lock any more:
  // the lock is taken again on the file under the name.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // A folder the run can not write in is refused by the checks of the files it writes.
    // Made here (not left by a run that was killed) when the exclusive create succeeds.
    bool made = true;
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return;
    // A lock of the open file: no other open and close of the file in this process releases it.
    if (!lock_whole(fd)) {
      const int error = errno;
      close(fd);
      if (error == EACCES || error == EAGAIN) refuse(path);
      // A lock file that locks nothing is not left behind by the run that made it.
      if (made) unlink(name.c_str());
      std::fprintf(stderr, "WARNING: %s can not be locked (%s): another run on it would go unnoticed\n", path,
                   std::strerror(error));
      return;
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      // Held until the process ends; the file goes at its exit.
      fzel_scratch_add(name);
      lock_data_file(path);
      return;
    }
    close(fd);
  }
  refuse(path);
}
