// Number-text conversion: integers by repeated division, reals by the library's precision rules.
#include "zel/util/number_convert.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

char* PrecisionRealNumber(float value, char* out) {
  const double widened = value;
  return PrecisionRealNumber(SinglePrecision, widened, out);
}

char* PrecisionRealNumber(double value, char* out) { return PrecisionRealNumber(DoublePrecision, value, out); }

// Fixed form with 8 (single) or 15 (double) digits in all for 0.1 <= |x| < 10^7 (10^15):
//   N = 7 - c  (or 14 - c) decimals, c = trunc(log10|x|); the exponent form outside that range.
char* PrecisionRealNumber(RealConvertType rule, const double& value, char* out) {
  if (rule != SinglePrecision && rule != DoublePrecision) return out;
  const double x = value;
  const double a = std::fabs(x);
  if (!(a > 0.0)) {  // zero, negative zero or not a number
    std::snprintf(out, NumberConverter::kBufferSize, "%3.1f", a);
    return out;
  }
  const bool single = rule == SinglePrecision;
  const int max_c = single ? 6 : 14;
  // Infinity has no decimal logarithm that fits an int: it takes the exponent form.
  const int c = std::isfinite(a) ? static_cast<int>(std::log10(a)) : INT_MAX;
  if (c > max_c || c < 0) {
    std::snprintf(out, NumberConverter::kBufferSize, single ? "%13.7e" : "%20.14e", x);
    return out;
  }
  char format[32];
  std::snprintf(format, sizeof format, "%%%d.%df", single ? 8 : 15, (single ? 7 : 14) - c);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, NumberConverter::kBufferSize, format, x);
#pragma GCC diagnostic pop
  return out;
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
