// MT19937 layer on std::mt19937, whose seeding is the reference init_genrand and whose 32-bit
// outputs are the reference genrand_int32 sequence.
#include "engine/mt19937.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

namespace {
std::mt19937& generator() {
  static std::mt19937 g;  // default seed 5489, as the reference generator before init_genrand
  return g;
}
}  // namespace

void init_genrand(unsigned long s) { generator().seed(static_cast<std::uint_fast32_t>(s & 0xffffffffUL)); }

// (n + 0.5) / 2^32: never 0, never 1.
double genrand_real3() {
  const std::uint32_t n = static_cast<std::uint32_t>(generator()());
  return (static_cast<double>(n) + 0.5) * (1.0 / 4294967296.0);
}

std::string genrand_state() {
  std::ostringstream text;
  text << generator();
  return text.str();
}

// The text holds the 624 words of the state and the position of the next word, as genrand_state
// writes them: decimal numbers apart by blanks, each word below 2^32, the position at most 624. The
// recurrence reads only the top bit of the first word and the other 623 words; when all of those
// are 0 the generator gives 0 forever, a state no seeding leads to, so it is refused too. A refused
// text leaves the state as it was and, with why, says what is wrong and where (words count from 0).
bool set_genrand_state(const std::string& text, std::string* why) {
  constexpr std::size_t kWords = std::mt19937::state_size;
  const auto refuse = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  // The word as written, up to the next blank; a long one is cut, the line stays short.
  const auto word_at = [&text](std::size_t count, std::size_t from) {
    const std::size_t end = std::min(text.find_first_of(" \t\n", from), text.size());
    std::string word = text.substr(from, std::min<std::size_t>(end - from, 24));
    if (end - from > 24) word += "...";
    return "word " + std::to_string(count) + ": " + word;
  };
  std::vector<std::uint64_t> numbers;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t\n", at);
    if (at == std::string::npos) break;
    const std::size_t start = at;
    if (numbers.size() == kWords + 1) {
      return refuse(word_at(numbers.size(), start) + ", past the " + std::to_string(kWords) +
                    " words and the position");
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
      if (value > 0xffffffffULL) return refuse(word_at(numbers.size(), start) + ", above 4294967295");
    }
    if (digits == 0 || (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n')) {
      return refuse(word_at(numbers.size(), start) + ", not a whole number from 0 to 4294967295");
    }
    numbers.push_back(value);
  }
  if (numbers.size() != kWords + 1) {
    return refuse(std::to_string(numbers.size()) + " words, where a state has " + std::to_string(kWords + 1) + " (" +
                  std::to_string(kWords) + " words and the position)");
  }
  if (numbers[kWords] > kWords) {
    return refuse("word " + std::to_string(kWords) + ": " + std::to_string(numbers[kWords]) +
                  ", a position past " + std::to_string(kWords));
  }
  bool stuck = (numbers[0] & 0x80000000ULL) == 0;
  for (std::size_t n = 1; stuck && n < kWords; ++n) stuck = numbers[n] == 0;
  if (stuck) return refuse("words 1 to 623 all 0 and the top bit of word 0 clear: it gives 0 forever");
  std::istringstream in(text);
  std::mt19937 read;
  in >> read;
  if (in.fail()) return refuse("not read as a state");
  generator() = read;
  return true;
}
