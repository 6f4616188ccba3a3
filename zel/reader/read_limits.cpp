// The limits of the reads in progress: the library reads in one thread, one file at a time.
#include "zel/reader/read_limits.h"

namespace {
std::vector<ZelReadLimit>& current_limits() {
  static std::vector<ZelReadLimit> limits;
  return limits;
}
}  // namespace

const std::vector<ZelReadLimit>& fzel_read_limits() { return current_limits(); }

FzelReadLimits::FzelReadLimits(const std::vector<ZelReadLimit>& limits) : before_(current_limits()) {
  current_limits() = limits;
}

FzelReadLimits::~FzelReadLimits() { current_limits().swap(before_); }
