// Arrays read and save as the file holds them, in text and binary form, for every value type:
// common-part arrays of a declared size read inside a record that holds none, rows of open
// multi-level arrays keep their own lengths (an empty row, an unequal row, an array of structures
// whose members are arrays), a place no value was given is no value, and paths of many subscripts
// name their own element. A record's edit of an array the common part gives it keeps the array's
// other elements, a record that holds an array holds it whole, and a put that would leave places
// without a value before it is refused.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

// A value type of the table: its definition word and two values as written and as read back.
struct Type {
  const char* word;
  const char* a;  // as written in the file
  const char* b;
  const char* readA;  // as read back
  const char* readB;
};

const Type kTypes[] = {
    {"short", "5", "-7", "5", "-7"},         {"int", "5", "-7", "5", "-7"},
    {"long", "5", "-7", "5", "-7"},          {"float", "1.5", "-2.25", "1.5", "-2.25"},
    {"double", "1.5", "-2.25", "1.5", "-2.25"}, {"string", "\"x\"", "\"y z\"", "x", "y z"},
};

// Replaces every $T, $A and $B of text by the type's word and values.
std::string typed(std::string text, const Type& t) {
  for (const auto& [mark, with] : {std::pair<const char*, const char*>{"$T", t.word}, {"$A", t.a}, {"$B", t.b}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + std::string(with).size()))
      text.replace(at, 2, with);
  }
  return text;
}

std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The value at path as text ("-" when there is none), read as the type reads it.
std::string one(ZELManager& z, const Type& t, const std::string& path) {
  const std::string word = t.word;
  if (word == "string") {
    std::string v;
    return z.get(path, v) ? v : "-";
  }
  if (word == "float" || word == "double") {
    double v = 0;
    return z.get(path, v) ? shown(v) : "-";
  }
  long v = 0;
  return z.get(path, v) ? std::to_string(v) : "-";
}

// The row at path, values as text separated by blanks; "(none)" when the file holds no such array.
std::string row(ZELManager& z, const Type& t, const std::string& path) {
  std::string out;
  const auto add = [&](const std::string& v) { out += (out.empty() ? "" : " ") + v; };
  const std::string word = t.word;
  bool held = false;
  if (word == "string") {
    std::vector<std::string> v;
    held = z.getArray(path, v);
    for (const auto& x : v) add(x);
  } else if (word == "float" || word == "double") {
    std::vector<double> v;
    held = z.getArray(path, v);
    for (double x : v) add(shown(x));
  } else {
    std::vector<long> v;
    held = z.getArray(path, v);
    for (long x : v) add(std::to_string(x));
  }
  return std::string(held ? "" : "(none)").append(out);
}

// One read of a case: a path, whether it names a row (getArray) or an element (get), and what it
// reads, with $A and $B for the type's values read back and "-" for no value.
struct Read {
  const char* path;
  bool isRow;
  const char* expected;
};

std::string expectedText(const char* text, const Type& t) {
  std::string s = text;
  for (const auto& [mark, with] : {std::pair<const char*, const char*>{"$A", t.readA}, {"$B", t.readB}}) {
    for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + std::string(with).size()))
      s.replace(at, 2, with);
  }
  return s;
}

class ArrayShapes : public ApiFiles {
 protected:
  // The file converted to binary form, common part included.
  std::string binary(const std::string& file, const std::string& name) {
    const std::string out = path(name);
    std::filesystem::remove(out);
    BinaryConvert convert;
    std::string message;
    EXPECT_TRUE(convert.convertZEL(message, file.c_str(), out.c_str(), 0, 0, nullptr)) << message;
    return out;
  }

  // A file defining defs and an int t, giving data and t:1 in its common part or in its one record.
  std::string itemFile(const std::string& name, const char* defs, const char* data, const Type& t, bool inRecord) {
    const std::string part = std::string("\\begin{data}\n") + data + "\nt:1\n\\end{data}\n";
    return write(name, typed(std::string("\\begin{def}\n") + defs + "\nt:int\n\\end{def}\n" +
                                 (inRecord ? "\\begin{record}{\"r0\"}\n" + part + "\\end{record}\n" : part),
                             t));
  }

  void expectReads(ZELManager& z, const Type& t, const std::vector<Read>& reads, const std::string& what) {
    for (const Read& r : reads) {
      const std::string got = r.isRow ? row(z, t, r.path) : one(z, t, r.path);
      EXPECT_EQ(got, expectedText(r.expected, t)) << what << ", " << t.word << ": " << r.path;
    }
  }
};

struct Shape {
  const char* defs;  // definition lines, $T for the type
  const char* data;  // data lines, $A and $B for its values
  std::vector<Read> reads;
};

// Arrays of a declared size set in the common part read there from a record that holds none.
TEST_F(ArrayShapes, CommonPartArraysOfADeclaredSizeReadInARecord) {
  const std::vector<Shape> shapes = {
      {"f[2]:$T", "f[]:[$A $B]", {{"f[0]", false, "$A"}, {"f[1]", false, "$B"}, {"f[]", true, "$A $B"}}},
      {"s:{a:int w[2]:$T}", "s:{1 [$A $B]}", {{"s.w[1]", false, "$B"}, {"s.w[]", true, "$A $B"}}},
      {"F[2][2]:$T", "F[][]:[[$A $B][$B $A]]", {{"F[1][0]", false, "$B"}, {"F[1][]", true, "$B $A"}}},
      {"q:{r:{w[2]:$T}}", "q:{{[$A $B]}}", {{"q.r.w[0]", false, "$A"}, {"q.r.w[]", true, "$A $B"}}},
      {"p[]:{v[2]:$T}", "p[]:[{[$A $B]} {[$B $A]}]", {{"p[1].v[0]", false, "$B"}, {"p[1].v[]", true, "$B $A"}}},
      {"p[2]:{x:$T}", "p[]:[{$A} {$B}]", {{"p[1].x", false, "$B"}, {"p[0].x", false, "$A"}}},
      {"p[2][2]:{x:$T y:int}", "p[][]:[[{$A 1} {$B 2}] [{$B 3} {$A 4}]]",
       {{"p[1][0].x", false, "$B"}, {"p[1][1].x", false, "$A"}}},
  };
  for (const Type& t : kTypes) {
    for (const Shape& s : shapes) {
      const std::string text = typed(std::string("\\begin{def}\n") + s.defs + "\nt:int\n\\end{def}\n\\begin{data}\n" +
                                         s.data + "\n\\end{data}\n\\begin{record}{\"r0\"}\n\\begin{data}\nt:1\n"
                                         "\\end{data}\n\\end{record}\n",
                                     t);
      const std::string file = write("common.zel", text);
      for (const std::string& form : {file, binary(file, "common.zlb")}) {
        ZELManager z(form, 0);
        expectReads(z, t, s.reads, std::string(s.defs) + " in the common part of " + form);
        ASSERT_TRUE(z.jump(0));
        expectReads(z, t, s.reads, std::string(s.defs) + " in record 0 of " + form);
      }
    }
  }
}

// Rows of open arrays keep the lengths the file gives them, read and saved: a place past a row's end
// is no value, an empty row stays empty and the rows after it keep their values, in plain arrays of
// two and three levels, in arrays of structures holding arrays, and below six subscripts.
TEST_F(ArrayShapes, RowsKeepTheirOwnLengths) {
  const std::vector<Shape> shapes = {
      {"M[][]:$T", "M[][]:[[$A $B $A][$B][$A $B]]",
       {{"M[0][]", true, "$A $B $A"}, {"M[1][]", true, "$B"}, {"M[1][1]", false, "-"}, {"M[2][1]", false, "$B"}}},
      {"M[][]:$T", "M[][]:[[$A][][$B $A]]", {{"M[1][]", true, ""}, {"M[1][0]", false, "-"}, {"M[2][]", true, "$B $A"}}},
      {"c[][][]:$T", "c[][][]:[[[$A $B][$B]][[$A]]]",
       {{"c[0][1][]", true, "$B"}, {"c[0][1][1]", false, "-"}, {"c[1][0][]", true, "$A"}, {"c[0][0][1]", false, "$B"}}},
      {"i2[]:{m0[][]:$T}", "i2[]:[{[[$A $B]]} {[]} {[[$B]]}]",
       {{"i2[0].m0[0][]", true, "$A $B"}, {"i2[1].m0[0][0]", false, "-"}, {"i2[2].m0[0][]", true, "$B"},
        {"i2[2].m0[0][0]", false, "$B"}}},
      {"a[][][]:{m[][]:$T s:string}", "a[][][]:[[[{[[$A]] \"q\"}] [{[] \"r\"} {[] \"s\"}]]]",
       {{"a[0][0][0].m[0][0]", false, "$A"}, {"a[0][0][0].m[0][]", true, "$A"}, {"a[0][1][0].m[0][0]", false, "-"}}},
      {"d[]:{e:{g[][]:$T}}", "d[]:[{{[[$A $B][$B]]}} {{[[$A]]}}]",
       {{"d[0].e.g[1][]", true, "$B"}, {"d[1].e.g[0][]", true, "$A"}, {"d[0].e.g[1][1]", false, "-"}}},
      {"a[][][]:{b[][][]:$T}", "a[][][]:[[[{[[[$A $B][$B $A $A]]]}]]]",
       {{"a[0][0][0].b[0][1][2]", false, "$A"}, {"a[0][0][0].b[0][1][]", true, "$B $A $A"},
        {"a[0][0][0].b[0][0][]", true, "$A $B"}, {"a[0][0][0].b[0][0][2]", false, "-"}}},
  };
  for (const Type& t : kTypes) {
    for (const Shape& s : shapes) {
      for (const bool inRecord : {false, true}) {
        const std::string what = typed(s.defs, t) + (inRecord ? " in a record" : " in the common part");
        const std::string file = itemFile("rows.zel", s.defs, s.data, t, inRecord);
        {
          ZELManager z(file, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0));
          }
          expectReads(z, t, s.reads, what + " as read");
          // A change of another item rewrites the whole data part.
          ASSERT_TRUE(z.put("t", 2));
          ASSERT_TRUE(z.write());
        }
        for (const std::string& form : {file, binary(file, "rows.zlb")}) {
          ZELManager z(form, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0));
          }
          EXPECT_EQ(z.intValue("t"), 2) << what;
          expectReads(z, t, s.reads, what + " saved, in " + form);
        }
      }
    }
  }
}

// Arrays of structures holding arrays of a declared size read what the file holds and save it so,
// in text and binary form, in the common part and in a record: an empty row before elements of a
// fixed array keeps the values after it in place, a fixed member array counts its places in a record
// that reads the common part's, an element written "{}" counts when its first member is an array,
// and elements a declared size gives no value save as unset ones.
TEST_F(ArrayShapes, ArraysOfStructuresWithDeclaredSizesSaveAsHeld) {
  struct Case {
    const char* defs;
    const char* data;
    std::vector<Read> reads;
    std::vector<std::pair<const char*, unsigned>> sizes;  // size() of array paths
  };
  const std::vector<Case> cases = {
      {"n[][]:{m[2]:{v:$T}}", "n[][]:[[{[{$A} {$B}]}] [] [{[{$B} {$A}]}]]",
       {{"n[0][0].m[1].v", false, "$B"}, {"n[2][0].m[0].v", false, "$B"}, {"n[2][0].m[1].v", false, "$A"},
        {"n[1][0].m[0].v", false, "-"}},
       {{"n[1][]", 0}, {"n[2][]", 1}}},
      {"n[][][]:{m[2]:{v:$T}}", "n[][][]:[[[] [{[{$A} {$B}]}]] [] [[{[{$B} {$A}]}] []]]",
       {{"n[0][1][0].m[1].v", false, "$B"}, {"n[2][0][0].m[0].v", false, "$B"}, {"n[2][0][0].m[1].v", false, "$A"}},
       {{"n[2][1][]", 0}}},
      {"n[][]:{m[2][2]:{v:$T}}", "n[][]:[[{[[{$A} {$B}] [{$B} {$A}]]}] [] [{[[{$B} {$B}] [{$A} {$B}]]}]]",
       {{"n[0][0].m[1][1].v", false, "$A"}, {"n[2][0].m[0][1].v", false, "$B"}, {"n[2][0].m[1][0].v", false, "$A"},
        {"n[2][0].m[1][1].v", false, "$B"}},
       {}},
      {"a[]:{b[3]:$T}", "a[]:[{[$A $B $A]}]", {{"a[0].b[2]", false, "$A"}}, {{"a[0].b[]", 3}}},
      {"a[]:{b[2][3]:$T}", "a[]:[{[[$A $B $A] [$B $B $A]]}]", {{"a[0].b[1][2]", false, "$A"}}, {{"a[0].b[1][]", 3}}},
      {"a[]:{b[2][3][1]:$T}", "a[]:[{[[[$A] [$B] [$A]] [[$B] [$B] [$A]]]}]", {{"a[0].b[1][2][0]", false, "$A"}},
       {{"a[0].b[1][2][]", 1}}},
      {"u[]:{b[]:$T c:int}", "u[]:[{[$A] 1} {}]", {{"u[0].b[]", true, "$A"}, {"u[1].b[]", true, ""}}, {{"u[]", 2}}},
      {"u[]:{b[]:$T c:int}", "u[]:[{}]", {{"u[0].b[]", true, ""}}, {{"u[]", 1}}},
      {"u[]:{b[]:$T c:int}", "u[]:[{[$A] 1} {} {[$B] 2}]", {{"u[2].b[]", true, "$B"}}, {{"u[]", 3}}},
      {"u[]:{s:{b[]:$T} c:int}", "u[]:[{{[$A]} 1} {}]", {{"u[0].s.b[]", true, "$A"}}, {{"u[]", 2}}},
      {"a[2][1]:{c[]:$T}", "a[][]:[[{[$A]}]]", {{"a[0][0].c[]", true, "$A"}, {"a[1][0].c[]", true, ""}},
       {{"a[1][0].c[]", 0}}},
      {"a[3]:{c[2]:$T}", "a[]:[{[$A $B]}]", {{"a[0].c[1]", false, "$B"}, {"a[2].c[0]", false, "-"}}, {}},
  };
  // The faults lie in the geometry: a number type and the text type show them.
  for (const Type& t : {kTypes[4], kTypes[5]}) {
    for (const Case& c : cases) {
      for (const bool inRecord : {false, true}) {
        const std::string what = typed(c.defs, t) + (inRecord ? " in a record" : " in the common part");
        const std::string file = itemFile("held.zel", c.defs, c.data, t, inRecord);
        const auto expectAll = [&](ZELManager& z, const std::string& how) {
          if (inRecord) {
            ASSERT_TRUE(z.jump(0)) << how;
          }
          expectReads(z, t, c.reads, how);
          for (const auto& [array, n] : c.sizes) EXPECT_EQ(z.size(std::string(array)), n) << how << ": " << array;
          if (inRecord) return;
          // A new record reads the common part's arrays.
          z.newRecord();
          expectReads(z, t, c.reads, how + ", new record");
          for (const auto& [array, n] : c.sizes) EXPECT_EQ(z.size(std::string(array)), n) << how << ", new record";
        };
        {
          ZELManager z(file, 0);
          expectAll(z, what + " as read");
        }
        for (const std::string& out : {path("held-out.zel"), path("held-out.zlb")}) {
          {
            ZELManager z(file, 0);
            if (out.back() == 'b') {
              ASSERT_TRUE(z.setBinaryMode());
            }
            if (inRecord) {
              ASSERT_TRUE(z.jump(0));
            }
            ASSERT_TRUE(z.put("t", 2));
            ASSERT_TRUE(z.write(out)) << what << " into " << out;
          }
          ZELManager z(out, 0);
          expectAll(z, what + " saved into " + out);
        }
      }
    }
  }
}

// An array whose values an include holds is replaced by a shorter one put over it: the saved file
// gives the item anew after the include, and that is what reads back.
TEST_F(ArrayShapes, AShorterArrayPutOverAnIncludedOneReplacesIt) {
  struct Case {
    const char* defs;
    const char* included;  // $A and $B for the type's values
    const char* put;       // the array put: two values, $A then $B
    std::vector<Read> reads;
  };
  const std::vector<Case> cases = {
      {"v[]:$T", "v[]:[$B $B $B $B $B]", "v[]", {{"v[]", true, "$A $B"}, {"v[2]", false, "-"}}},
      {"M[][]:$T", "M[][]:[[$B $B $B][$A]]", "M[0][]", {{"M[0][]", true, "$A $B"}, {"M[1][]", true, "$A"}}},
      {"p[]:{w[]:$T}", "p[]:[{[$B $B $B]}]", "p[0].w[]", {{"p[0].w[]", true, "$A $B"}}},
  };
  for (const Type& t : kTypes) {
    for (const Case& c : cases) {
      const std::string what = typed(c.defs, t);
      write("inc.zel", typed(std::string("\\begin{data}\n") + c.included + "\n\\end{data}\n", t));
      const std::string file =
          write("main.zel", typed(std::string("\\begin{def}\n") + c.defs + "\n\\end{def}\n\\include{\"inc.zel\"}\n", t));
      {
        ZELManager z(file, 0);
        const std::string word = t.word;
        bool put = false;
        if (word == "string") {
          put = z.putArray(c.put, std::vector<std::string>{t.readA, t.readB});
        } else if (word == "float" || word == "double") {
          put = z.putArray(c.put, std::vector<double>{std::stod(t.readA), std::stod(t.readB)});
        } else {
          put = z.putArray(c.put, std::vector<long>{std::stol(t.readA), std::stol(t.readB)});
        }
        ASSERT_TRUE(put) << what;
        expectReads(z, t, c.reads, what + " put");
        ASSERT_TRUE(z.write()) << what;
      }
      ZELManager z(file, 0);
      expectReads(z, t, c.reads, what + " saved");
    }
  }
}

// Empty rows after the last row with values are rows of the array as well, and so are elements of
// arrays of structures that hold only empty arrays: saved, they stay.
TEST_F(ArrayShapes, TrailingEmptyRowsAreSaved) {
  struct Case {
    const char* defs;
    const char* data;
    const char* saved;  // the saved value text, blanks and line breaks dropped
  };
  const Case cases[] = {
      {"M[][]:int", "M[][]:[[1 2 3][4][]]", "M[][]:[[1,2,3][4][]]"},
      {"M[][]:int", "M[][]:[[1][][]]", "M[][]:[[1][][]]"},
      {"c[][][]:int", "c[][][]:[[[1][]][]]", "c[][][]:[[[1][]][]]"},
      // Elements of arrays of structures whose members are all arrays, written empty.
      {"i2[]:{m0[][]:short}", "i2[]:[{[[1 2]]} {[]}]", "i2[]:[{[[1,2]]}{[]}]"},
      {"q[][]:{w[]:int}", "q[][]:[[{[1]}][{[]}]]", "q[][]:[[{[1]}][{[]}]]"},
  };
  for (const Case& c : cases) {
    const std::string file = write("empty.zel", std::string("\\begin{def}\n") + c.defs + "\nt:int\n\\end{def}\n" +
                                                    "\\begin{data}\n" + c.data + "\nt:1\n\\end{data}\n");
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.put("t", 2));
      ASSERT_TRUE(z.write());
    }
    std::string text;
    for (char ch : read(file))
      if (ch != ' ' && ch != '\n') text += ch;
    EXPECT_NE(text.find(c.saved), std::string::npos) << c.data << " saved as\n" << read(file);
  }
}

// Rows given empty by putArray after a row of values are saved as given, trailing ones too: in the
// common part and in a record, in text and binary form; a fresh read holds every row (the text
// form, or the binary one converted, writes them; a read under limits counts them).
TEST_F(ArrayShapes, RowsPutEmptyAreSaved) {
  struct Put {
    const char* path;
    std::vector<int> values;
  };
  struct Case {
    const char* defs;
    std::vector<Put> puts;
    const char* saved;    // the saved value text, blanks and line breaks dropped
    const char* limited;  // the item read under limits, and its outer level whose rows are counted
    const char* level;
    unsigned rows;
  };
  const std::vector<Case> cases = {
      {"m[][]:int", {{"m[0][]", {1, 2}}, {"m[1][]", {}}, {"m[2][]", {}}}, "m[][]:[[1,2][][]]", "m[][]", "m[]", 3},
      {"m[][]:int", {{"m[0][]", {1}}, {"m[1][]", {}}, {"m[2][]", {3}}}, "m[][]:[[1][][3]]", "m[][]", "m[]", 3},
      {"c[][][]:int", {{"c[0][0][]", {5}}, {"c[0][1][]", {}}, {"c[0][2][]", {}}}, "c[][][]:[[[5][][]]]", "c[][][]", "c[0][]", 3},
      {"w[]:{k[][]:int}", {{"w[0].k[0][]", {1}}, {"w[0].k[1][]", {}}}, "w[]:[{[[1][]]}]", "w[].k[][]", "w[0].k[]", 2},
  };
  for (const Case& c : cases) {
    for (const bool inRecord : {false, true}) {
      for (const char* name : {"rows.zel", "rows.zlb"}) {
        const std::string what = std::string(c.defs) + (inRecord ? " in a record of " : " in the common part of ") + name;
        const std::string file = path(name);
        std::filesystem::remove(file);
        {
          ZELManager z(file, write("d.zel", std::string("\\begin{def}\n") + c.defs + "\n\\end{def}\n"), false);
          if (inRecord) z.newRecord();
          for (const Put& p : c.puts) ASSERT_TRUE(z.putArray(p.path, p.values)) << what << ": " << p.path;
          ASSERT_TRUE(z.write()) << what;
        }
        {
          ZELManager z(file, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0)) << what;
          }
          for (const Put& p : c.puts) EXPECT_EQ(z.intArray(p.path), p.values) << what << ": " << p.path;
        }
        std::string shown = file;
        if (shown.back() == 'b') {
          shown = path("back.zel");
          std::filesystem::remove(shown);
          BinaryConvert convert;
          std::string message;
          ASSERT_TRUE(convert.convertZEL(message, file.c_str(), shown.c_str(), 0, 0, nullptr)) << message;
        }
        std::string text;
        for (char ch : read(shown))
          if (ch != ' ' && ch != '\n') text += ch;
        EXPECT_NE(text.find(c.saved), std::string::npos) << what << " saved as\n" << read(shown);
        // A read under limits notes the rows of the common part.
        if (inRecord) continue;
        ZELManager z(file, 0, {{c.limited, {100, 100, 100}}});
        unsigned held = 0;
        EXPECT_TRUE(z.heldEntries(c.level, held)) << what;
        EXPECT_EQ(held, c.rows) << what;
      }
    }
  }
}

// A row put or shortened changes that row alone: the others keep their lengths when saved.
TEST_F(ArrayShapes, ARowPutLeavesTheOtherRowsTheirLengths) {
  const std::string file = write("put.zel", "\\begin{def}\nM[][]:double\n\\end{def}\n\\begin{data}\n"
                                            "M[][]:[[1 2][3][4 5 6]]\n\\end{data}\n");
  {
    ZELManager z(file, 0);
    const double longer[4] = {7, 8, 9, 10};
    ASSERT_TRUE(z.putRow(Location("M[1][0]"), longer, 4));
    ASSERT_TRUE(z.putArray("M[][]", std::vector<double>{11}, INDEX(2)));
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.doubleArray("M[0][]"), (std::vector<double>{1, 2}));
  EXPECT_EQ(z.doubleArray("M[1][]"), (std::vector<double>{7, 8, 9, 10}));
  EXPECT_EQ(z.doubleArray("M[2][]"), (std::vector<double>{11}));
  double v = 0;
  EXPECT_FALSE(z.get("M[0][2]", v));
}

// One row far longer than the others costs what it holds: the rows are not stretched to it.
TEST_F(ArrayShapes, ALongRowIsHeldAsItIs) {
  constexpr int kRows = 2000;
  constexpr int kLong = 100000;
  std::string text = "\\begin{def}\nM[][]:int\n\\end{def}\n\\begin{data}\nM[][]:[";
  for (int r = 0; r < kRows; ++r) text += "[1]";
  text += "[";
  for (int i = 0; i < kLong; ++i) text += "2 ";
  text += "]]\n\\end{data}\n";
  const std::string file = write("long.zel", text);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  ZELManager z(file, 0);
  EXPECT_EQ(z.size("M[0][]"), 1u);
  EXPECT_EQ(z.size("M[" + std::to_string(kRows) + "][]"), static_cast<unsigned>(kLong));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // Stretched, the rows would take 2001 x 100000 places: about a gigabyte.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100L * 1024) << "kilobytes";
}

// Puts the type's second value at path.
bool putB(ZELManager& z, const Type& t, const std::string& path) {
  const std::string word = t.word;
  if (word == "string") return z.put(path, std::string(t.readB));
  if (word == "float" || word == "double") return z.put(path, std::stod(t.readB));
  if (word == "short") return z.put(path, static_cast<short>(std::stol(t.readB)));
  if (word == "int") return z.put(path, static_cast<int>(std::stol(t.readB)));
  return z.put(path, std::stol(t.readB));
}

// A record's first edit of an array the common part gives it starts from the common part's values:
// one element put changes that element, the other elements and rows read (and save) as before, and
// the common part keeps its own.
TEST_F(ArrayShapes, ARecordEditOfACommonPartArrayKeepsItsOtherElements) {
  struct Case {
    const char* defs;
    const char* common;  // $A for the type's first value
    const char* put;     // the element given $B in the record
    std::vector<Read> reads;  // in the record after the put
    Read common_read;    // in the common part after the save
  };
  const std::vector<Case> cases = {
      {"a[]:$T", "a[]:[$A $A $A]", "a[1]", {{"a[]", true, "$A $B $A"}, {"a[0]", false, "$A"}, {"a[3]", false, "-"}},
       {"a[]", true, "$A $A $A"}},
      {"f[3]:$T", "f[]:[$A $A $A]", "f[1]", {{"f[]", true, "$A $B $A"}, {"f[2]", false, "$A"}}, {"f[1]", false, "$A"}},
      {"g[2][2]:$T", "g[][]:[[$A $A][$A $A]]", "g[1][0]", {{"g[0][]", true, "$A $A"}, {"g[1][]", true, "$B $A"}},
       {"g[1][0]", false, "$A"}},
      {"s:{a:int w[2]:$T}", "s:{1 [$A $A]}", "s.w[0]", {{"s.w[]", true, "$B $A"}}, {"s.w[0]", false, "$A"}},
      {"M[][][]:$T", "M[][][]:[[[$A $A][$A]][[$A]][]]", "M[1][0][0]",
       {{"M[0][0][]", true, "$A $A"}, {"M[0][1][]", true, "$A"}, {"M[1][0][]", true, "$B"}, {"M[0][1][1]", false, "-"}},
       {"M[1][0][0]", false, "$A"}},
      {"M[][][]:$T", "M[][][]:[[[$A $A][$A]][[$A]]]", "M[2][0][0]",
       {{"M[0][0][]", true, "$A $A"}, {"M[1][0][]", true, "$A"}, {"M[2][0][]", true, "$B"}}, {"M[2][0][0]", false, "-"}},
      {"i2[]:{m0[][]:short n:$T}", "i2[]:[{[[1 2]] $A} {[] $A} {[[3]] $A}]", "i2[0].n",
       {{"i2[0].n", false, "$B"}, {"i2[1].n", false, "$A"}, {"i2[1].m0[0][0]", false, "-"}, {"i2[2].n", false, "$A"}},
       {"i2[0].n", false, "$A"}},
      {"i2[]:{m0[][]:$T n:int}", "i2[]:[{[[$A $A]] 1} {[] 2} {[[$A]] 3}]", "i2[0].m0[0][1]",
       {{"i2[0].m0[0][]", true, "$A $B"}, {"i2[1].m0[0][0]", false, "-"}, {"i2[2].m0[0][]", true, "$A"}},
       {"i2[2].m0[0][0]", false, "$A"}},
  };
  for (const Type& t : kTypes) {
    for (const Case& c : cases) {
      const std::string what = typed(c.defs, t) + ", " + c.put;
      const std::string file =
          write("edit.zel", typed(std::string("\\begin{def}\n") + c.defs + "\nt:int\n\\end{def}\n\\begin{data}\n" +
                                      c.common + "\n\\end{data}\n\\begin{record}{\"r0\"}\n\\begin{data}\nt:1\n"
                                      "\\end{data}\n\\end{record}\n",
                                  t));
      for (const std::string& form : {binary(file, "edit.zlb"), file}) {
        {
          ZELManager z(form, 0);
          ASSERT_TRUE(z.jump(0));
          ASSERT_TRUE(putB(z, t, c.put)) << what;
          expectReads(z, t, c.reads, what + " put in " + form);
          ASSERT_TRUE(z.write()) << what;
        }
        ZELManager z(form, 0);
        expectReads(z, t, {c.common_read}, what + " saved, common part of " + form);
        ASSERT_TRUE(z.jump(0));
        expectReads(z, t, c.reads, what + " saved, in " + form);
      }
    }
  }
}

// The same over an included common part, with an array put in the record.
TEST_F(ArrayShapes, AnArrayPutInARecordOverAnIncludedArrayReplacesIt) {
  write("inc.zel", "\\begin{data}\nv[]:[1 2 3 4 5]\n\\end{data}\n");
  const std::string file = write("main.zel",
                                 "\\begin{def}\nv[]:int\nt:int\n\\end{def}\n\\include{\"inc.zel\"}\n"
                                 "\\begin{record}{\"r0\"}\n\\begin{data}\nt:1\n\\end{data}\n\\end{record}\n");
  {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.putArray("v[]", std::vector<int>{9, 8}));
    int v = 0;
    EXPECT_FALSE(z.get("v[3]", v));
    EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{9, 8}));
    ASSERT_TRUE(z.write());
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(z.jump(0));
  EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{9, 8}));
  int v = 0;
  EXPECT_FALSE(z.get("v[2]", v));
}

// A record that holds an array holds it whole: a place past the record's rows is no value, not the
// common part's, in element and row reads alike.
TEST_F(ArrayShapes, ARecordThatHoldsAnArrayHoldsItWhole) {
  const std::vector<Shape> shapes = {
      {"a[]:$T", "a[]:[$B]", {{"a[]", true, "$B"}, {"a[0]", false, "$B"}, {"a[1]", false, "-"}, {"a[2]", false, "-"}}},
      {"M[][]:$T", "M[][]:[[$B]]", {{"M[0][]", true, "$B"}, {"M[0][1]", false, "-"}, {"M[1][0]", false, "-"},
                                   {"M[1][]", true, ""}}},
      {"p[]:{v[]:$T}", "p[]:[{[$B]}]", {{"p[0].v[]", true, "$B"}, {"p[0].v[1]", false, "-"}, {"p[1].v[0]", false, "-"},
                                       {"p[1].v[]", true, ""}}},
  };
  const std::vector<std::string> common = {"a[]:[$A $A $A]", "M[][]:[[$A $A][$A]]", "p[]:[{[$A $A]} {[$A]}]"};
  for (const Type& t : kTypes) {
    for (std::size_t n = 0; n < shapes.size(); ++n) {
      const Shape& s = shapes[n];
      const std::string file =
          write("whole.zel", typed(std::string("\\begin{def}\n") + s.defs + "\nt:int\n\\end{def}\n\\begin{data}\n" +
                                       common[n] + "\n\\end{data}\n\\begin{record}{\"r0\"}\n\\begin{data}\n" + s.data +
                                       "\n\\end{data}\n\\end{record}\n",
                                   t));
      for (const std::string& form : {file, binary(file, "whole.zlb")}) {
        ZELManager z(form, 0);
        ASSERT_TRUE(z.jump(0));
        expectReads(z, t, s.reads, typed(s.defs, t) + " in record 0 of " + form);
      }
    }
  }
}

// A put past a row's end would leave the places before it without a value, which no form can
// write: it is refused and changes nothing, in the common part and in a record (over the common
// part's array or its own); a put just past the end lengthens the row.
TEST_F(ArrayShapes, APutThatWouldLeaveUnsetPlacesBeforeItIsRefused) {
  struct Case {
    const char* defs;
    const char* data;
    const char* refused;
    const char* next;  // the place just past the row's end
    Read after;        // after the put of next
  };
  const std::vector<Case> cases = {
      {"M[][]:$T", "M[][]:[[$A $A $A][$A][]]", "M[1][3]", "M[1][1]", {"M[1][]", true, "$A $B"}},
      {"M[][]:$T", "M[][]:[[$A $A $A][$A][]]", "M[2][1]", "M[2][0]", {"M[2][]", true, "$B"}},
      {"a[]:$T", "a[]:[$A $A]", "a[5]", "a[2]", {"a[]", true, "$A $A $B"}},
      {"p[]:{v[]:$T}", "p[]:[{[$A]}]", "p[0].v[2]", "p[0].v[1]", {"p[0].v[]", true, "$A $B"}},
  };
  for (const Type& t : kTypes) {
    for (const Case& c : cases) {
      for (const bool inRecord : {false, true}) {
        for (const bool ownCopy : {false, true}) {
          if (ownCopy && !inRecord) continue;
          const std::string what = typed(c.defs, t) + ", " + c.refused + (inRecord ? " in a record" : "") +
                                   (ownCopy ? " that holds the array" : "");
          const std::string data = std::string("\\begin{data}\n") + c.data + "\n\\end{data}\n";
          const std::string file = write(
              "gap.zel", typed(std::string("\\begin{def}\n") + c.defs + "\nt:int\n\\end{def}\n" + data +
                                   "\\begin{record}{\"r0\"}\n" + (ownCopy ? data : "\\begin{data}\nt:1\n\\end{data}\n") +
                                   "\\end{record}\n",
                               t));
          ZELManager z(file, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0));
          }
          EXPECT_FALSE(putB(z, t, c.refused)) << what;
          EXPECT_EQ(one(z, t, c.refused), "-") << what;
          EXPECT_TRUE(putB(z, t, c.next)) << what;
          expectReads(z, t, {c.after}, what);
        }
      }
    }
  }
}

// A row of B alone put at the subscripts of a row path (putArray), as the type takes it.
bool putRowB(ZELManager& z, const Type& t, const std::string& path, const std::vector<unsigned>& subscripts) {
  const INDEX row(subscripts);
  const std::string word = t.word;
  if (word == "string") return z.putArray(path, std::vector<std::string>{t.readB}, row);
  if (word == "float" || word == "double") return z.putArray(path, std::vector<double>{std::stod(t.readB)}, row);
  if (word == "short") return z.putArray(path, std::vector<short>{static_cast<short>(std::stol(t.readB))}, row);
  if (word == "int") return z.putArray(path, std::vector<int>{static_cast<int>(std::stol(t.readB))}, row);
  return z.putArray(path, std::vector<long>{std::stol(t.readB)}, row);
}

// Rows of a declared size hold what they were given: a row the file gives short reads short and
// the places after it are no value; a put past the row's end that would leave a place without a
// value before it is refused (nothing changes), one just past it lengthens the row; a shorter row
// put over a full one is held short. All of it saves and reads back so, in text and binary form.
TEST_F(ArrayShapes, RowsOfADeclaredSizeHoldWhatTheyWereGiven) {
  struct Case {
    const char* defs;
    const char* data;
    std::vector<Read> reads;  // as the file gives them
    const char* refused;      // a put that would leave an unset place before it
    const char* next;         // the place just past a short row's end
    Read afterNext;
    const char* rowPath;  // a row given B alone (putArray at the row's subscripts)
    std::vector<unsigned> row;
    Read afterRow;
  };
  const std::vector<Case> cases = {
      {"f[3]:$T", "f[]:[$A]", {{"f[]", true, "$A"}, {"f[1]", false, "-"}, {"f[2]", false, "-"}}, "f[2]", "f[1]",
       {"f[]", true, "$A $B"}, "f[]", {}, {"f[]", true, "$B"}},
      {"h[3]:$T", "t:0", {{"h[]", true, "(none)"}, {"h[0]", false, "-"}}, "h[1]", "h[0]", {"h[]", true, "$B"}, "h[]", {},
       {"h[]", true, "$B"}},
      {"F[2][3]:$T", "F[][]:[[$A $B $A][$B]]",
       {{"F[0][]", true, "$A $B $A"}, {"F[1][]", true, "$B"}, {"F[1][1]", false, "-"}, {"F[1][2]", false, "-"}},
       "F[1][2]", "F[1][1]", {"F[1][]", true, "$B $B"}, "F[][]", {0}, {"F[0][]", true, "$B"}},
      {"c[2][2][3]:$T", "c[][][]:[[[$A][$B $A]][[$B]]]",
       {{"c[0][1][]", true, "$B $A"}, {"c[0][0][]", true, "$A"}, {"c[0][0][1]", false, "-"}, {"c[1][0][2]", false, "-"}},
       "c[1][0][2]", "c[1][0][1]", {"c[1][0][]", true, "$B $B"}, "c[][][]", {0, 1}, {"c[0][1][]", true, "$B"}},
      {"s[]:{w[3]:$T}", "s[]:[{[$A]} {[$B $A $B]}]",
       {{"s[0].w[]", true, "$A"}, {"s[0].w[1]", false, "-"}, {"s[1].w[]", true, "$B $A $B"}}, "s[0].w[2]", "s[0].w[1]",
       {"s[0].w[]", true, "$A $B"}, "s[].w[]", {1}, {"s[1].w[]", true, "$B"}},
      {"g[2]:{w[3]:$T}", "g[]:[{[$A]} {[$A $A $A]}]", {{"g[0].w[]", true, "$A"}, {"g[0].w[2]", false, "-"}},
       "g[0].w[2]", "g[0].w[1]", {"g[0].w[]", true, "$A $B"}, "g[].w[]", {1}, {"g[1].w[]", true, "$B"}},
      {"p[]:{q:{v[2][3]:$T}}", "p[]:[{{[[$A][$B $A]]}}]",
       {{"p[0].q.v[0][]", true, "$A"}, {"p[0].q.v[0][1]", false, "-"}, {"p[0].q.v[1][]", true, "$B $A"}},
       "p[0].q.v[0][2]", "p[0].q.v[0][1]", {"p[0].q.v[0][]", true, "$A $B"}, "p[].q.v[][]", {0, 1},
       {"p[0].q.v[1][]", true, "$B"}},
  };
  for (const Type& t : kTypes) {
    for (const Case& c : cases) {
      for (const bool inRecord : {false, true}) {
      // In a record for one type of each store (the int and the text store): a record's save is slower.
      if (inRecord && std::string(t.word) != "int" && std::string(t.word) != "string") continue;
      const std::string what = typed(c.defs, t) + (inRecord ? " in a record" : "");
      const std::string data = std::string("\\begin{data}\n") + c.data + "\n\\end{data}\n";
      const std::string file =
          write("fixed.zel", typed(std::string("\\begin{def}\n") + c.defs + "\nt:int\n\\end{def}\n" +
                                       (inRecord ? "\\begin{record}{\"r0\"}\n" + data + "\\end{record}\n" : data),
                                   t));
      // The manager on form, showing the record that holds the arrays.
      const auto open = [&](const std::string& form) {
        auto z = std::make_unique<ZELManager>(form, 0);
        if (inRecord) {
          EXPECT_TRUE(z->jump(0));
        }
        return z;
      };
      // As read, then saved for a change of another item, in text and in binary form.
      {
        const auto opened = open(file);
        ZELManager& z = *opened;
        expectReads(z, t, c.reads, what + " as read");
        EXPECT_FALSE(putB(z, t, c.refused)) << what << ": " << c.refused;
        expectReads(z, t, c.reads, what + " after the refused put");
        ASSERT_TRUE(z.put("t", 2));
        ASSERT_TRUE(z.write());
      }
      const std::string saved = read(file);
      for (const std::string& form : {file, binary(file, "fixed.zlb")}) {
        expectReads(*open(form), t, c.reads, what + " saved, in " + form);
      }
      // The puts that the row takes, saved and read back in both forms.
      for (const bool rowPut : {false, true}) {
        write("fixed.zel", saved);
        const Read& after = rowPut ? c.afterRow : c.afterNext;
        {
          const auto opened = open(file);
          ZELManager& z = *opened;
          ASSERT_TRUE(rowPut ? putRowB(z, t, c.rowPath, c.row) : putB(z, t, c.next)) << what;
          expectReads(z, t, {after}, what + " put");
          ASSERT_TRUE(z.write());
        }
        for (const std::string& form : {file, binary(file, "fixed.zlb")}) {
          expectReads(*open(form), t, {after}, what + " put, saved, in " + form);
        }
      }
      }
    }
  }
}


// Puts an empty array at path, as the type takes it.
bool putEmpty(ZELManager& z, const Type& t, const std::string& path) {
  const std::string word = t.word;
  if (word == "string") return z.putArray(path, std::vector<std::string>{});
  if (word == "float" || word == "double") return z.putArray(path, std::vector<double>{});
  if (word == "short") return z.putArray(path, std::vector<short>{});
  if (word == "int") return z.putArray(path, std::vector<int>{});
  return z.putArray(path, std::vector<long>{});
}

// An array given empty, with what another part gives it: the empty text and its reads there.
struct Emptied {
  const char* defs;
  const char* other;  // the common part's (or the include's) values
  const char* empty;  // the item given empty, as written
  const char* saved;  // as a save writes it (blanks and line breaks dropped); null: not looked at
  const char* put;    // the array path a putArray of no values empties (null: none, a put names a row)
  std::vector<Read> reads;  // where the array is given empty, or put so
};

const std::vector<Emptied>& emptiedShapes() {
  static const std::vector<Emptied> shapes = {
      {"A[]:$T", "A[]:[$A $B $A]", "A[]:[]", "A[]:[]", "A[]", {{"A[]", true, ""}, {"A[0]", false, "-"}}},
      {"B[][]:$T", "B[][]:[[$A $B][$A]]", "B[][]:[[][]]", "B[][]:[[][]]", "B[0][]",
       {{"B[0][]", true, ""}, {"B[0][0]", false, "-"}, {"B[0][1]", false, "-"}}},
      {"E[][]:$T", "E[][]:[[$A $B][$A]]", "E[][]:[]", "E[][]:[]", nullptr,
       {{"E[0][]", true, ""}, {"E[1][0]", false, "-"}}},
      {"f[2]:$T", "f[]:[$A $B]", "f[]:[]", "f[]:[]", "f[]", {{"f[]", true, ""}, {"f[1]", false, "-"}}},
      {"s:{a:int w[]:$T}", "s:{1 [$A $B]}", "s:{1 []}", nullptr, "s.w[]", {{"s.w[]", true, ""}, {"s.w[0]", false, "-"}}},
      {"p[]:{v[]:$T}", "p[]:[{[$A]} {[$B]}]", "p[]:[]", "p[]:[]", "p[]",
       {{"p[0].v[]", true, ""}, {"p[1].v[0]", false, "-"}}},
      {"C[][][]:$T", "C[][][]:[[[$A]][[$B $A]]]", "C[][][]:[[[][]]]", "C[][][]:[[[][]]]", "C[0][1][]",
       {{"C[0][1][]", true, ""}, {"C[0][1][0]", false, "-"}}},
      {"q:{r[]:{v[]:$T}}", "q:{[{[$A $B]} {[$B]}]}", "q:{[]}", nullptr, "q.r[0].v[]",
       {{"q.r[0].v[]", true, ""}, {"q.r[0].v[0]", false, "-"}}},
  };
  return shapes;
}

// An array a record (or a common part over an include) gives empty is empty there: the common
// part's or the include's values do not show, in text and binary form, as read and saved.
TEST_F(ArrayShapes, AnArrayGivenEmptyIsEmpty) {
  for (const Type& t : kTypes) {
    for (const Emptied& e : emptiedShapes()) {
      for (const bool overInclude : {false, true}) {
        const std::string what = typed(e.defs, t) + (overInclude ? " over an include" : " in a record");
        const std::string defs = std::string("\\begin{def}\n") + e.defs + "\nt:int\n\\end{def}\n";
        const std::string given = std::string("\\begin{data}\n") + e.empty + "\nt:1\n\\end{data}\n";
        std::string text;
        if (overInclude) {
          write("inc.zel", typed(std::string("\\begin{data}\n") + e.other + "\n\\end{data}\n", t));
          text = defs + "\\include{\"inc.zel\"}\n" + given;
        } else {
          text = defs + "\\begin{data}\n" + e.other + "\n\\end{data}\n\\begin{record}{\"r0\"}\n" + given +
                 "\\end{record}\n";
        }
        const std::string file = write("given.zel", typed(text, t));
        const auto check = [&](const std::string& form, const std::string& how) {
          ZELManager z(form, 0);
          if (!overInclude) {
            ASSERT_TRUE(z.jump(0));
          }
          expectReads(z, t, e.reads, what + how + " in " + form);
        };
        check(file, " as read");
        if (!overInclude) check(binary(file, "given.zlb"), " as read");
        {
          ZELManager z(file, 0);
          if (!overInclude) {
            ASSERT_TRUE(z.jump(0));
          }
          ASSERT_TRUE(z.put("t", 2));
          ASSERT_TRUE(z.write());
        }
        check(file, " saved");
        if (!overInclude) check(binary(file, "given.zlb"), " saved");
        if (e.saved != nullptr) {
          std::string saved;
          for (char ch : read(file))
            if (ch != ' ' && ch != '\n') saved += ch;
          EXPECT_NE(saved.find(e.saved), std::string::npos) << what << " saved as\n" << read(file);
        }
      }
    }
  }
}

// An array the file does not hold (never given, not put) is not read, as a value never given is not:
// getArray answers false and appends nothing, in the common part and in a record, at every depth and
// for each store, in text and binary form; an array or a row given or put empty answers true with
// none.
TEST_F(ArrayShapes, AnArrayNeverGivenIsNotReadAsAnEmptyOne) {
  const std::string file = write(
      "absent.zel",
      "\\begin{def}\nt:int\nv[]:int\nd[]:double\ns[]:string\nm[][]:int\nk[][]:int\nS[]:{x:int y[]:int}\nU[]:{y[]:int}\n"
      "\\end{def}\n\\begin{data}\nd[]:[]\nm[][]:[[1 2][]]\nS[]:[{1 []}]\n\\end{data}\n"
      "\\begin{record}{\"r0\"}\n\\begin{data}\nt:0\ns[]:[]\nm[][]:[[4 5]]\n\\end{data}\n\\end{record}\n");
  struct Case {
    const char* path;
    INDEX at;
    bool inRecord;
    const char* read;  // the values read, "-" for none: false
  };
  const Case cases[] = {
      {"v[]", INDEX(), false, "-"},      {"v[]", INDEX(), true, "-"},       {"d[]", INDEX(), false, ""},
      {"d[]", INDEX(), true, ""},        {"s[]", INDEX(), false, "-"},      {"s[]", INDEX(), true, ""},
      {"U[].y[]", INDEX(0), false, "-"}, {"U[].y[]", INDEX(0), true, "-"},   {"k[][]", INDEX(0), false, "-"},
      {"k[][]", INDEX(0), true, "-"},
      // Rows: one given empty, and the record's own.
      {"m[][]", INDEX(0), false, "1 2"}, {"m[][]", INDEX(1), false, ""},   {"m[][]", INDEX(0), true, "4 5"},
      {"S[].y[]", INDEX(0), false, ""},
  };
  const auto read = [](ZELManager& z, const Case& c) {
    std::string out;
    const auto add = [&](const std::string& v) {
      if (!out.empty()) out += ' ';
      out += v;
    };
    const char kind = c.path[0];
    bool held = false;
    if (kind == 'd') {
      std::vector<double> v;
      held = z.getArray(c.path, v, c.at);
      for (double x : v) add(shown(x));
    } else if (kind == 's') {
      std::vector<std::string> v;
      held = z.getArray(c.path, v, c.at);
      for (const auto& x : v) add(x);
    } else {
      std::vector<int> v;
      held = z.getArray(c.path, v, c.at);
      for (int x : v) add(std::to_string(x));
    }
    return std::string(held ? "" : "-").append(out);
  };
  for (const std::string& form : {file, binary(file, "absent.zlb")}) {
    ZELManager z(form, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(form + ": " + c.path + (c.inRecord ? " in the record" : " in the common part"));
      if (c.inRecord) {
        ASSERT_TRUE(z.jump(0));
      } else {
        ASSERT_TRUE(z.jump(-1));
      }
      EXPECT_EQ(read(z, c), c.read);
      EXPECT_EQ(z.doubleArray(c.path).size(), 0u);
    }
    // Put empty, it is held so, through the save.
    z.newRecord();
    ASSERT_TRUE(z.put("t", 1));
    ASSERT_TRUE(z.putArray("v[]", std::vector<int>{}));
    std::vector<int> v;
    EXPECT_TRUE(z.getArray("v[]", v));
    ASSERT_TRUE(z.write());
    ZELManager again(form, 0);
    ASSERT_TRUE(again.jump(1));
    EXPECT_TRUE(again.getArray("v[]", v));
    EXPECT_FALSE(again.getArray("U[].y[]", v, INDEX(0)));
    EXPECT_TRUE(v.empty());
  }
}

// A record that holds an array empty takes no copy of the common part's at its first put: the array
// holds what is put alone, saved and read back so.
TEST_F(ArrayShapes, APutIntoAnArrayHeldEmptyStartsFromEmpty) {
  const std::string file = write("held.zel",
                                 "\\begin{def}\nA[]:int\nt:int\n\\end{def}\n\\begin{data}\nA[]:[1 2 3]\n\\end{data}\n"
                                 "\\begin{record}{\"r0\"}\n\\begin{data}\nA[]:[]\nt:1\n\\end{data}\n\\end{record}\n");
  for (const bool saved : {false, true}) {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    if (!saved) {
      EXPECT_FALSE(z.put("A[1]", 8));
      ASSERT_TRUE(z.put("A[0]", 7));
    }
    EXPECT_EQ(z.intArray("A[]"), (std::vector<int>{7})) << (saved ? "saved" : "put");
    int v = 0;
    EXPECT_FALSE(z.get("A[1]", v));
    EXPECT_EQ(z.size("A[]"), 1u);
    if (!saved) {
      ASSERT_TRUE(z.write());
    }
  }
  ZELManager z(file, 0);
  EXPECT_EQ(z.intArray("A[]"), (std::vector<int>{1, 2, 3}));
}

// A putArray of no values empties the array in the part it goes to: a record over the common
// part's values (kept while another record is read), the common part over an include's; saved as
// "[]" and read back empty, in text and binary form.
TEST_F(ArrayShapes, AnArrayPutEmptyIsEmpty) {
  for (const Type& t : kTypes) {
    // One type of each store (integers, reals, texts): the saves are the slow part.
    const std::string word = t.word;
    if (word != "int" && word != "double" && word != "string") continue;
    for (const Emptied& e : emptiedShapes()) {
      if (e.put == nullptr) continue;
      for (const int where : {0, 1, 2}) {  // a text record, a binary record, the common part over an include
        const std::string what = typed(e.defs, t) + (where == 0   ? " in a text record"
                                                     : where == 1 ? " in a binary record"
                                                                  : " over an include");
        const std::string defs = std::string("\\begin{def}\n") + e.defs + "\nt:int\n\\end{def}\n";
        std::string file;
        if (where == 2) {
          write("inc.zel", typed(std::string("\\begin{data}\n") + e.other + "\n\\end{data}\n", t));
          file = write("put.zel", typed(defs + "\\include{\"inc.zel\"}\n", t));
        } else {
          file = write("put.zel", typed(defs + "\\begin{data}\n" + e.other + "\n\\end{data}\n\\begin{record}{\"r0\"}\n"
                                               "\\begin{data}\nt:1\n\\end{data}\n\\end{record}\n\\begin{record}{\"r1\"}\n"
                                               "\\begin{data}\nt:2\n\\end{data}\n\\end{record}\n",
                                        t));
          if (where == 1) file = binary(file, "put.zlb");
        }
        const auto open = [&] {
          auto z = std::make_unique<ZELManager>(file, 0);
          if (where != 2) {
            EXPECT_TRUE(z->jump(0));
          }
          return z;
        };
        {
          const auto z = open();
          ASSERT_TRUE(putEmpty(*z, t, e.put)) << what;
          // Kept in its temporary file while another record is read, and read from there again.
          if (where != 2) {
            ASSERT_TRUE(z->jump(1));
            ASSERT_TRUE(z->jump(0));
          }
          expectReads(*z, t, e.reads, what + " put");
          ASSERT_TRUE(z->write()) << what;
        }
        expectReads(*open(), t, e.reads, what + " saved");
        if (where != 1) {
          file = binary(file, "put.zlb");
          expectReads(*open(), t, e.reads, what + " saved, in binary form");
        }
      }
    }
  }
}

}  // namespace

namespace {

std::string fileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A row put whose first value would go past the row's end (one past a given last subscript) is
// refused with nothing changed, in the common part and in a record; one that begins at the row's
// end, or replaces the row, is put and saved.
TEST_F(ArrayShapes, ARowPutPastTheRowsEndIsRefused) {
  const std::string def = "\\begin{def}\nH[]:double\nA[][]:double\nB[][][]:double\n\\end{def}\n";
  const std::string data = "H[]:[7 8]\nA[][]:[[1][]]\nB[][][]:[[[1][]]]\n";
  struct Case {
    const char* at;
    std::vector<double> values;
    bool put;
  };
  const Case cases[] = {{"H[2]", {5}, false},      {"H[5]", {5, 6}, false},  {"A[1][0]", {5}, false},
                        {"B[0][1][0]", {8, 9}, false}, {"H[1]", {5}, true}, {"A[0][0]", {5}, true},
                        {"A[1][]", {5}, true},     {"H[]", {1, 2, 3}, true}};
  for (const bool inRecord : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.at) + (inRecord ? " in a record" : ""));
      const std::string text = inRecord ? def + "\\begin{data}\n\\end{data}\n\\begin{record}{\"r\"}\n\\begin{data}\n" +
                                              data + "\\end{data}\n\\end{record}\n"
                                        : def + "\\begin{data}\n" + data + "\\end{data}\n";
      const std::string file = write("gap.zel", text);
      {
        ZELManager z(file, 0);
        if (inRecord) {
          ASSERT_TRUE(z.jump(0));
        }
        EXPECT_EQ(z.putArray(Location(c.at), c.values), c.put);
        ASSERT_TRUE(z.write());
      }
      if (!c.put) {
        EXPECT_EQ(fileText(file), text);
        continue;
      }
      ZELManager z(file, 0);
      if (inRecord) {
        ASSERT_TRUE(z.jump(0));
      }
      std::vector<double> row;
      const std::string rowPath = std::string(c.at).substr(0, std::string(c.at).rfind('[')) + "[]";
      ASSERT_TRUE(z.getArray(Location(rowPath), row));
      for (const double v : c.values) EXPECT_NE(std::find(row.begin(), row.end(), v), row.end());
      EXPECT_EQ(std::count(row.begin(), row.end(), 0.0), 0);
    }
  }
}

// A putArray whose subscripts name a row or place past a declared size, or leave unset places before
// it, is refused whether it gives values or none, and the file stays as it was; inside the sizes it
// is taken.
TEST_F(ArrayShapes, APutPastADeclaredSizeIsRefusedWithOrWithoutValues) {
  const std::string text = "\\begin{def}\nA[3]:int\nB[3][2]:int\nC[2][2]:int\nF[]:int\nR[2]:{v[2]:int k:int}\n\\end{def}\n"
                           "\\begin{data}\nA[]:[1 2]\nB[][]:[[1 2][3]]\nC[][]:[[1 2][3 4]]\nF[]:[1 2]\n"
                           "R[]:[{[1 2] 3}{[] 4}]\n\\end{data}\n";
  struct Case {
    const char* path;
    std::vector<unsigned> at;
    std::vector<int> values;
    bool put;
  };
  const Case cases[] = {
      {"B[][]", {3}, {}, false},        {"B[][]", {3}, {5}, false},      {"C[][]", {2, 0}, {}, false},
      {"C[][]", {0, 2}, {}, false},     {"C[][]", {2, 0}, {5}, false},   {"A[]", {4}, {}, false},
      {"A[]", {3}, {}, false},          {"F[]", {4}, {}, false},         {"F[]", {4}, {5}, false},
      {"R[].v[]", {2}, {}, false},      {"R[].v[]", {0, 2}, {}, false},  {"B[][]", {1, 1}, {}, false},
      {"B[][]", {2}, {}, true},         {"C[][]", {0, 1}, {}, true},     {"A[]", {0}, {}, true},
      {"F[]", {1}, {}, true},           {"R[].v[]", {1}, {5}, true},     {"B[][]", {1, 0}, {5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.at.size()) + " subscripts, " +
                 std::to_string(c.values.size()) + " values");
    const std::string file = write("sizes.zel", text);
    {
      ZELManager z(file, 0);
      EXPECT_EQ(z.putArray(c.path, c.values, INDEX(c.at)), c.put);
      ASSERT_TRUE(z.write());
    }
    if (!c.put) {
      EXPECT_EQ(fileText(file), text);
    }
  }
}

namespace {

// A row of values put with putArray at the subscripts of a row path, as the type takes them ($A
// and $B for the type's values).
bool putRowOf(ZELManager& z, const Type& t, const std::string& path, const std::vector<const char*>& marks,
              const std::vector<unsigned>& subscripts) {
  const INDEX at(subscripts);
  const std::string word = t.word;
  const auto value = [&](const char* mark) { return std::string(mark) == "$A" ? t.readA : t.readB; };
  std::vector<std::string> texts;
  std::vector<double> reals;
  std::vector<long> integers;
  for (const char* m : marks) {
    texts.emplace_back(value(m));
    reals.push_back(word == "string" ? 0.0 : std::stod(value(m)));
    integers.push_back(word == "string" ? 0 : std::stol(value(m)));
  }
  if (word == "string") return z.putArray(path, texts, at);
  if (word == "float" || word == "double") return z.putArray(path, reals, at);
  if (word == "short") return z.putArray(path, std::vector<short>(integers.begin(), integers.end()), at);
  if (word == "int") return z.putArray(path, std::vector<int>(integers.begin(), integers.end()), at);
  return z.putArray(path, integers, at);
}

}  // namespace

// Rows of a declared size edited in memory save as they read there, in the text form and in the
// binary form, in the common part and in a record: a shorter row put leaves the places after it
// unset, a row put from a given last subscript on an empty list erases that place as an open row
// does (the places after it move down, the last one is left unset), and a record's edit of a common
// part's array whose rows are held short keeps them short. Nothing unset is saved as a value.
TEST_F(ArrayShapes, EditedRowsOfADeclaredSizeSaveAsTheyRead) {
  struct Case {
    const char* defs;
    const char* data;
    std::function<bool(ZELManager&, const Type&)> edit;
    std::vector<Read> reads;  // after the edit, in memory and saved
  };
  const std::vector<Case> cases = {
      {"F[4]:$T", "F[]:[$A $B $A $B]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "F[]", {"$B"}, {}); },
       {{"F[]", true, "$B"}, {"F[1]", false, "-"}, {"F[3]", false, "-"}}},
      {"F[4]:$T", "F[]:[$A $B $A $B]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "F[]", {}, {0}); },
       {{"F[]", true, "$B $A $B"}, {"F[0]", false, "$B"}, {"F[3]", false, "-"}}},
      {"F[4]:$T", "F[]:[$A $B $A]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "F[]", {}, {1}); },
       {{"F[]", true, "$A $A"}, {"F[1]", false, "$A"}, {"F[2]", false, "-"}}},
      {"F[4]:$T", "F[]:[$A $B $A $B]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "F[]", {"$B", "$B"}, {0}); },
       {{"F[]", true, "$A $B $B $B"}}},
      {"K[2][3]:$T", "K[][]:[[$A $B $A][$B $A $B]]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "K[][]", {"$A"}, {1}); },
       {{"K[0][]", true, "$A $B $A"}, {"K[1][]", true, "$A"}, {"K[1][1]", false, "-"}, {"K[1][2]", false, "-"}}},
      {"K[2][3]:$T", "K[][]:[[$A $B $A][$B $A $B]]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "K[][]", {}, {0, 0}); },
       {{"K[0][]", true, "$B $A"}, {"K[0][2]", false, "-"}, {"K[1][]", true, "$B $A $B"}}},
      {"K[2][3]:$T", "K[][]:[[$A $B $A][$B]]", [](ZELManager& z, const Type& t) { return putB(z, t, "K[0][0]"); },
       {{"K[0][]", true, "$B $B $A"}, {"K[1][]", true, "$B"}, {"K[1][1]", false, "-"}, {"K[1][2]", false, "-"}}},
      {"c[2][2][3]:$T", "c[][][]:[[[$A $B $A][$B]][[$A]]]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "c[][][]", {}, {0, 0, 1}); },
       {{"c[0][0][]", true, "$A $A"}, {"c[0][0][2]", false, "-"}, {"c[0][1][]", true, "$B"}, {"c[1][0][]", true, "$A"}}},
      {"s[]:{w[3]:$T}", "s[]:[{[$A $B $A]} {[$B]}]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "s[].w[]", {"$B"}, {0}); },
       {{"s[0].w[]", true, "$B"}, {"s[0].w[1]", false, "-"}, {"s[1].w[]", true, "$B"}}},
      {"g[2]:{w[3]:$T}", "g[]:[{[$A $B $A]} {[$B $A]}]",
       [](ZELManager& z, const Type& t) { return putRowOf(z, t, "g[].w[]", {}, {1, 0}); },
       {{"g[0].w[]", true, "$A $B $A"}, {"g[1].w[]", true, "$A"}, {"g[1].w[1]", false, "-"}}},
  };
  for (const Type& t : kTypes) {
    for (const Case& c : cases) {
      for (const bool inRecord : {false, true}) {
        for (const bool binaryForm : {false, true}) {
          const std::string what = typed(c.defs, t) + " " + typed(c.data, t) + (inRecord ? " in a record" : "") +
                                   (binaryForm ? ", binary" : ", text");
          // In a record the array is the common part's, which the record's edit takes as its own.
          const std::string data = std::string("\\begin{data}\n") + c.data + "\n\\end{data}\n";
          const std::string text =
              typed(std::string("\\begin{def}\n") + c.defs + "\nt:int\n\\end{def}\n" + data +
                        "\\begin{record}{\"r0\"}\n\\begin{data}\nt:1\n\\end{data}\n\\end{record}\n",
                    t);
          const std::string source = write("edit.zel", text);
          const std::string file = binaryForm ? binary(source, "edit.zlb") : source;
          {
            ZELManager z(file, 0);
            if (inRecord) {
              ASSERT_TRUE(z.jump(0));
            }
            ASSERT_TRUE(c.edit(z, t)) << what;
            expectReads(z, t, c.reads, what + " as edited");
            ASSERT_TRUE(z.put("t", 2));
            ASSERT_TRUE(z.write());
          }
          ZELManager z(file, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0));
          }
          expectReads(z, t, c.reads, what + " saved");
        }
      }
    }
  }
}

// Rows of a declared size made by puts hold their places from the first on: a put that would leave
// an unset place before it is refused (nothing changes), in the common part and in a record, and
// what was put saves and reads back so.
TEST_F(ArrayShapes, APutLeavingAnUnsetPlaceInARowMadeByPutsIsRefused) {
  for (const Type& t : kTypes) {
    for (const bool inRecord : {false, true}) {
      const std::string what = std::string(t.word) + (inRecord ? " in a record" : "");
      const std::string file =
          write("made.zel", typed("\\begin{def}\nK[2][3]:$T\nF[4]:$T\n\\end{def}\n\\begin{record}{\"r0\"}\n"
                                  "\\end{record}\n",
                                  t));
      {
        ZELManager z(file, 0);
        if (inRecord) {
          ASSERT_TRUE(z.jump(0));
        }
        ASSERT_TRUE(putB(z, t, "K[1][0]")) << what;
        EXPECT_FALSE(putB(z, t, "K[1][2]")) << what;
        ASSERT_TRUE(putB(z, t, "F[0]")) << what;
        EXPECT_FALSE(putB(z, t, "F[2]")) << what;
        expectReads(z, t, {{"K[1][]", true, "$B"}, {"K[1][2]", false, "-"}, {"F[]", true, "$B"}}, what);
        ASSERT_TRUE(putB(z, t, "F[1]")) << what;
        ASSERT_TRUE(putB(z, t, "F[2]")) << what;
        ASSERT_TRUE(z.write());
      }
      ZELManager z(file, 0);
      if (inRecord) {
        ASSERT_TRUE(z.jump(0));
      }
      expectReads(z, t, {{"K[1][]", true, "$B"}, {"K[1][1]", false, "-"}, {"F[]", true, "$B $B $B"}}, what + " saved");
    }
  }
}

// A value is named by one subscript for each array level around it; an array read or put may leave
// the last level open. A path given fewer (an open pair before the value, or no index at all) names
// nothing: the get, put, array read and array put are false and the file saves as it was. A row past
// a declared size of an enclosing level is no row; a given last subscript is not read, and the array
// put stores from one past it.
TEST_F(ArrayShapes, FewerSubscriptsThanTheLevelsNameNothing) {
  const std::string text = "\\begin{def}\nS[]:{a:int b:int}\nG[2][3]:int\nH[]:{v[3]:int}\n\\end{def}\n"
                           "\\begin{data}\nS[]:[{1 2}{3 4}]\nG[][]:[[1 2 3][4 5 6]]\nH[]:[{[1 2 3]}{[4 5 6]}]\n"
                           "\\end{data}\n";
  const std::string file = write("few.zel", text);
  struct Case {
    const char* path;
    INDEX at;
    bool array;  // getArray and putArray, else get and put
    bool named;
  };
  const Case cases[] = {
      {"S[].a", INDEX(), false, false},        {"S[].a", INDEX(1), false, true},
      {"S[1].a", INDEX(), false, true},        {"G[][]", INDEX(1), false, false},
      {"G[][2]", INDEX(), false, false},       {"G[][]", INDEX(1, 2), false, true},
      {"H[].v[]", INDEX(0), false, false},     {"G[][]", INDEX(), true, false},
      {"G[][]", INDEX(2), true, false},        {"G[][]", INDEX(1), true, true},
      {"H[].v[]", INDEX(), true, false},       {"H[].v[]", INDEX(1), true, true},
      {"H[1].v[]", INDEX(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " with " + std::to_string(c.at.size()) + " subscripts");
    ZELManager z(file, 0);
    if (c.array) {
      std::vector<int> row;
      EXPECT_EQ(z.getArray(c.path, row, c.at), c.named);
      EXPECT_EQ(row.size(), c.named ? 3u : 0u);
      EXPECT_EQ(z.putArray(c.path, std::vector<int>{7}, c.at), c.named);
    } else {
      int v = -1;
      EXPECT_EQ(z.get(c.path, v, c.at), c.named);
      EXPECT_EQ(z.put(c.path, 7, c.at), c.named);
    }
    if (!c.named) {
      ASSERT_TRUE(z.write());
      EXPECT_EQ(fileText(file), text);
    }
  }
  // The row's last subscript: not read by the array read, the first place of the array put's values.
  ZELManager z(file, 0);
  std::vector<int> row;
  EXPECT_TRUE(z.getArray("H[].v[]", row, INDEX(0, 2)));
  EXPECT_EQ(row, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(z.putArray("H[].v[]", std::vector<int>{9}, INDEX(0, 0)));
  row.clear();
  EXPECT_TRUE(z.getArray("H[].v[]", row, INDEX(0)));
  EXPECT_EQ(row, (std::vector<int>{1, 9, 3}));
}

// A size asked with the open levels last counts every value below the subscripts given: the whole
// array for none, in the common part and in a record.
TEST_F(ArrayShapes, OpenLevelsLastCountEveryValueBelowTheSubscripts) {
  const std::string data = "M[][]:[[1 2][3 4 5][6]]\nc[][][]:[[[1 2][3]][[4]]]\n";
  const std::string defs = "\\begin{def}\nt:int; M[][]:int; c[][][]:int;\n\\end{def}\n";
  const std::vector<std::pair<std::string, unsigned>> sizes = {
      {"M[][]", 6}, {"M[1][]", 3}, {"M[2][]", 1}, {"c[][][]", 4}, {"c[0][][]", 3}, {"c[0][1][]", 1}, {"c[1][][]", 1}};
  for (const bool inRecord : {false, true}) {
    const std::string file =
        write("sizes.zel", defs + (inRecord ? "\\begin{record}{\"r0\"}\n" : "") + "\\begin{data}\n" + data +
                               "\\end{data}\n" + (inRecord ? "\\end{record}\n" : ""));
    ZELManager z(file, 0);
    if (inRecord) {
      ASSERT_TRUE(z.jump(0));
    }
    for (const auto& [path, size] : sizes) {
      EXPECT_EQ(z.size(path), size) << path << (inRecord ? " in a record" : "");
    }
  }
}
