// Integer and real texts by the precision rules, text to long, and the reusable converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zel/util/number_convert.h"

using namespace UtilNumberConvert;

// Checks number texts in both directions: integers and reals written to caller buffers, and texts
// read back as numbers, ending with the converter object that bundles both and keeps its results
// in its own storage. Real numbers follow a shortest-text rule for double or single precision; a
// table fixes known texts, and a wide sweep compares the double rule with std::to_chars. Reading
// clamps out-of-range integers to the limits of the type and yields 0 where no number starts. The
// limits written out as text assume a 64-bit long.
TEST(IntToA, ExtremesOfEveryWidth) {
  char out[64];
  char work[64];
  EXPECT_STREQ(IntToA(0, out, work), "0");
  EXPECT_STREQ(IntToA(-1, out, work), "-1");
  EXPECT_STREQ(IntToA(static_cast<unsigned short>(65535), out, work), "65535");
  // The lowest value of a signed type has no positive counterpart in that type: 32768 does not fit
  // a short. Negating it in its own type before taking digits would go wrong.
  EXPECT_STREQ(IntToA(static_cast<short>(SHRT_MIN), out, work), "-32768");
  EXPECT_STREQ(IntToA(INT_MIN, out, work), "-2147483648");
  EXPECT_STREQ(IntToA(LONG_MIN, out, work), "-9223372036854775808");
  // Takes three characters by count, so the check does not depend on a terminator in work.
  EXPECT_EQ(std::string(work, 3), "808");  // digits in reverse order
  EXPECT_STREQ(IntToA(ULONG_MAX, out, work), "18446744073709551615");
  // The work buffer is optional; null must give the same text.
  EXPECT_STREQ(IntToA(UINT_MAX, out, nullptr), "4294967295");
  EXPECT_STREQ(IntToA(-1234L, out, nullptr), "-1234");
}

// The shortest text that reads back exactly, always with a decimal point or an exponent.
TEST(PrecisionRealNumber, DoubleRuleIsShortestExactText) {
  struct Case { double value; const char* text; };
  // The shorter of the fixed and exponent forms is used: 1e14 takes five characters as "1e+14",
  // while 123456789012345 has no shorter exponent form and gets ".0". 9007199254740993 is 2^53 +
  // 1, which a double can not hold, so the literal itself is already ...992.
  const Case cases[] = {
      {0.0, "0.0"}, {-0.0, "-0.0"}, {0.5, "0.5"}, {1.0, "1.0"}, {-2.5, "-2.5"}, {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"}, {-123456789.12345679, "-123456789.12345679"}, {1e14, "1e+14"},
      {123456789012345.0, "123456789012345.0"},
      {1e15, "1e+15"}, {1e22, "1e+22"}, {9007199254740993.0, "9007199254740992.0"}, {-1e-300, "-1e-300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
      {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_STREQ(PrecisionRealNumber(c.value, out), c.text) << c.value;
  }
}

// The double text against the library's shortest conversion (with ".0" after an integer text) over
// every binary exponent at its edge significands and random ones, random bit patterns, the
// subnormals, integers around 2^53, powers of ten and their neighbours across the switch between
// the fixed and exponent forms, and the infinities and NaN, each with both signs.
TEST(PrecisionRealNumber, DoubleTextIsTheLibrarysShortestText) {
  const auto expected = [](double v) {
    char text[64];
    // Without a format argument std::to_chars gives the shortest text that reads back exactly. It
    // writes no terminator, so the end pointer has to be kept.
    char* end = std::to_chars(text, text + sizeof text, v).ptr;
    // The "n" catches "inf" and "nan", which must not get a ".0". A text such as "5" has none of
    // the three characters and becomes "5.0"; the 64 bytes leave room for that.
    if (std::string(text, end).find_first_of(".en") == std::string::npos) end = std::copy_n(".0", 2, end);
    return std::string(text, end);
  };
  const auto bits_of = [](std::uint64_t bits) {
    // Copying the bytes is the defined way to view an integer's bits as a double; a pointer cast
    // would break the aliasing rules.
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  std::vector<double> values = {0.0, -0.0, 1e15, 1e16, 1e17, 9.999999999999998e15, 1.0000000000000002e16,
                                123456789012345680000.0, 1e21, 1e22, 1e23, 0.0001, 0.001, 1e-5,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(), 5e-324 * 3, 2.2250738585072009e-308,
                                std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  // A fixed seed makes each run test the same values, so a failure can be repeated.
  std::mt19937_64 random(20261225);
  const std::uint64_t fraction = (std::uint64_t{1} << 52) - 1;
  // Stops before 0x7ff, the exponent of infinities and NaN. Exponent 0 covers zero and subnormals;
  // 1023 with fraction 0 is 1.0, with fraction 1 the next double above it, and with all bits set
  // the last one below 2.
  for (std::uint64_t biased = 0; biased < 0x7ff; ++biased) {
    for (const std::uint64_t f : {std::uint64_t{0}, std::uint64_t{1}, fraction, fraction - 1, random() & fraction,
                                  random() & fraction, random() & fraction}) {
      values.push_back(bits_of(biased << 52 | f));
    }
  }
  for (int n = 0; n < 200000; ++n) {
    const double v = bits_of(random());
    // Random bits can form an infinity or a NaN. These are dropped here because the list above
    // already has them.
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(bits_of(random() & fraction));  // subnormal
    // Values near 1 and of the size the fields hold.
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53 - static_cast<int>(random() % 64)));
  }
  // Above 2^53 neighbouring doubles are 2 apart, so odd integers are rounded by the cast and some
  // values occur twice, which does no harm.
  for (std::int64_t i = -2000; i <= 2000; ++i) values.push_back(static_cast<double>((std::int64_t{1} << 53) + i));
  for (int i = 0; i <= 2000; ++i) values.push_back(static_cast<double>(i));
  // The range goes one step past both ends: 10^-325 becomes 0 and 10^309 becomes infinity.
  for (int e = -325; e <= 309; ++e) {
    const double p = std::pow(10.0, e);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0));
    // Aiming at 2 * p moves upwards by one step for a positive p.
    values.push_back(std::nextafter(p, 2 * p));
    values.push_back(p * 1.5);
  }
  int wrong = 0;
  for (const double value : values) {
    // Negating works on zero and NaN too, where it changes just the sign bit, so the sign of those
    // texts is compared as well.
    for (const double v : {value, -value}) {
      char out[32];
      char* end = PrecisionRealNumberEnd(DoublePrecision, v, out);
      const std::string want = expected(v);
      // The returned pointer must stand on the terminator, so that a caller can go on writing
      // there without measuring the text.
      if (std::string(out) != want || end != out + want.size()) {
        // The sweep makes over a million comparisons, so ten are printed and the rest merely
        // counted. Hexadecimal output shows the exact value, independent of the conversion under
        // test.
        if (++wrong <= 10) ADD_FAILURE() << std::hexfloat << v << ": " << out << ", want " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PrecisionRealNumber, SingleRuleAndRuleSelector) {
  struct Case { float value; const char* text; };
  // The digits are the fewest that identify the float, not the double it widens to: a third needs
  // eight here and sixteen under the double rule. The exponent has at least two digits, as in
  // "1e+07".
  const Case cases[] = {{0.5f, "0.5"}, {123.456f, "123.456"}, {1e7f, "1e+07"}, {9999999.0f, "9999999.0"},
                        {0.1f, "0.1"}, {0.099f, "0.099"}, {-0.0f, "-0.0"}, {1.0f / 3.0f, "0.33333334"},
                        {std::numeric_limits<float>::max(), "3.4028235e+38"},
                        {std::numeric_limits<float>::denorm_min(), "1e-45"}};
  for (const auto& c : cases) {
    char out[64];
    EXPECT_STREQ(PrecisionRealNumber(c.value, out), c.text) << c.value;
  }
  char out[64] = "untouched";
  // The value 3 selects neither rule; the buffer comes back as it was passed, so it must hold a
  // valid text beforehand.
  EXPECT_STREQ(PrecisionRealNumber(static_cast<RealConvertType>(3), 1.5, out), "untouched");
  EXPECT_STREQ(PrecisionRealNumber(SinglePrecision, 1.0 / 3.0, out), "0.33333334");  // rounded to float first
  EXPECT_STREQ(PrecisionRealNumber(SinglePrecision, 1e300, out), "inf");
}

TEST(NonFiniteReal, NamesInfinityAndNan) {
  double v = 0;
  for (const char* word : {"inf", "INF", "Infinity", "infinity"}) {
    EXPECT_TRUE(NonFiniteReal(word, v)) << word;
    EXPECT_EQ(v, std::numeric_limits<double>::infinity());
  }
  for (const char* word : {"nan", "NaN"}) {
    EXPECT_TRUE(NonFiniteReal(word, v)) << word;
    // NaN is unequal to itself, so an equality check would fail.
    EXPECT_TRUE(std::isnan(v));
  }
  // The whole word must match: neither a beginning such as "infinit" nor a longer text such as
  // "nanx" is accepted.
  for (const char* word : {"", "in", "nanx", "infinit", "x"}) EXPECT_FALSE(NonFiniteReal(word, v)) << word;
  EXPECT_FALSE(NonFiniteReal(nullptr, v));
}

TEST(AToLong, ReadsLeadingInteger) {
  struct Case { const char* text; long value; };
  // The sign must touch the digits, so "- 5" reads as 0. 9223372036854775808 is one above LONG_MAX
  // and is clamped, while the same digits with a minus are exactly LONG_MIN.
  const Case cases[] = {{"  -42 m", -42}, {"+7", 7}, {"x1", 0}, {"- 5", 0}, {"\t12abc", 12}, {"", 0},
                        {"9223372036854775807", LONG_MAX}, {"-9223372036854775808", LONG_MIN},
                        {"99999999999999999999999", LONG_MAX}, {"-99999999999999999999999", LONG_MIN},
                        {"9223372036854775808", LONG_MAX}};
  for (const auto& c : cases) EXPECT_EQ(AToLong(c.text), c.value) << c.text;
}

TEST(NumberConverter, BuffersAndOwnedText) {
  NumberConverter conv;
  EXPECT_STREQ(conv.cutString("123456", 3), "123");
  EXPECT_STREQ(conv.cutString("123456", 10), "123456");
  // A length of 0 gives null instead of an empty text, and the text held from the call before is
  // gone.
  EXPECT_EQ(conv.cutString("123456", 0), nullptr);
  EXPECT_EQ(conv.ownedText, nullptr);
  // A char is converted as an integer, so '0' gives its character code and not the digit.
  EXPECT_STREQ(conv.convertString('0'), "48");
  char* result = conv.convertString(-15);
  // The result lies inside the converter, so it must be used or copied before the converter ends
  // or converts again.
  EXPECT_EQ(result, conv.resultBuffer);
  EXPECT_STREQ(result, "-15");
  EXPECT_STREQ(conv.convertString(0.5), "0.5");
  // The float overload must apply the single rule; widened to double first, 0.1f would read
  // "0.10000000149011612".
  EXPECT_STREQ(conv.convertString(0.1f), "0.1");
  EXPECT_STREQ(conv.convertString("%5.2f", 3.14159), " 3.14");
  EXPECT_EQ(conv.convertInteger("99999999999"), INT_MAX);
  EXPECT_EQ(conv.convertLongInteger(" -12x"), -12);
  EXPECT_EQ(conv.convertInteger("\n\t 5"), 5);  // every white space that atoi skips, not only blanks
  EXPECT_EQ(conv.convertLongInteger("\r\v-7"), -7);
  EXPECT_DOUBLE_EQ(conv.convertDouble("0x10"), 16.0);
  EXPECT_DOUBLE_EQ(conv.convertDouble("abc"), 0.0);
  EXPECT_STREQ(conv.nullString(), "");
}

TEST(NumberConverter, ProxyCreatesOnceAndReleasesOwnedText) {
  NumberConverterProxy proxy;
  NumberConverter* first = proxy.converter();
  // Asking again must return the same object; a second converter would lose the text owned by the
  // first.
  EXPECT_EQ(first, proxy.converter());
  proxy->cutString("kept until the proxy ends", 4);  // released by the destructor (leak-checked)
  EXPECT_STREQ(proxy->ownedText, "kept");
}
