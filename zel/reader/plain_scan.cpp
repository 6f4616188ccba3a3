// The open's looks at a record's plain lines and at a row of reals, 32 bytes at a time with AVX2 and
// byte by byte elsewhere (see plain_scan.h).
#include "zel/reader/plain_scan.h"

#include <atomic>
#include <bit>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace plainscan {
namespace {

// A byte a name may hold: any byte past ASCII is taken for one too, so that a bracket after it is
// left to the line scan whatever the locale.
bool nameChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b == '_' || b >= 0x80;
}

// A bracket at b (in [p, end)) right after a name's byte and before a digit: a path's subscript.
bool subscriptAt(const char* p, const char* b, const char* end) {
  return b + 1 != end && b[1] >= '0' && b[1] <= '9' && b != p && nameChar(b[-1]);
}

// The bytes a real's values hold as the writer puts them whatever stands beside them: digits,
// points and the bytes that part them. Signs and exponents are left in doubt, for a look where
// they are marked.
struct RealBytes {
  bool in[256] = {};
};
constexpr RealBytes kRealBytes = [] {
  RealBytes t;
  for (const char c : std::string_view("0123456789.,{}[] \t\n")) t.in[static_cast<unsigned char>(c)] = true;
  return t;
}();

// Takes the plain lines at p from c on (c - p a multiple of 32), byte by byte: see plainLinesEnd.
const char* plainLinesTail(const char* p, const char* c, const char* end, int& lines, DoubtBits& doubt) {
  for (; c != end; ++c) {
    const auto k = static_cast<std::size_t>(c - p);
    if ((k & 31) == 0) doubt.put(k, 0);
    switch (*c) {
      case '\n': ++lines; break;
      case '\\': return c;
      case '"': case '\'': case '/': case '#': case '*': case '\r': case '\0': return nullptr;
      case '[': if (subscriptAt(p, c, end)) return nullptr; break;
      default: if (!kRealBytes.in[static_cast<unsigned char>(*c)]) doubt.mark(k); break;
    }
  }
  return nullptr;
}

// The look at a row of reals (see plainReals), carried from one byte or piece of it to the next.
struct RealsLook {
  int open = 0;           // brackets opened less those closed
  bool lastDot = false;   // the last point, sign or parting byte met is a point
  bool prevDigit = false;   // the byte before is a digit
  bool prevNumber = false;  // the byte before is a digit, a point or a sign
};

bool partingByte(char c) {
  return c == ',' || c == ' ' || c == '\n' || c == '\t' || c == '{' || c == '}' || c == '[' || c == ']';
}
bool digitByte(char c) { return c >= '0' && c <= '9'; }

// Takes the byte at c of the values [v, to): where the look goes on, or null when they are not plain.
inline const char* realByte(RealsLook& r, const char* v, const char* c, const char* to) {
  const char b = *c;
  if (digitByte(b)) {
    r.prevDigit = r.prevNumber = true;
  } else if (b == '.') {
    if (r.lastDot || (!r.prevDigit && (c + 1 == to || !digitByte(c[1])))) return nullptr;
    r.lastDot = r.prevNumber = true;
    r.prevDigit = false;
  } else if (b == '-' || b == '+') {
    if (r.prevNumber || c + 1 == to || !(digitByte(c[1]) || c[1] == '.')) return nullptr;
    r.lastDot = r.prevDigit = false;
    r.prevNumber = true;
  } else if (b == 'e' || b == 'E') {
    // An exponent: after a digit, or a point after one; its sign and one or two digits, then a
    // parting byte or the end.
    if (!(r.prevDigit || (c - v >= 2 && c[-1] == '.' && digitByte(c[-2])))) return nullptr;
    const char* e = c + 1;
    if (e != to && (*e == '-' || *e == '+')) ++e;
    const char* digits = e;
    while (e != to && digitByte(*e) && e - digits < 3) ++e;
    if (e == digits || e - digits > 2 || (e != to && !partingByte(*e))) return nullptr;
    r.lastDot = false;
    r.prevDigit = r.prevNumber = true;
    return e;
  } else if (partingByte(b)) {
    r.open += b == '[' ? 1 : b == ']' ? -1 : 0;
    r.lastDot = r.prevDigit = r.prevNumber = false;
  } else {
    return nullptr;
  }
  return c + 1;
}

// Takes len bytes (0 < len < 32) given by their bits, the first the lowest, of digits n, points d,
// signs g and parting bytes s, of which brackets opening and closing; the bits of n and d hold the
// byte after them too. False when they are not plain.
inline bool realBits(RealsLook& r, unsigned n, unsigned d, unsigned g, unsigned s, unsigned opens, unsigned closes,
                     unsigned len) {
  const unsigned taken = (1u << len) - 1;
  const unsigned numbers = n | d | g;
  const unsigned digitBefore = (n << 1) | (r.prevDigit ? 1u : 0u);
  const unsigned numberBefore = (numbers << 1) | (r.prevNumber ? 1u : 0u);
  // A sign after a number or before no number, a point with no digit beside it.
  if ((g & (numberBefore | ~((n | d) >> 1)) & taken) != 0) return false;
  if ((d & ~digitBefore & ~(n >> 1) & taken) != 0) return false;
  // Two points in one number: no sign nor parting byte between them. A carry from each point runs
  // up through the bytes that are neither, and reaches a point only from a point before it in the
  // same number (or from the one before these bytes, carried in).
  const unsigned marks = (d | g | s) & taken;
  const unsigned dots = d & taken;
  if ((((~marks | dots) + dots + (r.lastDot ? 1u : 0u)) & dots) != 0) return false;
  if (marks != 0) r.lastDot = ((dots >> (31 - std::countl_zero(marks))) & 1u) != 0;
  r.prevDigit = ((n >> (len - 1)) & 1u) != 0;
  r.prevNumber = ((numbers >> (len - 1)) & 1u) != 0;
  r.open += std::popcount(opens & taken) - std::popcount(closes & taken);
  return true;
}

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
// The same two looks 32 bytes at a time.
const char* plainLinesWide(const char* p, const char* end, int& lines, DoubtBits& doubt) {
  const char* c = p;
  // Each byte's kinds by its two halves: the bits of the low half's entry that the high half's entry
  // holds too. Bits 0 to 2 make the marks of plainLinesEnd, bits 3 to 7 the bytes of kRealBytes.
  const __m256i lowHalf = _mm256_setr_epi8(0x19, 0x10, 0x12, 0x12, 0x10, 0x10, 0x10, 0x12, 0x10, 0x90, 0x83, 0x24, 0x0C, 0x21, 0x08, 0x02,
                                           0x19, 0x10, 0x12, 0x12, 0x10, 0x10, 0x10, 0x12, 0x10, 0x90, 0x83, 0x24, 0x0C, 0x21, 0x08, 0x02);
  const __m256i highHalf = _mm256_setr_epi8(0x81, 0x00, 0x0A, 0x10, 0x00, 0x24, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x81, 0x00, 0x0A, 0x10, 0x00, 0x24, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
  const __m256i nibble = _mm256_set1_epi8(0x0F), markBits = _mm256_set1_epi8(0x07);
  const __m256i realKinds = _mm256_set1_epi8(static_cast<char>(0xF8)), zero = _mm256_setzero_si256();
  const __m256i feed = _mm256_set1_epi8('\n');
  // Below this offset the words may hold what a look before left; past it a byte unmarked leaves its
  // word as it is (0, or cleared by a byte marked before it in the word).
  const std::size_t live = doubt.used * 64;
  for (; end - c >= 32; c += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    const __m256i kinds = _mm256_and_si256(_mm256_shuffle_epi8(lowHalf, _mm256_and_si256(x, nibble)),
                                           _mm256_shuffle_epi8(highHalf, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
    const auto at32 = static_cast<std::size_t>(c - p);
    const auto other =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(kinds, realKinds), zero)));
    if (auto marks = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(kinds, markBits), zero)));
        marks != 0) {
      // Line feeds are counted at once; the other marks are followed one by one.
      const auto feeds = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, feed)));
      for (marks &= ~feeds; marks != 0; marks &= marks - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(marks));
        const char* at = c + k;
        if (*at != '[' || subscriptAt(p, at, end)) {
          // The bytes from the end on are left unmarked: the words a look marks end with its lines.
          const std::uint32_t before = (1u << k) - 1;
          if ((other & before) != 0 || at32 < live) doubt.put(at32, other & before);
          lines += std::popcount(feeds & ((1u << k) - 1));
          return *at == '\\' ? at : nullptr;
        }
      }
      lines += std::popcount(feeds);
    }
    if (other != 0 || at32 < live) doubt.put(at32, other);
  }
  return plainLinesTail(p, c, end, lines, doubt);
}

bool plainRealsWide(const char* v, const char* to, int& depth) {
  RealsLook r;
  const __m256i below = _mm256_set1_epi8('0' - 1), above = _mm256_set1_epi8('9' + 1);
  const __m256i point = _mm256_set1_epi8('.'), minus = _mm256_set1_epi8('-'), plus = _mm256_set1_epi8('+');
  const __m256i comma = _mm256_set1_epi8(','), blank = _mm256_set1_epi8(' '), feed = _mm256_set1_epi8('\n');
  const __m256i low = _mm256_set1_epi8(0x20), open = _mm256_set1_epi8('['), close = _mm256_set1_epi8(']');
  const __m256i openBrace = _mm256_set1_epi8('{'), closeBrace = _mm256_set1_epi8('}');
  for (const char* c = v; c != to;) {
    if (to - c >= 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
      // A bracket with bit 5 set is a brace.
      const __m256i folded = _mm256_or_si256(x, low);
      const __m256i parting = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(folded, openBrace), _mm256_cmpeq_epi8(folded, closeBrace)),
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, comma), _mm256_cmpeq_epi8(x, blank)),
                          _mm256_cmpeq_epi8(x, feed)));
      const auto n = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpgt_epi8(x, below), _mm256_cmpgt_epi8(above, x))));
      const auto d = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, point)));
      const auto g = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, minus), _mm256_cmpeq_epi8(x, plus))));
      const auto s = static_cast<unsigned>(_mm256_movemask_epi8(parting));
      // The bytes taken here: up to the first of another kind, never the last, which the byte before
      // it looks at.
      const unsigned len = std::min(31u, static_cast<unsigned>(std::countr_one(n | d | g | s)));
      if (len > 0) {
        const auto opens = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, open)));
        const auto closes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, close)));
        if (!realBits(r, n, d, g, s, opens, closes, len)) return false;
        c += len;
        continue;
      }
    }
    c = realByte(r, v, c, to);
    if (c == nullptr) return false;
  }
  depth += r.open;
  return true;
}
#pragma GCC pop_options
#endif

std::atomic<bool> byteScanForced{false};

#if defined(__x86_64__)
bool wideScan() { return wideScanAvailable() && !byteScanForced.load(std::memory_order_relaxed); }
#endif

bool plainRealsBytes(const char* v, const char* to, int& depth) {
  RealsLook r;
  for (const char* c = v; c != to;) {
    c = realByte(r, v, c, to);
    if (c == nullptr) return false;
  }
  depth += r.open;
  return true;
}

}  // namespace

bool wideScanAvailable() {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return wide;
#else
  return false;
#endif
}

void forceByteScan(bool on) { byteScanForced.store(on, std::memory_order_relaxed); }

const char* plainLinesEnd(ScanForm form, const char* p, const char* end, int& lines, DoubtBits& doubt) {
#if defined(__x86_64__)
  if (form == ScanForm::wide && wideScanAvailable()) return plainLinesWide(p, end, lines, doubt);
#endif
  return plainLinesTail(p, p, end, lines, doubt);
}

const char* plainLinesEnd(const char* p, const char* end, int& lines, DoubtBits& doubt) {
#if defined(__x86_64__)
  if (wideScan()) return plainLinesWide(p, end, lines, doubt);
#endif
  return plainLinesTail(p, p, end, lines, doubt);
}

bool plainReals(ScanForm form, const char* v, const char* to, int& depth) {
#if defined(__x86_64__)
  if (form == ScanForm::wide && wideScanAvailable()) return plainRealsWide(v, to, depth);
#endif
  return plainRealsBytes(v, to, depth);
}

bool plainReals(const char* v, const char* to, int& depth) {
#if defined(__x86_64__)
  if (wideScan()) return plainRealsWide(v, to, depth);
#endif
  return plainRealsBytes(v, to, depth);
}

}  // namespace plainscan
