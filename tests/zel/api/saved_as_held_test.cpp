// Arrays and structures are saved as they are held: a member left unset stays unset, an array held
// empty stays empty; includes and last lines read whatever blank or line end surrounds them, and a
// broken include is named with its own line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class SavedAsHeld : public ApiFiles {
 protected:
  // "-" when path reads no value, else the value read.
  static std::string intText(ZELManager& z, const std::string& path, const INDEX& index = INDEX()) {
    int v = 0;
    return z.get(path, v, index) ? std::to_string(v) : "-";
  }
  static std::string textOf(ZELManager& z, const std::string& path) {
    std::string v;
    return z.get(path, v) ? v : "-";
  }
  // Opens the file text is written to as name, or a binary copy of it; file is the one opened.
  std::unique_ptr<ZELManager> open(const std::string& name, const std::string& text, bool binary,
                                   std::string& file) const {
    const std::string source = write(name, text);
    if (!binary) {
      file = source;
      return std::make_unique<ZELManager>(file, 0);
    }
    file = path("b.zlb");
    std::filesystem::remove(file);
    return std::make_unique<ZELManager>(file, source, true);
  }
};

TEST_F(SavedAsHeld, BlanksBeforeAnIncludeAreBlanks) {
  write("inc.zel", "\\begin{def} x:int; \\end{def}\n\\begin{data}\nx:3\n\\end{data}\n");
  for (const std::string blank : {" ", "\t", "\f", "\v", " \f\t"}) {
    SCOPED_TRACE(static_cast<int>(blank[0]));
    const std::string file = write("m.zel", "// main\n" + blank + "\\include{\"inc.zel\"}\n");
    ZELManager z(file, 0);
    EXPECT_EQ(intText(z, "x"), "3");
  }
}

TEST_F(SavedAsHeld, AOneLineSectionWithACommentEndsTheFile) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A comment on a \def or \data line takes its line break, and the line goes on with the next.
  const std::string defs = "\\begin{def} x:int; \\end{def}\n";
  const std::vector<Case> cases = {
      {defs + "\\data x:5 // c", "5"},
      {defs + "\\data x:5 // c\n", "5"},
      {defs + "\\data x:5 // c\r\n", "5"},
      {defs + "\\data x:5 // c\r", "5"},
      {defs + "\\data x:5 /* c */", "5"},
      {"\\def x:int; // c", "-"},
      {"\\def x:int; // c\r\n", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = write("l.zel", "// a\n// b\n\n\n" + c.text);
    ZELManager z(file, 0);
    EXPECT_EQ(intText(z, "x"), c.expected);
  }
}

TEST_F(SavedAsHeld, AnIncludeLeftInsideASectionIsNamedWithItsLine) {
  write("d.zel", "\\begin{def} x:int; \\end{def}\n\\begin{data}\nx:1");
  const std::string main = write("m.zel", "\\include{\"d.zel\"}\n");
  const std::string error = openError(main);
  EXPECT_NE(error.find("d.zel:line 3"), std::string::npos) << error;
  EXPECT_EQ(error.find("m.zel:"), std::string::npos) << error;

  // A new file made on the definitions names them, not its scratch copy.
  try {
    ZELManager z(path("o.zel"), path("d.zel"), false);
    ADD_FAILURE() << "opened";
  } catch (const ZELManager::ZELManagerException& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("d.zel:line 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("zeltmp"), std::string::npos) << text;
  }
}

TEST_F(SavedAsHeld, AnIndexOfMoreSubscriptsThanTheArrayHasLevelsIsRefused) {
  const std::string file =
      write("g.zel", "\\begin{def} m[][]:int; \\end{def}\n\\begin{data}\nm[][]:[[1,2,3][4,5,6]]\n\\end{data}\n");
  ZELManager z(file, 0);
  EXPECT_EQ(intText(z, "m[][]", INDEX(1, 1)), "5");
  EXPECT_EQ(intText(z, "m[][]", INDEX(1, 1, 0)), "-");
  EXPECT_EQ(intText(z, "m[1][1][0]"), "-");
  EXPECT_FALSE(z.putArray("m[][]", std::vector<int>{9}, INDEX(1, 1, 0)));
  EXPECT_EQ(z.intArray("m[1][]"), (std::vector<int>{4, 5, 6}));
}

}  // namespace
