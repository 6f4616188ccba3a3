// File stream manager: attaching the data file, times and access, streams, includes, labels and
// positions in the current order of records, divided and binary switches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include "stream_fixture.h"
#include "zel/stream/divided_records.h"
#include "zel/stream/file_stream_manager.h"

namespace {
void setTime(const std::string& path, time_t t) {
  utimbuf times{t, t};
  utime(path.c_str(), &times);
}

// A manager on a file with records 1..n labelled r1..rn, as the reader leaves it.
void parsed(FileStreamManager& fsm, unsigned n) {
  for (unsigned r = 1; r <= n; ++r) fsm.setRecInfo(r, (std::string("r") + std::to_string(r)).c_str(), r * 10, r * 100, nullptr);
  fsm.callAtEndOfFirstParse();
}
}  // namespace

// Any change of the time, to the nanosecond, or of the size counts; the time alone within two
// seconds is no change for timeCompare.
TEST(FileStreamManager, ChangedOnDisk) {
  TempDir dir;
  const std::string data = dir.file("data.zel", "x");
  FileStreamManager fsm(false);
  const timespec noted[2] = {{1000000, 0}, {1000000, 0}};
  struct Row {
    const char* what;
    bool touched;      // the times are set to time
    timespec time;
    const char* text;  // the file's new text, or null
    bool changed;
  };
  // A rewrite with the old modification time put back (as cp -p, tar or rsync -t leave it) still
  // moves the status-change time: it is a change.
  for (Row row : {Row{"nothing", false, {}, nullptr, false}, Row{"a nanosecond", true, {1000000, 1}, nullptr, true},
                  Row{"a second", true, {1000001, 0}, nullptr, true}, Row{"appended", true, {1000000, 0}, "xy", true},
                  Row{"cut", true, {1000000, 0}, "", true}, Row{"rewritten, time put back", true, {1000000, 0}, "z", true},
                  Row{"times set again", true, {1000000, 0}, nullptr, true}}) {
    dir.file("data.zel", "x");
    ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), noted, 0), 0);
    ASSERT_TRUE(fsm.setFile(data.c_str(), 0));
    EXPECT_FALSE(fsm.changedOnDisk()) << row.what;
    // The status-change time moves on in steps of the file system's clock.
    struct timespec pause {0, 20'000'000};
    nanosleep(&pause, nullptr);
    if (row.text != nullptr) dir.file("data.zel", row.text);
    const timespec times[2] = {row.time, row.time};
    if (row.touched) {
      ASSERT_EQ(utimensat(AT_FDCWD, data.c_str(), times, 0), 0);
    }
    EXPECT_EQ(fsm.changedOnDisk(), row.changed) << row.what;
    EXPECT_EQ(fsm.timeCompare(nullptr), 0) << row.what;
  }
  fsm.file.modified = 0;
  dir.file("data.zel", "xyz");
  EXPECT_FALSE(fsm.changedOnDisk());
}

TEST(FileStreamManager, AttachAndTimes) {
  TempDir dir;
  const std::string data = dir.file("data.zel", "x");
  FileStreamManager fsm(false);
  EXPECT_EQ(fsm.timeCompare(nullptr), -1);
  setTime(data, 1000000);
  ASSERT_TRUE(fsm.setFile(data.c_str(), 0));
  EXPECT_EQ(fsm.file.access, 1);
  EXPECT_EQ(fsm.file.modified, 1000000);
  EXPECT_TRUE(fsm.lock());
  struct Row {
    time_t moved;
    int expected;
  };
  for (Row row : {Row{2, 0}, Row{-2, 0}, Row{3, 1}, Row{-3, 1}, Row{0, 0}}) {
    setTime(data, 1000000 + row.moved);
    EXPECT_EQ(fsm.timeCompare(nullptr), row.expected) << row.moved;
  }
  fsm.file.modified = 0;
  EXPECT_EQ(fsm.timeCompare(nullptr), 0);
  EXPECT_EQ(fsm.timeCompare((dir.path + "/missing").c_str()), -1);

  chmod(data.c_str(), 0444);
  if (geteuid() != 0) {
    ASSERT_TRUE(fsm.setFile(nullptr, 1));
    EXPECT_EQ(fsm.file.access, 0);
    EXPECT_FALSE(fsm.lock());
  }
  // A missing file changes nothing but the path.
  EXPECT_FALSE(fsm.setFile((dir.path + "/missing").c_str(), 0));
  EXPECT_EQ(std::string(fsm.getFile()), dir.path + "/missing");
  EXPECT_STREQ(fsm.getOutputFile(), fsm.getFile());
  fsm.setOutputFile("out.zel");
  EXPECT_STREQ(fsm.getOutputFile(), "out.zel");
}

TEST(FileStreamManager, TemporaryDataFileIsDeleted) {
  TempDir dir;
  const std::string data = dir.file("temp.zel", "x");
  {
    FileStreamManager fsm(true);
    ASSERT_TRUE(fsm.setFile(data.c_str(), 0));
    EXPECT_EQ(fsm.temporaryPath, data);
  }
  EXPECT_FALSE(exists(data));
  const std::string kept = dir.file("kept.zel", "x");
  {
    FileStreamManager fsm(true);
    fsm.setFile(kept.c_str(), 0);
    fsm.releaseTemporary();
  }
  EXPECT_TRUE(exists(kept));
}

TEST(FileStreamManager, OpenFile) {
  TempDir dir;
  const std::string data = dir.file("data.zel", "line\n");
  FileStreamManager fsm(data.c_str());
  // Without a path the data file is opened with the default mode whatever is asked.
  ASSERT_TRUE(fsm.openFile(nullptr, 14));
  EXPECT_TRUE(fsm.good());
  std::string line;
  std::getline(*fsm.getStream(), line);
  EXPECT_EQ(line, "line");
  EXPECT_STREQ(fsm.getOpenedFile(), data.c_str());

  // A missing file: false, the old stream stays, the path has moved.
  const std::string missing = dir.path + "/missing.zel";
  EXPECT_FALSE(fsm.openFile(missing.c_str(), 12));
  EXPECT_TRUE(fsm.good());
  EXPECT_EQ(std::string(fsm.getFile()), missing);

  // An invalid code: false with the old stream already closed.
  EXPECT_FALSE(fsm.openFile(data.c_str(), 5));
  EXPECT_FALSE(fsm.good());

  const std::string other = dir.file("other.zel", "o");
  ASSERT_TRUE(fsm.openTempFile(other.c_str(), 0));
  EXPECT_EQ(std::string(fsm.getFile()), data);
  EXPECT_STREQ(fsm.getOpenedFile(), other.c_str());
}

TEST(FileStreamManager, IncludeFiles) {
  FileStreamManager fsm(false);
  EXPECT_EQ(fsm.getLastIncludeFile(), nullptr);
  EXPECT_EQ(fsm.setIncludeFile(""), -1);
  EXPECT_EQ(fsm.setIncludeFile(nullptr), -1);
  EXPECT_EQ(fsm.setIncludeFile("a.zel"), 1);
  EXPECT_EQ(fsm.setIncludeFile("b.zel"), 2);
  EXPECT_STREQ(fsm.getLastIncludeFile(), "b.zel");
  std::vector<std::string> out{"x"};
  EXPECT_EQ(fsm.getIncludeFiles(out), 2);
  EXPECT_EQ(out[0], "a.zel");
}

TEST(FileStreamManager, LabelsInTheCurrentOrder) {
  FileStreamManager fsm(false);
  parsed(fsm, 3);
  EXPECT_EQ(fsm.getRecordCount(), 3u);
  CacheRecordWork* log = fsm.getRecordOperation()->log();
  ASSERT_TRUE(log->insertRecord(1, 1, true));  // order r1, new, r2, r3
  ASSERT_TRUE(log->setRecordLabel(1, "fresh"));

  unsigned n = 0;
  unsigned line = 9;
  std::int64_t offset = 9;
  ASSERT_TRUE(fsm.getRecInfo("fresh", &n, &line, &offset));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(offset, 0);
  ASSERT_TRUE(fsm.getRecInfo("r2", &n, &line, &offset));
  EXPECT_EQ(n, 2u);  // the index's own number
  EXPECT_EQ(line, 20u);
  EXPECT_FALSE(fsm.getRecInfo("none", &n, &line, &offset));

  const char* label = nullptr;
  ASSERT_TRUE(fsm.getRecInfoExtend(3, &label));
  EXPECT_STREQ(label, "r2");
  ASSERT_TRUE(fsm.getRecInfoExtend(2, &label));
  EXPECT_STREQ(label, "fresh");
  ASSERT_TRUE(fsm.getRecInfoExtend(1, &label));
  EXPECT_STREQ(label, "r1");

  std::vector<const char*> labels;
  ASSERT_TRUE(fsm.getRecLabelExtend(labels));
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_STREQ(labels[0], "r1");
  EXPECT_STREQ(labels[1], "fresh");
  EXPECT_STREQ(labels[2], "r2");
  EXPECT_STREQ(labels[3], "r3");

  // With pending changes a relabel goes into the log.
  ASSERT_TRUE(fsm.editRecLabelExtend(4, "third"));
  ASSERT_TRUE(fsm.getRecLabelExtend(labels));
  EXPECT_STREQ(labels[3], "third");
  ASSERT_TRUE(fsm.getRecInfoExtend(4, &label));
  EXPECT_STREQ(label, "third");
}

TEST(FileStreamManager, RelabelWithoutChanges) {
  FileStreamManager fsm(false);
  parsed(fsm, 2);
  EXPECT_FALSE(fsm.editRecLabel(0, "x"));
  EXPECT_FALSE(fsm.editRecLabel(3, "x"));
  ASSERT_TRUE(fsm.editRecLabelExtend(2, "two"));
  unsigned line = 1;
  std::int64_t offset = 1;
  const char* label = nullptr;
  ASSERT_TRUE(fsm.getRecInfo(2, &label, &line, &offset));
  EXPECT_STREQ(label, "two");
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(offset, 0);
  EXPECT_FALSE(fsm.editRecLabelExtend(3, "x"));
}

TEST(FileStreamManager, AppendBookkeepingAndQuickAppend) {
  FileStreamManager fsm(false);
  parsed(fsm, 2);
  EXPECT_TRUE(fsm.appendRecInfo(3, "r3", 40, 400, 5, 60, nullptr));
  EXPECT_EQ(fsm.endLine, 45u);
  EXPECT_EQ(fsm.endOffset, 460);
  EXPECT_FALSE(fsm.quickOutputAppendRecord());
  fsm.getRecordOperation()->log()->appendRecord(1);
  EXPECT_TRUE(fsm.quickOutputAppendRecord());
  fsm.getRecordOperation()->log()->appendRecord(1);
  EXPECT_FALSE(fsm.quickOutputAppendRecord());
}

TEST(FileStreamManager, DividedAndBinarySwitches) {
  FileStreamManager fsm(false);
  parsed(fsm, 3);
  fsm.getRecordOperation()->log()->eraseRecord(0, 1);
  fsm.setDividedRecord(true);
  EXPECT_FALSE(fsm.isDividedRecord());
  fsm.createRecordOperation();
  fsm.setDividedRecord(true);
  EXPECT_TRUE(fsm.isDividedRecord());
  EXPECT_EQ(fsm.makeDividedRecord(true, "x"), nullptr);  // no data file path
  fsm.setRecFile(1, "rec00000001.zp", false);
  EXPECT_TRUE(fsm.compareRecFile(1, "rec00000001.zp"));
  EXPECT_FALSE(fsm.compareRecFile(1, nullptr));
  EXPECT_TRUE(fsm.compareRecFile(2, nullptr));

  fsm.changeToBinaryMode();
  EXPECT_EQ(fsm.getBinaryStartRecord(), 4u);
  fsm.setRecordCount(4);
  fsm.changeToBinaryMode();
  EXPECT_EQ(fsm.getBinaryStartRecord(), 4u);
  EXPECT_TRUE(fsm.isBinaryRecord(4));
  EXPECT_FALSE(fsm.isBinaryRecord(3));
  EXPECT_EQ(fsm.beginBinaryPosition(), -1);
  fsm.beginBinary(77);
  EXPECT_EQ(fsm.beginBinaryPosition(), 77);

  fsm.clear(true);
  EXPECT_TRUE(fsm.isBinaryMode());
  EXPECT_EQ(fsm.getRecordCount(), 0u);
  EXPECT_EQ(fsm.beginBinaryPosition(), -1);
}
