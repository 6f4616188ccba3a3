// A copy saved into another folder looks its includes up there: it is written only when it reads
// there, otherwise it is refused and nothing is written (an existing target stays as it was).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace fs = std::filesystem;

namespace {

class CopyIncludes : public ApiFiles, public testing::WithParamInterface<const char*> {
 protected:
  // a/<param> including "inc.zel" beside it, k = 1 in the common part and one record r = 5.
  std::string source() {
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    write("a/inc.zel", "\\begin{def}\nk:int;\nr:int;\n\\end{def}\n");
    const std::string file = path(std::string("a/") + GetParam());
    ZELManager z(file, "inc.zel", false);
    z.put(std::string("k"), 1);
    z.newRecord();
    z.put(std::string("r"), 5);
    EXPECT_TRUE(z.write());
    return file;
  }
  static void expect_reads(const std::string& file, int k) {
    ZELManager c(file, 0);
    EXPECT_EQ(c.intValue("k"), k);
    ASSERT_EQ(c.totalRecord(), 1u);
    c.jump(0);
    EXPECT_EQ(c.intValue("r"), 5);
  }
};

TEST_P(CopyIncludes, CopyIntoAnotherFolderIsWrittenOnlyWhereItReads) {
  const std::string form = GetParam();
  struct Case {
    const char* name;
    std::string target;
    const char* includeThere;  // the text of an inc.zel in the target's folder (null: none there)
    bool written;
  };
  const std::string defs = "\\begin{def}\nk:int;\nr:int;\n\\end{def}\n";
  const Case cases[] = {
      {"same folder", "a/copy" + form.substr(3), nullptr, true},
      {"other folder", "b/copy" + form.substr(3), nullptr, false},
      {"other folder with its include", "b/copy" + form.substr(3), defs.c_str(), true},
      // Another file at the include's name: the copy would read other definitions or values.
      {"other folder with another include", "b/copy" + form.substr(3),
       "\\begin{def}\nk:int;\nr:int;\nq:int;\n\\end{def}\n", false},
      {"other folder with an include that sets k", "b/copy" + form.substr(3), "\\begin{def}\nk:int;\nr:int;\n\\end{def}\n\\data k:3\n",
       false},
  };
  for (const Case& c : cases) {
    for (bool edited : {false, true}) {
      for (bool existing : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (edited ? ", edited" : "") + (existing ? ", over a file" : ""));
        const std::string file = source();
        const std::string target = path(c.target);
        fs::remove(target);
        fs::remove(path("b/inc.zel"));
        if (c.includeThere != nullptr) write("b/inc.zel", c.includeThere);
        if (existing) write(c.target, "kept\n");
        const std::string before = fs::exists(target) ? read(target) : "<none>";
        ZELManager z(file, 0);
        if (edited) {
          ASSERT_TRUE(z.put(std::string("k"), 7));
        }
        errno = 0;
        EXPECT_EQ(z.write(target), c.written);
        const int error = errno;
        if (c.written) {
          expect_reads(target, edited ? 7 : 1);
        } else {
          EXPECT_EQ(fs::exists(target) ? read(target) : "<none>", before);
          // The refusal is told by errno too, as a failed save's is.
          EXPECT_NE(error, 0);
          // The manager keeps its file and its change.
          EXPECT_EQ(z.intValue("k"), edited ? 7 : 1);
          EXPECT_TRUE(z.write());
          expect_reads(file, edited ? 7 : 1);
        }
        for (const auto& entry : fs::directory_iterator(path("b")))
          EXPECT_TRUE(entry.path().filename() == "inc.zel" || entry.path() == target) << entry.path();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CopyIncludes, testing::Values("out.zel", "out.zlb"),
                         [](const auto& p) { return std::string(p.param).substr(4); });

}  // namespace
