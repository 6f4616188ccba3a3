// Saving through the cache manager: a record change keeps an edited record in its temporary file,
// the quick append of one new record, whole-file saves in place and under other names, copies, and
// the refusals that protect the open file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "manager_fixture.h"
#include "zel/stream/file_stream_manager.h"

namespace {

using namespace managertest;
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A manager on a scratch copy of the five-record file, read and showing the common part.
class Saving : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(scratchName("save_"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "data.zel").string();
    fs::copy_file(std::string(TEST_DATA_DIR) + "/manager/five_records.zel", path);
    original = slurp(path);
    open(m, path);
  }
  void TearDown() override { fs::remove_all(dir); }

  static void open(CacheManager& cm, const std::string& file, bool temporary = false, const char* saveAs = nullptr) {
    bool lock = false;
    ASSERT_TRUE(cm.file(file.c_str(), lock, temporary, saveAs));
    char* message = nullptr;
    const bool ok = cm.readFile(&message);
    std::free(message);
    ASSERT_TRUE(ok);
  }
  static bool read(CacheManager& cm, int record) {
    char* message = nullptr;
    const bool ok = cm.readRec(record, &message);
    std::free(message);
    return ok;
  }
  static int n(CacheManager& cm) {
    int v = -1;
    bool set = false;
    cm.getInteger("n", {}, v, set, 0);
    return v;
  }
  // n of a public record (-1 the common part) in a fresh manager on file.
  static int nOnDisk(const std::string& file, int record) {
    CacheManager fresh;
    open(fresh, file);
    if (!read(fresh, record)) return -999;
    return n(fresh);
  }

  // The record count of file in a fresh manager.
  static unsigned recordsOnDisk(const std::string& file) {
    CacheManager fresh;
    open(fresh, file);
    unsigned count = 0;
    fresh.getRecNum(count);
    return count;
  }

  fs::path dir;
  std::string path;
  std::string original;
  CacheManager m;
};

TEST_F(Saving, EditedRecordSurvivesARecordChange) {
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 21, 0));
  ASSERT_TRUE(m.setInt("v[]", {0}, 5, 0));
  ASSERT_TRUE(read(m, 2));
  EXPECT_EQ(m.getEventController()->recordModified, 0);
  EXPECT_EQ(n(m), 30);
  EXPECT_EQ(slurp(path), original);  // nothing reaches the file before a save
  ASSERT_TRUE(read(m, 1));
  EXPECT_EQ(n(m), 21);
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, 1), 21);
  EXPECT_EQ(nOnDisk(path, 2), 30);
}

TEST_F(Saving, ARecordThatCannotBeWrittenAwayIsNotReplaced) {
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 21, 0));
  fs::remove_all(dir);  // no place left for temporary record files
  EXPECT_THROW(read(m, 2), CoreLibraryException);
  EXPECT_EQ(m.getEventController()->currentRecord, 2u);
  EXPECT_EQ(m.getEventController()->recordModified, 1);
  EXPECT_EQ(n(m), 21);
}

TEST_F(Saving, TheCommonPartStaysInTheCacheAcrossRecordChanges) {
  ASSERT_TRUE(m.setInt("n", {}, 3, 0));
  ASSERT_TRUE(read(m, 0));
  EXPECT_EQ(m.getEventController()->commonModified, 1);
  EXPECT_EQ(n(m), 10);
  ASSERT_TRUE(read(m, -1));
  EXPECT_EQ(n(m), 3);
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, -1), 3);
}

TEST_F(Saving, OneNewRecordIsAppendedInPlace) {
  ASSERT_TRUE(m.newRec(nullptr, static_cast<unsigned>(-1), 1, true));
  ASSERT_TRUE(m.setInt("n", {}, 60, 0));
  ASSERT_TRUE(m.save());
  const std::string after = slurp(path);
  ASSERT_GT(after.size(), original.size());
  EXPECT_EQ(after.substr(0, original.size()), original);
  EXPECT_NE(after.find("Step 5"), std::string::npos);
  EXPECT_EQ(nOnDisk(path, 5), 60);
  EXPECT_EQ(nOnDisk(path, 0), 10);

  // Saving again with nothing new adds nothing.
  const std::string once = slurp(path);
  ASSERT_TRUE(m.save());
  EXPECT_EQ(slurp(path), once);
  ASSERT_TRUE(m.setInt("n", {}, 61, 0));
  ASSERT_TRUE(m.save());
  EXPECT_EQ(recordsOnDisk(path), 6u);
  EXPECT_EQ(nOnDisk(path, 5), 61);
}

TEST_F(Saving, CommonPartEditedWithARecordRewritesBothParts) {
  ASSERT_TRUE(read(m, 3));
  ASSERT_TRUE(m.setInt("n", {}, 44, 0));
  ASSERT_TRUE(m.setInt("n", {}, 2, 1));
  ASSERT_TRUE(m.save());
  EXPECT_EQ(m.getEventController()->changeCounter, 0);
  EXPECT_FALSE(m.dataChanged());
  EXPECT_EQ(nOnDisk(path, -1), 2);
  EXPECT_EQ(nOnDisk(path, 3), 44);
  EXPECT_EQ(nOnDisk(path, 4), 50);
  // The file is still open and consistent after the save.
  EXPECT_EQ(n(m), 44);
}

TEST_F(Saving, HeaderEditsAreSaved) {
  ASSERT_TRUE(read(m, 2));
  ASSERT_TRUE(m.setHeader(nullptr, nullptr, nullptr, nullptr, "edited", nullptr));
  EXPECT_TRUE(m.dataChanged());
  ASSERT_TRUE(m.save());
  CacheManager fresh;
  open(fresh, path);
  std::string comment;
  EXPECT_TRUE(fresh.getHeader("Comment", comment));
  EXPECT_EQ(comment, "edited");
  EXPECT_EQ(nOnDisk(path, 4), 50);
}

TEST_F(Saving, DeletedRecordsAreGoneAfterTheSave) {
  ASSERT_TRUE(m.deleteRec(1, 2));
  ASSERT_TRUE(m.save());
  EXPECT_EQ(recordsOnDisk(path), 3u);
  EXPECT_EQ(nOnDisk(path, 1), 40);
}

// Inserting or deleting records moves a modified current record; its edits must reach the file.
TEST_F(Saving, EditsOfAMovedRecordAreKept) {
  // A new record inserted at the current record's own number.
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 21, 0));
  ASSERT_TRUE(m.newRec("new", 2u, 1u, true));
  ASSERT_TRUE(m.setInt("n", {}, 99, 0));
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, 1), 99);
  EXPECT_EQ(nOnDisk(path, 2), 21);

  // A record deleted before the current one.
  ASSERT_TRUE(read(m, 4));  // n 40
  ASSERT_TRUE(m.setInt("n", {}, 44, 0));
  ASSERT_TRUE(m.deleteRec(1u, 1u));
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, 0), 99);
  EXPECT_EQ(nOnDisk(path, 3), 44);
}

TEST_F(Saving, NewRecordAtPositionZeroLeavesTheCommonPart) {
  ASSERT_TRUE(m.newRec(nullptr, 0u, 1u, true));
  EXPECT_EQ(m.getEventController()->currentRecord, 1u);
  const char* label = nullptr;
  ASSERT_TRUE(m.getRecLabel(1u, &label));
  EXPECT_STREQ(label, "Step 0");
  ASSERT_TRUE(m.newRec(nullptr, -1, 1u, true));  // public -1 is core 0
  EXPECT_EQ(n(m), 1);                              // the common part's value shows through
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, -1), 1);
  EXPECT_EQ(nOnDisk(path, 2), 10);
}

TEST_F(Saving, NewRecordsThatAreNotInsertedChangeNothing) {
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 21, 0));
  m.newRec(nullptr, 3u, 0u, true);  // no record to insert
  EXPECT_EQ(recordsOnDisk(path), 5u);
  unsigned count = 0;
  m.getRecNum(count);
  EXPECT_EQ(count, 5u);
  const char* label = nullptr;
  ASSERT_TRUE(m.getRecLabel(2, &label));
  EXPECT_STREQ(label, "r3");
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, 1), 21);
  EXPECT_EQ(nOnDisk(path, 2), 30);
}

TEST_F(Saving, AFailedSaveKeepsTheFileAndTheEdits) {
  // A save in binary mode either writes the new record's value or fails leaving the file and the edit
  // as they were: it never reports success while the value is missing from the file.
  m.setBinaryMode();
  ASSERT_TRUE(m.newRec(nullptr, static_cast<unsigned>(-1), 1, true));
  ASSERT_TRUE(m.setInt("n", {}, 60, 0));
  if (m.save()) {
    EXPECT_EQ(nOnDisk(path, 5), 60);
  } else {
    EXPECT_EQ(slurp(path), original);
    EXPECT_TRUE(m.dataChanged());
    EXPECT_EQ(n(m), 60);
  }
}

TEST_F(Saving, TemporaryFileSavesUnderItsSaveAsName) {
  CacheManager scratch;
  open(scratch, path, true, nullptr);
  ASSERT_TRUE(scratch.setInt("n", {}, 3, 0));
  EXPECT_FALSE(scratch.save());  // no save-as name: nothing written
  EXPECT_EQ(slurp(path), original);

  const std::string copy = (dir / "scratch.zel").string();
  fs::copy_file(path, copy);
  const std::string target = (dir / "kept.zel").string();
  CacheManager named;
  open(named, copy, true, target.c_str());
  ASSERT_TRUE(named.setInt("n", {}, 4, 0));
  ASSERT_TRUE(named.save());
  EXPECT_EQ(nOnDisk(target, -1), 4);
  EXPECT_EQ(named.getFileStream()->SaveFileName(), "");
  EXPECT_FALSE(fs::exists(copy));

  // A save-as name that is the scratch file itself keeps the saved file.
  CacheManager self;
  open(self, target, true, target.c_str());
  ASSERT_TRUE(self.setInt("n", {}, 5, 0));
  ASSERT_TRUE(self.save());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(nOnDisk(target, -1), 5);
}

TEST_F(Saving, SaveAsTheSameFileWrittenDifferentlySavesInPlace) {
  ASSERT_TRUE(m.setInt("n", {}, 8, 0));
  const std::string roundabout = (dir / "." / "data.zel").string();
  ASSERT_TRUE(m.saveAs(roundabout.c_str()));
  EXPECT_EQ(nOnDisk(path, -1), 8);
  EXPECT_FALSE(m.saveAs(nullptr));

  const std::string other = (dir / "other.zel").string();
  ASSERT_TRUE(m.setInt("n", {}, 9, 0));
  ASSERT_TRUE(m.saveAs(other.c_str()));
  EXPECT_EQ(nOnDisk(other, -1), 9);
  std::string name;
  m.getFileName(name);
  EXPECT_EQ(name, other);  // now attached to the new file
}

TEST_F(Saving, RawWriteCopiesWithoutTouchingTheOpenFile) {
  ASSERT_TRUE(m.setInt("n", {}, 6, 0));
  EXPECT_FALSE(m.saveRawWrite(path.c_str()));
  const std::string copy = (dir / "raw.zel").string();
  ASSERT_TRUE(m.saveRawWrite(copy.c_str()));
  EXPECT_EQ(nOnDisk(copy, -1), 6);
  EXPECT_EQ(slurp(path), original);
  std::string name;
  m.getFileName(name);
  EXPECT_EQ(name, path);
  EXPECT_FALSE(m.saveRawWrite(nullptr));
}

// Copies are refused, and saveAs saves in place, under every other name of the data file.
TEST_F(Saving, OtherNamesOfTheDataFileAreTheDataFile) {
  const std::string dotted = (dir / "." / "data.zel").string();
  const std::string symlink = (dir / "symlink.zel").string();
  const std::string hardlink = (dir / "hardlink.zel").string();
  fs::create_symlink(path, symlink);
  fs::create_hard_link(path, hardlink);
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 23, 0));
  for (const std::string& name : {dotted, symlink, hardlink}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(m.saveRawWrite(name.c_str()));
    EXPECT_FALSE(m.saveRec(name.c_str(), 0, 1, 1));
    EXPECT_FALSE(m.copyDef(name.c_str(), true));
    EXPECT_FALSE(m.saveDef(name.c_str(), 0, false, true, false));
    EXPECT_FALSE(m.saveDef(name.c_str(), 0, false, true, true));
    EXPECT_EQ(slurp(path), original);
  }
  ASSERT_TRUE(m.saveAs(symlink.c_str()));
  EXPECT_TRUE(fs::is_symlink(symlink));
  EXPECT_EQ(nOnDisk(path, 1), 23);
  EXPECT_EQ(nOnDisk(path, 4), 50);
}

TEST_F(Saving, CopiesOfTheDefinitionSideAndOfOneRecord) {
  EXPECT_FALSE(m.copyDef(path.c_str(), true));
  const std::string defs = (dir / "defs.zel").string();
  ASSERT_TRUE(m.copyDef(defs.c_str(), true));
  const std::string text = slurp(defs);
  EXPECT_EQ(text.find("\\begin{record}"), std::string::npos);
  EXPECT_NE(text.find("\\begin{def}"), std::string::npos);
  EXPECT_EQ(nOnDisk(defs, -1), 1);

  ASSERT_TRUE(read(m, 1));
  const std::string one = (dir / "one.zel").string();
  EXPECT_FALSE(m.saveRec(path.c_str(), 0, 1, 1));
  ASSERT_TRUE(m.saveRec(one.c_str(), 0, 1, 1));
  EXPECT_NE(slurp(one).find("20"), std::string::npos);
  EXPECT_EQ(m.getEventController()->currentRecord, 2u);
}

TEST_F(Saving, DividedRecordsReadBack) {
  m.setDivideMode(true);
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 22, 0));
  ASSERT_TRUE(m.save());
  EXPECT_NE(slurp(path).find("\\link"), std::string::npos);
  EXPECT_EQ(nOnDisk(path, 1), 22);
  EXPECT_EQ(nOnDisk(path, 4), 50);
}

TEST_F(Saving, DivideModeAndBinaryModeSwitches) {
  EXPECT_FALSE(m.isDivideMode());
  m.setDivideMode(true);
  EXPECT_TRUE(m.isDivideMode());
  EXPECT_FALSE(m.isBinaryMode());
  m.setBinaryMode();
  EXPECT_TRUE(m.isBinaryMode());
  std::string directory, file, name;
  EXPECT_TRUE(CacheManager::makeDividedRecordItem(directory, file, name, 3, path.c_str()));
  EXPECT_EQ(name, "rec00000003.zp");
}

}  // namespace

// A save of the common part alone moves the record index to the new file rather than reading the
// file again: every record's line and byte stand where a fresh read of the new file puts them,
// whether the new common part is longer or shorter and spans fewer lines (the comment in it is not
// written again), and the records read their values from there.
TEST_F(Saving, CommonPartSavedAloneMovesTheIndexToTheNewFile) {
  std::string text = original;
  text.insert(text.find("n : 1\n"), "// spelled by hand\n");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  CacheManager held;
  open(held, path);
  for (const int value : {123456789, 2}) {
    ASSERT_TRUE(held.setInt("n", {}, value, 1));
    ASSERT_TRUE(held.save());
    CacheManager fresh;
    open(fresh, path);
    const FileStreamManager* a = held.getFileStream();
    const FileStreamManager* b = fresh.getFileStream();
    ASSERT_EQ(a->getRecordCount(), b->getRecordCount());
    for (unsigned r = 1; r <= b->getRecordCount(); ++r) {
      unsigned heldLine = 0, freshLine = 0;
      std::int64_t heldAt = 0, freshAt = 0;
      ASSERT_TRUE(a->getRecInfo(r, &heldLine, &heldAt) && b->getRecInfo(r, &freshLine, &freshAt)) << r;
      EXPECT_EQ(heldLine, freshLine) << value << " record " << r;
      EXPECT_EQ(heldAt, freshAt) << value << " record " << r;
    }
    EXPECT_EQ(a->endOffset, b->endOffset);
    EXPECT_EQ(a->endLine, b->endLine);
    EXPECT_EQ(n(held), value);
    for (const int record : {4, 0}) {
      ASSERT_TRUE(read(held, record));
      EXPECT_EQ(n(held), nOnDisk(path, record)) << record;
    }
    ASSERT_TRUE(read(held, -1));
  }
  EXPECT_EQ(slurp(path).find("spelled by hand"), std::string::npos);
}
