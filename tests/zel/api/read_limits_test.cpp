// A file read under limits on its arrays: of each limited level one entry past the limit is held, the
// entries after it are passed over and counted (writtenSize), at every level, for arrays of structures
// and of numbers; arrays without a limit and reads without limits hold all the file writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class ReadLimits : public ApiFiles {
 protected:
  std::string file() {
    return write("data.zel",
                 "\\begin{def}\ng[][]:{a:double b:double}\nn[]:int\nfree[]:int\n\\end{def}\n\\begin{data}\n"
                 "g[][]:[[{1,2}{3,4}{5,6}{7,8}{9,10}][{1,2}][{1,2}][{}{}{}{}]]\nn[]:[1,2,3,4,5,6]\nfree[]:[1,2,3,4,5]\n"
                 "\\end{data}\n");
  }
};

TEST_F(ReadLimits, HoldOnePastTheLimitAndCountTheRest) {
  const std::vector<ZELManager::ReadLimit> limits = {{"g[][]", {1, 2}}, {"n[]", {3}}};
  ZELManager z(file(), 0, limits);
  struct Case {
    const char* level;
    unsigned held, written;
  };
  const Case cases[] = {{"g[0][]", 3, 5}, {"g[1][]", 1, 1}, {"g[2][]", 0, 0},
                        {"n[]", 4, 6},    {"free[]", 5, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(z.size(std::string(c.level)), c.held) << c.level;
    EXPECT_EQ(z.writtenSize(c.level), c.written) << c.level;
  }
  EXPECT_EQ(z.writtenSize("g[]"), 4u);  // the rows after the second passed over
  double v = 0.0;
  EXPECT_TRUE(z.get(std::string("g[0][2].b"), v));
  EXPECT_EQ(v, 6.0);
  EXPECT_FALSE(z.get(std::string("g[0][3].a"), v));
  int i = 0;
  EXPECT_TRUE(z.get(std::string("n[3]"), i));
  EXPECT_EQ(i, 4);
  // A read without limits, after them, holds the whole file.
  ZELManager whole(file(), 0);
  EXPECT_EQ(whole.size(std::string("g[0][]")), 5u);
  EXPECT_EQ(whole.writtenSize("g[0][]"), 5u);
  EXPECT_EQ(whole.size(std::string("n[]")), 6u);
}

// Under limits no entry is passed over, each outer level's entries are held as the file writes them,
// empty rows too, and the longest row of the last level is kept: what a read under other limits
// would hold can be told from them. An instance the limits pass over is not noted.
TEST_F(ReadLimits, HeldEntriesOfOuterLevelsAndTheLongestRow) {
  const std::string data = write("rows.zel",
                                 "\\begin{def}\ng[][]:{a:double b:double}\n\\end{def}\n\\begin{data}\n"
                                 "g[][]:[[{1,2}{3,4}{5,6}][][{1,2}][][]]\n\\end{data}\n");
  // Limits that hold every entry pass nothing over; tighter ones do, and the counts stay the file's.
  const struct {
    unsigned limit;
    bool passedOver;
  } cases[] = {{8, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    ZELManager z(data, 0, {{"g[][]", {c.limit, c.limit}}});
    unsigned held = 0;
    EXPECT_TRUE(z.heldEntries("g[]", held));
    EXPECT_EQ(held, 5u);
    EXPECT_EQ(z.longestRow("g[][]"), 3u);
    EXPECT_EQ(z.passedOverEntries(), c.passedOver);
  }
  // Without limits nothing is noted.
  unsigned held = 0;
  ZELManager whole(data, 0);
  EXPECT_FALSE(whole.heldEntries("g[]", held));
  EXPECT_EQ(whole.longestRow("g[][]"), 0u);
}

// A file's definitions come from one include alone unless it includes more, the included file
// includes another, or the file opens a definition, unit or link section of its own, after its data too.
TEST_F(ReadLimits, DefinedByOneInclude) {
  write("one.zel", "\\begin{def}\nk:int\n\\end{def}\n");
  write("two.zel", "\\begin{def}\nm:int\n\\end{def}\n");
  write("nested.zel", "\\include{\"two.zel\"}\n\\begin{def}\nk:int\n\\end{def}\n");
  const std::string data = "\\begin{data}\nk:7\n\\end{data}\n";
  struct Case {
    const char* text;
    bool one;
  };
  const Case cases[] = {
      {"\\include{\"one.zel\"}\n", true},
      {"\\include{\"one.zel\"}\n\\include{\"two.zel\"}\n", false},
      {"\\include{\"nested.zel\"}\n", false},
      {"\\include{\"one.zel\"}\n\\begin{def}\nz:int\n\\end{def}\n", false},
  };
  for (const Case& c : cases) {
    ZELManager z(write("in.zel", c.text + data), 0);
    std::string file;
    EXPECT_EQ(z.definedByOneInclude(file), c.one) << c.text;
    if (c.one) {
      EXPECT_NE(file.find("one.zel"), std::string::npos) << file;
    }
  }
  // A definition section after the data.
  ZELManager after(write("in.zel", std::string("\\include{\"one.zel\"}\n") + data +
                                       "\\begin{def}\nz:int\n\\end{def}\n\\begin{data}\nz:1\n\\end{data}\n"),
                   0);
  std::string file;
  EXPECT_FALSE(after.definedByOneInclude(file));
}

}  // namespace

// Items read unread: their text is scanned only for the bracket that closes their value, past strings,
// comments and lines, in one scanned block or over many; they read as written empty, and what stands
// after them reads as in a whole read. A file refused so is refused as a read of every value refuses
// it, a fault inside the values passed over among them.
class UnreadItems : public ApiFiles {
 protected:
  static std::string file_text(const std::string& data) {
    return "\\begin{def}\ng[][]:double\ns[]:{a:double t:string}\nk:int\n\\end{def}\n\\begin{data}\n" + data +
           "\\end{data}\n";
  }
  static std::vector<ZELManager::ReadLimit> unread() { return {{"g[][]", {}, true}, {"s[]", {}, true}}; }
  // The refusal of a read of file with the items unread, which must be that of a whole read.
  void expectRefusedAsWhole(const std::string& file, const std::string& name) {
    const std::string whole = openError(file);
    ASSERT_NE(whole, "") << name;
    try {
      ZELManager z(file, 0, unread());
      ADD_FAILURE() << name << ": not refused";
    } catch (const ZELManager::ZELManagerException& e) {
      EXPECT_EQ(std::string(e.what()), whole) << name;
    }
  }
};

TEST_F(UnreadItems, PassOverTheValueToItsClosingBracket) {
  std::string rows;
  for (int n = 0; n < 40000; ++n) rows += "[1.5,-2.5e-3]\n";  // 560 kB: over several scanned blocks
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"brackets in strings and comments",
       "g[][]:[[1,2]\n[3, \"a]b\\\"]\", 'c]' /* ] [ */ // ]\n [[]] ]]\ns[]:[{1,\"]\"}{2,'['}]\n"},
      {"rows over several blocks", "g[][]:[\n" + rows + "]\ns[]:[]\n"},
      {"an empty value", "g[][]:[]\ns[]:[{}]\n"},
      {"values that a read of them refuses", "g[][]:[[1,5x][\"t\"]]\ns[]:[{1,2,3}]\n"},
  };
  for (const Case& c : cases) {
    {
      ZELManager z(write("u.zel", file_text(c.data + "k:7\n")), 0, unread());
      EXPECT_EQ(z.size(std::string("g[0][]")), 0u) << c.name;
      EXPECT_EQ(z.size(std::string("s[]")), 0u) << c.name;
      EXPECT_EQ(z.intValue("k"), 7) << c.name;
    }
    expectRefusedAsWhole(write("b.zel", file_text(c.data + "k:x\n")), c.name);
  }
  ZELManager whole(write("w.zel", file_text("g[][]:[\n" + rows + "]\ns[]:[{1,\"]\"}]\nk:7\n")), 0);
  EXPECT_EQ(whole.size(std::string("g[39999][]")), 2u);
  EXPECT_EQ(whole.size(std::string("s[]")), 1u);
}

// A value whose closing bracket the data section ends before (its end mark, the line end of a data
// line) is refused as a read of its values refuses it.
TEST_F(UnreadItems, ValueLeftOpenIsRefusedAsInAWholeRead) {
  const std::string cases[] = {"g[][]:[[1,2]\nk:7\n", "g[][]:[[1,2] /* ] */", "s[]:[{1,\"]\"}\n"};
  for (const std::string& data : cases) expectRefusedAsWhole(write("open.zel", file_text(data)), data);
  expectRefusedAsWhole(
      write("line.zel", "\\begin{def}\ng[][]:double\nk:int\n\\end{def}\n\\data g[][]:[[1,2]\n\\data k:7\n"),
      "a data line");
}

// Strings limited in characters: a value of the item up to its limit reads, a longer one is refused
// naming the item; the longest limit caps every string of the common part's values, in a data line
// or a structure, so that a long one of another item is refused too, as it is read. Records and
// reads without limits hold strings of any length.
TEST_F(ApiFiles, StringLimitRefusesLongerValuesNamingTheItem) {
  const std::string head = "\\begin{def}\ns:{a:string b:int}\nt:string\n\\end{def}\n";
  const std::vector<ZELManager::ReadLimit> limits = {{"s.a", {}, false, 8}, {"t", {}, false, 100}};
  const std::string long_text(5000, 'x');
  struct Case {
    std::string data;
    const char* refusal;  // the end of the reader's line, or null where the file reads
  };
  const Case cases[] = {
      {"s.a:\"12345678\"\nt:\"" + std::string(100, 'y') + "\"\n", nullptr},
      {"s.a:\"123456789\"\n", "s.a is a string longer than 8 characters, the most its item takes."},
      {"s:{\"123456789\",4}\n", "s.a is a string longer than 8 characters, the most its item takes."},
      {"t:\"" + long_text + "\"\n", "t is a string longer than 100 characters, the most its item takes."},
  };
  for (const Case& c : cases) {
    const std::string file = write("s.zel", head + "\\begin{data}\n" + c.data + "\\end{data}\n");
    std::string error;
    try {
      ZELManager z(file, 0, limits);
    } catch (const ZELManager::ZELManagerException& e) {
      error = e.what();
    }
    if (c.refusal == nullptr) {
      EXPECT_EQ(error, "") << c.data.substr(0, 40);
    } else {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error.substr(0, 300);
      EXPECT_EQ(error.find("xxxxxxxxxxxxxxxxx"), std::string::npos) << "the refusal shows the long text";
    }
  }
  // An item without a limit of its own is capped at the longest limit.
  const std::string other = write("o.zel", "\\begin{def}\nu:string\nt:string\n\\end{def}\n\\begin{data}\nu:\"" +
                                               long_text + "\"\n\\end{data}\n");
  std::string error;
  try {
    ZELManager z(other, 0, limits);
  } catch (const ZELManager::ZELManagerException& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("u is a string longer than 100 characters, the most a string of this file's values may hold"),
            std::string::npos)
      << error.substr(0, 300);
  std::string held;
  ZELManager whole(other, 0);
  EXPECT_TRUE(whole.get(std::string("u"), held));
  EXPECT_EQ(held.size(), long_text.size());
}

// A read of definitions only passes the common part's values over, also values that a read of them
// refuses, and shows the definitions of the file and of its include.
TEST_F(ApiFiles, DefinitionsOnlyReadShowsTheDefinitionsWithoutTheValues) {
  write("inc.zel", "\\begin{def}\nk:int\n\\end{def}\n");
  const std::string file = write("d.zel", "\\include{\"inc.zel\"}\n\\begin{def}\nv:double\n\\end{def}\n\\begin{data}\n"
                                          "k:\"a word\"\nv:1.5\n\\end{data}\n");
  EXPECT_NE(openError(file), "");
  {
    const FzelDefinitionsOnly only;
    ZELManager z(file, 0);
    EXPECT_TRUE(z.seek(std::string("k")));
    EXPECT_EQ(z.type(), "int");
    EXPECT_TRUE(z.seek(std::string("v")));
    EXPECT_EQ(z.type(), "double");
    float quiet = 0.0f;
    EXPECT_FALSE(z.get(std::string("v"), quiet));
    EXPECT_TRUE(fzel_definitions_only());
  }
  EXPECT_FALSE(fzel_definitions_only());
  EXPECT_NE(openError(file), "");  // the values are read again after it
}

// The records of a file written under definitions since changed give items the definitions now name
// otherwise: a read of the definitions only reads no record and shows them, with every record; a
// full read after it refuses the record at its line. On a plain line and on one holding a comment.
TEST_F(ApiFiles, DefinitionsOnlyReadPassesRecordsOverThatItsDefinitionsNoLongerRead) {
  const struct {
    const char* definitions;
    const char* line;
    const char* refused;
  } cases[] = {
      {"E[]:double", "E:1.5", "line 10: No data definition[E]"},
      {"E:double", "gone:1.5", "line 10: No data definition[gone]"},
      {"R[2]:double", "R[]:[1.0,2.0,3.0]", "line 10: Data beyond the array size[R[]]"},
      {"P[][]:{a:int}", "P[]:[{1}]", "line 10: No data definition[P[]]"},
  };
  for (const auto& c : cases) {
    for (const char* tail : {"", " // a comment"}) {
      const std::string what = std::string(c.definitions) + " " + c.line + tail;
      const auto record = [](const char* label, const std::string& lines) {
        return "\\begin{record}{\"" + std::string(label) + "\"}\n\\begin{data}\n" + lines + "\n\\end{data}\n\\end{record}\n";
      };
      const std::string file =
          write("d.zel", "\\begin{def}\n" + std::string(c.definitions) + "\nt:int\n\\end{def}\n\\begin{data}\nt:1\n\\end{data}\n" +
                             record("r0", std::string(c.line) + tail) + record("r1", "t:2"));
      try {
        const FzelDefinitionsOnly only;
        ZELManager z(file, 0);
        EXPECT_TRUE(z.seek(std::string("t"))) << what;
        EXPECT_EQ(z.totalRecord(), 2u) << what;
      } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
      }
      // Read after it, the records are looked at again.
      const std::string error = openError(file);
      EXPECT_NE(error.find(c.refused), std::string::npos) << what << ": " << error;
    }
  }
}
