// A file another process appends to reads at every moment: an open, and a manager that follows the
// file, see the records written so far; a record still being written is a torn tail, left out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class OpenBesideWriter : public ApiFiles, public testing::WithParamInterface<const char*> {};

TEST_P(OpenBesideWriter, EveryOpenReadsTheRecordsWrittenSoFar) {
  write("defs.zel", "\\begin{def}\nt:int;\ns:string;\n\\end{def}\n");
  const std::string file = path(GetParam());
  {
    ZELManager z(file, "defs.zel", false);
    z.newRecord();
    z.put(std::string("t"), 0);
    ASSERT_TRUE(z.write());
  }
  constexpr int kRecords = 400;
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int status = 0;
    try {
      ZELManager z(file, 0);
      for (int t = 1; t < kRecords; ++t) {
        z.newRecord();
        z.put(std::string("t"), t);
        // A long string: a record lands in several writes, and a reader meets it cut inside the text.
        z.put(std::string("s"), std::string(300, 'a'));
        if (!z.write()) status = 1;
      }
    } catch (...) {
      status = 2;
    }
    _exit(status);
  }
  ZELManager follower(file, 0);
  int opens = 0;
  unsigned seen = 1;
  std::string failure;
  for (bool running = true; running && failure.empty();) {
    int status = 0;
    running = waitpid(writer, &status, WNOHANG) == 0;
    if (!running) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const char* step = "open";
    try {
      ++opens;
      ZELManager reader(file, 0);
      step = "count";
      const unsigned n = reader.totalRecord();
      EXPECT_GE(n, seen);
      seen = n;
      step = "jump";
      reader.jump(static_cast<int>(n) - 1);
      EXPECT_EQ(reader.intValue("t"), static_cast<int>(n) - 1);
      step = "follower count";
      const unsigned followed = follower.totalRecord();
      step = "follower jump";
      follower.jump(static_cast<int>(followed) - 1);
      EXPECT_EQ(follower.intValue("t"), static_cast<int>(followed) - 1);
    } catch (const std::exception& e) {
      failure = std::string(step) + ": " + e.what();
    }
  }
  if (!failure.empty()) {
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }
  ASSERT_EQ(failure, "") << "after " << opens << " opens";
  EXPECT_EQ(ZELManager(file, 0).totalRecord(), static_cast<unsigned>(kRecords));
}

INSTANTIATE_TEST_SUITE_P(Forms, OpenBesideWriter, testing::Values("out.zel", "out.zlb"),
                         [](const auto& p) { return std::string(p.param).substr(4); });

}  // namespace
