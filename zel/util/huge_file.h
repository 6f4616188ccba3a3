// Positioning of C streams with offsets of every width (files beyond 2^31 - 1 bytes), and a 64-bit
// position split into a sign and two 32-bit pieces.
#pragma once

#include <cstdio>

inline constexpr int HugeFileInteger = 0x7fffffff;
inline constexpr long HugeFileLong = 0x7fffffff;

class UtilHugeFile {
 public:
  // Each returns 0 on success and -1 on failure; whence is SEEK_SET, SEEK_CUR or SEEK_END.
  static int seek(std::FILE* stream, int offset, int whence);
  static int seek(std::FILE* stream, long offset, int whence);
  static int seek(std::FILE* stream, unsigned offset, int whence);
  static int seek(std::FILE* stream, long long offset, int whence);
  // Offsets beyond the signed 64-bit range are refused (-1).
  static int seek(std::FILE* stream, unsigned long long offset, int whence);
};

class UtilHugePosition {
 public:
  explicit UtilHugePosition(long long position);
  long long getHugePosition() const;
  static int hugeNumber() { return HugeFileInteger; }

  bool positive;       // the position is not negative
  unsigned quotient;   // magnitude / 0x7fffffff
  unsigned remainder;  // magnitude mod 0x7fffffff
};
