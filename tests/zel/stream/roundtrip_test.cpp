// Written text reads back: definitions and common data written by the writers of this library are
// parsed by the reader into the same values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "stream_fixture.h"
#include "writer_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/cache_output.h"
#include "zel/stream/define_output.h"

namespace {
// Definitions and the common part of s, as one file.
std::string writeFile(writertest::Store& s, const TempDir& dir) {
  // Both writers share this one stream, definitions first, so the reader knows each type before it
  // meets a value. The expectations are not fatal: after a failed write the file is still made,
  // and the caller sees the failure again when it reads it.
  std::ostringstream text;
  CacheDefineWriter defs(&text, &s.defs, nullptr);
  EXPECT_TRUE(defs.write(nullptr));
  ZEL_WRITE_CLASS writer(&s.fsm, &s.defs, &s.sco);
  writer.setStream(&text);
  EXPECT_TRUE(writer.outDataNoRec(0, nullptr, nullptr));
  return dir.file("round.zel", text.str());
}

// Opens and reads a file on construction. The outcome is kept in ok and text, since gtest's fatal
// assertions cannot be used in a constructor; a test asserts ok before asking for values.
struct Opened {
  explicit Opened(const std::string& path) {
    bool lock = false;
    EXPECT_TRUE(m.file(path.c_str(), lock, false, nullptr));
    char* message = nullptr;
    ok = m.readFile(&message);
    if (message != nullptr) text = message;
    // The message belongs to the caller and stays null when there is none, which free accepts.
    std::free(message);
  }
  // The indices fill the "[]" of the path from left to right, so m[][] takes two.
  std::string str(const char* path, std::vector<unsigned> index = {}) {
    std::string value;
    bool set = false;
    EXPECT_TRUE(m.getString(path, index, value, set, 0)) << path;
    return value;
  }
  int integer(const char* path, std::vector<unsigned> index = {}) {
    // Starting at -1 shows that a 0 came from the getter and not from this variable.
    int value = -1;
    bool set = false;
    EXPECT_TRUE(m.getInteger(path, index, value, set, 0)) << path;
    return value;
  }
  double real(const char* path, std::vector<unsigned> index = {}) {
    double value = -1;
    bool set = false;
    EXPECT_TRUE(m.getDouble(path, index, value, set, 0)) << path;
    return value;
  }
  CacheManager m;
  bool ok = false;
  std::string text;
};
}  // namespace

TEST(RoundTrip, WrittenValuesReadBack) {
  TempDir dir;
  writertest::Store s;
  s.define({{"t", "double"}, {"f", "float"}, {"a[]", "int"}, {"m[][]", "int"}, {"p[]", "~"}, {"p[].x", "int"},
            {"p[].name", "string"}, {"st", "~"}, {"st.v[]", "double"}, {"st.k", "short"},
            {"quote", "string"}, {"plain", "string"}});
  s.set(0, "t", {}, -1.25e-7);
  s.set(0, "f", {}, 0.5);
  // Gives -3, 4 and 11, so a negative number is written too.
  for (unsigned i = 0; i < 3; ++i) s.set(0, "a[]", {i}, static_cast<int>(i) * 7 - 3);
  s.set(0, "m[][]", {0, 0}, 1);
  s.set(0, "m[][]", {0, 1}, 2);
  // The second row is shorter than the first, so the rows of m do not share one length.
  s.set(0, "m[][]", {1, 0}, 3);
  s.set(0, "p[].x", {0}, 5);
  // Element 0 gets only x and element 1 only name; the x never set in element 1 must read back as
  // 0.
  s.set(0, "p[].name", {1}, "second");
  // Fifteen digits, more than the six a C++ stream prints by default.
  s.set(0, "st.v[]", {0}, 123456789012345.0);
  s.set(0, "st.k", {}, -2);
  s.set(0, "quote", {}, "say \"hi\", it's");
  s.set(0, "plain", {}, "a b{c}[d],e");
  const std::string path = writeFile(s, dir);

  Opened f(path);
  ASSERT_TRUE(f.ok) << f.text << "\n" << slurp(path);
  EXPECT_DOUBLE_EQ(f.real("t"), -1.25e-7);
  EXPECT_DOUBLE_EQ(f.real("f"), 0.5);
  EXPECT_EQ(f.integer("a[]", {2}), 11);
  EXPECT_EQ(f.integer("m[][]", {0, 1}), 2);
  EXPECT_EQ(f.integer("m[][]", {1, 0}), 3);
  EXPECT_EQ(f.integer("p[].x", {0}), 5);
  EXPECT_EQ(f.integer("p[].x", {1}), 0);
  EXPECT_EQ(f.str("p[].name", {1}), "second");
  EXPECT_DOUBLE_EQ(f.real("st.v[]", {0}), 123456789012345.0);
  EXPECT_EQ(f.integer("st.k"), -2);
  EXPECT_EQ(f.str("quote"), "say \"hi\", it's");
  EXPECT_EQ(f.str("plain"), "a b{c}[d],e");
}

TEST(RoundTrip, HeaderAndUnitSectionsReadBack) {
  TempDir dir;
  writertest::Store s;
  s.define({{"n", "int"}});
  s.set(0, "n", {}, 4);
  DataAttrCache attrs;
  AttrSetTable row;
  row.key = "Comment";
  row.value = "written \"here\", it's";
  attrs.put("header", row, ATTR_HOLD_ONE);
  AttrSetTable unit;
  unit.key = "[km]";
  unit.value = "[m]";
  unit.strs = {"1000"};
  attrs.put("unit", unit, ATTR_HOLD_APPEND);
  std::ostringstream text;
  CacheHeaderWriter(&text, &attrs).write(0);
  CacheUnitWriter(&text, &attrs).write();
  const std::string body = writeFile(s, dir);
  // The body is read before dir.file writes to the same name again, so reusing round.zel loses
  // nothing. The header and unit sections end up before the definitions.
  const std::string path = dir.file("round.zel", text.str() + slurp(body));

  Opened f(path);
  ASSERT_TRUE(f.ok) << f.text << "\n" << slurp(path);
  std::string comment;
  EXPECT_TRUE(f.m.getHeader("Comment", comment));
  EXPECT_EQ(comment, "written \"here\", it's");
  EXPECT_EQ(f.integer("n"), 4);
}
