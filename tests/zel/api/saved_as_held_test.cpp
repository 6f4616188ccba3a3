// Arrays and structures are saved as they are held: a member left unset stays unset, an array held
// empty stays empty; a value put over a later include is saved after it; includes and last lines
// read whatever blank or line end surrounds them, and a broken include is named with its own line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

// Checks that what a manager holds is what its saved file gives back. The round-trip tests write a
// small file, open it as text or as a binary copy, put a value, save, and let that manager go out
// of scope before a second one reads the file from disk. The others only open files and check what
// is read or refused. Reads go through helpers that turn an unset item into "-", so set and unset
// members can be compared in one string.
class SavedAsHeld : public ApiFiles {
 protected:
  // "-" when path reads no value, else the value read.
  static std::string intText(ZELManager& z, const std::string& path, const INDEX& index = INDEX()) {
    int v = 0;
    // The result of get decides, not v: a stored 0 gives "0" and an unset item gives "-", though v
    // is 0 in both cases.
    return z.get(path, v, index) ? std::to_string(v) : "-";
  }
  static std::string textOf(ZELManager& z, const std::string& path) {
    std::string v;
    // A stored string "-" would look like an unset one, so test data must not use it.
    return z.get(path, v) ? v : "-";
  }
  // Opens the file text is written to as name, or a binary copy of it; file is the one opened.
  std::unique_ptr<ZELManager> open(const std::string& name, const std::string& text, bool binary,
                                   std::string& file) const {
    // The text file is written in both forms, as the binary copy is made from it.
    const std::string source = write(name, text);
    if (!binary) {
      file = source;
      return std::make_unique<ZELManager>(file, 0);
    }
    file = path("b.zlb");
    // The binary copy has the same name on each pass of a test's loops, so the one an earlier pass
    // left is removed first and the new one comes from this source.
    std::filesystem::remove(file);
    // The manager returned is already open on the copy; file lets the caller open the same copy
    // again once this manager is gone.
    return std::make_unique<ZELManager>(file, source, true);
  }
};

TEST_F(SavedAsHeld, UnsetMembersOfAPlainStructureStayUnset) {
  struct Case {
    std::string defs;      // definitions of s besides x:int
    std::string data;      // the common part's data
    std::string expected;  // s's members as read back: "name=value;" each
    std::vector<std::string> members;
  };
  // Each case sets one member and leaves at least one other unset, before it or after it, so a
  // save that filled the gap with a 0 or an empty string would change the expected text.
  const std::vector<Case> cases = {
      {"s:{a:int b:int}", "s.b:7", "a=-;b=7;", {"a", "b"}},
      {"s:{a:int b:int t:{c:int d:int}}", "s.t.d:4", "a=-;b=-;t.c=-;t.d=4;", {"a", "b", "t.c", "t.d"}},
      {"s:{a:string b:int}", "s.b:7", "a=-;b=7;", {"a", "b"}},
      {"s:{a:int b:string}", "s.a:3", "a=3;b=-;", {"a", "b"}},
  };
  const auto members = [](ZELManager& z, const Case& c) {
    std::string out;
    for (const std::string& m : c.members) {
      // The type is found by searching the definitions for the member's name followed by
      // ":string": "a" in "s:{a:string b:int}" is read as text. A dotted name such as "t.c" never
      // matches, so nested members in the cases have to be integers, and no member name may be the
      // ending of another of a different type.
      const bool text = c.defs.find(m + ":string") != std::string::npos;
      out += m + "=" + (text ? textOf(z, "s." + m) : intText(z, "s." + m)) + ";";
    }
    return out;
  };
  // 0: text, 1: definitions in an include, 2: binary.
  for (const int form : {0, 1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.defs + " / " + c.data + " form " + std::to_string(form));
      const std::string defs = "\\begin{def} " + c.defs + "; x:int; \\end{def}\n";
      const std::string data = "\\begin{data}\n" + c.data + "\n\\end{data}\n";
      std::string file;
      if (form == 1) write("d.zel", defs);
      {
        auto z = open("f.zel", (form == 1 ? "\\include{\"d.zel\"}\n" : defs) + data, form == 2, file);
        // Checked before the save too, so that a mismatch further down comes from the saving and
        // not from the first read.
        ASSERT_EQ(members(*z, c), c.expected);
        // x lies outside s: the put gives the save a change to write while s itself is left as it
        // was read.
        ASSERT_TRUE(z->put("x", 1));
        ASSERT_TRUE(z->write());
      }
      ZELManager z(file, 0);
      EXPECT_EQ(members(z, c), c.expected) << read(file);
      EXPECT_EQ(intText(z, "x"), "1");
    }
  }
}

TEST_F(SavedAsHeld, AnUnsetElementWithAFixedSizeMemberStaysUnset) {
  for (const bool binary : {false, true}) {
    // The member array is tried with a fixed size and with an open one, since a fixed size could
    // make an unset element look as if it had two places filled.
    for (const std::string v : {"v[2]:int", "v[]:int"}) {
      SCOPED_TRACE(v + (binary ? " binary" : ""));
      std::string file;
      {
        auto z = open("q.zel",
                      "\\begin{def}\nq[2]:{a:int " + v + "}\n\\end{def}\n\\begin{data}\nq[]:[{}{5,[1,2]}]\n\\end{data}\n",
                      binary, file);
        // Only element 1 is changed; element 0, given as {}, has to come through the save with
        // nothing in it.
        ASSERT_TRUE(z->put("q[].a", 6, INDEX(1)));
        ASSERT_TRUE(z->write());
      }
      ZELManager z(file, 0);
      EXPECT_EQ(intText(z, "q[].a", INDEX(0)), "-") << read(file);
      // One index serves the whole path: the first 0 picks the element of q[], the second the
      // place in v[].
      EXPECT_EQ(intText(z, "q[].v[]", INDEX(0, 0)), "-");
      EXPECT_EQ(intText(z, "q[].a", INDEX(1)), "6");
      EXPECT_EQ(z.intArray("q[1].v[]"), (std::vector<int>{1, 2}));
    }
  }
}

TEST_F(SavedAsHeld, UnsetMembersInARecordStayUnset) {
  const std::string text =
      "\\begin{def} x:int; s:{a:int t:{c:string d:int}}; q[2]:{a:int v[2]:int}; \\end{def}\n"
      "\\begin{data}\nx:0\n\\end{data}\n"
      "\\begin{record}{\"r0\"}\n\\begin{data}\ns.t.d:3\nq[]:[{}{5,[1,2]}]\n\\end{data}\n\\end{record}\n";
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::string file;
    {
      auto z = open("r.zel", text, binary, file);
      ASSERT_TRUE(z->jump(0));
      // Put after the jump, so the changes belong to record r0 and it is the record's structures
      // that are saved again.
      ASSERT_TRUE(z->put("x", 1));
      ASSERT_TRUE(z->put("q[].a", 6, INDEX(1)));
      ASSERT_TRUE(z->write());
    }
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    // The three reads are joined: s.a and s.t.c unset give "--", then s.t.d gives "3".
    EXPECT_EQ(intText(z, "s.a") + textOf(z, "s.t.c") + intText(z, "s.t.d"), "--3") << read(file);
    EXPECT_EQ(intText(z, "q[].a", INDEX(0)) + intText(z, "q[].v[]", INDEX(0, 0)), "--");
    EXPECT_EQ(intText(z, "q[].a", INDEX(1)), "6");
  }
}

TEST_F(SavedAsHeld, AMemberArrayARecordHoldsEmptyIsSavedEmpty) {
  struct Case {
    std::string defs;    // q's or r's definition
    std::string common;  // the common part's data
    std::string record;  // record r0's data
    std::string member;  // the member array read in r0
  };
  // The common part gives values for the same member arrays, so a size of 0 in r0 shows that the
  // record's own empty array is read. In the last case w[][] holds two rows, both empty, and the
  // first is checked.
  const std::vector<Case> cases = {
      {"q[]:{e[]:int a:int}", "q[]:[{[1,2],1}{[3],2}]", "q[]:[{[],5}]", "q[0].e[]"},
      {"q[]:{e[]:int}", "q[]:[{[1,2]}{[3]}]", "q[]:[{[]}]", "q[0].e[]"},
      {"r[]:{w[][]:int}", "r[]:[{[[1,2][3]]}]", "r[]:[{[[][]]}]", "r[0].w[0][]"},
  };
  // 0: text, 1: common part in an include, 2: binary.
  for (const int form : {0, 1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.defs + " / " + c.record + " form " + std::to_string(form));
      const std::string head = "\\begin{def} x:int; " + c.defs + "; \\end{def}\n\\begin{data}\n" + c.common +
                               "\n\\end{data}\n";
      const std::string records =
          "\\begin{record}{\"r0\"}\n\\begin{data}\n" + c.record + "\n\\end{data}\n\\end{record}\n";
      if (form == 1) write("c.zel", head);
      std::string file;
      {
        auto z = open("m.zel", (form == 1 ? "\\include{\"c.zel\"}\n" : head) + records, form == 2, file);
        ASSERT_TRUE(z->jump(0));
        ASSERT_EQ(z->size(c.member), 0u);
        ASSERT_TRUE(z->put("x", 1));
        ASSERT_TRUE(z->write());
      }
      ZELManager z(file, 0);
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(z.size(c.member), 0u) << read(file);
      EXPECT_EQ(intText(z, "x"), "1");
    }
  }
}

TEST_F(SavedAsHeld, AMemberArrayEmptiedByAPutInANewRecordIsSavedEmpty) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::string file;
    {
      auto z = open("n.zel",
                    "\\begin{def} x:int; q[]:{e[]:int a:int}; \\end{def}\n\\begin{data}\nq[]:[{[1,2],1}]\n\\end{data}\n",
                    binary, file);
      z->newRecord();
      // This put gives the new record its own element 0; the next one then empties e[] in it,
      // where the common part has [1,2].
      ASSERT_TRUE(z->put("q[].a", 5, INDEX(0)));
      ASSERT_TRUE(z->putArray("q[0].e[]", std::vector<int>{}));
      ASSERT_EQ(z->size("q[0].e[]"), 0u);
      ASSERT_TRUE(z->write());
    }
    ZELManager z(file, 0);
    // The file had no records before, so the new one is record 0.
    ASSERT_TRUE(z.jump(0));
    EXPECT_EQ(z.size("q[0].e[]"), 0u) << read(file);
    EXPECT_EQ(intText(z, "q[].a", INDEX(0)), "5");
  }
}

TEST_F(SavedAsHeld, BlanksBeforeAnIncludeAreBlanks) {
  write("inc.zel", "\\begin{def} x:int; \\end{def}\n\\begin{data}\nx:3\n\\end{data}\n");
  for (const std::string blank : {" ", "\t", "\f", "\v", " \f\t"}) {
    // Blanks can't be seen in a failure message, so the code of the first one is shown, such as 9
    // for a tab.
    SCOPED_TRACE(static_cast<int>(blank[0]));
    const std::string file = write("m.zel", "// main\n" + blank + "\\include{\"inc.zel\"}\n");
    ZELManager z(file, 0);
    EXPECT_EQ(intText(z, "x"), "3");
  }
}

// Values put over those an include gives after the data section (or between two of them) are
// saved after that include, which stays: the saved file reads what was put, in text and binary
// form, saved in place, as a copy, or by a new record.
TEST_F(SavedAsHeld, AValuePutOverALaterIncludeReadsBackAsPut) {
  write("def.zel", "\\begin{def}\na:int;\nb:double;\nv[]:int;\n\\end{def}\n");
  write("vals.zel", "\\begin{data}\nb:3.25\nv[]:[1 2 3]\n\\end{data}\n");
  const std::string inc = "\\include{\"vals.zel\"}\n";
  const std::string head = "\\include{\"def.zel\"}\n";
  const std::string data = "\\begin{data}\na:1\n\\end{data}\n";
  // The include stands last, before a comment, after blanks, between two data sections, after a
  // one-line section, before the data, and before a record. That record sets a to 2, yet the check
  // below expects 1 because it reads the common part without a jump.
  const std::vector<std::string> layouts = {
      head + data + inc,
      head + data + inc + "// end\n",
      head + data + " \t" + inc,
      head + data + inc + "\\begin{data}\n\\end{data}\n",
      head + "\\data a:1\n" + inc,
      head + inc + data,
      head + data + inc + "\\begin{record}{\"r\"}\n\\begin{data}\na:2\n\\end{data}\n\\end{record}\n",
  };
  enum Save { InPlace, Copy, BinaryCopy, NewRecord, BinaryInPlace };
  for (const std::string& layout : layouts) {
    for (const Save save : {InPlace, Copy, BinaryCopy, NewRecord, BinaryInPlace}) {
      SCOPED_TRACE(layout + " saved by " + std::to_string(save));
      std::string main = write("main.zel", layout);
      if (save == BinaryInPlace) {
        const std::string source = main;
        main = path("main.zlb");
        std::filesystem::remove(main);
        // The temporary manager makes the binary copy and is destroyed at the end of this
        // statement, so the copy is closed before it is opened again below.
        ZELManager(main, source, true);
      }
      std::string saved = main;
      {
        ZELManager z(main, 0);
        ASSERT_TRUE(z.put("b", 4.5));
        // Replaces one element of the include's array: [1 2 3] has to read back as 1, 9, 3, with
        // its neighbours kept.
        ASSERT_TRUE(z.put("v[]", 9, INDEX(1)));
        if (save == NewRecord) {
          // No write is called on this path; the puts made in the common part have to reach the
          // file through the new record alone.
          z.newRecord();
        } else if (save == InPlace || save == BinaryInPlace) {
          ASSERT_TRUE(z.write());
        } else {
          saved = path(save == Copy ? "out.zel" : "out.zlb");
          std::filesystem::remove(saved);
          if (save == BinaryCopy) {
            ASSERT_TRUE(z.setBinaryMode());
          }
          ASSERT_TRUE(z.write(saved));
        }
      }
      const std::string text = read(saved);
      // The include line must still be there as plain text, in the binary forms as well.
      EXPECT_NE(text.find(inc), std::string::npos) << text;
      ZELManager z(saved, 0);
      double b = 0;
      EXPECT_TRUE(z.get("b", b));
      EXPECT_EQ(b, 4.5) << text;
      EXPECT_EQ(z.intArray("v[]"), (std::vector<int>{1, 9, 3})) << text;
      EXPECT_EQ(intText(z, "a"), "1") << text;
    }
  }
}

TEST_F(SavedAsHeld, AOneLineSectionWithACommentEndsTheFile) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A comment on a \def or \data line takes its line break, and the line goes on with the next.
  const std::string defs = "\\begin{def} x:int; \\end{def}\n";
  const std::vector<Case> cases = {
      {defs + "\\data x:5 // c", "5"},
      {defs + "\\data x:5 // c\n", "5"},
      {defs + "\\data x:5 // c\r\n", "5"},
      {defs + "\\data x:5 // c\r", "5"},
      {defs + "\\data x:5 /* c */", "5"},
      {"\\def x:int; // c", "-"},
      {"\\def x:int; // c\r\n", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Nothing is added after the case's text, so its comment or line end really is the last thing
    // in the file.
    const std::string file = write("l.zel", "// a\n// b\n\n\n" + c.text);
    ZELManager z(file, 0);
    EXPECT_EQ(intText(z, "x"), c.expected);
  }
}

TEST_F(SavedAsHeld, AnIncludeLeftInsideASectionIsNamedWithItsLine) {
  const std::string defs = "\\begin{def} x:int; \\end{def}\n";
  // The include's text after its definitions, and "" when the include reads (x then reads 1).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\begin{data}\nx:1", "d.zel:line 3"},
      {"\\begin{data}\nx:1 // c", "d.zel:line 3"},
      {"\\begin{data}\nx:\"one", "d.zel:line 3"},
      {"\\begin{data}\nx:1\n/* c", "d.zel:line 4"},
      {"\\begin{data}\nx:1\n\\end{data}\n// c", ""},
      {"\\begin{data}\nx:1\n\\end{data}\n/* c */", ""},
      {"\\data x:1 // c", ""},
  };
  for (const auto& [tail, named] : cases) {
    SCOPED_TRACE(tail);
    write("d.zel", defs + tail);
    const std::string main = write("m.zel", "\\include{\"d.zel\"}\n// m\n");
    const std::string error = openError(main);
    if (named.empty()) {
      EXPECT_EQ(error, "");
      ZELManager z(main, 0);
      EXPECT_EQ(intText(z, "x"), "1");
      continue;
    }
    EXPECT_NE(error.find(named), std::string::npos) << error;
    // The including file must not be blamed for a fault in the include.
    EXPECT_EQ(error.find("m.zel:"), std::string::npos) << error;
  }

  // A new file made on the definitions names them, not its scratch copy.
  write("d.zel", defs + "\\begin{data}\nx:1");
  try {
    ZELManager z(path("o.zel"), path("d.zel"), false);
    ADD_FAILURE() << "opened";
  } catch (const ZELManager::ZELManagerException& e) {
    // Only the manager's own exception type is caught here; anything else thrown fails the test.
    const std::string text = e.what();
    EXPECT_NE(text.find("d.zel:line 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("zeltmp"), std::string::npos) << text;
  }
}

TEST_F(SavedAsHeld, AnIndexOfMoreSubscriptsThanTheArrayHasLevelsIsRefused) {
  const std::string file =
      write("g.zel", "\\begin{def} m[][]:int; \\end{def}\n\\begin{data}\nm[][]:[[1,2,3][4,5,6]]\n\\end{data}\n");
  ZELManager z(file, 0);
  EXPECT_EQ(intText(z, "m[][]", INDEX(1, 1)), "5");
  // The third subscript has no level to go to. It must not be dropped, which would read 5 as the
  // line above does.
  EXPECT_EQ(intText(z, "m[][]", INDEX(1, 1, 0)), "-");
  EXPECT_EQ(intText(z, "m[1][1][0]"), "-");
  std::vector<int> row;
  EXPECT_FALSE(z.getArray("m[][]", row, INDEX(1, 1, 0)));
  EXPECT_TRUE(row.empty());
  EXPECT_FALSE(z.putArray("m[][]", std::vector<int>{9}, INDEX(1, 1, 0)));
  // The refused put has left the row as it was, with 5 still in the middle.
  EXPECT_EQ(z.intArray("m[1][]"), (std::vector<int>{4, 5, 6}));
}

}  // namespace
