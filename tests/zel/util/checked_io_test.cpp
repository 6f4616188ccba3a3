// The checked file calls: a failed read is told from the end of the file, the failure seam takes
// exactly the nth call of its kind, and an interrupted unlink is tried again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/scratch_folder.h"
#include "zel/util/checked_io.h"

namespace {

class CheckedIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testscratch::Make_folder("zelio").string();
    file_ = dir_ + "/data";
    std::FILE* out = std::fopen(file_.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("0123456789", out);
    std::fclose(out);
  }
  void TearDown() override {
    fzel_fail_clear();
    testscratch::Remove_folder(dir_);
  }
  std::string dir_, file_;
};

// Reads the file byte by byte (fgetc) or in blocks of three (fread): the bytes read, and whether
// the read ended in a failure rather than at the end.
std::string readAll(const std::string& file, bool blocks, bool& failed) {
  std::string text;
  std::FILE* in = fzel_fopen(file.c_str(), "rb");
  if (in == nullptr) {
    failed = true;
    return text;
  }
  if (blocks) {
    char buffer[3];
    for (std::size_t n; (n = fzel_fread(buffer, sizeof buffer, in)) > 0;) text.append(buffer, n);
  } else {
    for (int c; (c = fzel_fgetc(in)) != EOF;) text.push_back(static_cast<char>(c));
  }
  failed = fzel_ferror(in);
  fzel_fclose(in);
  return text;
}

TEST_F(CheckedIo, AFailedReadIsNoEndOfTheFile) {
  struct Case {
    bool blocks;
    unsigned nth;
    std::size_t kept;  // bytes read before the failure
  };
  const Case cases[] = {{false, 1, 0}, {false, 5, 4}, {false, 10, 9}, {true, 1, 0}, {true, 3, 6}, {true, 4, 9}};
  for (const Case& c : cases) {
    fzel_fail_at(FzelCall::read, c.nth, EIO);
    bool failed = false;
    const std::string text = readAll(file_, c.blocks, failed);
    EXPECT_TRUE(failed) << c.blocks << " " << c.nth;
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(text, std::string("0123456789").substr(0, c.kept)) << c.blocks << " " << c.nth;
    // Past the last call the seam takes nothing: the whole file, and its end is no failure.
    fzel_fail_at(FzelCall::read, c.blocks ? 6 : 12, EIO);
    EXPECT_EQ(readAll(file_, c.blocks, failed), "0123456789");
    EXPECT_FALSE(failed);
  }
}

TEST_F(CheckedIo, EachKindFailsAtItsOwnNthCall) {
  fzel_fail_at(FzelCall::seek, 2, ESPIPE);
  std::FILE* in = fzel_fopen(file_.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(fzel_fseek(in, 3, SEEK_SET), 0);
  EXPECT_EQ(fzel_ftell(in), -1);
  EXPECT_EQ(errno, ESPIPE);
  EXPECT_EQ(fzel_ftell(in), 3);
  EXPECT_EQ(fzel_fail_seen(), 3u);
  fzel_fclose(in);
  fzel_fail_at(FzelCall::open, 1, EMFILE);
  EXPECT_EQ(fzel_fopen(file_.c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, EMFILE);
  fzel_fail_at(FzelCall::sync, 1, EIO);
  EXPECT_EQ(fzel_fdatasync(0), -1);
  fzel_fail_at(FzelCall::lock, 1, ENOLCK);
  EXPECT_EQ(fzel_flock(0, 0), -1);
  EXPECT_EQ(errno, ENOLCK);
}

TEST_F(CheckedIo, AnInterruptedUnlinkIsTriedAgain) {
  fzel_fail_at(FzelCall::unlink, 1, EINTR);
  EXPECT_EQ(fzel_unlink(file_.c_str()), 0);
  EXPECT_NE(access(file_.c_str(), F_OK), 0);
  std::fclose(std::fopen(file_.c_str(), "wb"));
  fzel_fail_at(FzelCall::unlink, 1, EIO);
  EXPECT_EQ(fzel_unlink(file_.c_str()), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(access(file_.c_str(), F_OK), 0);
}

}  // namespace
