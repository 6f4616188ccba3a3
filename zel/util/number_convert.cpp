// Number-text conversion: integers by repeated division, reals as their shortest exact text.
#include "zel/util/number_convert.h"

#include "zel/util/shortest_double.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace UtilNumberConvert {

const char null_string[1] = {'\0'};

namespace {

// Digits of magnitude, least significant first, into work; then reversed into out after the sign.
template <typename Unsigned>
char* write_unsigned(Unsigned magnitude, bool negative, char* out, char* work) {
  char local[32];
  char* digits = work != nullptr ? work : local;
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude = static_cast<Unsigned>(magnitude / 10);
  } while (magnitude != 0);
  char* p = out;
  if (negative) *p++ = '-';
  while (count > 0) *p++ = digits[--count];
  *p = '\0';
  return out;
}

// The magnitude is taken in the unsigned width so that the most negative value is exact.
template <typename Signed, typename Unsigned>
char* write_signed(Signed value, char* out, char* work) {
  const bool negative = value < 0;
  Unsigned magnitude = static_cast<Unsigned>(value);
  if (negative) magnitude = static_cast<Unsigned>(Unsigned(0) - magnitude);
  return write_unsigned<Unsigned>(magnitude, negative, out, work);
}

}  // namespace

char* IntToA(short value, char* out, char* work) { return write_signed<short, unsigned short>(value, out, work); }
char* IntToA(unsigned short value, char* out, char* work) { return write_unsigned(value, false, out, work); }
char* IntToA(int value, char* out, char* work) { return write_signed<int, unsigned int>(value, out, work); }
char* IntToA(unsigned int value, char* out, char* work) { return write_unsigned(value, false, out, work); }
char* IntToA(long value, char* out, char* work) { return write_signed<long, unsigned long>(value, out, work); }
char* IntToA(unsigned long value, char* out, char* work) { return write_unsigned(value, false, out, work); }

namespace {

// Shortest round-trip text of value (std::to_chars picks the fixed or exponent form, whichever is
// shorter), then ".0" when that text would read as an integer ("1" -> "1.0", "-0" -> "-0.0").
// Returns the end of the text.
template <typename Real>
char* shortestText(Real value, char* out) {
  constexpr int kRoom = 32;  // the longest double text is 24 chars
  if (value == 0) {
    // Zeros are common (the cut-off modes of a grid) and need no conversion.
    char* end = out;
    if (std::signbit(value)) *end++ = '-';
    std::memcpy(end, "0.0", 4);
    return end + 3;
  }
  char* end = std::to_chars(out, out + kRoom - 3, value).ptr;
  bool integral = true;
  for (const char* p = out; p != end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'n') {  // decimal point, exponent, inf or nan
      integral = false;
      break;
    }
  }
  if (integral) {
    *end++ = '.';
    *end++ = '0';
  }
  *end = '\0';
  return end;
}

// A finite double takes the direct conversion; infinities and NaN the library's.
char* doubleText(double value, char* out) {
  return std::isfinite(value) ? ShortestFiniteDouble(value, out) : shortestText(value, out);
}

}  // namespace

char* PrecisionRealNumber(float value, char* out) {
  shortestText(value, out);
  return out;
}

char* PrecisionRealNumber(double value, char* out) {
  doubleText(value, out);
  return out;
}

char* PrecisionRealNumber(RealConvertType rule, const double& value, char* out) {
  PrecisionRealNumberEnd(rule, value, out);
  return out;
}

char* PrecisionRealNumberEnd(RealConvertType rule, double value, char* out) {
  if (rule == SinglePrecision) return shortestText(static_cast<float>(value), out);
  if (rule == DoublePrecision) return doubleText(value, out);
  return out;
}

bool NonFiniteReal(const char* word, double& value) {
  if (word == nullptr) return false;
  if (strcasecmp(word, "inf") == 0 || strcasecmp(word, "infinity") == 0) {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (strcasecmp(word, "nan") == 0) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

bool IntegerItemHolds(int type, long long value) {
  switch (type) {
    case 2: return value >= INT16_MIN && value <= INT16_MAX;
    case 3: case 4: case 10: case 11: case 15: return value >= INT32_MIN && value <= INT32_MAX;
    default: return true;
  }
}

bool TextIsWhole(const char* text) {
  if (text == nullptr) return true;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-' || *p == '+') ++p;
  std::string digits;
  long point = -1;
  for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
    if (*p == '.') {
      point = static_cast<long>(digits.size());
    } else {
      digits += *p;
    }
  }
  if (point < 0) point = static_cast<long>(digits.size());
  long exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    const bool minus = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; *p >= '0' && *p <= '9'; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 100000L);
    if (minus) exponent = -exponent;
  }
  // Digits from this place on stand after the point.
  const long whole = std::max(point + exponent, 0L);
  for (std::size_t i = static_cast<std::size_t>(std::min<long>(whole, static_cast<long>(digits.size())));
       i < digits.size(); ++i) {
    if (digits[i] != '0') return false;
  }
  return true;
}

bool IsIntegerItem(int type) {
  switch (type) {
    case 2: case 3: case 4: case 10: case 11: case 15: return true;
    default: return false;
  }
}

bool IntegerItemHoldsReal(int type, double value) {
  if (!IsIntegerItem(type)) return true;
  // Whole and within 32 bits before the conversion, so that the conversion is exact.
  return std::isfinite(value) && std::trunc(value) == value && value >= -2147483648.0 && value <= 2147483647.0 &&
         IntegerItemHolds(type, static_cast<long long>(value));
}

bool RealItemHolds(int type, double value) {
  if (type != 5 && type != 6) return true;
  if (!std::isfinite(value) || value == 0.0) return true;
  // The halfway points of rounding to float: from the one above the largest float on, the value
  // rounds to infinity; up to the one below the least subnormal float, to 0 (ties to even).
  const double magnitude = std::fabs(value);
  return magnitude < 0x1.ffffffp127 && magnitude > 0x1p-150;
}

bool ReadWholeNumber(const char* text, bool& isInteger, long long& integer, double& real) {
  if (text == nullptr) return false;
  const char* begin = text;
  while (*begin == ' ' || *begin == '\t') ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  if (begin == end) return false;
  const char* digits = *begin == '-' || *begin == '+' ? begin + 1 : begin;
  if (digits == end) return false;
  const std::string number(digits, end);
  if (number.find_first_not_of("0123456789") == std::string::npos) {
    errno = 0;
    const long long read = std::strtoll(number.c_str(), nullptr, 10);
    if (errno != ERANGE) {
      isInteger = true;
      integer = *begin == '-' ? -read : read;
      return true;
    }
  }
  isInteger = false;
  double named = 0.0;
  if (NonFiniteReal(number.c_str(), named)) {
    real = *begin == '-' ? -named : named;
    return true;
  }
  // Decimal digits with at most one point and an exponent: no hexadecimal form, no word.
  if (number.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* stop = nullptr;
  errno = 0;
  const double read = std::strtod(number.c_str(), &stop);
  if (stop != number.c_str() + number.size() || number[0] == '+' || number[0] == '-') return false;
  if (errno == ERANGE && (std::isinf(read) || read == 0.0)) return false;
  real = *begin == '-' ? -read : read;
  return true;
}

long AToLong(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  // Accumulate as a negative number so that LONG_MIN is reachable; saturate on overflow.
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const int digit = *p - '0';
    if (value < (LONG_MIN + digit) / 10) {
      value = LONG_MIN;
      while (p[1] >= '0' && p[1] <= '9') ++p;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == LONG_MIN ? LONG_MAX : -value;
}

NumberConverter::~NumberConverter() { delete[] ownedText; }

char* NumberConverter::cutString(const char* source, int n) {
  delete[] ownedText;
  ownedText = nullptr;
  if (n <= 0) return nullptr;
  ownedText = new char[static_cast<std::size_t>(n) + 1];
  int i = 0;
  if (source != nullptr) {
    for (; i < n && source[i] != '\0'; ++i) ownedText[i] = source[i];
  }
  ownedText[i] = '\0';
  return ownedText;
}

// The C library's decimal reading (any leading white space, as atoi and atol skip it), with
// out-of-range values saturating instead of being undefined.
int NumberConverter::convertInteger(const char* text) const {
  const long value = convertLongInteger(text);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

long NumberConverter::convertLongInteger(const char* text) const {
  if (text == nullptr) return 0;
  return std::strtol(text, nullptr, 10);
}

double NumberConverter::convertDouble(const char* text) const {
  if (text == nullptr) return 0.0;
  return std::strtod(text, nullptr);
}

char* NumberConverter::convertString(char value) {
  std::snprintf(resultBuffer, kBufferSize, "%d", static_cast<int>(value));
  return resultBuffer;
}

char* NumberConverter::convertString(short value) { return IntToA(value, resultBuffer, workBuffer); }
char* NumberConverter::convertString(unsigned short value) { return IntToA(value, resultBuffer, workBuffer); }
char* NumberConverter::convertString(int value) { return IntToA(value, resultBuffer, workBuffer); }
char* NumberConverter::convertString(unsigned int value) { return IntToA(value, resultBuffer, workBuffer); }
char* NumberConverter::convertString(long value) { return IntToA(value, resultBuffer, workBuffer); }
char* NumberConverter::convertString(unsigned long value) { return IntToA(value, resultBuffer, workBuffer); }
char* NumberConverter::convertString(float value) { return PrecisionRealNumber(value, resultBuffer); }
char* NumberConverter::convertString(double value) { return PrecisionRealNumber(value, resultBuffer); }

char* NumberConverter::convertString(const char* format, float value) {
  return convertString(format, static_cast<double>(value));
}

char* NumberConverter::convertString(const char* format, double value) {
  if (format == nullptr) {
    resultBuffer[0] = '\0';
    return resultBuffer;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  std::snprintf(resultBuffer, kBufferSize, format, value);
#pragma GCC diagnostic pop
  return resultBuffer;
}

NumberConverterProxy::~NumberConverterProxy() { delete converter_; }

NumberConverter* NumberConverterProxy::converter() {
  if (converter_ == nullptr) converter_ = new NumberConverter();
  return converter_;
}

}  // namespace UtilNumberConvert
