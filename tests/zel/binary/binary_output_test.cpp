// Output file of the binary part: the marker, appending, and copies of source byte ranges.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/zel/binary/binary_fixture.h"
#include "zel/binary/binary_file_info.h"
#include "zel/binary/binary_output.h"
#include "zel/binary/read_zel_record.h"

using bintest::readFile;


TEST(BinaryOutputFile, MarkerAppendAndRangeCopies) {
  bintest::TempDir t("binout");
  const std::string out = t / "out.zel";
  {
    BinaryOutput o;
    EXPECT_FALSE(o.outBEGIN());
    EXPECT_EQ(o.open(nullptr, false), nullptr);
    ASSERT_NE(o.open(out.c_str(), true), nullptr);  // append creates a missing file
    ASSERT_TRUE(o.outBEGIN());
    EXPECT_EQ(o.tell(), 15);
  }
  EXPECT_EQ(readFile(out), std::string("\\begin{binary}\0", 15));

  std::ofstream((t / "src.bin"), std::ios::binary) << "0123456789";
  BinaryOutput o;
  ASSERT_NE(o.open(out.c_str(), false), nullptr);
  EXPECT_FALSE(o.extractCopyTo(3));  // no source yet
  ASSERT_NE(o.openRead((t / "src.bin").c_str()), nullptr);
  ASSERT_TRUE(o.seekRead(2));
  ASSERT_TRUE(o.extractCopyTo(5));
  EXPECT_FALSE(o.extractCopyTo(4));  // the source already stands beyond
  ASSERT_TRUE(o.extractCopy(2));
  ASSERT_TRUE(o.extractCopy(-1));
  EXPECT_FALSE(o.extractCopy(1));  // nothing left
  EXPECT_EQ(o.seekEnd(), 8);
  o.close();
  EXPECT_EQ(readFile(out), "23456789");
  EXPECT_EQ(BinaryOutput::tell(nullptr), 0);
}

// The base strategy is usable as it is: never alive, so a conversion hands it nothing.
TEST(ReadStrategyBase, AnswersOfTheBase) {
  AbstractReadZELRecord base;
  EXPECT_FALSE(base.alive());
  EXPECT_FALSE(base.needlessText() || base.appendDestination() || base.operationFlag());
  EXPECT_TRUE(base.operatedCommon() && base.operationDefine() && base.operationCommon() &&
              base.operationRecord(3) && base.operationNextRecord() && base.operationNonrecordText());
  EXPECT_EQ(base.getMaker(), nullptr);
  EXPECT_EQ(base.getStringData(), nullptr);
  EXPECT_EQ(base.getConvertType() + base.getOperationRecordNumber(), 0);
  const BinaryFileInfo info{"data.zel", 2, 1234};
  EXPECT_EQ(info.position, 1234);
}
