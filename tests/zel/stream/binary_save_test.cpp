// Saving through the cache manager with records in binary form, and the files that a save replaces:
// every value must read back from the saved file, and a failed save keeps both the file and the
// edits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scratch_folder.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/record_edit_log.h"

namespace {

namespace fs = std::filesystem;
using Index = std::vector<unsigned>;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What one record holds in these tests.
struct Values {
  int n;
  double x;
  int v0;
};

class BinarySave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testscratch::Make_folder(std::string("binsave_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_");
    path = (dir / "data.zel").string();
    fs::copy_file(std::string(TEST_DATA_DIR) + "/manager/five_records.zel", path);
    open(m, path);
  }
  void TearDown() override { testscratch::Remove_folder(dir); }

  static void open(CacheManager& cm, const std::string& file) {
    bool lock = false;
    ASSERT_TRUE(cm.file(file.c_str(), lock, false, nullptr));
    char* message = nullptr;
    const bool ok = cm.readFile(&message);
    std::free(message);
    ASSERT_TRUE(ok) << file;
  }
  static bool read(CacheManager& cm, int record) {
    char* message = nullptr;
    const bool ok = cm.readRec(record, &message);
    std::free(message);
    return ok;
  }
  static bool put(CacheManager& cm, const Values& v) {
    return cm.setInt("n", {}, v.n, 0) && cm.setDouble("x", {}, v.x, 0, false) && cm.setInt("v[]", {0}, v.v0, 0);
  }
  // The values of a public record (-1 the common part) as a fresh manager reads them from file.
  static void expectOnDisk(const std::string& file, int record, const Values& want) {
    CacheManager fresh;
    open(fresh, file);
    ASSERT_TRUE(read(fresh, record)) << "record " << record;
    int n = -1, v0 = -1;
    double x = -1;
    bool set = false;
    fresh.getInteger("n", {}, n, set, 0);
    fresh.getDouble("x", {}, x, set, 0);
    fresh.getInteger("v[]", {0}, v0, set, 0);
    EXPECT_EQ(n, want.n) << "record " << record;
    EXPECT_DOUBLE_EQ(x, want.x) << "record " << record;
    EXPECT_EQ(v0, want.v0) << "record " << record;
  }
  static int nOnDisk(const std::string& file, int record) {
    CacheManager fresh;
    open(fresh, file);
    if (!read(fresh, record)) return -999;
    int n = -1;
    bool set = false;
    fresh.getInteger("n", {}, n, set, 0);
    return n;
  }
  static unsigned recordsOnDisk(const std::string& file) {
    CacheManager fresh;
    open(fresh, file);
    unsigned count = 0;
    fresh.getRecNum(count);
    return count;
  }
  // Appends one record in binary form and fills it.
  void appendRecord(const Values& v) {
    unsigned count = 0;
    m.getRecNum(count);
    ASSERT_TRUE(m.newRec(nullptr, static_cast<unsigned>(-1), 1, true));
    ASSERT_TRUE(read(m, static_cast<int>(count)));
    ASSERT_TRUE(put(m, v));
  }

  fs::path dir;
  std::string path;
  CacheManager m;
};

// Over three sessions: one appended binary record (the quick append writes the binary part's
// header first), two more appended with a record change between them, then an edit of a text
// record and of a binary record with a record change, which merges the whole file.
TEST_F(BinarySave, ValuesReadBackOverSeveralSessions) {
  m.setBinaryMode();
  appendRecord({60, 6.5, 61});
  ASSERT_TRUE(m.save());
  EXPECT_NE(slurp(path).find(std::string("\\begin{binary}", 14)), std::string::npos);
  ASSERT_EQ(recordsOnDisk(path), 6u);
  expectOnDisk(path, 5, {60, 6.5, 61});

  CacheManager second;
  open(second, path);
  ASSERT_TRUE(second.isBinaryMode());
  unsigned count = 0;
  second.getRecNum(count);
  ASSERT_EQ(count, 6u);
  ASSERT_TRUE(second.newRec(nullptr, static_cast<unsigned>(-1), 2, true));
  ASSERT_TRUE(read(second, 6));
  ASSERT_TRUE(put(second, {70, 7.5, 71}));
  ASSERT_TRUE(read(second, 7));
  ASSERT_TRUE(put(second, {80, 8.5, 81}));
  ASSERT_TRUE(read(second, 6));  // the record left is kept in its temporary file
  ASSERT_TRUE(second.save());
  ASSERT_EQ(recordsOnDisk(path), 8u);

  CacheManager third;
  open(third, path);
  ASSERT_TRUE(read(third, 0));
  ASSERT_TRUE(third.setInt("n", {}, 11, 0));
  ASSERT_TRUE(read(third, 6));
  ASSERT_TRUE(put(third, {77, 7.25, 78}));
  ASSERT_TRUE(read(third, 1));
  ASSERT_TRUE(read(third, 6));  // the modified binary record comes back from its temporary file
  int n = -1;
  bool set = false;
  third.getInteger("n", {}, n, set, 0);
  EXPECT_EQ(n, 77);
  ASSERT_TRUE(third.save());

  ASSERT_EQ(recordsOnDisk(path), 8u);
  EXPECT_EQ(nOnDisk(path, 0), 11);
  EXPECT_EQ(nOnDisk(path, 1), 20);
  EXPECT_EQ(nOnDisk(path, 4), 50);
  expectOnDisk(path, 5, {60, 6.5, 61});
  expectOnDisk(path, 6, {77, 7.25, 78});
  expectOnDisk(path, 7, {80, 8.5, 81});
}

// Saves in one session: the quick append of the first binary record, then a merge of the file that
// now holds the binary part.
TEST_F(BinarySave, AMergeAfterTheQuickAppendInOneSession) {
  m.setBinaryMode();
  appendRecord({60, 6.5, 61});
  ASSERT_TRUE(m.save());
  ASSERT_TRUE(read(m, 0));
  ASSERT_TRUE(m.setInt("n", {}, 11, 0));
  ASSERT_TRUE(read(m, 5));
  ASSERT_TRUE(put(m, {66, 6.25, 67}));
  ASSERT_TRUE(m.save());
  ASSERT_EQ(recordsOnDisk(path), 6u);
  EXPECT_EQ(nOnDisk(path, 0), 11);
  expectOnDisk(path, 5, {66, 6.25, 67});
  appendRecord({70, 7.5, 71});
  ASSERT_TRUE(m.save());
  ASSERT_EQ(recordsOnDisk(path), 7u);
  expectOnDisk(path, 5, {66, 6.25, 67});
  expectOnDisk(path, 6, {70, 7.5, 71});
}

// New binary records that were never filled are saved as empty records, as text records are.
TEST_F(BinarySave, NewRecordsNeverFilledAreSavedEmpty) {
  m.setBinaryMode();
  ASSERT_TRUE(m.newRec(nullptr, static_cast<unsigned>(-1), 3, true));
  ASSERT_TRUE(read(m, 6));
  ASSERT_TRUE(put(m, {70, 7.5, 71}));
  ASSERT_TRUE(m.save());
  ASSERT_EQ(recordsOnDisk(path), 8u);
  expectOnDisk(path, 6, {70, 7.5, 71});
  // An empty record holds no n of its own: the common part's shows through.
  EXPECT_EQ(nOnDisk(path, 5), 1);
  EXPECT_EQ(nOnDisk(path, 7), 1);
}

// A save that cannot complete leaves the file as it was and the edits in the cache; the next save
// that can complete writes them.
TEST_F(BinarySave, AFailedSaveKeepsTheFileAndTheEdits) {
  m.setBinaryMode();
  appendRecord({60, 6.5, 61});
  appendRecord({70, 7.5, 71});
  const std::string before = slurp(path);
  const std::string missing = (dir / "no_such_dir" / "copy.zel").string();
  EXPECT_FALSE(m.saveAs(missing.c_str()));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(slurp(path), before);
  EXPECT_TRUE(m.dataChanged());

  ASSERT_TRUE(m.save());
  ASSERT_EQ(recordsOnDisk(path), 7u);
  expectOnDisk(path, 5, {60, 6.5, 61});
  expectOnDisk(path, 6, {70, 7.5, 71});
}

// An edited binary record whose temporary file has gone fails the save: its old block must not
// take the place of the edits.
TEST_F(BinarySave, AnEditedBinaryRecordThatCannotBeCopiedFailsTheSave) {
  m.setBinaryMode();
  appendRecord({60, 6.5, 61});
  ASSERT_TRUE(m.save());
  CacheManager second;
  open(second, path);
  ASSERT_TRUE(read(second, 0));
  ASSERT_TRUE(second.setInt("n", {}, 11, 0));
  ASSERT_TRUE(read(second, 5));
  ASSERT_TRUE(put(second, {66, 6.25, 67}));
  ASSERT_TRUE(read(second, 0));
  const char* kept = second.getFileStream()->getRecordOperation()->work->getEditedRecordFilePath(5);
  ASSERT_NE(kept, nullptr);
  const std::string before = slurp(path);
  fs::remove(kept);
  EXPECT_FALSE(second.save());
  EXPECT_EQ(slurp(path), before);
  EXPECT_TRUE(second.dataChanged());
}

// In divided mode a record whose own file cannot be written fails the save: the file would
// otherwise link to a record file that does not exist.
TEST_F(BinarySave, ADividedRecordThatCannotBeWrittenFailsTheSave) {
  m.setDivideMode(true);
  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 21, 0));
  {
    std::ofstream(path + ".directory") << "in the way\n";  // no directory can be made there
  }
  const std::string before = slurp(path);
  EXPECT_FALSE(m.save());
  EXPECT_EQ(slurp(path), before);
  EXPECT_TRUE(m.dataChanged());

  fs::remove(path + ".directory");
  ASSERT_TRUE(m.save());
  EXPECT_EQ(nOnDisk(path, 1), 21);
  EXPECT_EQ(nOnDisk(path, 2), 30);
}

// Quotes in a header value and in the merged file read back as they were set.
TEST_F(BinarySave, QuotesInTheHeaderReadBack) {
  ASSERT_TRUE(m.setHeader(nullptr, nullptr, nullptr, nullptr, "say \"hi\", it's", nullptr));
  ASSERT_TRUE(m.save());
  CacheManager fresh;
  open(fresh, path);
  std::string comment;
  ASSERT_TRUE(fresh.getHeader("Comment", comment));
  EXPECT_EQ(comment, "say \"hi\", it's");
}

// Save-as over an existing file replaces it whole, with that file's permission bits; a failed
// save-as leaves the existing file as it was and no stray temporary file beside it.
TEST_F(BinarySave, SaveAsReplacesAnExistingFileWhole) {
  const std::string target = (dir / "target.zel").string();
  {
    std::ofstream(target) << "kept\n";
  }
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  ASSERT_TRUE(read(m, 1));
  ASSERT_TRUE(m.setInt("n", {}, 21, 0));
  // A definition-only copy goes through the same replacement.
  ASSERT_TRUE(m.copyDef(target.c_str(), false));
  EXPECT_EQ(slurp(target).find("kept"), std::string::npos);
  EXPECT_EQ(recordsOnDisk(target), 0u);

  ASSERT_TRUE(m.saveAs(target.c_str()));
  EXPECT_EQ(nOnDisk(target, 0), 10);
  EXPECT_EQ(nOnDisk(target, 1), 21);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
  }
}

}  // namespace
