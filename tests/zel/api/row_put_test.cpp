// A row put stores and saves what a put of each value in turn does: into rows already sized and
// into rows that grow, across the end of a row, into float and integer items, and in a record. A
// put of many rows stores and saves what the row puts in turn do, and stops where they stop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

const char* const kFile =
    "\\begin{def}\n"
    "g[][][]:{a:double w[]:int};\n"
    "z[][][]:{p:double q:double};\n"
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

class PutFiles : public ApiFiles {
 protected:
  // Saves a copy of the file named name after puts, made in the first record when inRecord and
  // after a put of -1 at sizedFirst when it is given; returns its text.
  std::string savedAfter(const std::string& name, bool inRecord, const char* sizedFirst,
                         const std::function<void(ZELManager&)>& puts) {
    const std::string file = write(name, kFile);
    {
      ZELManager z(file, 0);
      if (inRecord) {
        EXPECT_TRUE(z.jump(0));
      }
      if (*sizedFirst != 0) {
        EXPECT_TRUE(z.put(Location(sizedFirst), -1.0));
      }
      puts(z);
      EXPECT_TRUE(z.write());
    }
    return read(file);
  }
};

class RowPut : public PutFiles {
 protected:
  // Saves the file after the puts of one case, by row or value by value; returns its text.
  std::string saved(const RowCase& c, bool byRow, const std::vector<double>& values) {
    return savedAfter(std::string(byRow ? "row" : "single") + ".zel", c.inRecord, c.sizedFirst, [&](ZELManager& z) {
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
    });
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

struct BlockCase {
  const char* name;
  const char* sizedFirst;            // a location put before the blocks, or empty
  std::vector<const char*> firsts;   // each block's first location, put in turn
  std::vector<unsigned> extents;
  bool inRecord;
  bool taken;
};

const BlockCase kBlocks[] = {
    {"grid of two members, one after the other", "", {"z[0][0][0].p", "z[0][0][0].q"}, {2, 3, 4}, false, true},
    {"inner block of a sized grid", "g[2][3][5].a", {"g[1][1][2].a"}, {2, 2, 3}, false, true},
    {"one row", "", {"v[0][3]"}, {4}, false, true},
    {"rows of a plain array", "", {"v[0][0]"}, {3, 12}, false, true},
    {"record", "g[1][1][1].a", {"g[0][0][0].a"}, {2, 2, 2}, true, true},
    // v[2] holds no places before 2: the second row is refused, the first stays.
    {"row past an empty row's end", "", {"v[1][2]"}, {2, 3}, false, false},
    // q's elements before p's are given: its rows are refused.
    {"member before the one ahead of it", "", {"z[0][0][0].q"}, {1, 2, 2}, false, false},
};

class RowsPut : public PutFiles {
 protected:
  // Saves the file after one case's puts, each block in one put or row by row; returns its text.
  std::string saved(const BlockCase& c, bool asBlock, const std::vector<double>& values) {
    return savedAfter(std::string(asBlock ? "block" : "rows") + ".zel", c.inRecord, c.sizedFirst, [&](ZELManager& z) {
      for (const char* path : c.firsts) {
        const Location first(path);
        EXPECT_EQ(asBlock ? z.putRows(first, values.data(), c.extents) : byRows(z, first, c.extents, values), c.taken)
            << c.name;
      }
    });
  }

  // The block's rows put in turn, up to the first refused.
  static bool byRows(const ZELManager& z, const Location& first, const std::vector<unsigned>& extents,
                     const std::vector<double>& values) {
    const std::size_t top = first.index.size() - extents.size();
    Location at = first;
    const double* row = values.data();
    std::function<bool(std::size_t)> walk = [&](std::size_t d) {
      if (d + 1 == first.index.size()) {
        const bool ok = z.putRow(at, row, extents.back());
        row += extents.back();
        return ok;
      }
      for (unsigned n = 0; n < extents[d - top]; ++n) {
        at.index[d] = first.index[d] + n;
        if (!walk(d + 1)) return false;
      }
      return true;
    };
    return walk(top);
  }
};

TEST_F(RowsPut, SavesWhatRowPutsInTurnSave) {
  for (const BlockCase& c : kBlocks) {
    std::size_t total = 1;
    for (unsigned e : c.extents) total *= e;
    std::vector<double> values;
    for (std::size_t n = 0; n < total; ++n) values.push_back(0.1 * (n + 1) + 1e-12 * n - 2.5 * (n % 2));
    const std::string rows = saved(c, false, values);
    EXPECT_EQ(saved(c, true, values), rows) << c.name;
  }
}

TEST_F(RowsPut, RefusesWhatItCanNotPlace) {
  ZELManager z(write("bad.zel", kFile), 0);
  const double values[4] = {1.0, 2.0, 3.0, 4.0};
  EXPECT_FALSE(z.putRows(Location("v[0][0]"), values, {}));
  EXPECT_FALSE(z.putRows(Location("v[0][0]"), values, {1, 1, 1}));  // more levels than subscripts
  EXPECT_FALSE(z.putRows(Location("nothing.here[0]"), values, {2}));
  EXPECT_FALSE(z.putRows(Location("n[0]"), std::vector<double>{1.0, 2.5}.data(), {2}));
  // Subscripts that would pass the largest one store nothing.
  EXPECT_FALSE(z.putRows(Location("v[4294967295][0]"), values, {2, 2}));
  EXPECT_TRUE(z.putRows(Location("v[0][0]"), values, {0, 2}));
  double kept = -1.0;
  EXPECT_TRUE(z.get(Location("v[0][0]"), kept));
  EXPECT_EQ(kept, 0.0);
  EXPECT_EQ(z.size("v[0][]"), 10u);
}

}  // namespace
