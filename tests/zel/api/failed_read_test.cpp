// Failed reads, seeks, opens, locks, syncs and unlinks of the library's file layer, made at every
// call of a kind in turn through its test seam: opening a file with three records and reading them,
// appending a record, rewriting the common part, deleting records, saving under another name,
// cutting records off and saving a new file. Each ends as a clean run does, or fails with the reason
// (the library's exception or errno) and leaves the data file as it was saved last, the manager
// still holding its changes; a failed read is never taken for the end of the file. A failure after
// the new text is in place (the folder sync, reading the new file back, the sync after a cut) says
// so, and the manager then agrees with the file or is closed.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"
#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"

namespace fs = std::filesystem;

namespace {

struct Fault {
  const char* name;
  FzelCall kind;
  int error;
};

const Fault kFaults[] = {
    {"read EIO", FzelCall::read, EIO},         {"seek EIO", FzelCall::seek, EIO},
    {"open EMFILE", FzelCall::open, EMFILE},   {"open EACCES", FzelCall::open, EACCES},
    {"lock ENOLCK", FzelCall::lock, ENOLCK},   {"sync EIO", FzelCall::sync, EIO},
    {"unlink EIO", FzelCall::unlink, EIO},
};

// One operation on the data file of a folder (out.zel, or out.zlb with its records in binary form)
// through the manager z it opens; false (or an exception) when it failed.
struct Operation {
  const char* name;
  bool existing;  // runs on the file with three records, or makes the file
  std::function<bool(const std::string& file, std::unique_ptr<ZELManager>& z)> run;
  const char* file = "out.zel";
  const char* changed = nullptr;  // the file that the operation changes, when not the data file
  bool saves = true;              // a write() after a failure that kept the file gives the clean result
  bool cuts = false;              // changes the file in place
};

int step_of(ZELManager& z, unsigned record) {
  int t = -1;
  z.jump(static_cast<int>(record));
  z.get(std::string("t"), t);
  return t;
}

// Every record's step, read back.
std::vector<int> steps(ZELManager& z) {
  std::vector<int> out;
  for (unsigned r = 0; r < z.totalRecord(); ++r) out.push_back(step_of(z, r));
  return out;
}

const Operation kOperations[] = {
    {"open and read", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       return steps(*z) == std::vector<int>{0, 10, 20};
     },
     "out.zel", nullptr, false},
    {"open and read binary records", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       return steps(*z) == std::vector<int>{0, 10, 20};
     },
     "out.zlb", nullptr, false},
    {"append", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       z->newRecord();
       z->put(std::string("t"), 30);
       return z->write();
     }},
    {"rewrite common part", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       z->put(std::string("mesh.NX"), 16);
       return z->write();
     }},
    {"delete records", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       return z->deleteRecordsFrom(1) && z->write();
     }},
    {"save under another name", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       z->put(std::string("mesh.NX"), 16);
       return z->write(fs::path(file).replace_filename("copy.zel").string());
     },
     "out.zel", "copy.zel"},
    {"cut records", true,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, 2);
       return z->cutRecordsFrom(1);
     },
     "out.zel", nullptr, false, true},
    {"new file", false,
     [](const std::string& file, std::unique_ptr<ZELManager>& z) {
       z = std::make_unique<ZELManager>(file, "defs.zel", false);
       z->put(std::string("mesh.NX"), 8);
       return z->write();
     }},
};

class FailedCalls : public ApiFiles {
 protected:
  void TearDown() override {
    fzel_fail_clear();
    ApiFiles::TearDown();
  }

  // A folder with defs.zel and, for an operation on an existing file, the data file with three records.
  std::string folder(const std::string& name, bool existing, const std::string& data = "out.zel") const {
    const std::string at = path(name);
    fs::create_directory(at);
    fs::copy_file(std::string(TEST_DATA_DIR) + "/api/defs.zel", at + "/defs.zel");
    if (existing) {
      ZELManager z(at + "/" + data, "defs.zel", false);
      z.put(std::string("mesh.NX"), 8);
      for (int t = 0; t < 3; ++t) {
        z.newRecord();
        z.put(std::string("t"), 10 * t);
        EXPECT_TRUE(z.write());
      }
    }
    return at + "/" + data;
  }
  static std::string bytes(const std::string& file) { return fs::exists(file) ? read(file) : "<none>"; }
};

// The records of the file and those the manager counts; a closed manager counts none.
std::pair<unsigned, unsigned> counts(const std::string& file, ZELManager& z) {
  unsigned held = 0;
  try {
    held = z.totalRecord();
  } catch (const ZELManager::ZELManagerException&) {
    return {0u, 0u};
  }
  return {ZELManager(file, 2).totalRecord(), held};
}

TEST_F(FailedCalls, EachCallFailsWithItsReasonOrEndsAsACleanRun) {
  for (const Operation& op : kOperations) {
    // The clean run: its file, and how many calls of each kind it makes.
    const std::string cleanFile = folder(std::string("clean ") + op.name, op.existing, op.file);
    const auto changedOf = [&op](const std::string& file) {
      return op.changed != nullptr ? fs::path(file).replace_filename(op.changed).string() : file;
    };
    const std::string before = bytes(changedOf(cleanFile));
    std::unique_ptr<ZELManager> z;
    ASSERT_TRUE(op.run(cleanFile, z)) << op.name;
    z.reset();
    const std::string after = bytes(changedOf(cleanFile));
    // The data file of the clean run, and how many records it holds.
    const std::string cleanData = bytes(cleanFile);
    const unsigned cleanRecords = op.existing ? ZELManager(cleanFile, 2).totalRecord() : 0u;
    int folderNo = 0;
    for (const Fault& fault : kFaults) {
      const std::string countFile =
          folder(std::string("count ") + op.name + " " + fault.name, op.existing, op.file);
      fzel_fail_at(fault.kind, UINT_MAX, fault.error);
      ASSERT_TRUE(op.run(countFile, z));
      z.reset();
      const unsigned calls = fzel_fail_seen();
      fzel_fail_clear();
      for (unsigned nth = 1; nth <= calls; ++nth) {
        const std::string file = folder("case" + std::to_string(++folderNo) + " " + op.name, op.existing, op.file);
        const std::string changed = changedOf(file);
        const std::string what = std::string(op.name) + ", " + fault.name + " at call " + std::to_string(nth);
        std::string failure;
        bool done = false;
        fzel_take_replace_note();
        fzel_fail_at(fault.kind, nth, fault.error);
        errno = 0;
        try {
          done = op.run(file, z);
          if (!done) failure = std::strerror(errno);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        fzel_fail_clear();
        const FzelReplaceNote note = fzel_take_replace_note();
        if (done) {
          EXPECT_EQ(bytes(changed), after) << what;
          z.reset();
          continue;
        }
        EXPECT_NE(failure.find(std::strerror(fault.error)), std::string::npos) << what << ": " << failure;
        // A failure after the rename (the folder sync, reading the new file back) or after the cut
        // leaves the new text and says so; any other leaves the file as it was.
        const bool inPlace = note.replaced || (op.cuts && bytes(changed) == after);
        EXPECT_EQ(bytes(changed), inPlace ? after : before) << what << ": " << failure;
        if (inPlace) {
          EXPECT_TRUE(failure.find("data file saved, but") == 0 || failure.find("data file cut, but") == 0)
              << what << ": " << failure;
        }
        if (z && inPlace && op.changed == nullptr) {
          const auto [disk, held] = counts(file, *z);
          EXPECT_EQ(held, disk) << what << ": " << failure;
        }
        // Nothing is lost: the manager, when it is still open, saves the clean run's text.
        bool open = z != nullptr;
        if (open) {
          try {
            z->totalRecord();
          } catch (const ZELManager::ZELManagerException&) {
            open = false;
          }
        }
        // A new record whose save failed was not added: nothing is counted, and a save then keeps
        // the records there were.
        const bool noRecord = failure.find("Error:at newRecord:" + file + ": ") != std::string::npos;
        if (open && noRecord) {
          EXPECT_EQ(z->totalRecord(), 3u) << what;
        }
        if (open && op.saves) {
          EXPECT_TRUE(op.changed != nullptr ? z->write(changed) : z->write()) << what;
          EXPECT_EQ(bytes(changed), noRecord ? before : after) << what << ": " << failure;
        }
        z.reset();
        if (op.existing) {
          ZELManager again(file, 2);
          EXPECT_EQ(steps(again).size(), bytes(file) == cleanData ? cleanRecords : 3u) << what;
        }
      }
    }
  }
}

}  // namespace
