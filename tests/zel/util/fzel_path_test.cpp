// Parser path-name edits: parts from 1, letters-only parts, brackets and angle-bracket groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zel/util/fzel_path.h"

// Edits parser path names such as "a[].b[2].c" in buffers of the caller. The tests move from
// picking parts, through emptying and filling the array brackets, to finding and replacing groups
// in angle brackets. The replacements change the text in place and the other edits write to a
// separate buffer; the return value tells a count or a status, so both are checked.
TEST(FzelPath, Parts) {
  char out[64];
  EXPECT_EQ(fzel_get_struct_part_name("a[].b[2].c", 2, out), 4);
  EXPECT_STREQ(out, "b[2]");
  EXPECT_EQ(fzel_get_struct_part_name("a[].b[2].c", 4, out), 0);
  EXPECT_STREQ(out, "");
  fzel_get_main_name("x[1].y", out);
  EXPECT_STREQ(out, "x[1]");
  EXPECT_EQ(fzel_get_struct_name("ab[1].c_d", 1, out), 3);
  EXPECT_STREQ(out, "c_d");
  fzel_get_struct_name("ab[1].c_d", 0, out);
  EXPECT_STREQ(out, "ab");
  fzel_get_struct_name("<C,ID> x$[n]", 0, out);
  EXPECT_STREQ(out, "CIDx$");
  // A dot inside brackets counts too, so the level is 2 although the path has only two parts.
  EXPECT_EQ(fzel_get_struct_level("a.b[.]"), 2);
}

TEST(FzelPath, Brackets) {
  char out[64];
  // A nested index disappears together with the one around it; only the outer pair remains.
  EXPECT_EQ(fzel_ignore_array_index("a[i[2]].b[3]", out), 0);
  EXPECT_STREQ(out, "a[].b[]");
  EXPECT_EQ(fzel_ignore_array_index("a[1", out), 1);
  EXPECT_STREQ(out, "a[");
  EXPECT_EQ(fzel_ignore_array_index("", out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(fzel_count_all_array_bracket("a[b[1]][2]"), 2);
  EXPECT_EQ(fzel_count_all_array_bracket("a]b[1]"), 1);

  const int idx[] = {2, 0};
  EXPECT_EQ(fzel_set_array_index("a[].b[n]", 2, idx, out), 2);
  EXPECT_STREQ(out, "a[2].b[0]");
  const int open[] = {2, -1};
  fzel_set_array_index("a[].b[n]", 2, open, out);
  // A negative index leaves its bracket empty instead of writing a number.
  EXPECT_STREQ(out, "a[2].b[]");
  // More indexes than brackets is an error, and the output is emptied rather than half filled.
  EXPECT_EQ(fzel_set_array_index("a[].b[]", 3, idx, out), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(fzel_set_array_index_upto_struct("a[].b[]", 2, idx, 0, out), 0);
  EXPECT_STREQ(out, "a[].b[]");

  struct Num { const char* text; int number; };
  const Num nums[] = {{" -12.5", 1}, {"1.2.3", 0}, {"1e5", 0}, {"", 1}, {"+-", 1}, {"7", 1}};
  for (const auto& n : nums) EXPECT_EQ(fzel_isnumber(n.text), n.number) << n.text;
  EXPECT_EQ(isbracket('['), 1);
  EXPECT_EQ(isextalpha('@'), 1);
  EXPECT_EQ(isextalpha('.'), 0);
}

TEST(FzelPath, AngleBracketGroups) {
  EXPECT_EQ(fzel_zel_pointer_express("<C,ID>"), 1);
  EXPECT_EQ(fzel_zel_pointer_express("<<C,ID>>"), 2);
  EXPECT_EQ(fzel_zel_simple_pointer_express("\t<C,ID>"), 1);
  char out[64] = "?";
  // With nested groups the innermost one is taken.
  EXPECT_EQ(fzel_zel_pointer_get_content("x<a<b>c>", out), 1);
  EXPECT_STREQ(out, "b");
  EXPECT_EQ(fzel_zel_pointer_get_content("<>", out), 1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(fzel_zel_pointer_get_content("none", out), 0);

  char text[64] = "<C,ID>";
  EXPECT_EQ(fzel_zel_pointer_replace_content(text, "<C,KEY>"), 1);
  EXPECT_STREQ(text, "<C,KEY>");
  std::strcpy(text, "<C,ID>");
  // This form keeps the angle brackets and changes what is between them; the one above replaces
  // the brackets as well.
  EXPECT_EQ(fzel_zel_pointer_br_replace_content(text, "D,ID"), 1);
  EXPECT_STREQ(text, "<D,ID>");
  std::strcpy(text, "<>");
  EXPECT_EQ(fzel_zel_pointer_replace_content(text, "z"), 1);
  EXPECT_STREQ(text, "z");

  // The group replacement works in 4096 characters, the content replacement in 8192.
  std::vector<char> big(9000, '\0');
  const std::string filler(4094, 'w');
  std::strcpy(big.data(), "<a>");
  EXPECT_EQ(fzel_zel_pointer_replace_content(big.data(), filler.c_str()), 1);
  std::strcpy(big.data(), "x<a>");
  EXPECT_EQ(fzel_zel_pointer_replace_content(big.data(), (filler + "yy").c_str()), 0);
  EXPECT_STREQ(big.data(), "x<a>");
  EXPECT_EQ(fzel_zel_pointer_br_replace_content(big.data(), (filler + filler).c_str()), 1);
  // "x<", 8188 characters and ">" make 8191, which with the final zero byte just fills the 8192.
  EXPECT_EQ(std::strlen(big.data()), 8191u);
}
