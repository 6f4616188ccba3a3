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

// A last record cut inside a string written over lines as it stands (no escapes), whose text holds a
// line with a record's end mark, is left out with its warning like any record cut short, wherever
// the cut falls after that line; the whole file reads the string back. A cut that ends the file
// with that line (its line break or not) can not be told from a string left open over a finished
// record: it is refused, naming the line of the record's mark, and the file stays as it is.
TEST_F(TornReread, ARecordCutInAStringHoldingAnEndMarkIsLeftOut) {
  const std::string head = "\\begin{def}\ns:string; t:int;\n\\end{def}\n\\begin{record}\n\\data t:1\n\\end{record}\n";
  const std::string last = "\\begin{record}\n\\begin{data}\nt:2\ns:\"one\n\\end{record}\nthree\"\n\\end{data}\n\\end{record}\n";
  {
    ZELManager z(write("whole.zel", head + last), 0);
    ASSERT_EQ(z.totalRecord(), 2u);
    ASSERT_TRUE(z.jump(1));
    std::string s;
    EXPECT_TRUE(z.get("s", s));
    EXPECT_EQ(s, "one\n\\end{record}\nthree");
  }
  const std::size_t inner = last.find("\\end{record}\n") + std::string("\\end{record}\n").size();
  const std::size_t end = last.rfind("\\end{record}") + 1;
  for (std::size_t cut = inner - 1; cut < end; ++cut) {
    SCOPED_TRACE(last.substr(0, cut));
    const std::string file = write("torn.zel", head + last.substr(0, cut));
    testing::internal::CaptureStderr();
    std::string got;
    try {
      {
        ZELManager z(file, 0);
        got = values(z);
        z.newRecord();
        ASSERT_TRUE(z.put("t", 77));
        ASSERT_TRUE(z.write());
      }
      ZELManager z(file, 0);
      got += " " + values(z);
    } catch (const ZELManager::ZELManagerException& e) {
      got = e.what();
    }
    const bool warned = testing::internal::GetCapturedStderr().find("incomplete record") != std::string::npos;
    if (cut <= inner) {
      EXPECT_NE(got.find("line 7: a comment or string opened in this record takes in its end mark"), std::string::npos)
          << got;
      EXPECT_EQ(read(file), head + last.substr(0, cut));
      continue;
    }
    EXPECT_EQ(got, "1:1; 2:1;77;");
    EXPECT_TRUE(warned);
  }
}

}  // namespace
