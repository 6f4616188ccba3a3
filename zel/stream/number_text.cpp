// Number and string texts of the text-form writers.
#include "zel/stream/number_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zel/util/number_convert.h"

// Singles and floats are written at float precision, doubles at double precision, each as the
// shortest text that reads back exactly.
char* fzel_precision_double(int type, double x, char* buffer) {
  fzel_precision_double_end(type, x, buffer);
  return buffer;
}

char* fzel_precision_double_end(int type, double x, char* buffer) {
  using namespace UtilNumberConvert;
  if (type == 7) return PrecisionRealNumberEnd(DoublePrecision, x, buffer);
  if (type == 5 || type == 6) return PrecisionRealNumberEnd(SinglePrecision, x, buffer);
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
      if (*p == '\r' && p[1] == '\n') {
        // A CR LF in a file reads as one LF: the CR of the value's CR LF is kept by a joined line
        // (backslash, line break) between it and the LF.
        out.write(run, p + 1 - run);
        out.write("\\\n", 2);
        inserted += 2;
        run = p + 1;
        continue;
      }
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
