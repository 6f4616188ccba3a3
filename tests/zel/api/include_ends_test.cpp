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
// comment or a \data line would go on over it): the file is refused at its open naming the file and
// the line, in the records as in the common part.
TEST_F(IncludeEnds, CarriageReturnAloneIsRefusedWhereItStands) {
  write("d.zel", "\\begin{def}\nx:int\ny:int\ns:string\n\\end{def}\n");
  write("w.zel", "\\begin{def}\nw:int\n\\end{def}\n");
  write("cr.zel", "\\begin{def}\rx:int\r\\end{def}\r");
  const std::string head = "\\include{\"d.zel\"}\n\\begin{record}{\"a\"}\n";
  const std::string line(9000, '1');  // a line longer than one piece of the record scan
  // Each file and the file and line its refusal names.
  const std::pair<std::string, std::string> cases[] = {
      {"\\include{\"d.zel\"}\r\\include{\"w.zel\"}\r\\data x:5 w:6\r", "m.zel:line 1"},
      {"\\include{\"d.zel\"}\n\\begin{data}\rx:5\ry:\"q\"\r\\end{data}\r", "m.zel:line 2"},
      {"\\include{\"d.zel\"}\n\\data x:5 // a\rx:6\n", "m.zel:line 2"},
      {"\\include{\"d.zel\"}\n/* a\rb */\n\\data x:5\n", "m.zel:line 2"},
      {"\\include{\"cr.zel\"}\n\\data x:5\n", "cr.zel:line 1"},
      // In the records, on the lines the writer puts and on any other.
      {head + "\\begin{data}\nx:5\ry:6\n\\end{data}\n\\end{record}\n", "m.zel:line 4"},
      {head + "\\begin{data}\nx:5\n\\end{data}\rx\n\\end{record}\n", "m.zel:line 5"},
      {head + "\\data x:5 /* a\rb */\n\\end{record}\n", "m.zel:line 3"},
      {head + "\\data x:5 s:\"q\" // a\rb\n\\end{record}\n", "m.zel:line 3"},
      {"\\include{\"d.zel\"}\n\\begin{record}{\"a\rb\"}\n\\data x:5\n\\end{record}\n", "m.zel:line 2"},
      {"\\include{\"d.zel\"}\n\\begin{record}{\"a\"} \rx\n\\data x:5\n\\end{record}\n", "m.zel:line 2"},
      {head + "\\data x:5\n\\end{record}\n\r x\n\\begin{record}{\"b\"}\n\\data x:6\n\\end{record}\n", "m.zel:line 5"},
      {head + "\\data x:5\n\\end{record}\n \r\n\r \n", "m.zel:line 6"},
      // Where a long line is cut into pieces, and at the cut itself.
      {head + "\\data s:\"" + line + "\" x:5\r" + line + "\n\\end{record}\n", "m.zel:line 3"},
      {head + "\\data x:5 // " + line.substr(0, 8191 - 14) + "\rb\n\\end{record}\n", "m.zel:line 3"},
  };
  for (const auto& [given, where] : cases) {
    SCOPED_TRACE(testing::PrintToString(given.substr(0, 120)));
    const std::string file = write("m.zel", given);
    EXPECT_NE(openError(file).find(path(where) + ": a carriage return alone ends a line; lines end in LF or CR LF."),
              std::string::npos)
        << openError(file);
    EXPECT_EQ(read(file), given);
  }
  // Carriage returns just before a line end or the file's end are taken as part of it; in a string a
  // carriage return is the value's, in a record too.
  const std::string file = write("m.zel", "\\include{\"d.zel\"}\r\r\n\\data x:5 y:6\r\n\\data x:7\r\r\n" +
                                              std::string("\\begin{record}{\"a\"}\r\n\\begin{data}\r\n") +
                                              "x:8 s:\"p\rq\r\" s:\"" + line + "\r" + line + "\"\r\r\n\\end{data}\r\n"
                                              "\\end{record}\r\n\\begin{record}{\"b\"}\n\\data x:9 s:'\r\rr'\n\\end{record}\r\r");
  ZELManager z(file, 0);
  EXPECT_EQ(z.intValue("x"), 7);
  EXPECT_EQ(z.intValue("y"), 6);
  ASSERT_EQ(z.totalRecord(), 2u);
  z.jump(0);
  EXPECT_EQ(z.intValue("x"), 8);
  EXPECT_EQ(z.stringValue("s"), line + "\r" + line);
  z.jump(1);
  EXPECT_EQ(z.intValue("x"), 9);
  EXPECT_EQ(z.stringValue("s"), "\r\rr");
}

// A quote outside the sections opens no string: it is text passed over, refused at its own line when a
// section follows it, at the end of an included file as in the including one.
TEST_F(IncludeEnds, QuoteOutsideSectionsIsRefusedAtItsLine) {
  write("d.zel", "\\begin{def}\nx:int\ny:int\n\\end{def}\n\"open\n");
  std::string file = write("m.zel", "\\include{\"d.zel\"}\n\\data x:5\n\\data y:6\n");
  EXPECT_NE(openError(file).find(path("d.zel") + ":line 5: text after the common part is neither"), std::string::npos) << openError(file);
  write("d.zel", "\\begin{def}\nx:int\ny:int\n\\end{def}\n");
  file = write("m.zel", "\\include{\"d.zel\"}\n\"open too\n\\data x:5\n\\data y:6\n");
  EXPECT_NE(openError(file).find(path("m.zel") + ":line 2: text after the common part is neither"), std::string::npos) << openError(file);
}

}  // namespace
