// Stream positioning beyond 2^31 bytes and the split 64-bit position.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <climits>
#include <cstdio>

#include "zel/util/huge_file.h"

// Moves a stream past the 32-bit limits with offsets of different integer types and compares each
// position with ftello. Seeking writes nothing, so the temporary file stays empty and its end
// remains at 0. Negative or oversized targets and a null stream must fail.
TEST(HugeFile, SeeksPastTwoGigabytes) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(UtilHugeFile::seek(f, 0x80000000u, SEEK_SET), 0);
  EXPECT_EQ(ftello(f), 2147483648LL);
  EXPECT_EQ(UtilHugeFile::seek(f, 5000000000LL, SEEK_SET), 0);
  EXPECT_EQ(ftello(f), 5000000000LL);
  EXPECT_EQ(UtilHugeFile::seek(f, -1000L, SEEK_CUR), 0);
  EXPECT_EQ(ftello(f), 4999999000LL);
  EXPECT_EQ(UtilHugeFile::seek(f, 6000000000ULL, SEEK_SET), 0);
  EXPECT_EQ(ftello(f), 6000000000LL);
  EXPECT_EQ(UtilHugeFile::seek(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftello(f), 0);
  EXPECT_NE(UtilHugeFile::seek(f, -1LL, SEEK_SET), 0);
  EXPECT_NE(UtilHugeFile::seek(f, ULLONG_MAX, SEEK_SET), 0);
  std::fclose(f);
  EXPECT_NE(UtilHugeFile::seek(nullptr, 0L, SEEK_SET), 0);
}

TEST(HugeFile, SplitPosition) {
  const UtilHugePosition big(5000000000LL);
  EXPECT_TRUE(big.positive);
  // The divisor is 2147483647: 2 * 2147483647 + 705032706 = 5000000000.
  EXPECT_EQ(big.quotient, 2u);
  EXPECT_EQ(big.remainder, 705032706u);
  EXPECT_EQ(big.getHugePosition(), 5000000000LL);
  EXPECT_EQ(UtilHugePosition(-3).getHugePosition(), -3);
  EXPECT_FALSE(UtilHugePosition(-3).positive);
  const UtilHugePosition zero(0);
  EXPECT_TRUE(zero.positive);
  EXPECT_EQ(zero.getHugePosition(), 0);
  // The magnitude 2^62 splits into quotient 2147483649 and remainder 1, a quotient just above the
  // signed 32-bit range.
  EXPECT_EQ(UtilHugePosition(-4611686018427387904LL).getHugePosition(), -4611686018427387904LL);
  EXPECT_EQ(UtilHugePosition::hugeNumber(), 2147483647);
}
