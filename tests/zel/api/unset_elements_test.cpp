// Elements of arrays of structures whose members are all unset ("{}" in the text form) stay unset
// through a save and reopen, text and binary, common part and record; a put that would leave an
// element with an unset scalar member before a set one is refused with nothing changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class UnsetElements : public ApiFiles {
 protected:
  // The file text saved as name.zel, or converted from it into name.zlb when binary.
  std::string fileOf(const std::string& text, bool binary, const std::string& name) {
    const std::string source = write("src.zel", text);
    std::filesystem::remove(path(name + ".zlb"));
    if (!binary) return write(name + ".zel", text);
    ZELManager(path(name + ".zlb"), source, true);
    return path(name + ".zlb");
  }
};

// What a member reads: "-" for no value.
std::string reads(ZELManager& z, const std::string& path, const INDEX& index, char kind) {
  if (kind == 's') {
    std::string s;
    return z.get(path, s, index) ? s : "-";
  }
  if (kind == 'i') {
    int i = 0;
    return z.get(path, i, index) ? std::to_string(i) : "-";
  }
  double d = 0;
  return z.get(path, d, index) ? std::to_string(d) : "-";
}

struct Read {
  const char* path;
  INDEX index;
  char kind;  // 'i', 'd' or 's'
  std::string value;
};

struct ElementCase {
  const char* def;
  const char* data;
  std::vector<Read> reads;
};

const std::vector<ElementCase>& elementCases() {
  static const std::vector<ElementCase> cases = {
      {"S[]:{a:int c:string}", "S[]:[{1 \"x\"}{}{2 \"y\"}]",
       {{"S[].a", INDEX(1), 'i', "-"}, {"S[].c", INDEX(1), 's', "-"}, {"S[].a", INDEX(0), 'i', "1"},
        {"S[].c", INDEX(2), 's', "y"}}},
      {"T[]:{p:{x:double y:short} v[]:int}", "T[]:[{{} [4]}{{1.5 2} [5]}]",
       {{"T[].p.x", INDEX(0), 'd', "-"}, {"T[].p.y", INDEX(0), 'i', "-"}, {"T[].v[]", INDEX(0, 0), 'i', "4"},
        {"T[].p.x", INDEX(1), 'd', "1.500000"}}},
      {"U[][]:{k:float s:string}", "U[][]:[[{}{1 \"a\"}][{}]]",
       {{"U[][].k", INDEX(0, 0), 'd', "-"}, {"U[][].s", INDEX(1, 0), 's', "-"}, {"U[][].s", INDEX(0, 1), 's', "a"},
        {"U[][].k", INDEX(0, 1), 'd', "1.000000"}}},
  };
  return cases;
}

TEST_F(UnsetElements, StayUnsetThroughSaveAndReopen) {
  for (const ElementCase& c : elementCases()) {
    for (const bool inRecord : {false, true}) {
      for (const bool binary : {false, true}) {
        SCOPED_TRACE(std::string(c.data) + (inRecord ? " record" : " common") + (binary ? " binary" : " text"));
        const std::string data = std::string("\\begin{data}\n") + c.data + "\n\\end{data}\n";
        const std::string text = std::string("\\begin{def}\n") + c.def + "\nn:int\n\\end{def}\n" +
                                 (inRecord ? "\\begin{data}\nn:0\n\\end{data}\n\\begin{record}{\"r0\"}\n" + data +
                                                 "\\end{record}\n"
                                           : data);
        const std::string source = write("src.zel", text);
        const std::string file = binary ? path("u.zlb") : write("u.zel", text);
        std::filesystem::remove(path("u.zlb"));
        const auto check = [&](ZELManager& z, const char* when) {
          if (inRecord) {
            EXPECT_TRUE(z.jump(0));
          }
          for (const Read& r : c.reads) EXPECT_EQ(reads(z, r.path, r.index, r.kind), r.value) << r.path << " " << when;
        };
        {
          std::unique_ptr<ZELManager> z(binary ? new ZELManager(file, source, true) : new ZELManager(file, 0));
          check(*z, "as read");
          // A change elsewhere makes the save write the array again.
          EXPECT_TRUE(z->put("n", 1));
          EXPECT_TRUE(z->write());
        }
        ZELManager z(file, 0);
        check(z, "after reopen");
      }
    }
  }
}

// Puts into elements of "S[]:[{1 "x"}{2 "y"}{3 "z"}]" and "T[]:[{{1.5 2} [4]}]", in the common part or
// a record: a refused one changes nothing, saved or not.
TEST_F(UnsetElements, APutAfterAnUnsetMemberIsRefused) {
  struct PutCase {
    const char* what;
    std::function<bool(ZELManager&)> put;
    bool taken;
  };
  const std::vector<PutCase> cases = {
      {"member after an unset one, past the end", [](ZELManager& z) { return z.put("S[].c", std::string("w"), INDEX(4)); },
       false},
      {"member after an unset one, next element", [](ZELManager& z) { return z.put("S[].c", std::string("w"), INDEX(3)); },
       false},
      {"first member past the end", [](ZELManager& z) {
         return z.put("S[].a", 5, INDEX(4)) && z.put("S[].c", std::string("w"), INDEX(4));
       }, true},
      {"members in their order", [](ZELManager& z) {
         return z.put("S[].a", 5, INDEX(3)) && z.put("S[].c", std::string("w"), INDEX(3));
       }, true},
      {"nested member after an unset one", [](ZELManager& z) { return z.put("T[].p.y", 3, INDEX(1)); }, false},
      // The element is saved "{{}[3]}".
      {"array member after an unset structure", [](ZELManager& z) { return z.put("T[].v[]", 3, INDEX(1, 0)); },
       true},
      {"row across elements, later ones unset", [](ZELManager& z) {
         const double values[2] = {7.0, 8.0};
         return z.putRow(Location("T[0].p.y"), values, 2);
       }, false},
  };
  const std::string defs = "\\begin{def}\nS[]:{a:int c:string}\nT[]:{p:{x:double y:short} v[]:int}\nn:int\n\\end{def}\n";
  const std::string data = "\\begin{data}\nS[]:[{1 \"x\"}{2 \"y\"}{3 \"z\"}]\nT[]:[{{1.5 2} [4]}]\n\\end{data}\n";
  for (const PutCase& c : cases) {
    for (const bool inRecord : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (inRecord ? " record" : " common"));
      const std::string text =
          defs + (inRecord ? "\\begin{data}\nn:0\n\\end{data}\n\\begin{record}{\"r0\"}\n" + data + "\\end{record}\n"
                           : data);
      const std::string file = write("p.zel", text);
      {
        ZELManager z(file, 0);
        if (inRecord) {
          EXPECT_TRUE(z.jump(0));
        }
        EXPECT_EQ(c.put(z), c.taken);
        EXPECT_TRUE(z.write());
      }
      ZELManager z(file, 0);
      if (inRecord) {
        EXPECT_TRUE(z.jump(0));
      }
      std::string a;
      for (unsigned i = 0; i < 5; ++i) a += reads(z, "S[].a", INDEX(i), 'i') + reads(z, "S[].c", INDEX(i), 's') + " ";
      if (c.taken) {
        const std::string what = c.what;
        if (what == "array member after an unset structure") {
          EXPECT_EQ(reads(z, "T[].v[]", INDEX(1, 0), 'i') + reads(z, "T[].p.x", INDEX(1), 'd'), "3-");
        } else {
          if (what == "members in their order") {
            EXPECT_EQ(a, "1x 2y 3z 5w -- ");
          } else {
            EXPECT_EQ(reads(z, "S[].a", INDEX(3), 'i') + reads(z, "S[].a", INDEX(4), 'i'), "-5");
          }
        }
        continue;
      }
      EXPECT_EQ(a, "1x 2y 3z -- -- ");
      int y = 0;
      EXPECT_TRUE(z.get("T[].p.y", y, INDEX(0)));
      EXPECT_EQ(y, 2);
      EXPECT_FALSE(z.get("T[].p.y", y, INDEX(1)));
      EXPECT_FALSE(z.get("T[].v[]", y, INDEX(1, 0)));
    }
  }
}

// An element whose first members are put and whose later ones are not can be written by no form of
// the file (the text form writes an element whole or "{}", a binary frame without present marks a
// default): the save, and the jump that would write the record to its temporary file, are refused
// naming the first unset member, the file and the cache stay as they were, and once the element is
// filled in its members' order it saves and reads back whole. Text and binary, common part and
// record, an element past the end and one a put in a later element made.
TEST_F(UnsetElements, APartlySetElementIsNotSaved) {
  struct Case {
    const char* data;                  // the item in the file
    std::vector<Read> puts;            // in their order: the first alone leaves the element partly set
    const char* refused;               // the member the refusal names
    std::vector<Read> after;           // read back once every put is saved
  };
  const std::vector<Case> cases = {
      {"S[]:[{1 \"x\" 0.5}]",
       {{"S[].a", INDEX(4), 'i', "5"}, {"S[].b", INDEX(4), 's', "w"}, {"S[].c", INDEX(4), 'd', "2.500000"}},
       "S[4].b", {{"S[].a", INDEX(4), 'i', "5"}, {"S[].c", INDEX(4), 'd', "2.500000"}, {"S[].a", INDEX(3), 'i', "-"}}},
      {"S[]:[{1 \"x\" 0.5}]", {{"S[].a", INDEX(1), 'i', "7"}, {"S[].b", INDEX(1), 's', "v"}, {"S[].c", INDEX(1), 'd', "1.000000"}},
       "S[1].b", {{"S[].b", INDEX(1), 's', "v"}, {"S[].a", INDEX(0), 'i', "1"}}},
      {"T[]:[{{1.5 2} [4]}]", {{"T[].p.x", INDEX(1), 'd', "3.000000"}, {"T[].p.y", INDEX(1), 'i', "4"}},
       "T[1].p.y", {{"T[].p.y", INDEX(1), 'i', "4"}, {"T[].v[]", INDEX(1, 0), 'i', "-"}}},
      {"U[][]:[[{1 \"a\"}]]", {{"U[][].k", INDEX(0, 1), 'd', "2.000000"}, {"U[][].s", INDEX(0, 1), 's', "b"}},
       "U[0][1].s", {{"U[][].s", INDEX(0, 1), 's', "b"}, {"U[][].k", INDEX(0, 0), 'd', "1.000000"}}},
      // Number members only, the element a hole between set ones, and one past their end.
      {"V[]:[{1 2}{}{3 4}]", {{"V[].a", INDEX(1), 'd', "5.000000"}, {"V[].b", INDEX(1), 'd', "6.000000"}},
       "V[1].b", {{"V[].b", INDEX(1), 'd', "6.000000"}, {"V[].a", INDEX(2), 'd', "3.000000"}}},
      {"V[]:[{1 2}{3 4}]", {{"V[].a", INDEX(2), 'd', "5.000000"}, {"V[].b", INDEX(2), 'd', "6.000000"}},
       "V[2].b", {{"V[].b", INDEX(2), 'd', "6.000000"}, {"V[].b", INDEX(1), 'd', "4.000000"}}},
  };
  const auto put = [](ZELManager& z, const Read& r) {
    if (r.kind == 's') return z.put(r.path, r.value, r.index);
    if (r.kind == 'i') return z.put(r.path, std::stoi(r.value), r.index);
    return z.put(r.path, std::stod(r.value), r.index);
  };
  const std::string defs = "\\begin{def}\nS[]:{a:int b:string c:double}\nT[]:{p:{x:double y:short} v[]:int}\n"
                           "U[][]:{k:float s:string}\nV[]:{a:double b:double}\nn:int\n\\end{def}\n";
  for (const Case& c : cases) {
    for (const bool inRecord : {false, true}) {
      for (const bool binary : {false, true}) {
        SCOPED_TRACE(std::string(c.data) + (inRecord ? " record" : " common") + (binary ? " binary" : " text"));
        const std::string data = std::string("\\begin{data}\n") + c.data + "\n\\end{data}\n";
        const std::string record = "\\begin{record}{\"r\"}\n\\begin{data}\nn:0\n\\end{data}\n\\end{record}\n";
        const std::string text = defs + (inRecord ? "\\begin{data}\nn:0\n\\end{data}\n\\begin{record}{\"r0\"}\n" + data +
                                                        "\\end{record}\n" + record
                                                  : data + record);
        const std::string file = fileOf(text, binary, "e");
        const std::string before = read(file);
        {
          ZELManager z(file, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0));
          }
          ASSERT_TRUE(put(z, c.puts.front()));
          const std::string named = c.refused + std::string(" holds no value while another member of its element does");
          expectRefused([&] { z.write(); }, file + ": " + named + "; it is not written.");
          if (inRecord) {
            expectRefused([&] { z.jump(1); }, named + "; the record is not left.");
          }
          EXPECT_EQ(read(file), before);
          EXPECT_EQ(reads(z, c.puts.front().path, c.puts.front().index, c.puts.front().kind), c.puts.front().value);
          for (std::size_t i = 1; i < c.puts.size(); ++i) ASSERT_TRUE(put(z, c.puts[i]));
          if (inRecord) {
            ASSERT_TRUE(z.jump(1));
          }
          ASSERT_TRUE(z.write());
        }
        ZELManager z(file, 0);
        if (inRecord) {
          ASSERT_TRUE(z.jump(0));
        }
        for (const Read& r : c.after) EXPECT_EQ(reads(z, r.path, r.index, r.kind), r.value) << r.path;
      }
    }
  }
}

// A row put into an array member of an element is refused where a scalar member before it in that
// element is unset, and taken where it is set, whatever the length of the row.
TEST_F(UnsetElements, ARowIntoAnArrayMemberNeedsTheElementsScalarsBeforeIt) {
  const std::string file =
      write("w.zel", "\\begin{def}\nU[]:{a:int w[]:double}\n\\end{def}\n\\begin{data}\nU[]:[{1 [0.5]}{}]\n\\end{data}\n");
  const double values[3] = {3.0, 4.0, 5.0};
  for (const unsigned count : {1u, 3u}) {
    SCOPED_TRACE(count);
    ZELManager z(file, 0);
    EXPECT_TRUE(z.putRow(Location("U[].w[]", INDEX(0, 1)), values, count));
    EXPECT_FALSE(z.putRow(Location("U[].w[]", INDEX(1, 0)), values, count));
    EXPECT_EQ(reads(z, "U[].w[]", INDEX(0, count), 'd'), std::to_string(values[count - 1]));
    EXPECT_EQ(reads(z, "U[].w[]", INDEX(1, 0), 'd') + reads(z, "U[].a", INDEX(1), 'i'), "--");
  }
}

// A row put into a member of the elements of an array of structures is taken where the members
// before it are set in every element it reaches, and refused, nothing changed, where one of them is
// unset in any of those elements: the first, one in the middle, or past the end.
TEST_F(UnsetElements, ARowAcrossElementsNeedsTheMembersBeforeItInEach) {
  struct Case {
    const char* data;
    INDEX first;
    unsigned count;
    bool taken;
  };
  const Case cases[] = {
      {"G[][]:[[{1 2}{3 4}{5 6}{7 8}]]", INDEX(0, 0), 4, true},
      {"G[][]:[[{1 2}{3 4}{5 6}{7 8}]]", INDEX(0, 1), 2, true},
      {"G[][]:[[{1 2}{}{5 6}{7 8}]]", INDEX(0, 0), 4, false},
      {"G[][]:[[{1 2}{3 4}{}{7 8}]]", INDEX(0, 1), 3, false},
      {"G[][]:[[{}{3 4}{5 6}]]", INDEX(0, 0), 3, false},
      {"G[][]:[[{1 2}{3 4}{5 6}]]", INDEX(0, 1), 3, false},
      {"G[][]:[[{1 2}{3 4}][{5 6}]]", INDEX(1, 0), 2, false},
  };
  const double values[4] = {10.0, 11.0, 12.0, 13.0};
  for (const Case& c : cases) {
    for (const bool inRecord : {false, true}) {
      SCOPED_TRACE(std::string(c.data) + (inRecord ? " record" : " common"));
      const std::string data = std::string("\\begin{data}\n") + c.data + "\n\\end{data}\n";
      const std::string text = "\\begin{def}\nG[][]:{a:double b:double}\nn:int\n\\end{def}\n" +
                               (inRecord ? "\\begin{data}\nn:0\n\\end{data}\n\\begin{record}{\"r0\"}\n" + data +
                                               "\\end{record}\n"
                                         : data);
      const std::string file = write("g.zel", text);
      ZELManager z(file, 0);
      if (inRecord) {
        ASSERT_TRUE(z.jump(0));
      }
      const std::string before = reads(z, "G[][].b", c.first, 'd');
      EXPECT_EQ(z.putRow(Location("G[][].b", c.first), values, c.count), c.taken);
      EXPECT_EQ(reads(z, "G[][].b", c.first, 'd'), c.taken ? std::to_string(values[0]) : before);
    }
  }
}

// A new record whose array of structures holds a wholly unset element before a set one, at depths 1
// to 3 and for every kind of member: the text form writes the element "{}" and reads it back unset;
// a binary record block (written without present marks) would read a default there, so its save,
// the jump away and the new record are refused naming the file and the unset place, nothing
// written, the values kept; once the place is given a value the record saves and reads back.
TEST_F(UnsetElements, AWhollyUnsetElementReadsUnsetOrIsNotSavedInBinary) {
  struct Case {
    const char* path;  // the member put, after its element's earlier ones
    INDEX set;         // a set element; the one before it (last subscript 0) is wholly unset
    char kind;
    const char* value;
    const char* unset;  // the first unset place, as the refusal names it
    std::vector<Read> before;  // the puts of members before path in the set element
  };
  const std::vector<Case> cases = {
      {"R[].k", INDEX(1), 'i', "5", "R[0].k", {}},
      {"S[].c", INDEX(1), 's', "w", "S[0].a", {{"S[].a", INDEX(1), 'd', "1.500000"}}},
      {"U[][].k", INDEX(0, 1), 'd', "2.000000", "U[0][0].k", {}},
      {"W[][][].s", INDEX(1, 0, 1), 'i', "3", "W[1][0][0].s", {}},
      {"T[].t", INDEX(1), 's', "x", "T[0].t", {}},
  };
  const std::string defs = write("d.zel",
                                 "\\begin{def}\nR[]:{v[2]:int k:int}\nS[]:{a:double c:string}\nU[][]:{k:float}\n"
                                 "W[][][]:{s:short}\nT[]:{t:string}\n\\end{def}\n");
  const auto put = [](ZELManager& z, const char* at, const INDEX& index, char kind, const std::string& value) {
    if (kind == 's') return z.put(at, value, index);
    if (kind == 'i') return z.put(at, std::stoi(value), index);
    return z.put(at, std::stod(value), index);
  };
  for (const Case& c : cases) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.path) + (binary ? " binary" : " text"));
      const std::string file = path(binary ? "n.zlb" : "n.zel");
      std::filesystem::remove(file);
      INDEX hole = c.set;
      hole.back() = 0;
      {
        ZELManager z(file, defs, false);
        z.newRecord();
        const std::string saved = read(file);
        if (std::string(c.path) == "R[].k") {
          ASSERT_TRUE(z.putArray("R[].v[]", std::vector<int>{1}, INDEX(1)));
        }
        for (const Read& r : c.before) ASSERT_TRUE(put(z, r.path, r.index, r.kind, r.value));
        ASSERT_TRUE(put(z, c.path, c.set, c.kind, c.value));
        if (binary) {
          const std::string named = file + ": " + c.unset + " holds no value";
          expectRefused([&] { z.write(); }, named);
          expectRefused([&] { z.newRecord(); }, named);
          expectRefused([&] { z.jump(0); }, std::string(c.unset) + " holds no value");
          EXPECT_EQ(read(file), saved);
          EXPECT_EQ(z.totalRecord(), 1u);
          EXPECT_EQ(reads(z, c.path, c.set, c.kind), c.value);
          // Given a value, the place saves.
          for (const Read& r : c.before) ASSERT_TRUE(put(z, r.path, hole, r.kind, r.value));
          ASSERT_TRUE(put(z, c.path, hole, c.kind, c.value));
        }
        ASSERT_TRUE(z.write());
      }
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(reads(z, c.path, c.set, c.kind), c.value);
      EXPECT_EQ(reads(z, c.path, hole, c.kind), binary ? c.value : "-");
    }
  }
}

// A text file converted to binary from its first record: a record with a wholly unset element
// before a set one is refused naming the output and the place, and no output is left; one whose
// elements are all set converts and reads back.
TEST_F(UnsetElements, AConversionToBinaryRefusesAWhollyUnsetElement) {
  const std::string defs = "\\begin{def}\nR[]:{v[2]:int k:int}\n\\end{def}\n";
  for (const bool hole : {true, false}) {
    SCOPED_TRACE(hole ? "hole" : "whole");
    const std::string in = write("c.zel", defs + "\\begin{record}{\"r0\"}\n\\begin{data}\nR[]:[" +
                                              (hole ? "{}" : "{[2] 4}") + "{[1] 5}]\n\\end{data}\n\\end{record}\n");
    const std::string out = path("c.zlb");
    std::filesystem::remove(out);
    BinaryConvert convert;
    std::string message;
    EXPECT_EQ(convert.convertZEL(message, in.c_str(), out.c_str(), 0, 0, nullptr), !hole);
    if (hole) {
      EXPECT_EQ(message, out + ": R[0].k holds no value, which this binary file can not keep; it is not written.");
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ZELManager z(out, 0);
    ASSERT_TRUE(z.jump(0));
    EXPECT_EQ(reads(z, "R[].k", INDEX(0), 'i') + reads(z, "R[].k", INDEX(1), 'i'), "45");
  }
}

// An element whose array member holds values while a plain member of it is unset is not saved (the
// text form would write the plain member as a default): the save, into the open file or another,
// and the jump away are refused naming the file written and the unset member, nothing written;
// once the member is set the element saves and reads back. A plain structure member wholly unset
// beside the array is written "{}" and saves.
TEST_F(UnsetElements, AnArrayMemberSetBesideAnUnsetPlainMemberIsNotSaved) {
  struct Case {
    const char* array;  // the array member put, from the open last pair
    INDEX at;
    const char* member;  // the plain member left unset, then put
    char kind;
    const char* value;
    const char* refused;  // "" when the save is taken
  };
  const std::vector<Case> cases = {
      {"A[].v[]", INDEX(0), "A[].k", 'i', "4", "A[0].k"},
      {"A[].v[]", INDEX(1), "A[].k", 'i', "4", "A[1].k"},
      {"B[].w[]", INDEX(0), "B[].s", 's', "x", "B[0].s"},
      {"W[].w[]", INDEX(0), "W[].d", 'd', "1.500000", "W[0].d"},
      {"C[][].v[]", INDEX(0, 1), "C[][].f", 'd', "2.000000", "C[0][1].f"},
      {"D[].q.v[]", INDEX(0), "D[].k", 'i', "6", "D[0].k"},
      {"F[].q.v[]", INDEX(0), "F[].q.m", 'i', "7", "F[0].q.m"},
      {"E[].v[]", INDEX(0), "E[].p.x", 'i', "8", ""},
  };
  const std::string defs =
      "\\begin{def}\nA[]:{v[2]:int k:int}\nB[]:{w[]:int s:string}\nW[]:{w[]:int d:double}\nC[][]:{v[2]:short f:float}\n"
      "D[]:{q:{v[]:int} k:int}\nE[]:{p:{x:int} v[]:int}\nF[]:{q:{v[]:int m:int}}\nn:int\n\\end{def}\n";
  const auto put = [](ZELManager& z, const Case& c) {
    if (c.kind == 's') return z.put(c.member, std::string(c.value), c.at);
    if (c.kind == 'i') return z.put(c.member, std::stoi(c.value), c.at);
    return z.put(c.member, std::stod(c.value), c.at);
  };
  for (const Case& c : cases) {
    for (const bool inRecord : {false, true}) {
      for (const bool binary : {false, true}) {
        if (binary && !inRecord) continue;
        SCOPED_TRACE(std::string(c.refused) + " " + c.member + (inRecord ? " record" : " common") +
                     (binary ? " binary" : " text"));
        const std::string text = defs + "\\begin{data}\nn:0\n\\end{data}\n" +
                                 (inRecord ? "\\begin{record}{\"r0\"}\n\\begin{data}\nn:1\n\\end{data}\n\\end{record}\n"
                                                       "\\begin{record}{\"r1\"}\n\\begin{data}\nn:2\n\\end{data}\n\\end{record}\n"
                                           : "");
        const std::string file = fileOf(text, binary, "a");
        const std::string before = read(file);
        {
          ZELManager z(file, 0);
          if (inRecord) {
            ASSERT_TRUE(z.jump(0));
          }
          ASSERT_TRUE(z.putArray(c.array, std::vector<int>{3, 5}, c.at));
          if (*c.refused != '\0') {
            const std::string named = c.refused + std::string(" holds no value while another member of its element does");
            expectRefused([&] { z.write(); }, file + ": " + named + "; it is not written.");
            expectRefused([&] { z.write(path("other.zel")); }, path("other.zel") + ": " + named);
            EXPECT_FALSE(std::filesystem::exists(path("other.zel")));
            if (inRecord) {
              expectRefused([&] { z.jump(1); }, named + "; the record is not left.");
            }
            EXPECT_EQ(read(file), before);
            ASSERT_TRUE(put(z, c));
          }
          ASSERT_TRUE(z.write());
        }
        ZELManager z(file, 0);
        if (inRecord) {
          ASSERT_TRUE(z.jump(0));
        }
        std::vector<int> row;
        EXPECT_TRUE(z.getArray(c.array, row, c.at));
        EXPECT_EQ(row, (std::vector<int>{3, 5}));
        EXPECT_EQ(reads(z, c.member, c.at, c.kind), *c.refused != '\0' ? c.value : "-");
      }
    }
  }
}

}  // namespace
