// Whether a file holds its common part's values as a save writes them, and the rewrite of a common
// part that an edit spelled otherwise: the save writes it back as it was saved.
#include <gtest/gtest.h>

#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class CommonSpelling : public ApiFiles {
 protected:
  // A file as a writer leaves it: common values of each kind, then two records.
  std::string saved() {
    write("def.zel", "\\begin{def}\nA:double\nmesh:{x:int y:int}\nname:string\nt:int\n\\end{def}\n");
    const std::string file = path("out.zel");
    ZELManager z(file, "def.zel", false);
    EXPECT_TRUE(z.put(std::string("A"), 2.0, INDEX()));
    EXPECT_TRUE(z.put(std::string("mesh.x"), 4, INDEX()));
    EXPECT_TRUE(z.put(std::string("mesh.y"), 8, INDEX()));
    EXPECT_TRUE(z.put(std::string("name"), std::string("run"), INDEX()));
    for (int t = 0; t < 2; ++t) {
      z.newRecord();
      EXPECT_TRUE(z.put(std::string("t"), t, INDEX()));
    }
    EXPECT_TRUE(z.write());
    return file;
  }
};

TEST_F(CommonSpelling, AFileAsSavedHoldsItsCommonPartAsWritten) {
  const std::string file = saved();
  ZELManager z(file, 0);
  EXPECT_TRUE(z.savedCommonAsWritten());
  // Unsaved values are not what the file holds.
  ASSERT_TRUE(z.put(std::string("A"), 2.0, INDEX()));
  EXPECT_FALSE(z.savedCommonAsWritten());
}

// Each edit keeps every value; the rewrite puts the bytes of the save back, records and all.
TEST_F(CommonSpelling, ARespelledCommonPartIsWrittenAnewBySaving) {
  const std::string file = saved();
  const std::string as_saved = read(file);
  const struct {
    const char* from;
    const char* to;
  } edits[] = {{"\nA:2.0\n", "\nA:2.0 \n"},          {"\nA:2.0\n", "\nA:2.00\n"},
               {"mesh:{4,8}", "mesh:{4, 8}"},         {"\nname:\"run\"\n", "\nname:\"run\"\n\n"},
               {"\\begin{data}\n", "\\begin{data}\n// a note\n"}};
  for (const auto& e : edits) {
    std::string text = as_saved;
    const std::size_t at = text.find(e.from);
    ASSERT_NE(at, std::string::npos) << e.from << " in\n" << text;
    write("out.zel", text.replace(at, std::string(e.from).size(), e.to));
    ZELManager z(file, 0);
    EXPECT_DOUBLE_EQ(z.doubleValue(std::string("A")), 2.0) << e.to;
    EXPECT_FALSE(z.savedCommonAsWritten()) << e.to;
    z.rewriteCommon();
    ASSERT_TRUE(z.write()) << e.to;
    EXPECT_EQ(read(file), as_saved) << e.to;
    EXPECT_TRUE(z.savedCommonAsWritten()) << e.to;
  }
  // Blank lines before the first record go with it: a save keeps them, and they are no respelling.
  std::string spaced = as_saved;
  write("out.zel", spaced.insert(spaced.find("\\begin{record}"), "\n\n"));
  ZELManager z(file, 0);
  EXPECT_TRUE(z.savedCommonAsWritten());
}

}  // namespace
