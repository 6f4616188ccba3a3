// Conversion read: each finished step is handed to the record strategy in order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/zel/reader/reader_fixture.h"
#include "zel/binary/read_zel_record.h"

namespace {

struct Recorder : AbstractReadZELRecord {
  std::string calls;
  bool failRecord = false;
  bool alive() override { return true; }
  bool operationDefine() override { return calls += "D ", true; }
  bool operationCommon() override { return calls += "C ", true; }
  bool operationRecord(int n) override {
    calls += 'R';
    calls += std::to_string(n);
    calls += ' ';
    return !failRecord;
  }
  bool operationNextRecord() override { return calls += "N ", true; }
};

}  // namespace

TEST(ConversionSteps, DefineCommonThenEachRecord) {
  ReaderFixture f(data_path("basic.zel"));
  Recorder recorder;
  ZELParser parser(&f.maker);
  char* text = nullptr;
  ASSERT_EQ(parser.read_zel_file(&recorder, &text), 0) << text;
  std::free(text);
  EXPECT_EQ(recorder.calls, "D C R1 N R2 N ");
  EXPECT_EQ(f.intValue("n", {}, 1), 20);
  // The lexer indexed the records while it read them: each starts where the part before it ended.
  unsigned line = 0;
  std::int64_t offset = 0;
  ASSERT_TRUE(f.maker.fileStream->getRecInfo(2u, &line, &offset));
  std::ifstream file(data_path("basic.zel"), std::ios::binary);
  file.seekg(offset - 2);
  std::string tail;
  std::getline(file, tail);
  EXPECT_EQ(tail, "}");  // the next start is one byte past the end of the keyword that closed record 1

  ReaderFixture g(data_path("basic.zel"));
  Recorder failing;
  failing.failRecord = true;
  ZELParser second(&g.maker);
  EXPECT_EQ(second.read_zel_file(&failing, &text), -1);
  std::string expected(1, '\n');
  expected += data_path("basic.zel") + ": An unrecognized error occurred in the ZEL file.\n";
  EXPECT_EQ(std::string(text), expected);
  std::free(text);
  EXPECT_EQ(failing.calls, "D C R1 N ");
  EXPECT_EQ(second.read_zel_file(static_cast<AbstractReadZELRecord*>(nullptr), &text), -1);
  EXPECT_EQ(text, nullptr);
}
