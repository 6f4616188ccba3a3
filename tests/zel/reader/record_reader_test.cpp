// One-record reads from the stored position, values disregarded in records, header entries and deep
// nesting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tests/zel/reader/reader_fixture.h"
#include "zel/define/data_attr.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/stream/record_edit_log.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps each "\n" a single byte, so offsets in the string are offsets in the file. The
// temporary stream closes at the end of its statement, so the file is complete before the path is
// returned. Each caller removes its own file.
std::string write_file(const std::string& name, const std::string& text) {
  const fs::path p = testscratch::Process_folder() / name;
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

// Ends with a line break, so a test can append a record directly. Here g is the one entry declared
// in the global section; x, v and p may be given in records.
const char* kHead =
    "\\begin{def}\nx : double\nv[] : int\np : { a : int, b : int }\n\\end{def}\n"
    "\\begin{global_def}\ng : int\n\\end{global_def}\n";

}  // namespace

TEST(RecordReader, SignedValuesBracesAndRecordEnd) {
  const std::string path = write_file(
      "one.zel", std::string(kHead) +
                     "\\begin{record}{\"r\"}\n\\begin{data}\nx: -2.5\nv[]: [+3, -4]\np: {1, 2}\n\\end{data}\n"
                     "\\end{record}\n\\begin{record}{\"s\"}\n\\begin{data}\nx: +3\n\\end{data}\n\\end{record}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  ASSERT_EQ(f.read(1u), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("x", {}, 1), -2.5);
  EXPECT_EQ(f.intValue("v[]", {0}, 1), 3);
  EXPECT_EQ(f.intValue("v[]", {1}, 1), -4);
  EXPECT_EQ(f.intValue("p.b", {}, 1), 2);
  // An integer literal with a plus sign is accepted for the double entry x.
  ASSERT_EQ(f.read(2u), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("x", {}, 1), 3.0);
  fs::remove(path);
}

TEST(RecordReader, OpenBraceAtTheEndOfTheSection) {
  const std::string path = write_file(
      "brace.zel", std::string(kHead) + "\\begin{record}{\"r\"}\n\\begin{data}\np: {1, 2\n\\end{data}\n\\end{record}\n");
  ReaderFixture f(path);
  // Opening succeeds although the brace in the record is never closed; the error comes out only
  // when that record is read.
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_EQ(f.read(1u), -1);
  EXPECT_NE(f.message.find("bracket error."), std::string::npos) << f.message;
  fs::remove(path);
}

// In every record that gives them, on every read of it, the second of two lines included.
TEST(RecordReader, GlobalDataInARecordAreDisregarded) {
  const std::string path = write_file(
      "global.zel", std::string(kHead) +
                        "\\begin{record}{\"r\"}\n\\begin{data}\ng: 3\nx: 1.5\n\\end{data}\n\\end{record}\n"
                        "\\begin{record}{\"s\"}\n\\begin{data}\nx: 2.5\ng: 4\ng: 5\n\\end{data}\n\\end{record}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  const std::string disregarded = "Data are disregarded[g],since the data defined in the global-def is in a record.\n";
  // The records alternate because a record that is already loaded is taken without reading, and a
  // second read in a row would print nothing. Record 1 has one g line and gives the message once;
  // record 2 has two and gives it twice.
  for (unsigned record : {1u, 2u, 1u, 2u}) {
    SCOPED_TRACE("record " + std::to_string(record));
    testing::internal::CaptureStderr();
    ASSERT_EQ(f.read(record), 0) << f.message;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), record == 1 ? disregarded : disregarded + disregarded);
    // Starts as true, so the false expected below has to come from the lookup.
    bool set = true;
    f.value("g", {}, 1, &set);
    EXPECT_FALSE(set);
    EXPECT_DOUBLE_EQ(f.realValue("x", {}, 1), record == 1 ? 1.5 : 2.5);
  }
  fs::remove(path);
}

TEST(RecordReader, DeepNestingOverflowsTheParserStack) {
  std::string text = "\\begin{def}\nv[] : int\n\\end{def}\n\\begin{data}\nv[]: ";
  // The brackets are never closed and the text stops after them. The values belong to the common
  // part, so opening the file already parses them and fails.
  text += std::string(6000, '[');
  const std::string path = write_file("deep.zel", text);
  ReaderFixture f(path);
  EXPECT_EQ(f.open(), -1);
  EXPECT_NE(f.message.find("parser stack overflow."), std::string::npos);
  fs::remove(path);
}

TEST(HeaderEntries, PresetsDeclarationsAndValues) {
  MasterCacheMaker maker;
  maker.createObject();
  zelParserHeader header(&maker);
  EXPECT_EQ(header.createHeaderInAttr(), 6);
  maker.attrCache->beginEditWatch();
  // A repeated preparation returns the same count, adds no second set of entries and does not mark
  // the set as edited.
  EXPECT_EQ(header.createHeaderInAttr(), 6);
  DataAttrSet* set = maker.attrCache->dataset("header", ATTR_HOLD_ONE);
  EXPECT_EQ(set->get().size(), 6u);
  EXPECT_EQ(set->edited, 0);
  // Type 3 is refused with -1 while type 8 is accepted below. A value for a name that was not
  // declared here is refused as well, and neither refusal adds to the entry count, which ends at
  // 1.
  EXPECT_EQ(header.setInfoDef(static_cast<E_DATA_TYPE>(3), "Comment"), -1);
  EXPECT_EQ(header.setInfoEnt("ProjectName", "p"), -1);
  EXPECT_EQ(header.setInfoDef(static_cast<E_DATA_TYPE>(8), "EngineType"), 1);
  EXPECT_EQ(header.setInfoEnt("EngineType", "e"), 1);
  EXPECT_EQ(header.getInfoEntNum(), 1);
  // A further preparation keeps the value that was read.
  EXPECT_EQ(header.createHeaderInAttr(), 6);
  std::vector<DataAttrContent*> found;
  set->find("EngineType", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_STREQ(found[0]->get(), "e");
  // Valid name indexes run from 0 to 5; the first index past the end gives a null pointer.
  EXPECT_EQ(fzel_parser_content_header_size(), 6);
  EXPECT_STREQ(fzel_parser_content_header_name(5), "Action");
  EXPECT_EQ(fzel_parser_content_header_name(6), nullptr);
}

TEST(EditedRecords, InsertedEditedAndMissingCopies) {
  const std::string path = write_file(
      "edit.zel", std::string(kHead) + "\\begin{record}{\"r\"}\n\\begin{data}\nx: 1.0\n\\end{data}\n\\end{record}\n"
                                       "\\begin{record}{\"s\"}\n\\begin{data}\nx: 2.0\n\\end{data}\n\\end{record}\n");
  const std::string copy = write_file("edit_copy.zel", "\\begin{record}{\"s\"}\n\\begin{data}\nx: 9.5\n\\end{data}\n\\end{record}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  CacheRecordWork* work = f.maker.fileStream->getRecordOperation()->log();
  // The edit log counts positions from 0, while reads count records from 1. After the insertion
  // "r" is at position 1 and is read as record 2; "s" is at position 2 and is read as record 3.
  ASSERT_TRUE(work->insertRecord(0, 1, true));  // a new first record without a file
  // Edited copy of the original second record, now at position 2.
  ASSERT_TRUE(work->setEditRecord(2, "s", copy.c_str()));

  // The inserted record has no text to parse, yet reading it succeeds with an empty message and
  // makes it the current record.
  EXPECT_EQ(f.read(1u), 0) << f.message;
  EXPECT_EQ(f.message, "");
  EXPECT_EQ(f.maker.controller->currentRecord, 1u);

  // 9.5 stands only in the copy; the data file still holds 2.0 for this record.
  ASSERT_EQ(f.read(3u), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("x", {}, 1), 9.5);

  ASSERT_EQ(f.read(2u), 0) << f.message;  // the original first record, moved to position 2
  EXPECT_DOUBLE_EQ(f.realValue("x", {}, 1), 1.0);

  // Record 2 was read in between, so record 3 is no longer the loaded one and the next read has to
  // look for its text again.
  fs::remove(copy);  // a copy that is gone: the record is read from the data file
  ASSERT_EQ(f.read(3u), 0) << f.message;
  EXPECT_DOUBLE_EQ(f.realValue("x", {}, 1), 2.0);
  fs::remove(path);
}

TEST(RecordReader, LinesOfARecordReadOnItsOwn) {
  const std::string path = write_file(
      "lines.zel", "\\begin{def}\nn:int\n\\end{def}\n\n\\begin{record}{\"a\"}\n\\begin{data}\nn:\n\"x\"\n\\end{data}\n"
                   "\\end{record}\n\\begin{record}{\"b\"}\n\n\\begin{data}\nn:\n\"y\"\n\\end{data}\n\\end{record}\n");
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  unsigned line = 0;
  std::int64_t offset = 0;
  ASSERT_TRUE(f.maker.fileStream->getRecInfo(2u, &line, &offset));
  EXPECT_EQ(line, 11u);
  EXPECT_EQ(f.read(1u), -1);
  EXPECT_NE(f.message.find("lines.zel:line 8:Type mismatch"), std::string::npos) << f.message;
  EXPECT_EQ(f.read(2u), -1);
  EXPECT_NE(f.message.find("lines.zel:line 15:Type mismatch"), std::string::npos) << f.message;
  fs::remove(path);
}

// The input is read in large blocks: records far past the first blocks, and record texts that straddle a
// block boundary, keep the byte offsets and lines of the text, and each is read back on its own.
TEST(RecordReader, PositionsOfRecordsBeyondTheFirstBlocks) {
  std::string text = "\\begin{def}\nn:int\nv[]:double\n\\end{def}\n";
  std::vector<std::int64_t> starts;  // the line after the keyword that ends the previous part
  std::vector<unsigned> lines;
  // The definitions take four lines, so this is the number of line breaks before the first record.
  unsigned line = 4;
  starts.push_back(static_cast<std::int64_t>(text.size()));
  lines.push_back(line);
  const std::string numbers = "1.25,2.5,3.75,5.0,6.25,7.5,8.75,10.0,11.25,12.5,13.75,15.0,16.25,17.5,18.75,20.0";
  for (int r = 1; r <= 6000; ++r) {
    text += "\\begin{record}{\"r" + std::to_string(r) + "\"}\n\\begin{data}\nn:" + std::to_string(r) +
            "\nv[]:[" + numbers + "]\n\\end{data}\n\\end{record}\n";
    // Every record is six lines long, whatever its number. Entry r - 1 of both lists therefore
    // belongs to record r, and the last entry marks the end of the text.
    line += 6;
    starts.push_back(static_cast<std::int64_t>(text.size()));
    lines.push_back(line);
  }
  // Guards the test itself: if the text were shortened, the records checked below might no longer
  // lie far enough into the file.
  ASSERT_GT(text.size(), 3u * 262144u);
  const std::string path = write_file("blocks.zel", text);
  ReaderFixture f(path);
  ASSERT_EQ(f.open(), 0) << f.message;
  for (unsigned r : {1u, 2u, 2400u, 2401u, 5999u, 6000u}) {
    unsigned at = 0;
    std::int64_t offset = 0;
    ASSERT_TRUE(f.maker.fileStream->getRecInfo(r, &at, &offset)) << r;
    EXPECT_EQ(offset, starts[r - 1]) << r;
    EXPECT_EQ(at, lines[r - 1] + 1) << r;
  }
  // Going from the last record back to an early one makes each read move to its stored offset
  // instead of carrying on from the previous one. Index 15 is the last of the 16 numbers, so the
  // whole array must have been read.
  for (unsigned r : {6000u, 2401u, 2u}) {
    ASSERT_EQ(f.read(r), 0) << f.message;
    EXPECT_EQ(f.intValue("n", {}, 1), static_cast<int>(r));
    EXPECT_DOUBLE_EQ(f.realValue("v[]", {15}, 1), 20.0);
  }
  fs::remove(path);
}
