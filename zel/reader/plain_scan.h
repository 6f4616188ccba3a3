// The open's one-pass looks at the plain lines of a record in the writer's form and at a row of
// reals, each in two forms that give the same answers: 32 bytes at a time where the machine has the
// instructions for it, byte by byte elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plainscan {

// The bytes of a record's plain lines that no real holds, bit k for the byte at offset k. A look sets
// the words of the bytes it passes, so none is cleared before it; words past them hold what a look
// before left, and the words past used are 0.
struct DoubtBits {
  std::vector<std::uint64_t> words;
  std::size_t used = 0;
  // Sets the marks of the 32 bytes at offset k (a multiple of 32), the first byte's the lowest; at
  // the start of a word the bytes after them are cleared too.
  void put(std::size_t k, std::uint32_t bits) {
    const std::size_t w = k >> 6;
    if (w >= used) {
      if (bits == 0) return;  // the word is 0 already
      grow(w);
    }
    words[w] = (k & 63) == 0 ? bits : (words[w] & 0xFFFFFFFFu) | std::uint64_t{bits} << 32;
  }
  // Marks the byte at offset k, whose 32 bytes were put before.
  void mark(std::size_t k) {
    const std::size_t w = k >> 6;
    if (w >= used) grow(w);
    words[w] |= std::uint64_t{1} << (k & 63);
  }

 private:
  void grow(std::size_t w) {
    if (words.size() <= w) words.resize(w + 1, 0);
    used = w + 1;
  }
};

enum class ScanForm { wide, bytes };

// The backslash that ends the plain lines at p (before end), with their line feeds counted; null when
// the text holds a byte no plain line holds (a quote, a comment mark, a carriage return, a NUL byte)
// or a bracket that may begin a path's subscript before it, or no backslash. One pass, which also
// marks in doubt (bit k for the byte at p + k) the bytes before the backslash other than digits,
// points and the bytes that part values: the signs and exponents of reals are marked too.
const char* plainLinesEnd(const char* p, const char* end, int& lines, DoubtBits& doubt);

// Whether the values [v, to) are reals as the writer puts them, which the reader takes as they are:
// digits with at most one point each, a sign only right before a number, an exponent of one or two
// digits after one, parted by blanks, commas, line breaks, brackets and braces. depth takes the
// brackets' count. False for anything else (a word, a quote, a second point in a number, a long
// exponent, ...): the values are then looked at one by one.
bool plainReals(const char* v, const char* to, int& depth);

// The same looks in the form given (the wide form is the byte form on a machine without it).
const char* plainLinesEnd(ScanForm form, const char* p, const char* end, int& lines, DoubtBits& doubt);
bool plainReals(ScanForm form, const char* v, const char* to, int& depth);

// Whether the machine has the instructions of the wide form.
bool wideScanAvailable();

// For tests: while set, the looks take the byte form on every machine, as the open does on one
// without the wide form.
void forceByteScan(bool on);

}  // namespace plainscan
