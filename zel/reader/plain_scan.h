// The open's one-pass looks at the plain lines of a record in the writer's form and at a row of
// reals, each in two forms that give the same answers: 32 bytes at a time where the machine has the
// instructions for it, byte by byte elsewhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plainscan {

// The bytes of a record's plain lines that no real holds, bit k for the byte at offset k: the words
// up to used hold them, the rest are 0.
struct DoubtBits {
  std::vector<std::uint64_t> words;
  std::size_t used = 0;
  void clear() {
    std::fill_n(words.begin(), used, 0);
    used = 0;
  }
  // Marks the bytes at offset k on of the bits (k a multiple of 32, or bits a single bit).
  void note(std::size_t k, std::uint64_t bits) {
    const std::size_t w = k >> 6;
    if (words.size() < w + 2) words.resize(w + 2, 0);
    used = std::max(used, w + 2);
    words[w] |= bits << (k & 63);
    if ((k & 63) > 32) words[w + 1] |= bits >> (64 - (k & 63));
  }
};

enum class ScanForm { wide, bytes };

// The backslash that ends the plain lines at p (before end), with their line feeds counted; null when
// the text holds a byte no plain line holds (a quote, a comment mark, a carriage return, a NUL byte)
// or a bracket that may begin a path's subscript before it, or no backslash. One pass, which also
// marks in doubt (bit k for the byte at p + k) the bytes no real holds, at least those before the
// backslash.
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
