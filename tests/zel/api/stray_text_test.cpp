// Text outside the sections that hold values (a value written outside a data section, say) is no
// part of what the reader takes: the open refuses the file at its line, naming the file, and leaves
// it as it is. Comments there, and a record cut short by the file's end, stay allowed.
#include <gtest/gtest.h>

#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class StrayText : public ApiFiles {};

const char kDefs[] = "\\begin{def}\nt:int\nv[]:int\n\\end{def}\n";

TEST_F(StrayText, ValueOutsideSectionsIsRefusedAtItsLine) {
  struct Case {
    const char* name;
    const char* included;  // d.zel, or nullptr for none
    std::string main;
    const char* file;  // the file named
    int line;
    const char* why;
  };
  const char* const before = "text after the common part is neither a section, a record, a binary part nor a comment";
  const char* const inRecord = "text in a record is neither a section, the record's data nor a comment";
  const std::string defs = kDefs;
  const std::string common = "\\include{\"d.zel\"}\n\\begin{data}\nt:-1\n\\end{data}\n";
  const std::string rA = common + "\\begin{record}{\"A\"}\n";
  const Case cases[] = {
      {"between def and data", nullptr, "\\begin{def}\nt:int\n\\end{def}\nt:5\n\\begin{data}\n\\end{data}\n", "m.zel", 4,
       before},
      {"before the first section", nullptr, "t:5\n\\begin{def}\nt:int\n\\end{def}\n\\begin{data}\n\\end{data}\n", "m.zel",
       1, before},
      {"before an include", kDefs, "v[]:[1]\n\\include{\"d.zel\"}\n\\data t:1\n", "m.zel", 1, before},
      {"between data sections", kDefs, "\\include{\"d.zel\"}\n\\data t:1\n t : 5\n\\data v[]:[1]\n", "m.zel", 3, before},
      {"after the def of an include", "\\begin{def}\nt:int\n\\end{def}\nt:5\n", "\\include{\"d.zel\"}\n\\data t:1\n",
       "d.zel", 4, before},
      {"include's tail, then a record", "\\begin{def}\nt:int\n\\end{def}\nt:5\n",
       "\\include{\"d.zel\"}\n\\begin{record}{\"A\"}\n\\data t:1\n\\end{record}\n", "d.zel", 4, before},
      {"record without data section", kDefs, rA + "t:1\nv[]:[1,2]\n\\end{record}\n", "m.zel", 6, inRecord},
      {"record, after its data", kDefs, rA + "\\begin{data}\n\\end{data}\nt:1\n\\end{record}\n", "m.zel", 8,
       inRecord},
      {"record, between data sections", kDefs, rA + "\\data t:1\nt:2\n\\data v[]:[1]\n\\end{record}\n", "m.zel", 7,
       inRecord},
      {"second record", kDefs,
       rA + "\\data t:1\n\\end{record}\n\\begin{record}{\"B\"}\n[1]\n\\data t:2\n\\end{record}\n", "m.zel", 9,
       inRecord},
  };
  for (const Case& c : cases) {
    if (c.included != nullptr) write("d.zel", c.included);
    const std::string file = write("m.zel", c.main);
    const std::string error = openError(file);
    EXPECT_NE(error.find(path(c.file) + ":line " + std::to_string(c.line) + ": " + c.why), std::string::npos)
        << c.name << "\n" << error;
    EXPECT_EQ(read(file), c.main) << c.name;
  }
}

TEST_F(StrayText, CommentsAndACutRecordStillOpen) {
  write("d.zel", std::string("// defs\n") + kDefs + "/* after */\n");
  const char* const mains[] = {
      "// head\n\\include{\"d.zel\"}\n/* c */ // c\n\\begin{data}\nt:-1\n\\end{data}\n",
      "\\include{\"d.zel\"}\n\\data t:-1\n\\begin{record}{\"A\"}\n// c\n\\begin{data}\nt:1\n\\end{data}\n/* c */\n"
      "\\end{record}\n",
      // A record still being written, cut in a mark: left out, not refused.
      "\\include{\"d.zel\"}\n\\data t:-1\n\\begin{record}{\"A\"}\n\\begin{da",
  };
  for (const char* text : mains) {
    const std::string file = write("m.zel", text);
    ZELManager z(file, 0);
    EXPECT_EQ(z.intValue("t"), -1) << text;
  }
}

}  // namespace
