// A put of one value in a record of a text file and a save keep every other byte of the file, for
// layouts of the text between records that the save copies without classing, and for ones it must
// class (marks on shared lines, marks in comments and strings).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class SavedLayout : public ApiFiles {};

struct Layout {
  const char* name;
  const char* before;  // text before each record's begin mark
  const char* end;     // each record's end mark and what follows it on its line
  bool crlf;
  bool finalBreak;
};

const std::vector<Layout> kLayouts = {
    {"plain", "\n", "\\end{record}", false, true},
    {"crlf", "\n", "\\end{record}", true, true},
    {"blanks in and after marks", "\n", "\\end{ record }  \t", false, true},
    {"indented begin marks", "\n  \t", "\\end{record}", false, true},
    {"marks in a comment between", "\n/* \\end{record}\n\\begin{record}{\"x\"} */\n", "\\end{record}", false, true},
    {"line comment after end", "\n", "\\end{record} // \\begin{record}{\"y\"}", false, true},
    {"records on one line", " ", "\\end{record}", false, true},
    {"no final line break", "\n", "\\end{record}", false, false},
};

constexpr int kRecords = 7;

std::string fileText(const Layout& layout) {
  std::string text = "\\begin{def}\nt:int\ns:string\n\\end{def}\n";
  for (int r = 0; r < kRecords; ++r) {
    text += std::string(layout.before) + "\\begin{record}{\"R" + std::to_string(r) + "\"}\n\\begin{data}\nt:" +
            std::to_string(11 + r) + "\ns:\"a \\\\end{record} /* b" + std::to_string(r) + "\"\n\\end{data}\n" +
            layout.end;
    if (r + 1 < kRecords || layout.finalBreak) text += "\n";
  }
  if (!layout.crlf) return text;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// The text without its empty lines and the blanks around lines, with plain line breaks: a rewritten
// record may gain an empty line before it and is written in its own spelling.
std::string solid(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first != std::string::npos) out += line.substr(first, line.find_last_not_of(" \t\r\n") + 1 - first) + "\n";
    at = end;
  }
  return out;
}

// The text cut before each record's begin mark: the text before the records, then one piece a record.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find("\\begin{record}{\"R", at + 1)) != std::string::npos; at = next) {
    out.push_back(text.substr(at, next - at));
  }
  out.push_back(text.substr(at));
  return out;
}

TEST_F(SavedLayout, PutInOneRecordKeepsTheRest) {
  for (const Layout& layout : kLayouts) {
    for (const int edited : {0, 1, 3, kRecords - 1}) {
      SCOPED_TRACE(std::string(layout.name) + ", record " + std::to_string(edited));
      const std::string original = fileText(layout);
      const std::string file = write("layout.zel", original);
      {
        ZELManager z(file, 0);
        ASSERT_TRUE(z.jump(edited));
        ASSERT_TRUE(z.put("t", 900 + edited));
        ASSERT_TRUE(z.write());
      }
      // Around the rewritten record the text is kept; the record itself is checked by its values.
      std::vector<std::string> expected = pieces(solid(original));
      std::vector<std::string> saved = pieces(solid(read(file)));
      ASSERT_EQ(saved.size(), expected.size());
      saved[static_cast<std::size_t>(edited) + 1].clear();
      expected[static_cast<std::size_t>(edited) + 1].clear();
      EXPECT_EQ(saved, expected);

      ZELManager z(file, 0);
      ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(kRecords));
      for (int r = 0; r < kRecords; ++r) {
        ASSERT_TRUE(z.jump(r));
        std::string label = "R";
        label += std::to_string(r);
        EXPECT_EQ(z.getRecLabel(), label);
        EXPECT_EQ(z.intValue("t"), r == edited ? 900 + r : 11 + r);
        std::string s;
        ASSERT_TRUE(z.get("s", s));
        EXPECT_EQ(s, "a \\end{record} /* b" + std::to_string(r));
      }
    }
  }
}

}  // namespace
