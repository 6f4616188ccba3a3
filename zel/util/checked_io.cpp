// Checked file calls and the failure seam of the tests.
#include "zel/util/checked_io.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Wraps C and POSIX file calls so that a test can make one chosen call fail, and so that open,
// read and seek failures leave a noted error number. Arming sets a kind and a count; the wrappers
// of that kind then ask fzel_fail_now, and the selected call reports failure without reaching the
// system. Streams failed this way are remembered so that fzel_ferror can report them. This state
// is shared by the whole process.
struct Armed {
  bool on = false;
  FzelCall kind = FzelCall::read;
  unsigned nth = 0;
  unsigned seen = 0;
  int error = 0;
};

Armed armed;

// Streams whose read failed by the seam: the C library's error flag can not be set from outside.
std::vector<std::FILE*>& failedStreams() {
  static std::vector<std::FILE*> streams;
  return streams;
}

void forgetStream(std::FILE* stream) {
  auto& streams = failedStreams();
  streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
}

bool failStream(std::FILE* stream) {
  if (!fzel_fail_now(FzelCall::read)) return false;
  failedStreams().push_back(stream);
  return true;
}

}  // namespace

namespace {
int notedFailure = 0;
}  // namespace

FileCallFailure::FileCallFailure(int e) : std::runtime_error(std::strerror(e)), error(e) { fzel_note_failure(e); }

// Zero means that nothing is noted, so an unknown error is stored as EIO.
void fzel_note_failure(int error) { notedFailure = error != 0 ? error : EIO; }
int fzel_noted_failure() { return notedFailure; }
void fzel_clear_noted_failure() { notedFailure = 0; }

void fzel_throw_failure() { throw FileCallFailure(errno != 0 ? errno : EIO); }

void fzel_fail_at(FzelCall kind, unsigned nth, int error) {
  // An nth of 0 disarms, and the count of seen calls restarts.
  armed = Armed{nth > 0, kind, nth, 0, error};
  failedStreams().clear();
}

void fzel_fail_clear() { fzel_fail_at(FzelCall::read, 0, 0); }

unsigned fzel_fail_seen() { return armed.seen; }

bool fzel_fail_now(FzelCall kind) {
  // The order matters: only calls of the armed kind are counted. With nth 2 the first call passes,
  // the second fails and the third passes again, while seen keeps growing.
  if (!armed.on || armed.kind != kind || ++armed.seen != armed.nth) return false;
  fzel_note_failure(armed.error);
  errno = armed.error;
  return true;
}

namespace {
// A real failure of a call, noted with its errno (which stays as the call set it).
template <typename T>
T noted(T result, bool failed) {
  if (failed) {
    const int error = errno;
    fzel_note_failure(error);
    errno = error;
  }
  return result;
}
}  // namespace

std::FILE* fzel_fopen(const char* path, const char* mode) {
  if (fzel_fail_now(FzelCall::open)) return nullptr;
  std::FILE* stream = std::fopen(path, mode);
  // The C library may reuse the address of a closed stream; a leftover entry would make the new
  // one look failed.
  if (stream != nullptr && !failedStreams().empty()) forgetStream(stream);
  // A file that is not there is an answer, not a failed call.
  return noted(stream, stream == nullptr && errno != ENOENT);
}

int fzel_fclose(std::FILE* stream) {
  if (stream == nullptr) return EOF;
  if (!failedStreams().empty()) forgetStream(stream);
  return std::fclose(stream);
}

std::size_t fzel_fread(void* buffer, std::size_t n, std::FILE* stream) {
  if (n == 0) return 0;
  if (armed.on && failStream(stream)) return 0;
  const std::size_t got = std::fread(buffer, 1, n, stream);
  // A short count alone may just be the end of the file; only the stream's error flag makes it a
  // failure.
  return noted(got, got < n && std::ferror(stream) != 0);
}

int fzel_fgetc(std::FILE* stream) {
  if (armed.on && failStream(stream)) return EOF;
  const int c = std::fgetc(stream);
  return noted(c, c == EOF && std::ferror(stream) != 0);
}

bool fzel_ferror(std::FILE* stream) {
  if (stream == nullptr) return true;
  if (std::ferror(stream) != 0) return true;
  const auto& streams = failedStreams();
  return std::find(streams.begin(), streams.end(), stream) != streams.end();
}

int fzel_fseek(std::FILE* stream, off_t offset, int whence) {
  if (fzel_fail_now(FzelCall::seek)) return -1;
  const int result = fseeko(stream, offset, whence);
  return noted(result, result != 0);
}

// Leaves the stream at its end on success. For "ab" the end is 2, the byte at offset 1 is 'b', and
// a newline is written with added true. An empty file needs none.
bool fzel_end_last_line(std::FILE* stream, bool& added) {
  added = false;
  if (fzel_fseek(stream, 0, SEEK_END) != 0) return false;
  const off_t end = fzel_ftell(stream);
  if (end < 0) return false;
  if (end == 0) return true;
  if (fzel_fseek(stream, end - 1, SEEK_SET) != 0) return false;
  const int last = fzel_fgetc(stream);
  // This seek is also what C requires between reading and writing on an update stream.
  if (last == EOF || fzel_fseek(stream, 0, SEEK_END) != 0) return false;
  if (last == '\n') return true;
  added = std::fputc('\n', stream) != EOF;
  return added;
}

off_t fzel_ftell(std::FILE* stream) {
  if (fzel_fail_now(FzelCall::seek)) return -1;
  const off_t result = ftello(stream);
  return noted(result, result < 0);
}

int fzel_flock(int fd, int operation) {
  if (fzel_fail_now(FzelCall::lock)) return -1;
  return flock(fd, operation);
}

int fzel_fsync(int fd) {
  if (fzel_fail_now(FzelCall::sync)) return -1;
  return fsync(fd);
}

int fzel_fdatasync(int fd) {
  if (fzel_fail_now(FzelCall::sync)) return -1;
  return fdatasync(fd);
}

int fzel_unlink(const char* path) {
  for (int attempt = 0;; ++attempt) {
    const int result = fzel_fail_now(FzelCall::unlink) ? -1 : unlink(path);
    // Only EINTR and EBUSY are retried, for at most five attempts with pauses of 1, 2, 4 and 8 ms.
    // Each attempt counts as a call for the seam, so an armed EBUSY is followed by another try.
    if (result == 0 || (errno != EINTR && errno != EBUSY) || attempt == 4) return result;
    usleep(1000u << attempt);
  }
}
