// Syncing written files and their folders, replacing a file in one rename, and the scratch entries
// removed at process exit.
#include "zel/util/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <string>

#include "zel/util/checked_io.h"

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
  return (folder ? fzel_fsync(fd) : fzel_fdatasync(fd)) == 0 || errno == EINVAL;
}

std::string folderOf(const char* path) {
  const std::string text = path;
  const std::size_t slash = text.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : text.substr(0, slash);
}

// The scratch entries of the process that registered them, each with the descriptor that holds its
// lock (-1 for none): a child made by fork() that exits must not remove its parent's entries. Never
// destroyed, so that it serves until the very end.
struct Scratch {
  pid_t owner = 0;
  std::map<std::string, int> paths;
  // Entries left by another process that could not be told in use or not (their lock could not be
  // asked for), with the reason: named at exit where they are still there.
  std::map<std::string, int> left;
};

void emptyFolder(int fd);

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
    const char* path = it->first.c_str();
    struct stat info {};
    if (lstat(path, &info) != 0) {
      if (errno == ENOENT) continue;
      // A failed look is no proof that the entry is gone: it is removed as whichever kind it is.
      const int looked = errno;
      if ((fzel_unlink(path) == 0 || errno == ENOENT) || (rmdir(path) == 0 || errno == ENOENT)) continue;
      std::fprintf(stderr, "WARNING: scratch file %s could not be removed: %s\n", path, std::strerror(looked));
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      // A folder taken over may still hold the files of the process that left it.
      if (rmdir(path) != 0 && (errno == ENOTEMPTY || errno == EEXIST)) {
        const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          emptyFolder(fd);
          close(fd);
        }
        if (rmdir(path) != 0 && errno != ENOENT) {
          std::fprintf(stderr, "WARNING: scratch folder %s could not be removed: %s\n", path, std::strerror(errno));
        }
      }
    } else {
      // Tried once more at exit; one that still stays is named, so that nobody wonders where it
      // came from.
      if (fzel_unlink(path) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "WARNING: scratch file %s could not be removed: %s\n", path, std::strerror(errno));
      }
    }
  }
  s.paths.clear();
  for (const auto& [path, error] : s.left) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    std::fprintf(stderr, "WARNING: scratch %s %s of an earlier run is left: it could not be locked: %s\n",
                 S_ISDIR(info.st_mode) ? "folder" : "file", path.c_str(), std::strerror(error));
  }
  s.left.clear();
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

namespace {
FzelReplaceNote lastReplace;
}  // namespace

std::string fzel_link_target(const char* path) {
  namespace fs = std::filesystem;
  fs::path file = path != nullptr ? path : "";
  std::error_code error;
  // As the system follows them: at most 40 links.
  for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(file, error)); ++links) {
    const fs::path target = fs::read_symlink(file, error);
    if (error) break;
    file = target.is_absolute() ? target : (file.parent_path() / target).lexically_normal();
  }
  return file.string();
}

namespace {

FzelBeforeReplace beforeReplace = nullptr;

bool replaceFile(const char* temporary, const char* target, bool& folderSynced, bool synced) {
  folderSynced = false;
  lastReplace = FzelReplaceNote{};
  if (temporary == nullptr || target == nullptr) return false;
  if (!synced && !fzel_sync_path(temporary)) {
    KeepErrno keep;
    fzel_unlink(temporary);
    return false;
  }
  if (beforeReplace != nullptr) {
    KeepErrno keep;
    beforeReplace(temporary, target);
  }
  if (std::rename(temporary, target) != 0) {
    KeepErrno keep;
    fzel_unlink(temporary);
    return false;
  }
  lastReplace.replaced = true;
  folderSynced = fzel_sync_folder_of(target);
  if (!folderSynced) lastReplace.folderError = errno != 0 ? errno : EIO;
  return true;
}

}  // namespace

void fzel_before_replace(FzelBeforeReplace hook) { beforeReplace = hook; }

bool fzel_replace_file(const char* temporary, const char* target, bool& folderSynced) {
  return replaceFile(temporary, target, folderSynced, false);
}

bool fzel_replace_synced_file(const char* temporary, const char* target, bool& folderSynced) {
  return replaceFile(temporary, target, folderSynced, true);
}

void fzel_note_read_back_error(const std::string& why) {
  if (lastReplace.replaced) lastReplace.readBackError = why;
}

const FzelReplaceNote& fzel_replace_note() { return lastReplace; }

FzelReplaceNote fzel_take_replace_note() {
  const FzelReplaceNote note = lastReplace;
  lastReplace = FzelReplaceNote{};
  return note;
}

namespace {

// The entries of this process: its own lists at its first entry (or a child's first after fork),
// seen to at its exit.
Scratch& ownScratch() {
  Scratch& s = scratch();
  if (s.owner != getpid()) {
    if (s.owner == 0) std::atexit(removeScratchAtExit);
    s.owner = getpid();
    s.paths.clear();
    s.left.clear();
  }
  return s;
}

void addScratch(const std::string& path, int fd) {
  Scratch& s = ownScratch();
  const auto [at, added] = s.paths.emplace(path, fd);
  if (!added && at->second != fd) {
    if (at->second >= 0) close(at->second);
    at->second = fd;
  }
}

void noteLeft(const std::string& path, int error) { ownScratch().left[path] = error; }

// Whether the file open on fd is one of this process's scratch entries.
bool ownEntry(int fd) {
  const Scratch& s = scratch();
  struct stat opened {};
  if (s.owner != getpid() || fstat(fd, &opened) != 0) return false;
  for (const auto& [path, held] : s.paths) {
    struct stat entry {};
    if (held >= 0 && fstat(held, &entry) == 0 && entry.st_dev == opened.st_dev && entry.st_ino == opened.st_ino)
      return true;
  }
  return false;
}

// Deletes the files in the folder open on fd; subfolders stay.
void emptyFolder(int fd) {
  const int listed = dup(fd);
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    if (listed >= 0) close(listed);
    return;
  }
  while (const dirent* entry = readdir(dir)) unlinkat(fd, entry->d_name, 0);
  closedir(dir);
}

}  // namespace

void fzel_scratch_add(const std::string& path) { addScratch(path, -1); }

int fzel_scratch_claim(const std::string& path, bool folder) {
  bool made = false;
  int fd = -1;
  if (folder) {
    made = mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return -1;
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    made = fd >= 0;
    if (!made && errno != EEXIST) return -1;
    if (!made) fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    if (!made) return 0;
    KeepErrno keep;
    if (folder) rmdir(path.c_str());
    return -1;
  }
  // An entry of this process, under any name, is in use, locked or not (a lock that failed to be
  // taken leaves it unlocked): taking it over would empty the file that holds a new data file's
  // first text.
  if (!made && ownEntry(fd)) {
    close(fd);
    return 0;
  }
  // A live process holds the lock of each of its entries. An entry made just now whose lock another
  // process took first has been taken over by that one; a file system without locks keeps the new
  // entry unlocked (nobody can take it over then).
  if (fzel_flock(fd, LOCK_EX | LOCK_NB) != 0 && (!made || errno == EWOULDBLOCK)) {
    if (!made && errno != EWOULDBLOCK) noteLeft(path, errno);
    close(fd);
    return 0;
  }
  // Only the entry still under path, of this user and of the kind asked for, is ours to take: not
  // one renamed away or removed while it was locked here.
  struct stat held {};
  struct stat named {};
  const bool looked = fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0;
  if (!looked && made) {
    // The entry made just now, still locked here, can not be told ours: it goes again rather than
    // stay behind unregistered (one that can not be removed is left to the exit, which names it).
    close(fd);
    if ((folder ? rmdir(path.c_str()) : fzel_unlink(path.c_str())) != 0 && errno != ENOENT) addScratch(path, -1);
    return 0;
  }
  const bool same = looked && held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
                    held.st_uid == geteuid() && (folder ? S_ISDIR(held.st_mode) : S_ISREG(held.st_mode));
  if (!same || (!made && !folder && ftruncate(fd, 0) != 0)) {
    close(fd);
    return 0;
  }
  if (!made && folder) emptyFolder(fd);
  addScratch(path, fd);
  return 1;
}

void fzel_scratch_forget(const std::string& path) {
  Scratch& s = scratch();
  if (s.owner != getpid()) return;
  const auto at = s.paths.find(path);
  if (at == s.paths.end()) return;
  if (at->second >= 0) {
    KeepErrno keep;
    close(at->second);
  }
  s.paths.erase(at);
}

void fzel_scratch_remove(const std::string& path) {
  KeepErrno keep;
  // One that can not be removed now stays registered: the exit tries again, and names it when that
  // fails too.
  if (fzel_unlink(path.c_str()) != 0 && errno != ENOENT) return;
  fzel_scratch_forget(path);
}
