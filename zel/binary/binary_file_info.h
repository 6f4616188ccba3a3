// Where one binary record of a data file lies: the file, the record (0 = the common part) and the
// byte position of its block, and where the block ends as the record index knows (-1 not known).
#pragma once

#include <cstdint>

struct BinaryFileInfo {
  const char* file = nullptr;
  unsigned record = 0;
  std::int64_t position = 0;
  std::int64_t end = -1;
};
