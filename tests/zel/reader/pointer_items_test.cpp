// Pointer ("*") items: the value store keeps no pointer values, so a pointer item of the data part is
// refused at its own definition line, by its full name, with one diagnostic; and the text writers'
// pointer forms read back as the same text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/zel/reader/reader_fixture.h"
#include "zel/stream/number_text.h"

namespace {

using PointerItems = TempDirTest;

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(PointerItems, RefusedAtTheirOwnLineByFullName) {
  struct Case {
    const char* defs;  // lines of the definition block, which starts on line 2
    const char* where;
  };
  const Case cases[] = {
      {"n : int\np : <*>\n", "line 3 near \">\": Data definition cannot be stored[p]."},
      {"q[] : <*>\nn : int\n", "line 2 near \">\": Data definition cannot be stored[q[]]."},
      {"n : int\ns : {\n  a : int\n  t : <*>\n}\n", "line 5 near \">\": Data definition cannot be stored[s.t]."},
      {"class C : { a : int, t[] : <*> }\n", "line 2 near \">\": Data definition cannot be stored[C.t[]]."},
  };
  for (const Case& c : cases) {
    const std::string file =
        write("p.zel", std::string("\\begin{def}\n") + c.defs + "\\end{def}\n\\begin{data}\n\\end{data}\n");
    ReaderFixture f(file);
    EXPECT_EQ(f.open(), -1) << c.defs;
    EXPECT_NE(f.message.find(file + ":" + c.where), std::string::npos) << f.message;
    EXPECT_EQ(count(f.message, "[error"), 1u) << f.message;
  }
}

// Each written pointer form, read back into a text item, gives the text that was written.
TEST_F(PointerItems, WrittenFormsReadBackUnchanged) {
  const std::vector<std::string> texts = {"a.b",  "cell.a[2]", "y.z[0][1]", "3", "_a", "",
                                          "a b", "<q>",       "x.",        "a[1", "9z", "\"quoted\""};
  std::ostringstream values;
  for (const std::string& t : texts) {
    fzel_wrt_pointer(values, t.c_str());
    values << ",";
  }
  std::ostringstream empty;
  fzel_wrt_pointer(empty, nullptr);
  EXPECT_EQ(empty.str(), "\"\"");
  std::ostringstream path;
  fzel_wrt_pointer(path, "cell.a[2]");
  EXPECT_EQ(path.str(), "<cell.a[2]>");

  const std::string file = write("v.zel", "\\begin{def}\nv[] : string\n\\end{def}\n\\begin{data}\nv[] : [" +
                                              values.str() + "]\n\\end{data}\n");
  ReaderFixture f(file);
  ASSERT_EQ(f.open(), 0) << f.message << "\n" << values.str();
  for (unsigned i = 0; i < texts.size(); ++i) EXPECT_EQ(f.textValue("v[]", {i}), texts[i]) << i;
}

}  // namespace
