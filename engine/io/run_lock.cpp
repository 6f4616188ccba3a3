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

// One lock file for each file, however it is named: beside the file the name resolves to.
std::string lock_path(const char* path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return (error ? std::string(path) : resolved.string()) + ".lock";
}

[[noreturn]] void refuse(const char* path) {
  std::fprintf(stderr, "%s is in use by another run\n", path);
  std::exit(1);
}

}  // namespace

void Lock_run_file(const char* path) {
  const std::string name = lock_path(path);
  // A lock file that its holder removed after another process opened it is not the lock any more:
  // the lock is taken again on the file under the name.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // A folder the run can not write in is refused by the checks of the files it writes.
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return;
    // A lock of the open file: no other open and close of the file in this process releases it.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
      const int error = errno;
      close(fd);
      if (error == EACCES || error == EAGAIN) refuse(path);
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
      return;
    }
    close(fd);
  }
  refuse(path);
}
