// A jump into a record whose body the reader refuses (a fault the open's look at the records does not see) throws
// naming the file and line. Over unsaved changes the manager stays on the record it showed, with every
// change, and a save keeps them; with nothing to lose the manager is closed.
#include <gtest/gtest.h>

#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class RefusedJump : public ApiFiles {
 protected:
  // c in the common part; records r0 (t 0), bad (the body given, on line 9) and r2 (t 2).
  std::string file(const std::string& bad) {
    return write("in.zel", "\\begin{def}\nt:int; c:int; u:int; p:{k:int};\n\\end{def}\n\\data u:1\n\\begin{record}{\"r0\"}\n"
                           "\\data t:0\n\\end{record}\n\\begin{record}{\"bad\"}\n" + bad +
                               "\n\\end{record}\n\\begin{record}{\"r2\"}\n\\data t:2\n\\end{record}\n");
  }
};

TEST_F(RefusedJump, UnsavedChangesStayAndAreSaved) {
  const struct {
    const char* name;
    const char* body;
    const char* why;
  } bodies[] = {
      {"control byte", "\\data t:2\x01", "near \"\\x01\": parse error"},
      {"reference in a structure", "\\data p:{<zz>}", "near \"<\": bracket error"},
  };
  for (const auto& b : bodies) {
    for (const int shown : {-1, 0, 2}) {
      for (const bool byLabel : {false, true}) {
        SCOPED_TRACE(std::string(b.name) + ", from record " + std::to_string(shown) + (byLabel ? ", by label" : ""));
        const std::string path = file(b.body);
        ZELManager z(path, 0);
        if (shown >= 0) {
          ASSERT_TRUE(z.jump(shown));
        }
        ASSERT_TRUE(z.put(std::string("u"), 5));  // the common part's, or the record's
        expectRefused([&] { byLabel ? z.jump(std::string("bad")) : z.jump(1); }, path + ":line 9");
        EXPECT_EQ(z.currentRecord(), shown);
        EXPECT_EQ(z.intValue("u"), 5);
        if (shown >= 0) {
          EXPECT_EQ(z.getRecLabel(), shown == 0 ? "r0" : "r2");
          EXPECT_EQ(z.intValue("t"), shown);
        }
        ASSERT_TRUE(z.write());
        ZELManager saved(path, 0);
        if (shown >= 0) {
          ASSERT_TRUE(saved.jump(shown));
        }
        EXPECT_EQ(saved.intValue("u"), 5);
        // The other parts read as they did.
        ASSERT_TRUE(saved.jump(shown == 2 ? 0 : 2));
        EXPECT_EQ(saved.intValue("t"), shown == 2 ? 0 : 2);
      }
    }
  }
}

TEST_F(RefusedJump, WithNothingToLoseTheManagerCloses) {
  const std::string path = file("\\data p:{<zz>}");
  ZELManager z(path, 0);
  ASSERT_TRUE(z.jump(0));
  expectRefused([&] { z.jump(1); }, path + ":line 9");
  try {
    z.jump(0);
    ADD_FAILURE() << "the manager is still open";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("not opened"), std::string::npos) << e.what();
  }
}

}  // namespace
