// ZELhandle: file modes from the name, record names, the binary buffer file, closing and failures.
#include "zel/api/zel_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "api_files.h"
#include "zel/api/ks_exception.h"

namespace {

class ApiHandle : public ApiFiles {};

// The mode is read from fileName alone, so one handle that never opens a file can serve all the
// cases.
TEST(ApiHandleNames, ExtensionsChooseTheMode) {
  struct Case {
    const char* name;
    bool binary;
    bool divided;
  };
  ZELhandle h;
  // The match ignores case and looks at the end of the name, dot included: ".zlb" alone counts as
  // binary, while "zlb" and "data.zlb.bak" do not. The two modes exclude each other in these
  // cases, and an empty name gives neither.
  for (const Case& c : {Case{"run.zlb", true, false}, Case{"RUN.ZLB", true, false}, Case{".zlb", true, false},
                        Case{"zlb", false, false}, Case{"x.Lez", false, true}, Case{"a.zel", false, false},
                        Case{"", false, false}, Case{"data.zlb.bak", false, false}}) {
    h.fileName = c.name;
    EXPECT_EQ(h.hasBinaryZELextention(), c.binary) << c.name;
    EXPECT_EQ(h.hasDivideZELextention(), c.divided) << c.name;
  }
}

TEST(ApiHandleNames, RecordNames) {
  struct Case {
    const char* label;
    unsigned count;
    const char* base;
    const char* name;
  };
  ZELhandle h;
  // The name is the text before the first '#', then '#' and recordCount. So "step#3" with count 7
  // gives "step#7", and "a#b#c" with count 2 gives "a#2". A base that is not null takes the place
  // of the label, as in "base#4".
  for (const Case& c :
       {Case{"run", 0, nullptr, "run#0"}, Case{"", 0, nullptr, "#0"}, Case{"step#3", 7, nullptr, "step#7"},
        Case{"a#b#c", 2, nullptr, "a#2"}, Case{"ignored", 4, "base", "base#4"}, Case{"", 1, "", "#1"}}) {
    h.recordLabel = c.label;
    h.recordCount = c.count;
    EXPECT_STREQ(h.makeRecordName(c.base), c.name);
  }
  // A long label is never cut or overrun.
  h.recordLabel = std::string(300, 'x');
  h.recordCount = 12;
  EXPECT_EQ(std::string(h.makeRecordName(nullptr)), std::string(300, 'x') + "#12");
}

TEST(ApiHandleNames, TabRepeatsItsText) {
  std::ostringstream out;
  out << TAB{"ab", 3} << TAB{"z", 0} << "|";
  EXPECT_EQ(out.str(), "ababab|");
}

TEST_F(ApiHandle, OpensTextFileAtTheCommonPart) {
  const std::string file = sample("sample.zel");
  ZELhandle h(file, -1);
  EXPECT_TRUE(h.isOpen());
  EXPECT_EQ(h.getCurrentRecord(), -1);
  // The common part is position -1 and is not counted; the three records start at 0, so "run#1" is
  // reached with index 1.
  EXPECT_EQ(h.getTotalRecord(), 3);
  EXPECT_EQ(h.recordLabel, "");
  EXPECT_EQ(h.binary, 0);
  EXPECT_EQ(h.getBufferName(), file);
  EXPECT_EQ(h.EngineType, "flowsim");
  EXPECT_TRUE(h.jumpRecord(1));
  EXPECT_EQ(h.getCurrentRecord(), 1);
  EXPECT_EQ(h.getRecordName(), "run#1");
}

TEST_F(ApiHandle, OpensByLabel) {
  ZELhandle h(sample("sample.zel"), std::string("run#2"));
  EXPECT_EQ(h.getCurrentRecord(), 2);
  EXPECT_EQ(h.recordLabel, "run#2");
}

TEST_F(ApiHandle, MissingFile) {
  ZELhandle h;
  try {
    h.open(path("none.zel"), -1);
    FAIL();
  } catch (KSException& e) {
    EXPECT_EQ(e.WhatsWrong(), 2001);
    // The message is a general heading, a line break and then the detail, which starts with
    // "ZELparser:" and the full path.
    EXPECT_EQ(std::string(e.GetErrorMessage()),
              "user error found. Please check your input data.:\nZELparser:" + path("none.zel") + " file not found.");
  }
  EXPECT_FALSE(h.isOpen());
}

TEST_F(ApiHandle, ClosedHandleRefusesRecordAndHeaderCalls) {
  ZELhandle h(sample("sample.zel"), -1);
  h.addRefference();
  h.clear();
  EXPECT_TRUE(h.isOpen());  // a held reference keeps it open
  h.removeRefference();
  // close() takes effect here because the reference taken above has been given back; it also
  // leaves cacheManager null.
  h.close();
  EXPECT_FALSE(h.isOpen());
  EXPECT_EQ(h.cacheManager, nullptr);
  struct Call {
    std::function<void()> run;
    const char* text;
  };
  // Each call must throw before touching the closed file. The text for jumpRecord() names
  // changeRecord(), so a change to that wording has to be made here too.
  for (const Call& c : {Call{[&] { h.jumpRecord(0); }, "changeRecord() called, but ZEL is not opened."},
                        Call{[&] { h.getHeader(); }, "getHeader() called, but ZEL is not opened."},
                        Call{[&] { h.setHeader(); }, "setHeader() called, but ZEL is not opened."}}) {
    try {
      c.run();
      FAIL() << c.text;
    } catch (const ZELhandle::ZELhandleException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // Reopening a closed handle works.
  EXPECT_TRUE(h.open(sample("sample.zel"), -1));
  EXPECT_EQ(h.getTotalRecord(), 3);
}

TEST_F(ApiHandle, FailedJumpClosesTheHandle) {
  const std::string file = sample("sample.zel");
  ZELhandle h(file, -1);
  try {
    // The file has three records, so index 5 is out of range. The error leaves the handle closed,
    // not at its former position, and a caller has to open it again before going on.
    h.jumpRecord(5);
    FAIL();
  } catch (KSException& e) {
    EXPECT_EQ(e.WhatsWrong(), 2001);
    EXPECT_EQ(e.detail(), "ZELparser:" + file + ": Record number is wrong.");
  }
  EXPECT_FALSE(h.isOpen());
}

// The buffer file is made beside the data file when the first record is written, and goes with the
// handle; one that a killed process left there is taken over.
TEST_F(ApiHandle, BinaryNameGetsAPrivateBufferFile) {
  const std::string file = sample("sample.zel", "sample.zlb");
  std::string buffer;
  {
    ZELhandle h(file, -1);
    EXPECT_EQ(h.binary, 1);
    // bufferName stays empty until a record is begun, and until then getBufferName() falls back to
    // the data file.
    EXPECT_TRUE(h.bufferName.empty());
    EXPECT_EQ(h.getBufferName(), file);  // the common part goes to the file itself
    // At -1 newRecord() would begin the common part, which needs no buffer file; moving to 0 by
    // hand makes the next call begin a record.
    h.currentRecord = 0;
    h.newRecord("b");
    buffer = h.bufferName;
    EXPECT_EQ(h.getBufferName(), buffer);
    EXPECT_EQ(std::filesystem::path(buffer).parent_path(), std::filesystem::path(file).parent_path());
    struct stat st {};
    ASSERT_EQ(stat(buffer.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(buffer));
  // A left buffer file whose process is gone (nobody holds its lock) is emptied and used again.
  write(std::filesystem::path(buffer).filename().string(), "left");
  {
    ZELhandle h(file, -1);
    h.currentRecord = 0;
    h.newRecord("c");
    // The same name as before shows that the leftover file did not push the handle to another one.
    EXPECT_EQ(h.bufferName, buffer);
  }
  EXPECT_FALSE(std::filesystem::exists(buffer));
}

TEST_F(ApiHandle, DividedNameKeepsTheFileAsBuffer) {
  const std::string file = sample("sample.zel", "sample.lez");
  ZELhandle h(file, -1);
  EXPECT_EQ(h.binary, 0);
  EXPECT_TRUE(h.isDivideMode());
  // Unlike a binary name, a divided one has its buffer name set on opening, before any record is
  // begun.
  EXPECT_EQ(h.bufferName, file);
}

TEST_F(ApiHandle, CopyFileCopiesSecondToFirst) {
  const std::string from = write("from.txt", "content\n");
  // The destination comes first and the source second; a missing source is reported by returning
  // false.
  EXPECT_TRUE(ZELhandle::copyFile(path("to.txt"), from));
  EXPECT_EQ(read(path("to.txt")), "content\n");
  EXPECT_FALSE(ZELhandle::copyFile(path("x.txt"), path("missing.txt")));
}

}  // namespace
