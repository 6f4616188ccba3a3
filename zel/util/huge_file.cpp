// Large-file positioning through the 64-bit stream offset.
#include "zel/util/huge_file.h"

#include <sys/types.h>

#include <climits>

#include "zel/util/checked_io.h"

int UtilHugeFile::seek(std::FILE* stream, int offset, int whence) {
  return seek(stream, static_cast<long long>(offset), whence);
}

int UtilHugeFile::seek(std::FILE* stream, long offset, int whence) {
  return seek(stream, static_cast<long long>(offset), whence);
}

int UtilHugeFile::seek(std::FILE* stream, unsigned offset, int whence) {
  return seek(stream, static_cast<long long>(offset), whence);
}

int UtilHugeFile::seek(std::FILE* stream, long long offset, int whence) {
  if (stream == nullptr) return -1;
  static_assert(sizeof(off_t) >= sizeof(long long), "64-bit file offsets are needed");
  // Through the checked call: a failed seek is noted, so that a reader that only sees "not read"
  // can tell it from the end of the file.
  return fzel_fseek(stream, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int UtilHugeFile::seek(std::FILE* stream, unsigned long long offset, int whence) {
  if (offset > static_cast<unsigned long long>(LLONG_MAX)) return -1;
  return seek(stream, static_cast<long long>(offset), whence);
}

UtilHugePosition::UtilHugePosition(long long position) : positive(position >= 0) {
  const unsigned long long magnitude =
      positive ? static_cast<unsigned long long>(position) : 0ULL - static_cast<unsigned long long>(position);
  const unsigned long long step = static_cast<unsigned long long>(HugeFileLong);
  const unsigned long long q = magnitude / step;
  // The quotient holds 32 bits: magnitudes within 2^32 - 2^31 of the 64-bit end saturate.
  quotient = q > UINT_MAX ? UINT_MAX : static_cast<unsigned>(q);
  remainder = q > UINT_MAX ? static_cast<unsigned>(step - 1) : static_cast<unsigned>(magnitude % step);
}

long long UtilHugePosition::getHugePosition() const {
  const long long magnitude = static_cast<long long>(quotient) * HugeFileLong + static_cast<long long>(remainder);
  return positive ? magnitude : -magnitude;
}
