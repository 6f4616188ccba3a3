// A small memo of texts and what was worked out from them: open addressing over a power-of-two
// table that keeps each text's hash, so that a hit costs one hash of the text and one compare (no
// node, no division, no allocation for a short text). The table doubles when three quarters full,
// up to a most size; a full table of the most size is emptied, so that a program naming ever new
// texts does not grow it without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

template <class V>
class TextMemo {
 public:
  // log2 of the number of places at the most.
  explicit TextMemo(unsigned int mostBits = 12) : slots_(16), mask_(15), most_(std::size_t{1} << mostBits) {}

  // The value kept for text, or null.
  V* find(std::string_view text) {
    const std::size_t hash = hashOf(text);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && slot.text.size() == text.size() &&
          (text.empty() || std::memcmp(slot.text.data(), text.data(), text.size()) == 0))
        return &slot.value;
    }
  }

  // Keeps value for text (replacing what was kept for it); the kept value. Earlier pointers
  // into the memo may be gone when it was emptied to make room.
  V& keep(std::string_view text, V value) {
    if (V* known = find(text)) return *known = std::move(value);
    if (used_ + 1 > slots_.size() / 4 * 3) {
      if (slots_.size() < most_)
        grow();
      else
        clear();
    }
    Slot& slot = place(hashOf(text));
    slot.text.assign(text.data(), text.size());
    slot.value = std::move(value);
    ++used_;
    return slot.value;
  }

  void clear() {
    for (Slot& slot : slots_) {
      slot.used = false;
      slot.value = V();
    }
    used_ = 0;
  }

  std::size_t size() const { return used_; }

 private:
  struct Slot {
    bool used = false;
    std::size_t hash = 0;
    std::string text;
    V value{};
  };
  // The free place for a text of this hash, marked used.
  Slot& place(std::size_t hash) {
    std::size_t at = hash & mask_;
    while (slots_[at].used) at = (at + 1) & mask_;
    Slot& slot = slots_[at];
    slot.used = true;
    slot.hash = hash;
    return slot;
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (Slot& kept : old) {
      if (!kept.used) continue;
      Slot& slot = place(kept.hash);
      slot.text = std::move(kept.text);
      slot.value = std::move(kept.value);
    }
  }
  // Eight bytes a step, mixed by multiplication: the texts are short paths, hashed on every lookup.
  static std::size_t hashOf(std::string_view text) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ text.size();
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xff51afd7ed558ccdull;
      h ^= h >> 32;
    }
    if (n > 0) {
      std::uint64_t word = 0;
      for (std::size_t i = 0; i < n; ++i) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
      h = (h ^ word) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }

  std::vector<Slot> slots_;
  std::size_t mask_;
  std::size_t most_;
  std::size_t used_ = 0;
};
