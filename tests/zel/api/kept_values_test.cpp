// Saves, deletes, appends and puts through ZELManager keep every value they were not asked to
// change: deleting the last records leaves the common part whole, a binary part emptied of its
// records takes new ones, and a put of one row of an array leaves the other rows alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class KeptValues : public ApiFiles {};

std::string record(const std::string& label, const std::string& data) {
  return "\n\\begin{record}{\"" + label + "\"}\n\\begin{data}\n" + data + "\\end{data}\n\\end{record}\n";
}

// Common parts whose last line is a \def or \data line continued by a line comment: the blank line
// after it ends that line and belongs to the common part, not to the records deleted after it.
TEST_F(KeptValues, DeletingTheLastRecordsKeepsTheCommonPart) {
  const std::vector<std::string> heads = {
      "\\def a: int; b: int\n\\data a: 1 // c\nb: 2 // d\n\n",
      "\\def a: int; b: int\n\\data a: 1; b: 2 // d\n\n\n",
      "\\def a: int // c\nb: int // d\n\n\\data a: 1; b: 2\n\n",
      "\\begin{def}\na: int; b: int\n\\end{def}\n\\begin{data}\na: 1 // c\nb: 2\n\\end{data}\n",
  };
  for (const std::string& head : heads) {
    for (int first : {0, 1}) {
      const std::string file = write("d.zel", head + record("#0", "a: 5\n") + record("#1", "a: 6\n"));
      {
        ZELManager z(file, 0);
        ASSERT_EQ(z.totalRecord(), 2u) << head;
        EXPECT_TRUE(z.deleteRecordsFrom(first));
        EXPECT_TRUE(z.write()) << head << first;
      }
      {
        ZELManager z(file, 0);
        EXPECT_EQ(z.totalRecord(), static_cast<unsigned>(first)) << head << first;
        EXPECT_EQ(z.intValue("a"), 1) << head << first;
        EXPECT_EQ(z.intValue("b"), 2) << head << first;
        z.newRecord();
        EXPECT_TRUE(z.put("a", 7));
        EXPECT_TRUE(z.write());
      }
      ZELManager z(file, 0);
      ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(first) + 1) << head << first;
      EXPECT_EQ(z.intValue("b"), 2);
      ASSERT_TRUE(z.jump(first));
      EXPECT_EQ(z.intValue("a"), 7) << head << first;
    }
  }
}

// Records deleted from a file of CRLF lines take their CR LF blank line with them: the file left is
// byte for byte the one of the records kept, opens with no warning and is not cut.
TEST_F(KeptValues, DeletingRecordsOfACrlfFileLeavesTheRecordsKept) {
  const auto crlf = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  const std::string head = "\\begin{def}\na: int\n\\end{def}\n\\begin{data}\na: 1\n\\end{data}\n";
  const std::string records[] = {record("#0", "a: 5\n"), record("#1", "a: 6\n"), record("#2", "a: 7\n")};
  for (int first : {0, 1, 2}) {
    SCOPED_TRACE(first);
    std::string kept = head;
    for (int i = 0; i < first; ++i) kept += records[i];
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(inPlace ? "cutRecordsFrom" : "deleteRecordsFrom");
    const std::string file = write("c.zel", crlf(head + records[0] + records[1] + records[2]));
    {
      ZELManager z(file, 0);
      ASSERT_EQ(z.totalRecord(), 3u);
      if (inPlace) {
        EXPECT_TRUE(z.cutRecordsFrom(first));
      } else {
        EXPECT_TRUE(z.deleteRecordsFrom(first));
        EXPECT_TRUE(z.write());
      }
    }
    testing::internal::CaptureStderr();
    {
      ZELManager z(file, 0);
      EXPECT_EQ(z.totalRecord(), static_cast<unsigned>(first));
      EXPECT_FALSE(z.endsInCutRecord());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read(file), crlf(kept));
    }
  }
}

// Rows of two-level arrays put one at a time, wider and narrower than the others: each put replaces
// its own row, the other rows keep their values and their lengths (a row of an item of two
// dimensions and an open member array of each element have a length of their own, a sized one keeps
// its size). Saved and read back, the rows stay.
TEST_F(KeptValues, PutOfOneRowLeavesTheOtherRows) {
  using Rows = std::vector<std::vector<double>>;
  struct Step {
    std::string path;
    unsigned row;
    std::vector<double> values;
    Rows expected;
  };
  const std::vector<Step> steps = {
      {"m[][]", 0, {3, 4, 5}, {{3, 4, 5}}},
      {"m[][]", 1, {7}, {{3, 4, 5}, {7}}},
      {"m[][]", 1, {8, 9}, {{3, 4, 5}, {8, 9}}},
      {"m[][]", 0, {1}, {{1}, {8, 9}}},
      {"m[][]", 2, {1, 2, 3, 4}, {{1}, {8, 9}, {1, 2, 3, 4}}},
      {"m[][]", 2, {}, {{1}, {8, 9}, {}}},
      {"p[].v[]", 0, {5, 6}, {{5, 6}}},
      {"p[].v[]", 1, {7}, {{5, 6}, {7}}},
      {"p[].v[]", 0, {1}, {{1}, {7}}},
      // A member array of a declared size holds the row put, the places after it unset, in an array
      // of structures open or sized.
      {"f[].v[]", 0, {5, 6}, {{5, 6}}},
      {"f[].v[]", 1, {7}, {{5, 6}, {7}}},
      {"f[].v[]", 0, {1}, {{1}, {7}}},
      {"g[].v[]", 1, {4, 5, 6}, {{}, {4, 5, 6}}},
      {"g[].v[]", 1, {8}, {{}, {8}}},
  };
  const std::string file = write("rows.zel", "\\begin{def}\nm[][]:double;\np[]:{v[]:double};\nf[]:{v[3]:double};\n"
                                        "g[2]:{v[3]:double};\n\\end{def}\n");
  const auto rows = [](ZELManager& z, const std::string& path, std::size_t n) {
    Rows found(n);
    for (unsigned r = 0; r < n; ++r) EXPECT_TRUE(z.getArray(path, found[r], INDEX(r)));
    return found;
  };
  {
    ZELManager z(file, 0);
    for (const Step& step : steps) {
      EXPECT_TRUE(z.putArray(step.path, step.values, INDEX(step.row)));
      EXPECT_EQ(rows(z, step.path, step.expected.size()), step.expected) << step.path << " row " << step.row;
    }
    EXPECT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(rows(z, "m[][]", 3), steps[5].expected);
  EXPECT_EQ(rows(z, "p[].v[]", 2), steps[8].expected);
  EXPECT_EQ(rows(z, "f[].v[]", 2), steps[11].expected);
  EXPECT_EQ(rows(z, "g[].v[]", 2), steps[13].expected);  // a sized element never put is saved as none
  // Texts alike: the row put is replaced, the other keeps its strings.
  const std::string texts = write("texts.zel", "\\begin{def}\ns[][]:string;\n\\end{def}\n");
  ZELManager t(texts, 0);
  EXPECT_TRUE(t.putArray("s[][]", std::vector<std::string>{"a", "b", "c"}, INDEX(0)));
  EXPECT_TRUE(t.putArray("s[][]", std::vector<std::string>{"x", "y"}, INDEX(1)));
  EXPECT_TRUE(t.putArray("s[][]", std::vector<std::string>{"q"}, INDEX(0)));
  std::vector<std::string> first, second;
  EXPECT_TRUE(t.getArray("s[][]", first, INDEX(0)));
  EXPECT_TRUE(t.getArray("s[][]", second, INDEX(1)));
  EXPECT_EQ(first, (std::vector<std::string>{"q"}));
  EXPECT_EQ(second, (std::vector<std::string>{"x", "y"}));
}

// A record that reads an array from the common part takes an array of its own from a putArray of any
// length, as the text form lets it hold one; the common part keeps its array.
TEST_F(KeptValues, ArrayPutInARecordReplacesTheCommonArray) {
  struct Case {
    const char* common;
    const char* path;
    INDEX index;
  };
  const std::vector<Case> cases = {
      {"a[]: [1 2 3 4]", "a[]", INDEX()},
      {"p.v[]: [1 2 3 4]", "p.v[]", INDEX()},
      {"s[]: [{[1 2 3]}{[4 5 6 7]}]", "s[].v[]", INDEX(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string file = write("a.zel", "\\def a[]: int; b: int; p: {v[]: int}; s[]: {v[]: int}\n\\data " +
                                                std::string(c.common) + "\n" + record("#0", "b: 1\n"));
    std::vector<int> common;
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.getArray(c.path, common, c.index));
      ASSERT_TRUE(z.jump(0));
      EXPECT_TRUE(z.putArray(c.path, std::vector<int>{7, 8}, c.index));
      std::vector<int> got;
      EXPECT_TRUE(z.getArray(c.path, got, c.index));
      EXPECT_EQ(got, (std::vector<int>{7, 8}));
      EXPECT_TRUE(z.write());
    }
    ZELManager z(file, 0);
    std::vector<int> got;
    EXPECT_TRUE(z.getArray(c.path, got, c.index));
    EXPECT_EQ(got, common);
    ASSERT_TRUE(z.jump(0));
    std::vector<int> own;
    EXPECT_TRUE(z.getArray(c.path, own, c.index));
    EXPECT_EQ(own, (std::vector<int>{7, 8}));
    EXPECT_EQ(z.intValue("b"), 1);
  }
}

}  // namespace
