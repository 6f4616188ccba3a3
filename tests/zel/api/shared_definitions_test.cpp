// A definition file that several files include is parsed once: the files opened after the first
// read the same definitions, each its own, and a changed definition file is parsed anew.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/reader/shared_definitions.h"

namespace {

class SharedDefinitions : public ApiFiles {
 protected:
  static std::string bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A new file including def.zel, given the same values each time, saved.
  void writeNew(const std::string& name) {
    ZELManager z(path(name), "def.zel", false);
    z.put(std::string("n"), 3);
    z.put(std::string("s.len"), 2.5);
    z.put(std::string("s.v[]"), 1.0, INDEX(0));
    z.put(std::string("s.v[]"), 2.0, INDEX(1));
    z.put(std::string("T[].id"), 7, INDEX(0));
    z.put(std::string("T[].name"), std::string("a"), INDEX(0));
    z.newRecord();
    z.put(std::string("n"), 4);
    ASSERT_TRUE(z.write());
  }
  static constexpr const char* kDefinitions =
      "\\begin{def}\n"
      "n:int \"a count\"\n"
      "s:{len:double [cm] v[]:double [m/s]}\n"
      "class Tag:{ id:ID name:KEY };\n"
      "T[]:Tag;\n"
      "\\end{def}\n";
};

TEST_F(SharedDefinitions, FilesOpenedAfterTheFirstReadAndWriteAsIt) {
  write("def.zel", kDefinitions);
  writeNew("first.zel");
  writeNew("second.zel");
  writeNew("third.zel");
  EXPECT_EQ(bytes(path("second.zel")), bytes(path("first.zel")));
  EXPECT_EQ(bytes(path("third.zel")), bytes(path("first.zel")));
  ZELManager read(path("third.zel"), 0);
  EXPECT_EQ(read.definedMembers("s"), (std::vector<std::string>{"len", "v[]"}));
  EXPECT_DOUBLE_EQ(read.doubleValue("s.len"), 2.5);
  EXPECT_EQ(read.getIdList("Tag"), std::vector<int>{7});
  EXPECT_EQ(read.getKeyList("Tag"), std::vector<std::string>{"a"});
}

TEST_F(SharedDefinitions, DefinitionsAFileAddsAreItsOwn) {
  write("def.zel", kDefinitions);
  writeNew("plain.zel");
  // An item the data file defines after the include, and a second definition of one it includes.
  write("more.zel", std::string("\\include{\"def.zel\"}\n\\begin{def}\nextra:int\n\\end{def}\n"
                                "\\begin{data}\nextra:5\n\\end{data}\n"));
  write("again.zel", "\\include{\"def.zel\"}\n\\begin{def}\nn:int\n\\end{def}\n");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ZELManager more(path("more.zel"), 0);
    EXPECT_EQ(more.intValue("extra"), 5);
    EXPECT_NE(openError(path("again.zel")), "");
    ZELManager plain(path("plain.zel"), 0);
    EXPECT_EQ(plain.declaredLevels("s.v"), "[]");
    EXPECT_EQ(plain.definedMembers("extra"), std::vector<std::string>{});
    EXPECT_FALSE(plain.put(std::string("extra"), 1));
  }
}

TEST_F(SharedDefinitions, FaultAfterTheIncludeIsToldAsWhenItWasParsed) {
  // Text no other test keeps, so that the first open parses it.
  write("def.zel", "\\begin{def}\nq:{a:int}\n\n// its own line\nr:int\n\\end{def}\n");
  write("bad.zel", "\\include{\"def.zel\"}\n\\begin{data}\nr:1\nq.a:\"text\"\n\\end{data}\n");
  const std::string parsed = openError(path("bad.zel"));
  EXPECT_NE(parsed.find("bad.zel:line 4"), std::string::npos) << parsed;
  EXPECT_EQ(openError(path("bad.zel")), parsed);
}

TEST_F(SharedDefinitions, SecondOpenTakesTheKeptParseAndAChangedFileIsParsedAgain) {
  // Text no other test keeps, so that the first open parses it and keeps its parse.
  const std::string before = "\\begin{def}\nkept:{a:int b[]:double}\n\\end{def}\n";
  write("def.zel", before);
  { ZELManager first(path("first.zel"), "def.zel", false); }
  const std::shared_ptr<const ZelParsedDefinitions> kept = fzel_shared_definitions(before);
  ASSERT_NE(kept, nullptr);
  // A parse again would keep a new parse in place of this one.
  {
    ZELManager second(path("second.zel"), "def.zel", false);
    EXPECT_EQ(second.definedMembers("kept"), (std::vector<std::string>{"a", "b[]"}));
  }
  EXPECT_EQ(fzel_shared_definitions(before), kept);
  const std::string after = "\\begin{def}\nkept:{c:int}\n\\end{def}\n";
  write("def.zel", after);
  ZELManager third(path("third.zel"), "def.zel", false);
  EXPECT_EQ(third.definedMembers("kept"), std::vector<std::string>{"c"});
  const std::shared_ptr<const ZelParsedDefinitions> changed = fzel_shared_definitions(after);
  ASSERT_NE(changed, nullptr);
  EXPECT_NE(changed, kept);
}

TEST_F(SharedDefinitions, ChangedDefinitionFileIsParsedAgain) {
  write("def.zel", "\\begin{def}\nk:{a:int}\n\\end{def}\n");
  { ZELManager first(path("first.zel"), "def.zel", false); }
  // The same size and, within the file system's tick, the same time: only the text tells.
  write("def.zel", "\\begin{def}\nk:{b:int}\n\\end{def}\n");
  ZELManager second(path("second.zel"), "def.zel", false);
  EXPECT_EQ(second.definedMembers("k"), std::vector<std::string>{"b"});
  write("def.zel", "\\begin{def}\nk:{b:int\n\\end{def}\n");
  EXPECT_THROW(ZELManager(path("third.zel"), "def.zel", false), ZELManager::ZELManagerException);
}

TEST_F(SharedDefinitions, KeptRowsCarryTheirShapesAndEachReaderReadsAndRefusesItsOwn) {
  // Text no other test keeps, so that the first open parses it and keeps its parse.
  const std::string text = "\\begin{def}\nshaped:{a:int b[][]:double c:{d[]:int}}\nlist [ ]:int\n\\end{def}\n";
  write("def.zel", text);
  // A second definition of an included path, apart from blanks and brackets.
  write("dup.zel", "\\include{\"def.zel\"}\n\\begin{def}\nlist:double\n\\end{def}\n");
  const std::string parsed = openError(path("dup.zel"));
  EXPECT_NE(parsed, "");
  const std::shared_ptr<const ZelParsedDefinitions> kept = fzel_shared_definitions(text);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->declaredHashes.size(), kept->declared.size());
  for (const std::vector<DefineSetTable>& family : kept->families) {
    for (const DefineSetTable& row : family) {
      ASSERT_NE(row.shape, nullptr) << row.path;
      EXPECT_EQ(row.shape->path, row.path);
    }
  }
  EXPECT_EQ(openError(path("dup.zel")), parsed);
  write("one.zel", "\\include{\"def.zel\"}\n\\begin{data}\nshaped.a:1\nshaped.c.d[]:[4 5]\n\\end{data}\n");
  write("two.zel", "\\include{\"def.zel\"}\n\\begin{data}\nshaped.a:2\n\\end{data}\n");
  ZELManager one(path("one.zel"), 0);
  ZELManager two(path("two.zel"), 0);
  EXPECT_EQ(one.intValue("shaped.a"), 1);
  EXPECT_EQ(one.intValue("shaped.c.d[1]"), 5);
  EXPECT_EQ(two.intValue("shaped.a"), 2);
  EXPECT_EQ(two.declaredLevels("shaped.b"), "[][]");
  EXPECT_EQ(two.definedMembers("shaped.c"), std::vector<std::string>{"d[]"});
  EXPECT_EQ(fzel_shared_definitions(text), kept);  // no open parsed it again
}

}  // namespace
