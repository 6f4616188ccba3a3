// The open's looks at plain lines and at rows of reals give the same answers 32 bytes at a time and
// byte by byte: every byte value at every offset around the 32-byte steps, numbers whose signs,
// points and exponents fall on a step, and random texts. Each text is copied into a buffer of its
// own size, so a read past its end shows under the address checker.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zel/reader/plain_scan.h"

namespace {

using plainscan::DoubtBits;
using plainscan::ScanForm;

// The text in a buffer of exactly its size.
std::unique_ptr<char[]> exact(std::string_view text) {
  auto buffer = std::make_unique<char[]>(text.size() + (text.empty() ? 1 : 0));
  std::copy(text.begin(), text.end(), buffer.get());
  return buffer;
}

// What a look at plain lines gives: the offset of the backslash (or -1), the lines counted, and the
// doubt marks of the bytes before the backslash.
struct LinesLook {
  long end = -1;
  int lines = 0;
  std::vector<bool> doubt;
  bool operator==(const LinesLook&) const = default;
};

// doubt is kept from one look to the next, as the open keeps it from record to record.
LinesLook linesLook(ScanForm form, std::string_view text, DoubtBits& doubt) {
  const auto buffer = exact(text);
  LinesLook look;
  const char* end = plainscan::plainLinesEnd(form, buffer.get(), buffer.get() + text.size(), look.lines, doubt);
  if (end == nullptr) return look;
  look.end = end - buffer.get();
  for (long k = 0; k < look.end; ++k) {
    const auto w = static_cast<std::size_t>(k) >> 6;
    look.doubt.push_back(w < doubt.words.size() && ((doubt.words[w] >> (k & 63)) & 1) != 0);
  }
  return look;
}

// What a look at a row of reals gives: whether they are plain, and the brackets' count.
std::pair<bool, int> realsLook(ScanForm form, std::string_view text) {
  const auto buffer = exact(text);
  int depth = 3;
  const bool plain = plainscan::plainReals(form, buffer.get(), buffer.get() + text.size(), depth);
  return {plain, depth};
}

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += c;
    } else {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    }
  }
  return out;
}

// Both looks at the text in both forms agree; counts the texts whose lines end at a backslash and
// whose reals are plain, so that a test shows it reached both answers.
struct Agreement {
  int lineEnds = 0, plainRows = 0;
  DoubtBits wideDoubt = stale(), byteDoubt = stale();
  // Marks a longer text left before are not taken for the next text's.
  static DoubtBits stale() {
    DoubtBits doubt;
    doubt.words.assign(8, ~0ull);
    doubt.used = doubt.words.size();
    return doubt;
  }
  void check(std::string_view text) {
    const LinesLook wide = linesLook(ScanForm::wide, text, wideDoubt), bytes = linesLook(ScanForm::bytes, text, byteDoubt);
    EXPECT_TRUE(wide == bytes) << shown(text) << ": end " << wide.end << " / " << bytes.end << ", lines " << wide.lines
                               << " / " << bytes.lines;
    lineEnds += bytes.end >= 0;
    // The marks are those of the bytes no real holds whatever stands beside them: signs and
    // exponents are marked.
    const std::string_view realBytes("0123456789.,{}[] \t\n");
    for (std::size_t k = 0; k < bytes.doubt.size(); ++k) {
      ASSERT_EQ(bytes.doubt[k], realBytes.find(text[k]) == std::string_view::npos) << shown(text) << " at " << k;
    }
    const auto wideReals = realsLook(ScanForm::wide, text), byteReals = realsLook(ScanForm::bytes, text);
    EXPECT_EQ(wideReals, byteReals) << shown(text);
    plainRows += byteReals.first;
  }
};

class PlainScan : public testing::Test {
 protected:
  void SetUp() override {
    if (!plainscan::wideScanAvailable()) GTEST_SKIP() << "no wide form on this machine";
  }
};

// Each byte value at each offset of a row of reals and of plain lines ended by a backslash.
TEST_F(PlainScan, EveryByteAtEveryOffset) {
  const std::string row = "[0.25,-1.5e-05 3.75\n{+2.5,.5}7.]-4,[10 20] 1E+5,6e7\t0.125 9.5,1,2,3,[4.5 5.25 6 7]";
  const std::string lines = "t:12\nf[]:[1.5,2.5]\ns:{a:1 b:[2 3]}\nname:x_1 [3] w:abc\n";
  Agreement a;
  for (int b = 0; b < 256; ++b) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      std::string r = row;
      r[k] = static_cast<char>(b);
      a.check(r);
      a.check(std::string_view(r).substr(0, k + 1));  // the byte last
      std::string l = lines + "\\end{data}";
      if (k < lines.size()) l[k] = static_cast<char>(b);
      l.insert(0, k % 40, ' ');
      a.check(l);
    }
  }
  EXPECT_GT(a.lineEnds, 10000);
  EXPECT_GT(a.plainRows, 1000);
}

// Numbers and marks that reach across a 32-byte step: each token placed so that it starts at every
// offset around the steps at 32 and 64, between plain reals.
TEST_F(PlainScan, TokensAcrossTheSteps) {
  const std::vector<std::string> tokens = {
      "1.5",   "-.5",  "+4.25", "1.",    ".",      "-",     "+",     "1e5",   "1e",    "1e+",   "1e-05", "1E+12",
      "1e123", "1.e5", ".e5",   "1.5.2", "--2",    "1-2",   "1+.5",  "e5",    "5e-05,", "1e5.3", "1e5-3", "..5",
      ".5.",   "-.",   "+-1",   "12345678901234567890", "[",  "]",   "{",     "}",     ",",     " ",     "\t",
      "\n",    "x",    "\"",    std::string(1, '\0'), "\r", "\\",  "'",     "/",     "#",     "*",     "a[1]",
      "a[x]",  "[1]",  "_[2",   "1.5\\", "2e\n",  "3.\n",  "-\n",   ".\n",   "nan",   "-inf"};
  Agreement a;
  for (const std::string& token : tokens) {
    for (std::size_t at = 20; at < 80; ++at) {
      std::string text(at, ' ');
      for (std::size_t k = 0; k + 4 <= at; k += 5) text.replace(k, 4, k % 10 == 0 ? "0.25" : "-1,3");
      text += token;
      a.check(text);
      a.check(text + " 1.5 [2]\n\\end");
      a.check(text + "5\\");
      a.check(text + ".5e-3");
    }
  }
  EXPECT_GT(a.lineEnds, 1000);
  EXPECT_GT(a.plainRows, 1000);
}

// Random rows of reals in the writer's forms and by hand, parted by blanks, commas, line feeds,
// brackets and braces, half of them with a byte or two put in of any kind the scan tells apart.
TEST_F(PlainScan, RandomTexts) {
  std::mt19937 random(20261225);
  const auto pick = [&](std::string_view from) { return from[random() % from.size()]; };
  const auto digits = [&](std::size_t most) {
    std::string out;
    for (std::size_t k = random() % most; k > 0; --k) out += pick("0123456789");
    return out;
  };
  const std::string any = std::string("0123456789.-+eE, []{}\n\t\\\"'/#*\r_x:") + std::string(1, '\0') + "\x80\xff";
  Agreement a;
  for (int n = 0; n < 40000; ++n) {
    std::string text;
    for (std::size_t values = random() % 24; values > 0; --values) {
      text += random() % 3 == 0 ? std::string(1, pick("-+")) : "";
      text += digits(6);
      if (random() % 2 == 0) text.append(".").append(digits(20));
      if (random() % 3 == 0) text += std::string(1, pick("eE")) + (random() % 2 ? std::string(1, pick("-+")) : "") + digits(4);
      text += pick(", ,, \n[]{}");
    }
    for (int put = static_cast<int>(random() % 4) - 1; put > 0; --put) text.insert(random() % (text.size() + 1), 1, pick(any));
    if (n % 2 == 0) text += "\\end";
    a.check(text);
  }
  EXPECT_GT(a.lineEnds, 1000);
  EXPECT_GT(a.plainRows, 1000);
}

}  // namespace
