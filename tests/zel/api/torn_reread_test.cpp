// A file whose last record was cut short (an append killed midway) is read again after its time
// changed as it was first read: the complete records are all there, the cut one is left out, and an
// append in the same session goes in its place. A conversion that refuses such a file, or one with a
// faulty record after good ones, leaves no output behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/binary/binary_convert.h"

namespace {

class TornReread : public ApiFiles {
 protected:
  // "t;" of every record, read by jumping to each.
  static std::string values(ZELManager& z) {
    std::string out = std::to_string(z.totalRecord()) + ":";
    for (unsigned r = 0; r < z.totalRecord(); ++r) {
      if (!z.jump(static_cast<int>(r))) return out + "no record " + std::to_string(r);
      out += std::to_string(z.intValue("t")) + ";";
    }
    return out;
  }
};

TEST_F(TornReread, ARecordCutShortIsLeftOutAndReplaced) {
  const std::string whole =
      "\\begin{def}\ns:string; t:int;\n\\end{def}\n\\begin{record}\n\\data t:1\n\\end{record}\n"
      "\\begin{record}\n\\data t:2\n\\end{record}\n";
  // The last record cut in its head, its label, a comment, a data section and a string.
  for (const std::string tail : {"\\begin{record}\n", "\\begin{record}{\"x",
                                 "\\begin{record} /* x\n\\data t:3\n", "\\begin{record}\n\\begin{data}\nt:3\n",
                                 "\\begin{record}\n\\begin{data}\n/* x", "\\begin{record}\n\\data s:\"ab"}) {
    for (const int first : {0, 1}) {
      SCOPED_TRACE(tail + " read first: " + std::to_string(first));
      const std::string file = write("torn.zel", whole + tail);
      testing::internal::CaptureStderr();
      try {
        {
          ZELManager z(file, 0);
          std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
          ASSERT_TRUE(z.jump(first));
          EXPECT_EQ(values(z), "2:1;2;");
          z.newRecord();
          ASSERT_TRUE(z.put("t", 77));
          ASSERT_TRUE(z.write());
        }
        ZELManager z(file, 0);
        EXPECT_EQ(values(z), "3:1;2;77;");
      } catch (const ZELManager::ZELManagerException& e) {
        ADD_FAILURE() << e.what();
      }
      testing::internal::GetCapturedStderr();
    }
  }
}

TEST_F(TornReread, ARefusedConversionLeavesNoOutput) {
  const std::string head = "\\begin{def}\nt:int;\n\\end{def}\n\\begin{record}\n\\data t:1\n\\end{record}\n";
  for (const std::string tail : {"\\begin{record}\n\\data t:2\n", "\\begin{record}\n\\data t:2 )\n\\end{record}\n"}) {
    for (const int first : {-1, 0, 1}) {
      SCOPED_TRACE(tail + " from record " + std::to_string(first));
      const std::string in = write("in.zel", head + tail);
      const std::string out = path("out.zlb");
      BinaryConvert convert;
      std::string message;
      EXPECT_FALSE(convert.convertZEL(message, in.c_str(), out.c_str(), 0, first, nullptr));
      EXPECT_NE(message, "");
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_EQ(read(in), head + tail);
    }
  }
}

}  // namespace
