// Growable text buffer: storage reuse, block and geometric growth, and appends.
#include <gtest/gtest.h>

#include <string>

#include "zel/util/recycle_string.h"

TEST(RecycleString, EmptyUntilStored) {
  recycle_string s;
  ASSERT_NE(s.get(), nullptr);
  EXPECT_STREQ(s.get(), "");
  s.cat(nullptr);
  s.set(nullptr);
  EXPECT_EQ(s.data, nullptr);
  s.cat("abc");
  EXPECT_STREQ(s.get(), "abc");
  EXPECT_EQ(s.length, 3);
}

TEST(RecycleString, GrowsByBlocksAndReusesStorage) {
  recycle_string s;
  s.set("short");
  EXPECT_EQ(s.capacity, 33);
  char* first = s.data;
  const std::string fits(32, 'x');
  s.set(fits.c_str());  // 32 characters fit into 33 bytes
  EXPECT_EQ(s.data, first);
  const std::string exact(33, 'y');
  s.set(exact.c_str());  // as long as the capacity: a larger buffer
  EXPECT_EQ(s.capacity, 65);
  EXPECT_EQ(std::string(s.get()), exact);
  s.clear();
  EXPECT_STREQ(s.get(), "");
  EXPECT_EQ(s.capacity, 65);

  recycle_string t(0);  // a non-positive block is taken as 32
  t.set("a");
  t.cat(std::string(40, 'b').c_str());
  EXPECT_EQ(t.block, 32);
  EXPECT_EQ(t.capacity, 65);
  EXPECT_EQ(std::string(t.get()), "a" + std::string(40, 'b'));
}

// A long text built a character at a time (a string value as the reader scans it) is moved to a
// new buffer a few times, not once per block.
TEST(RecycleString, GrowsGeometricallyWhenAppendedTo) {
  recycle_string s;
  int moves = 0;
  for (int n = 0; n < 200000; ++n) {
    const char* before = s.data;
    s.cat("z");
    if (s.data != before) ++moves;
  }
  EXPECT_EQ(s.length, 200000);
  EXPECT_EQ(std::string(s.get()), std::string(200000, 'z'));
  EXPECT_LE(moves, 20);
  EXPECT_LE(s.capacity, 2 * 200000 + 33);
}

TEST(RecycleString, AppendsItsOwnText) {
  recycle_string s;
  s.set("0123456789012345678901234567890");  // 31 characters
  s.cat(s.get());                            // grows while reading from the old buffer
  EXPECT_EQ(std::string(s.get()), "01234567890123456789012345678900123456789012345678901234567890");
  s.set(s.get() + 60);
  EXPECT_STREQ(s.get(), "90");
}
