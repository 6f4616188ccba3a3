// Record index: full index entries and label search, the window of the last records, binary facts,
// and the open-mode codes of the stream owners.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zel/stream/file_stream_shelter.h"
#include "zel/stream/record_index.h"

TEST(RecordIndex, FullIndexKeepsLabelsAndOrder) {
  REC_LABELPOS_DATA index;
  index.setRec(5, "e", 50, 500, nullptr, false);
  index.setRec(1, "a", 10, 100, nullptr, false);
  index.setRec(2, "a", 20, 200, "", false);
  EXPECT_FALSE(index.existDividedRecord());  // empty record-file text

  // A null label keeps the old one but line and offset are replaced.
  index.setRec(1, nullptr, 11, 111, nullptr, false);
  unsigned line = 0;
  std::int64_t offset = 0;
  const char* label = nullptr;
  ASSERT_TRUE(index.getRec(1, line, offset, &label));
  EXPECT_STREQ(label, "a");
  EXPECT_EQ(line, 11u);
  EXPECT_EQ(offset, 111);

  // Equal labels: the lower record number wins.
  unsigned n = 0;
  ASSERT_TRUE(index.searchRec("a", n, line, offset));
  EXPECT_EQ(n, 1u);
  EXPECT_FALSE(index.searchRec(nullptr, n, line, offset));
  EXPECT_FALSE(index.searchRec("zz", n, line, offset));

  // Slot i is the i-th entry, not record i+1.
  std::vector<const char*> labels;
  ASSERT_TRUE(index.getLabel(labels));
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_STREQ(labels[2], "e");

  EXPECT_FALSE(index.changeRecValue(9, true, true, true, "x", 1, 1));
  EXPECT_TRUE(index.changeRecValue(5, false, false, true, "x", 1, 7));
  ASSERT_TRUE(index.getRec(5, line, offset, &label));
  EXPECT_STREQ(label, "e");
  EXPECT_EQ(line, 50u);
  EXPECT_EQ(offset, 7);

  EXPECT_FALSE(index.setRecFile(9, "f", false));
  EXPECT_FALSE(index.setRecFile(1, "", false));
  EXPECT_TRUE(index.setRecFile(1, "rec.zp", true));
  EXPECT_TRUE(index.existDividedRecord());
  EXPECT_STREQ(index.getRecFile(1, nullptr), "rec.zp");
  EXPECT_EQ(index.getRecFile(2, nullptr), nullptr);
}

// Numbers with gaps or not starting at 1 are found by their number, not by their place.
TEST(RecordIndex, NumbersWithGapsAreFoundByNumber) {
  const std::vector<std::vector<unsigned>> layouts = {{1, 2, 3}, {2, 3, 4}, {1, 2, 4, 5}, {3}, {1, 3, 4, 9}};
  for (const std::vector<unsigned>& numbers : layouts) {
    REC_LABELPOS_DATA index;
    for (unsigned n : numbers) index.setRec(n, nullptr, n * 10, n * 100, nullptr, false);
    for (unsigned n = 0; n <= 10; ++n) {
      unsigned line = 0;
      std::int64_t offset = 0;
      const bool held = std::find(numbers.begin(), numbers.end(), n) != numbers.end();
      ASSERT_EQ(index.getRec(n, line, offset, nullptr), held) << "record " << n;
      if (held) {
        EXPECT_EQ(line, n * 10);
        EXPECT_EQ(offset, n * 100);
      }
    }
  }
}

TEST(RecordIndex, WindowKeepsTheLastRecords) {
  REC_LABELPOS_DATA index;
  index.setRec(7, "full", 1, 1, nullptr, false);
  index.useTemporary(2);
  for (unsigned r = 1; r <= 3; ++r) index.setRec(r, (std::string("r") + std::to_string(r)).c_str(), r, r * 10, nullptr, false);
  unsigned line = 0;
  std::int64_t offset = 0;
  EXPECT_FALSE(index.getRec(1, line, offset, nullptr));
  EXPECT_TRUE(index.getRec(2, line, offset, nullptr));
  EXPECT_TRUE(index.getRec(3, line, offset, nullptr));
  EXPECT_EQ(offset, 30);
  EXPECT_EQ(index.getRecPosSize(), 3u);
  EXPECT_STREQ(index.getLabel(2), "r2");
  std::vector<const char*> labels{"keep"};
  EXPECT_FALSE(index.getLabel(labels));
  EXPECT_EQ(labels.size(), 1u);

  // A record registered again counts once; lookups find the newer slot.
  index.setRec(4, "old", 0, 1, nullptr, false);
  index.setRec(4, "new", 0, 2, nullptr, false);
  EXPECT_EQ(index.getRecPosSize(), 4u);
  unsigned n = 0;
  ASSERT_TRUE(index.searchRec("new", n, line, offset));
  EXPECT_EQ(n, 4u);
  EXPECT_STREQ(index.getLabel(4), "new");

  // Back to the full index as it was.
  index.uselessTemporary();
  EXPECT_EQ(index.getRecPosSize(), 1u);
  EXPECT_STREQ(index.getLabel(7), "full");
}

TEST(RecordIndex, ClearKeepsBinaryModeOnRequest) {
  REC_LABELPOS_DATA index;
  index.setBeginBinaryPosition(100);
  index.setBinaryInitialPosition(140);
  index.firstBinaryRecord = 3;
  index.setRec(1, "a", 1, 1, nullptr, false);
  // A mode read from the file goes with the file's index: a read again finds it in the file or not.
  index.clearRec(true);
  EXPECT_FALSE(index.binaryMode);
  EXPECT_EQ(index.firstBinaryRecord, 0u);
  EXPECT_EQ(index.sizeRecord(), 0u);
  // One asked for is kept by a read again, not by a new open.
  index.setBeginBinaryPosition(100);
  index.setBinaryInitialPosition(140);
  index.binaryAsked = true;
  index.firstBinaryRecord = 3;
  index.clearRec(true);
  EXPECT_TRUE(index.binaryMode);
  EXPECT_EQ(index.firstBinaryRecord, 3u);
  EXPECT_EQ(index.beginBinary, -1);
  EXPECT_EQ(index.firstBlock, -1);
  index.clearRec(false);
  EXPECT_FALSE(index.binaryMode);
  EXPECT_FALSE(index.binaryAsked);
  EXPECT_EQ(index.firstBinaryRecord, 0u);
}

TEST(FileStreamShelter, ModeCodes) {
  using fsshelter::FileStreamShelter;
  using std::ios_base;
  struct Row {
    int code;
    ios_base::openmode flags;
    bool valid;
  };
  const Row rows[] = {
      {12, ios_base::in | ios_base::binary, true}, {80, ios_base::openmode{}, true},
      {100, ios_base::openmode{}, true},           {5, ios_base::openmode{}, false},
      {81, ios_base::app, true},                   {103, ios_base::app, true},
      {82, ios_base::ate, true},                   {101, ios_base::ate, true},
      {13, ios_base::in | ios_base::out | ios_base::binary, true}, {0, ios_base::openmode{}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FileStreamShelter::mode(row.code), row.flags) << row.code;
    EXPECT_EQ(FileStreamShelter::modeCheck(row.code), row.valid) << row.code;
  }
}
