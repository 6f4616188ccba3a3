// A file read record by record, in the text and the binary form: a jump takes its record's bytes
// from the file, not a large window of it, and the file kept open between jumps is looked at before
// each one, so that a file appended to, cut or replaced by another file in between is still seen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api_files.h"
#include "tests/process_io.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

namespace fs = std::filesystem;

class RecordReads : public ApiFiles, public ::testing::WithParamInterface<bool> {
 public:
  bool binary() const { return GetParam(); }
  // A data file in the form under test: records a = base + r, v[] of `values` doubles each.
  std::string dataFile(const std::string& name, int records, int base, int values) {
    write("def.zel", "\\begin{def}\nk:int\na:int\nv[]:double\n\\end{def}\n");
    const std::string text = path(name + ".zel");
    {
      ZELManager z(text, "def.zel", false);
      EXPECT_TRUE(z.put(std::string("k"), 7, INDEX()));
      for (int r = 0; r < records; ++r) {
        z.newRecord();
        EXPECT_TRUE(z.put(std::string("a"), base + r, INDEX()));
        std::vector<double> v(static_cast<std::size_t>(values));
        for (int i = 0; i < values; ++i) v[static_cast<std::size_t>(i)] = r + i / 7.0;
        EXPECT_TRUE(z.putArray(std::string("v[]"), v));
      }
      EXPECT_TRUE(z.write());
    }
    if (!binary()) return text;
    const std::string converted = path(name + ".zlb");
    std::string message;
    BinaryConvert convert;
    EXPECT_TRUE(convert.convert(text.c_str(), converted.c_str(), 0, message, -1, nullptr, nullptr)) << message;
    return converted;
  }
};

// Far larger than the 256 KiB a scanner buffer holds; a record is about 2 KB as text.
TEST_P(RecordReads, AJumpReadsItsRecordsBytes) {
  const int records = 300;
  const std::string file = dataFile("big", records, 10, 100);
  ASSERT_GT(fs::file_size(file), 2u * 262144u / (binary() ? 4u : 1u));
  const std::uintmax_t recordText = fs::file_size(path("big.zel")) / records;
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(records));
  for (int r : {0, 150, records - 1, 1, 150}) {
    SCOPED_TRACE("record " + std::to_string(r));
    const long long before = testio::Bytes_read();
    ASSERT_TRUE(z.jump(r));
    const long long read = testio::Bytes_read() - before;
    EXPECT_EQ(z.intValue("a"), 10 + r);
    double last = 0;
    ASSERT_TRUE(z.get(std::string("v[]"), last, INDEX(99)));
    EXPECT_EQ(last, r + 99 / 7.0);
    // The record, and the look at /proc/self/io itself.
    EXPECT_LE(read, static_cast<long long>(recordText) + 2048);
  }
}

// Between two jumps the file is changed by another hand; the next jump sees the file as it is now.
TEST_P(RecordReads, AFileChangedBetweenJumpsIsSeen) {
  struct Case {
    const char* name;
    // Changes file; the records and the base of a that the file then holds.
    void (*change)(RecordReads& test, const std::string& file);
    int records, base;
  };
  const Case cases[] = {
      {"appended to",
       [](RecordReads&, const std::string& file) {
         ZELManager writer(file, 0);
         writer.newRecord();
         EXPECT_TRUE(writer.put(std::string("a"), 13, INDEX()));
         EXPECT_TRUE(writer.write());
       },
       4, 10},
      {"cut in place",
       [](RecordReads& test, const std::string& file) {
         const std::string shorter = ApiFiles::read(test.dataFile("shorter", 2, 10, 3));
         std::ofstream(file, std::ios::binary | std::ios::trunc) << shorter;
       },
       2, 10},
      // Of the same size and the same time to the nanosecond: only the file itself is another one.
      {"replaced by another file",
       [](RecordReads& test, const std::string& file) {
         const std::string other = test.dataFile("other", 3, 20, 3);
         ASSERT_EQ(fs::file_size(other), fs::file_size(file));
         fs::last_write_time(other, fs::last_write_time(file));
         fs::rename(other, file);
       },
       3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dataFile("f", 3, 10, 3);
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(0));
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.intValue("a"), 11);
    c.change(*this, file);
    ASSERT_TRUE(z.jump(0));
    EXPECT_EQ(z.totalRecord(), static_cast<unsigned>(c.records));
    for (int r = 0; r < c.records; ++r) {
      ASSERT_TRUE(r == 0 || z.nextRecord()) << "record " << r;
      EXPECT_EQ(z.intValue("a"), c.base + r) << "record " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordReads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& form) { return form.param ? "zlb" : "zel"; });

}  // namespace
