// Reading through the cache manager: the opening parse, records by public and core number and by
// label, the shortcut for the loaded record, forced re-parses, reloads and record deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "manager_fixture.h"
#include "zel/stream/file_stream_manager.h"

namespace {

using namespace managertest;

std::string fixture(const char* name) { return std::string(TEST_DATA_DIR) + "/manager/" + name; }

// Runs a read member and returns its message ("" for none, "(empty)" for a handed-out empty text),
// freeing it.
template <class F>
std::string messageOf(F read, bool& ok) {
  // Starting from null separates a read that set no message from one that handed out an empty
  // text. The text is copied before it is freed, and free accepts null.
  char* text = nullptr;
  ok = read(&text);
  std::string out = text == nullptr ? "" : text[0] == '\0' ? "(empty)" : text;
  std::free(text);
  return out;
}

// Tests run on a parsed copy of a five-record file in which core record k holds n = 10 * k and the
// common part holds n = 1, so n tells which part is being read.
class Reading : public ::testing::Test {
 protected:
  void SetUp() override {
    // A scratch copy: the tests may run in parallel and saving writes beside the file.
    path = scratchName("read_") + ".zel";
    std::filesystem::copy_file(fixture("five_records.zel"), path, std::filesystem::copy_options::overwrite_existing);
    bool lock = false;
    // This only attaches the file; the opening parse is the readFile below, so the order matters.
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    ASSERT_TRUE(m.file(path.c_str(), lock, false, nullptr));
    bool ok = false;
    const std::string message = messageOf([&](char** t) { return m.readFile(t); }, ok);
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "");
  }
  void TearDown() override { std::filesystem::remove(path); }
  // Option 0 reads n as the current record shows it, option 1 reads the common part even while a
  // record is current. A result of -1 means no value was delivered.
  int n(E_FUNCTION_OPTION option = 0) {
    int v = -1;
    bool set = false;
    EXPECT_TRUE(m.getInteger("n", {}, v, set, option));
    return v;
  }
  // The int argument selects the overload with public numbers. Besides returning success, the
  // helper insists that a read hands out either no message or one with text, so an empty text
  // fails the test.
  bool read(int record) {
    bool ok = false;
    const std::string message = messageOf([&](char** t) { return m.readRec(record, t); }, ok);
    EXPECT_NE(message, "(empty)");
    return ok;
  }
  // The unsigned variable selects the overload with core numbers. A result of 99 would show that
  // nothing was written, since the file has five records.
  unsigned current() {
    unsigned core = 99;
    m.currentRec(core, nullptr);
    return core;
  }
  std::string path;
  CacheManager m;
};

TEST_F(Reading, OpeningParseReadsTheCommonPartAndIndexesRecords) {
  unsigned count = 0;
  ASSERT_TRUE(m.getRecNum(count));
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(current(), 0u);
  EXPECT_EQ(n(), 1);
  std::string value;
  EXPECT_TRUE(m.getHeader("Comment", value));
  EXPECT_EQ(value, "five records");
  EXPECT_FALSE(m.dataChanged());
}

TEST_F(Reading, PublicNumbersCountFromZeroAndMinusOneIsTheCommonPart) {
  ASSERT_TRUE(read(0));
  EXPECT_EQ(current(), 1u);
  EXPECT_EQ(n(), 10);
  // Record 0 is current with n = 10, yet option 1 still reaches the 1 of the common part.
  EXPECT_EQ(n(1), 1);
  int v = 0;
  bool set = false;
  EXPECT_TRUE(m.getInteger("g", {}, v, set, 0));  // a global definition from the common part
  EXPECT_EQ(v, 7);
  ASSERT_TRUE(read(-1));
  EXPECT_EQ(current(), 0u);
  EXPECT_EQ(n(), 1);
  ASSERT_TRUE(read(3));
  EXPECT_EQ(n(), 40);
  unsigned previous = 0;
  // The cores visited were 1, 0 and 4. The answer is 4, the record just read, not the common part
  // shown before it.
  EXPECT_TRUE(m.previousRec(previous));
  EXPECT_EQ(previous, 4u);
}

TEST_F(Reading, WrongNumbersAndUnknownLabels) {
  bool ok = true;
  // The u suffix picks core numbers, where the records are 1 to 5, so 6 is one past the end.
  EXPECT_EQ(messageOf([&](char** t) { return m.readRec(6u, t, false); }, ok), path + ": Record number is wrong.");
  EXPECT_FALSE(ok);
  // Public -2 would be core -1, one below the common part.
  EXPECT_EQ(messageOf([&](char** t) { return m.readRec(-2, t); }, ok), path + ": Record number is wrong.");
  EXPECT_FALSE(ok);
  messageOf([&](char** t) { return m.readRec("r9", t); }, ok);
  EXPECT_FALSE(ok);
  messageOf([&](char** t) { return m.readRec("r2", t); }, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(current(), 2u);
  EXPECT_EQ(n(), 20);
}

TEST_F(Reading, TheLoadedRecordIsNotParsedAgainUnlessForced) {
  ASSERT_TRUE(read(1));
  ASSERT_TRUE(m.setInt("n", {}, 99, 0));
  // The record is already loaded, so this read succeeds without parsing and the edited 99 stays.
  ASSERT_TRUE(read(1));
  EXPECT_EQ(n(), 99);
  bool ok = false;
  // Core 2 is the same record as public 1. Forcing the parse discards the 99 and brings back the
  // 20 from the file.
  messageOf([&](char** t) { return m.readRec(2u, t, true); }, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(n(), 20);
}

TEST_F(Reading, ReloadDropsEditsAndReadsTheCurrentRecordAgain) {
  ASSERT_TRUE(read(2));
  ASSERT_TRUE(m.setInt("n", {}, 5, 0));
  // Option 1 puts this edit in the common part, so the reload has edits of both parts to drop.
  ASSERT_TRUE(m.setInt("x", {}, 5, 1));
  bool ok = false;
  messageOf([&](char** t) { return m.reloadFile(t); }, ok);
  ASSERT_TRUE(ok);
  const CacheEventController& ev = *m.getEventController();
  EXPECT_EQ(ev.commonModified + ev.recordModified + ev.commonChanged + ev.recordChanged, 0);
  EXPECT_EQ(ev.changeCounter, 0);
  // Unlike a repeated readFile, a reload stays on the record that was current.
  EXPECT_EQ(current(), 3u);
  EXPECT_EQ(n(), 30);
  EXPECT_FALSE(m.dataChanged());
}

TEST_F(Reading, DeletingRecordsReadsTheRecordInTheirPlace) {
  ASSERT_TRUE(read(2));  // core 3
  // The u suffix makes this core 2. The count is cut at the end, so cores 2 to 5 go and only core
  // 1 is left; the current core 3 is among them, and core 1 becomes current.
  ASSERT_TRUE(m.deleteRec(2u, 100));
  unsigned count = 0;
  m.getRecNum(count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(current(), 1u);
  EXPECT_EQ(n(), 10);
  EXPECT_EQ(m.getEventController()->changeCounter, 1);
  EXPECT_TRUE(m.dataChanged());
  EXPECT_FALSE(m.deleteRec(3u, 1));
}

TEST_F(Reading, DeletingWhileTheCommonPartIsShownChangesNothingElse) {
  ASSERT_TRUE(m.setInt("n", {}, 2, 0));
  ASSERT_TRUE(m.deleteRec(1, 2));  // public 1: core 2 and 3
  unsigned count = 0;
  m.getRecNum(count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(current(), 0u);
  EXPECT_EQ(n(), 2);
  std::vector<const char*> labels;
  ASSERT_TRUE(m.getRecLabel(labels));
  ASSERT_EQ(labels.size(), 3u);
  // Cores 2 and 3 are gone, so r4 moved up from core 4 to core 2.
  EXPECT_STREQ(labels[1], "r4");

  // Deleting "the current record and those after it" with no record current deletes nothing.
  EXPECT_FALSE(m.deleteRec());
  m.getRecNum(count);
  EXPECT_EQ(count, 3u);
  ASSERT_TRUE(read(1));  // core 2: r4
  // Without arguments the deletion starts at the current record: cores 2 and 3 go, and one record
  // is left.
  ASSERT_TRUE(m.deleteRec());
  m.getRecNum(count);
  EXPECT_EQ(count, 1u);
}

TEST_F(Reading, ReadingTheFileAgainStartsOver) {
  ASSERT_TRUE(read(2));
  ASSERT_TRUE(m.setInt("n", {}, 5, 0));
  bool ok = false;
  const std::string message = messageOf([&](char** t) { return m.readFile(t); }, ok);
  ASSERT_TRUE(ok) << message;
  // A full read returns to the common part even though a record was current, and the edit made
  // there is lost.
  EXPECT_EQ(current(), 0u);
  EXPECT_EQ(n(), 1);
  EXPECT_FALSE(m.dataChanged());
  ASSERT_TRUE(read(2));
  EXPECT_EQ(n(), 30);
}

TEST(ReadingOther, AFileWithoutDefinitionsIsNoDataFile) {
  CacheManager m;
  bool lock = false;
  // Attaching does not look for definitions, so it succeeds on this text; the refusal comes from
  // the parse.
  ASSERT_TRUE(m.file(fixture("not_zel.txt").c_str(), lock, false, nullptr));
  bool ok = true;
  EXPECT_EQ(messageOf([&](char** t) { return m.readFile(t); }, ok),
            fixture("not_zel.txt") + ": It is not a ZEL data file.");
  EXPECT_FALSE(ok);
}

}  // namespace
