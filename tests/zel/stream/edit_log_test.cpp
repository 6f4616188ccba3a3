// Record edit log: the current order after inserts and erases, edited originals and their
// temporary files, and the naming of temporary record files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "stream_fixture.h"
#include "zel/stream/record_edit_log.h"

namespace {
// The order as text: original numbers, I for inserted records.
std::string order(const CacheRecordWork& log) {
  std::string out;
  for (unsigned p = 0; p < log.getRecordNumber(); ++p) {
    if (!out.empty()) out += ",";
    // A negative result marks a record without an original. For example, two records inserted
    // before position 1 of five give "0,I,I,1,2,3,4".
    const int k = log.getOriginalRecord(p);
    out += k >= 0 ? std::to_string(k) : "I";
  }
  return out;
}
}  // namespace

TEST(RecordEditLog, FreshLog) {
  // Positions run from 0 to 4, so asking for the status at 5 gives 0 instead of a letter. UINT_MAX
  // stands for no changed record yet.
  CacheRecordWork log(5);
  EXPECT_EQ(log.getStatus(4), 'O');
  EXPECT_EQ(log.getStatus(5), 0);
  EXPECT_EQ(log.getRecordNumber(), 5u);
  EXPECT_FALSE(log.isAppendOnly());
  EXPECT_FALSE(log.isChanged());
  EXPECT_EQ(log.getStartChangeRecord(), UINT_MAX);
}

TEST(RecordEditLog, OrderAfterEdits) {
  struct Op {
    char kind;  // i insert, a append, e erase
    unsigned pos, n;
    bool before;
  };
  struct Row {
    const char* name;
    std::vector<Op> ops;
    const char* order;
    int start;
  };
  const Row rows[] = {
      {"append", {{'a', 0, 1, true}}, "0,1,2,3,4,I", 5},
      {"insert before", {{'i', 1, 2, true}}, "0,I,I,1,2,3,4", 1},
      {"insert after", {{'i', 1, 1, false}}, "0,1,I,2,3,4", 2},
      {"insert beyond end", {{'i', 9, 1, true}}, "0,1,2,3,4,I", 5},
      {"erase middle", {{'e', 1, 2, true}}, "0,3,4", 1},
      {"erase tail", {{'e', 3, 2, true}}, "0,1,2", 3},
      {"insert then erase it", {{'i', 2, 1, true}, {'e', 2, 1, true}}, "0,1,2,3,4", 2},
      {"erase across inserted", {{'i', 2, 1, true}, {'e', 1, 3, true}}, "0,3,4", 1},
      {"erase before change list", {{'i', 3, 1, true}, {'e', 0, 1, true}}, "1,2,I,3,4", 0},
      {"insert in front of change list", {{'e', 3, 1, true}, {'i', 1, 1, true}}, "0,I,1,2,4", 1},
      {"insert inside change list", {{'e', 1, 1, true}, {'i', 2, 1, true}}, "0,2,I,3,4", 1},
      {"erase after tail erase", {{'e', 3, 2, true}, {'e', 1, 1, true}}, "0,2", 1},
      {"erase tail then beyond", {{'e', 3, 2, true}, {'e', 2, 5, true}}, "0,1", 2},
  };
  for (const Row& row : rows) {
    // A new log for each row keeps the edits of one case out of the next; within a row the
    // positions refer to the order left by the operation before.
    CacheRecordWork log(5);
    for (const Op& op : row.ops) {
      bool ok = op.kind == 'a' ? log.appendRecord(op.n)
                : op.kind == 'i' ? log.insertRecord(op.pos, op.n, op.before)
                                 : log.eraseRecord(op.pos, op.n);
      EXPECT_TRUE(ok) << row.name;
    }
    EXPECT_EQ(order(log), row.order) << row.name;
    EXPECT_EQ(log.getFirstChangedPosition(), row.start) << row.name;
  }
}

TEST(RecordEditLog, QueriesAfterInsert) {
  CacheRecordWork log(5);
  ASSERT_TRUE(log.insertRecord(1, 2, true));
  // The order is now 0,I,I,1,2,3,4, so position 3 holds original 1. It counts as moved because
  // position and original number differ; position 0 still matches.
  EXPECT_EQ(log.getOriginalRecord(3), 1);
  EXPECT_TRUE(log.isMovedRecord(3));
  EXPECT_FALSE(log.isMovedRecord(0));
  EXPECT_TRUE(log.isEditedRecord(1));
  EXPECT_FALSE(log.isEditedRecord(3));  // inserting never marks the records after it edited
  // The new records sit in the middle and the log ends with an original, so the start of the new
  // tail is the record count, 7. In the append case below it is 5, the place of the appended
  // record.
  EXPECT_EQ(log.getStartNewRecord(), 7u);

  CacheRecordWork append(5);
  ASSERT_TRUE(append.appendRecord(1));
  EXPECT_EQ(append.getStatus(5), 'I');
  EXPECT_TRUE(append.isAppendOnly());
  EXPECT_EQ(append.getStartNewRecord(), 5u);
  // Editing an original ends the append-only state even though the order has not changed, since
  // the existing part of the file is no longer valid as it stands.
  ASSERT_TRUE(append.setEditRecord(2, "x", nullptr));
  EXPECT_FALSE(append.isAppendOnly());
}

TEST(RecordEditLog, RefusedEdits) {
  CacheRecordWork empty(0);
  EXPECT_FALSE(empty.insertRecord(1, 1, true));
  // Erasing at position 0 of an empty log succeeds with nothing to do, but position 1 is refused.
  // The insert at 3 further down fails with two records present, although the log of five
  // originals in the table above accepts an insert at 9.
  EXPECT_TRUE(empty.eraseRecord(0, 1));
  EXPECT_FALSE(empty.eraseRecord(1, 1));
  EXPECT_TRUE(empty.insertRecord(0, 2, false));
  EXPECT_EQ(empty.getRecordNumber(), 2u);
  EXPECT_FALSE(empty.insertRecord(3, 1, true));

  CacheRecordWork log(3);
  // A count of zero succeeds without marking the order as changed.
  EXPECT_TRUE(log.insertRecord(0, 0, true));
  EXPECT_FALSE(log.isRecordChanged());
  EXPECT_FALSE(log.setEditRecord(3, "x", nullptr));
  EXPECT_FALSE(log.setRecordLabel(0, nullptr));
  // Position 3 is one past the last record. The count may run over the end, but here the start may
  // not.
  EXPECT_FALSE(log.eraseRecord(3, 1));
}

TEST(RecordEditLog, LabelsAndEditedEntries) {
  CacheRecordWork log(5);
  ASSERT_TRUE(log.setEditRecord(2, "x", nullptr));
  EXPECT_EQ(log.getStartChangeRecord(), 2u);
  // Editing the content of a record is kept apart from changes to the order: the edit is seen by
  // getStartChangeRecord but not by isRecordChanged.
  EXPECT_FALSE(log.isRecordChanged());
  unsigned p = 99;
  ASSERT_TRUE(log.findRecordFromLabel("x", p));
  EXPECT_EQ(p, 2u);
  EXPECT_FALSE(log.findRecordFromLabel("y", p));

  // A relabel does not move the lowest edited position.
  ASSERT_TRUE(log.setRecordLabel(0, "zero"));
  EXPECT_EQ(log.getStartChangeRecord(), 2u);
  EXPECT_STREQ(log.getRecordLabel(0), "zero");
  EXPECT_EQ(log.getRecordLabel(1), nullptr);

  // An inserted record carries its own label.
  ASSERT_TRUE(log.insertRecord(1, 1, true));
  ASSERT_TRUE(log.setRecordLabel(1, "new"));
  ASSERT_TRUE(log.findRecordFromLabel("new", p));
  EXPECT_EQ(p, 1u);
  ASSERT_TRUE(log.findRecordFromLabel("x", p));
  EXPECT_EQ(p, 3u);
  EXPECT_EQ(log.getMaxOriginalChangedRecord(), 5);
}

TEST(RecordEditLog, ErasingDeletesTemporaryFiles) {
  TempDir dir;
  const std::string edited = dir.file("edited", "x");
  const std::string inserted = dir.file("inserted", "y");
  CacheRecordWork log(5);
  ASSERT_TRUE(log.setEditRecord(1, "e", edited.c_str()));
  ASSERT_TRUE(log.insertRecord(3, 1, true));
  log.setEditedRecordFilePath(3, inserted.c_str());
  EXPECT_STREQ(log.getEditedRecordFilePath(3), inserted.c_str());

  // The files belong to the log's entries, so erasing a record removes its file from disk. The
  // edited record sits before the erased one and keeps both its position 1 and its file.
  ASSERT_TRUE(log.eraseRecord(3, 1));
  EXPECT_FALSE(exists(inserted));
  EXPECT_TRUE(exists(edited));
  ASSERT_TRUE(log.eraseRecord(1, 1));
  EXPECT_FALSE(exists(edited));
  // The entry for the edited original goes together with its file, so no edit is left that points
  // to a missing one.
  EXPECT_EQ(log.sizeEditRecord(), 0u);
}

TEST(RecordEditLog, CommitCountsCurrentRecordsAndRemovesWorkDirectory) {
  TempDir dir;
  const std::string data = dir.file("data.zel", "");
  CacheRecordOperation edit(2);
  ASSERT_TRUE(edit.log()->appendRecord(1));
  std::string name;
  // Naming also creates the work directory and an empty file in it, which reserves the name. The
  // modes checked below leave both to the owner alone: 0700 for the directory, 0600 for the file.
  ASSERT_TRUE(edit.newRecordFileName(data.c_str(), 3, name));
  EXPECT_EQ(name, data + "tmpdir0/rec3~");
  EXPECT_TRUE(exists(name));
  struct stat info {};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((data + "tmpdir0").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The log has to be told of the path, as commit removes the files it knows of. The second name
  // below is never registered, so the test unlinks that file itself.
  edit.log()->setEditedRecordFilePath(2, name.c_str());
  // A second name for the same record does not reuse the first.
  std::string second;
  ASSERT_TRUE(edit.newRecordFileName(data.c_str(), 3, second));
  EXPECT_EQ(second, data + "tmpdir0/rec3~~");
  unlink(second.c_str());

  edit.commit();
  // Two originals and one appended record become three originals, the base for the positions of
  // the next session.
  EXPECT_EQ(edit.originalCount, 3u);
  EXPECT_FALSE(exists(name));
  EXPECT_FALSE(exists(data + "tmpdir0"));
  EXPECT_TRUE(edit.isAppendOnly());
}

TEST(RecordEditLog, WorkDirectoryGoneMakesNamingFail) {
  TempDir dir;
  const std::string data = dir.file("data.zel", "");
  CacheRecordOperation edit(1);
  std::string name;
  ASSERT_TRUE(edit.newRecordFileName(data.c_str(), 0, name));
  // The file has to go first, because rmdir removes only empty directories. The next naming call
  // then fails instead of making a new directory in place of the lost one.
  unlink(name.c_str());
  rmdir((data + "tmpdir0").c_str());
  EXPECT_FALSE(edit.newRecordFileName(data.c_str(), 0, name));
}

TEST(RecordEditLog, TemporaryNamesSkipExistingCandidates) {
  TempDir dir;
  const std::string base = dir.path + "/b";
  // A plain file is enough to block a directory name, so the next number is taken.
  dir.file("btmpdir0", "");
  std::string out;
  ASSERT_TRUE(fzel_create_extdir_name(base.c_str(), out));
  EXPECT_EQ(out, base + "tmpdir1");

  dir.file("b~", "");
  ASSERT_TRUE(fzel_create_extfile_name(base.c_str(), out));
  EXPECT_EQ(out, base + "~~");
  // All 64 candidates taken: no name is handed out rather than an existing file.
  std::string name = base;
  // The name grows by one "~" on each pass, so the loop occupies b~, b~~ and so on up to 64 marks.
  for (int i = 0; i < 64; ++i) {
    name += "~";
    std::ofstream(name).put('x');
  }
  EXPECT_FALSE(fzel_create_extfile_name(base.c_str(), out));
}
