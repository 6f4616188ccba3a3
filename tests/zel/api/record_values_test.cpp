// Every value of every record read in turn, in the text and the binary form, by jump and by next:
// records of other shapes one after another (a longer row, then a shorter one, then none), strings
// with escapes and doubles of all 17 digits read back as written, and string paths read as their
// Locations, on the first use and on the next ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

// The row length of record r: 5, 2, 0, 5, ... particles; record 2 gives none.
int particlesOf(int r) { return r % 3 == 0 ? 5 : r % 3 == 1 ? 2 : 0; }
double xOf(int r, int i) { return (r * 0.7311 + i * 1.37) / 3.0 + 1e-17; }
std::string nameOf(int r) { return "p\"" + std::to_string(r) + "\\n\t\xc3\xa9"; }

class RecordValues : public ApiFiles, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int kRecords = 7;
  std::string output() {
    write("def.zel", "\\begin{def}\nname:string\nP[]:{x:double n:int}\nw[]:double\n\\end{def}\n");
    const std::string text = path("out.zel");
    {
      ZELManager z(text, "def.zel", false);
      EXPECT_TRUE(z.put(std::string("w[]"), 0.5, INDEX(0)));
      EXPECT_TRUE(z.put(std::string("w[]"), 1.5, INDEX(1)));
      for (int r = 0; r < kRecords; ++r) {
        z.newRecord();
        EXPECT_TRUE(z.put(std::string("name"), nameOf(r), INDEX()));
        for (int i = 0; i < particlesOf(r); ++i) {
          EXPECT_TRUE(z.put(Location("P[].x", INDEX(static_cast<unsigned>(i))), xOf(r, i)));
          EXPECT_TRUE(z.put(std::string("P[].n"), r * 10 + i, INDEX(static_cast<unsigned>(i))));
        }
      }
      EXPECT_TRUE(z.write());
    }
    if (!GetParam()) return text;
    std::string message;
    BinaryConvert convert;
    EXPECT_TRUE(convert.convert(text.c_str(), path("out.zlb").c_str(), 0, message, -1, nullptr, nullptr)) << message;
    return path("out.zlb");
  }

  // Record r's values as read now, by every form of path.
  static void expectRecord(ZELManager& z, int r) {
    SCOPED_TRACE("record " + std::to_string(r));
    EXPECT_EQ(z.stringValue("name"), nameOf(r));
    EXPECT_EQ(z.size(std::string("P[]")), static_cast<unsigned>(particlesOf(r)));
    for (int i = 0; i < 5; ++i) {
      const auto u = static_cast<unsigned>(i);
      const bool there = i < particlesOf(r);
      double a = -1, b = -1, c = -1;
      int n = -1;
      EXPECT_EQ(z.get(Location("P[].x", INDEX(u)), a), there);
      EXPECT_EQ(z.get("P[" + std::to_string(i) + "].x", b), there);
      // A given index wins over the subscripts of the text.
      EXPECT_EQ(z.get(std::string("P[4].x"), c, INDEX(u)), there);
      EXPECT_EQ(z.get(std::string("P[].n"), n, INDEX(u)), there);
      if (!there) continue;
      EXPECT_EQ(a, xOf(r, i));
      EXPECT_EQ(b, xOf(r, i));
      EXPECT_EQ(c, xOf(r, i));
      EXPECT_EQ(n, r * 10 + i);
    }
    // No record gives w[]: the common part's row is read.
    std::vector<double> w;
    EXPECT_TRUE(z.getArray(std::string("w[]"), w));
    EXPECT_EQ(w, (std::vector<double>{0.5, 1.5}));
  }
};

TEST_P(RecordValues, EveryRecordReadsAsWrittenByJumpAndByNext) {
  const std::string file = output();
  {
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(kRecords));
    for (int r : {0, 1, 2, 3, 0, 2, 6, 4}) {
      ASSERT_TRUE(z.jump(r));
      expectRecord(z, r);
    }
  }
  ZELManager z(file, 0);
  ASSERT_TRUE(z.jump(0));
  expectRecord(z, 0);
  for (int r = 1; r < kRecords; ++r) {
    ASSERT_TRUE(z.nextRecord());
    expectRecord(z, r);
  }
}

// A path text names one item whatever else was named before it; an undefined one stays unread.
TEST_P(RecordValues, PathTextsKeepTheirMeaningWhenUsedAgain) {
  ZELManager z(output(), 0);
  ASSERT_TRUE(z.jump(3));
  for (int pass = 0; pass < 3; ++pass) {
    double v = -1;
    EXPECT_TRUE(z.get(std::string("P[1].x"), v));
    EXPECT_EQ(v, xOf(3, 1));
    EXPECT_TRUE(z.get(std::string("P[].x"), v, INDEX(2)));
    EXPECT_EQ(v, xOf(3, 2));
    EXPECT_TRUE(z.get(std::string("P[2].x"), v, INDEX(0)));
    EXPECT_EQ(v, xOf(3, 0));
    EXPECT_FALSE(z.get(std::string("Q[1].x"), v));
  }
}

// One Location read in turn from two files whose definitions differ, and again after its path
// was changed: each read takes the definition of the file and of the path it names now.
TEST_P(RecordValues, OneLocationServesEveryFileAndItsChangedPath) {
  const std::string first = output();
  write("other.zel", "\\begin{def}\nw[]:int\nP[]:{n:int x:string}\n\\end{def}\n\\begin{data}\n"
                     "w[]:[7,8,9]\nP[]:[{1,\"one\"}{2,\"two\"}]\n\\end{data}\n");
  ZELManager a(first, 0);
  ZELManager b(path("other.zel"), 0);
  ASSERT_TRUE(a.jump(0));
  Location at("P[1].x");
  for (int pass = 0; pass < 2; ++pass) {
    double x = -1;
    std::string text;
    EXPECT_TRUE(a.get(at, x));
    EXPECT_EQ(x, xOf(0, 1));
    EXPECT_FALSE(b.get(at, x));
    EXPECT_TRUE(b.get(at, text));
    EXPECT_EQ(text, "two");
    EXPECT_FALSE(a.get(at, text));
  }
  at.path = "w[]";
  at.index = INDEX(1);
  double w = -1;
  int n = -1;
  EXPECT_TRUE(a.get(at, w));
  EXPECT_EQ(w, 1.5);
  EXPECT_TRUE(b.get(at, n));
  EXPECT_EQ(n, 8);
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordValues, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& form) { return form.param ? "binary" : "text"; });

}  // namespace
