// INDEX and Location: path parsing, full text, tree moves and array steps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zel/api/zel_location.h"

namespace {

// Returns a copy because str() hands out a reference to one text shared by every location, which
// the next str() call overwrites.
std::string text_of(const Location& l) { return l.str(); }

// The first two fields go into the constructor; the other three are the path, index and full text
// expected from it.
struct ParseCase {
  const char* text;
  INDEX given;
  const char* path;
  INDEX index;
  const char* full;
};

class ApiLocationParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ApiLocationParse, NormalisesPathAndTakesSubscripts) {
  const ParseCase& c = GetParam();
  const Location l(c.text, c.given);
  EXPECT_EQ(l.path, c.path);
  EXPECT_EQ(l.index, c.index);
  EXPECT_EQ(l.str(), c.full);
}

// The path keeps each pair of brackets empty while the numbers move to the index. A non-empty
// given index replaces the numbers in the text: A[1].B[2] with INDEX(7) becomes A[7].B[]. An open
// pair before a numbered one counts as 0, so a[].b[2] gives (0, 2), while open pairs at the end
// add nothing. A subscript that starts with a letter or a space leaves its pair open, and -1 wraps
// to the largest unsigned value.
INSTANTIATE_TEST_SUITE_P(
    Texts, ApiLocationParse,
    ::testing::Values(ParseCase{"x.y", INDEX(), "x.y", INDEX(), "x.y"},
                      ParseCase{"A[1][2]", INDEX(), "A[][]", INDEX(1, 2), "A[1][2]"},
                      ParseCase{"A[1][]", INDEX(), "A[][]", INDEX(1), "A[1][]"},
                      ParseCase{"A[][]", INDEX(), "A[][]", INDEX(), "A[][]"},
                      ParseCase{"a[2][][x]", INDEX(), "a[][][]", INDEX(2), "a[2][][]"},
                      ParseCase{"A[1].B[2]", INDEX(7), "A[].B[]", INDEX(7), "A[7].B[]"},
                      ParseCase{"A[1].B[2]", INDEX(), "A[].B[]", INDEX(1, 2), "A[1].B[2]"},
                      ParseCase{"a.b[3].c[]", INDEX(), "a.b[].c[]", INDEX(3), "a.b[3].c[]"},
                      ParseCase{"a[2].b", INDEX(), "a[].b", INDEX(2), "a[2].b"},
                      ParseCase{"a[].b[2]", INDEX(), "a[].b[]", INDEX(0, 2), "a[0].b[2]"},
                      ParseCase{"a[-1].b", INDEX(), "a[].b", INDEX(4294967295u), "a[4294967295].b"},
                      ParseCase{"a[x]", INDEX(), "a[]", INDEX(), "a[]"},
                      ParseCase{"a[ 4]", INDEX(), "a[]", INDEX(), "a[]"},
                      ParseCase{"a[1][2][3][4][5][6]", INDEX(), "a[][][][][][]", INDEX({1, 2, 3, 4, 5, 6}),
                                "a[1][2][3][4][5][6]"},
                      ParseCase{"a[1][2][3][4][5][]", INDEX(), "a[][][][][][]", INDEX(1, 2, 3, 4, 5),
                                "a[1][2][3][4][5][]"},
                      ParseCase{"a[0][0][0].b[0][1][2][3]", INDEX(), "a[][][].b[][][][]",
                                INDEX({0, 0, 0, 0, 1, 2, 3}), "a[0][0][0].b[0][1][2][3]"},
                      ParseCase{"", INDEX(), "", INDEX(), ""}));

// The text takes one value per pair of brackets, so of (1, 2, 3) only the 1 is printed, though all
// three stay in the index.
TEST(ApiLocation, IndexBeyondBracketsStaysButIsNotShown) {
  const Location l("a[]", INDEX(1, 2, 3));
  EXPECT_EQ(l.index, INDEX(1, 2, 3));
  EXPECT_EQ(l.str(), "a[1]");
}

TEST(ApiLocation, DownAndSub) {
  EXPECT_EQ(text_of(Location("P[3]").down("R")), "P[3].R");

  // A location that already has subscripts keeps them and drops those of the name it goes down to:
  // the 5 is lost and B stays open.
  Location given("A[2]");
  given.down("B[5]");
  EXPECT_EQ(given.path, "A[].B[]");
  EXPECT_EQ(given.index, INDEX(2));
  EXPECT_EQ(given.str(), "A[2].B[]");

  // With no subscripts of its own, the location takes the 5 from the name.
  Location plain("A");
  plain.down("B[5]");
  EXPECT_EQ(plain.path, "A.B[]");
  EXPECT_EQ(plain.index, INDEX(5));

  // The open pair of A has to hold a value before the 5 can follow it, so it is filled with 0.
  Location open("A[]");
  open.down("B[5]");
  EXPECT_EQ(open.path, "A[].B[]");
  EXPECT_EQ(open.index, INDEX(0, 5));

  // Plain members below every shape of location: subscripts kept, open pairs, an index longer than
  // the pairs, no subscripts at all.
  struct Case {
    Location from;
    const char* name;
    const char* path;
    INDEX index;
    const char* text;
  };
  for (const Case& c : {Case{Location("a[1][2]"), "b.c", "a[][].b.c", INDEX(1, 2), "a[1][2].b.c"},
                        Case{Location("a[1][]"), "x", "a[][].x", INDEX(1), "a[1][].x"},
                        Case{Location("a[]", INDEX(1, 2, 3)), "b", "a[].b", INDEX(1, 2, 3), "a[1].b"},
                        Case{Location("a[]"), "x", "a[].x", INDEX(0), "a[0].x"},
                        Case{Location("a.b"), "c", "a.b.c", INDEX(), "a.b.c"},
                        Case{Location(""), "x", ".x", INDEX(), ".x"}}) {
    // down() changes the location it is called on, so it works on a copy of the const case.
    Location l = c.from;
    l.down(c.name);
    EXPECT_EQ(l.path, c.path) << c.text;
    EXPECT_EQ(l.index, c.index) << c.text;
    EXPECT_EQ(l.str(), c.text);
  }

  // sub() returns a new location and leaves its own as it was, unlike down().
  const Location particle("switch.INIT_distribution.user_specify.Particles[4]");
  const Location x = particle.sub("R.x");
  EXPECT_EQ(x.str(), "switch.INIT_distribution.user_specify.Particles[4].R.x");
  EXPECT_EQ(particle.str(), "switch.INIT_distribution.user_specify.Particles[4]");
}

// up() removes the last member together with its subscripts, so a[1].b[2] becomes a[1]; from a
// single name it reaches the empty path.
TEST(ApiLocation, UpRootAndSeek) {
  EXPECT_EQ(text_of(Location("a[1].b[2].c").up()), "a[1].b[2]");
  Location top("a[1].b[2]");
  top.up();
  EXPECT_EQ(top.path, "a[]");
  EXPECT_EQ(top.index, INDEX(1));
  Location single("a");
  single.up();
  EXPECT_EQ(single.path, "");
  EXPECT_TRUE(single.index.empty());

  Location r("a[1].b");
  r.root();
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.index, INDEX(1));  // root leaves the subscripts

  // seek() replaces path and subscripts alike: the 1 of a[1] does not survive.
  Location s("a[1]");
  s.seek("c[7].d");
  EXPECT_EQ(s.path, "c[].d");
  EXPECT_EQ(s.index, INDEX(7));
}

// An array location without an index stands before the first element, so the first next() gives 0
// and the second 1.
TEST(ApiLocation, NextPrevAlongAnArray) {
  Location p("P[]");
  p.next();
  EXPECT_EQ(p.index, INDEX(0));
  p.next();
  EXPECT_EQ(p.index, INDEX(1));
  p.prev();
  EXPECT_EQ(p.index, INDEX(0));
  // Caught by hand to compare the message, which ends in the full text of the location at the
  // failed move.
  try {
    p.prev();
    FAIL() << "prev past the first element";
  } catch (const Location::LocationException& e) {
    EXPECT_STREQ(e.what(), "illegal use of Location:P[0]");
  }
  EXPECT_EQ(p.index, INDEX(0));

  // Surplus values are dropped and the last pair restarts at 0.
  Location surplus("a[]", INDEX(4, 5, 6));
  surplus.next();
  EXPECT_EQ(surplus.index, INDEX(0));
  // Two pairs with one value: the missing last value starts at 0 and the 3 before it is kept.
  Location pad("a[].b[]", INDEX(3));
  pad.next();
  EXPECT_EQ(pad.index, INDEX(3, 0));
}

// next(), prev() and array() need a path that ends in a pair of brackets, and prev() also an
// element to step back from. On the empty location next() does nothing, but prev() throws.
TEST(ApiLocation, IllegalMovesThrowAndLeaveLocation) {
  Location px("P.x");
  try {
    px.next();
    FAIL();
  } catch (const Location::LocationException& e) {
    EXPECT_STREQ(e.what(), "illegal use of Location:P.x");
  }
  EXPECT_EQ(px.path, "P.x");

  Location empty;
  EXPECT_NO_THROW(empty.next());
  EXPECT_EQ(empty.path, "");
  EXPECT_THROW(empty.prev(), Location::LocationException);
  Location unset("P[]");
  EXPECT_THROW(unset.prev(), Location::LocationException);
  EXPECT_THROW(Location("a.b").array(), Location::LocationException);
}

// array() drops the last subscript in the location it returns, so (1, 2) becomes (1), and its
// source keeps both. The empty location is accepted and stays empty.
TEST(ApiLocation, ArrayOpensTheLastPair) {
  const Location l("a[1].b[2]");
  const Location whole = l.array();
  EXPECT_EQ(whole.str(), "a[1].b[]");
  EXPECT_EQ(whole.path, "a[].b[]");
  EXPECT_EQ(l.index, INDEX(1, 2));
  EXPECT_EQ(Location("a[]").array().index, INDEX());
  EXPECT_EQ(Location().array().path, "");
}

TEST(ApiLocation, StreamsAndSharedText) {
  std::ostringstream out;
  out << INDEX(1, 2, 3) << INDEX() << Location("a[4].b");
  EXPECT_EQ(out.str(), "[1,2,3][]a[4].b");

  // Bound as a reference on purpose: it stays valid after the temporary location is gone, but
  // reads "second" after the next str() call. Code that keeps a text must copy it.
  const std::string& first = Location("first[1]").str();
  (void)Location("second").str();
  EXPECT_EQ(first, "second");  // one text shared by every location
}

// A single number is one subscript, not a length as in a vector's size constructor: INDEX(9) holds
// just the 9.
TEST(ApiIndex, Constructors) {
  EXPECT_TRUE(INDEX().empty());
  EXPECT_EQ(INDEX(9).size(), 1u);
  EXPECT_EQ(INDEX(1, 2, 3, 4, 5), (std::vector<unsigned int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(INDEX(std::vector<unsigned int>{7, 8}), INDEX(7, 8));
}

}  // namespace
