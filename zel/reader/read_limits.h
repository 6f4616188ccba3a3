// Limits on what a read of a file's common part stores of chosen array items: at each of an item's
// own array levels at most one entry past the limit is stored (so that the store still shows the
// level as longer than the limit), and the entries after it are read, counted and passed over. A
// file that writes an array far longer than its reader can use is so refused without holding it.
#pragma once

#include <cstddef>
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
  // Not 0, the item is a string and holds at most this many characters: a longer value is refused,
  // naming the item. While a file is read under limits that set some, no string of its common part's
  // values is held past the largest of them, so a longer one of any item is refused as it is read.
  std::size_t characters = 0;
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

// Whether the reads in progress pass over the common part's data sections.
bool fzel_definitions_only();

// While it lives, the reads made pass over the data sections of the common part, their text scanned
// only for where they end: a file so read shows its definitions (its own and its includes') without
// its values, also when a value of it would be refused.
class FzelDefinitionsOnly {
 public:
  FzelDefinitionsOnly();
  ~FzelDefinitionsOnly();
  FzelDefinitionsOnly(const FzelDefinitionsOnly&) = delete;
  FzelDefinitionsOnly& operator=(const FzelDefinitionsOnly&) = delete;

 private:
  bool before_;
};

// Whether the files opened now are read at once, also one changed within the tick of its clock.
bool fzel_reads_at_once();

// While it lives, an open reads its file at once rather than wait until a change within the tick of
// the file's clock would show in its times. The bytes so read are not trusted to be the file's later:
// a read after the open that would take them reads the file again. For a file read whole at its open
// and not read again, such as an input, the wait buys nothing.
class FzelReadAtOnce {
 public:
  FzelReadAtOnce();
  ~FzelReadAtOnce();
  FzelReadAtOnce(const FzelReadAtOnce&) = delete;
  FzelReadAtOnce& operator=(const FzelReadAtOnce&) = delete;

 private:
  bool before_;
};
