// ZELhandle streaming writer: record frames appended to a text file, divided records with their
// link line and record directory, and the refusals of a binary file's records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api_files.h"
#include "zel/api/ks_exception.h"
#include "zel/api/zel_handle.h"

namespace {

class ApiStream : public ApiFiles {};

TEST_F(ApiStream, CommonBlockThenRecordsAreAppendedToTheText) {
  const std::string file = sample("defs.zel");
  const std::string before = read(file);
  ZELhandle h(file, -1);
  EXPECT_STREQ(h.newRecord(nullptr), "#0");
  EXPECT_TRUE(h.inRecord());
  {
    std::ofstream out(h.getBufferName(), std::ios::app | std::ios::binary);
    h.outRowData(&out, "");
  }
  h.endRecord();
  EXPECT_FALSE(h.inRecord());
  EXPECT_EQ(h.getCurrentRecord(), 0);
  EXPECT_EQ(h.getTotalRecord(), 0);

  EXPECT_STREQ(h.newRecord("snap"), "snap#0");
  EXPECT_EQ(h.getTotalRecord(), 1);
  h.endRecord();
  EXPECT_EQ(h.getCurrentRecord(), 1);

  const std::string text = read(file);
  ASSERT_EQ(text.compare(0, before.size(), before), 0);
  const std::string added = text.substr(before.size());
  // An empty common part streams a 4-byte marker 0 for each of the four items, one more for
  // finding none with data, and a line break, between the frame lines.
  EXPECT_EQ(added, std::string("\\begin{data}\n") + std::string(20, '\0') + "\n\\end{data}\n" +
                       "\\begin{record}{\"snap#0\"}\n\\begin{data}\n\\end{data}\n\\end{record}\n");
}

TEST_F(ApiStream, DividedRecordGetsALinkLineAndItsDirectory) {
  const std::string file = sample("defs.zel", "run.lez");
  ZELhandle h(file, -1);
  h.currentRecord = 0;
  h.newRecord("part");
  h.endRecord();
  const std::string text = read(file);
  EXPECT_NE(text.find("\\begin{record}{\"part#0\"}\n\\link{\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"}\n\\end{record}\n"), std::string::npos);
  EXPECT_EQ(text.find("\\begin{data}", text.find("part#0")), std::string::npos);
  ASSERT_FALSE(h.getRecordFilePath().empty());
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(h.getRecordFilePath()).parent_path()));
}

TEST_F(ApiStream, UnwritableFileIsRefused) {
  const std::string file = sample("defs.zel");
  ZELhandle h(file, -1);
  h.fileName = path("missing-dir/x.zel");
  h.bufferName = h.fileName;
  try {
    h.newRecord(nullptr);
    FAIL();
  } catch (const ZELhandle::ZELhandleException& e) {
    EXPECT_STREQ(e.what(), "can't open append zel file in ZELhandle::newRecord().");
  }
  try {
    h.endRecord();
    FAIL();
  } catch (const ZELhandle::ZELhandleException& e) {
    EXPECT_STREQ(e.what(), "can't open append zel file in ZELhandle::endRecord().");
  }
}

// A binary file's record is collected as text in the private buffer file and appended to the file
// in binary form when it ends.
TEST_F(ApiStream, BinaryRecordPassesThroughTheBufferFile) {
  const std::string file = sample("defs.zel", "run.zlb");
  const std::string before = read(file);
  std::string buffer;
  try {
    ZELhandle h(file, -1);
    h.currentRecord = 0;
    EXPECT_STREQ(h.newRecord("bin"), "bin#0");
    ASSERT_NE(h.getBufferName(), file);
    {
      std::ofstream out(h.getBufferName(), std::ios::app);
      out << "t:5\nE:1.5\n";
    }
    buffer = h.getBufferName();
    h.endRecord();
    EXPECT_EQ(h.getCurrentRecord(), 1);
    EXPECT_EQ(read(h.getBufferName()),
              "\\begin{record}{\"bin#0\"}\n\\begin{data}\nt:5\nE:1.5\n\\end{data}\n\\end{record}\n");
  } catch (KSException& e) {
    FAIL() << e.GetErrorMessage();
  }
  EXPECT_FALSE(std::filesystem::exists(buffer));  // closing removes the buffer file
  // The record went into the file in binary form, not as its text.
  const std::string after = read(file);
  EXPECT_EQ(after.compare(0, before.size(), before), 0);
  EXPECT_NE(after.find("bin#0", before.size()), std::string::npos);
  EXPECT_EQ(after.find("t:5", before.size()), std::string::npos);
}

}  // namespace
