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
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/io/run_files.h"
#include "zel/util/durable_file.h"
#include "zel/util/writer_lock.h"

std::string Run_lock_file(const char* path) {
  // Beside the file the run writes: through a link, also one that leads to no file yet.
  return Real_file(path) + ".lock";
}

namespace {

// Lock files of killed runs that this run holds, removed at its exit once it goes on.
std::vector<std::string> taken_over;

// The files of Lock_run_file, as named there, and the descriptor that holds the lock of the file
// under that name (-1 while there is none).
std::map<std::string, int> data_locks;

// Tries of a call that a signal interrupted, and of a lock file that other runs keep replacing.
constexpr int kTries = 64;

// Set once this process holds its locks: a lock seen then is its own.
bool locks_taken = false;

}  // namespace

void Refuse_in_use(const char* path) {
  std::fprintf(stderr, "%s is in use by another run\n", path);
  std::fflush(stderr);
  std::exit(1);
}

namespace {

// A run that can not hold its lock does not go on: another run on the file would go unnoticed.
[[noreturn]] void cannot_lock(const char* path, const std::string& name, int error) {
  std::fprintf(stderr, "%s can not be locked: %s: %s\n", path, name.c_str(), std::strerror(error));
  std::fflush(stderr);
  std::exit(1);
}

[[noreturn]] void not_a_lock(const char* path, const std::string& name, const char* what) {
  std::fprintf(stderr, "%s can not be locked: %s is there and is no lock file (%s); move it away\n", path,
               name.c_str(), what);
  std::fflush(stderr);
  std::exit(1);
}

// A write lock of the whole file: the one a run takes, and the one asked about. It stops below the
// byte the library's writers lock while they append to or replace a data file, which the run's own
// saves take as well.
struct flock whole_file() {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_len = kFzelWriterLockByte;
  return whole;
}

// Whether a process holds a lock of the file at name, which this user can only read (a lock file
// that another user's run left or holds): a lock is asked for on a file open for writing only.
bool held_by_another(const std::string& name, int follow = O_NOFOLLOW) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | follow | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock whole = whole_file();
  const bool held = fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace

bool Run_file_in_use(const char* path) { return !locks_taken && held_by_another(Run_lock_file(path)); }

namespace {

// Opens the lock file `name`: made anew, or one a run left there (a kill), which is an empty
// regular file of one link. Anything else there is a file of the user's, which the run neither
// locks nor removes at its end. A lock file that can not be made or opened for writing ends the
// run. `made` tells whether this run made it; -1 when other runs kept replacing it.
int open_lock_file(const char* path, const std::string& name, bool& made) {
  bool interrupted = false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    made = true;
    const int fresh = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fresh >= 0) return fresh;
    if ((interrupted = errno == EINTR)) continue;
    if (errno != EEXIST) cannot_lock(path, name, errno);
    made = false;
    struct stat there {};
    if (lstat(name.c_str(), &there) != 0) {
      if ((interrupted = errno == EINTR) || errno == ENOENT) continue;  // removed by its holder meanwhile
      cannot_lock(path, name, errno);
    }
    if (!S_ISREG(there.st_mode)) not_a_lock(path, name, "not a regular file");
    const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if ((interrupted = errno == EINTR) || errno == ENOENT) continue;
      const int error = errno;
      if (held_by_another(name)) Refuse_in_use(path);
      cannot_lock(path, name, error);
    }
    struct stat held {};
    if (fstat(fd, &held) != 0) {
      const int error = errno;
      close(fd);
      cannot_lock(path, name, error);
    }
    if (held.st_size != 0 || held.st_nlink != 1) {
      close(fd);
      not_a_lock(path, name, held.st_size != 0 ? "it holds data" : "it has other links");
    }
    return fd;
  }
  if (interrupted) cannot_lock(path, name, EINTR);
  return -1;
}

// A lock of the whole open file, asked for again when a signal interrupts the call; errno tells
// why it was not taken.
bool lock_whole(int fd) {
  struct flock whole = whole_file();
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    if (errno != EINTR) return false;
  }
  return false;
}

// The file itself, locked as well while it is there: a hard link of it is another name, and so
// another lock file, for the same file. Held open until the process ends. A file the run may not
// open for writing is left to the checks of the files it writes (a restart file is replaced, not
// written); any other failure ends the run.
void lock_data_file(const char* path) {
  struct stat named {};
  if (stat(path, &named) != 0) {
    if (errno == ENOENT) return;
    cannot_lock(path, path, errno);
  }
  // Opening a device or pipe may do something of its own.
  if (!S_ISREG(named.st_mode)) return;
  int fd = -1;
  for (int attempt = 0; attempt < kTries && fd < 0; ++attempt) {
    fd = open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 || errno == EINTR) continue;
    if (errno == ENOENT || errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) return;
    cannot_lock(path, path, errno);
  }
  if (fd < 0) cannot_lock(path, path, EINTR);
  struct stat info {};
  if (fstat(fd, &info) != 0) cannot_lock(path, path, errno);
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return;
  }
  if (!lock_whole(fd)) {
    const int error = errno;
    close(fd);
    if (error == EACCES || error == EAGAIN) Refuse_in_use(path);
    cannot_lock(path, path, error);
  }
  int& held = data_locks[path];
  if (held >= 0) close(held);
  held = fd;
}

// Locks of files that a save is replacing, held until the new file under the name is locked:
// the name is never without the lock.
std::vector<std::pair<std::string, int>> retired_locks;  // {file as named in data_locks, descriptor}

// Whether target names the file of Lock_run_file at path that held locks: the same file where it
// is there, the same place in the same folder where it is yet to be made.
bool names_locked_file(const std::string& path, int held, const char* target) {
  struct stat named {};
  struct stat locked {};
  if (held >= 0) {
    return stat(target, &named) == 0 && fstat(held, &locked) == 0 && locked.st_dev == named.st_dev &&
           locked.st_ino == named.st_ino;
  }
  std::error_code error;
  const std::filesystem::path a = std::filesystem::weakly_canonical(std::filesystem::absolute(Real_file(path.c_str())), error);
  if (error) return false;
  const std::filesystem::path b = std::filesystem::weakly_canonical(std::filesystem::absolute(target), error);
  return !error && a == b;
}

// Takes the lock of a run file on the new file that a save is about to rename over it: the old
// file stays locked until the new one is, under the name throughout. A new file that can not be
// locked here is locked once it is in place (Lock_saved_run_file).
void lock_replacement(const char* temporary, const char* target) {
  for (auto& [path, held] : data_locks) {
    if (!names_locked_file(path, held, target)) continue;
    const int fd = open(temporary, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    if (!lock_whole(fd)) {
      close(fd);
      return;
    }
    if (held >= 0) retired_locks.emplace_back(path, held);
    held = fd;
    return;
  }
}

}  // namespace

void Lock_run_file(const char* path) {
  fzel_before_replace(lock_replacement);
  data_locks.emplace(path, -1);
  const std::string name = Run_lock_file(path);
  // A lock file that its holder removed after another process opened it is not the lock any more:
  // the lock is taken again on the file under the name.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    bool made = false;
    const int fd = open_lock_file(path, name, made);
    if (fd < 0) break;
    // A lock of the open file: no other open and close of the file in this process releases it.
    if (!lock_whole(fd)) {
      const int error = errno;
      close(fd);
      if (error == EACCES || error == EAGAIN) Refuse_in_use(path);
      // A lock file that locks nothing is not left behind by the run that made it.
      if (made) unlink(name.c_str());
      cannot_lock(path, name, error);
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) != 0 || (stat(name.c_str(), &named) != 0 && errno != ENOENT && errno != EINTR)) {
      const int error = errno;
      if (made) unlink(name.c_str());
      cannot_lock(path, name, error);
    }
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      // Held until the process ends. A lock file made by this run goes at its exit; one taken over
      // from a killed run only once the run goes on (Run_locks_taken): a refused run leaves it.
      if (made) {
        fzel_scratch_add(name);
      } else {
        taken_over.push_back(name);
      }
      lock_data_file(path);
      locks_taken = true;
      return;
    }
    close(fd);
  }
  Refuse_in_use(path);
}

void Lock_saved_run_file(const char* path) {
  const auto file = data_locks.find(path);
  if (file == data_locks.end()) return;
  struct stat named {};
  struct stat locked {};
  // A file that can not be looked at is left as it is locked: a second lock of the same file here
  // would take this run for another one.
  if (stat(path, &named) != 0 || (file->second >= 0 && fstat(file->second, &locked) != 0)) return;
  const auto locks_named = [&named](int fd) {
    struct stat held {};
    return fd >= 0 && fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  };
  // A replacement that did not take place leaves the old file under the name, still locked.
  for (auto& [name, fd] : retired_locks) {
    if (name == file->first && !locks_named(file->second) && locks_named(fd)) std::swap(file->second, fd);
  }
  // The locks of the files this one replaced go, before the file under the name is locked anew
  // where it is not yet: this process's own lock of it would refuse a second one.
  std::erase_if(retired_locks, [&](const std::pair<std::string, int>& retired) {
    if (retired.first != file->first) return false;
    close(retired.second);
    return true;
  });
  if (!locks_named(file->second)) lock_data_file(path);
}

void Check_run_file_free(const char* path) {
  if (held_by_another(Run_lock_file(path))) Refuse_in_use(path);
  // Opening a device or pipe may do something of its own.
  struct stat named {};
  if (stat(path, &named) == 0 && S_ISREG(named.st_mode) && held_by_another(path, 0)) Refuse_in_use(path);
}

void Run_locks_taken() {
  for (const std::string& name : taken_over) fzel_scratch_add(name);
  taken_over.clear();
}
