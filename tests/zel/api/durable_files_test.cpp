// Data files that survive interrupted appends: a file whose last record was cut short while it was
// appended reads every complete record, and a further append goes after the last complete one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class DurableFiles : public ApiFiles {
 protected:
  // A file with three records of a step number and two positions each, saved one append at a time.
  std::string three_records() {
    sample("defs.zel");
    const std::string file = path("out.zel");
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("mesh.NX"), 8);
    for (int t = 0; t < 3; ++t) {
      z.newRecord();
      z.put(std::string("t"), 10 * t);
      z.put(std::string("R[1].x"), t + 0.5);
      EXPECT_TRUE(z.write());
    }
    return file;
  }

  static int step_of(ZELManager& z, int record) {
    int t = -1;
    z.jump(record);
    z.get(std::string("t"), t);
    return t;
  }
};

TEST_F(DurableFiles, CutLastRecordDropsOnlyThatRecord) {
  const std::string file = three_records();
  const std::string whole = read(file);
  const std::size_t last = whole.rfind("\\begin{record}");
  const std::string end = "\\end{record}";
  const std::size_t whole_last = whole.rfind(end) + end.size();
  ASSERT_NE(last, std::string::npos);
  for (std::size_t cut = last - 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    write("out.zel", whole.substr(0, cut));
    const unsigned kept = cut >= whole_last ? 3u : 2u;
    {
      ZELManager z(file, 2);
      ASSERT_EQ(z.totalRecord(), kept);
      EXPECT_EQ(step_of(z, 0), 0);
      EXPECT_EQ(step_of(z, 1), 10);
      int nx = 0;
      EXPECT_TRUE(z.get(std::string("mesh.NX"), nx));
      EXPECT_EQ(nx, 8);
      z.newRecord();
      z.put(std::string("t"), 99);
      // Every other cut also changes the common part: the whole file is rewritten, not appended to.
      if (cut % 2 == 1) z.put(std::string("mesh.NX"), 9);
      ASSERT_TRUE(z.write());
    }
    ZELManager again(file, 0);
    ASSERT_EQ(again.totalRecord(), kept + 1);
    EXPECT_EQ(step_of(again, 1), 10);
    EXPECT_EQ(step_of(again, static_cast<int>(kept)), 99);
    int nx = 0;
    EXPECT_TRUE(again.get(std::string("mesh.NX"), nx));
    EXPECT_EQ(nx, cut % 2 == 1 ? 9 : 8);
    double x = 0;
    again.jump(1);
    EXPECT_TRUE(again.get(std::string("R[1].x"), x));
    EXPECT_EQ(x, 1.5);
  }
}

}  // namespace
