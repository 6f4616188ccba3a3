// Header texts, select lists, units and help, user unit definitions, ID and KEY lookups, the
// uniqueness check and definition queries of the cache manager.
#include <gtest/gtest.h>

#include "manager_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/manager/cache_graph_sheet.h"

namespace {

using namespace managertest;
using Names = std::vector<std::string>;

// Each test gets a new manager with two Cell elements (keys k0 and k1, IDs 10 and 11), one
// definition with a unit and three GraphSheet columns, so a test may change values without
// affecting the next.
class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    load(m, {{"Cell[]", "~"},
             {"Cell[].key", "KEY"},
             {"Cell[].id", "ID"},
             {"len", "double", {0, 0}, {"m"}},
             {"GraphSheet[]", "~"},
             {"GraphSheet[].X", "int"},
             {"GraphSheet[].Y", "int"},
             {"GraphSheet[].Z", "int"}});
    // The key and ID lookups go by group name, not by path. Each group is tied here to the
    // component of its definition, so the definitions must be loaded first.
    auto* data = m.getStructureCache()->getCacheData();
    ASSERT_TRUE(data->regist("Cell", data->getComponent(def(m, "Cell[].key")->id)));
    ASSERT_TRUE(data->regist("CellId", data->getComponent(def(m, "Cell[].id")->id)));
    ASSERT_TRUE(m.setString("Cell[].key", {0}, "k0", 0));
    ASSERT_TRUE(m.setString("Cell[].key", {1}, "k1", 0));
    ASSERT_TRUE(m.setInt("Cell[].id", {0}, 10, 0));
    ASSERT_TRUE(m.setInt("Cell[].id", {1}, 11, 0));
  }
  CacheManager m;
};

TEST_F(Queries, HeaderKeysAbsentFromTheSetStayAbsent) {
  DataAttrSet* header = m.getAttrCache()->dataset("header", ATTR_HOLD_ONE);
  header->put("EngineType", "old", 0);
  header->put("Comment", "c", 0);
  // Only EngineType and Comment are in the set, so the version and project texts are dropped, yet
  // setHeader still reports success.
  EXPECT_TRUE(m.setHeader("engine", "1.0", "io", "project", "note", nullptr));
  const char *type, *version, *io, *project, *comment;
  const char* action = "untouched";
  EXPECT_TRUE(m.getHeader(&type, &version, &io, &project, &comment, nullptr));
  EXPECT_STREQ(type, "engine");
  EXPECT_STREQ(version, "");
  EXPECT_STREQ(project, "");
  EXPECT_STREQ(comment, "note");
  EXPECT_STREQ(action, "untouched");
  std::string value = "x";
  // The lookup of a single key reports an absent key with false and clears the caller's string,
  // where the whole-header lookup above returns true and hands out empty texts.
  EXPECT_FALSE(m.getHeader("ProjectName", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(m.getHeader("Comment", value));
  EXPECT_EQ(value, "note");
}

TEST_F(Queries, SelectListExpandsClassesIntoTheirKeys) {
  AttrSetTable row;
  row.key = "choice";
  row.value = "colour";
  row.strs = {"red", "Cell", "blue"};
  // Runs parallel to strs: 0 takes the text as it stands, 1 marks a class whose keys replace it.
  // Cell therefore becomes k0 and k1, in place between red and blue.
  row.ints = {0, 1, 0};
  m.getAttrCache()->put("select", row, ATTR_HOLD_APPEND);
  Names values{"stale"};
  EXPECT_TRUE(m.getSelectList("colour", values, 0));
  EXPECT_EQ(values, (Names{"red", "k0", "k1", "blue"}));
  EXPECT_FALSE(m.getSelectList("shape", values, 0));
  // The null entry must be gone afterwards: the list is replaced, not extended, and finding
  // nothing to show still counts as success.
  std::vector<DataAttrContent*> show{nullptr};
  EXPECT_TRUE(m.getShowAll(show));
  EXPECT_TRUE(show.empty());
}

TEST_F(Queries, KeyAndIdLookups) {
  Names keys;
  EXPECT_TRUE(m.getKeyList("Cell", keys, 0));
  EXPECT_EQ(keys, (Names{"k0", "k1"}));
  std::vector<int> ids;
  EXPECT_TRUE(m.getIDList("CellId", ids, 0));
  EXPECT_EQ(ids, (std::vector<int>{10, 11}));
  EXPECT_FALSE(m.getIDList("Nothing", ids, 0));
  const char* path = nullptr;
  Index index;
  EXPECT_TRUE(m.getKeyLocation("Cell", "k1", &path, index, 0));
  EXPECT_STREQ(path, "Cell[].key");
  // Braces make a one-element vector holding 1, the element k1 was stored at in SetUp. Path and
  // index together address the value.
  EXPECT_EQ(index, Index{1});
  EXPECT_FALSE(m.getKeyLocation("Cell", "k7", &path, index, 0));
  EXPECT_TRUE(m.getIDLocation("CellId", 10, &path, index, 0));
  EXPECT_STREQ(path, "Cell[].id");
  EXPECT_EQ(index, Index{0});
}

TEST_F(Queries, DuplicateKeysAreReported) {
  std::string message;
  EXPECT_TRUE(m.checkDup("Cell[].key", message));
  EXPECT_EQ(message, "");
  // The third Cell repeats the key of the first. The message names the path and the value once for
  // the pair, not once per element.
  ASSERT_TRUE(m.setString("Cell[].key", {2}, "k0", 0));
  EXPECT_FALSE(m.checkDup("Cell[].key", message));
  EXPECT_EQ(message, "Data overlaps.\nIn Cell[].key : value k0\n");
  message.clear();
  // The IDs 10 and 11 differ, so their group adds nothing and the text equals that of the single
  // path.
  EXPECT_FALSE(m.checkDup("", message));  // every group
  EXPECT_EQ(message, "Data overlaps.\nIn Cell[].key : value k0\n");
  // A path without a definition also gives false, so the result alone does not prove a duplicate.
  EXPECT_FALSE(m.checkDup("no.such", message));
}

TEST_F(Queries, DefinitionQueries) {
  EXPECT_EQ(m.getDefID("", 0x10), 0);
  // Unknown and null paths give -1 because 0 is already a valid answer, as the check before shows.
  EXPECT_EQ(m.getDefID("nothing", 0x10), -1);
  EXPECT_EQ(m.getDefID(nullptr, 0x10), -1);
  EXPECT_EQ(m.getDefID("len", 0x10), def(m, "len")->id);
  // Virtual children come first.
  m.startSheet();
  // The test itself adds only column B, while A is there without being loaded or inserted here.
  // Both must precede X, Y and Z, although those were defined earlier.
  ASSERT_TRUE(static_cast<CacheGraphSheet*>(m.getGraphSheet())->insertDef("GraphSheet[].B", "float", 5));
  std::vector<DefineTable*> children;
  EXPECT_TRUE(m.getDefChild("GraphSheet[]", children, 0x10));
  Names paths;
  for (DefineTable* d : children) paths.emplace_back(d->path);
  EXPECT_EQ(paths, (Names{"GraphSheet[].A", "GraphSheet[].B", "GraphSheet[].X", "GraphSheet[].Y",
                          "GraphSheet[].Z"}));
  // Each dimension adds 12 on top of maxStruct and maxName, plus a fixed 8: with a maxDim of 2
  // that is 32 more.
  EXPECT_EQ(m.maxAll(), m.maxStruct() + m.maxName() + 12 * m.maxDim() + 8);
}

TEST_F(Queries, UnitsAndHelpOfADefinition) {
  Names units;
  EXPECT_TRUE(m.getUnitDefault("len", units));
  EXPECT_EQ(units, Names{"m"});
  EXPECT_FALSE(m.getUnitDefault("Cell[].key", units));
  // These three refusals have different causes: no unit text, no such definition, and a class
  // where a leaf is needed.
  EXPECT_FALSE(m.changeUnit("len", "", false));
  EXPECT_FALSE(m.changeUnit("nothing", "m", false));
  EXPECT_FALSE(m.changeUnit("Cell[]", "m", false));  // not a leaf
  ASSERT_TRUE(m.changeUnit("len", "m", true));
  EXPECT_TRUE(m.changeUnit("len", "[mm]", false));  // the first bracket group, brackets dropped
  EXPECT_STREQ(def(m, "len")->getUnit(0), "mm");
  units.clear();
  EXPECT_TRUE(m.getUnitList("len", units));
  EXPECT_NE(std::find(units.begin(), units.end(), "m"), units.end());
  EXPECT_TRUE(m.setHelpMessage("len", "a length"));
  EXPECT_STREQ(def(m, "len")->getHelp(0), "a length");
  EXPECT_FALSE(m.setHelpMessage("nothing", "x"));
  double out = 0;
  // One metre is 1000 mm, so 2.0 gives 2000; the tolerance leaves room for floating-point
  // rounding.
  EXPECT_TRUE(m.convertValueByUnit("m", 2.0, "mm", out, 0));
  EXPECT_NEAR(out, 2000.0, 1e-9);
  std::string system;
  EXPECT_TRUE(m.getSystemOfUnit(system));
  EXPECT_EQ(system, "default");
  EXPECT_TRUE(m.changeAllDefUnit(""));
}

TEST_F(Queries, UserUnitDefinitionsAreNormalised) {
  std::string name = "  myft ", factor = " 0.3048 ", definition = "m";
  // The three strings are passed by reference and rewritten: outer blanks are trimmed, and the
  // name and the definition get brackets. The lookup below uses the bracketed form.
  ASSERT_TRUE(m.setUnitDefinition(name, factor, definition, false));
  EXPECT_EQ(name, "[myft]");
  EXPECT_EQ(factor, "0.3048");
  EXPECT_EQ(definition, "[m]");
  std::string f, d;
  EXPECT_TRUE(m.getUnitDefinition("[myft]", f, d));
  EXPECT_EQ(f, "0.3048");
  std::vector<CacheUnitContent> all;
  EXPECT_TRUE(m.getUnitContent(all));
  // Fatal on a mismatch, because the next check reads all[0].
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "[myft]");
  std::string empty = "  ";
  // The name holds only blanks, so trimming leaves nothing to define.
  EXPECT_FALSE(m.setUnitDefinition(empty, factor, definition, false));
  EXPECT_FALSE(m.getUnitDefinition("[none]", f, d));
}

}  // namespace
