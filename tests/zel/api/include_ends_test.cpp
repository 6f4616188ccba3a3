// The end of an included file closes what it left open: a line comment ends its line there, and a block
// comment left open is refused on its line, never read on into the including file. Each case is tried
// with each kind of line end; a carriage return alone is refused where it stands.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class IncludeEnds : public ApiFiles {
 protected:
  // text with each "\n" replaced by the line end eol.
  static std::string withEnds(const std::string& text, const std::string& eol) {
    std::string out;
    for (char c : text) out += c == '\n' ? eol : std::string(1, c);
    return out;
  }
  static constexpr const char* kEnds[] = {"\n", "\r\n"};
};

TEST_F(IncludeEnds, BlockCommentOpenAtItsEndIsRefusedOnItsLine) {
  const std::string defs = "\\begin{def}\nx:int\n\\end{def}";
  const std::string main = "\\include{\"d.zel\"}\n\\begin{data}\nx:5\n\\end{data}\n\n"
                           "\\begin{record}{\"a\"}\n\\begin{data}\nx:7\n\\end{data}\n\\end{record}\n";
  struct Case {
    const char* tail;
    int line;
  };
  const Case cases[] = {{"\n/* c\n", 4}, {"\n/* c", 4}, {" /* c\n", 3}, {" /* c", 3}, {"\n/* a */ /*\n\nb\n", 4}};
  for (const char* eol : kEnds) {
    for (const Case& c : cases) {
      write("d.zel", withEnds(defs + c.tail, eol));
      const std::string file = write("m.zel", withEnds(main, eol));
      const std::string text = openError(file);
      EXPECT_NE(text.find(path("d.zel") + ":line " + std::to_string(c.line) +
                          ": a comment begun here is not closed before the end of the included file."),
                std::string::npos)
          << c.tail << "\n" << text;
      EXPECT_EQ(read(file), withEnds(main, eol));
    }
  }
}

TEST_F(IncludeEnds, LineCommentEndsWithTheFile) {
  const std::string defs = "\\begin{def}\nx:int\nw:int\n\\end{def}\n";
  // Each tail ends the included file without a line break.
  const char* const tails[] = {"// c", "\\data x:5 // c", "\\begin{data}\nx:5\n\\end{data} // c"};
  for (const char* eol : kEnds) {
    for (const char* tail : tails) {
      write("d.zel", withEnds(defs + tail, eol));
      const std::string file = write("m.zel", withEnds("\\include{\"d.zel\"}\n\\data w:6\n", eol));
      ZELManager z(file, 0);
      int w = 0;
      EXPECT_TRUE(z.get("w", w)) << tail;
      EXPECT_EQ(w, 6) << tail;
      int x = 0;
      EXPECT_EQ(z.get("x", x), std::string(tail) != "// c") << tail;
    }
  }
}

// Lines end in LF or CR LF. A carriage return alone with more text after it on its line would end the
// line for some readers and not for this one (an include after it would not begin a line, a line
// comment or a \data line would go on over it): the file is refused naming the file and the line.
TEST_F(IncludeEnds, CarriageReturnAloneIsRefusedWhereItStands) {
  write("d.zel", "\\begin{def}\nx:int\ny:int\n\\end{def}\n");
  write("w.zel", "\\begin{def}\nw:int\n\\end{def}\n");
  write("cr.zel", "\\begin{def}\rx:int\r\\end{def}\r");
  // Each file and the file and line its refusal names.
  const std::pair<std::string, std::string> cases[] = {
      {"\\include{\"d.zel\"}\r\\include{\"w.zel\"}\r\\data x:5 w:6\r", "m.zel:line 1"},
      {"\\include{\"d.zel\"}\n\\begin{data}\rx:5\ry:\"q\"\r\\end{data}\r", "m.zel:line 2"},
      {"\\include{\"d.zel\"}\n\\data x:5 // a\rx:6\n", "m.zel:line 2"},
      {"\\include{\"d.zel\"}\n/* a\rb */\n\\data x:5\n", "m.zel:line 2"},
      {"\\include{\"cr.zel\"}\n\\data x:5\n", "cr.zel:line 1"},
  };
  for (const auto& [given, where] : cases) {
    SCOPED_TRACE(testing::PrintToString(given));
    const std::string file = write("m.zel", given);
    EXPECT_NE(openError(file).find(path(where) + ": a carriage return alone ends a line; lines end in LF or CR LF."),
              std::string::npos);
    EXPECT_EQ(read(file), given);
  }
  // A record's text is read when the record is.
  const std::string record = write("m.zel", "\\include{\"d.zel\"}\n\\begin{record}{\"a\"}\n\\begin{data}\nx:5\r"
                                            "\\end{data}\n\\end{record}\n");
  {
    ZELManager z(record, 0);
    expectRefused([&] { z.jump(0); },
                  path("m.zel") + ":line 4: a carriage return alone ends a line; lines end in LF or CR LF.");
  }
  // Carriage returns just before a line end or the file's end are taken as part of it.
  const std::string file = write("m.zel", "\\include{\"d.zel\"}\r\r\n\\data x:5 y:6\r\n\\data x:7\r\r");
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue("x"), 7);
  EXPECT_EQ(z.intValue("y"), 6);
}

}  // namespace
