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

#include "engine/io/run_files.h"
#include "zel/util/durable_file.h"

std::string Run_lock_file(const char* path) {
  // Beside the file the run writes: through a link, also one that leads to no file yet.
  return Real_file(path) + ".lock";
}

namespace {

// Set once this process holds its locks: a lock seen then is its own.
bool locks_taken = false;

}  // namespace

void Refuse_in_use(const char* path) {
  std::fprintf(stderr, "%s is in use by another run\n", path);
  std::exit(1);
}

bool Run_file_in_use(const char* path) {
  if (locks_taken) return false;
  const int fd = open(Run_lock_file(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

namespace {

[[noreturn]] void refuse(const char* path) { Refuse_in_use(path); }

[[noreturn]] void not_a_lock(const char* path, const std::string& name, const char* what) {
  std::fprintf(stderr, "%s can not be locked: %s is there and is no lock file (%s); move it away\n", path,
               name.c_str(), what);
  std::exit(1);
}

// Opens the lock file `name`: made anew, or one a run left there (a kill), which is an empty
// regular file of one link. Anything else there is a file of the user's, which the run neither
// locks nor removes at its end. -1 when no file can be made (the folder's checks tell why).
// `made` tells whether this run made it.
int open_lock_file(const char* path, const std::string& name, bool& made) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    made = true;
    const int fresh = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fresh >= 0 || errno != EEXIST) return fresh;
    made = false;
    struct stat there {};
    if (lstat(name.c_str(), &there) != 0) {
      if (errno == ENOENT) continue;  // removed by its holder meanwhile
      return -1;
    }
    if (!S_ISREG(there.st_mode)) not_a_lock(path, name, "not a regular file");
    const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    struct stat held {};
    if (fstat(fd, &held) == 0 && (held.st_size != 0 || held.st_nlink != 1)) {
      close(fd);
      not_a_lock(path, name, held.st_size != 0 ? "it holds data" : "it has other links");
    }
    return fd;
  }
  return -1;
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

void Lock_run_file(const char* path) {
  const std::string name = Run_lock_file(path);
  // A lock file that its holder removed after another process opened it is not the lock any more:
  // the lock is taken again on the file under the name.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // A folder the run can not write in is refused by the checks of the files it writes.
    bool made = false;
    const int fd = open_lock_file(path, name, made);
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
      locks_taken = true;
      return;
    }
    close(fd);
  }
  refuse(path);
}
