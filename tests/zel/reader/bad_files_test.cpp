// Corpus of bad data files, one defect each: every file is opened through the read driver and must give
// the expected result and message fragments (in <name>.expected: the result on the first line, then one
// fragment per line).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/zel/reader/reader_fixture.h"

namespace fs = std::filesystem;

TEST(BadFiles, EachDefectGivesItsDiagnostic) {
  const fs::path dir = fs::path(TEST_DATA_DIR) / "reader" / "bad";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".zel") continue;
    ++files;
    fs::path expected = entry.path();
    expected.replace_extension(".expected");
    std::ifstream in(expected);
    ASSERT_TRUE(in) << expected;
    int result = 0;
    in >> result;
    std::string fragment;
    std::getline(in, fragment);
    ReaderFixture f(entry.path().string());
    testing::internal::CaptureStdout();
    const int r = f.open();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, result) << entry.path().filename() << "\n" << f.message;
    while (std::getline(in, fragment)) {
      if (fragment.empty()) continue;
      EXPECT_NE(f.message.find(fragment), std::string::npos)
          << entry.path().filename() << ": missing [" << fragment << "] in\n" << f.message;
    }
  }
  EXPECT_GT(files, 0) << "no bad files found in " << dir;
}
