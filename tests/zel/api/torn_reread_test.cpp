// A file whose last record was cut short (an append killed midway) is read again after its time
// changed as it was first read: the complete records are all there, the cut one is left out, and an
// append in the same session goes in its place. A conversion that refuses such a file, or one with a
// faulty record after good ones, leaves no output behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class TornReread : public ApiFiles {
 protected:
  // "t;" of every record, read by jumping to each.
  static std::string values(ZELManager& z) {
    std::string out = std::to_string(z.totalRecord()) + ":";
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      if (!z.jump(static_cast<int>(r))) return out + "no record " + std::to_string(r);
      out += std::to_string(z.intValue("t")) + ";";
    }
    return out;
  }
};

TEST_F(TornReread, ARecordCutShortIsLeftOutAndReplaced) {
  const std::string whole =
      "\\begin{def}\ns:string; t:int;\n\\end{def}\n\\begin{record}\n\\data t:1\n\\end{record}\n"
      "\\begin{record}\n\\data t:2\n\\end{record}\n";
  // The last record cut in its head, its label, a comment, a data section and a string.
  for (const std::string tail : {"\\begin{record}\n", "\\begin{record}{\"x",
                                 "\\begin{record} /* x\n\\data t:3\n", "\\begin{record}\n\\begin{data}\nt:3\n",
                                 "\\begin{record}\n\\begin{data}\n/* x", "\\begin{record}\n\\data s:\"ab"}) {
    for (const int first : {0, 1}) {
      SCOPED_TRACE(tail + " read first: " + std::to_string(first));
      const std::string file = write("torn.zel", whole + tail);
      testing::internal::CaptureStderr();
      try {
        {
          ZELManager z(file, 0);
          std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
          ASSERT_TRUE(z.jump(first));
          EXPECT_EQ(values(z), "2:1;2;");
          z.newRecord();
          ASSERT_TRUE(z.put("t", 77));
          ASSERT_TRUE(z.write());
        }
        ZELManager z(file, 0);
        EXPECT_EQ(values(z), "3:1;2;77;");
      } catch (const ZELManager::ZELManagerException& e) {
        ADD_FAILURE() << e.what();
      }
      testing::internal::GetCapturedStderr();
    }
  }
}

TEST_F(TornReread, ARefusedConversionLeavesNoOutput) {
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";
  const std::string r1 = "\\begin{record}\n\\data t:1\n\\end{record}\n";
  const std::string r2 = "\\begin{record}\n\\data t:2\n\\end{record}\n";
  // A record cut short, a faulty record, text between records and text before the first one.
  for (const std::string& text : {defs + r1 + "\\begin{record}\n\\data t:2\n", defs + r1 + "\\begin{record}\n\\data t:2 )\n\\end{record}\n",
                                 defs + r1 + "x\n" + r2, defs + "x\n" + r1 + r2}) {
    for (const int first : {-1, 0, 1}) {
      SCOPED_TRACE(text + " from record " + std::to_string(first));
      const std::string in = write("in.zel", text);
      const std::string out = path("out.zlb");
      BinaryConvert convert;
      std::string message;
      EXPECT_FALSE(convert.convertZEL(message, in.c_str(), out.c_str(), 0, first, nullptr));
      EXPECT_NE(message.find(in), std::string::npos) << message;
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_EQ(read(in), text);
    }
  }
}

// A last record is cut short when the file ends before its end mark stands outside strings and
// comments: cut at any byte of it (LF or CRLF), whatever end or record marks a string or comment in
// it holds, it is left out with its warning and an append takes its place. Whole, it reads back.
TEST_F(TornReread, ARecordCutAtAnyByteIsLeftOut) {
  const std::string head =
      "\\begin{def}\ns:string; t:int; a[]:string;\n\\end{def}\n\\begin{record}\n\\data t:1\n\\end{record}\n";
  const struct {
    std::string name;
    std::string last;
    std::string s;  // s of the whole record
  } cases[] = {
      {"string closed after an end mark",
       "\\begin{record}\n\\begin{data}\nt:2\ns:\"one\n\\end{record} y\"\n\\end{data}\n\\end{record}\n", "one\n\\end{record} y"},
      {"escaped quote before an end mark",
       "\\begin{record}\n\\begin{data}\nt:2\ns:\"e\\\"\n\\end{record}\\\"\"\n\\end{data}\n\\end{record}\n",
       "e\"\n\\end{record}\""},
      {"string holding a record",
       "\\begin{record}\n\\begin{data}\nt:2\ns:\"one\n\\end{record}\n\n\\begin{record}\n\\begin{data}\nmo\"\n"
       "\\end{data}\n\\end{record}\n",
       "one\n\\end{record}\n\n\\begin{record}\n\\begin{data}\nmo"},
      {"apostrophe string holding a record",
       "\\begin{record}\n\\begin{data}\nt:2\ns:'one\n\\end{record}\n\n\\begin{record}{\"y\"}\n\\begin{data}\nmo'\n"
       "\\end{data}\n\\end{record}\n",
       "one\n\\end{record}\n\n\\begin{record}{\"y\"}\n\\begin{data}\nmo"},
      {"label and strings of an array",
       "\\begin{record}{\"r1\"}\n\\begin{data}\nt:2\na[]:[\"x\", \"e\\\"\", \"\"]\ns:\"q\"\n\\end{data}\n\\end{record}\n", "q"},
      {"block comment holding a record",
       "\\begin{record}\n\\begin{data}\nt:2\n/* e\n\\end{record}\n\n\\begin{record}{\"y\"}\n\\begin{data}\nmo */\n"
       "\\end{data}\n\\end{record}\n",
       ""},
  };
  for (const auto& c : cases) {
    for (const bool crlf : {false, true}) {
      std::string last = c.last;
      std::string whole = head;
      if (crlf) {
        for (std::string* text : {&last, &whole}) {
          for (std::size_t at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 2)) text->insert(at, "\r");
        }
      }
      SCOPED_TRACE(c.name + (crlf ? " CRLF" : " LF"));
      {
        ZELManager z(write("whole.zel", whole + last), 0);
        ASSERT_EQ(z.totalRecord(), 2u);
        ASSERT_TRUE(z.jump(1));
        std::string s;
        EXPECT_EQ(z.get("s", s), !c.s.empty());
        if (!crlf && !c.s.empty()) {
          EXPECT_EQ(s, c.s);
        }
      }
      const std::size_t endMark = last.rfind("\\end{record}") + std::string("\\end{record}").size();
      for (std::size_t cut = 1; cut < endMark; ++cut) {
        SCOPED_TRACE(last.substr(0, cut));
        const std::string file = write("torn.zel", whole + last.substr(0, cut));
        testing::internal::CaptureStderr();
        std::string got;
        try {
          {
            ZELManager z(file, 0);
            got = values(z) + (z.endsInCutRecord() ? " cut" : "");
            z.newRecord();
            ASSERT_TRUE(z.put("t", 77));
            ASSERT_TRUE(z.write());
          }
          ZELManager z(file, 0);
          got += " " + values(z) + (z.endsInCutRecord() ? " cut" : "");
        } catch (const ZELManager::ZELManagerException& e) {
          got = e.what();
        }
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, "1:1; cut 2:1;77;");
        EXPECT_EQ(warnings.find("incomplete record"), warnings.rfind("incomplete record")) << warnings;
        EXPECT_NE(warnings.find("incomplete record"), std::string::npos);
      }
    }
  }
}

// A value put into the last whole record of a file cut in an appended record (LF or CRLF lines, any
// byte of the record's blank line, head or body) is saved in a file that is not cut: it opens with
// no warning, and a save leaves no blank line after the last record. A cut that leaves only line
// breaks after the last record leaves no record cut short: no warning there either.
TEST_F(TornReread, ASaveOfACutFileLeavesItWhole) {
  const std::string head = "\\begin{def}\nt:int;\n\\end{def}\n\\begin{record}{\"r0\"}\n\\begin{data}\nt:1\n\\end{data}\n"
                           "\\end{record}\n";
  const std::string appended = "\n\\begin{record}{\"r1\"}\n\\begin{data}\nt:2\n\\end{data}\n";
  for (const bool crlf : {false, true}) {
    std::string text = head + appended;
    if (crlf) {
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    }
    const std::size_t whole = crlf ? head.size() + 8 : head.size();
    for (std::size_t cut = whole + 1; cut < text.size(); ++cut) {
      SCOPED_TRACE((crlf ? "CRLF " : "LF ") + text.substr(whole, cut - whole));
      const std::string file = write("torn.zel", text.substr(0, cut));
      const bool breaksOnly = text.find_first_not_of("\r\n", whole) >= cut;
      testing::internal::CaptureStderr();
      try {
        {
          ZELManager z(file, 0);
          ASSERT_EQ(z.endsInCutRecord(), !breaksOnly);
          ASSERT_TRUE(z.jump(0));
          ASSERT_TRUE(z.put("t", 5));
          ASSERT_TRUE(z.write());
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), breaksOnly);
        testing::internal::CaptureStderr();
        ZELManager z(file, 0);
        EXPECT_FALSE(z.endsInCutRecord());
        EXPECT_EQ(values(z), "1:5;");
      } catch (const ZELManager::ZELManagerException& e) {
        ADD_FAILURE() << e.what();
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      const std::string saved = read(file);
      EXPECT_TRUE(saved.ends_with("\\end{record}\n") || saved.ends_with("\\end{record}\r\n")) << saved;
    }
  }
}

// Line breaks of any kind after the last record's end line are no record cut short: the file opens
// with no warning and all its records, and an append goes in their place, so that the file is the one
// an append to the file without them makes. Blanks and comments there are kept before the append.
TEST_F(TornReread, LineBreaksAfterTheLastRecordAreNoCutRecord) {
  for (const std::string eol : {"\n", "\r\n"}) {
    std::string base;
    for (const char c : std::string("\\begin{def}\nt:int;\n\\end{def}\n\\begin{record}{\"r0\"}\n\\data t:1\n\\end{record}\n"))
      base += c == '\n' ? eol : std::string(1, c);
    const auto append = [&](const std::string& file) {
      ZELManager z(file, 0);
      z.newRecord();
      ASSERT_TRUE(z.put("t", 2));
      ASSERT_TRUE(z.write());
    };
    const std::string clean = write("clean.zel", base);
    append(clean);
    const std::string expected = read(clean);
    for (const std::string tail : {"\n", "\r\n", "\n\n", "\r\n\r\n", "\r", "\r\r", "\n\r\n", "\r\n\r", " \t\n",
                                   "// a note\n", "/* a note\n on two lines */ \n"}) {
      SCOPED_TRACE((eol == "\n" ? "LF " : "CRLF ") + testing::PrintToString(tail));
      const std::string file = write("tail.zel", base + tail);
      testing::internal::CaptureStderr();
      {
        ZELManager z(file, 0);
        EXPECT_FALSE(z.endsInCutRecord());
        EXPECT_EQ(values(z), "1:1;");
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      append(file);
      ZELManager z(file, 0);
      EXPECT_EQ(values(z), "2:1;2;");
      if (tail.starts_with(eol) && tail.find('\r') == eol.find('\r')) {
        EXPECT_EQ(read(file), expected);
      }
    }
  }
}

// Text left open to the end of the file from a record written by hand (a comment on its head line or
// in its data, a string) takes in its end mark and what follows it: the file reads as one cut in
// that record, with the records before it and the warning, and is left as it was.
TEST_F(TornReread, TextLeftOpenToTheEndIsACutRecord) {
  const std::string defs = "\\begin{def}\nt:int; s:string; a[]:string;\n\\end{def}\n";
  const std::string r0 = "\\begin{record}{\"r0\"}\n\\data t:0\n\\end{record}\n";
  const std::string r2 = "\\begin{record}{\"r2\"}\n\\data t:2\n\\end{record}\n";
  const struct {
    std::string name;
    std::string text;
    std::string records;
  } cases[] = {
      {"comment open in the first note", defs + "\\begin{record}{\"r0\"} a /* open\n\\data t:0\n\\end{record}\n", "0:"},
      {"comment open in the middle note", defs + r0 + "\\begin{record}{\"r1\"} see /* below\n\\data t:1\n\\end{record}\n",
       "1:0;"},
      {"comment open in the data", defs + r0 + "\\begin{record}{\"r1\"}\n\\data t: /*1\n\\end{record}\n", "1:0;"},
      {"string open in the last record",
       defs + r0 + "\\begin{record}{\"r1\"}\n\\begin{data}\nt:1 s:\"x\n\\end{data}\n\\end{record}\n", "1:0;"},
      {"string open in an array after a closed one",
       defs + r0 + "\\begin{record}{\"r1\"}\n\\data t:1 s:\"x\" a[]:[\"b\\\"\", \"c\n\\end{record}\n", "1:0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = write("open.zel", c.text);
    testing::internal::CaptureStderr();
    try {
      ZELManager z(file, 0);
      EXPECT_EQ(values(z), c.records);
      EXPECT_TRUE(z.endsInCutRecord());
    } catch (const ZELManager::ZELManagerException& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("incomplete record"), std::string::npos);
    EXPECT_EQ(read(file), c.text);
  }
}

// A block comment left open to the end, outside the records or in one, or a string left open in a
// record, is a cut tail that the next append replaces, unless it holds whole records (a begin mark,
// then an end mark): those would be taken off the file, so it is refused at the open on the line the
// comment or string begins, and left as it was (LF or CRLF lines). A label's quote is closed on its
// line or refused there. Text after the last record that is neither a record, a comment nor a
// record's begin mark cut short by the file's end is refused on its line too.
TEST_F(TornReread, TextLeftOpenOverWholeRecordsIsRefused) {
  const std::string defs = "\\begin{def}\nt:int; s:string; a[]:string;\n\\end{def}\n";
  const std::string r0 = "\\begin{record}{\"r0\"}\n\\data t:0\n\\end{record}\n";
  const std::string r1 = "\\begin{record}{\"r1\"}\n\\begin{data}\nt:1 s:\"x\"\n\\end{data}\n\\end{record}\n";
  const std::string over = " begun here is not closed, and the records after it would be read as its text";
  const std::string comment = "a block comment" + over, string = "a string" + over,
                    label = "a record label's quote is not closed on its line.",
                    after = "text after the last record is neither a record, a binary part nor a comment",
                    afterCommon = "text after the common part is neither a section, a record, a binary part nor a comment",
                    between = "text between records is neither a record, a binary part nor a comment",
                    inRecord = "text in a record is neither a section, the record's data nor a comment";
  const struct {
    std::string text;
    int line;
    const std::string& why;
  } cases[] = {
      {defs + "/* a note\n" + r0 + r1, 4, comment},
      {defs + "\\begin{data}\nt:5\n\\end{data} /* a note\n" + r0, 6, comment},
      {defs + r0 + "/* a note */ /* another\n\n" + r1, 7, comment},
      {defs + r0 + "\n/*\n" + r1 + "\\begin{record}{\"r2\"}\n", 8, comment},
      // Left open in a record, it takes in the record's own end mark and whole records after it.
      {defs + "\\begin{record}{\"r0\"} a /* open\n\\data t:0\n\\end{record}\n" + r1, 4, comment},
      {defs + r0 + "\\begin{record}{\"r2\"}\n\\data t: /*1\n\\end{record}\n" + r1, 8, comment},
      // A string's end quote may be one of a later record's quotes; a closed string before it is no cut.
      {defs + r0 + "\\begin{record}{\"r2\"}\n\\data t:2 s:\"abc\n\\end{record}\n" + r1, 8, string},
      {defs + "\\begin{record}{\"r0\n\\data t:0\n\\end{record}\n" + r1, 4, label},
      {defs + "\\begin{record}{\"r0\"} \"a note\n\\data t:0\n\\end{record}\n" + r1, 4, label},
      {defs + r0 + "\\begin{record}{\"r2\"}\n\\begin{data}\nt:2\na[]:[\"x\", \"y\n\\end{data}\n\\end{record}\n" + r1,
       10, string},
      {defs + r0 + "\\begin{record}\n\\data s:\"say \\\"hi\\\"\n\\end{record}\n" + r1 + r1, 8, string},
      {defs + r0 + "\\begin{record}\n\\data s:'it\\'s\n\\end{record}\n" + r1 + r0 + r1, 8, string},
      // Text, or a mark the reader does not take, after the last record: alone, after a comment, before
      // a record's begin mark cut short or a record cut short, and after the common part and a record
      // cut short.
      {defs + r0 + "garbage here\n", 7, after},
      {defs + r0 + r1 + "\n/* a note */ x", 13, after},
      {defs + r0 + "\\begin{recorX}\n", 7, after},
      {defs + r0 + "x\n\\begin{rec", 7, after},
      {defs + r0 + "x\n\\begin{record}\n\\data t:", 7, after},
      {defs + "x\n\\begin{record}\n\\data t:", 4, afterCommon},
      {defs + "\\begin{data}\nt:5\n\\end{data}\ngarbage here\n", 7, afterCommon},
      // Text between whole records, or before the binary part, as after the last one.
      {defs + r0 + "garbage here\n" + r1, 7, between},
      {defs + r0 + r1 + "/* a note */ x\n" + r0, 12, between},
      {defs + r0 + "x\n\\begin{binary}\n", 7, between},
      // Text between the common part and the first record or the binary part: after the definitions,
      // after a comment, after a data section, on the line of the last section's end mark.
      {defs + "garbage here\n" + r0 + r1, 4, afterCommon},
      {defs + "// a note\n/* a note */ x\n" + r0, 5, afterCommon},
      {defs + "\\begin{data}\nt:5\n\\end{data}\n\nx\n" + r0, 8, afterCommon},
      {"\\begin{def}\nt:int;\n\\end{def} x\n" + r0, 3, afterCommon},
      {defs + "x\n\\begin{binary}\n", 4, afterCommon},
      // A section whose mark is misspelt, in the first, a middle or the last record: its values would
      // be passed over.
      {defs + "\\begin{record}{\"r0\"}\n\\begin{dta}\nt:0\n\\end{data}\n\\end{record}\n" + r1, 5, inRecord},
      {defs + r0 + "\\begin{record}{\"r2\"}\n\\begin{ date }\nt:2\n\\end{data}\n\\end{record}\n" + r1, 8, inRecord},
      {defs + r0 + r1 + "\\begin{record}{\"r2\"}\n\\begin{dta}\nt:2\n\\end{data}\n\\end{record}\n", 13, inRecord},
  };
  for (const auto& c : cases) {
    for (const bool crlf : {false, true}) {
      std::string text;
      for (const char ch : c.text) text += crlf && ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      SCOPED_TRACE(text);
      const std::string file = write("open.zel", text);
      const std::string error = openError(file);
      EXPECT_NE(error.find(file), std::string::npos) << error;
      EXPECT_NE(error.find("line " + std::to_string(c.line) + ": " + c.why), std::string::npos) << error;
      EXPECT_EQ(read(file), text);
    }
  }
}

// Text after the common part that a whole record or the binary part follows is refused by a read
// again of a file changed on the disk, as the open refuses it; a comment, or a begin mark cut short
// on a line of its own (an append cut there, kept by the first record appended), is passed over.
TEST_F(TornReread, TextBeforeTheFirstRecordIsRefusedOnAReadAgain) {
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";
  const std::string r0 = "\\begin{record}{\"r0\"}\n\\data t:0\n\\end{record}\n";
  const std::string r1 = "\\begin{record}{\"r1\"}\n\\data t:1\n\\end{record}\n";
  const std::string afterCommon = "text after the common part is neither a section, a record, a binary part nor a comment",
                    between = "text between records is neither a record, a binary part nor a comment";
  const struct {
    std::string text;
    int line;  // 0: read
    std::string why;
  } cases[] = {
      {defs + "x\n" + r0 + r1, 4, afterCommon},
      {defs + "x\n\\begin{binary}\n", 4, afterCommon},
      {defs + r0 + "x\n" + r1, 7, between},
      {defs + "/* x */ // y\n" + r0 + r1, 0, ""},
      {defs + "\\begin{rec\n" + r0 + r1, 0, ""},
      {defs + "\\b\n\n" + r0 + r1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = write("again.zel", defs + r0 + r1);
    ZELManager z(file, 0);
    write("again.zel", c.text);
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    if (c.line == 0) {
      EXPECT_TRUE(z.jump(1));
      EXPECT_EQ(z.intValue("t"), 1);
      EXPECT_EQ(openError(file), "");
      continue;
    }
    try {
      z.jump(1);
      ADD_FAILURE() << "read again";
    } catch (const ZELManager::ZELManagerException& e) {
      const std::string error = e.what();
      EXPECT_NE(error.find(file), std::string::npos) << error;
      EXPECT_NE(error.find("line " + std::to_string(c.line) + ": " + c.why), std::string::npos) << error;
    }
    EXPECT_EQ(read(file), c.text);
  }
}

// The same text between the common part and the binary part of a binary output is refused at the
// open; a comment there is passed over.
TEST_F(TornReread, TextBeforeTheBinaryPartIsRefused) {
  write("defs.zel", "\\begin{def}\nt:int;\n\\end{def}\n");
  const std::string file = path("out.zlb");
  {
    ZELManager z(file, "defs.zel", false);
    for (int t = 0; t < 2; ++t) {
      z.newRecord();
      ASSERT_TRUE(z.put("t", t));
      ASSERT_TRUE(z.write());
    }
  }
  const std::string whole = read(file);
  const std::size_t binary = whole.find("\\begin{binary}");
  ASSERT_NE(binary, std::string::npos);
  const int line = static_cast<int>(std::count(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(binary), '\n')) + 1;
  for (const std::string text : {"x\n", "/* x */\n"}) {
    SCOPED_TRACE(text);
    const std::string changed = whole.substr(0, binary) + text + whole.substr(binary);
    write("out.zlb", changed);
    const std::string error = openError(file);
    if (text[0] == '/') {
      EXPECT_EQ(error, "");
      continue;
    }
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find("line " + std::to_string(line) + ": text after the common part"), std::string::npos) << error;
    EXPECT_EQ(read(file), changed);
  }
}

}  // namespace
