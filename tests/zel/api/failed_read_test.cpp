// Failed reads, seeks, opens, locks, syncs and unlinks of the library's file layer, made at every
// call of a kind in turn through its test seam: opening a file with three records and reading them,
// appending a record, rewriting the common part and saving a new file. Each ends as a clean run
// does, or fails with the reason (the library's exception or errno) and leaves the data file as it
// was saved last; a failed read is never taken for the end of the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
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

// One operation on the data file of a folder (out.zel, or out.zlb with its records in binary form);
// false (or an exception) when it failed.
struct Operation {
  const char* name;
  bool existing;  // runs on the file with three records, or makes the file
  std::function<bool(const std::string& file)> run;
  const char* file = "out.zel";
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
     [](const std::string& file) {
       ZELManager z(file, 2);
       return steps(z) == std::vector<int>{0, 10, 20};
     }},
    {"open and read binary records", true,
     [](const std::string& file) {
       ZELManager z(file, 2);
       return steps(z) == std::vector<int>{0, 10, 20};
     },
     "out.zlb"},
    {"append", true,
     [](const std::string& file) {
       ZELManager z(file, 2);
       z.newRecord();
       z.put(std::string("t"), 30);
       return z.write();
     }},
    {"rewrite common part", true,
     [](const std::string& file) {
       ZELManager z(file, 2);
       z.put(std::string("mesh.NX"), 16);
       return z.write();
     }},
    {"new file", false,
     [](const std::string& file) {
       ZELManager z(file, "defs.zel", false);
       z.put(std::string("mesh.NX"), 8);
       return z.write();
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

TEST_F(FailedCalls, EachCallFailsWithItsReasonOrEndsAsACleanRun) {
  for (const Operation& op : kOperations) {
    // The clean run: its file, and how many calls of each kind it makes.
    const std::string cleanFile = folder(std::string("clean ") + op.name, op.existing, op.file);
    const std::string before = bytes(cleanFile);
    ASSERT_TRUE(op.run(cleanFile)) << op.name;
    const std::string after = bytes(cleanFile);
    int folderNo = 0;
    for (const Fault& fault : kFaults) {
      const std::string countFile =
          folder(std::string("count ") + op.name + " " + fault.name, op.existing, op.file);
      fzel_fail_at(fault.kind, UINT_MAX, fault.error);
      ASSERT_TRUE(op.run(countFile));
      const unsigned calls = fzel_fail_seen();
      fzel_fail_clear();
      for (unsigned nth = 1; nth <= calls; ++nth) {
        const std::string file = folder("case" + std::to_string(++folderNo) + " " + op.name, op.existing, op.file);
        const std::string what = std::string(op.name) + ", " + fault.name + " at call " + std::to_string(nth);
        std::string failure;
        bool done = false;
        fzel_take_replace_note();
        fzel_fail_at(fault.kind, nth, fault.error);
        errno = 0;
        try {
          done = op.run(file);
          if (!done) failure = std::strerror(errno);
        } catch (const std::exception& e) {
          failure = e.what();
        }
        fzel_fail_clear();
        const FzelReplaceNote note = fzel_take_replace_note();
        if (done) {
          EXPECT_EQ(bytes(file), after) << what;
          continue;
        }
        EXPECT_NE(failure.find(std::strerror(fault.error)), std::string::npos) << what << ": " << failure;
        // A failure after the rename (the folder sync, reading the new file back) leaves the new file;
        // any other leaves the file as it was.
        EXPECT_EQ(bytes(file), note.replaced ? after : before) << what << ": " << failure;
        if (op.existing) {
          ZELManager again(file, 2);
          EXPECT_EQ(steps(again).size(), 3u) << what;
        }
      }
    }
  }
}

}  // namespace
