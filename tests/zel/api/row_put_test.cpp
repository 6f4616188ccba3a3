// A row put stores and saves what a put of each value in turn does: into rows already sized and
// into rows that grow, across the end of a row, into float and integer items, and in a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

const char* const kFile =
    "\\begin{def}\n"
    "g[][][]:{a:double w[]:int};\n"
    "h[][]:{b:float};\n"
    "v[][]:double;\n"
    "n[]:int;\n"
    "t:int;\n"
    "\\end{def}\n"
    "\\begin{data}\n"
    "v[][]:[[0 0 0 0 0 0 0 0 0 0]]\n"
    "t:1\n"
    "\\end{data}\n"
    "\\begin{record}{\"r0\"}\n"
    "\\begin{data}\n"
    "t:2\n"
    "\\end{data}\n"
    "\\end{record}\n";

struct RowCase {
  const char* name;
  const char* sizedFirst;  // a location put before the row, or empty
  const char* first;       // the row's first location
  unsigned count;
  bool inRecord;
};

const RowCase kCases[] = {
    {"sized struct row", "g[2][1][3].a", "g[1][0][0].a", 4, false},
    {"growing struct row", "", "g[0][0][0].a", 5, false},
    {"float member across the row end", "h[0][2].b", "h[0][1].b", 4, false},
    {"plain array inside a longer row", "", "v[0][3]", 4, false},
    {"plain array across its end", "", "v[0][8]", 4, false},
    {"plain array from an empty row", "", "v[1][0]", 3, false},
    {"plain array from an empty row over a storage block's end", "", "v[1][0]", 1100, false},
    {"integer item", "n[0]", "n[0]", 3, false},
    {"record", "g[1][1][1].a", "g[1][1][0].a", 2, true},
};

class RowPut : public ApiFiles {
 protected:
  // Saves the file after the puts of one case, by row or value by value; returns its text.
  std::string saved(const RowCase& c, bool byRow, const std::vector<double>& values) {
    const std::string file = write(std::string(byRow ? "row" : "single") + ".zel", kFile);
    {
      ZELManager z(file, 0);
      if (c.inRecord) {
        EXPECT_TRUE(z.jump(0));
      }
      if (*c.sizedFirst != 0) {
        EXPECT_TRUE(z.put(Location(c.sizedFirst), -1.0));
      }
      const Location first(c.first);
      if (byRow) {
        EXPECT_TRUE(z.putRow(first, values.data(), c.count));
      } else {
        Location at = first;
        for (unsigned n = 0; n < c.count; ++n) {
          at.index.back() = first.index.back() + n;
          EXPECT_TRUE(z.put(at, values[n]));
        }
      }
      EXPECT_TRUE(z.write());
    }
    return read(file);
  }
};

TEST_F(RowPut, SavesWhatSinglePutsSave) {
  for (const RowCase& c : kCases) {
    std::vector<double> values;
    // An integer item takes whole numbers only.
    const bool whole = std::string(c.first).rfind("n[", 0) == 0;
    for (unsigned n = 0; n < c.count; ++n)
      values.push_back(whole ? (n + 1) - 4.0 * (n % 2) : 0.1 * (n + 1) + 1e-12 * n - 2.5 * (n % 2));
    const std::string single = saved(c, false, values);
    EXPECT_EQ(saved(c, true, values), single) << c.name;
    EXPECT_NE(single.find("-2"), std::string::npos) << c.name << "\n" << single;
  }
}

TEST_F(RowPut, RefusesWhatASinglePutRefuses) {
  ZELManager z(write("bad.zel", kFile), 0);
  const double values[2] = {1.0, 2.0};
  Location shortOne;
  shortOne.path = "v[]";
  shortOne.index.push_back(0);
  EXPECT_FALSE(z.putRow(shortOne, values, 2));  // a subscript short
  EXPECT_FALSE(z.putRow(Location("nothing.here[0]"), values, 2));
  EXPECT_TRUE(z.putRow(Location("v[0][0]"), values, 0));
  const double fraction[2] = {1.0, 2.5};  // an integer item can not hold 2.5
  EXPECT_FALSE(z.putRow(Location("n[0]"), fraction, 2));
}

}  // namespace
