// Growable text buffer: grows by whole blocks, at least doubling, and never shrinks.
#include "zel/util/recycle_string.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

recycle_string::~recycle_string() { std::free(data); }

int recycle_string::growth_block() {
  if (block <= 0) block = 32;
  return block;
}

// The smallest multiple of the block above len, or twice the characters held if that is more (in
// whole blocks), plus the terminator: a text built a piece at a time is so copied a bounded number
// of times per byte, not once per block.
int recycle_string::grown_size(int len) {
  const long long b = growth_block();
  const long long doubled = (2LL * std::max(capacity - 1, 0) + b - 1) / b * b;
  const long long wanted = std::max(len / b * b + b, doubled);
  return static_cast<int>(std::min<long long>(wanted, INT_MAX - 1)) + 1;
}

void recycle_string::set(const char* text) {
  if (text == nullptr) return;
  const std::size_t n = std::strlen(text);
  if (n >= static_cast<std::size_t>(INT_MAX / 2)) throw std::bad_alloc();
  const int len = static_cast<int>(n);
  if (len >= capacity) {
    const int size = grown_size(len);
    char* fresh = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (fresh == nullptr) throw std::bad_alloc();
    std::memcpy(fresh, text, n + 1);  // text may lie in the old buffer: copy before freeing it
    std::free(data);
    data = fresh;
    capacity = size;
  } else {
    std::memmove(data, text, n + 1);
  }
  length = len;
}

void recycle_string::cat(const char* text) {
  if (text == nullptr) return;
  const std::size_t n = std::strlen(text);
  if (n >= static_cast<std::size_t>(INT_MAX / 2 - length)) throw std::bad_alloc();
  const int new_length = length + static_cast<int>(n);
  if (new_length >= capacity) {
    const int size = grown_size(new_length);
    char* fresh = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (fresh == nullptr) throw std::bad_alloc();
    if (data != nullptr) {
      std::memcpy(fresh, data, static_cast<std::size_t>(length));
    }
    std::memcpy(fresh + length, text, n + 1);  // text may lie in the old buffer
    std::free(data);
    data = fresh;
    capacity = size;
  } else {
    std::memmove(data + length, text, n + 1);
  }
  length = new_length;
}

char* recycle_string::get() { return data != nullptr ? data : empty; }

void recycle_string::clear() {
  length = 0;
  if (data != nullptr) data[0] = '\0';
}
