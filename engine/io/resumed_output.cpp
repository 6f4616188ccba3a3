// The output of a resumed run as it was before the run: noted before the run first changes it, and
// put back when the run diverges, so that a failed resume changes no file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/io/data_output.h"
#include "engine/io/run_files.h"
#include "engine/parameters.h"
#include "zel/util/durable_file.h"

namespace {

struct Noted_output {
  bool noted = false;
  std::string path;  // the output file, at the end of its links
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  mode_t mode = 0;
  // The file as it was, open for reading: its bytes outlive a save that puts a new file in its place.
  int kept = -1;
  // The bytes from `tail_at` on, kept before a cut in place took them off (none: tail_at < 0).
  off_t tail_at = -1;
  std::string tail;
  bool cut = false;  // a cut in place took records off it
} noted;

// A scratch file of this process beside the output (removed at exit unless renamed away), or empty.
std::string claim_scratch() {
  for (int i = 0; i < 1000; ++i) {
    std::string candidate = noted.path + "zeltmp" + std::to_string(i) + "~";
    const int claimed = fzel_scratch_claim(candidate, false);
    if (claimed == 1) return candidate;
    if (claimed < 0) return {};
  }
  errno = EEXIST;
  return {};
}

// The noted file's bytes, as they were, into a scratch file beside it, synced; its name, or empty
// (errno tells why).
std::string copy_of_noted() {
  const std::string copy = claim_scratch();
  if (copy.empty()) return copy;
  const int out = open(copy.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool done = out >= 0 && fchmod(out, noted.mode) == 0;
  char buffer[1 << 16];
  for (off_t at = 0; done && at < noted.size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(noted.size - at, sizeof buffer));
    const ssize_t got = pread(noted.kept, buffer, want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      done = false;
      break;
    }
    for (ssize_t put = 0; done && put < got;) {
      const ssize_t wrote = write(out, buffer + put, static_cast<std::size_t>(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      done = wrote > 0;
      put += wrote > 0 ? wrote : 0;
    }
    at += got;
  }
  done = done && fsync(out) == 0;
  const int error = errno;
  if (out >= 0) close(out);
  if (done) return copy;
  fzel_scratch_remove(copy);
  errno = error;
  return {};
}

// Why the output could not be put back, on one line.
std::string not_put_back(const char* why, int error) {
  return std::string("the output file ") + Out_zel + " could not be put back as it was before the run: " + why +
         ": " + std::strerror(error);
}

}  // namespace

void Note_resumed_output() {
  if (noted.noted || !RESUMED || Out_zel == nullptr) return;
  noted.path = Real_file(Out_zel);
  noted.kept = open(noted.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (noted.kept < 0 || fstat(noted.kept, &info) != 0) {
    const int error = errno;
    std::fprintf(stderr, "output file %s can not be written: it can not be read (%s)\n", Out_zel,
                 std::strerror(error));
    std::fflush(stderr);
    std::exit(1);
  }
  noted.device = info.st_dev;
  noted.inode = info.st_ino;
  noted.size = info.st_size;
  noted.mode = info.st_mode & 07777;
  noted.noted = true;
}

namespace {

void keep_tail(unsigned kept, unsigned total) {
  // The end of record kept-1 is the (total-kept+1)-th end mark from the end of the file: a cut that
  // keeps `kept` records takes nothing before the end of its line. (The text form, the only one
  // cut in place, begins each mark on a line.) Read from the end, a block at a time.
  const std::string mark = "\n\\end{record}";
  unsigned left = total - kept + 1;
  std::string text;
  for (off_t from = noted.size; from > 0;) {
    const off_t begin = std::max<off_t>(0, from - (1 << 16));
    std::string block(static_cast<std::size_t>(from - begin), '\0');
    for (std::size_t got = 0; got < block.size();) {
      const ssize_t n = pread(noted.kept, block.data() + got, block.size() - got, begin + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
    }
    from = begin;
    text.insert(0, block);
    // The marks counted so far begin in the text read before; those that begin in this block now.
    for (std::size_t at = block.size(); at > 0;) {
      at = text.rfind(mark, at - 1);
      if (at == std::string::npos) break;
      if (--left > 0) continue;
      const std::size_t end = text.find('\n', at + mark.size());
      if (end == std::string::npos) return;
      noted.tail_at = from + static_cast<off_t>(end + 1);
      noted.tail = text.substr(end + 1);
      return;
    }
  }
}

}  // namespace

void Keep_resumed_output_tail(unsigned kept, unsigned total) {
  if (!noted.noted || noted.tail_at >= 0 || kept == 0 || kept >= total) return;
  // A file without the text form's marks (a binary output) is not cut in place, but saved anew.
  keep_tail(kept, total);
}

void Resumed_output_cut() {
  if (noted.noted) noted.cut = true;
}

void Keep_resumed_output() { noted.noted = false; }

bool Resumed_output_held() { return noted.noted; }

std::string Put_back_resumed_output() {
  if (!noted.noted) return {};
  // Once: a failure exit after a put back leaves the file as it was put back.
  noted.noted = false;
  struct stat info {};
  const bool same = stat(noted.path.c_str(), &info) == 0 && info.st_dev == noted.device && info.st_ino == noted.inode;
  if (same) {
    // Records were appended to it, after a cut in place took its tail off: the records go, the tail
    // comes back.
    if (info.st_size == noted.size && !noted.cut) return {};
    if (noted.cut && noted.tail_at < 0) return not_put_back("the records cut off it were not kept", EIO);
    const int file = open(noted.path.c_str(), O_WRONLY | O_CLOEXEC);
    bool done = file >= 0;
    for (std::size_t put = 0; done && put < noted.tail.size();) {
      const ssize_t n = pwrite(file, noted.tail.data() + put, noted.tail.size() - put,
                               noted.tail_at + static_cast<off_t>(put));
      if (n < 0 && errno == EINTR) continue;
      done = n > 0;
      put += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    done = done && ftruncate(file, noted.size) == 0 && fsync(file) == 0;
    const int error = errno;
    if (file >= 0) close(file);
    if (!done) return not_put_back("it could not be cut back", error);
    return {};
  }
  // A save put a new file in its place: the file as it was goes back in one rename.
  const std::string copy = copy_of_noted();
  if (copy.empty()) return not_put_back("no copy of it could be made", errno);
  bool folder_synced = true;
  if (!fzel_replace_file(copy.c_str(), noted.path.c_str(), folder_synced)) {
    const int error = errno;
    // Removed here: at the process's exit the scratch entries may have been seen to already.
    fzel_scratch_remove(copy);
    return not_put_back("its copy could not take its place", error);
  }
  fzel_scratch_forget(copy);
  return {};
}
