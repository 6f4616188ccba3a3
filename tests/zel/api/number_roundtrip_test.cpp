// Reals put through ZELManager, saved as text and read back from the reopened file: every double and
// float comes back bit for bit, non-finite values included.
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
                                       1e20, 123456789012345678.0, -9.223372036854775808e18, 1.0, 42.0, 1e15,
                                       D::infinity(), -D::infinity(), D::quiet_NaN(), -D::quiet_NaN()};
  const std::vector<float> floats = {1.0f / 3.0f, 0.1f, F::max(), F::denorm_min(), F::min(), -0.0f, 16777217.0f,
                                     1e20f, 3.0f, F::infinity(), -F::infinity(), F::quiet_NaN()};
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
    EXPECT_TRUE(sameBits(d, doubles[i]) || (std::isnan(d) && std::isnan(doubles[i]) &&
                                              std::signbit(d) == std::signbit(doubles[i])))
        << i << ": " << d << " for " << doubles[i];
    if (i >= floats.size()) continue;
    for (const char* item : {"f", "s"}) {
      float f = 7.0f;
      EXPECT_TRUE(z.get(item, f));
      EXPECT_TRUE(sameBits(f, floats[i]) || (std::isnan(f) && std::isnan(floats[i]))) << item << i << ": " << f;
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

// Signed non-finite words read as reals; any other signed name is refused.
TEST_F(NumberRoundTrip, NonFiniteWordsInHandWrittenFiles) {
  write("defs.zel", "\\begin{def}\nd[]:double\n\\end{def}\n");
  const std::string file =
      write("hand.zel", "\\include{\"defs.zel\"}\n\\begin{data}\nd[]:[Inf,+inf,-INFINITY,NaN,-nan]\n\\end{data}\n");
  ZELManager z(file, 0);
  std::vector<double> d(5);
  ASSERT_TRUE(z.getArray(Location("d[]"), d.data()));
  EXPECT_EQ(d[0], D::infinity());
  EXPECT_EQ(d[1], D::infinity());
  EXPECT_EQ(d[2], -D::infinity());
  EXPECT_TRUE(std::isnan(d[3]) && !std::signbit(d[3]));
  EXPECT_TRUE(std::isnan(d[4]) && std::signbit(d[4]));
  const std::string bad = write("bad.zel", "\\include{\"defs.zel\"}\n\\begin{data}\nd[]:[1.0,-big]\n\\end{data}\n");
  EXPECT_THROW(ZELManager(bad, 0), ZELManager::ZELManagerException);
}

}  // namespace
