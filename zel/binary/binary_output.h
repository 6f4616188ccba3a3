// Files of the binary part: the output side writes the "\begin{binary}" marker, the header and the
// record blocks of a structure cache, and copies byte ranges of a source file into the output, for
// the save paths and the converter.
#pragma once

#include <cstdio>

class StructureCacheOperation;

class BinaryOutput {
 public:
  BinaryOutput() = default;
  BinaryOutput(const BinaryOutput&) = delete;
  BinaryOutput& operator=(const BinaryOutput&) = delete;
  ~BinaryOutput() { close(); }

  // "a" and moved to the end with append, else "w"; null for a null path or a failed open.
  std::FILE* open(const char* path, bool append);
  void close();
  std::FILE* openRead(const char* path);
  void closeRead();
  std::FILE* getRead() const { return source_; }
  bool seekRead(long long position);
  // n bytes from the source's position (n < 0: to the end of the source).
  bool extractCopy(long long n);
  // Up to source byte end (end < 0: to the end of the source).
  bool extractCopyTo(long long end);

  // Adopts an open stream; resetOutput forgets it without closing it.
  void setOutput(std::FILE* f) { output_ = f; }
  void resetOutput() { output_ = nullptr; }
  std::FILE* getOutput() const { return output_; }
  bool seek(long long position);
  long long seekEnd();
  long long tell() const { return tell(output_); }
  static long long tell(std::FILE* f);

  // Ends the text before an appended binary part with a newline when it lacks one, so that a line
  // comment at its end does not take the binary part's begin mark in; false when that fails.
  bool outLineEnd();
  // The marker "\begin{binary}" and one NUL byte: the text part ends, the binary part follows.
  bool outBEGIN();
  // Header and name table of the cache's binary form.
  bool outHEADER(StructureCacheOperation* sco);
  // One block from the cache: record 0 the common part (slot 0), 1 the current record (slot 1).
  bool outRECORD(int record, const char* label, StructureCacheOperation* sco);
  // The same block without sections.
  bool outEMPTY(int record, const char* label, StructureCacheOperation* sco);

 private:
  std::FILE* source_ = nullptr;
  std::FILE* output_ = nullptr;
};
