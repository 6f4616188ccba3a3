// Realistic data files read whole and record by record: definitions with structures, arrays, units and
// classes, a header, common data, several records and an included part, checked value by value in the caches.
#include <gtest/gtest.h>

#include <string>

#include "tests/zel/reader/reader_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/unit/unit_cache_access.h"

namespace {

using WholeFile = TempDirTest;

// This part is pulled in by the \include line of kRun, so tests that open kRun write it as
// "settings.zel" first. The class Box used there is declared here.
const char* kSettings =
    "// shared settings\n"
    "\\begin{def}\n"
    "class Box : { nx : int, ny : int, size : double [um] }\n"
    "time : double [s] \"simulation time\"\n"
    "step : int\n"
    "\\end{def}\n";

// The [um] unit stands ahead of the \include and the definitions, since both use it. Record t1
// overrides the common box, while t0 and t2 leave it out, which lets the tests tell the common
// part from a record. The note definition sits inside t2 so that opening the file must not make it
// known.
const char* kRun =
    "\\begin{header}\n"
    "\\begin{def}\n"
    "EngineType : string\n"
    "EngineVersion : string\n"
    "\\end{def}\n"
    "\\begin{data}\n"
    "EngineType : \"fluid\"\n"
    "EngineVersion : \"v2\"\n"
    "\\end{data}\n"
    "\\end{header}\n"
    "\\begin{unit}\n"
    "[um] = 1e-6 [m]\n"
    "\\end{unit}\n"
    "\\include{\"settings.zel\"}\n"
    "\\begin{def}\n"
    "class Particle : { id : ID, r[3] : double [um] \"position\", q : double }\n"
    "particles[] : Particle\n"
    "box : Box\n"
    "name : string\n"
    "pair : { a : int, b : <Particle,ID> }\n"
    "\\end{def}\n"
    "\\begin{data}\n"
    "box : {64, 32, 1.5}\n"
    "particles[] : [{7, [1, 2, 3], -1.0}, {9, [4.5, 5, 6], +2}]\n"
    "name : 'run one'  /* a note */\n"
    "pair : {1, 9}\n"
    "\\end{data}\n"
    "\\begin{record}{\"t0\"}\n"
    "\\begin{data}\n"
    "time : 0.0\n"
    "step : 0\n"
    "\\end{data}\n"
    "\\end{record}\n"
    "\\begin{record}{\"t1\"}\n"
    "\\begin{data}\n"
    "time : 0.25; step : 100\n"
    "box : {65, 33, 2}\n"
    "\\end{data}\n"
    "\\end{record}\n"
    "\\begin{record}{\"t2\"}\n"
    "\\begin{data}\n"
    "time : 5e-1\n"
    "step : -200\n"
    "\\end{data}\n"
    "\\begin{def}\n"
    "note : string\n"
    "\\end{def}\n"
    "\\end{record}\n";

}  // namespace

TEST_F(WholeFile, CommonPartHeaderUnitsAndIncludedDefinitions) {
  write("settings.zel", kSettings);
  ReaderFixture f(write("run.zel", kRun));
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_EQ(f.message, "");

  std::vector<DataAttrContent*> header;
  // Header values land in the attribute cache under "header" and are fetched by name, not through
  // the value cache that holds the data sections.
  f.maker.attrCache->get("header", "EngineVersion", header);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_STREQ(header[0]->get(), "v2");

  // A braced value fills the members in the order of their declaration: 64 goes to nx, 32 to ny
  // and 1.5 to size.
  EXPECT_EQ(f.intValue("box.nx"), 64);
  EXPECT_EQ(f.intValue("box.ny"), 32);
  EXPECT_DOUBLE_EQ(f.realValue("box.size"), 1.5);
  EXPECT_EQ(f.intValue("particles[].id", {0}), 7);
  EXPECT_EQ(f.intValue("particles[].id", {1}), 9);
  // Indices run from the outer level to the inner one and start at 0, so {0, 2} is the third
  // component of the first particle, 3.
  EXPECT_DOUBLE_EQ(f.realValue("particles[].r[]", {0, 2}), 3.0);
  EXPECT_DOUBLE_EQ(f.realValue("particles[].r[]", {1, 0}), 4.5);
  EXPECT_DOUBLE_EQ(f.realValue("particles[].q", {0}), -1.0);
  // The file writes this number as "+2", so a leading plus sign has to be accepted.
  EXPECT_DOUBLE_EQ(f.realValue("particles[].q", {1}), 2.0);
  EXPECT_EQ(f.textValue("name"), "run one");
  EXPECT_EQ(f.intValue("pair.a"), 1);
  // A reference holds the plain number that was written; 9 is also the id of the second particle.
  EXPECT_EQ(f.intValue("pair.b"), 9);

  // Units of class members reach the instance rows; the user unit is known to the definitions.
  DefineTable* size = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("box.size", &size, 0x4008), 0);
  ASSERT_NE(size->dimension, nullptr);
  // Index 1 of the dimension array carries the power of length: um is defined through m, so it is
  // 1. The time check below finds the power of seconds at index 2.
  EXPECT_FLOAT_EQ(size->dimension[1], 1.0f);
  DefineTable* time = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("time", &time, 0x4008), 0);
  EXPECT_FLOAT_EQ(time->dimension[2], 1.0f);

  // The ID reference is bound to the ID members of its class: the class's own and its instance's.
  DefineTable* ref = nullptr;
  ASSERT_GT(f.maker.defineCache->get_def("pair.b", &ref, 0x4008), 0);
  ASSERT_EQ(ref->strAttrCount, 2);
  EXPECT_STREQ(ref->strAttrs[0], "Particle.id");
  EXPECT_STREQ(ref->strAttrs[1], "particles[].id");

  // Records are indexed but not read on open; a record-only definition is not known yet.
  EXPECT_EQ(f.maker.fileStream->getRecordCount(), 3u);
  // The flag starts as true so that the false below can come only from the lookup having written
  // it.
  bool set = true;
  // The number behind the index list selects the part: 0 for the common data and 1 for the record
  // that was read.
  f.value("time", {}, 1, &set);
  EXPECT_FALSE(set);
  // An id of -1 means that the path has no definition; "note" is defined inside the third record.
  EXPECT_EQ(f.id("note"), -1);
}

TEST_F(WholeFile, RecordsByNumberAndLabel) {
  write("settings.zel", kSettings);
  // The path is kept because the error message at the end of the test begins with it.
  const std::string run = write("run.zel", kRun);
  ReaderFixture f(run);
  ASSERT_EQ(f.open(), 0) << f.message;

  // Record numbers start at 1, so 2 is the one labelled "t1".
  ASSERT_EQ(f.read(2u), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("time", {}, 1), 0.25);
  EXPECT_EQ(f.intValue("step", {}, 1), 100);
  EXPECT_EQ(f.intValue("box.nx", {}, 1), 65);
  EXPECT_DOUBLE_EQ(f.realValue("box.size", {}, 1), 2.0);
  EXPECT_EQ(f.intValue("box.nx", {}, 0), 64);  // the common part keeps its own value
  EXPECT_EQ(f.maker.controller->currentRecord, 2u);

  // Reading by label sets the same current number as reading by number: "t2" is the third record.
  ASSERT_EQ(f.read("t2"), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("time", {}, 1), 0.5);
  EXPECT_EQ(f.intValue("step", {}, 1), -200);
  bool set = true;
  f.value("box.nx", {}, 1, &set);
  EXPECT_FALSE(set);  // the previous record's values are gone
  EXPECT_EQ(f.maker.controller->currentRecord, 3u);

  // Going back to an earlier record works as well, so the reads need not follow the file order.
  ASSERT_EQ(f.read(1u), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("time", {}, 1), 0.0);
  EXPECT_EQ(f.intValue("step", {}, 1), 0);

  // The file has three records; a number past the last one gives -1 and a message that starts with
  // the file path.
  EXPECT_EQ(f.read(4u), -1);
  EXPECT_EQ(f.message, run + ": Step designation error.\n");
}

TEST_F(WholeFile, IndexedDataPaths) {
  ReaderFixture f(write("i.zel",
                        "\\begin{def}\n"
                        "v[] : int\n"
                        "s[] : { w[] : double, k : int }\n"
                        "\\end{def}\n"
                        "\\begin{data}\n"
                        "v[] : [1, 2, 3, 4]\n"
                        "s[] : [{[0.5], 1}, {[1.5, 2.5], 2}]\n"
                        "\\end{data}\n"));
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_EQ(f.intValue("v[]", {3}), 4);
  // The rows of w differ in length, one value and then two, so {1, 1} has to be found through the
  // stored row sizes: it is the third value overall, 2.5.
  EXPECT_DOUBLE_EQ(f.realValue("s[].w[]", {1, 1}), 2.5);
  EXPECT_EQ(f.intValue("s[].k", {1}), 2);
}

// The file's definitions as the unit service sees them through its cache manager.
struct DefinitionsOnly : UnitCacheAccess {
  DefineCache* defs = nullptr;
  DefineCache* getDefineCache() override { return defs; }
  // No path has a value here, so a unit that depends on a variable cannot be resolved, although
  // the definitions themselves are visible.
  bool getDataIndexNoType(int, const std::vector<unsigned>&, CacheUtilCore::CoreCacheUnionType&, bool&,
                          E_FUNCTION_OPTION) override {
    return false;
  }
};

TEST_F(WholeFile, UnitNeedingAnUndefinedValueNamesIt) {
  // Declared ahead of the fixture so that it outlives it: locals are destroyed in reverse order,
  // and the fixture's maker ends up with a unit interface built on this object.
  DefinitionsOnly access;
  ReaderFixture f(write("u.zel",
                        "\\begin{unit}\n"
                        "[cell] = {$cellSize} [m]\n"
                        "\\end{unit}\n"
                        "\\begin{def}\n"
                        "d : double [cell]\n"
                        "\\end{def}\n"));
  access.defs = f.maker.defineCache;
  // The interface is exchanged before open(), because opening the file is what reads the unit
  // block.
  delete f.maker.unitInterface;
  f.maker.unitInterface = new CacheUnitInterface(&access, f.maker.attrCache);
  // A unit that cannot be resolved does not make open() fail; the problem shows in the message
  // alone. Callers that check just the return value would miss it.
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_NE(f.message.find("No zel variable required for unit conversions:cellSize\n"), std::string::npos)
      << f.message;
  EXPECT_NE(f.message.find("Unit conversion service cannot be offered.\n"), std::string::npos) << f.message;
}

// A record read alone from its stored position holds the same values as the same record read by the grammar.
TEST_F(WholeFile, OneRecordReadAgreesWithTheGrammar) {
  // The data entries are separated in several ways: by a semicolon within a line, by a line end,
  // and by a semicolon followed by a line end. Members are given by their full paths instead of
  // braced values.
  const std::string path = write("a.zel",
                                 "\\begin{def}\n"
                                 "n : int\n"
                                 "m : int\n"
                                 "box : { nx : int, w[] : double }\n"
                                 "s[] : { w[] : double }\n"
                                 "\\end{def}\n"
                                 "\\begin{record}{\"a\"}\n"
                                 "\\begin{data}\n"
                                 "n : 3; m : 4\n"
                                 "box.nx : 5\n"
                                 "box.w[] : [0.5, 1.5];\n"
                                 "s[].w[] : [2.5, 3.5]\n"
                                 "\\end{data}\n"
                                 "\\end{record}\n");
  // Both flag values must lead to the same stored values, so the checks below are repeated for
  // each with a fresh fixture.
  for (int flag : {0, 1}) {
    ReaderFixture f(path);
    ASSERT_EQ(f.open(), 0) << f.message;
    // The parser works on the fixture's own maker, so what it stores can be read back through the
    // fixture.
    ZELParser parser(&f.maker);
    char* text = nullptr;
    f.maker.clearCache(1, false);
    // The call hands back a text that the caller releases with free(). On success it is an empty
    // string, not a null pointer.
    ASSERT_EQ(parser.read_zel_file(1u, &text, flag), 0) << text;
    EXPECT_STREQ(text, "");
    std::free(text);
    EXPECT_EQ(f.intValue("n", {}, 1), 3) << flag;
    EXPECT_EQ(f.intValue("m", {}, 1), 4) << flag;
    EXPECT_EQ(f.intValue("box.nx", {}, 1), 5) << flag;
    // Index {1} is the second element of [0.5, 1.5].
    EXPECT_DOUBLE_EQ(f.realValue("box.w[]", {1}, 1), 1.5) << flag;
    // A member path below an array level: the outer level has no cursor of its own here and reads as 0.
    EXPECT_DOUBLE_EQ(f.realValue("s[].w[]", {0, 1}, 1), 3.5) << flag;
  }
}
