// Bytes of the text form that read one way whatever else the file holds: a backslash at a line end
// in a string joins the lines with either line break, a line break in a string is one LF with either, a NUL byte in a string is refused at its line,
// a \def or \data line ends at the file's end without a line break, a form feed or vertical tab is a
// blank between tokens, and any other control byte is refused with its code and line, but kept in a
// string as a put keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class TextBytes : public ApiFiles {};

struct Case {
  const char* name;
  std::string text;
  int record;             // -1: the common part
  std::string refused;    // a fragment of the refusal, or "" when the file reads
  std::string s = "";     // the text value s when it reads
  int k = 0;              // the value of k when it reads
};

std::string defs(const std::string& end = "\n") { return "\\begin{def}" + end + "s:string;" + end + "k:int;" + end + "\\end{def}" + end; }
std::string data(const std::string& body, const std::string& end = "\n") {
  return "\\begin{data}" + end + body + end + "\\end{data}" + end;
}
// Every control byte but NUL, line feed and carriage return, and DEL, between letters.
std::string controls() {
  std::string text = "a";
  for (char c = 1; c < 32; ++c) {
    if (c != '\n' && c != '\r') text += c;
  }
  return text + "\x7f" + "b";
}
std::string record(const std::string& body) { return "\\begin{record}{\"r\"}\n" + data(body) + "\\end{record}\n"; }

TEST_F(TextBytes, EachFileReadsAsItsTextSaysOrIsRefusedAtItsLine) {
  using namespace std::string_literals;
  const std::vector<Case> cases = {
      {"backslash line end, LF", defs() + data("s:\"ab\\\ncd\" k:1"), -1, "", "abcd", 1},
      {"backslash line end, CRLF", defs("\r\n") + data("s:\"ab\\\r\ncd\" k:1", "\r\n"), -1, "", "abcd", 1},
      {"backslash line end, CRLF, apostrophes", defs("\r\n") + data("s:'ab\\\r\ncd' k:1", "\r\n"), -1, "", "abcd", 1},
      {"backslash line end in a record, CRLF", defs() + record("s:\"ab\\\r\ncd\" k:2"), 0, "", "abcd", 2},
      // A line break in a string is one LF whichever line break the file uses; a lone CR is kept.
      {"line break in a string, LF", defs() + data("s:\"ab\ncd\" k:1"), -1, "", "ab\ncd", 1},
      {"line break in a string, CRLF", defs() + data("s:\"ab\r\ncd\" k:1"), -1, "", "ab\ncd", 1},
      {"line breaks in a string, CRLF file", defs("\r\n") + data("s:'a\r\n\r\nb' k:1", "\r\n"), -1, "", "a\n\nb", 1},
      {"line break in a record's string, CRLF", defs("\r\n") + record("s:\"x\r\ny\" k:2"), 0, "", "x\ny", 2},
      {"lone CR in a string", defs() + data("s:\"ab\rcd\r\" k:1"), -1, "", "ab\rcd\r", 1},
      {"NUL in a string", defs() + data("k:1\ns:\"ab\0cd\""s), -1, ":line 7: a quoted string holds a NUL byte"},
      {"NUL after a backslash", defs() + data("s:'ab\\\0cd'"s), -1, ":line 6: a quoted string holds a NUL byte"},
      // A record's text is refused at the open, before a jump could read it.
      {"NUL in a record's string", defs() + record("s:\"ab\0cd\""s), 0, ":line 7: a record holds a NUL byte"},
      {"\\def and \\data lines, no final line break", "\\def s:string; k:int\n\\data k:3", -1, "", "", 3},
      {"\\data line, no final line break, after comments", defs() + "/* c */\n\\data k:4 s:\"x\"", -1, "", "x", 4},
      {"\\def line ends an include", "\\include{\"line.inc\"}\n\\data k:5\n", -1, "", "", 5},
      {"form feeds between tokens", "\\begin{def}\fs:string;\fk:int;\f\\end{def}\n\\begin{data}\fk:\f6\fs:\f\"y\"\f\\end{data}\n",
       -1, "", "y", 6},
      {"vertical tab and form feed in a record", defs() + record("k:\v7\f"), 0, "", "", 7},
      {"other control byte", defs() + data("k:\x01" "8"), -1, ":line 6 near \"\\x01\": parse error"},
      // A string holds any byte but NUL, control bytes too, as a put gives it.
      {"control bytes in a string", defs() + data("k:9 s:\"" + controls() + "\""), -1, "", controls(), 9},
      {"control bytes in a record's string", defs() + record("k:9 s:'" + controls() + "'"), 0, "", controls(), 9},
  };
  write("line.inc", "\\def s:string; k:int");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write("f.zel", c.text);
    std::string failure;
    std::string s;
    int k = 0;
    try {
      ZELManager z(file, 0);
      if (c.record >= 0) z.jump(c.record);
      z.get(std::string("s"), s);
      k = z.intValue("k");
    } catch (const ZELManager::ZELManagerException& e) {
      failure = e.what();
    }
    if (c.refused.empty()) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(s, c.s);
      EXPECT_EQ(k, c.k);
      // The binary form holds what the text gives.
      const std::string out = path("f.zlb");
      std::filesystem::remove(out);
      BinaryConvert convert;
      std::string message;
      ASSERT_TRUE(convert.convertZEL(message, file.c_str(), out.c_str(), 0, 0, nullptr)) << message;
      ZELManager z(out, 0);
      if (c.record >= 0) {
        ASSERT_TRUE(z.jump(c.record));
      }
      EXPECT_EQ(z.stringValue("s"), c.s);
      EXPECT_EQ(z.intValue("k"), c.k);
    } else {
      EXPECT_NE(failure.find(file + c.refused), std::string::npos) << failure;
    }
  }
}

// A put of a string of control bytes is saved and read back as it was given, in the common part and
// in a record, so that the put and the file agree.
TEST_F(TextBytes, PutControlBytesReadBack) {
  const std::string file = write("f.zel", defs());
  {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.put(std::string("s"), controls()));
    z.newRecord();
    ASSERT_TRUE(z.put(std::string("s"), controls() + "r"));
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  std::string s;
  ASSERT_TRUE(z.get(std::string("s"), s));
  EXPECT_EQ(s, controls());
  ASSERT_TRUE(z.jump(0));
  ASSERT_TRUE(z.get(std::string("s"), s));
  EXPECT_EQ(s, controls() + "r");
}

}  // namespace
