// What a process's exit does with the scratch entries of a killed process it met: a folder it took
// over is emptied and removed even when it still holds that process's files, and one it could not
// lock (so could not tell in use or not) is left and named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/scratch_folder.h"
#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"

namespace {

namespace fs = std::filesystem;

class ScratchExit : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testscratch::Make_folder("zelexit"); }
  void TearDown() override { testscratch::Remove_folder(dir_); }

  // A folder as a killed run leaves it: named as a scratch folder, one file in it.
  std::string leftover() const {
    const fs::path folder = dir_ / "out.zlbtmpdir0";
    fs::create_directory(folder);
    std::ofstream(folder / "rec0~") << "x";
    return folder.string();
  }
  // Runs body in a child process that then exits with status 0; its standard error.
  std::string child_err(void (*body)(const std::string&), const std::string& path) const {
    const std::string err = (dir_ / "err.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen(err.c_str(), "w", stderr) == nullptr) _exit(2);
      body(path);
      std::exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(err);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(ScratchExit, AFolderTakenOverGoesAtExitWithWhatItHolds) {
  const std::string folder = leftover();
  const std::string err = child_err(
      [](const std::string& path) {
        ASSERT_EQ(fzel_scratch_claim(path, true), 1);
        // Files that the take-over could not remove (its listing failed) are there at exit.
        std::ofstream(path + "/rec1~") << "y";
      },
      folder);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ScratchExit, AFolderThatCanNotBeLockedIsLeftAndNamed) {
  const std::string folder = leftover();
  const std::string err = child_err(
      [](const std::string& path) {
        fzel_fail_at(FzelCall::lock, 1, EIO);
        EXPECT_EQ(fzel_scratch_claim(path, true), 0);
        fzel_fail_clear();
      },
      folder);
  EXPECT_EQ(err, "WARNING: scratch folder " + folder + " of an earlier run is left: it could not be locked: " +
                     std::strerror(EIO) + "\n");
  EXPECT_TRUE(fs::exists(fs::path(folder) / "rec0~"));
}

}  // namespace
