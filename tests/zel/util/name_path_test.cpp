// Dotted data names: bracket counts, normal form, parts, subscripts and pointer expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zel/util/name_path.h"
#include "zel/util/recycle_string.h"

// Exercises functions that take dotted names apart and put them together again: they count bracket
// groups, empty the subscripts to reach a normal form, cut and compare names at the dots, and find
// or replace text between angle brackets. Most tests run a table of inputs through one function or
// its overloads, and unusual return codes such as -1 and -99 are part of what is checked. The two
// subscript directions mirror one another: reading yields numbers plus a name with empty brackets,
// and writing takes such a name plus numbers. Output strings are reused from call to call, so an
// expectation on a text must directly follow the call that wrote it.
TEST(NamePath, BracketCounts) {
  struct Case { const char* text; int couple, all, last; };
  // couple is the deepest nesting, not the number of pairs: "a[1][2].b[3]" has three groups but
  // depth 1, while "a[b[1]]" is one group of depth 2. last looks at the final dotted part alone,
  // so "a[1].b" gives 0. "a]b[" has as many closing as opening brackets and still fails, because
  // order counts.
  const Case cases[] = {{"a[b[1]]", 2, 1, 1},     {"a]b[", -1, -1, -1}, {"abc", 0, 0, 0},
                        {"a[1][2].b[3]", 1, 3, 1}, {"a[1", -1, -1, -1},  {"a[1][2] ", 1, 2, 2},
                        {"a[1].b", 1, 1, 0},       {"", 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(futl_check_bracket_couple(c.text), c.couple);
    EXPECT_EQ(futl_count_all_array_bracket(c.text), c.all);
    EXPECT_EQ(futl_count_last_array_bracket(c.text), c.last);
    // Starts at a value that no case expects, so a call that leaves the output unwritten is
    // noticed.
    int last = 99;
    EXPECT_EQ(futl_count_all_and_last_array_bracket(c.text, last), c.all);
    // On unbalanced brackets the output is 0 although the return value is -1; the single-purpose
    // function reports -1 for the same text.
    EXPECT_EQ(last, c.all < 0 ? 0 : c.last);
  }
  EXPECT_EQ(futl_count_all_array_bracket(nullptr), 0);
  EXPECT_EQ(futl_top_bracket(" \t[m]"), 1);
  EXPECT_EQ(futl_top_bracket("m[]"), 0);
  EXPECT_EQ(futl_isbracket(']'), 2);
}

TEST(NamePath, LastArrayTypeAndPerPartCounts) {
  // The bracket must end the text, apart from trailing blanks, and a name must stand before it.
  EXPECT_EQ(futl_is_last_array_type("a[]"), 1);
  EXPECT_EQ(futl_is_last_array_type("a[] "), 1);
  EXPECT_EQ(futl_is_last_array_type("[]"), 0);
  EXPECT_EQ(futl_is_last_array_type("a[]bc"), 0);

  // The result is a part number counted from 1: of a[], b, c[][] and d, the last one with a
  // bracket is the third. 0 is thus free to mean none.
  EXPECT_EQ(futl_search_last_array_struct("a[].b.c[][].d"), 3);
  EXPECT_EQ(futl_search_last_array_struct("a.b"), 0);
  EXPECT_EQ(futl_max_struct_array_bracket("a[].b[][][].c[]"), 3);
  // The call fills one entry per part and returns the number of parts. The fourth entry keeps its
  // -1, which shows that nothing is written past the last part.
  int counts[4] = {-1, -1, -1, -1};
  EXPECT_EQ(futl_count_struct_array_bracket("a[].b.c[][]", counts), 3);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(counts[2], 2);
  EXPECT_EQ(counts[3], -1);
  // These results agree with counting the parts that have a bracket, not the groups: a[] and c[][]
  // make 2, and the first two parts a[] and b make 1. A limit of 0, or one past the end, takes the
  // whole name.
  EXPECT_EQ(futl_count_upto_array_bracket("a[].b.c[][]", 0), 2);
  EXPECT_EQ(futl_count_upto_array_bracket("a[].b.c[][]", 2), 1);
  EXPECT_EQ(futl_count_upto_array_bracket("a[].b.c[][]", 9), 2);
  EXPECT_EQ(futl_count_upto_array_bracket("a[.b", 0), 0);
  // Three is the groups of r[] and p[][] together, 1 + 2. The next pair shares r[] and still gives
  // 0, so the result is not simply the sum over equal leading parts.
  EXPECT_EQ(futl_count_array_in_same_struct("r[].p[][].x.z", "r[].p[][].x.y"), 3);
  EXPECT_EQ(futl_count_array_in_same_struct("r[].p", "r[].q"), 0);
}

TEST(NamePath, NormalForm) {
  struct Case { const char* in; const char* out; int open; };
  // A nested subscript vanishes with its outer one, so "a[b[1]]" becomes "a[]". The return value
  // tells of a bracket left open, whose "[" stays in the output; a stray "]" is copied and not
  // reported.
  const Case cases[] = {{"a[3].b[x]", "a[].b[]", 0}, {"a[b[1]]", "a[]", 0}, {"a[1", "a[", 1}, {"a]b", "a]b", 0}};
  for (const auto& c : cases) {
    char out[32];
    EXPECT_EQ(futl_ignore_array_index(c.in, out), c.open) << c.in;
    EXPECT_STREQ(out, c.out);
    std::string s;
    EXPECT_EQ(futl_ignore_array_index(std::string(c.in), s), c.open);
    EXPECT_EQ(s, c.out);
  }
  // An empty name leaves the output as it was, so a caller that reuses a string must not take its
  // content for the result.
  std::string untouched = "keep";
  EXPECT_EQ(futl_ignore_array_index("", untouched), 0);
  EXPECT_EQ(untouched, "keep");

  std::string out;
  EXPECT_EQ(futl_ignore_bracket_name("a[1].b[2]", out), 1);
  EXPECT_EQ(out, "a.b");
  EXPECT_EQ(futl_ignore_bracket_name("[1]", out), -1);
  // The level counts bracket groups: the name is cut after the second one, which drops ".c". A
  // name with fewer groups than the level stays whole.
  std::string name = "a[].b[].c";
  futl_array_name_level(2, name);
  EXPECT_EQ(name, "a[].b[]");
  name = "a.b";
  futl_array_name_level(3, name);
  EXPECT_EQ(name, "a.b");
  char dotted[] = "a.b.c";
  EXPECT_EQ(futl_dot2bar(dotted), 2);
  EXPECT_STREQ(dotted, "a_b_c");
}

TEST(NamePath, DottedParts) {
  std::string out;
  // The index counts from 0 and the return value is the length of the part, hence 1 for "b" and 2
  // for "y]" below. An index past the end gives 0 and empties the output.
  EXPECT_EQ(futl_get_struct_part_name("a.b.c", 1, out), 1);
  EXPECT_EQ(out, "b");
  EXPECT_EQ(futl_get_struct_part_name("a.b.c", 3, out), 0);
  EXPECT_EQ(out, "");
  char buffer[32];
  EXPECT_EQ(futl_get_struct_part_name("a[x.y].c", 1, buffer), 2);  // dots inside brackets split too
  EXPECT_STREQ(buffer, "y]");
  futl_get_last_name("a.b.c", out);
  EXPECT_EQ(out, "c");
  futl_get_main_name("a[1].b", buffer);
  EXPECT_STREQ(buffer, "a[1]");
  EXPECT_EQ(futl_get_struct_level("a.b.c"), 2);
  // Here the number is how many leading parts to keep, not an index: 2 keeps "a.b", of length 3.
  // More parts than exist keeps the whole name.
  EXPECT_EQ(futl_get_struct_upto_part_name("a.b.c", 2, out), 3);
  EXPECT_EQ(out, "a.b");
  EXPECT_EQ(futl_get_struct_upto_part_name("a.b.c", 0, out), 0);
  EXPECT_EQ(futl_get_struct_upto_part_name("a.b", 5, out), 3);

  // Returns the length of the parent. A name without a dot and one whose only dot comes first both
  // have an empty parent.
  EXPECT_EQ(futl_up_struct_name("a.b.c", out), 3);
  EXPECT_EQ(out, "a.b");
  EXPECT_EQ(futl_up_struct_name(".a", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(futl_up_struct_name("a", buffer), 0);
  EXPECT_STREQ(buffer, "");

  struct Append { const char* parent; const char* child; const char* out; };
  // Exactly one dot joins the two, whether or not the child brings its own. A child that is empty
  // or blank adds no dot either, and blanks are dropped from both sides, even inside "b c".
  const Append appends[] = {{"a", "b", "a.b"}, {"a", ".b", "a.b"}, {"a", "", "a"}, {" a ", "  b c", "a.bc"},
                            {"a", " \t", "a"}};
  for (const auto& c : appends) {
    futl_append_struct_name(c.parent, c.child, out);
    EXPECT_EQ(out, c.out) << c.child;
  }

  EXPECT_EQ(futl_dot_and_name("..x", out), 2);
  EXPECT_EQ(out, "x");
  // Blanks between the dots are skipped and not counted, and the output is emptied when no name
  // follows.
  EXPECT_EQ(futl_dot_and_name(". . .", out), 3);
  EXPECT_EQ(out, "");
  EXPECT_EQ(futl_dot_and_name(nullptr, out), -1);
}

TEST(NamePath, CompareParts) {
  // The first parts are not compared, so r and x may differ; a and b match with their subscripts
  // ignored, which makes 2.
  EXPECT_EQ(futl_count_same_struct_part("r[1].a[2].b", "x.a[].b.c"), 2);
  // A part with a bracket does not match the same part without one, and the count stops there
  // although b is equal again.
  EXPECT_EQ(futl_count_same_struct_part("r.a.b", "r.a[].b"), 0);
  EXPECT_EQ(futl_count_same_struct_part("r.a", "r.b"), 0);
  EXPECT_EQ(futl_compare_struct_name(2, "r.a[3].b", "x.a[].b"), 0);
  EXPECT_EQ(futl_compare_struct_name(1, "r.a", "r.b"), -1);
  EXPECT_EQ(futl_compare_struct_name(1, "r.b", "r.a"), 1);
  // The name that ends first sorts lower. The value is -2, so callers should test the sign and not
  // compare with -1.
  EXPECT_EQ(futl_compare_struct_name(2, "r.a", "r.a.bc"), -2);
  EXPECT_EQ(futl_compare_struct_name(3, "r..b", "r..c"), 0);  // an empty part ends the comparison
}

TEST(NamePath, SubscriptsToVector) {
  struct Case { const char* text; bool fill_open; int result; std::vector<unsigned> values; const char* name; };
  // An open bracket takes the fill value 7 when fill_open is set. Without it, an open bracket is
  // accepted at the end, where it counts as a group but adds no value, and fails before a filled
  // one. A failed call can leave values behind: "a[x]" leaves a 0 and "a[1]]" leaves the 1 already
  // read.
  const std::vector<Case> cases = {
      {"a[1].b[ 2 ]", false, 2, {1, 2}, "a[].b[]"},
      {"a[ 12 ]", false, 1, {12}, "a[]"},
      {"a[][3]", true, 2, {7, 3}, "a[][]"},
      {"a[2][]", false, 2, {2}, "a[][]"},
      {"a[-1]", false, -99, {0}, "a[]"},
      {"a[x]", false, -99, {0}, "a[]"},
      {"a[][2]", false, -99, {}, nullptr},
      {"a[1]]", false, -99, {1}, "a[]"},
      {"a[1", false, -99, {}, "a["},
      {"a[99999999999]", false, -99, {0}, "a[]"},  // more digits than an int holds
      {"a[1234567890123456789012345678901]", false, -99, {}, "a["},  // subscript over 30 characters
      {"{$}x[4]", false, 1, {4}, "x[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The 42 must be gone afterwards, also on failure: the vector is replaced, not appended to.
    std::vector<unsigned> values{42};
    char name[64];
    EXPECT_EQ(futl_get_array_index(c.text, values, name, "{$}", c.fill_open, 7), c.result);
    EXPECT_EQ(values, c.values);
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name);
    }
    std::string sname;
    // The string overload reports failure as -1 where the buffer overload gives -99, and takes the
    // name before the values.
    EXPECT_EQ(futl_get_array_index(c.text, sname, values, "{$}", c.fill_open, 7), c.result == -99 ? -1 : c.result);
    EXPECT_EQ(sname, name);
  }
}

TEST(NamePath, SubscriptsToCArray) {
  struct Case { const char* text; int result; std::vector<int> values; const char* name; };
  const std::vector<Case> cases = {
      {"a[1].b[ 2 ]", 2, {1, 2}, "a[].b[]"}, {"a[3][]", 2, {3, -1}, "a[][]"}, {"a[][3]", -99, {}, nullptr},
      {"a[ ]", -99, {}, nullptr},            {"a[x]", -99, {}, nullptr},      {"abc", 0, {}, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The array is passed without its length, so the caller must provide room for the subscripts.
    // A last open bracket is stored as -1, which is why the entries start at another value.
    int values[4] = {-7, -7, -7, -7};
    char name[64];
    EXPECT_EQ(futl_get_array_index(c.text, values, name), c.result);
    if (c.name != nullptr) {
      EXPECT_STREQ(name, c.name);
    }
    // Failing rows list no values, so nothing is asserted about the array after a failure.
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]);
  }
}

TEST(NamePath, SubscriptsBackIntoName) {
  recycle_string out;
  const unsigned v[] = {5, 7};
  EXPECT_EQ(futl_set_array_index("a[].b[].c[]", 2, v, 2, out), 2);
  EXPECT_STREQ(out.get(), "a[5].b[7].c[]");
  EXPECT_EQ(futl_set_array_index("a[].b[].c[]", 2, v, 1, out), 1);
  EXPECT_STREQ(out.get(), "a[5].b[].c[]");
  // The highest unsigned value leaves its bracket empty, as does a group for which no value is
  // left. The result is 3 because it counts groups passed, not numbers written.
  EXPECT_EQ(futl_set_array_index("a[].b[][]", std::vector<unsigned>{1, 0xffffffffu}, 9, out), 3);
  EXPECT_STREQ(out.get(), "a[1].b[][]");
  EXPECT_EQ(futl_set_array_index("a[x]", 2, v, 0, out), 0);
  EXPECT_STREQ(out.get(), "a[x]");
  EXPECT_EQ(futl_set_array_index("a[]", std::vector<unsigned>{}, 3, out), 0);
  EXPECT_STREQ(out.get(), "a[]");

  char buffer[64];
  const int iv[] = {2, -1};
  EXPECT_EQ(futl_set_array_index("a[].b[n]", 2, iv, buffer), 2);
  EXPECT_STREQ(buffer, "a[2].b[]");
  // Too few values for the groups is an error in this overload, and the buffer is emptied instead
  // of holding a half-filled name.
  EXPECT_EQ(futl_set_array_index("a[].b[n]", 1, iv, buffer), -1);
  EXPECT_STREQ(buffer, "");
  // The limit counts dotted parts. Since the second value is -1, b[] would be empty either way;
  // the result 1 shows that the call stopped after a[].
  EXPECT_EQ(futl_set_array_index_upto_struct("a[].b[]", 2, iv, 1, buffer), 1);
  EXPECT_STREQ(buffer, "a[2].b[]");
}

TEST(NamePath, PointerExpressions) {
  struct Case { const char* text; int express; };
  const Case cases[] = {{"<a>", 1}, {"<<a>>", 2}, {"a", 0}, {"<a", 0}, {"x<a<b>c>", 2}, {"a>", 0}};
  for (const auto& c : cases) EXPECT_EQ(futl_zel_pointer_express(c.text), c.express) << c.text;
  EXPECT_EQ(futl_zel_simple_pointer_express(" \r\n<C,ID>"), 1);
  EXPECT_EQ(futl_zel_simple_pointer_express("x<C,ID>"), 0);

  std::string content;
  // The innermost pair is taken, so "x<a<b>c>" gives "b". An empty pair also returns 1, which sets
  // it apart from a text without one.
  EXPECT_EQ(futl_zel_pointer_get_content("x<abc>y", content), 1);
  EXPECT_EQ(content, "abc");
  EXPECT_EQ(futl_zel_pointer_get_content("x<a<b>c>", content), 1);
  EXPECT_EQ(content, "b");
  EXPECT_EQ(futl_zel_pointer_get_content("<>", content), 1);
  EXPECT_EQ(content, "");
  EXPECT_EQ(futl_zel_pointer_get_content("abc", content), 0);

  struct Replace { const char* text; const char* with; bool keep; const char* out; };
  const Replace replaces[] = {{"x<abc>y", "z", false, "xzy"}, {"x<abc>y", "z", true, "x<z>y"},
                              {"<>", "z", false, "z"},        {"x<>y", "z", true, "x<z>y"},
                              {"<>", "z", true, "<z>"}};
  for (const auto& r : replaces) {
    // The replacement is made in place, so the array needs room for growth, as when "<>" becomes
    // "<z>", and a string literal can not be passed.
    char text[64];
    std::strcpy(text, r.text);
    EXPECT_EQ(r.keep ? futl_zel_pointer_br_replace_content(text, r.with) : futl_zel_pointer_replace_content(text, r.with), 1);
    EXPECT_STREQ(text, r.out);
  }
  char plain[] = "none";
  EXPECT_EQ(futl_zel_pointer_replace_content(plain, "z"), 0);
  EXPECT_STREQ(plain, "none");
  // The buffer is larger than the result would be, so the refusal comes from the function's own
  // limit and not from a lack of room here.
  std::vector<char> big(9000, '\0');
  std::strcpy(big.data(), "<a>");
  const std::string long_text(8190, 'z');
  EXPECT_EQ(futl_zel_pointer_br_replace_content(big.data(), long_text.c_str()), 0);  // 8192 characters: refused
  EXPECT_STREQ(big.data(), "<a>");
}
