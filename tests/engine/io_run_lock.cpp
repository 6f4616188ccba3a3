// A run file stays locked while a save puts a new file in its place: the new file is locked before
// it takes the name, for an output made by the run and for one that was there.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/io/run_lock.h"
#include "tests/scratch_folder.h"
#include "zel/util/durable_file.h"
#include "zel/util/writer_lock.h"

namespace {

namespace fs = std::filesystem;

// Whether another open of the file under name finds it locked as a run locks it.
bool locked(const fs::path& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_len = kFzelWriterLockByte;
  const bool held = fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
  close(fd);
  return held;
}

// Puts a new file with text in place of target as a save does.
void replace(const fs::path& target, const std::string& text) {
  const fs::path aside = target.string() + "zeltmp1~";
  std::ofstream(aside) << text;
  bool folder_synced = false;
  ASSERT_TRUE(fzel_replace_file(aside.c_str(), target.c_str(), folder_synced));
}

TEST(RunLock, ASavedFileIsLockedAsItTakesTheName) {
  const fs::path dir = testscratch::Make_folder("run_lock");
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there ? "file there" : "file made by the run");
    const fs::path file = dir / (there ? "old.zel" : "new.zel");
    if (there) std::ofstream(file) << "old\n";
    Lock_run_file(file.c_str());
    EXPECT_EQ(locked(file), there);
    for (const char* text : {"first\n", "second\n"}) {
      replace(file, text);
      // Before the run takes the lock again, as it would after the save.
      EXPECT_TRUE(locked(file)) << text;
      Lock_saved_run_file(file.c_str());
      EXPECT_TRUE(locked(file)) << text;
    }
  }
  testscratch::Remove_folder(dir);
}

}  // namespace
