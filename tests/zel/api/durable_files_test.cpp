// Data files that survive interrupted appends: a file whose last record was cut short while it was
// appended reads every complete record, and a further append goes after the last complete one.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/util/checked_io.h"

namespace {

class DurableFiles : public ApiFiles {
 protected:
  // A file with three records of a step number and two positions each, saved one append at a time;
  // a name ending in .zlb gives records in binary form.
  std::string three_records(const std::string& name = "out.zel") {
    sample("defs.zel");
    const std::string file = path(name);
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("mesh.NX"), 8);
    for (int t = 0; t < 3; ++t) {
      z.newRecord();
      z.put(std::string("t"), 10 * t);
      // Every element set: a binary block can not keep an unset one.
      for (const char* member : {"R[0].x", "R[0].y", "R[0].z"}) z.put(std::string(member), t + 0.25);
      for (const char* member : {"R[1].x", "R[1].y", "R[1].z"}) z.put(std::string(member), t + 0.5);
      EXPECT_TRUE(z.write());
    }
    return file;
  }

  static int step_of(ZELManager& z, int record) {
    int t = -1;
    z.jump(record);
    z.get(std::string("t"), t);
    return t;
  }
};

class CutRecord : public DurableFiles, public testing::WithParamInterface<const char*> {};

// The last record cut at every byte, as a kill or a full disk leaves it while it is appended: the
// records before it read, and a record appended then (after a whole-file rewrite for every other
// cut) follows them.
TEST_P(CutRecord, DropsOnlyTheLastRecord) {
  const std::string file = three_records(GetParam());
  const bool binary = file.ends_with(".zlb");
  const std::string whole = read(file);
  const std::size_t last = binary ? whole.rfind("STEP") : whole.rfind("\\begin{record}") - 1;
  const std::string end = "\\end{record}";
  const std::size_t complete = binary ? whole.size() : whole.rfind(end) + end.size();
  for (std::size_t cut = last; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    write(GetParam(), whole.substr(0, cut));
    const unsigned kept = cut >= complete ? 3u : 2u;
    {
      ZELManager z(file, 2);
      ASSERT_EQ(z.totalRecord(), kept);
      int nx = 0;
      EXPECT_TRUE(z.get(std::string("mesh.NX"), nx));
      EXPECT_EQ(nx, 8);
      if (cut % 2 == 1) {
        z.put(std::string("mesh.NX"), 9);
        ASSERT_TRUE(z.write());
      }
      EXPECT_EQ(step_of(z, 0), 0);
      EXPECT_EQ(step_of(z, 1), 10);
      z.newRecord();
      z.put(std::string("t"), 99);
      ASSERT_TRUE(z.write());
    }
    ZELManager again(file, 0);
    ASSERT_EQ(again.totalRecord(), kept + 1);
    int nx = 0;
    EXPECT_TRUE(again.get(std::string("mesh.NX"), nx));
    EXPECT_EQ(nx, cut % 2 == 1 ? 9 : 8);
    EXPECT_EQ(step_of(again, 1), 10);
    EXPECT_EQ(step_of(again, static_cast<int>(kept)), 99);
    // Nothing of the cut record stays, not even a record marker cut short.
    if (!binary) {
      std::istringstream lines(read(file));
      const std::string begin = "\\begin{record}";
      for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(!line.empty() && line.size() < begin.size() && begin.starts_with(line)) << line;
      }
    }
    double x = 0;
    again.jump(1);
    EXPECT_TRUE(again.get(std::string("R[1].x"), x));
    EXPECT_EQ(x, 1.5);
  }
}

// The record cut short is told once by the open, and once again by the read of the file from its
// start that a change of its time makes before a jump.
TEST_P(CutRecord, TheCutIsToldOncePerRead) {
  const std::string file = three_records(GetParam());
  const std::string whole = read(file);
  write(GetParam(), whole.substr(0, whole.size() - 5));
  const std::string warning = file + " ends in an incomplete record; it is left out.\n";
  const auto told = [&](const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++count;
    return count;
  };
  testing::internal::CaptureStderr();
  ZELManager z(file, 0);
  EXPECT_EQ(told(testing::internal::GetCapturedStderr()), 1u);
  EXPECT_EQ(z.totalRecord(), 2u);
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  testing::internal::CaptureStderr();
  EXPECT_EQ(step_of(z, 1), 10);
  EXPECT_EQ(told(testing::internal::GetCapturedStderr()), 1u);
  EXPECT_EQ(z.totalRecord(), 2u);
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, CutRecord, testing::Values("out.zel", "out.zlb"));

// The binary part cut anywhere from its header to one byte into a record block, as an interrupted
// append leaves it (the first append writes the header and name table with the first block): the
// open warns and reads every whole block before the cut, and the next append takes the cut's place.
TEST_F(DurableFiles, BinaryPartCutShortWarnsAndTakesTheNextAppend) {
  const std::string file = three_records("out.zlb");
  const std::string whole = read(file);
  const std::size_t header = whole.find("\\begin{binary}") + std::string("\\begin{binary}").size() + 1;
  std::vector<std::size_t> blocks;  // where each record block begins
  for (std::size_t at = whole.find("STEP"); at != std::string::npos; at = whole.find("STEP", at + 1)) blocks.push_back(at);
  ASSERT_EQ(blocks.size(), 3u);
  std::vector<std::size_t> cuts;
  for (std::size_t cut = header - 1; cut < blocks[1]; ++cut) cuts.push_back(cut);  // header, name table, block 0
  cuts.insert(cuts.end(), {blocks[1] + 1, blocks[1] + 2, blocks[2] + 1, blocks[2] + 3});
  for (const std::size_t cut : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    write("out.zlb", whole.substr(0, cut));
    const unsigned kept = cut > blocks[2] ? 2u : cut > blocks[1] ? 1u : 0u;  // whole blocks before the cut
    {
      testing::internal::CaptureStderr();
      ZELManager z(file, 2);
      const std::string warning = testing::internal::GetCapturedStderr();
      EXPECT_NE(warning.find(file + " ends in an incomplete record"), std::string::npos) << warning;
      ASSERT_EQ(z.totalRecord(), kept);
      EXPECT_EQ(z.intValue("mesh.NX"), 8);
      z.newRecord();
      z.put(std::string("t"), 99);
      ASSERT_TRUE(z.write());
    }
    testing::internal::CaptureStderr();
    ZELManager again(file, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(again.totalRecord(), kept + 1);
    EXPECT_EQ(again.intValue("mesh.NX"), 8);
    for (unsigned r = 0; r < kept; ++r) EXPECT_EQ(step_of(again, static_cast<int>(r)), 10 * static_cast<int>(r));
    EXPECT_EQ(step_of(again, static_cast<int>(kept)), 99);
  }
}

// Every record of a binary part deleted and saved: the file has no binary part left, opens without
// a warning, and later appends start one binary part again.
TEST_F(DurableFiles, BinaryPartEmptiedTakesNewRecords) {
  const std::string file = three_records("out.zlb");
  {
    ZELManager z(file, 2);
    EXPECT_TRUE(z.deleteRecordsFrom(0));
    EXPECT_TRUE(z.write());
  }
  for (int t = 0; t < 2; ++t) {
    testing::internal::CaptureStderr();
    ZELManager z(file, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(z.totalRecord(), static_cast<unsigned>(t));
    z.newRecord();
    z.put(std::string("t"), 50 + t);
    ASSERT_TRUE(z.write());
  }
  const std::string bytes = read(file);
  EXPECT_EQ(bytes.find("\\begin{binary}"), bytes.rfind("\\begin{binary}"));
  ZELManager z(file, 0);
  ASSERT_EQ(z.totalRecord(), 2u);
  EXPECT_EQ(z.intValue("mesh.NX"), 8);
  EXPECT_EQ(step_of(z, 0), 50);
  EXPECT_EQ(step_of(z, 1), 51);
}

// A text part that ends in a line comment without its newline, as a cut or an editor leaves it:
// the binary part appended after it begins on a line of its own, and its records read.
TEST_F(DurableFiles, BinaryPartAfterALineCommentAtTheEnd) {
  for (const std::string tail : {"// x", "// \"x \\", "/* x */ //"}) {
    SCOPED_TRACE(tail);
    const std::string file = write("out.zlb", "\\begin{def}\nt:int;\n\\end{def}\n" + tail);
    for (int t : {5, 6}) {
      ZELManager z(file, 0);
      z.newRecord();
      z.put(std::string("t"), t);
      ASSERT_TRUE(z.write());
    }
    ZELManager z(file, 0);
    ASSERT_EQ(z.totalRecord(), 2u);
    EXPECT_EQ(step_of(z, 0), 5);
    EXPECT_EQ(step_of(z, 1), 6);
  }
}

// A binary block spoilt before the last one is no record cut short: the file is refused as damaged
// and left as it is.
TEST_F(DurableFiles, SpoiltBlockBeforeTheLastIsRefused) {
  const std::string file = three_records("out.zlb");
  std::string bytes = read(file);
  bytes.replace(bytes.find("STEP", bytes.find("STEP") + 1), 4, "XXXX");
  write("out.zlb", bytes);
  testing::internal::CaptureStderr();
  EXPECT_THROW(ZELManager(file, 2), ZELManager::ZELManagerException);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read(file), bytes);
}

// A save that meets the file-size limit returns false with errno set, and the file on disk keeps
// every byte, the text of a record cut short included: after an append of a long record (which
// first takes that text off) and after a whole-file rewrite (a common part change).
TEST_F(DurableFiles, FailedSaveKeepsTheFileAsItWas) {
  const std::string file = three_records();
  const std::string whole = read(file);
  for (bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "rewrite" : "append");
    write("out.zel", whole.substr(0, whole.size() - 20));
    const std::string before = read(file);
    const rlim_t size = rewrite ? whole.rfind("\\begin{record}") - 10 : before.size() + 8;
    const pid_t child = fork();
    if (child == 0) {
      const rlimit limit{size, size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(2);
      int result = 3;
      {
        ZELManager z(file, 2);
        if (rewrite) {
          z.put(std::string("mesh.NX"), 9);
        } else {
          z.newRecord();
          for (const char* member : {"R[20].x", "R[20].y", "R[20].z"}) z.put(std::string(member), 1.0);
        }
        errno = 0;
        const bool saved = z.write();
        if (saved) result = 1;
        if (!saved && errno == EFBIG) result = 0;
      }
      _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(file), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"defs.zel", "out.zel"}));
  }
}

// A whole-file save syncs its new file once, as the merge closes it, and then the folder of the
// rename: a sync that fails before the rename leaves the old file as it was; one of the folder after
// it is told, the new file in place.
TEST_F(DurableFiles, WholeFileSaveSyncsTheNewFileOnceThenItsFolder) {
  sample("defs.zel");
  const std::string file = path("out.zel");
  const std::string old = "old contents\n";
  const auto save = [&](unsigned failing) {
    write("out.zel", old);
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("mesh.NX"), 8);
    fzel_fail_at(FzelCall::sync, failing, EIO);
    bool saved = false;
    std::string thrown;
    try {
      saved = z.write();
    } catch (const ZELManager::ZELManagerException& e) {
      thrown = e.what();
    }
    const unsigned seen = fzel_fail_seen();
    fzel_fail_clear();
    return std::tuple{saved, thrown, seen};
  };
  const auto [saved, thrown, seen] = save(1000);
  EXPECT_TRUE(saved) << thrown;
  EXPECT_EQ(seen, 2u);
  const std::string whole = read(file);
  EXPECT_NE(whole, old);
  {
    const auto [ok, why, n] = save(1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why, "");
    EXPECT_EQ(read(file), old);
  }
  {
    const auto [ok, why, n] = save(2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(why.rfind("data file saved, but its folder could not be synced: ", 0), 0u) << why;
    EXPECT_EQ(read(file), whole);
  }
}

// A process that ends through exit() with a new file unsaved leaves no scratch file; a child made
// by fork() that exits takes none of its parent's.
TEST_F(DurableFiles, ScratchFilesGoWhenTheProcessExits) {
  sample("defs.zel");
  ZELManager kept(path("kept.zel"), "defs.zel", false);
  const pid_t child = fork();
  if (child == 0) {
    new ZELManager(path("child.zel"), "defs.zel", false);
    std::exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"defs.zel", "kept.zelzeltmp0~"}));
}

// A killed process leaves its scratch entries behind, however many kills there were; a later one
// takes them over (emptied) instead of running out of names. An entry in use, a link under a scratch
// name and the user's own "~" file stay as they are.
TEST_F(DurableFiles, ScratchOfAnEndedProcessIsTakenOver) {
  sample("defs.zel");
  write("out.zel~", "the user's backup\n");
  write("mine", "the user's file\n");
  ASSERT_EQ(symlink(path("mine").c_str(), path("out.zelzeltmp0~").c_str()), 0);
  for (int i = 1; i < 64; ++i) write("out.zelzeltmp" + std::to_string(i) + "~", "left by a killed run\n");
  ASSERT_TRUE(std::filesystem::create_directory(path("out.zeltmpdir0")));
  write("out.zeltmpdir0/rec0~", "left by a killed run\n");
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  {
    ZELManager busy(path("out.zel"), "defs.zel", false);
    ZELManager z(path("out.zel"), "defs.zel", false);
    EXPECT_EQ(read(path("out.zelzeltmp1~")), "\\include{\"defs.zel\"}\n");
    EXPECT_EQ(read(path("out.zelzeltmp2~")), "\\include{\"defs.zel\"}\n");
    z.put(std::string("mesh.NX"), 8);
    z.newRecord();
    z.put(std::string("t"), 10);
    ASSERT_TRUE(z.write());
    z.put(std::string("mesh.NX"), 9);
    ASSERT_TRUE(z.write());
  }
  ZELManager again(path("out.zel"), 0);
  EXPECT_EQ(again.totalRecord(), 1u);
  EXPECT_EQ(read(path("out.zel~")), "the user's backup\n");
  EXPECT_EQ(read(path("mine")), "the user's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path("out.zelzeltmp0~")));
  // What the run took over is gone with its own entries; the rest of what was there stays.
  std::vector<std::string> after = entries();
  EXPECT_NE(std::find(after.begin(), after.end(), "out.zel"), after.end());
  after.erase(std::find(after.begin(), after.end(), "out.zel"));
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
  EXPECT_LT(after.size(), before.size() - 1);
}

}  // namespace
