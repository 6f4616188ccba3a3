// The memo of texts: what is kept is found again by its text alone, through growth and after the
// memo was emptied at its most size.
#include <gtest/gtest.h>

#include <string>

#include "zel/util/text_memo.h"

TEST(TextMemo, KeepsFindsAndReplaces) {
  TextMemo<int> memo;
  EXPECT_EQ(memo.find("a"), nullptr);
  memo.keep("a", 1);
  memo.keep(std::string("a\0b", 3), 2);
  memo.keep("", 3);
  ASSERT_NE(memo.find("a"), nullptr);
  EXPECT_EQ(*memo.find("a"), 1);
  EXPECT_EQ(*memo.find(std::string("a\0b", 3)), 2);
  EXPECT_EQ(*memo.find(""), 3);
  EXPECT_EQ(memo.keep("a", 4), 4);
  EXPECT_EQ(*memo.find("a"), 4);
  EXPECT_EQ(memo.size(), 3u);
}

TEST(TextMemo, GrowsToItsMostSizeThenStartsAgain) {
  TextMemo<std::string> memo(8);  // 256 places, 192 texts at the most
  for (int i = 0; i < 192; ++i) memo.keep("item " + std::to_string(i), std::to_string(i));
  EXPECT_EQ(memo.size(), 192u);
  for (int i = 0; i < 192; ++i) {
    const std::string* kept = memo.find("item " + std::to_string(i));
    ASSERT_NE(kept, nullptr) << i;
    EXPECT_EQ(*kept, std::to_string(i));
  }
  memo.keep("one more", "x");
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ(memo.find("item 5"), nullptr);
  EXPECT_EQ(*memo.find("one more"), "x");
}
