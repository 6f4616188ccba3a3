// A data file whose time or size changes while it is open (another process appends, a touch, a
// backup tool), however soon after it was read, is read again from its start: every record still reads its values afterwards, and changes
// the manager has not saved yet are neither dropped by that read nor lost at the next write; a file
// whose text changed under such changes is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api_files.h"
#include "zel/api/zel_manager.h"

namespace {

class FileTime : public ApiFiles {
 protected:
  // Three records "#0".."#2" with a = 10 + r and b = r + 0.5 after head.
  std::string dataFile(const std::string& head) const {
    std::string text = head;
    for (int r = 0; r < 3; ++r) {
      text += "\\begin{record}{\"#" + std::to_string(r) + "\"}\n\\begin{data}\na: " + std::to_string(10 + r) +
              "; b: " + std::to_string(r) + ".5\n\\end{data}\n\\end{record}\n";
    }
    return write("f.zel", text);
  }
  static void moveTime(const std::string& file) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
  }
};

const char* const kDefinitions = "a: int\nb: double\nk: int\n";

TEST_F(FileTime, EveryRecordReadsAfterTheFileTimeMoved) {
  write("def.zel", std::string("\\begin{def}\n") + kDefinitions + "\\end{def}\n");
  write("line.zel", "\\def a: int; b: double; k: int\n");
  const std::vector<std::string> heads = {
      "\\include{\"def.zel\"}\n",
      "\\include{\"line.zel\"}\n",
      "\\include{\"def.zel\"}\n\\begin{data}\nk: 1\n\\end{data}\n",
      "\\def a: int; b: double; k: int\n",
      std::string("\\begin{def}\n") + kDefinitions + "\\end{def}\n",
  };
  for (const std::string& head : heads) {
    for (int first = 0; first < 3; ++first) {
      SCOPED_TRACE(head + " first jump " + std::to_string(first));
      const std::string file = dataFile(head);
      ZELManager z(file, 0);
      moveTime(file);
      for (int r : {first, 0, 1, 2, first}) {
        ASSERT_TRUE(z.jump(r));
        EXPECT_EQ(z.intValue("a"), 10 + r) << "record " << r;
        EXPECT_EQ(z.doubleValue("b"), r + 0.5) << "record " << r;
        const char* const labels[] = {"#0", "#1", "#2"};
        EXPECT_TRUE(z.jump(std::string(labels[r])));
        EXPECT_EQ(z.intValue("a"), 10 + r) << "label of record " << r;
      }
    }
  }
}

// Each edit is made, the time moves on, another record is read; the edit is still there. A save
// into the file is refused then, naming it (a file of the same size may hold another text: a record
// cut and one of the same length appended), and the edit stays for a save under another name.
TEST_F(FileTime, UnsavedChangesOutliveTheFileTimeMoving) {
  struct Case {
    const char* name;
    std::function<void(ZELManager&)> edit;
    std::function<void(ZELManager&)> check;
  };
  const std::vector<Case> cases = {
      {"common part", [](ZELManager& z) { EXPECT_TRUE(z.put("k", 5)); },
       [](ZELManager& z) {
         EXPECT_EQ(z.intValue("k"), 5);
         EXPECT_EQ(z.totalRecord(), 3u);
       }},
      {"record", [](ZELManager& z) { ASSERT_TRUE(z.jump(0)); EXPECT_TRUE(z.put("a", 50)); },
       [](ZELManager& z) {
         ASSERT_TRUE(z.jump(0));
         EXPECT_EQ(z.intValue("a"), 50);
         EXPECT_EQ(z.intValue("k"), 1);
       }},
      {"new record",
       [](ZELManager& z) {
         z.newRecord();
         EXPECT_TRUE(z.put("a", 77));
       },
       [](ZELManager& z) {
         ASSERT_EQ(z.totalRecord(), 4u);
         ASSERT_TRUE(z.jump(3));
         EXPECT_EQ(z.intValue("a"), 77);
       }},
      {"deleted records", [](ZELManager& z) { EXPECT_TRUE(z.deleteRecordsFrom(1)); },
       [](ZELManager& z) {
         ASSERT_EQ(z.totalRecord(), 1u);
         EXPECT_EQ(z.intValue("k"), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dataFile("\\begin{def}\na: int\nb: double\nk: int\n\\end{def}\n\\data k: 1\n");
    {
      ZELManager z(file, 0);
      c.edit(z);
      moveTime(file);
      ASSERT_TRUE(z.jump(0));
      EXPECT_EQ(z.intValue("a"), std::string(c.name) == "record" ? 50 : 10);
      c.check(z);
      const std::string text = read(file);
      expectRefused([&] { z.write(); }, file + ": changed on disk while changes to it are not saved");
      EXPECT_EQ(read(file), text);
      c.check(z);
      ASSERT_TRUE(z.write(path("copy.zel")));
    }
    ZELManager z(path("copy.zel"), 0);
    c.check(z);
  }
}

// A file whose text changed (another process appended a record) while the manager holds unsaved
// changes is not read over them nor saved over the new text: the next jump and save are refused,
// naming the file; the manager stays open with the changes, which a save under another name keeps.
TEST_F(FileTime, ChangedTextUnderUnsavedChangesIsRefused) {
  for (bool timeMoved : {true, false}) {
    SCOPED_TRACE(timeMoved ? "time moved on" : "appended at once");
    const std::string file = dataFile("\\begin{def}\na: int\nb: double\nk: int\n\\end{def}\n\\data k: 1\n");
    const std::string appended = "\\begin{record}{\"#3\"}\n\\begin{data}\na: 13\n\\end{data}\n\\end{record}\n";
    ZELManager z(file, 0);
    ASSERT_TRUE(z.put("k", 5));
    std::ofstream(file, std::ios::app) << appended;
    if (timeMoved) moveTime(file);
    expectJumpAndSaveRefused(z, file);
    EXPECT_EQ(z.intValue("k"), 5);
    ASSERT_TRUE(z.write(path("copy.zel")));
    ZELManager copy(path("copy.zel"), 0);
    EXPECT_EQ(copy.intValue("k"), 5);
    ASSERT_TRUE(copy.jump(1));
    EXPECT_EQ(copy.intValue("a"), 11);
  }
}

// A program that follows a file another manager appends to sees each record as soon as it is
// saved: counted, reached by number and by label, its values read. A rewrite that keeps the size,
// its time moved by less than two seconds, is read again too.
TEST_F(FileTime, RecordsAppendedElsewhereAreSeenAtOnce) {
  const std::string file = dataFile("\\begin{def}\na: int\nb: double\nk: int\n\\end{def}\n\\data k: 1\n");
  ZELManager follower(file, 0);
  ASSERT_TRUE(follower.jump(0));
  ZELManager writer(file, 0);
  const char* const kLabels[] = {"#0", "#1", "#2", "#3", "#4", "#5"};
  for (int r = 3; r < 6; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    writer.newRecord();
    ASSERT_TRUE(writer.put("a", 10 + r));
    ASSERT_TRUE(writer.write());
    ASSERT_EQ(follower.totalRecord(), static_cast<unsigned>(r + 1));
    ASSERT_TRUE(follower.jump(r));
    EXPECT_EQ(follower.intValue("a"), 10 + r);
    const std::string label = kLabels[r];
    ASSERT_TRUE(follower.jump(0));
    ASSERT_TRUE(follower.jump(label));
    EXPECT_EQ(follower.getRecLabel(), label);
    EXPECT_EQ(follower.intValue("a"), 10 + r);
  }
  // The same number of bytes, another value; the time one second on.
  std::string text = read(file);
  const std::size_t at = text.find("a: 10;");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 6, "a: 19;");
  const auto time = std::filesystem::last_write_time(file);
  write("f.zel", text);
  std::filesystem::last_write_time(file, time + std::chrono::seconds(1));
  ASSERT_TRUE(follower.jump(0));
  EXPECT_EQ(follower.intValue("a"), 19);
  EXPECT_EQ(follower.totalRecord(), 6u);
}

// Another process rewrites the file with its size and time kept (a value of the same width): no
// look can tell it, but a jump reads what the file holds, to the record held as to any other, by
// number or label, in the text form and in the binary form; a record with puts not saved keeps them.
TEST_F(FileTime, JumpToTheRecordHeldReadsWhatTheFileHolds) {
  write("def.zel", std::string("\\begin{def}\n") + kDefinitions + "\\end{def}\n");
  for (const char* form : {"f.zel", "f.zlb"}) {
    SCOPED_TRACE(form);
    const std::string file = path(form);
    {
      ZELManager w(file, "def.zel", false);
      for (int r = 0; r < 3; ++r) {
        w.newRecord();
        w.put("a", 10 + r);
        w.put("b", r + 0.5);
      }
      ASSERT_TRUE(w.write());
    }
    const std::string before = read(file);
    ZELManager z(file, 0);
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.intValue("a"), 11);
    // 11 becomes 91 in the record's bytes: the text's digit, or the binary value's low byte.
    std::string after = before;
    if (std::string(form) == "f.zel") {
      after.replace(after.find("a:11"), 4, "a:91");
    } else {
      const int old = 11, now = 91;
      after.replace(after.find(std::string(reinterpret_cast<const char*>(&old), 4), after.find("STEP")), 4,
                    std::string(reinterpret_cast<const char*>(&now), 4));
    }
    ASSERT_EQ(after.size(), before.size());
    const auto time = std::filesystem::last_write_time(file);
    write(form, after);
    std::filesystem::last_write_time(file, time);
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.intValue("a"), 91);
    ASSERT_TRUE(z.jump(std::string(z.getRecLabel())));
    EXPECT_EQ(z.intValue("a"), 91);
    EXPECT_TRUE(z.put("a", 55));
    ASSERT_TRUE(z.jump(1));
    EXPECT_EQ(z.intValue("a"), 55);
  }
}

}  // namespace
