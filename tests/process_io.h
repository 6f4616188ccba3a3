// What this process has read and written so far, as the kernel counts it (/proc/self/io): the bytes
// read() and its kin returned ("rchar:") and those handed to write() ("wchar:"). A look reads the
// proc file itself, a few hundred bytes.
#pragma once

#include <fstream>
#include <string>

namespace testio {

// The figure named which ("rchar:" or "wchar:"); -1 when it can not be read.
inline long long Process_bytes(const char* which) {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == which) return value;
  }
  return -1;
}

inline long long Bytes_read() { return Process_bytes("rchar:"); }

}  // namespace testio
