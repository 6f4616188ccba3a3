// Number and string texts of the text-form writers.
#include "zel/stream/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Fixed notation with as many decimals as the type's precision leaves after the integer digits;
// exponent notation below 0.1 and beyond the precision.
char* fzel_precision_double(int type, double x, char* buffer) {
  if (type != 5 && type != 6 && type != 7) return buffer;
  const double magnitude = std::fabs(x);
  if (!(magnitude > 0)) {
    std::snprintf(buffer, 64, "%3.1f", magnitude);
    return buffer;
  }
  // An infinite magnitude has no decade; it takes the exponent form like every out-of-range value.
  const int c = std::isfinite(magnitude) ? static_cast<int>(std::log10(magnitude)) : -1;
  char format[16];
  if (type == 7) {
    if (c >= 0 && c <= 14) {
      std::snprintf(format, sizeof format, "%%%d.%df", 15, 14 - c);
    } else {
      std::snprintf(format, sizeof format, "%s", "%20.14e");
    }
  } else {
    if (c >= 0 && c <= 6) {
      std::snprintf(format, sizeof format, "%%%d.%df", 8, 7 - c);
    } else {
      std::snprintf(format, sizeof format, "%s", "%13.7e");
    }
  }
  std::snprintf(buffer, 64, format, x);
  return buffer;
}

char* fzel_precision_float(int type, float x, char* buffer) {
  return fzel_precision_double(type, static_cast<double>(x), buffer);
}

int fzel_wrt_string_quote(std::ostream& out, const char* text) {
  int inserted = 0;
  out.put('"');
  if (text != nullptr) {
    // Runs of characters that need no escape are written in one piece.
    const char* run = text;
    for (const char* p = text; *p != 0; ++p) {
      if (*p != '"' && *p != '\'' && *p != '\\') continue;
      out.write(run, p - run);
      out.put('\\');
      ++inserted;
      run = p;
    }
    out << run;
  }
  out.put('"');
  return inserted;
}

bool fzel_label_writable(const char* label) {
  if (label == nullptr) return true;
  const std::size_t n = std::strlen(label);
  return std::strpbrk(label, "\"\n\r") == nullptr && (n == 0 || label[n - 1] != '\\');
}

namespace {
// True for a path of names or numbers joined by dots, each name with optional [n] subscripts.
bool isReferencePath(const char* text) {
  const char* p = text;
  for (;;) {
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    } else if (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
      while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
      while (*p == '[') {
        const char* q = p + 1;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        if (q == p + 1 || *q != ']') return false;
        p = q + 1;
      }
    } else {
      return false;
    }
    if (*p == 0) return true;
    if (*p++ != '.') return false;
  }
}
}  // namespace

void fzel_wrt_pointer(std::ostream& out, const char* text) {
  if (text == nullptr || *text == 0 || !isReferencePath(text)) {
    fzel_wrt_string_quote(out, text);
    return;
  }
  out << '<' << text << '>';
}

int fzel_atoll(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  std::uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<std::uint32_t>(*text++ - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

char* fzel_lltoa(int value, char* buffer) {
  std::snprintf(buffer, 12, "%d", value);
  return buffer;
}
