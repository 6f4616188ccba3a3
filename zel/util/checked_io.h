// The file calls of the library's file layer whose failure must never pass for the end of a file:
// reads, seeks, opens, locks, syncs and unlinks. Each goes through here, so that a failed call
// (a network file system's EIO, a full descriptor table) is told apart from the end of the file,
// and so that tests can make the Nth call of a kind fail with a chosen errno (off unless a test
// arms it; one branch per call otherwise).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <stdexcept>

// A read, seek or open that failed where no result can say so: what() is the errno text.
class FileCallFailure : public std::runtime_error {
 public:
  explicit FileCallFailure(int error);
  int error;
};
// Throws FileCallFailure for errno (EIO when errno is 0).
[[noreturn]] void fzel_throw_failure();

// The errno of the last read, seek or open failure that ended an operation (0 after a clear): lets a
// caller that only sees "did not read" tell a failed call from text that does not parse.
void fzel_note_failure(int error);
int fzel_noted_failure();
void fzel_clear_noted_failure();

enum class FzelCall { read, seek, open, lock, sync, unlink };

// Test seam: the nth call of kind (counted from 1 after arming) fails with error. nth 0 disarms.
void fzel_fail_at(FzelCall kind, unsigned nth, int error);
void fzel_fail_clear();
// Calls of the armed kind seen since arming (arm with a large nth to count a clean run's calls).
unsigned fzel_fail_seen();
// Whether the armed failure takes this call: errno is then set to its error and the call fails.
bool fzel_fail_now(FzelCall kind);

// fopen, counted as an open.
std::FILE* fzel_fopen(const char* path, const char* mode);
// fclose; forgets a failure noted on the stream.
int fzel_fclose(std::FILE* stream);
// fread of n bytes: the bytes read; fewer than n at the end of the file or on a failure, which
// fzel_ferror then tells (errno as the failing call set it).
std::size_t fzel_fread(void* buffer, std::size_t n, std::FILE* stream);
// fgetc: a byte, or EOF at the end of the file or on a failure (fzel_ferror tells which).
int fzel_fgetc(std::FILE* stream);
// Whether a read on the stream has failed.
bool fzel_ferror(std::FILE* stream);
// fseeko and ftello, counted as seeks.
int fzel_fseek(std::FILE* stream, off_t offset, int whence);
off_t fzel_ftell(std::FILE* stream);
// Ends the text of a stream open for reading and appending with a line break where its last byte
// is none (text cut after its last mark, or a hand edit): what is appended then begins on a line of
// its own, as it would after the file's writer. An empty stream is left alone. The stream stands at
// its end afterwards, and added tells whether a line break was written; false when the seek, read
// or write failed.
bool fzel_end_last_line(std::FILE* stream, bool& added);
// flock, fsync and fdatasync on a descriptor.
int fzel_flock(int fd, int operation);
int fzel_fsync(int fd);
int fzel_fdatasync(int fd);
// unlink, tried again when interrupted or the file system is busy.
int fzel_unlink(const char* path);
