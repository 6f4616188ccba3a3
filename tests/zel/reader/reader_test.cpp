// Whole reads through the driver: definitions, common-part values of every shape, the record index, one
// record by number and by label, and the shortcuts for records already loaded.
#include <gtest/gtest.h>

#include "tests/zel/reader/reader_fixture.h"
#include "zel/define/data_attr.h"

TEST(ReaderOpen, CommonPartValuesOfEveryShape) {
  ReaderFixture f(data_path("basic.zel"));
  ASSERT_EQ(f.open(), 0) << f.message;
  EXPECT_EQ(f.message, "");
  EXPECT_EQ(f.intValue("n"), 5);
  EXPECT_DOUBLE_EQ(f.realValue("x"), -2.5);
  EXPECT_EQ(f.textValue("s"), "hello");
  EXPECT_EQ(f.intValue("v[]", {2}), 3);
  EXPECT_EQ(f.intValue("p[].a", {1}), 2);
  EXPECT_DOUBLE_EQ(f.realValue("p[].b[]", {0, 1}), 1.5);
  EXPECT_DOUBLE_EQ(f.realValue("p[].b[]", {1, 0}), 2.5);
  EXPECT_DOUBLE_EQ(f.realValue("q.px"), 1.0);
  EXPECT_DOUBLE_EQ(f.realValue("q.py"), 2.0);
  // The header entry declared as a string took its value.
  std::vector<DataAttrContent*> header;
  f.maker.attrCache->get("header", "EngineType", header);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_STREQ(header[0]->get(), "engine");
  EXPECT_EQ(header[0]->intGet(1), 2);
}

TEST(ReaderOpen, RecordIndexAndRecordReads) {
  ReaderFixture f(data_path("basic.zel"));
  ASSERT_EQ(f.open(), 0) << f.message;
  unsigned line = 0;
  std::int64_t offset = 0;
  ASSERT_TRUE(f.maker.fileStream->getRecInfo(2u, &line, &offset));
  EXPECT_GT(offset, 0);
  EXPECT_EQ(f.maker.controller->loadedRecord, 0);

  ASSERT_EQ(f.read(2u), 0) << f.message;
  EXPECT_EQ(f.intValue("n", {}, 1), 20);
  EXPECT_EQ(f.intValue("v[]", {0}, 1), 7);
  EXPECT_EQ(f.maker.controller->currentRecord, 2u);

  ASSERT_EQ(f.read("r1"), 0) << f.message;
  EXPECT_EQ(f.intValue("n", {}, 1), 10);
  EXPECT_EQ(f.maker.controller->currentRecord, 1u);

  // The loaded record is taken without reading.
  EXPECT_EQ(f.read(1u), 0);
  EXPECT_EQ(f.message, "(null)");
  EXPECT_EQ(f.read(0u), 0);
  EXPECT_EQ(f.maker.controller->currentRecord, 0u);

  EXPECT_EQ(f.read("missing"), -1);
  EXPECT_EQ(f.message, "(null)");
  EXPECT_EQ(f.read(9u), -1);
  EXPECT_EQ(f.message, data_path("basic.zel") + ": Step designation error.\n");
}

TEST(ReaderOpen, ReloadByUnknownLabelEndsOnTheCommonPart) {
  ReaderFixture f(data_path("basic.zel"));
  ASSERT_EQ(f.open(), 0) << f.message;
  ASSERT_EQ(f.read(2u), 0) << f.message;
  ZELParser parser(&f.maker);
  char* text = nullptr;
  EXPECT_EQ(parser.read_zel_file("nothere", &text, 1), 0) << text;
  std::free(text);
  EXPECT_EQ(f.maker.controller->currentRecord, 0u);
  // A reload of the common part reads again although it is loaded.
  f.maker.clearCache(-1, false);
  EXPECT_EQ(parser.read_zel_file(0u, &text, 1), 0);
  EXPECT_STREQ(text, "");
  std::free(text);
  EXPECT_EQ(f.intValue("n"), 5);
  // Reloading a record reads the definitions afresh, not a second time on top of the first.
  EXPECT_EQ(parser.read_zel_file(2u, &text, 1), 0) << text;
  std::free(text);
  std::vector<DefineTable*> members;
  f.maker.defineCache->get_child("q", members, 0x10);
  EXPECT_EQ(members.size(), 2u);
  EXPECT_DOUBLE_EQ(f.realValue("q.py"), 2.0);
  EXPECT_EQ(f.intValue("n", {}, 1), 20);
}
