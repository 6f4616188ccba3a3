// Divided records: record-file names, and the save plan's copies, moves and deletions.
#include <gtest/gtest.h>

#include "stream_fixture.h"
#include "zel/stream/divided_records.h"
#include "zel/stream/record_edit_log.h"
#include "zel/stream/record_index.h"

TEST(DividedRecords, FileNames) {
  struct Row {
    int i;
    const char* name;
  };
  // Indexes 0 and 1 both give the plain name. From 2 on, the rows fit the decimal digits of the
  // index less 2, written as letters with A for 0: 4 gives 2 and so C, 12 gives 10 and so BA.
  const Row rows[] = {{0, "rec00000012.zp"}, {1, "rec00000012.zp"}, {2, "rec00000012A.zp"},
                      {3, "rec00000012B.zp"}, {4, "rec00000012C.zp"}, {12, "rec00000012BA.zp"}};
  for (const Row& row : rows) {
    std::string out;
    fcache_record_divide_filename(out, 12, row.i);
    EXPECT_EQ(out, row.name) << row.i;
  }
  TempDir dir;
  std::string name;
  ASSERT_TRUE(fcache_make_record_divide_filename(name, dir.path.c_str(), 12, true));
  EXPECT_EQ(name, "rec00000012.zp");
  // From here the files on disk drive the result: with the last argument true, the first name not
  // yet taken is chosen. With false the plain name comes back even though that file exists.
  dir.file("rec00000012.zp", "");
  dir.file("rec00000012A.zp", "");
  ASSERT_TRUE(fcache_make_record_divide_filename(name, dir.path.c_str(), 12, true));
  EXPECT_EQ(name, "rec00000012B.zp");
  dir.file("rec00000012B.zp", "");
  ASSERT_TRUE(fcache_make_record_divide_filename(name, dir.path.c_str(), 12, true));
  EXPECT_EQ(name, "rec00000012C.zp");
  ASSERT_TRUE(fcache_make_record_divide_filename(name, dir.path.c_str(), 12, false));
  EXPECT_EQ(name, "rec00000012.zp");

  // The preset text shows that a refused call leaves the output string alone.
  std::string out = "kept";
  EXPECT_FALSE(fcache_make_output_directory("", "directory", out));
  EXPECT_EQ(out, "kept");
  ASSERT_TRUE(fcache_make_output_directory("a.zel", "directory", out));
  EXPECT_EQ(out, "a.zel.directory");
}

// Five divided records in data.zel.directory.
struct DividedFixture {
  DividedFixture() : edit(5) {
    data = dir.file("data.zel", "");
    std::filesystem::create_directory(data + ".directory");
    index.setDividedRecord(true);
    // Records count from 1 in the index and in the file names, while positions in the edit log
    // count from 0. The tests below have to convert: position 2 in the log is record 3 here.
    // Label, file name and file content all carry the record's number, so a mix-up shows.
    for (unsigned r = 1; r <= 5; ++r) {
      std::string name;
      fcache_record_divide_filename(name, r, 0);
      dir.file("data.zel.directory/" + name, std::string("record ") + std::to_string(r));
      index.setRec(r, (std::string("L") + std::to_string(r)).c_str(), r, r, name.c_str(), false);
    }
  }
  std::string recFile(unsigned r) const {
    std::string name;
    fcache_record_divide_filename(name, r, 0);
    return data + ".directory/" + name;
  }
  TempDir dir;
  std::string data;
  REC_LABELPOS_DATA index;
  CacheRecordOperation edit;
};

TEST(DividedRecords, InPlaceEraseMovesLaterRecords) {
  DividedFixture f;
  ASSERT_TRUE(f.edit.log()->eraseRecord(2, 1));  // core record 3
  CacheDividedRecordOperation plan(&f.edit, &f.index);
  plan.setSourceOutputFile(true, f.data.c_str(), f.data.c_str());
  plan.makeDivideRecordData();

  // Records 1 and 2 lie before the erased one and keep their files, so the plan has no entry for
  // them. Record 4 becomes record 3 and record 5 becomes record 4.
  EXPECT_EQ(plan.getDivideRecord(1), nullptr);
  EXPECT_EQ(plan.getDivideRecord(2), nullptr);
  CacheDivideRecordData* third = plan.getDivideRecord(3);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->isMoveFile());
  EXPECT_EQ(std::string(third->getSourceFilePath()), f.recFile(4));
  EXPECT_STREQ(third->getFileName(), "rec00000003A.zp");  // rec00000003.zp still exists
  EXPECT_STREQ(third->getLabel(), "L4");
  ASSERT_NE(plan.getDivideRecord(4), nullptr);
  // The list holds just the erased record's file at this point. The sources of the moves are not
  // in it, though they disappear with deleteFiles below.
  ASSERT_EQ(plan.sizeDeleteFile(), 1u);
  EXPECT_EQ(plan.deleteList()[0], f.recFile(3));

  EXPECT_TRUE(plan.executeFileOperation(3));
  // The old data file links to the moved file until the save is done: it goes only with the deletions.
  EXPECT_TRUE(exists(f.recFile(4)));
  EXPECT_EQ(slurp(f.data + ".directory/rec00000003A.zp"), "record 4");
  EXPECT_TRUE(plan.executeRemainingFileOperation());
  EXPECT_TRUE(plan.deleteFiles());
  EXPECT_FALSE(exists(f.recFile(3)));
  EXPECT_FALSE(exists(f.recFile(4)));
  EXPECT_TRUE(exists(f.recFile(1)));
}

TEST(DividedRecords, SaveToAnotherFileCopiesEveryRecord) {
  DividedFixture f;
  const std::string temp = f.dir.file("edited2", "new text of 2");
  // The edit replaces the content of record 2 (position 1) with a temporary file and gives no
  // label, so the plan has to look the label up elsewhere.
  ASSERT_TRUE(f.edit.log()->setEditRecord(1, nullptr, temp.c_str()));
  const std::string out = f.dir.path + "/copy.zel";
  CacheDividedRecordOperation plan(&f.edit, &f.index);
  // The first argument says whether the save goes to its own source file. With false, records that
  // did not change are planned as well, because the new file needs a full directory of its own,
  // and nothing is deleted from the source.
  plan.setSourceOutputFile(false, f.data.c_str(), out.c_str());
  plan.makeDivideRecordData();
  ASSERT_EQ(plan.sizeDividedRecord(), 5u);
  EXPECT_STREQ(plan.getDivideRecord(1)->getFileName(), "rec00000001.zp");
  // The entry must be a copy: a move would take the temporary file away from the edit log, which
  // still refers to it.
  EXPECT_FALSE(plan.getDivideRecord(2)->isMoveFile());
  EXPECT_STREQ(plan.getDivideRecord(2)->getLabel(), "L2");  // taken from the index
  EXPECT_EQ(plan.sizeDeleteFile(), 0u);
  EXPECT_TRUE(plan.executeRemainingFileOperation());
  EXPECT_EQ(slurp(out + ".directory/rec00000002.zp"), "new text of 2");
  EXPECT_EQ(slurp(out + ".directory/rec00000005.zp"), "record 5");
  EXPECT_TRUE(exists(temp));  // the edit log keeps its temporary files
}

TEST(DividedRecords, PlanPiecesAndDirectoryRemoval) {
  DividedFixture f;
  CacheDividedRecordOperation plan(&f.edit, &f.index);
  plan.setSourceOutputFile(true, f.data.c_str(), f.data.c_str());
  // Record number 0 is not a valid record, so the entry is dropped: the plan stays empty and has
  // no start record, shown as -1.
  plan.addDivideFile(0, "a", "b", nullptr, false);
  EXPECT_EQ(plan.sizeDividedRecord(), 0u);
  EXPECT_EQ(plan.startDevidedRecord(), -1);
  std::string out;
  // A link that already has a folder part is returned as it is, while a bare file name is placed
  // in the directory of the source data file.
  ASSERT_TRUE(plan.makeSourceFilePath("sub/rec00000001.zp", out));
  EXPECT_EQ(out, "sub/rec00000001.zp");
  ASSERT_TRUE(plan.makeSourceFilePath("rec00000001.zp", out));
  EXPECT_EQ(out, f.recFile(1));
  // The result is relative, without the folder of the data file, which is the form a link beside
  // that file can use.
  ASSERT_TRUE(plan.getDirectoryFile(out, "x.zp", nullptr));
  EXPECT_EQ(out, "data.zel.directory/x.zp");
  plan.setRecordLinkFileWithDirectory(4);
  // The later, higher number does not displace the 4 set before.
  plan.setRecordLinkFileWithDirectory(6);
  EXPECT_EQ(plan.getStartLinkFileWithDirectory(), 4);

  // The directory goes only when the plan is empty and the last file is deleted.
  for (unsigned r = 1; r <= 5; ++r) plan.addDeleteFilePath(f.recFile(r).c_str());
  // An empty path is ignored, so the count stays at five.
  plan.addDeleteFilePath("");
  EXPECT_EQ(plan.sizeDeleteFile(), 5u);
  EXPECT_TRUE(plan.deleteFiles());
  EXPECT_FALSE(exists(f.data + ".directory"));
}

TEST(DividedRecords, PlannedEntriesKeepTheDirectory) {
  DividedFixture f;
  CacheDividedRecordOperation plan(&f.edit, &f.index);
  plan.setSourceOutputFile(true, f.data.c_str(), f.data.c_str());
  // Record 1 stays in the plan and its file is not on the delete list, so the directory is still
  // needed when the other four files have gone. Source and target of this entry are the same path.
  plan.addDivideFile(1, f.recFile(1).c_str(), "rec00000001.zp", nullptr, false);
  for (unsigned r = 2; r <= 5; ++r) plan.addDeleteFilePath(f.recFile(r).c_str());
  EXPECT_TRUE(plan.deleteFiles());
  EXPECT_TRUE(exists(f.data + ".directory"));
  // Copying a record file onto itself leaves it intact.
  EXPECT_TRUE(plan.executeFileOperation(1));
  EXPECT_EQ(slurp(f.recFile(1)), "record 1");
}
