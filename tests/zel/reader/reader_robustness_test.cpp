// Mutated data files: every read ends with a result, never a crash, whatever the damage (run under the
// sanitizers in CI).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/scratch_folder.h"
#include "tests/zel/reader/reader_fixture.h"

// The generator has a fixed seed, so a failing round number names the same damaged text on the
// next run.
TEST(ReaderRobustness, MutatedFilesNeverCrash) {
  std::ifstream in(data_path("basic.zel"), std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(original.empty());
  const std::string path =
      (testscratch::Process_folder() / "zel_mutated.zel").string();
  // Mostly punctuation the grammar reads, plus a line break, a few letters and digits, and one
  // byte outside ASCII.
  const char pieces[] = "{}[]<>:,.;\"'\\\n-+ 9xe/*#\xc8";
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text = original;
    const int edits = 1 + static_cast<int>(random() % 6);
    // An erase can empty the text, and the modulo by its size would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char c = pieces[random() % (sizeof pieces - 1)];
      switch (random() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        // Removes 1 to 8 characters; near the end erase stops at the last one, so 5 asked for with
        // 2 left removes 2.
        default: text.erase(at, 1 + random() % 8); break;
      }
    }
    std::ofstream(path, std::ios::binary) << text;
    ReaderFixture f(path);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int opened = f.open();
    // The reads below overwrite the fixture's message, so the one from opening is kept for the
    // check.
    const std::string openMessage = f.message;
    if (opened == 0) {
      f.read(1u);
      f.read("r2");
      // A reload parses the records with the grammar.
      ZELParser reload(&f.maker);
      char* reloadText = nullptr;
      f.maker.clearCache(1, false);
      reload.read_zel_file(2u, &reloadText, 1);
      std::free(reloadText);
    }
    // Both captures end before the next round, since googletest allows one capturer per stream at
    // a time.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(opened == 0 || opened == -1);
    EXPECT_NE(openMessage, "(null)") << round;  // opening always hands back a text
  }
  std::filesystem::remove(path);
}
