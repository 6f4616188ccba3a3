// Output file of the binary part: the marker, appending, and copies of source byte ranges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "zel/binary/binary_output.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempPaths {
  fs::path dir = fs::temp_directory_path() / ("binout_" + std::to_string(::getpid()));
  TempPaths() { fs::create_directories(dir); }
  ~TempPaths() { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
};

}  // namespace

TEST(BinaryOutputFile, MarkerAppendAndRangeCopies) {
  TempPaths t;
  const std::string out = t.path("out.zel");
  {
    BinaryOutput o;
    EXPECT_FALSE(o.outBEGIN());
    EXPECT_EQ(o.open(nullptr, false), nullptr);
    ASSERT_NE(o.open(out.c_str(), true), nullptr);  // append creates a missing file
    ASSERT_TRUE(o.outBEGIN());
    EXPECT_EQ(o.tell(), 15);
  }
  EXPECT_EQ(readFile(out), std::string("\\begin{binary}\0", 15));

  std::ofstream(t.path("src.bin"), std::ios::binary) << "0123456789";
  BinaryOutput o;
  ASSERT_NE(o.open(out.c_str(), false), nullptr);
  EXPECT_FALSE(o.extractCopyTo(3));  // no source yet
  ASSERT_NE(o.openRead(t.path("src.bin").c_str()), nullptr);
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
