// Values given that store nothing are told apart from ones left out: a structure written emptied
// ("p:{}"), named by path where no array holds it (and with its subscripts where one does), and a word without quotes ("s:ON"), named with
// its item, as the reader met them in the common part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class EmptiedStructures : public ApiFiles {};

TEST_F(EmptiedStructures, OnlyBracesWithNothingInThemAreNamed) {
  const std::string defs = "\\begin{def}\np: {x: int q: {s: string v[]: int}}\nr[]: {m: int w: {k: int}}\n\\end{def}\n";
  struct Case {
    std::string data;
    std::vector<std::string> emptied;
    std::vector<std::string> entries;  // those an array holds too, with their subscripts
  };
  const std::vector<Case> cases = {
      {"p: {}\n", {"p"}, {"p"}},
      {"p: { }\n", {"p"}, {"p"}},
      {"p.q: {}\n", {"p.q"}, {"p.q"}},
      {"p: {1 {}}\n", {"p.q"}, {"p.q"}},
      // Left out, holding an empty array, or within an array (whose elements say what they hold): none
      // is named, but the entries an array holds.
      {"r[]: [{1 {}}{2 {3}}]\n", {}, {"r[0].w"}},
      {"p.x: 1\n", {}, {}},
      {"p.q: {\"a\" []}\n", {}, {}},
      {"r[]: [{}]\n", {}, {"r[0]"}},
      {"r[]: [{1 {2}}{}]\n", {}, {"r[1]"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string file = write("e.zel", defs + "\\begin{data}\n" + c.data + "\\end{data}\n" +
                                                "\\begin{record}{\"#0\"}\n\\begin{data}\np: {}\n\\end{data}\n\\end{record}\n");
    ZELManager z(file, 0);
    EXPECT_EQ(z.emptiedStructures(), c.emptied);
    EXPECT_EQ(z.emptiedEntries(), c.entries);
    // A record's own values are its own: the common part's lists stay.
    ASSERT_TRUE(z.jump(0));
    EXPECT_EQ(z.emptiedStructures(), c.emptied);
    EXPECT_EQ(z.emptiedEntries(), c.entries);
  }
}

// A save keeps what was written emptied, in text and binary form: left out, such a structure would
// read as one not given at all.
TEST_F(EmptiedStructures, ASaveKeepsThemEmptied) {
  const std::string defs = "\\begin{def}\ns: {a: int b: int}\nr: {p: {a: int} q: int}\n"
                           "u: {x: int w: {c: int}}\nv[]: {b[]: int c: int}\nt: int\n"
                           "a: {b: int d[]: int}\nk: {b: {c: int d[]: int} e: int}\n"
                           "sa[]: {x: int n: {p: int}}\nsb[]: {n: {p: int} m: {q: int}}\n\\end{def}\n";
  struct Case {
    std::string data;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"s: {}\nr: {{} 4}\n", {"s", "r.p"}},
      {"u.w: {}\n", {"u.w"}},
      {"u: {1 {}}\ns: {1 2}\n", {"u.w"}},
      {"v[]: [{[1] 1} {}]\n", {"v[1]"}},
      // The member arrays the braces leave empty are no values given.
      {"a: {}\n", {"a"}},
      {"k: {{} 3}\n", {"k.b"}},
      // An element keeps its emptied structures beside its values, or in place of them.
      {"sa[]: [{1 {}}]\n", {"sa[0].n"}},
      {"sb[]: [{{} {1}}]\n", {"sb[0].n"}},
      {"sb[]: [{{} {}} {}]\n", {"sb[0].n", "sb[0].m", "sb[1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string file = write("e.zel", defs + "\\begin{data}\n" + c.data + "t: 1\n\\end{data}\n");
    for (const std::string& out : {path("saved.zel"), path("saved.zlb")}) {
      {
        ZELManager z(file, 0);
        if (out.back() == 'b') {
          ASSERT_TRUE(z.setBinaryMode());
        }
        ASSERT_TRUE(z.put("t", 2));
        ASSERT_TRUE(z.write(out));
      }
      ZELManager z(out, 0);
      EXPECT_EQ(z.emptiedEntries(), c.entries) << out;
      EXPECT_EQ(z.intValue("t"), 2) << out;
    }
  }
}

// An element of an array of structures whose members are all given emptied holds no value, and
// counts as an element all the same, as "{}" does.
TEST_F(EmptiedStructures, AnElementOfEmptiedStructuresCounts) {
  const std::string defs = "\\begin{def}\nsb[]: {n: {p: int} m: {q: int}}\n\\end{def}\n";
  struct Case {
    std::string data;
    unsigned elements;
  };
  const std::vector<Case> cases = {
      {"sb[]: [{{} {}}]\n", 1},
      {"sb[]: [{{} {}} {{} {}}]\n", 2},
      {"sb[]: [{} {{} {}}]\n", 2},
      {"sb[]: [{{} {}} {{} {1}}]\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    ZELManager z(write("e.zel", defs + "\\begin{data}\n" + c.data + "\\end{data}\n"), 0);
    EXPECT_EQ(z.size("sb[]"), c.elements);
    int q = -1;
    EXPECT_FALSE(z.get(std::string("sb[0].m.q"), q));
  }
}

// A record that gives a structure emptied sets it so there: its members read unset in that record,
// not as the common part's, the records around it read the common part's, and a save of the record
// (in place, or a copy) keeps it emptied.
TEST_F(EmptiedStructures, ARecordsEmptiedStructureHoldsNothingInIt) {
  const std::string file =
      write("r.zel", "\\begin{def}\nt:int; s:{a:int w[]:int}; p:{q:{a:int} b:int};\n\\end{def}\n"
                     "\\begin{data}\ns:{1 [1 2 3]}\np:{{4} 5}\n\\end{data}\n"
                     "\\begin{record}{\"r0\"}\n\\begin{data}\nt:0 s:{} p.q:{}\n\\end{data}\n\\end{record}\n"
                     "\\begin{record}{\"r1\"}\n\\data t:1\n\\end{record}\n");
  const auto expectEmptied = [](ZELManager& z, int t, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.intValue("s.a"), 1);
    ASSERT_TRUE(z.jump(0));
    EXPECT_EQ(z.intValue("t"), t);
    int a = -1;
    EXPECT_FALSE(z.get(std::string("s.a"), a));
    EXPECT_FALSE(z.get(std::string("p.q.a"), a));
    std::vector<int> w;
    z.getArray("s.w[]", w);
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(z.size("s.w[]"), 0u);
    EXPECT_EQ(z.intValue("p.b"), 5);
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.intValue("s.a"), 1);
    EXPECT_EQ(z.intValue("p.q.a"), 4);
  };
  {
    ZELManager z(file, 0);
    expectEmptied(z, 0, "as read");
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.put("t", 2));  // the record is written anew from what it holds
    ASSERT_TRUE(z.write());
    ASSERT_TRUE(z.write(path("copy.zel")));
  }
  for (const std::string& saved : {file, path("copy.zel")}) {
    EXPECT_NE(read(saved).find("t:2\ns:{}\np.q:{}\n"), std::string::npos) << read(saved);
    ZELManager z(saved, 0);
    expectEmptied(z, 2, saved);
  }
}

// A record's element of emptied structures ("{{} {}}"), at any depth, is saved so, in place and in
// a copy: written "{}", the file would no longer say what was given.
TEST_F(EmptiedStructures, ARecordsElementOfEmptiedStructuresIsSavedSo) {
  const std::string defs = "\\begin{def}\nt:int; sb[]:{n:{p:int} m:{q:int}}; d[]:{e[]:{n:{p:int} m:{q:int}}};\n\\end{def}\n";
  struct Case {
    std::string data;
    std::string saved;
    std::string array;
    unsigned elements;
  };
  const std::vector<Case> cases = {
      {"sb[]:[{{} {}} {}]", "sb[]:[{{}{}}{}]", "sb[]", 2},
      {"sb[]:[{} {{} {}}]", "sb[]:[{}{{}{}}]", "sb[]", 2},
      {"sb[]:[{{} {}} {{} {1}}]", "sb[]:[{{}{}}{{}{1}}]", "sb[]", 2},
      {"d[]:[{[{{} {}}]} {[{} {{} {}}]}]", "d[]:[\n {\n  [{{}{}}]\n }\n {\n  [{}{{}{}}]\n }\n]", "d[1].e[]", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string file = write("r.zel", defs + "\\data t:0\n\\begin{record}{\"r\"}\n\\begin{data}\nt:1\n" + c.data +
                                                "\n\\end{data}\n\\end{record}\n");
    {
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(0));
      ASSERT_TRUE(z.put("t", 2));
      ASSERT_TRUE(z.write());
      ASSERT_TRUE(z.write(path("copy.zel")));
    }
    for (const std::string& saved : {file, path("copy.zel")}) {
      EXPECT_NE(read(saved).find("t:2\n" + c.saved + "\n"), std::string::npos) << read(saved);
      ZELManager z(saved, 0);
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(z.size(c.array), c.elements);
    }
  }
  // One the common part gives, which the record takes over with the array it edits.
  const std::string file = write("c.zel", defs + "\\begin{data}\nsb[]:[{{} {}} {{1} {2}}]\n\\end{data}\n"
                                                 "\\begin{record}{\"r\"}\n\\data t:1\n\\end{record}\n");
  {
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.put("sb[].n.p", 5, INDEX(1)));
    ASSERT_TRUE(z.write());
  }
  EXPECT_NE(read(file).find("t:1\nsb[]:[{{}{}}{{5}{2}}]\n"), std::string::npos) << read(file);
}

// A binary block has no mark for a structure given emptied, nor, without present marks, for an unset
// element: converted, a record's emptied members would read the common part's values, the common
// part's would read as not given, an unset element as a default. The conversion is refused naming
// the output and the place, nothing written; a part left in the copied text converts, reading the same.
TEST_F(EmptiedStructures, AConversionToBinaryRefusesWhatItsBlocksCanNotKeep) {
  const std::string defs = "\\begin{def}\nt:int; C:{a:double b:double}; p:{q:{a:int} b:int}; R[]:{v[2]:int k:int};\n"
                           "\\end{def}\n";
  const auto record = [](const std::string& label, const std::string& lines) {
    return "\\begin{record}{\"" + label + "\"}\n\\begin{data}\n" + lines + "\n\\end{data}\n\\end{record}\n";
  };
  struct Case {
    std::string records;
    int first;            // the first record converted (-1: the common part too)
    std::string refused;  // "" when it converts
    std::string common = "C:{1.5,2.5}\np:{{4} 5}";
  };
  const std::vector<Case> cases = {
      {record("r0", "t:0 C:{}") + record("r1", "t:1"), 0, "C"},
      {record("r0", "t:0") + record("r1", "t:1 p.q:{}"), -1, "p.q"},
      {record("r0", "t:0 p:{{} 6}"), 0, "p.q"},
      {record("r0", "t:0 C:{}") + record("r1", "t:1"), 1, ""},
      // The common part's, converted with it, or left in the text.
      {record("r0", "t:0"), -1, "p", "C:{1.5,2.5}\np:{}"},
      {record("r0", "t:0"), -1, "R[0].k", "R[]:[{} {[1] 5}]"},
      {record("r0", "t:0"), 0, "", "C:{1.5,2.5}\np:{}"},
  };
  // What each record reads of the emptied structures' members, and the common part's list of them.
  const auto reads = [](const std::string& file) {
    ZELManager z(file, 0);
    std::string seen;
    for (const std::string& e : z.emptiedStructures()) seen += e + ";";
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      z.jump(static_cast<int>(r));
      double a = -1;
      int q = -1;
      seen += ' ';
      seen += z.get(std::string("C.a"), a) ? std::to_string(a) : std::string("-");
      seen += ',';
      seen += z.get(std::string("p.q.a"), q) ? std::to_string(q) : std::string("-");
    }
    return seen;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.common + "\n" + c.records);
    const std::string in = write("c.zel", defs + "\\begin{data}\n" + c.common + "\n\\end{data}\n" + c.records);
    const std::string out = path("c.zlb");
    std::filesystem::remove(out);
    BinaryConvert convert;
    std::string message;
    EXPECT_EQ(convert.convertZEL(message, in.c_str(), out.c_str(), 0, c.first, nullptr), c.refused.empty());
    if (!c.refused.empty()) {
      EXPECT_EQ(message, out + ": " + c.refused + " holds no value, which this binary file can not keep; it is not written.");
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    EXPECT_EQ(reads(out), reads(in));
  }
}

TEST_F(EmptiedStructures, WordsWithoutQuotesAreNamedWithTheirItem) {
  const std::string file = write("w.zel", "\\begin{def}\np: {s: string t: string}\nr[]: {m: string}\n\\end{def}\n"
                                          "\\begin{data}\np.s: ON\np.t: \"x\"\nr[]: [{\"a\"}{b}]\n\\end{data}\n");
  ZELManager z(file, 0);
  EXPECT_EQ(z.bareWords(), (std::vector<std::string>{"p.s:ON", "r[1].m:b"}));
  std::string t;
  EXPECT_TRUE(z.get("p.t", t));
  EXPECT_EQ(t, "x");
}

}  // namespace
