// Reads of small files written per test: accepted and rejected forms of the grammar, class instances and
// units, KEY/ID resolution, header entries, includes and linked record files, and a reload after the file
// changed on disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_folder.h"
#include "tests/zel/reader/reader_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/reader/zel_lexer.h"

namespace fs = std::filesystem;

namespace {

class ReaderCases : public testing::Test {
 protected:
  void SetUp() override {
    dir = testscratch::Make_folder("zel_reader_cases_");
  }
  void TearDown() override { testscratch::Remove_folder(dir); }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir;
};

const char* kDefs = "\\begin{def}\nn:int\n\\end{def}\n";

struct Probe {
  const char* path;
  std::vector<unsigned> index;
};

// The result and message of a read of path, with the plain-number shortcut of the scanner on or off, and
// the value and set flag at each probe.
std::string probedRead(const std::string& path, bool shortcut, const std::vector<Probe>& probes) {
  zelFlexLexer::plainDataShortcutDefault = shortcut;
  ReaderFixture f(path);
  std::string out = std::to_string(f.open()) + " " + f.message;
  zelFlexLexer::plainDataShortcutDefault = true;
  for (const Probe& probe : probes) {
    bool set = false;
    const CacheUtilCore::CoreCacheUnionType v = f.value(probe.path, probe.index, 0, &set);
    char text[96];
    std::snprintf(text, sizeof text, "\n%s %d %a %d", probe.path, set, v.doubleValue, v.intValue);
    out += text;
  }
  return out;
}

}  // namespace

TEST_F(ReaderCases, EmptyAndCommentOnlyFilesAreAccepted) {
  for (const char* text : {"", "// nothing\n/* at all */\n"}) {
    ReaderFixture f(write("e.zel", text));
    EXPECT_EQ(f.open(), 0) << text;
    EXPECT_EQ(f.message, "");
  }
}

TEST_F(ReaderCases, ReloadReadsRecordsWithTheGrammar) {
  const std::string path = write("r.zel", std::string(kDefs) +
                                              "\\begin{record}{\"a\"}\n\\begin{data}\nn:1\n\\end{data}\n\\end{record}\n"
                                              "\\begin{record}{\"b\"}\n\\begin{data}\nn:2\n\\end{data}\n"
                                              "\\begin{def}\nm:int\n\\end{def}\n\\end{record}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  ZELParser parser(&f.maker);
  char* text = nullptr;
  f.maker.clearCache(1, false);
  ASSERT_EQ(parser.read_zel_file(2u, &text, 1), 0) << text;
  std::free(text);
  EXPECT_EQ(f.intValue("n", {}, 1), 2);
  EXPECT_GT(f.id("m"), 0);  // a definition section after the record's data section

  const std::string bad = write("bad.zel", std::string(kDefs) +
                                               "\\begin{record}{\"a\"}\n\\end{record}\n\\begin{data}\nn:1\n\\end{data}\n");
  ReaderFixture g(bad);
  // The record index refuses the data section after the records, as the grammar does.
  EXPECT_NE(g.open(), 0);
  EXPECT_NE(g.message.find("a section stands between records."), std::string::npos) << g.message;
}

TEST_F(ReaderCases, ClassInstancesCopyMembersAndUnits) {
  ReaderFixture f(write("c.zel",
                        "\\begin{def}\n"
                        "class V : { x : double [L], y : double [s] } [L]\n"
                        "a[] : { p : V [m] }\n"
                        "b : V\n"
                        "\\end{def}\n"
                        "\\begin{data}\n"
                        "a[] : [{{1.5, 2}}]\n"
                        "\\end{data}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  DefineTable* x = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("a[].p.x", &x, 0x4008), 0);
  ASSERT_EQ(x->useUnits.size(), 1u);
  EXPECT_STREQ(x->useUnits[0], "m");
  DefineTable* y = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("a[].p.y", &y, 0x4008), 0);
  ASSERT_EQ(y->useUnits.size(), 1u);
  EXPECT_STREQ(y->useUnits[0], "s");  // no placeholder: keeps its own unit
  DefineTable* bx = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("b.x", &bx, 0x4008), 0);
  EXPECT_TRUE(bx->useUnits.empty());  // the instance gives no unit for the placeholder
  EXPECT_DOUBLE_EQ(f.realValue("a[].p.x", {0}), 1.5);
  EXPECT_DOUBLE_EQ(f.realValue("a[].p.y", {0}), 2.0);
}

TEST_F(ReaderCases, ClassNameInsideItsOwnPathIsReportedAndExpanded) {
  ReaderFixture f(write("i.zel", "\\begin{def}\nclass V : { x : int }\nV2 : { V : V }\n\\end{def}\n"));
  EXPECT_EQ(f.open(), -1);
  EXPECT_NE(f.message.find("Illegal data/type name."), std::string::npos) << f.message;
}

TEST_F(ReaderCases, IdReferencesAndGroups) {
  ReaderFixture f(write("k.zel",
                        "\\begin{def}\n"
                        "class A : { id : ID, name : string }\n"
                        "r : <A,ID>\n"
                        "k : <A,KEY>\n"
                        "\\end{def}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  DefineTable* r = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("r", &r, 0x4008), 0);
  ASSERT_EQ(r->strAttrCount, 1);
  EXPECT_STREQ(r->strAttrs[0], "A.id");
  DefineTable* k = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("k", &k, 0x4008), 0);
  EXPECT_EQ(k->strAttrCount, 0);  // KEY references are not resolved
  std::vector<DefineTable*> group;
  f.maker.defineCache->getDefGroup("A", 10, group);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_STREQ(group[0]->path, "A.id");
}

TEST_F(ReaderCases, WarningsAloneStillSucceed) {
  ReaderFixture f(write("w.zel", "\\begin{def}\nx : double [zzunit]\n\\end{def}\n\\begin{data}\nx: 2\n\\end{data}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_NE(f.message.find("[warning] "), std::string::npos) << f.message;
  EXPECT_NE(f.message.find("Cannot recognize as a unit:[zzunit]"), std::string::npos) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("x"), 2.0);  // an integer for a real definition is stored
}

TEST_F(ReaderCases, IncludedFilesAndTheirLines) {
  write("defs.zel", "\\begin{def}\nn : int\n\nzz : Nope\n\\end{def}\n");
  ReaderFixture f(write("main.zel", "\\include{\"defs.zel\"}\n\\begin{data}\nn: 4\n\\end{data}\n"));
  EXPECT_EQ(f.open(), -1);
  EXPECT_NE(f.message.find("defs.zel:line 5 near \"\\end{def}\": No data type[Nope]."), std::string::npos)
      << f.message;
  EXPECT_EQ(f.maker.fileStream->sizeIncludeFile(), 1);
  // After the first counted error no value is stored.
  bool set = true;
  f.value("n", {}, 0, &set);
  EXPECT_FALSE(set);
}

TEST_F(ReaderCases, LinkedRecordFileFromTheRecordDirectory) {
  const std::string path = write("l.zel", std::string(kDefs) +
                                              "\\begin{record}{\"a\"}\n\\link{\"r1\"}\n\\end{record}\n"
                                              "\\begin{record}{\"b\"}\n\\link{\"r2\"}\n\\end{record}\n");
  write("l.zel.directory/r1", "\\begin{data}\nn: 11\n\\end{data}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  // The record index names each record's linked file.
  bool binary = true;
  ASSERT_NE(f.maker.fileStream->getRecFile(1, &binary), nullptr);
  EXPECT_STREQ(f.maker.fileStream->getRecFile(1, &binary), "r1");
  EXPECT_TRUE(f.maker.fileStream->isDividedRecord());
  ASSERT_EQ(f.read(1u), 0) << f.message;
  EXPECT_EQ(f.intValue("n", {}, 1), 11);
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.read(2u), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "File not found:r2.\n");
  EXPECT_NE(f.message.find("File not found:r2.\n"), std::string::npos) << f.message;
}

TEST_F(ReaderCases, FileChangedOnDiskIsReadAgainWhole) {
  const std::string path = write("t.zel", std::string(kDefs) + "\\begin{data}\nn: 1\n\\end{data}\n" +
                                              "\\begin{record}{\"a\"}\n\\begin{data}\nn:5\n\\end{data}\n\\end{record}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  write("t.zel", std::string(kDefs) + "\\begin{data}\nn: 2\n\\end{data}\n" +
                     "\\begin{record}{\"a\"}\n\\begin{data}\nn:6\n\\end{data}\n\\end{record}\n");
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
  ASSERT_EQ(f.read(1u), 0) << f.message;
  EXPECT_EQ(f.intValue("n", {}, 0), 2);
  EXPECT_EQ(f.intValue("n", {}, 1), 6);
}

TEST_F(ReaderCases, ErrorRightAfterAnIncludedFileEnds) {
  write("part.zel", "\\begin{def}\nn : int\n");
  ReaderFixture f(write("m.zel", "\\include{\"part.zel\"}\n\\end{def}\n"));
  EXPECT_EQ(f.open(), -1);
  EXPECT_NE(f.message.find("parse error."), std::string::npos) << f.message;
}

// An error at the end of the file names its last line, whether or not a line break ends it. (A
// whole \def line there reads: the file's end closes it.)
TEST_F(ReaderCases, ErrorAtTheEndOfTheFileNamesTheLastLine) {
  const std::string defs = "\\begin{def}\nt:int;\n\\end{def}\n";
  for (const auto& [tail, line] : {std::pair{"\\def u:", "line 4:"}, std::pair{"\\def u:\"int", "line 4:"},
                                   std::pair{"\\begin{data}\nt:1", "line 5:"},
                                   std::pair{"\\begin{data}\nt:1\n", "line 5:"}}) {
    ReaderFixture f(write("end.zel", defs + tail));
    EXPECT_EQ(f.open(), -1) << tail;
    EXPECT_NE(f.message.find(line), std::string::npos) << tail << ": " << f.message;
  }
}

TEST_F(ReaderCases, SelectChoicesAndTheirCopiesForInstances) {
  ReaderFixture f(write("s.zel",
                        "\\begin{def}\n"
                        "class C : { m : select {\"a\", \"b\", KEY<Cell>} }\n"
                        "x : { y[] : C }\n"
                        "\\end{def}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  std::vector<DataAttrContent*> own;
  f.maker.attrCache->get("select", "C", own);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_STREQ(own[0]->get(), "C.m");
  ASSERT_EQ(own[0]->strSize(), 3);
  EXPECT_STREQ(own[0]->strGet(1), "b");
  EXPECT_EQ(own[0]->intGet(2), 1);
  EXPECT_STREQ(own[0]->strGet(2), "Cell");
  std::vector<DataAttrContent*> copies;
  f.maker.attrCache->get("select", "x", copies);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_STREQ(copies[0]->get(), "x.y[].m");
  EXPECT_EQ(copies[0]->group(), -1);
  EXPECT_EQ(copies[0]->strSize(), 3);
}

TEST_F(ReaderCases, UnitSectionRegistersUserUnits) {
  ReaderFixture f(write("u.zel", "\\begin{unit}\n[km] = 1000 [m]\n[zz] = 2\n[q]\n\\end{unit}\n"
                                 "\\begin{def}\nd : double [km]\n\\end{def}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  std::vector<DataAttrContent*> rows;
  f.maker.attrCache->get("unit", "[km]", rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_STREQ(rows[0]->get(), "[m]");
  ASSERT_EQ(rows[0]->strSize(), 1);
  EXPECT_STREQ(rows[0]->strGet(0), "1000");
  DefineTable* d = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("d", &d, 0x4008), 0);
  ASSERT_NE(d->dimension, nullptr);
  EXPECT_FLOAT_EQ(d->dimension[1], 1.0f);  // a length
}

TEST_F(ReaderCases, IndexesDeeperThanTheReadyVectors) {
  ReaderFixture f(write("d.zel", "\\begin{def}\na[][][][][] : int\n\\end{def}\n\\begin{data}\n"
                                 "a[][][][][] : [[[[[1, 2]]], [[[3]]]]]\n\\end{data}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_EQ(f.intValue("a[][][][][]", {0, 0, 0, 0, 1}), 2);
  EXPECT_EQ(f.intValue("a[][][][][]", {0, 1, 0, 0, 0}), 3);
}

// A brace pair of plain numbers is read as one token; the reading stays the same as token by token:
// the values, and the messages of misplaced, surplus and mistyped values and of syntax errors.
TEST_F(ReaderCases, PlainNumberStructsReadAsTokenByToken) {
  const std::string defs =
      "\\begin{def}\np[]:{x:double, y:double}\nq[][]:{a:int, b:double, c:string}\n"
      "s:{u:double, v:{w:double, z:int}}\nt:{k:int}\n\\end{def}\n\\begin{data}\n";
  const char* bodies[] = {
      "p[]:[{1.5,2.5}{-0.0,3e-5} {7,8},{12345678901,2147483647}]\ns:{1.5,{2.5,3}}\nt:{4}\n",
      "p[]:[{1.5,2.5,3.5}]\n",
      "p[]:[{1.5}{2.5,-1}]\nt:{1.5}\n",
      "q[][]:[[{1,2.5,'a'}{3,4}]\n[{5,6,7}]]\n",
      "q[][]:[[{1.5,2,'c'}]]\n",
      "p[]:{1,2} {3,4}\n",
      "p[]:[{1,2}\n{3,4}]\ns:{1,2}\n",
      "t:{1,2}\ns:{1,{2,3,4}}\n",
      "s:{1,2,3}\nt:{5}\n",
      "{1,2}\n",
      "s:{1e400,{2,3}}\n",
      "p[]:[{1.5,-1e400}{1e-400,2}]\n",
  };
  const std::vector<Probe> probes = {{"p[].x", {0}}, {"p[].y", {0}}, {"p[].x", {1}}, {"p[].y", {1}}, {"p[].x", {3}},
                                     {"p[].y", {3}}, {"q[][].a", {0, 1}}, {"q[][].b", {0, 1}}, {"q[][].a", {1, 0}},
                                     {"s.u", {}}, {"s.v.w", {}}, {"s.v.z", {}}, {"t.k", {}}};
  for (const char* body : bodies) {
    const std::string path = write("plain.zel", defs + body + "\\end{data}\n");
    const std::string tables = probedRead(path, false, probes);
    EXPECT_EQ(probedRead(path, true, probes), tables) << body;
  }
}

// A damaged number (a digit turned into a sign) reads as two numbers, so an item gets one value more
// than it holds: the message gives that reason and the whole text where the read stopped, in the
// brace pairs of plain numbers, in those read token by token, and in a record read on its own.
TEST_F(ReaderCases, DamagedNumberGivesTheReasonAndTheWholeText) {
  const std::string defs = "\\begin{def}\ns:{a:double b:double}\nx:double\n\\end{def}\n";
  const struct {
    const char* data;
    const char* want;
  } cases[] = {
      {"s:{2.759666357721-086e-16,4.356254155384155e-17}\n",
       "line 6 near \"4.356254155384155e-17\": a value more than its item holds."},
      {"s:{2.759666357721-086e-16 , 4.356254155384155e-17 }\n",
       "line 6 near \"4.356254155384155e-17\": a value more than its item holds."},
  };
  for (const auto& c : cases) {
    ReaderFixture f(write("d.zel", defs + "\\begin{data}\n" + c.data + "\\end{data}\n"));
    EXPECT_EQ(f.open(), -1) << c.data;
    EXPECT_NE(f.message.find(std::string("[error 1] ") + (dir / "d.zel").string() + ":" + c.want), std::string::npos)
        << c.data << "message: " << f.message;
  }
  ReaderFixture f(write("r.zel", defs + "\\begin{record}{\"a\"}\n\\begin{data}\nx:1.0\n" + cases[0].data +
                                     "\\end{data}\n\\end{record}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_NE(f.read(1u), 0);
  EXPECT_NE(f.message.find("near \"4.356254155384155e-17\": a value more than its item holds."), std::string::npos)
      << f.message;
}

// The numbers of a list after its first are read past the grammar's step for each: values, refusals and
// their messages are those of the tables, inside brackets and braces, and a comma after a single value
// is still refused.
TEST_F(ReaderCases, PlainNumberListsReadAsTokenByToken) {
  const std::string defs =
      "\\begin{def}\na[]:double\nf[3]:double\ni[]:int\nb[][]:double\nz:double\n\\end{def}\n\\begin{data}\n";
  const char* bodies[] = {
      "a[]:[1.5, 2.5,\t-3e-5 ,7,12345678901,2147483648,-0.0]\ni[]:[1,017,2147483647]\n",
      "a[]:[1.5,2.5,\n3.5 , // note\n4.5,/* c */5.5,,6.5 7.5,]\n",
      "f[]:[1.5,2.5,3.5,4.5]\n",
      "i[]:[1,2,3.5,4]\n",
      "a[]:[1.5,2.5,\"x\",3.5]\n",
      "a[]:[1.5,2.5,0x1F,3]\n",
      "a[]:[1.5,2.5,- 4,5]\n",
      "a[]:[1.5,2.5,1e400,5]\n",
      "b[][]:[[1.5,2.5,3.5],[4,5.5],[]]\n",
      "z:1.5, 2.5\n",
      "a[]:[1.5,2.5],3.5\n",
      "a[]:[0,5.,-5.,1E5,-0.0,4.9e-324,2.5e-324,1.7976931348623157e308]\n",
      "a[]:[1.5,2.5,1e-400,5]\n",
      "a[]:[1.5,2.5,1e,5]\n",
      "a[]:[1.5,2.5,1e+5x,5]\n",
      "a[]:[1.5,2.5,.5,5]\n",
      "a[]:[1.5,2.5,inf,5]\n",
      "a[]:[1.5,2.5,1.5.2,5]\n",
      "a[]:[1.5,2.5,+1.0,5]\n",
      "a[]:[1.5,2.5,-5,5]\n",
      "f[]:[1.5,2.5,-3.25e2,4.5e1]\n",
  };
  // A line longer than the scanner's buffer: numbers that run across a refill.
  std::string longLine = "a[]:[0.5";
  for (int k = 1; k < 9000; ++k)
    longLine.append(",").append(std::to_string(k)).append(".0625e").append(std::to_string(k % 7 - 3));
  const std::vector<Probe> probes = {{"a[]", {0}}, {"a[]", {2}}, {"a[]", {4}}, {"a[]", {6}}, {"a[]", {8190}},
                                     {"a[]", {8999}}, {"f[]", {2}}, {"i[]", {1}}, {"i[]", {2}}, {"i[]", {3}},
                                     {"b[][]", {0, 2}}, {"b[][]", {1, 1}}, {"z", {}}};
  std::vector<std::string> all(std::begin(bodies), std::end(bodies));
  all.push_back(longLine + "]\n");
  for (const std::string& body : all) {
    const std::string path = write("list.zel", defs + body + "\\end{data}\n");
    const std::string tables = probedRead(path, false, probes);
    EXPECT_EQ(probedRead(path, true, probes), tables) << body;
  }
}

// Rows of structures of reals at an array's last level are read straight from their line; the values,
// the refusals and their messages stay those of the tables, for rows in the writer's form and for rows
// the grammar must read (other separators, comments, words, damaged, surplus or missing numbers, a CR,
// values the item can not hold, rows past a fixed size, rows longer than the scanner's buffer).
TEST_F(ReaderCases, PlainStructRowsReadAsTokenByToken) {
  const std::string defs =
      "\\begin{def}\ng[][]:{re:double, im:double}\nf[]:{a:float, b:float}\nh[2]:{x:double, y:double}\n"
      "k[]:{n:int, v:double}\n\\end{def}\n\\begin{data}\n";
  const char* bodies[] = {
      "g[][]:[\n [{1.5,2.5}{-0.0,3e-5}{0.0,0.0}]\n [{1.2039961412883462e-17,-2.479691975584368}]\n]\n",
      "g[][]:[[{1.5, 2.5}, {3.5,4.5} ]  [ {5.5,6.5}]]\n",
      "g[][]:[[{1.5,2.5}/* c */{3.5,4.5}]]\n",
      "g[][]:[[{1.5,2.5}{3.5,4.5}] // c\n[{5.5,6.5}]]\n",
      "g[][]:[[{1.5,2.5}{3.5,4.5}]\r\n[{5.5,6.5}]]\n",
      "g[][]:[[{1.5,2}{3.5,4.5}]]\n",
      "g[][]:[[{1.5,2.5}{3.5,x}]]\n",
      "g[][]:[[{1.5,2.5}{3.5,4.5e}]]\n",
      "g[][]:[[{1.5,2.759666357721-086e-16}{3.5,4.5}]]\n",
      "g[][]:[[{1.5,2.5,3.5}{4.5,5.5}]]\n",
      "g[][]:[[{1.5,2.5}{3.5}]]\n",
      "g[][]:[[{1.5,2.5}{}]]\n",
      "g[][]:[[{1.5,2.5}{1e400,4.5}]]\n",
      "g[][]:[[{1.5,2.5}{3.5,4.5}\n{5.5,6.5}]]\n",
      "g[][]:[[{1.5,2.5}],[]]\n",
      "f[]:[{1.5,2.5}{1e300,4.5}]\n",
      "f[]:[{1.5,2.5}{3.5,4.5}]\n",
      "h[]:[{1.5,2.5}{3.5,4.5}{5.5,6.5}]\n",
      "h[]:[{1.5,2.5}{3.5,4.5}]\n",
      "k[]:[{1,2.5}{3,4.5}]\n",
  };
  // A row longer than the scanner's buffer: pairs that run across a refill.
  std::string longRow = "g[][]:[[{0.5,1.5}";
  for (int n = 1; n < 6000; ++n)
    longRow.append("{").append(std::to_string(n)).append(".0625e").append(std::to_string(n % 7 - 3)).append(",-0.25}");
  const std::vector<Probe> probes = {{"g[][].re", {0, 0}}, {"g[][].im", {0, 1}}, {"g[][].re", {0, 2}},
                                     {"g[][].im", {1, 0}}, {"g[][].re", {0, 5999}}, {"g[][].im", {0, 5999}},
                                     {"f[].a", {1}},       {"f[].b", {1}},       {"h[].x", {1}},
                                     {"h[].y", {2}},       {"k[].n", {1}},       {"k[].v", {1}}};
  std::vector<std::string> all(std::begin(bodies), std::end(bodies));
  all.push_back(longRow + "]]\n");
  for (const std::string& body : all) {
    const std::string path = write("rows.zel", defs + body + "\\end{data}\n");
    const std::string tables = probedRead(path, false, probes);
    EXPECT_EQ(probedRead(path, true, probes), tables) << body.substr(0, 200);
  }
}

// A syntax error in a record's data fails the read of that record with the message the common part gives
// for it, on the record's own line, in the middle record and in the last; the records around it still
// read. Forms the grammar accepts read the same values in both places.
TEST_F(ReaderCases, SyntaxErrorInARecordIsRefusedAsInTheCommonPart) {
  const std::string defs = "\\begin{def}\ns:string; t:int; v[]:double;\n\\end{def}\n";
  const struct {
    const char* data;
    const char* near;  // the message's text after the line number; null when the form is accepted
  } cases[] = {
      {"t:2 ) s:\"x\"", " near \")\": parse error."},
      {"{ t:2 s:\"x\"", " near \"{\": parse error."},
      {"s:\"a{\"y\"}\" v[]:[1.5]", " near \"\"\": parse error."},
      {"t:2 s:\"x\" ]", " near \"]\": parse error."},
      {"t:] s:\"x\"", " near \"]\": parse error."},
      {"v[]:[1.5]] s:\"x\"", " near \"]\": parse error."},
      {"v[]:[1.5,,2] s:\"x\"", " near \",\": parse error."},
      {"v[]:[,1.5] s:\"x\"", " near \",\": parse error."},
      {"t:2, s:\"x\"", " near \",\": parse error."},
      {"t:-foo s:\"x\"", " near \"foo\": parse error."},
      {"v[]:[1.5 - -2.5] s:\"x\"", " near \"-2.5\": v[1]:--2.5 is a malformed number."},
      {"v[]:[1.5 inf.5] s:\"x\"", " near \"inf.5\": v[1]:inf.5 is a malformed number."},
      {"v[]:[1.5 a.b] s:\"x\"", " near \"a.b\": v[1]:a.b is a malformed number."},
      {"s:-foo t:2", " near \"foo\": parse error."},
      {"v[]:[-[1]] s:\"x\"", " near \"[\": parse error."},
      {"t[:2 s:\"x\"", " near \":\": parse error."},
      {"t.:2 s:\"x\"", " near \":\": parse error."},
      {"t:2;; s:\"x\"", " near \";\": parse error."},
      {"s:\"x\" t:", ": parse error."},
      {"s:\"x\" t:-", ": parse error."},
      // A name is no number: a number item refuses it as written.
      {"t:a.b s:\"x\"", " near \"a.b\": t:a.b is a malformed number."},
      {"t:a s:\"x\"", " near \"a\": t:a is a malformed number."},
      {"v[]:[1.5, foo, -inf,] s:\"x\"", " near \"foo\": v[1]:foo is a malformed number."},
      {"v[]:[1.5, -inf, nan,] s:\"x\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    ReaderFixture common(write("c.zel", defs + "\\data " + c.data + "\n"));
    if (c.near == nullptr) {
      ASSERT_EQ(common.open(), 0) << common.message;
      EXPECT_EQ(common.textValue("s"), "x");
    } else {
      EXPECT_NE(common.open(), 0);
      EXPECT_NE(common.message.find(std::string("line 4") + c.near), std::string::npos) << common.message;
    }
    for (unsigned bad : {2u, 3u}) {
      std::string text = defs;
      for (unsigned r = 1; r <= 3; ++r)
        text += "\\begin{record}{\"r" + std::to_string(r) + "\"}\n\\data " +
                (r == bad ? std::string(c.data) : "t:" + std::to_string(r)) + "\n\\end{record}\n";
      ReaderFixture f(write("r.zel", text));
      const std::string line = "line " + std::to_string(3 * bad + 2);
      // A number its item can not hold, or a value out of its item's shape, is refused at the open,
      // at its line (the shape with the common part's message); the rest at the read.
      const int opened = f.open();
      if (c.near != nullptr && opened != 0) {
        EXPECT_NE(f.message.find(line + " near"), std::string::npos) << f.message;
        EXPECT_TRUE(f.message.find("a number its item can not hold") != std::string::npos ||
                    f.message.find(line + c.near) != std::string::npos)
            << f.message;
        continue;
      }
      ASSERT_EQ(opened, 0) << f.message;
      ASSERT_EQ(f.read(1u), 0) << f.message;
      EXPECT_EQ(f.intValue("t", {}, 1), 1);
      if (c.near == nullptr) {
        EXPECT_EQ(f.read(bad), 0) << f.message;
        EXPECT_EQ(f.textValue("s", {}, 1), "x");
      } else {
        EXPECT_NE(f.read(bad), 0);
        EXPECT_NE(f.message.find(line + c.near), std::string::npos) << f.message;
      }
      if (bad == 2u) {
        EXPECT_EQ(f.read(3u), 0) << f.message;
        EXPECT_EQ(f.intValue("t", {}, 1), 3);
      }
    }
  }
}
