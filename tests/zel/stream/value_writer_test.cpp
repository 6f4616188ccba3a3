// Text-form value writer: number texts, quoting, and the layout of records written from an
// in-memory cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "writer_fixture.h"
#include "zel/stream/cache_output.h"
#include "zel/stream/number_text.h"

using writertest::Store;

// The type picks the precision: 1/3 gives sixteen digits as type 7 but eight as type 6. Whole
// numbers get ".0" so that they still read as reals, until the exponent form takes over, as for
// 1e15. Negative zero keeps its sign.
TEST(NumberText, RealsByType) {
  struct Row {
    int type;
    double x;
    const char* text;
  };
  const Row rows[] = {
      {7, 1.5, "1.5"},
      {7, 0.0, "0.0"},
      {7, -0.0, "-0.0"},
      {7, -2.25, "-2.25"},
      {7, 123456789012345.0, "123456789012345.0"},
      {7, 1e15, "1e+15"},
      {7, 0.05, "0.05"},
      {7, 1.0 / 3.0, "0.3333333333333333"},
      {6, 0.5, "0.5"},
      {6, -0.0, "-0.0"},
      {5, 0.0, "0.0"},
      {6, 1.0 / 3.0, "0.33333334"},
      {6, 1234567.0, "1234567.0"},
      {6, 12345678.0, "12345678.0"},
      {5, -0.001, "-0.001"},
      {7, std::numeric_limits<double>::infinity(), "inf"},
      {6, -std::numeric_limits<double>::infinity(), "-inf"},
      {7, std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Row& row : rows) {
    // The buffer is filled anew for each row, so a call that writes nothing shows up as
    // "unchanged" instead of passing on the text of the row before.
    char buffer[64] = "unchanged";
    EXPECT_STREQ(fzel_precision_double(row.type, row.x, buffer), row.text) << row.type << " " << row.x;
  }
  char buffer[64] = "unchanged";
  // Type 3 is not formatted as a real: the buffer stays as it was and is still what the call
  // returns.
  EXPECT_STREQ(fzel_precision_double(3, 1.0, buffer), "unchanged");
  EXPECT_STREQ(fzel_precision_float(6, 0.5f, buffer), "0.5");
}

// Quotes of both kinds and backslashes get a backslash in front, and the result is the number of
// those added. The input a\"b holds a backslash and a quote, so 2 are inserted. Newlines, tabs and
// non-ASCII bytes pass through as they are, and a null text becomes an empty quoted string.
TEST(NumberText, QuotingAndIntegers) {
  struct Row {
    const char* text;
    const char* quoted;
    int inserted;
  };
  const Row rows[] = {
      {"plain", "\"plain\"", 0},   {"a\"b", "\"a\\\"b\"", 1}, {"it's", "\"it\\'s\"", 1},
      {"a\\\"b", "\"a\\\\\\\"b\"", 2}, {"l\nb\\", "\"l\nb\\\\\"", 1}, {nullptr, "\"\"", 0},
      {"t\tü\r", "\"t\tü\r\"", 0},
  };
  for (const Row& row : rows) {
    std::ostringstream out;
    EXPECT_EQ(fzel_wrt_string_quote(out, row.text), row.inserted);
    EXPECT_EQ(out.str(), row.quoted);
  }
  // Leading blanks and a sign are accepted and reading stops at the first character that is no
  // digit, so the x is dropped; a text without digits gives 0.
  EXPECT_EQ(fzel_atoll(" \t-42x"), -42);
  EXPECT_EQ(fzel_atoll("+7"), 7);
  EXPECT_EQ(fzel_atoll("x"), 0);
  EXPECT_EQ(fzel_atoll("4294967295"), -1);  // 32-bit arithmetic
  // Twelve bytes just hold the longest 32-bit number: "-2147483648" has 11 characters, plus the
  // terminating zero.
  char buffer[12];
  EXPECT_STREQ(fzel_lltoa(-2147483647 - 1, buffer), "-2147483648");
}

namespace {
// The common part (record 0) as written without the leading blank line.
std::string common(Store& s, const char* path = nullptr) {
  std::ostringstream out;
  ZEL_WRITE_CLASS writer(&s.fsm, &s.defs, &s.sco);
  writer.setStream(&out);
  // A null path writes every item that has data; a path limits the block to that item. The result
  // is a data block without a record frame.
  EXPECT_TRUE(writer.outDataNoRec(0, path, nullptr));
  return out.str();
}
}  // namespace

// One item for each layout. Plain rows and flat structures stay on one line, while a structure
// with an array member, or an array of two levels, is spread over indented lines. A row with a
// single value gets a blank before the bracket, as in [9 ].
TEST(ValueWriter, LayoutExamples) {
  Store s;
  s.define({{"t", "double"}, {"a[]", "int"}, {"p[]", "~"}, {"p[].x", "int"}, {"p[].y", "int"},
            {"s", "~"}, {"s.x", "int"}, {"s.v[]", "double"}, {"m[][]", "int"}, {"one[]", "int"}});
  s.set(0, "t", {}, 1.5);
  for (int i = 0; i < 3; ++i) s.set(0, "a[]", {static_cast<unsigned>(i)}, i + 1);
  s.set(0, "p[].x", {0}, 1);
  s.set(0, "p[].y", {0}, 2);
  s.set(0, "p[].x", {1}, 3);
  s.set(0, "p[].y", {1}, 4);
  s.set(0, "s.x", {}, 5);
  s.set(0, "s.v[]", {0}, 1.0);
  s.set(0, "s.v[]", {1}, 2.0);
  // The first index is the row and the second the column. Row 0 gets two values and row 1 only
  // one, so the text shows rows of unequal length, [1,2] and [3 ].
  s.set(0, "m[][]", {0, 0}, 1);
  s.set(0, "m[][]", {0, 1}, 2);
  s.set(0, "m[][]", {1, 0}, 3);
  s.set(0, "one[]", {0}, 9);
  EXPECT_EQ(common(s),
            "\n\\begin{data}\n"
            "t:1.5\n"
            "a[]:[1,2,3]\n"
            "p[]:[{1,2}{3,4}]\n"
            "s:{\n 5,\n [1.0,2.0]\n}\n"
            "m[][]:[\n [1,2]\n [3 ]\n]\n"
            "one[]:[9 ]\n"
            "\\end{data}\n");
  EXPECT_EQ(common(s, "m[][]"), "\n\\begin{data}\nm[][]:[\n [1,2]\n [3 ]\n]\n\\end{data}\n");
}

TEST(ValueWriter, ValueTextsAndDefaults) {
  Store s;
  s.define({{"st", "~"}, {"st.i", "int"}, {"st.sh", "short"}, {"st.f", "float"}, {"st.str", "string"},
            {"st.ptr", "*"}, {"st.k", "KEY"}});
  // One of six members is set here, four more follow, and st.k comes last. Only with all six
  // stored does the text change from one line per member path to a single st:{...} line.
  s.set(0, "st.i", {}, 7);
  // Members left unset stay so: the structure is written by the paths of the members it holds.
  EXPECT_EQ(common(s), "\n\\begin{data}\nst.i:7\n\\end{data}\n");
  s.set(0, "st.str", {}, "say \"hi\"");
  s.set(0, "st.ptr", {}, "<a,1>");  // no name path: written quoted, so that it reads back
  s.set(0, "st.f", {}, 0.5);
  s.set(0, "st.sh", {}, -3);
  EXPECT_EQ(common(s), "\n\\begin{data}\nst.i:7\nst.sh:-3\nst.f:0.5\nst.str:\"say \\\"hi\\\"\"\nst.ptr:\"<a,1>\"\n\\end{data}\n");
  s.set(0, "st.k", {}, "k1");
  EXPECT_EQ(common(s), "\n\\begin{data}\nst:{7,-3,0.5,\"say \\\"hi\\\"\",\"<a,1>\",\"k1\"}\n\\end{data}\n");
}

TEST(ValueWriter, EmptyRowsAndFamiliesWithoutData) {
  Store s;
  s.define({{"e[]", "int"}, {"q[]", "~"}, {"q[].v[]", "int"}, {"none", "int"}, {"w[]", "int"}});
  s.set(0, "w[]", {0}, 1);
  DefineTable* e = s.def("e[]");
  // Storing and then deleting a value makes e[] an array that was used and emptied, unlike q[] and
  // none, which never held anything. All of them must be left out.
  ASSERT_TRUE(s.sco.setData(0, e->id, {0}, 1, true));
  ASSERT_TRUE(s.sco.deleteData(0, e->id, {0}, 1));
  // Items without any stored value are left out.
  EXPECT_EQ(common(s), "\n\\begin{data}\nw[]:[1 ]\n\\end{data}\n");
}

TEST(ValueWriter, RecordFrameAndLabels) {
  Store s;
  s.define({{"t", "int"}});
  s.fsm.setRecInfo(1, "first", 1, 1, nullptr);
  s.fsm.callAtEndOfFirstParse();
  s.set(1, "t", {}, 3);
  ZEL_WRITE_CLASS writer(&s.fsm, &s.defs, &s.sco);
  std::ostringstream out;
  writer.setStream(&out);
  int lines = 0;
  ASSERT_TRUE(writer.outData(1, nullptr, &lines, nullptr));
  EXPECT_EQ(out.str(), "\n\\begin{record}{\"first\"}\n\\begin{data}\nt:3\n\\end{data}\n\\end{record}\n");
  // Six newlines were written, counting the blank line in front of the frame.
  EXPECT_EQ(lines, 6);

  // A record unknown to the index gets the default label; a given label wins.
  std::ostringstream second;
  writer.setStream(&second);
  // Nothing is stored under slot 2. After this log entry record 2 can be written all the same, and
  // shows t:3, the value held in slot 1.
  s.fsm.getRecordOperation()->log()->appendRecord(1);
  ASSERT_TRUE(writer.outData(2, nullptr, nullptr, nullptr));
  EXPECT_EQ(second.str(), "\n\\begin{record}{\"Step 1\"}\n\\begin{data}\nt:3\n\\end{data}\n\\end{record}\n");
  std::ostringstream third;
  writer.setStream(&third);
  ASSERT_TRUE(writer.outData(1, nullptr, nullptr, "given"));
  EXPECT_NE(third.str().find("{\"given\"}"), std::string::npos);

  // No stream: nothing written, false.
  ZEL_WRITE_CLASS idle(&s.fsm, &s.defs, &s.sco);
  EXPECT_FALSE(idle.outData(1, nullptr, nullptr, nullptr));
  std::ostringstream none;
  writer.setStream(&none);
  // A path that matches no definition fails before any output, so not even an empty record frame
  // appears.
  EXPECT_FALSE(writer.outData(1, "missing", nullptr, nullptr));
  EXPECT_EQ(none.str(), "");
}

TEST(ValueWriter, CommandLineAndOptionFour) {
  Store s;
  s.define({{"c", "int"}, {"r", "int"}});
  s.fsm.setRecInfo(1, "one", 1, 1, nullptr);
  s.fsm.callAtEndOfFirstParse();
  s.set(0, "c", {}, 1);
  s.set(1, "r", {}, 2);
  std::ostringstream out;
  // With option 4 the common part and the record are merged into one data block: c comes from slot
  // 0 and r from slot 1.
  CacheDataController controller(1, &s.fsm, &s.defs, &s.sco, nullptr, 4);
  ASSERT_TRUE(controller.status());
  controller.command_option(true);
  controller.createFormat(&out);
  ASSERT_TRUE(controller.write());
  EXPECT_EQ(out.str(), std::string("//#replace{1,") + s.fsm.getFile() +
                           "}\n\\begin{record}{\"one\"}\n\\begin{data}\nc:1\nr:2\n\\end{data}\n\\end{record}\n");

  // Record 1 was set up and got a replace command; record 2 was not, and gets an append command.
  CacheDataController appended(2, &s.fsm, &s.defs, &s.sco, "r", 2);
  appended.command_option(true);
  std::ostringstream more;
  appended.createFormat(&more);
  ASSERT_TRUE(appended.write());
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // prefix.
  EXPECT_EQ(more.str().rfind("//#append{2,", 0), 0u);
}

TEST(ValueWriter, PathInsideStructureArray) {
  Store s;
  s.define({{"p[]", "~"}, {"p[].x", "int"}, {"p[].y", "int"}});
  s.set(0, "p[].x", {0}, 1);
  s.set(0, "p[].y", {0}, 2);
  // The item is written under its enclosing array p[], with elements cut down to the member asked
  // for: {2}, not {1,2}.
  EXPECT_EQ(common(s, "p[].y"), "\n\\begin{data}\np[]:[{2}]\n\\end{data}\n");
}

TEST(ValueWriter, EmptyStructureArrayWithArraysBelow) {
  Store s;
  s.define({{"s", "~"}, {"s.x", "int"}, {"s.q[]", "~"}, {"s.q[].v[]", "int"}});
  s.set(0, "s.x", {}, 1);
  // All plain members of s are stored, so s is written as a whole, and the empty q[] has to appear
  // as a bare pair of brackets to keep its place among the members.
  EXPECT_EQ(common(s), "\n\\begin{data}\ns:{\n 1,\n [\n ]\n}\n\\end{data}\n");
  // The index runs from the outer array inwards: element 1 of q[], then element 0 of its v[]. This
  // also brings q[0] into being, which is written with an empty v[].
  s.set(0, "s.q[].v[]", {1, 0}, 4);
  EXPECT_EQ(common(s), "\n\\begin{data}\ns:{\n 1,\n [\n  {\n   []\n  }\n  {\n   [4 ]\n  }\n ]\n}\n\\end{data}\n");
}

TEST(ValueWriter, MatrixMemberOfAStructureArray) {
  Store s;
  s.define({{"p[]", "~"}, {"p[].m[][]", "int"}});
  // The three indices are the element of p[], then the row and the column of its m. Element 0 gets
  // rows [1,2] and [3 ], element 1 the single row [4 ].
  s.set(0, "p[].m[][]", {0, 0, 0}, 1);
  s.set(0, "p[].m[][]", {0, 0, 1}, 2);
  s.set(0, "p[].m[][]", {0, 1, 0}, 3);
  s.set(0, "p[].m[][]", {1, 0, 0}, 4);
  EXPECT_EQ(common(s), "\n\\begin{data}\np[]:[\n {\n  [\n   [1,2]\n   [3 ]\n  ]\n }\n {\n  [\n   [4 ]\n  ]\n }\n]\n"
                       "\\end{data}\n");
}

// Rows of structure elements whose members are all stored take a shorter way through the writer;
// the text is the one of the element by element walk, in every layout around them.
TEST(ValueWriter, RowsOfStoredMembers) {
  Store s;
  s.define({{"p[]", "~"}, {"p[].x", "double"}, {"p[].y", "float"}, {"g[][]", "~"}, {"g[][].a", "double"},
            {"s", "~"}, {"s.n", "int"}, {"s.q[]", "~"}, {"s.q[].v", "double"}, {"s.q[].w", "double"},
            {"e[]", "~"}, {"e[].c", "double"}, {"e[].d", "double"}, {"h[]", "~"}, {"h[].u", "double"},
            {"h[].k", "int"}});
  for (unsigned i = 0; i < 3; ++i) {
    s.set(0, "p[].x", {i}, 0.5 * i - 1.0);
    // As a float this keeps eight digits: 0.33333334, 1.3333334 and 2.3333333.
    s.set(0, "p[].y", {i}, 1.0 / 3.0 + i);
    // Here j is the row and i the column, so the array grows column by column while the text lists
    // it by rows: 0.1, 1.1, 2.1 for j = 1.
    for (unsigned j = 0; j < 2; ++j) s.set(0, "g[][].a", {j, i}, 0.1 * j + i);
    s.set(0, "s.q[].v", {i}, 2.0 * i);
    // The stored values are negative zeros, so the filled-in 0.0 of the last element can be told
    // from them.
    if (i != 2) s.set(0, "s.q[].w", {i}, -0.0);  // short of the row
    s.set(0, "e[].c", {i}, 3.0 * i);
    if (i != 1) s.set(0, "e[].d", {i}, 7.5);  // a value missing inside the row
    s.set(0, "h[].u", {i}, 1e-7 * i);
    s.set(0, "h[].k", {i}, static_cast<int>(i));
  }
  s.set(0, "s.n", {}, 4);
  EXPECT_EQ(common(s),
            "\n\\begin{data}\n"
            "p[]:[{-1.0,0.33333334}{-0.5,1.3333334}{0.0,2.3333333}]\n"
            "g[][]:[\n [{0.0}{1.0}{2.0}]\n [{0.1}{1.1}{2.1}]\n]\n"
            "s:{\n 4,\n [{0.0,-0.0}{2.0,-0.0}{4.0,0.0}]\n}\n"
            "e[]:[{0.0,7.5}{3.0,0.0}{6.0,7.5}]\n"
            "h[]:[{0.0,0}{1e-07,1}{2e-07,2}]\n"
            "\\end{data}\n");
}

TEST(ValueWriter, KeptItemsAndRecordArraysOfTheCommonPart) {
  Store s;
  s.define({{"a", "int"}, {"b", "int"}, {"q[]", "~"}, {"q[].x", "int"}, {"q[].y", "int"}, {"p[]", "~"},
            {"p[].x", "int"}, {"p[].v[]", "int"}});
  s.fsm.setRecInfo(1, "one", 1, 1, nullptr);
  s.fsm.callAtEndOfFirstParse();
  s.set(0, "a", {}, 1);
  s.set(0, "q[].x", {0}, 2);
  s.set(0, "q[].y", {0}, 3);
  s.set(0, "p[].x", {0}, 4);
  s.set(0, "p[].v[]", {0, 0}, 5);
  s.set(1, "b", {}, 6);
  s.set(1, "p[].x", {0}, 7);

  // A writer that keeps some items answers for those alone and writes those alone.
  ZEL_WRITE_CLASS writer(&s.fsm, &s.defs, &s.sco);
  // The filter keeps the bare pointer, so the path must outlive it, as the literals below do.
  // Paths are compared by content.
  const auto only = [](const char* path) {
    return [path](const DefineTable* def) { return std::string(def->path) == path; };
  };
  writer.keepFamilies(only("b"));
  // b has a value in record 1 only, so nothing kept is left to write for the common part.
  EXPECT_FALSE(writer.writesAny(0));
  writer.keepFamilies(only("q[]"));
  EXPECT_TRUE(writer.writesAny(0));
  std::ostringstream kept;
  writer.setStream(&kept);
  ASSERT_TRUE(writer.outDataNoRec(0, nullptr, nullptr));
  EXPECT_EQ(kept.str(), "\n\\begin{data}\nq[]:[{2,3}]\n\\end{data}\n");

  // The record holds an element of p but none of q, which comes first: p's members are the
  // record's, its v[] held by none too; q is the common part's and no record data.
  writer.keepFamilies(nullptr);
  // With the filter removed, record 1 gives its own b and p[0].x. The 5 that the common part holds
  // in p[0].v[] is not borrowed; v[] is written empty.
  std::ostringstream record;
  writer.setStream(&record);
  ASSERT_TRUE(writer.outDataNoRec(1, nullptr, nullptr));
  EXPECT_EQ(record.str(), "\n\\begin{data}\nb:6\np[]:[\n {\n  7,\n  []\n }\n]\n\\end{data}\n");
}
