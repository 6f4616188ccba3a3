// The limits of the reads in progress: the library reads in one thread, one file at a time.
#include "zel/reader/read_limits.h"

namespace {
std::vector<ZelReadLimit>& current_limits() {
  static std::vector<ZelReadLimit> limits;
  return limits;
}
bool definitions_only = false;
bool reads_at_once = false;
}  // namespace

const std::vector<ZelReadLimit>& fzel_read_limits() { return current_limits(); }

FzelReadLimits::FzelReadLimits(const std::vector<ZelReadLimit>& limits) : before_(current_limits()) {
  current_limits() = limits;
}

FzelReadLimits::~FzelReadLimits() { current_limits().swap(before_); }

bool fzel_definitions_only() { return definitions_only; }

FzelDefinitionsOnly::FzelDefinitionsOnly() : before_(definitions_only) { definitions_only = true; }

FzelDefinitionsOnly::~FzelDefinitionsOnly() { definitions_only = before_; }

bool fzel_reads_at_once() { return reads_at_once; }

FzelReadAtOnce::FzelReadAtOnce() : before_(reads_at_once) { reads_at_once = true; }

FzelReadAtOnce::~FzelReadAtOnce() { reads_at_once = before_; }
