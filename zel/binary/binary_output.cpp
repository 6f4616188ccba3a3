// Output file of the binary part.
#include "zel/binary/binary_output.h"

#include <cerrno>

#include "zel/binary/binary_write.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/huge_file.h"

// The object keeps the returned stream and closes it in close. A null path returns null and leaves
// the present output open; any other call closes that output first, so a failed open ends with no
// output.
std::FILE* BinaryOutput::open(const char* path, bool append) {
  if (!path) return nullptr;
  if (output_) std::fclose(output_);
  // An append may read the last byte of the text before it (outLineEnd).
  output_ = std::fopen(path, append ? "a+" : "w");
  // The stream must stand at the end: the offsets told from it place the appended record. A seek
  // that fails leaves it anywhere, and the open fails with the seek's reason.
  if (output_ && append && UtilHugeFile::seek(output_, 0LL, SEEK_END) != 0) {
    // fclose may change errno, so the value left by the seek is kept across it and put back for
    // the caller.
    const int error = errno;
    std::fclose(output_);
    output_ = nullptr;
    errno = error;
  }
  return output_;
}

void BinaryOutput::close() {
  closeRead();
  if (output_) std::fclose(output_);
  output_ = nullptr;
}

// The earlier source is closed whatever the path is, so a null path ends with no source.
std::FILE* BinaryOutput::openRead(const char* path) {
  closeRead();
  if (path) source_ = std::fopen(path, "r");
  return source_;
}

void BinaryOutput::closeRead() {
  if (source_) std::fclose(source_);
  source_ = nullptr;
}

bool BinaryOutput::seekRead(long long position) {
  return source_ && UtilHugeFile::seek(source_, position, SEEK_SET) == 0;
}

bool BinaryOutput::extractCopy(long long n) {
  long long total = 0;
  return binaryio::BinaryDataCopy::copyBinarySpec(output_, source_, n, &total);
}

bool BinaryOutput::extractCopyTo(long long end) {
  if (!source_) return false;
  if (end < 0) return extractCopy(-1);
  const long long at = tell(source_);
  // Past end, the difference would be negative, which extractCopy takes as a copy to the end of
  // the source. With the source at 40 and end 100, 60 bytes are copied.
  if (at > end) return false;
  return extractCopy(end - at);
}

bool BinaryOutput::seek(long long position) {
  return output_ && UtilHugeFile::seek(output_, position, SEEK_SET) == 0;
}

// Returns the offset of the end, but also 0 when there is no output or the seek fails, so 0 does
// not prove an empty file.
long long BinaryOutput::seekEnd() {
  if (!output_ || UtilHugeFile::seek(output_, 0LL, SEEK_END) != 0) return 0;
  return tell(output_);
}

long long BinaryOutput::tell(std::FILE* f) {
  if (!f) return 0;
  const long long at = ftello(f);
  return at < 0 ? 0 : at;
}

bool BinaryOutput::outLineEnd() {
  if (!output_ || UtilHugeFile::seek(output_, 0LL, SEEK_END) != 0) return false;
  const long long end = tell(output_);
  // An empty file has no line to end, and end - 1 would be a negative offset.
  if (end == 0) return true;
  if (UtilHugeFile::seek(output_, end - 1, SEEK_SET) != 0) return false;
  const int last = std::fgetc(output_);
  // A stream open for both needs a seek between a read and the write after it; this one also
  // returns to the end.
  if (last == EOF || UtilHugeFile::seek(output_, 0LL, SEEK_END) != 0) return false;
  return last == '\n' || std::fputc('\n', output_) != EOF;
}

bool BinaryOutput::outBEGIN() {
  if (!output_) return false;
  std::fputs("\\begin{binary}", output_);
  // fputs stops before a NUL, so the marker's closing byte is written on its own.
  return std::fputc('\0', output_) != EOF;
}

bool BinaryOutput::outHEADER(StructureCacheOperation* sco) {
  return sco && output_ && sco->writeBinaryHeader(output_);
}

bool BinaryOutput::outRECORD(int record, const char* label, StructureCacheOperation* sco) {
  return sco && output_ && sco->writeBinaryData(record, label, output_, false);
}

bool BinaryOutput::outEMPTY(int record, const char* label, StructureCacheOperation* sco) {
  return sco && output_ && sco->writeBinaryData(record, label, output_, true);
}
