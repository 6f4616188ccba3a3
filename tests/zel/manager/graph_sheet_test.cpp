// Graph sheet: its fixed definitions, column names, the column-name check and column edits, which
// take effect only while the sheet is active.
#include "zel/manager/cache_graph_sheet.h"

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace {

// Returns the paths in the order the sheet lists them, root before columns, so callers can check
// column positions as well as names.
std::vector<std::string> sheetPaths(CacheGraphSheet& sheet) {
  std::vector<DefineTable*> all;
  sheet.get_all(all, 0x10);
  std::vector<std::string> out;
  for (DefineTable* d : all) out.emplace_back(d->path);
  return out;
}

TEST(GraphSheet, ANewManagerHasTheRootAndColumnA) {
  CacheManager m;
  // The cast is unchecked: it holds only while the manager's sheet really is a CacheGraphSheet.
  auto& sheet = static_cast<CacheGraphSheet&>(*m.getGraphSheet());
  EXPECT_TRUE(sheetPaths(sheet).empty());  // inactive: reads as empty
  m.startSheet();
  EXPECT_EQ(sheetPaths(sheet), (std::vector<std::string>{"GraphSheet[]", "GraphSheet[].A"}));
  E_DATA_TYPE kind = E_TYPE_NONE;
  const char* name = nullptr;
  int depth = -1;
  ASSERT_TRUE(m.getType("GraphSheet[].A", kind, &name, &depth, 0x10));
  EXPECT_EQ(kind, E_TYPE_FLOAT);
  EXPECT_EQ(depth, 1);
}

TEST(GraphSheet, ColumnNames) {
  struct Case {
    int number;
    bool ok;
    const char* name;
  };
  // Numbers up to 0 give the root and 1 to 26 give the letters A to Z. 27 is refused and must
  // leave the output string untouched, which the "unchanged" preset shows.
  for (const Case& c : {Case{-3, true, "GraphSheet[]"}, Case{0, true, "GraphSheet[]"}, Case{1, true, "GraphSheet[].A"},
                        Case{26, true, "GraphSheet[].Z"}, Case{27, false, "unchanged"}}) {
    std::string name = "unchanged";
    EXPECT_EQ(CacheGraphSheet::createDefName(c.number, name), c.ok) << c.number;
    EXPECT_EQ(name, c.name) << c.number;
  }
}

TEST(GraphSheet, ColumnEditsWhileActive) {
  CacheGraphSheet sheet;
  EXPECT_FALSE(sheet.replaceDef("GraphSheet[].B", "float", 1));  // inactive
  DefineTable* t = nullptr;
  EXPECT_FALSE(sheet.getDefSequence(0, &t));
  // No manager is involved here, so the test sets the flags itself to make the sheet active.
  sheet.started = sheet.active = 1;
  // Sequence numbers count columns only: 0 is column A, although the root comes first in the full
  // list.
  EXPECT_TRUE(sheet.getDefSequence(0, &t));
  EXPECT_STREQ(t->path, "GraphSheet[].A");
  EXPECT_FALSE(sheet.getDefSequence(1, &t));

  // The second argument is the column that wants the name; a name clashes only when another column
  // holds it.
  EXPECT_TRUE(sheet.checkDef("GraphSheet[].A", 0));   // its own column
  EXPECT_FALSE(sheet.checkDef("GraphSheet[].A", 1));  // taken by column 0
  EXPECT_TRUE(sheet.checkDef("GraphSheet[].B", 3));

  EXPECT_TRUE(sheet.replaceDef("GraphSheet[].C", "float", 5));  // appended as column 1
  EXPECT_TRUE(sheet.insertDef("GraphSheet[].B", "float", 1));   // before column 1
  EXPECT_TRUE(sheet.replaceDef("GraphSheet[].D", "int", 0));    // replaces column A
  // B is column 1 by now, so column 0 cannot take its name, and the refused call leaves the list
  // as it was.
  EXPECT_FALSE(sheet.replaceDef("GraphSheet[].B", "float", 0));
  // The columns went from A to A, C, then A, B, C, and finally D, B, C.
  EXPECT_EQ(sheetPaths(sheet), (std::vector<std::string>{"GraphSheet[]", "GraphSheet[].D", "GraphSheet[].B",
                                                          "GraphSheet[].C"}));
}

}  // namespace
