// Saves beside another process: a record another manager appended after this one read the file is
// never taken away, nor a change written in place with the file's times put back. A save or new record over unsaved changes is refused, naming the file, with the
// file and the changes kept; with nothing unsaved the other records are read and kept. A new record
// whose save fails is not added, and the failure names the file and the reason. Text appended that
// the reader refuses refuses a save as it refuses a fresh open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/util/checked_io.h"

namespace {

// Another manager appends one record, t = 99, labelled "theirs#2".
void append_elsewhere(const std::string& file) {
  ZELManager other(file, 0);
  other.newRecord("theirs");
  other.put(std::string("t"), 99);
  ASSERT_TRUE(other.write());
}
// Another manager replaces the last record by one of its own of the same length ("#9", t = 99),
// the file cut in place or saved whole before the append: the file's size is as it was.
void replace_elsewhere(const std::string& file, bool inPlace) {
  const auto size = std::filesystem::file_size(file);
  {
    ZELManager other(file, 0);
    if (!inPlace || !other.cutRecordsFrom(1)) {
      ASSERT_TRUE(other.deleteRecordsFrom(1));
      ASSERT_TRUE(other.write());
    }
    other.newRecord();
    other.setRecLabel("#9");
    other.put(std::string("t"), 99);
    ASSERT_TRUE(other.write());
  }
  ASSERT_EQ(std::filesystem::file_size(file), size);
}

// Another process writes a byte of the first record in place (here its own value, so that the file
// still reads) and puts back the access and modification times, as cp -p, tar or rsync -t do.
void rewrite_in_place(const std::string& file) {
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // Times put back within the file system's tick would leave the status-change time as it was.
  const timespec pause {0, 20'000'000};
  nanosleep(&pause, nullptr);
  const int fd = open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const off_t at = static_cast<off_t>(before.st_size / 2);
  char byte = 0;
  const int in = open(file.c_str(), O_RDONLY);
  ASSERT_EQ(pread(in, &byte, 1, at), 1);
  close(in);
  ASSERT_EQ(pwrite(fd, &byte, 1, at), 1);
  close(fd);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ForeignAppend : public ApiFiles, public testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    fzel_fail_clear();
    ApiFiles::TearDown();
  }
  // Two records t = 0, 10 and mesh.NX = 8 in the file the parameter names (.zlb: binary records).
  std::string two_records() {
    sample("defs.zel");
    const std::string file = path(GetParam());
    ZELManager z(file, "defs.zel", false);
    z.put(std::string("mesh.NX"), 8);
    for (int t = 0; t < 2; ++t) {
      z.newRecord();
      z.put(std::string("t"), 10 * t);
      EXPECT_TRUE(z.write());
    }
    return file;
  }
};

struct Edit {
  const char* name;
  std::function<void(ZELManager&)> edit;  // the unsaved change, made before the other append
  std::function<void(ZELManager&)> held;  // checks the change is still held
};

struct Save {
  const char* name;
  std::function<void(ZELManager&, const std::string& file)> run;
};

// The first two reach the file by a whole-file save.
const std::vector<Edit> kEdits = {
    {"common-part put", [](ZELManager& z) { z.put(std::string("mesh.NX"), 42); },
     [](ZELManager& z) { EXPECT_EQ(z.intValue("mesh.NX"), 42); }},
    {"record put",
     [](ZELManager& z) {
       z.jump(0);
       z.put(std::string("t"), 42);
     },
     [](ZELManager& z) {
       z.jump(0);
       EXPECT_EQ(z.intValue("t"), 42);
     }},
    {"new record with a put",
     [](ZELManager& z) {
       z.newRecord();
       z.put(std::string("t"), 42);
     },
     [](ZELManager& z) { EXPECT_EQ(z.intValue("t"), 42); }},
    {"deleted records (the resume's call)", [](ZELManager& z) { ASSERT_TRUE(z.deleteRecordsFrom(1)); },
     [](ZELManager& z) { EXPECT_EQ(z.totalRecord(), 1u); }},
    {"header text", [](ZELManager& z) { z.setComment("edited"); },
     [](ZELManager& z) { EXPECT_EQ(z.getComment(), "edited"); }},
};

const Save kSaves[] = {
    {"write()", [](ZELManager& z, const std::string&) { z.write(); }},
    {"write(same file)", [](ZELManager& z, const std::string& file) { z.write(file); }},
    {"newRecord()", [](ZELManager& z, const std::string&) { z.newRecord(); }},
    {"newRecord(base)", [](ZELManager& z, const std::string&) { z.newRecord("mine"); }},
};

// How another process changes the file after this one read it.
struct Other {
  const char* name;
  std::function<void(const std::string& file)> change;
};

const Other kOthers[] = {
    {"appends a record", [](const std::string& file) { append_elsewhere(file); }},
    {"cuts the last record and appends one of the same length",
     [](const std::string& file) { replace_elsewhere(file, true); }},
    {"saves the file without its last record and appends one of the same length",
     [](const std::string& file) { replace_elsewhere(file, false); }},
    {"rewrites a byte in place and puts its times back", [](const std::string& file) { rewrite_in_place(file); }},
};

TEST_P(ForeignAppend, SaveOverUnsavedChangesIsRefusedAndTakesNothing) {
  for (const Other& o : kOthers) {
    for (const Edit& e : kEdits) {
      for (const Save& s : kSaves) {
        SCOPED_TRACE(std::string("another process ") + o.name + "; " + e.name + ", then " + s.name);
        const std::string file = two_records();
        ZELManager z(file, 0);
        e.edit(z);
        o.change(file);
        const std::string text = read(file);
        expectRefused([&] { s.run(z, file); }, file + ": changed on disk while changes to it are not saved");
        EXPECT_EQ(read(file), text);
        // The manager is open and still holds the change, which a save into another file keeps.
        e.held(z);
        EXPECT_TRUE(z.write(path("copy") + (file.ends_with(".zlb") ? ".zlb" : ".zel")));
        e.held(z);
      }
    }
  }
}

// A hard link made or a chmod of the file (its bytes as they were) is no change of it: every save
// over unsaved changes goes through and holds them.
TEST_P(ForeignAppend, LinkOrModeChangesAreNoChangeOfTheFile) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
      {"a hard link made", [](const std::string& file) { ASSERT_EQ(link(file.c_str(), (file + ".ln").c_str()), 0); }},
      {"chmod", [](const std::string& file) {
         struct stat info {};
         ASSERT_EQ(stat(file.c_str(), &info), 0);
         ASSERT_EQ(chmod(file.c_str(), (info.st_mode & 07777) == 0600 ? 0640 : 0600), 0);
       }}};
  for (const auto& [what, change] : changes) {
    for (const Edit& e : kEdits) {
      SCOPED_TRACE(std::string(what) + "; " + e.name + ", then write()");
      const std::string file = two_records();
      std::filesystem::remove(file + ".ln");
      ZELManager z(file, 0);
      e.edit(z);
      // Past the file system's tick, so that the status-change time moves.
      const timespec pause{0, 20'000'000};
      nanosleep(&pause, nullptr);
      change(file);
      bool saved = false;
      EXPECT_NO_THROW(saved = z.write());
      EXPECT_TRUE(saved);
      e.held(z);
      std::filesystem::remove(file + ".ln");
    }
  }
}

// A jump that would read the file another process appended to again over unsaved changes is
// refused, naming the file; the manager stays open with the changes, which a save under another
// name keeps, and so does a save of the file after the refusal.
TEST_P(ForeignAppend, JumpOverUnsavedChangesIsRefusedAndKeepsThem) {
  const std::vector<std::string> saved[] = {
      {"#0=0", "#1=10"}, {"#0=42", "#1=10"}, {"#0=0", "#1=10", "#2=42"}};
  for (int i = 0; i < 3; ++i) {
    const Edit& e = kEdits[i];
    SCOPED_TRACE(e.name);
    const std::string file = two_records();
    ZELManager z(file, 0);
    e.edit(z);
    append_elsewhere(file);
    expectJumpAndSaveRefused(z, file);
    e.held(z);
    const std::string copy = path("copy") + (file.ends_with(".zlb") ? ".zlb" : ".zel");
    ASSERT_TRUE(z.write(copy));
    // The copy holds the change (a text copy may keep the other record too).
    const std::vector<std::string> inCopy = stepRecords(copy);
    for (const std::string& record : saved[i]) {
      EXPECT_NE(std::find(inCopy.begin(), inCopy.end(), record), inCopy.end()) << record;
    }
    EXPECT_EQ(ZELManager(copy, 0).intValue("mesh.NX"), i == 0 ? 42 : 8);
  }
}

// With nothing unsaved, a save and a new record read the other process's record first and keep it.
TEST_P(ForeignAppend, SaveWithNothingUnsavedKeepsTheOtherRecords) {
  for (const Save& s : kSaves) {
    SCOPED_TRACE(s.name);
    const std::string file = two_records();
    ZELManager z(file, 0);
    append_elsewhere(file);
    s.run(z, file);
    const bool added = std::string(s.name).starts_with("newRecord");
    if (added) {
      EXPECT_EQ(z.currentRecord(), 3);
      ASSERT_TRUE(z.put(std::string("t"), 30));
      ASSERT_TRUE(z.write());
    }
    std::vector<std::string> want = {"#0=0", "#1=10", "theirs#2=99"};
    if (added) want.push_back(std::string(s.name) == "newRecord()" ? "#3=30" : "mine#3=30");
    EXPECT_EQ(stepRecords(file), want);
  }
}

// With nothing unsaved, a save and a new record over text another process appended that the reader
// refuses are refused naming the file and why, as a fresh open is; the file stays as it is and the
// manager closes.
TEST_P(ForeignAppend, SaveWithNothingUnsavedOverStrayTextIsRefusedAsAnOpenIs) {
  // A binary file takes bytes after its last record for one still being written.
  if (std::string(GetParam()).ends_with(".zlb")) GTEST_SKIP() << "text form only";
  for (const char* stray : {"garbage here\n", "\\begin{data}\nt: 1\n\\end{data}\n", "\\end{record}\n"}) {
    for (const Save& s : kSaves) {
      SCOPED_TRACE(std::string(s.name) + " after " + stray);
      const std::string file = two_records();
      ZELManager z(file, 0);
      std::ofstream(file, std::ios::binary | std::ios::app) << stray;
      const std::string text = read(file);
      std::string open;
      try {
        ZELManager fresh(file, 0);
        ADD_FAILURE() << "a fresh open took the text";
      } catch (const ZELManager::ZELManagerException& ex) {
        open = ex.what();
      }
      const std::size_t at = open.find(file + ":");
      ASSERT_NE(at, std::string::npos) << open;
      expectRefused([&] { s.run(z, file); }, open.substr(at, open.find_last_not_of(".\n") + 1 - at));
      EXPECT_EQ(read(file), text);
      // The manager, whose read again failed, is closed as a follower's is.
      expectRefused([&] { s.run(z, file); }, "ZEL is not opened");
    }
  }
}

// A delete of records over a file another process appended to since it was read is refused,
// naming the file: the records it would count afresh are not the caller's. Nothing is deleted, and
// a save then keeps every record.
TEST_P(ForeignAppend, DeleteAfterAnotherAppendIsRefused) {
  const std::vector<std::pair<const char*, std::function<bool(ZELManager&)>>> deletes = {
      {"deleteRecordsFrom", [](ZELManager& z) { return z.deleteRecordsFrom(1); }},
      {"cutRecordsFrom", [](ZELManager& z) { return z.cutRecordsFrom(1); }},
  };
  for (const auto& [name, remove] : deletes) {
    SCOPED_TRACE(name);
    const std::string file = two_records();
    ZELManager z(file, 0);
    append_elsewhere(file);
    const std::string text = read(file);
    try {
      remove(z);
      ADD_FAILURE() << "records deleted";
    } catch (const ZELManager::ZELManagerException& ex) {
      EXPECT_NE(std::string(ex.what()).find(std::string(name) + ":" + file + ": changed on disk since it was read"),
                std::string::npos)
          << ex.what();
    }
    EXPECT_EQ(read(file), text);
    EXPECT_TRUE(z.write());
    EXPECT_EQ(stepRecords(file), (std::vector<std::string>{"#0=0", "#1=10", "theirs#2=99"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ForeignAppend, testing::Values("out.zel", "out.zlb"),
                         [](const auto& p) { return std::string(p.param).substr(4); });

// A new record whose save fails is not added: the call throws naming the file and the reason,
// nothing is counted, the unsaved change stays and the next save writes it.
TEST_P(ForeignAppend, NewRecordWhoseSaveFailsAddsNothing) {
  for (const Edit& e : {kEdits[0], kEdits[1]}) {
    for (const FzelCall call : {FzelCall::open, FzelCall::sync}) {
      SCOPED_TRACE(std::string(e.name) + (call == FzelCall::open ? ", open fails" : ", sync fails"));
      const std::string file = two_records();
      const std::string text = read(file);
      ZELManager z(file, 0);
      e.edit(z);
      fzel_fail_at(call, 1, EIO);
      try {
        z.newRecord();
        ADD_FAILURE() << "a record was added";
      } catch (const ZELManager::ZELManagerException& ex) {
        EXPECT_NE(std::string(ex.what()).find("Error:at newRecord:" + file + ": not saved: " + std::strerror(EIO)),
                  std::string::npos)
            << ex.what();
      }
      fzel_fail_clear();
      EXPECT_EQ(read(file), text);
      EXPECT_EQ(z.totalRecord(), 2u);
      e.held(z);
      ASSERT_TRUE(z.write());
      ZELManager again(file, 0);
      EXPECT_EQ(again.totalRecord(), 2u);
      e.held(again);
    }
  }
}

}  // namespace
