// The library's warning lines, told at once or held for the caller (one thread reads).
#include "zel/util/held_warnings.h"

#include <cstdio>

namespace {
struct Held {
  int scopes = 0;
  std::vector<std::string> lines;
};
Held& held() {
  static Held h;
  return h;
}
}  // namespace

void fzel_warn(const std::string& line) {
  if (held().scopes > 0) {
    held().lines.push_back(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

FzelHeldWarnings::FzelHeldWarnings() { ++held().scopes; }

FzelHeldWarnings::~FzelHeldWarnings() {
  if (!held_) return;
  if (--held().scopes == 0) held().lines.clear();
}

void FzelHeldWarnings::release() {
  if (!held_) return;
  held_ = false;
  if (--held().scopes > 0) return;
  std::vector<std::string> lines;
  lines.swap(held().lines);
  for (const std::string& line : lines) fzel_warn(line);
}
