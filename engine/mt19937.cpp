// MT19937 layer on std::mt19937, whose seeding is the reference init_genrand and whose 32-bit
// outputs are the reference genrand_int32 sequence.
#include "engine/mt19937.h"

#include <cstdint>
#include <random>
#include <sstream>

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

bool set_genrand_state(const std::string& text) {
  std::istringstream in(text);
  std::mt19937 read;
  in >> read;
  char more = 0;
  if (in.fail() || in >> more) return false;
  generator() = read;
  return true;
}
