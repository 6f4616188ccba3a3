// A file read under limits on its arrays: of each limited level one entry past the limit is held, the
// entries after it are passed over and counted (writtenSize), at every level, for arrays of structures
// and of numbers; arrays without a limit and reads without limits hold all the file writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class ReadLimits : public ApiFiles {
 protected:
  std::string file() {
    return write("data.zel",
                 "\\begin{def}\ng[][]:{a:double b:double}\nn[]:int\nfree[]:int\n\\end{def}\n\\begin{data}\n"
                 "g[][]:[[{1,2}{3,4}{5,6}{7,8}{9,10}][{1,2}][{1,2}][{}{}{}{}]]\nn[]:[1,2,3,4,5,6]\nfree[]:[1,2,3,4,5]\n"
                 "\\end{data}\n");
  }
};

TEST_F(ReadLimits, HoldOnePastTheLimitAndCountTheRest) {
  const std::vector<ZELManager::ReadLimit> limits = {{"g[][]", {1, 2}}, {"n[]", {3}}};
  ZELManager z(file(), 0, limits);
  struct Case {
    const char* level;
    unsigned held, written;
  };
  const Case cases[] = {{"g[0][]", 3, 5}, {"g[1][]", 1, 1}, {"g[2][]", 0, 0},
                        {"n[]", 4, 6},    {"free[]", 5, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(z.size(std::string(c.level)), c.held) << c.level;
    EXPECT_EQ(z.writtenSize(c.level), c.written) << c.level;
  }
  EXPECT_EQ(z.writtenSize("g[]"), 4u);  // the rows after the second passed over
  double v = 0.0;
  EXPECT_TRUE(z.get(std::string("g[0][2].b"), v));
  EXPECT_EQ(v, 6.0);
  EXPECT_FALSE(z.get(std::string("g[0][3].a"), v));
  int i = 0;
  EXPECT_TRUE(z.get(std::string("n[3]"), i));
  EXPECT_EQ(i, 4);
  // A read without limits, after them, holds the whole file.
  ZELManager whole(file(), 0);
  EXPECT_EQ(whole.size(std::string("g[0][]")), 5u);
  EXPECT_EQ(whole.writtenSize("g[0][]"), 5u);
  EXPECT_EQ(whole.size(std::string("n[]")), 6u);
}

}  // namespace
