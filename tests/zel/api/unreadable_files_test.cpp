// Files the reader cannot take end in the library's exception, naming the file and the reason, and never
// end the host process; an absolute include path is used as it is.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

using ZError = ZELManager::ZELManagerException;

class UnreadableFiles : public ApiFiles {
 protected:
  // The text of the exception that opening file raises (empty when it opens).
  static std::string openError(const std::string& file) {
    try {
      ZELManager z(file, 0);
    } catch (const ZError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(UnreadableFiles, EachCaseNamesTheFileAndTheReason) {
  std::filesystem::create_directory(path("folder.zel"));
  // Opening a pipe would wait for a writer.
  ASSERT_EQ(mkfifo(path("fifo.zel").c_str(), 0644), 0);
  const std::string defs = "\\begin{def}\nx:int\n\\end{def}\n";
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {path("folder.zel"), "data file is a directory:" + path("folder.zel") + "."},
      {write("dot.zel", "\\include{\".\"}\n" + defs), "include file is a directory:.."},
      {write("sub.zel", "\\include{\"" + dir_ + "\"}\n" + defs), "include file is a directory:" + dir_ + "."},
      {write("nul.zel", std::string("\\include{\"defs\0.zel\"}\n", 23) + defs),
       "include file name holds a NUL byte:defs\\0.zel."},
      // Opens as a file but fails on reading: the reason of the failed read, with the file it was reading.
      {write("mem.zel", "\\include{\"/proc/self/mem\"}\n" + defs), "/proc/self/mem: Input/output error"},
      {write("piped.zel", defs + "\\begin{data}\nx:1\n\\end{data}\n\\include{\"fifo.zel\"}\n"),
       "include file is not a regular file:fifo.zel."},
  };
  for (const Case& c : cases) {
    const std::string text = openError(c.file);
    EXPECT_NE(text.find(c.reason), std::string::npos) << c.file << "\n" << text;
    EXPECT_EQ(text.rfind("user error found.", 0), 0u) << text;
  }
}

// A data file cut to its first few bytes holds no definitions, or an unfinished header: the
// message says so and names the file.
TEST_F(UnreadableFiles, CutFileNamesTheFile) {
  const std::string whole = read(sample("sample.zel"));
  const std::string file = path("cut.zel");
  for (std::size_t cut = 0; cut <= 20; ++cut) {
    write("cut.zel", whole.substr(0, cut));
    const std::string text = openError(file);
    const bool header = cut >= std::string("\\begin{header}").size();
    const std::string named = header ? file + ":line " : file + ": It is not a ZEL data file.";
    EXPECT_NE(text.find(named), std::string::npos) << cut << " bytes: " << text;
  }
}

TEST_F(UnreadableFiles, AbsoluteIncludeIsUsedAsItIs) {
  const std::string defs = write("defs.zel", "\\begin{def}\nx:int\n\\end{def}\n");
  std::filesystem::create_directory(path("elsewhere"));
  const std::string file =
      write("elsewhere/data.zel", "\\include{\"" + defs + "\"}\n\\begin{data}\nx:3\n\\end{data}\n");
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue("x"), 3);
  // A new file made with an absolute definition path includes it by that path.
  const std::string made = path("elsewhere/new.zel");
  {
    ZELManager fresh(made, defs, false);
    EXPECT_TRUE(fresh.put("x", 5));
    EXPECT_TRUE(fresh.write());
  }
  EXPECT_EQ(ZELManager(made, 0).intValue("x"), 5);
}

}  // namespace
