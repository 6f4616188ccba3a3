// Where a refused data text is placed: an item left without a value is named at its own line, a NUL
// byte counts on its line, and the text near an error holds whole UTF-8 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class MessagePlace : public ApiFiles {};

// Definitions on lines 1-6; the data begin on line 7, so its first line is line 8.
const char kItems[] = "\\begin{def}\nd:double;\ni:int;\nt:string;\np[]:{x:double};\n\\end{def}\n\\begin{data}\n";

TEST_F(MessagePlace, RefusalsNameTheirLineAndWholeText) {
  struct Case {
    std::string data;   // lines from line 8 on, before the end of the data
    std::string error;  // the one diagnostic, from its line on
  };
  const std::vector<Case> cases = {
      // An item without a value, whatever follows it.
      {"d:\ni:5", "line 8 near \"d:\": d has no value."},
      {"i:5\nd:   \ni:6", "line 9 near \"d:\": d has no value."},
      {"t:\ni:5", "line 8 near \"t:\": t has no value."},
      {"i:\np[0].x:1.5", "line 8 near \"i:\": i has no value."},
      {"i:5\nd:", "line 9 near \"d:\": d has no value."},
      {"d:;\ni:5", "line 8 near \"d:\": d has no value."},
      // A NUL byte is text on its line.
      {"i:5\nd:1.5\n" + std::string(1, '\0') + "i:6", "line 10: parse error."},
      {"i:5\nd:1.5" + std::string(1, '\0'), "line 9: parse error."},
      // A stray character of several bytes is shown whole.
      {"i:5\n\xC3\xA9", "line 9 near \"\xC3\xA9\": parse error."},
      {"i:5\n\xE2\x82\xAC", "line 9 near \"\xE2\x82\xAC\": parse error."},
  };
  for (const Case& c : cases) {
    const std::string error = openError(write("m.zel", std::string(kItems) + c.data + "\n\\end{data}\n"));
    EXPECT_NE(error.find(":" + c.error + "\n"), std::string::npos) << c.data << "\n" << error;
    EXPECT_EQ(error.find("[error 2]"), std::string::npos) << c.data << ": one refusal, not\n" << error;
  }
}

// Items whose values are followed at once by the next item, a list inside a structure or a
// subscripted path open as before.
TEST_F(MessagePlace, ValuesFollowedByItemsStillRead) {
  const std::string file = write("w.zel", "\\begin{def}\ns:{w:string v[]:int};\nt:string;\n\\end{def}\n"
                                          "\\begin{data}\ns:{\"abc\" [1 2]}\nt:\"x\"\ns.v[]:[3 4]\nt:\"y\";\n\\end{data}\n");
  EXPECT_EQ(openError(file), "");
}

}  // namespace
