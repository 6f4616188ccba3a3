// A record saved for a change of another item keeps the structure members it never held unset: they
// read as before, from the common part (and follow a later change there) or as no value at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class UnsetMembers : public ApiFiles {};

TEST_F(UnsetMembers, ARecordSavedForAnotherItemLeavesThemUnset) {
  const std::string defs =
      "\\begin{def}\na: int\np: {x: int y: double q: {s: string v[]: int} r[]: {m: int}}\n\\end{def}\n";
  struct Case {
    std::string common;  // the common part's data lines
    std::string record;  // the record's data lines
  };
  const std::vector<Case> cases = {
      {"", "p.x: 4\n"},
      {"p.y: 2.5\n", "p.x: 4\n"},
      {"p.y: 2.5\np.q.s: \"c\"\n", "p.x: 4\np.q.v[]: [1 2]\n"},
      {"p.y: 2.5\n", "p.x: 4\np.r[]: [{1}{2}]\n"},
      {"p.x: 9\n", "p.y: 1.5\np.q.s: \"d\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("common: " + c.common + "record: " + c.record);
    const std::string file = write("u.zel", defs + "\\begin{data}\n" + c.common + "\\end{data}\n" +
                                                "\\begin{record}{\"#0\"}\n\\begin{data}\n" + c.record +
                                                "\\end{data}\n\\end{record}\n");
    // What each member reads: "-" for no value.
    const auto values = [&](ZELManager& z) {
      int x = 0;
      double y = 0;
      std::string s;
      return std::string("x=") + (z.get("p.x", x) ? std::to_string(x) : "-") +
             ";y=" + (z.get("p.y", y) ? std::to_string(y) : "-") + ";s=" + (z.get("p.q.s", s) ? s : "-") +
             ";v=" + std::to_string(z.size("p.q.v[]")) + ";r=" + std::to_string(z.size("p.r[]"));
    };
    std::string before;
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(0));
      before = values(z);
      ASSERT_TRUE(z.put("a", 5));
      ASSERT_TRUE(z.write());
    }
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(values(z), before);
      EXPECT_EQ(z.intValue("a"), 5);
      // A later change of the common part reaches every member the record does not hold.
      ASSERT_TRUE(z.jump(-1));
      ASSERT_TRUE(z.put("p.y", 7.5));
      ASSERT_TRUE(z.put("p.q.s", std::string("n")));
      ASSERT_TRUE(z.write());
    }
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    const bool ownY = c.record.find("p.y") != std::string::npos;
    const bool ownS = c.record.find("p.q.s") != std::string::npos;
    EXPECT_EQ(z.doubleValue("p.y"), ownY ? 1.5 : 7.5);
    EXPECT_EQ(z.stringValue("p.q.s"), ownS ? "d" : "n");
    EXPECT_EQ(z.intValue("a"), 5);
  }
}

}  // namespace
