// Limits on what a read of a file's common part stores of chosen array items: at each of an item's
// own array levels at most one entry past the limit is stored (so that the store still shows the
// level as longer than the limit), and the entries after it are read, counted and passed over. A
// file that writes an array far longer than its reader can use is so refused without holding it.
#pragma once

#include <string>
#include <vector>

struct ZelReadLimit {
  std::string path;               // the array item as its definition names it ("a.b[][]")
  std::vector<unsigned> entries;  // the most entries each of its own levels is read for, outermost first
  // Set, the item's values are passed over unread, their text scanned only for its brackets, strings,
  // comments and lines: the item reads as written empty, and neither its values nor their count are
  // checked. A read of what stands around a large item so costs a scan of the item's text. A file
  // refused so is read again with the values read under entries, for the refusal a read of them gives.
  bool unread = false;
};

// The limits of the reads in progress (none outside a FzelReadLimits scope).
const std::vector<ZelReadLimit>& fzel_read_limits();

// Sets the limits for the reads made while it lives; the ones before it return after.
class FzelReadLimits {
 public:
  explicit FzelReadLimits(const std::vector<ZelReadLimit>& limits);
  ~FzelReadLimits();
  FzelReadLimits(const FzelReadLimits&) = delete;
  FzelReadLimits& operator=(const FzelReadLimits&) = delete;

 private:
  std::vector<ZelReadLimit> before_;
};
