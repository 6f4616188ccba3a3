// Shortest round-trip text of a double without a general conversion library: the decimal is found
// in one pass over the value's rounding interval (the candidates one digit shorter than the
// interval's scale, then the two nearest at that scale), with 126-bit powers of ten made at compile
// time, and the digits laid out in the fixed or exponent form.
#include "zel/util/shortest_double.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace UtilNumberConvert {

namespace {

__extension__ typedef unsigned __int128 Wide;

// floor(e log2 10), floor(q log10 2) and floor(q log10 2 + log10 3/4), exact over the exponents of
// a double.
constexpr int floorLog2Pow10(int e) { return static_cast<int>((std::int64_t{e} * 913124641741LL) >> 38); }
constexpr int floorLog10Pow2(int q) { return static_cast<int>((std::int64_t{q} * 661971961083LL) >> 41); }
constexpr int floorLog10ThreeQuartersPow2(int q) {
  return static_cast<int>((std::int64_t{q} * 661971961083LL - 274743187321LL) >> 41);
}

// g = floor(10^e 2^(125 - floorLog2Pow10(e))) + 1, in [2^125, 2^126), as two 63-bit halves, for
// every power a double's scale needs (e = -k, k from floorLog10Pow2 of the least to the greatest
// binary exponent).
struct Pow10 {
  std::uint64_t high;  // g >> 63
  std::uint64_t low;   // g mod 2^63
};
constexpr int kPowMin = -292;
constexpr int kPowMax = 324;
constexpr int kPowCount = kPowMax - kPowMin + 1;

// A 1152-bit number in 32-bit words, least significant first: 5^324 and 2^1024 / 5^292 fit.
constexpr int kWords = 36;
using BigNumber = std::array<std::uint32_t, kWords>;

// floor(x 2^shift) + 1, which is below 2^126, split into halves.
constexpr Pow10 scaledPlusOne(const BigNumber& x, int shift) {
  std::uint64_t high = 0;  // bits 64..127 of the 128-bit result
  std::uint64_t low = 0;
  for (int i = 0; i < 128; ++i) {
    const int j = i - shift;
    if (j < 0 || j >= 32 * kWords || ((x[j / 32] >> (j % 32)) & 1u) == 0) continue;
    if (i < 64) {
      low |= std::uint64_t{1} << i;
    } else {
      high |= std::uint64_t{1} << (i - 64);
    }
  }
  if (++low == 0) ++high;
  return Pow10{(high << 1) | (low >> 63), low & ((std::uint64_t{1} << 63) - 1)};
}

constexpr std::array<Pow10, kPowCount> makePow10Table() {
  std::array<Pow10, kPowCount> table{};
  // 5^e, the scale 10^e 2^s = 5^e 2^(e + s).
  BigNumber x{};
  x[0] = 1;
  for (int e = 0; e <= kPowMax; ++e) {
    if (e > 0) {
      std::uint64_t carry = 0;
      for (std::uint32_t& w : x) {
        const std::uint64_t v = std::uint64_t{w} * 5 + carry;
        w = static_cast<std::uint32_t>(v);
        carry = v >> 32;
      }
    }
    table[e - kPowMin] = scaledPlusOne(x, e + 125 - floorLog2Pow10(e));
  }
  // floor(2^1024 / 5^m) by repeated exact division; 10^-m 2^s = 2^(s - m) / 5^m.
  x = BigNumber{};
  x[1024 / 32] = 1;
  for (int m = 1; m <= -kPowMin; ++m) {
    std::uint64_t rest = 0;
    for (int i = kWords - 1; i >= 0; --i) {
      const std::uint64_t v = (rest << 32) | x[i];
      x[i] = static_cast<std::uint32_t>(v / 5);
      rest = v % 5;
    }
    table[-m - kPowMin] = scaledPlusOne(x, 125 - floorLog2Pow10(-m) - m - 1024);
  }
  return table;
}

constexpr std::array<Pow10, kPowCount> kPow10 = makePow10Table();

constexpr bool everyPowerScaled() {
  for (const Pow10& p : kPow10) {
    if (p.high >> 62 != 1 || p.low >> 63 != 0) return false;
  }
  return true;
}
static_assert(everyPowerScaled(), "each power of ten lies in [2^125, 2^126)");

// g cp / 2^127 for g = (g1, g0), rounded to odd: the floor with its lowest bit set when any
// fraction was cut.
inline std::uint64_t roundToOdd(const Pow10& g, std::uint64_t cp) {
  const std::uint64_t x1 = static_cast<std::uint64_t>((Wide{g.low} * cp) >> 64);
  const Wide y = Wide{g.high} * cp;
  const std::uint64_t y0 = static_cast<std::uint64_t>(y);
  const std::uint64_t y1 = static_cast<std::uint64_t>(y >> 64);
  const std::uint64_t z = (y0 >> 1) + x1;
  constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;
  return (y1 + (z >> 63)) | (((z & kMask63) + kMask63) >> 63);
}

// The decimal digits and power of ten of the shortest decimal in the rounding interval of
// c 2^q (c > 0), the nearest to it among those of that length, ties to an even last digit.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

Decimal shortestDecimal(int q, std::uint64_t c) {
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  constexpr int kMinExponent = -1074;
  // The interval ends are halfway to the neighbours; they belong to it when c is even.
  const std::uint64_t out = c & 1;
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (c != kHidden || q == kMinExponent) {
    cbl = cb - 2;
    k = floorLog10Pow2(q);
  } else {
    // A power of two: the neighbour below is half as far as the one above.
    cbl = cb - 1;
    k = floorLog10ThreeQuartersPow2(q);
  }
  const int h = q + floorLog2Pow10(-k) + 2;
  const Pow10& g = kPow10[-k - kPowMin];
  // 4 c 2^q / 10^k and the interval's ends at that scale.
  const std::uint64_t vb = roundToOdd(g, cb << h);
  const std::uint64_t vbl = roundToOdd(g, cbl << h);
  const std::uint64_t vbr = roundToOdd(g, cbr << h);
  const std::uint64_t s = vb >> 2;
  if (s >= 10) {
    // The interval is narrower than ten units: at most one multiple of ten lies in it, and when
    // one does, it is the shortest (below ten units a multiple of ten is no shorter than s).
    const std::uint64_t sp10 = s / 10 * 10;
    const std::uint64_t tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    if (upin != wpin) return {upin ? sp10 : tp10, k};
  }
  const std::uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  if (uin != win) return {uin ? s : t, k};
  // Both lie in it: the nearer, the even one when the value is halfway.
  const std::int64_t cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
  return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k};
}

constexpr std::uint64_t kPowersOf10[] = {1ULL,
                                         10ULL,
                                         100ULL,
                                         1000ULL,
                                         10000ULL,
                                         100000ULL,
                                         1000000ULL,
                                         10000000ULL,
                                         100000000ULL,
                                         1000000000ULL,
                                         10000000000ULL,
                                         100000000000ULL,
                                         1000000000000ULL,
                                         10000000000000ULL,
                                         100000000000000ULL,
                                         1000000000000000ULL,
                                         10000000000000000ULL,
                                         100000000000000000ULL,
                                         1000000000000000000ULL,
                                         10000000000000000000ULL};

// The number of decimal digits of v (1 <= v < 10^19).
inline int digitCount(std::uint64_t v) {
  const int t = ((64 - __builtin_clzll(v)) * 1233) >> 12;
  return t + (v >= kPowersOf10[t] ? 1 : 0);
}

constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Two, four and eight digits of v, leading zeros included, into p: digits in 32-bit pieces, two
// at a time from the table.
inline void write2(char* p, std::uint32_t v) { std::memcpy(p, kDigitPairs + 2 * v, 2); }

inline void write4(char* p, std::uint32_t v) {
  const std::uint32_t high = v / 100;
  write2(p, high);
  write2(p + 2, v - high * 100);
}

inline void write8(char* p, std::uint32_t v) {
  const std::uint32_t high = v / 10000;
  write4(p, high);
  write4(p + 4, v - high * 10000);
}

// The n digits of v (v < 10^n) into p[0..n).
inline void writeDigits(char* p, std::uint64_t v, int n) {
  while (n > 8) {
    const std::uint64_t rest = v / 100000000;
    write8(p + n - 8, static_cast<std::uint32_t>(v - rest * 100000000));
    v = rest;
    n -= 8;
  }
  auto w = static_cast<std::uint32_t>(v);
  if (n == 8) {
    write8(p, w);
    return;
  }
  if (n >= 4) {
    const std::uint32_t rest = w / 10000;
    write4(p + n - 4, w - rest * 10000);
    w = rest;
    n -= 4;
  }
  if (n >= 2) {
    const std::uint32_t rest = w / 100;
    write2(p + n - 2, w - rest * 100);
    w = rest;
    n -= 2;
  }
  if (n == 1) *p = static_cast<char>('0' + w);
}

}  // namespace

char* ShortestFiniteDouble(double value, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char* p = out;
  if (bits >> 63) *p++ = '-';
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 && fraction == 0) {
    std::memcpy(p, "0.0", 4);
    return p + 3;
  }
  // The value is c 2^-shift.
  const std::uint64_t c = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int shift = biased == 0 ? 1074 : 1075 - biased;
  Decimal d{};
  // An integer below 2^53 is its own shortest text.
  if (biased != 0 && shift > 0 && shift < 53 && (c >> shift) << shift == c) {
    d = {c >> shift, 0};
  } else {
    d = shortestDecimal(-shift, c);
  }
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  const int n = digitCount(d.digits);
  // The value is d1.d2...dn 10^x.
  const int x = d.exponent + n - 1;
  const int absX = x < 0 ? -x : x;
  const int exponentLength = n + (n > 1 ? 1 : 0) + 2 + (absX >= 100 ? 3 : 2);
  const int fixedLength = x >= n - 1 ? x + 1 : x >= 0 ? n + 1 : n + 1 - x;
  if (fixedLength <= exponentLength) {
    if (x >= n - 1) {
      // Only an integer has such a text: the fixed form writes its every digit, as a printed
      // integer would, and ".0". It is below 10^23.
      const Wide whole = shift >= 0 ? Wide{c >> shift} : Wide{c} << -shift;
      constexpr std::uint64_t k19 = 10000000000000000000ULL;
      if (whole < k19) {
        const std::uint64_t v = static_cast<std::uint64_t>(whole);
        const int count = digitCount(v);
        writeDigits(p, v, count);
        p += count;
      } else {
        const std::uint64_t high = static_cast<std::uint64_t>(whole / k19);
        const int count = digitCount(high);
        writeDigits(p, high, count);
        writeDigits(p + count, static_cast<std::uint64_t>(whole % k19), 19);
        p += count + 19;
      }
      std::memcpy(p, ".0", 3);
      return p + 2;
    }
    if (x >= 0) {
      // The point among the digits.
      writeDigits(p + 1, d.digits, n);
      std::memmove(p, p + 1, static_cast<std::size_t>(x + 1));
      p[x + 1] = '.';
      p[n + 1] = '\0';
      return p + n + 1;
    }
    // "0.", the zeros after the point (at most three: more take the exponent form), the digits.
    const int zeros = -x - 1;
    std::memcpy(p, "0.000", 5);
    writeDigits(p + 2 + zeros, d.digits, n);
    p += 2 + zeros + n;
    *p = '\0';
    return p;
  }
  // d1[.d2...dn]e(+|-)xx[x]
  writeDigits(p + 1, d.digits, n);
  p[0] = p[1];
  if (n > 1) {
    p[1] = '.';
    p += n + 1;
  } else {
    p += 1;
  }
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  if (absX >= 100) {
    *p++ = static_cast<char>('0' + absX / 100);
    std::memcpy(p, kDigitPairs + 2 * (absX % 100), 2);
  } else {
    std::memcpy(p, kDigitPairs + 2 * absX, 2);
  }
  p += 2;
  *p = '\0';
  return p;
}

}  // namespace UtilNumberConvert
