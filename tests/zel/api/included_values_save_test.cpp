// A save of a file whose common part includes other files writes what it was given: the items an
// include gives stay there unless put, the file's own items are written where they stood, and a
// put included item is written after its include, so that the file reads back as it was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class IncludedValuesSave : public ApiFiles {
 protected:
  void SetUp() override {
    ApiFiles::SetUp();
    write("def.zel", "\\begin{def}\na:int;\nb:int;\nv[]:int;\nw:int;\n\\end{def}\n");
    write("inc.zel", "\\begin{data}\nb:3\nv[]:[1 2]\n\\end{data}\n");
    write("outer.zel", "\\include{\"inner.zel\"}\n\\begin{data}\nb:3\n\\end{data}\n");
    write("inner.zel", "\\begin{data}\nv[]:[1 2]\n\\end{data}\n");
  }
};

TEST_F(IncludedValuesSave, IncludedItemsStayInTheirIncludeUnlessPut) {
  const std::string def = "\\include{\"def.zel\"}\n";
  const std::string inc = "\\include{\"inc.zel\"}\n";
  const std::string nested = "\\include{\"outer.zel\"}\n";
  const std::string record = "\\begin{record}{\"r\"}\n\\begin{data}\nw:7\n\\end{data}\n\\end{record}\n";
  struct Case {
    std::string before;
    const char* put;
    int value;
    std::string after;
  };
  const std::string a1 = "\\begin{data}\na:1\n\\end{data}\n";
  const std::string a5 = "\n\\begin{data}\na:5\n\\end{data}\n";
  const std::string b4 = "\n\\begin{data}\nb:4\n\\end{data}\n";
  const std::vector<Case> cases = {
      {def + a1 + inc, "a", 5, def + a5 + inc},
      {def + a1 + inc, "b", 4, def + "\n" + a1 + inc + b4},
      {def + inc + a1, "a", 5, def + inc + a5},
      {def + inc + a1, "b", 4, def + inc + "\n\\begin{data}\na:1\nb:4\n\\end{data}\n"},
      // Nested includes stay with the include that reads them.
      {def + a1 + nested, "a", 5, def + a5 + nested},
      {def + a1 + nested, "v[]", 9, def + "\n" + a1 + nested + "\n\\begin{data}\nv[]:[1,9]\n\\end{data}\n"},
      // Each of the file's own items where it stood: a data line before the include, a block after it.
      {def + "\\data a:1\n" + inc + "\\begin{data}\nw:2\n\\end{data}\n", "w", 6,
       def + "\n" + a1 + inc + "\n\\begin{data}\nw:6\n\\end{data}\n"},
      // Records after the common part are kept as they stand.
      {def + a1 + inc + "\n" + record, "a", 5, def + a5 + inc + "\n" + record},
      {def + a1 + inc + "\n" + record, "b", 4, def + "\n" + a1 + inc + "\n" + b4 + record},
  };
  for (const Case& c : cases) {
   // With records, the save is made with the common part shown, and with a record shown.
   for (const bool shown : {false, true}) {
    if (shown && c.before.find("\\begin{record}") == std::string::npos) continue;
    SCOPED_TRACE(c.before + "put " + c.put + (shown ? ", a record shown" : ""));
    const std::string file = write("m.zel", c.before);
    {
      ZELManager z(file, 0);
      if (std::string(c.put) == "v[]") {
        ASSERT_TRUE(z.put("v[]", c.value, INDEX(1)));
      } else {
        ASSERT_TRUE(z.put(c.put, c.value));
      }
      if (shown) {
        ASSERT_TRUE(z.jump(0));
      }
      ASSERT_TRUE(z.write());
    }
    EXPECT_EQ(read(file), c.after);
    ZELManager z(file, 0);
    const bool array = std::string(c.put) == "v[]";
    EXPECT_EQ(z.intValue("a"), std::string(c.put) == "a" ? 5 : 1);
    EXPECT_EQ(z.intValue("b"), std::string(c.put) == "b" ? 4 : 3);
    EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{1, array ? 9 : 2}));
    if (std::string(c.put) == "w") {
      EXPECT_EQ(z.intValue("w"), 6);
    }
   }
  }
}

// Saves in the binary form keep the includes as a text save does where the common part is text
// (before the binary records, or in a file saved in binary mode), with the common part or a record
// shown; a common part the file holds as a binary block stays one, with every item in it.
TEST_F(IncludedValuesSave, BinaryFormSavesKeepTheIncludesOfATextCommonPart) {
  const std::string def = "\\include{\"def.zel\"}\n";
  const std::string inc = "\\include{\"inc.zel\"}\n";
  const std::string text = def + "\\begin{data}\na:1\n\\end{data}\n" + inc + "\n\\begin{record}{\"r\"}\n\\data w:7\n\\end{record}\n";
  struct Case {
    int converted;  // the first record the conversion writes binary (-1 the common part too); -2 none
    const char* put;
    int value;
    std::string head;  // the file's text before its records after the save; "" as before it
  };
  const std::vector<Case> cases = {
      {-2, "a", 5, def + "\n\\begin{data}\na:5\n\\end{data}\n" + inc + "\n"},
      {-2, "b", 4, def + "\n\\begin{data}\na:1\n\\end{data}\n" + inc + "\n\n\\begin{data}\nb:4\n\\end{data}\n"},
      {0, "a", 5, def + "\n\\begin{data}\na:5\n\\end{data}\n" + inc + "\n"},
      {0, "b", 4, def + "\n\\begin{data}\na:1\n\\end{data}\n" + inc + "\n\n\\begin{data}\nb:4\n\\end{data}\n"},
      {-1, "b", 4, ""},
  };
  for (const Case& c : cases) {
    for (const bool shown : {false, true}) {
      SCOPED_TRACE(std::to_string(c.converted) + " put " + c.put + (shown ? ", a record shown" : ""));
      std::string file = write("m.zel", text);
      if (c.converted != -2) {
        const std::string out = path("m.zlb");
        std::filesystem::remove(out);
        BinaryConvert convert;
        std::string message;
        ASSERT_TRUE(convert.convertZEL(message, file.c_str(), out.c_str(), 0, c.converted, nullptr)) << message;
        file = out;
      }
      const std::string before = read(file);
      const auto head = [](const std::string& t) {
        return t.substr(0, std::min(t.find("\\begin{binary}"), t.find("\\begin{record}")));
      };
      {
        ZELManager z(file, 0);
        if (c.converted == -2) {
          ASSERT_TRUE(z.setBinaryMode());
        }
        ASSERT_TRUE(z.put(c.put, c.value));
        if (shown) {
          ASSERT_TRUE(z.jump(0));
        }
        ASSERT_TRUE(z.write());
      }
      EXPECT_EQ(head(read(file)), c.head.empty() ? head(before) : c.head);
      ZELManager z(file, 0);
      EXPECT_EQ(z.intValue("a"), std::string(c.put) == "a" ? 5 : 1);
      EXPECT_EQ(z.intValue("b"), std::string(c.put) == "b" ? 4 : 3);
      EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{1, 2}));
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(z.intValue("w"), 7);
    }
  }
}

// A second save without a read between keeps each item where the first one wrote it.
TEST_F(IncludedValuesSave, APutIncludedItemStaysAfterItsIncludeOverSaves) {
  const std::string def = "\\include{\"def.zel\"}\n";
  const std::string inc = "\\include{\"inc.zel\"}\n";
  const std::string file = write("m.zel", def + "\\begin{data}\na:1\n\\end{data}\n" + inc);
  {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.put("b", 4));
    ASSERT_TRUE(z.write());
    ASSERT_TRUE(z.put("a", 5));
    ASSERT_TRUE(z.write());
    ASSERT_TRUE(z.put("b", 6));
    ASSERT_TRUE(z.write());
  }
  EXPECT_EQ(read(file), def + "\n\\begin{data}\na:5\n\\end{data}\n" + inc + "\n\\begin{data}\nb:6\n\\end{data}\n");
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue("a"), 5);
  EXPECT_EQ(z.intValue("b"), 6);
  EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{1, 2}));
}

// Saved with a record shown, then from the common part, the common part put reads back as put, and
// the record's own values stay the record's.
TEST_F(IncludedValuesSave, ACommonPartSavedWithARecordShownReadsBackAsPut) {
  const std::string file = write("m.zel", "\\include{\"def.zel\"}\n\\begin{data}\na:1\n\\end{data}\n"
                                          "\\include{\"inc.zel\"}\n\n\\begin{record}{\"r\"}\n\\data w:7 a:9\n\\end{record}\n");
  {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.put("b", 4));
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.write());
    ASSERT_TRUE(z.jump(-1));
    ASSERT_TRUE(z.put("a", 5));
    ASSERT_TRUE(z.write());
  }
  const std::string text = read(file);
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue("a"), 5) << text;
  EXPECT_EQ(z.intValue("b"), 4) << text;
  EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{1, 2})) << text;
  ASSERT_EQ(z.totalRecord(), 1u);
  z.jump(0);
  EXPECT_EQ(z.intValue("w"), 7);
  EXPECT_EQ(z.intValue("a"), 9);
}

}  // namespace
