// Syncing written files and their folders, replacing a file in one rename, and the scratch entries
// removed at process exit.
#include "zel/util/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// Keeps errno across clean-up calls, so that a caller reports the first failure.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;

 private:
  int saved_;
};

// The data of a file, with the metadata that reading it back needs (its size), or a folder.
bool syncDescriptor(int fd, bool folder = false) {
  // A file system that cannot sync this kind of descriptor has nothing more to write.
  return (folder ? fsync(fd) : fdatasync(fd)) == 0 || errno == EINVAL;
}

std::string folderOf(const char* path) {
  const std::string text = path;
  const std::size_t slash = text.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : text.substr(0, slash);
}

// The scratch entries of the process that registered them: a child made by fork() that exits must
// not remove its parent's entries. Never destroyed, so that it serves until the very end.
struct Scratch {
  pid_t owner = 0;
  std::set<std::string> paths;
};

Scratch& scratch() {
  static Scratch* entries = new Scratch;
  return *entries;
}

void removeScratchAtExit() {
  Scratch& s = scratch();
  if (s.owner != getpid()) return;
  KeepErrno keep;
  // In reverse order the files in a work folder come before the folder itself.
  for (auto it = s.paths.rbegin(); it != s.paths.rend(); ++it) {
    struct stat info {};
    if (lstat(it->c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      rmdir(it->c_str());
    } else {
      unlink(it->c_str());
    }
  }
  s.paths.clear();
}

}  // namespace

bool fzel_sync_stream(std::FILE* stream) {
  if (stream == nullptr) return false;
  return std::fflush(stream) == 0 && syncDescriptor(fileno(stream));
}

bool fzel_sync_path(const char* path) {
  if (path == nullptr) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = syncDescriptor(fd);
  KeepErrno keep;
  close(fd);
  return ok;
}

bool fzel_sync_folder_of(const char* path) {
  if (path == nullptr) return false;
  const int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = syncDescriptor(fd, true);
  KeepErrno keep;
  close(fd);
  return ok;
}

bool fzel_replace_file(const char* temporary, const char* target, bool& folderSynced) {
  folderSynced = false;
  if (temporary == nullptr || target == nullptr) return false;
  if (!fzel_sync_path(temporary) || std::rename(temporary, target) != 0) {
    KeepErrno keep;
    unlink(temporary);
    return false;
  }
  folderSynced = fzel_sync_folder_of(target);
  return true;
}

void fzel_scratch_add(const std::string& path) {
  Scratch& s = scratch();
  if (s.owner != getpid()) {
    // First entry of this process (or of a child after fork): its own list, removed at its exit.
    if (s.owner == 0) std::atexit(removeScratchAtExit);
    s.owner = getpid();
    s.paths.clear();
  }
  s.paths.insert(path);
}

void fzel_scratch_forget(const std::string& path) {
  Scratch& s = scratch();
  if (s.owner == getpid()) s.paths.erase(path);
}

void fzel_scratch_remove(const std::string& path) {
  KeepErrno keep;
  unlink(path.c_str());
  fzel_scratch_forget(path);
}
