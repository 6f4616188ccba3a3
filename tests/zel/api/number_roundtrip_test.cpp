// Reals put through ZELManager, saved as text and read back from the reopened file: every double and
// float comes back bit for bit; a non-finite one, which no number of the text names, is refused at the put.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

using D = std::numeric_limits<double>;
using F = std::numeric_limits<float>;

class NumberRoundTrip : public ApiFiles {
 protected:
  // A new file that includes a definition file of one double, one float, one single and two arrays.
  std::string newFile() {
    write("defs.zel", "\\begin{def}\nd:double\nf:float\ns:single\nda[]:double\nfa[]:float\n\\end{def}\n");
    return path("data.zel");
  }
};

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST_F(NumberRoundTrip, DoublesAndFloatsComeBackBitForBit) {
  const std::vector<double> doubles = {1.0 / 3.0, 0.1, -123456789.12345679, D::max(), -D::max(), D::denorm_min(),
                                       D::min(), -0.0, 0.0, 1e-300, -3.7e-300, 9007199254740993.0 /* 2^53+1 */,
                                       1e20, 123456789012345678.0, -9.223372036854775808e18, 1.0, 42.0, 1e15};
  const std::vector<float> floats = {1.0f / 3.0f, 0.1f, F::max(), F::denorm_min(), F::min(), -0.0f, 16777217.0f,
                                     1e20f, 3.0f};
  const std::string file = newFile();
  {
    ZELManager z(file, "defs.zel", false);
    for (std::size_t i = 0; i < doubles.size(); ++i) {
      z.newRecord();
      ASSERT_TRUE(z.put("d", doubles[i]));
      if (i < floats.size()) {
        ASSERT_TRUE(z.put("f", floats[i]));
        ASSERT_TRUE(z.put("s", floats[i]));
      }
    }
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    ASSERT_TRUE(z.jump(static_cast<int>(i)));
    double d = 7.0;
    EXPECT_TRUE(z.get("d", d));
    EXPECT_TRUE(sameBits(d, doubles[i])) << i << ": " << d << " for " << doubles[i];
    if (i >= floats.size()) continue;
    for (const char* item : {"f", "s"}) {
      float f = 7.0f;
      EXPECT_TRUE(z.get(item, f));
      EXPECT_TRUE(sameBits(f, floats[i])) << item << i << ": " << f;
    }
  }
}

// A float item holds a float whatever is put into it: a double or an integer is rounded on put, so
// that get(double) gives the same value before the save, after it and in records read again (the
// largest and a subnormal float among them; reals that would round to an infinity or 0 are refused).
TEST_F(NumberRoundTrip, FloatItemsReadBackWhatWasReadBeforeTheSave) {
  const std::vector<double> puts = {1.0 / 3.0, 0.1, 3.40282356e38, -1e-45, 1e-40, 123456789.123, 16777217.0};
  const std::string file = newFile();
  std::vector<double> before;
  {
    ZELManager z(file, "defs.zel", false);
    for (double value : puts) {
      z.newRecord();
      ASSERT_TRUE(z.put("f", value));
      ASSERT_TRUE(z.put("s", value));
      ASSERT_TRUE(z.putArray("fa[]", std::vector<double>{value}));
      ASSERT_TRUE(z.put("fa[1]", 16777217));
      before.push_back(z.doubleValue("f"));
      EXPECT_TRUE(sameBits(before.back(), static_cast<double>(static_cast<float>(value)))) << value;
    }
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  for (std::size_t i = 0; i < puts.size(); ++i) {
    ASSERT_TRUE(z.jump(static_cast<int>(i)));
    for (const char* item : {"f", "s", "fa[0]"}) EXPECT_TRUE(sameBits(z.doubleValue(item), before[i])) << item << i;
    EXPECT_EQ(z.doubleValue("fa[1]"), 16777216.0) << i;
  }
}

// Random bit patterns over the whole finite range (subnormals and every exponent), in one file.
TEST_F(NumberRoundTrip, RandomFiniteBitPatterns) {
  constexpr std::size_t kCount = 100000;
  std::mt19937_64 random(20240611);
  std::vector<double> doubles;
  std::vector<float> floats;
  while (doubles.size() < kCount) {
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) doubles.push_back(d);
  }
  while (floats.size() < kCount) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(f)) floats.push_back(f);
  }
  const std::string file = newFile();
  {
    ZELManager z(file, "defs.zel", false);
    ASSERT_TRUE(z.putArray("da[]", doubles));
    ASSERT_TRUE(z.putArray("fa[]", floats));
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  std::vector<double> d(kCount);
  std::vector<float> f(kCount);
  ASSERT_TRUE(z.getArray(Location("da[]"), d.data()));
  ASSERT_TRUE(z.getArray(Location("fa[]"), f.data()));
  std::size_t wrongDoubles = 0, wrongFloats = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (!sameBits(d[i], doubles[i]) && wrongDoubles++ < 5) ADD_FAILURE() << d[i] << " for " << doubles[i];
    if (!sameBits(f[i], floats[i]) && wrongFloats++ < 5) ADD_FAILURE() << f[i] << " for " << floats[i];
  }
  EXPECT_EQ(wrongDoubles, 0u);
  EXPECT_EQ(wrongFloats, 0u);
}

// No number of the text is an infinity or a NaN, so no put stores one (it could not be saved to read
// back): a scalar, array, row or text put of one returns false and keeps what the item held, and the
// saved file reads back as it was.
TEST_F(NumberRoundTrip, NonFiniteRealsAreRefusedAtThePut) {
  const std::string file = newFile();
  {
    ZELManager z(file, "defs.zel", false);
    z.newRecord();
    ASSERT_TRUE(z.put("d", 1.5));
    ASSERT_TRUE(z.put("f", 2.5));
    ASSERT_TRUE(z.putArray("da[]", std::vector<double>{1, 2}));
    ASSERT_TRUE(z.putArray("fa[]", std::vector<float>{3, 4}));
    for (const double bad : {D::infinity(), -D::infinity(), D::quiet_NaN(), -D::quiet_NaN()}) {
      SCOPED_TRACE(bad);
      EXPECT_FALSE(z.put("d", bad));
      EXPECT_FALSE(z.put("f", static_cast<float>(bad)));
      EXPECT_FALSE(z.put("s", bad));
      EXPECT_FALSE(z.put("da[1]", bad));
      EXPECT_FALSE(z.putArray("da[]", std::vector<double>{5, bad}));
      EXPECT_FALSE(z.putArray("fa[]", std::vector<float>{static_cast<float>(bad)}));
      EXPECT_FALSE(z.putRow(Location("da[]", INDEX(0)), std::vector<double>{bad}.data(), 1));
    }
    for (const char* text : {"inf", "-Infinity", "nan", "NaN", "+nan"}) EXPECT_FALSE(z.put("d", std::string(text))) << text;
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  ASSERT_TRUE(z.jump(0));
  EXPECT_EQ(z.doubleValue("d"), 1.5);
  EXPECT_EQ(z.floatValue("f"), 2.5f);
  double s = 0;
  EXPECT_FALSE(z.get("s", s));
  EXPECT_EQ(z.doubleArray("da[]"), (std::vector<double>{1, 2}));
  EXPECT_EQ(z.floatArray("fa[]"), (std::vector<float>{3, 4}));
}

}  // namespace
