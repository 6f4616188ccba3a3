// Records through the cache manager: the attached file, numbering between public and core records,
// labels, new records appended or inserted with their labels, relabelling, and the unsaved-change test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "manager_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/stream/file_stream_manager.h"

namespace {

using namespace managertest;

// A manager attached to a scratch file whose record index holds records "r1" .. "rN".
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test: the tests may run in parallel processes.
    path = scratchName("records_") + ".zel";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // manager attaches. The file is never parsed here: definitions come from load and records from
    // the helper below.
    std::ofstream(path) << "\\begin{header}\n\\end{header}\n";
    bool lock = false;
    ASSERT_TRUE(m.file(path.c_str(), lock, false, nullptr));
    load(m, {{"x", "int"}, {"c", "int"}});
  }
  void TearDown() override { std::remove(path.c_str()); }
  // Fills the record index directly, with core numbers from 1 and made-up positions, as the file
  // holds no records. The entries come first, then the count, then the record operation. Tests
  // make such a record current with showRecord, not by reading it.
  void records(unsigned n) {
    FileStreamManager* fs = m.getFileStream();
    for (unsigned k = 1; k <= n; ++k) {
      char label[16];
      std::snprintf(label, sizeof label, "r%u", k);
      fs->setRecInfo(k, label, 10 * k, 100 * k, nullptr);
    }
    fs->setRecordCount(n);
    fs->createRecordOperation();
  }
  std::vector<std::string> labels() {
    std::vector<const char*> list;
    EXPECT_TRUE(m.getRecLabel(list));
    std::vector<std::string> out;
    // A std::string must not be built from a null pointer, so a missing label becomes a visible
    // text that a comparison can report.
    for (const char* l : list) out.emplace_back(l != nullptr ? l : "(null)");
    return out;
  }
  std::string path;
  CacheManager m;
};

TEST(RecordsFresh, ANewManagerHasAnUnattachedStream) {
  CacheManager m;
  std::string name = "x";
  EXPECT_FALSE(m.getFileName(name));
  EXPECT_EQ(name, "");
  // Starts at 9 so that the 0 below proves the count was written.
  unsigned count = 9;
  EXPECT_TRUE(m.getRecNum(count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(m.getStructureCache()->currentSlot, 0);
  // Public and core numbers differ by the shift of 1: public -1 is core 0, the common part. In the
  // other direction core 0 gives -1, which as unsigned is the largest value.
  EXPECT_EQ(m.cache_record(-1), 0);
  EXPECT_EQ(m.user_record(0), static_cast<unsigned>(-1));
  EXPECT_EQ(m.get_record_shift_value(), 1);
  bool lock = false;
  // A failed attach must still leave a stream object behind, since other members go through it.
  EXPECT_FALSE(m.file("/nonexistent/dir/file.zel", lock, false, nullptr));
  EXPECT_NE(m.getFileStream(), nullptr);
  EXPECT_FALSE(m.dataChanged());
  // A second attach with a good path succeeds and keeps the save-as name. A temporary stream deletes
  // its file when closed, so it gets a scratch file.
  const std::string good = scratchName("records_fresh_") + ".zel";
  std::ofstream(good) << "\\begin{header}\n\\end{header}\n";
  EXPECT_TRUE(m.file(good.c_str(), lock, true, "copy.zel"));
  EXPECT_EQ(m.getFileStream()->SaveFileName(), "copy.zel");
  EXPECT_TRUE(m.getFileName(name));
}

TEST_F(Records, AttachedFileAndCurrentRecord) {
  std::string name;
  EXPECT_TRUE(m.getFileName(name));
  EXPECT_EQ(name, path);
  records(3);
  int pub = 7;
  const char* label = "untouched";
  // The int variable asks for the public number. The common part has no label, so the pointer
  // passed in is left alone.
  EXPECT_TRUE(m.currentRec(pub, &label));
  EXPECT_EQ(pub, -1);
  EXPECT_STREQ(label, "untouched");
  // Only the current and loaded numbers are set; nothing is parsed, so label and number come from
  // the index alone.
  showRecord(m, 2);
  unsigned core = 0;
  EXPECT_TRUE(m.currentRec(core, &label));
  EXPECT_EQ(core, 2u);
  EXPECT_STREQ(label, "r2");
  EXPECT_TRUE(m.getRecLabel(0, &label));  // public 0 is core 1
  EXPECT_STREQ(label, "r1");
  unsigned found = 0;
  EXPECT_TRUE(m.getRecFromLabel("r3", found));
  EXPECT_EQ(found, 3u);
  EXPECT_FALSE(m.getRecFromLabel("r9", found));
  EXPECT_EQ(labels(), (std::vector<std::string>{"r1", "r2", "r3"}));
}

TEST_F(Records, AppendingBeyondTheEndAddsOneRecord) {
  records(4);
  // Position 9 lies beyond the end and is cut to 5, the next free core number, so no gap of empty
  // records arises.
  ASSERT_TRUE(m.newRec(nullptr, 9u, 1, true));
  unsigned count = 0;
  m.getRecNum(count);
  EXPECT_EQ(count, 5u);
  unsigned core = 0;
  const char* label = nullptr;
  EXPECT_TRUE(m.currentRec(core, &label));
  EXPECT_EQ(core, 5u);
  // The default label uses the public number, so core 5 becomes Step 4.
  EXPECT_STREQ(label, "Step 4");
  const CacheEventController& ev = *m.getEventController();
  EXPECT_EQ(ev.loadedRecord, 5);
  EXPECT_EQ(ev.lastRecord, 5u);
  EXPECT_EQ(ev.recordModified, 1);
  EXPECT_EQ(ev.changeCounter, 1);
  // Slot 0 was in use while the common part was current; the new record's values go to slot 1.
  EXPECT_EQ(m.getStructureCache()->currentSlot, 1);
  EXPECT_TRUE(m.dataChanged());

  // The position -1 as unsigned appends, with the label given.
  ASSERT_TRUE(m.newRec("last", static_cast<unsigned>(-1), 1, true));
  EXPECT_EQ(labels(), (std::vector<std::string>{"r1", "r2", "r3", "r4", "Step 4", "last"}));
}

TEST_F(Records, SeveralNewRecordsAreLabelledByTheirNumbers) {
  records(3);
  // The new records take cores 2 to 4, labelled by their public numbers 1 to 3, and the old r2 and
  // r3 move to cores 5 and 6. The first new record becomes current.
  ASSERT_TRUE(m.newRec(nullptr, 2u, 3, true));
  EXPECT_EQ(labels(), (std::vector<std::string>{"r1", "Step 1", "Step 2", "Step 3", "r2", "r3"}));
  unsigned core = 0;
  m.currentRec(core, nullptr);
  EXPECT_EQ(core, 2u);
}

TEST_F(Records, NewRecordStartsEmptyAndTheCommonPartStays) {
  records(1);
  // Option 1 stores c in the common part, while x below goes to record 1, so the two can be told
  // apart after the new record is made.
  ASSERT_TRUE(m.setInt("c", {}, 8, 1));
  showRecord(m, 1);
  ASSERT_TRUE(m.setInt("x", {}, 5, 0));
  ASSERT_TRUE(m.newRec("fresh", 2u, 1, true));
  bool set = false;
  int v = 0;
  // Option 2 must not find x: the 5 belongs to record 1 and may not leak into the new record.
  EXPECT_FALSE(m.getInteger("x", {}, v, set, 2));
  // With option 0 a value the record lacks is taken from the common part, hence the 8.
  EXPECT_TRUE(m.getInteger("c", {}, v, set, 0));
  EXPECT_EQ(v, 8);
}

TEST_F(Records, Relabelling) {
  records(2);
  EXPECT_FALSE(m.setLabel("none"));  // only the common part is loaded
  showRecord(m, 2);
  ASSERT_TRUE(m.setLabel("renamed"));
  // Changing a label counts as an edit of the record, although no value was set.
  EXPECT_EQ(m.getEventController()->recordModified, 1);
  const char* label = nullptr;
  EXPECT_TRUE(m.getRecLabel(2u, &label));
  EXPECT_STREQ(label, "renamed");
}

TEST_F(Records, DataChangedSeesEditsAndAttributeSets) {
  records(1);
  EXPECT_FALSE(m.dataChanged());
  ASSERT_TRUE(m.setInt("c", {}, 1, 0));
  EXPECT_TRUE(m.dataChanged());
  // Clearing the flag by hand is enough to make the manager look unchanged: the value stays set,
  // so the test goes by the flags and not by comparing values.
  m.getEventController()->commonModified = 0;
  EXPECT_FALSE(m.dataChanged());
  m.getAttrCache()->dataset("header", ATTR_HOLD_ONE)->put("Comment", "a", 0);
  // The watch starts after the first put, so only the change from a to b counts as an edit.
  m.getAttrCache()->beginEditWatch();
  m.getAttrCache()->dataset("header", ATTR_HOLD_ONE)->put("Comment", "b", 0);
  EXPECT_TRUE(m.dataChanged());
}

}  // namespace

namespace {

using namespace managertest;

TEST(SaveDefinitions, WritesTheChosenSectionsOfTheDefinitionSide) {
  CacheManager m;
  const std::string out = scratchName("save_def_") + ".zel";
  // With every section switched off the call still succeeds and creates the file, which stays
  // empty.
  ASSERT_TRUE(m.saveDef(out.c_str(), 0, false, false, false));
  std::ifstream empty(out);
  EXPECT_EQ(empty.peek(), std::ifstream::traits_type::eof());
  empty.close();
  load(m, {{"x", "int"}});
  ASSERT_TRUE(m.saveDef(out.c_str(), 0, false, true, false));
  // The last argument adds to the existing file, so the definition section should now be there
  // twice.
  ASSERT_TRUE(m.saveDef(out.c_str(), 0, false, true, true));
  std::ifstream in(out);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t first = text.find("\\begin{def}");
  // Fatal, because npos + 1 wraps to 0 and the search for the second section would start over from
  // the beginning.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("\\begin{def}", first + 1), std::string::npos);  // appended a second time
  EXPECT_NE(text.find("x"), std::string::npos);
  std::remove(out.c_str());
  EXPECT_FALSE(m.saveDef("/nonexistent/dir/out.zel", 0, false, true, false));
}

}  // namespace
