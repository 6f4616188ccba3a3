// How the engine words a failure of the data-file library: a reader's single diagnostic as its own
// line, a failed system call as "data file could not be read", and the cause nested in an internal
// failure (memory that ran out) named with the file being opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/io/data_output.h"
#include "engine/io/run_files.h"
#include "zel/api/ks_exception.h"
#include "zel/api/zel_manager.h"
#include "zel/manager/core_library_exception.h"

namespace {

const std::string kFault = "user error found. Please check your input data.:\nZELparser:";

TEST(FailureText, TheReaderIsToldInOneLine) {
  struct Case {
    std::string text, want;
  };
  const std::string refusal = "in.zel:line 25 near \"0.05xyz\": a.b:0.05xyz is a malformed number.";
  const std::string mismatch = "in.zel:line 34 near \"\"\": n:\"x\" is a value of another kind than its item.";
  const Case cases[] = {
      {kFault + "[error 1] " + refusal + "\n", refusal},
      // The first fault alone: the ones after it follow from it (a brace left open).
      {kFault + "[error 1] in.zel:line 5 near \"{\": bracket error.\n[error 2] in.zel:line 6 near \":\": parse error.\n",
       "in.zel:line 5 near \"{\": bracket error."},
      // The reader's log line before its diagnostic says the same.
      {kFault + "in.zel:line 34:Type mismatch, definition[n] data[\"].\n[error 1] " + mismatch + "\n", mismatch},
      {kFault + "[warning] in.zel:line 2: w.\n[error 1] " + refusal + "\n", refusal},
      // An include that could not be read comes before the items it leaves undefined.
      {kFault + "include file is not a regular file:ff.zel.\n[error 1] in.zel:line 3 near \":\": No data "
                "definition[a].\n",
       "data file could not be read: include file is not a regular file:ff.zel"},
      // A text the reader gives in its value is not taken for a failed call.
      {kFault + "[error 1] in.zel:line 3 near \"\"\": n:\"Permission denied\" is a value of another kind than its item.\n",
       "in.zel:line 3 near \"\"\": n:\"Permission denied\" is a value of another kind than its item."},
      {kFault + "x.zel: Can not open. Cannot allocate memory\n",
       "data file could not be read: x.zel: Cannot allocate memory"},
      {kFault + "/t/in.zel: out of dynamic memory in yy_create_buffer()\n",
       "data file could not be read: /t/in.zel: out of dynamic memory in yy_create_buffer()"},
      // A failed call after the diagnostics it caused is the cause.
      {kFault + "[error 1] in.zel:line 9 near \"1\": parse error.\n/t/in.zel: Input/output error\n",
       "data file could not be read: /t/in.zel: Input/output error"},
      {"Kestrine core library Error:at setInt:a in setInt", "Kestrine core library Error:at setInt:a in setInt"},
      {"two\nlines\n", "two lines"},
      // A failed call is told by the file and the system's reason alone.
      {kFault + "[error 1] /t/out.zlb:Unexpected binary data error: Input/output error.\n",
       "data file could not be read: /t/out.zlb: Input/output error"},
      {kFault + "/t/out.zlb: binary read error. Input/output error\n",
       "data file could not be read: /t/out.zlb: Input/output error"},
      {kFault + "\n/t/out.zlb: Can not open. Permission denied\n",
       "data file could not be read: /t/out.zlb: Permission denied"},
      // The reader's one line on a file it could not take in, after the heading.
      {kFault + "\n/t/out.zlb: An unrecognized error occurred in the ZEL file.\n",
       "data file could not be read: /t/out.zlb: An unrecognized error occurred in the ZEL file"},
      // A binary record or binary part that could not be read: the file and why, on one line.
      {kFault + "/t/out.zlb: binary read error. the file is damaged\n",
       "data file could not be read: /t/out.zlb: the file is damaged"},
      {kFault + "[error 1] /t/out.zlb:Unexpected binary data error: No such device.\n",
       "data file could not be read: /t/out.zlb: No such device"},
      {kFault + "[error 1] /t/out.zlb:Binary data is collapsed.\n",
       "data file could not be read: /t/out.zlb: the file is damaged"},
      {kFault + "[error 1] /t/out.zlb:Binary data may be collapsed or reading was refused.\n",
       "data file could not be read: /t/out.zlb: the file is damaged"},
      {kFault + "/t/out.zlb: binary read error.\n", "data file could not be read: /t/out.zlb: binary read error"},
      {kFault + "[error 1] /t/out.zlb:Binary data is collapsed.\n[error 2] in.zel:line 4 near \"y\": parse error.\n",
       "data file could not be read: /t/out.zlb: the file is damaged"},
      // What the engine said before the library's text stays.
      {"data file not saved: res.zel: " + kFault + "[error 1] " + refusal + "\n", "data file not saved: res.zel: " + refusal},
  };
  for (const Case& c : cases) {
    const std::string told = Failure_text(c.text);
    EXPECT_EQ(told, c.want) << c.text;
    EXPECT_EQ(told.find('\n'), std::string::npos) << c.text;
  }
}

// A library text about a save gives its reason once: the system's where it names one, else its own
// words without the file names and wrappers the library puts around them.
TEST(FailureText, LibraryReasonsAreGivenOnce) {
  struct Case {
    std::string text;
    int error;
    std::string want;
  };
  const Case cases[] = {
      {"data file saved, but it could not be read back: /t/out.zlb: data file saved, but it could not be read "
       "back: /t/out.zlb: binary read error. Input/output error",
       EIO, "Input/output error"},
      {"data file saved, but it could not be read back: /t/out.zlb:  /t/out.zlb: An unrecognized error occurred in "
       "the ZEL file.",
       0, "An unrecognized error occurred in the ZEL file"},
      // However often the library wrapped the text, without a system's reason.
      {"data file saved, but it could not be read back: /t/out.zlb: data file saved, but it could not be read "
       "back: /t/out.zlb: binary read error. the file is damaged",
       0, "the file is damaged"},
      {"[error 1] /t/out.zlb:Unexpected binary data error.", 0, "Unexpected binary data error"},
      // The library's step before the file and why.
      {"Kestrine core library Error:at newRecord:/t/out.zel: not saved: Input/output error", EIO, "Input/output error"},
      {"Kestrine core library Error:at newRecord:/t/out.zel: no record added.", 0, "no record added"},
      {"binary read error.", 0, "binary read error"},
      {"", EIO, "Input/output error"},
  };
  for (const Case& c : cases) EXPECT_EQ(Reason_within(c.text, c.error), c.want) << c.text;
  // The library's own step names no cause: the system's reason is the one told.
  EXPECT_EQ(Library_failure(ZELManager::ZELManagerException("Kestrine core library Error:at save:save"), EACCES),
            "Permission denied");
  EXPECT_EQ(Library_failure(ZELManager::ZELManagerException("Kestrine core library Error:at save:save"), 0),
            "Kestrine core library Error:at save:save");
}

// The chain the library throws when memory runs out inside a read: the cache manager's exception,
// the handle's and the manager's, each with the one before nested in it.
[[noreturn]] void throw_read_failure(bool memory) {
  try {
    try {
      try {
        if (memory) throw std::bad_alloc();
        throw CoreLibraryException("readFile");
      } catch (const std::bad_alloc&) {
        std::throw_with_nested(CoreLibraryException("readFile"));
      }
    } catch (const CoreLibraryException&) {
      std::throw_with_nested(KSException(3, "Kestrine core library Error:at CacheManager:readFile:"));
    }
  } catch (KSException& e) {
    std::throw_with_nested(ZELManager::ZELManagerException(e.GetErrorMessage()));
  }
}

TEST(FailureText, MemoryThatRanOutInAReadIsNamedWithTheFile) {
  try {
    Open_data_file("in.zel", [] () -> ZELManager* { throw_read_failure(true); });
    ADD_FAILURE() << "no failure";
  } catch (const ZELManager::ZELManagerException& e) {
    EXPECT_STREQ(e.what(), "data file could not be read: in.zel: Cannot allocate memory");
  }
  try {
    Open_data_file("in.zel", [] () -> ZELManager* { throw std::bad_alloc(); });
    ADD_FAILURE() << "no failure";
  } catch (const ZELManager::ZELManagerException& e) {
    EXPECT_STREQ(e.what(), "data file could not be read: in.zel: Cannot allocate memory");
  }
}

// A read failure the library gives with the file's full path names the file as the run was given it.
TEST(FailureText, AReadFailureNamesTheFileAsGiven) {
  const std::string full = std::filesystem::absolute("out.zlb").lexically_normal().string();
  const std::string texts[] = {kFault + full + ": binary read error. the file is damaged\n",
                               kFault + "[error 1] " + full + ":Binary data is collapsed.\n"};
  for (const std::string& text : texts) {
    try {
      Read_data_file("out.zlb", [&] { throw ZELManager::ZELManagerException(text); });
      ADD_FAILURE() << "no failure";
    } catch (const ZELManager::ZELManagerException& e) {
      EXPECT_STREQ(e.what(), "data file could not be read: out.zlb: the file is damaged") << text;
    }
  }
  // A text about another file follows the name of the file read.
  try {
    Read_data_file("in.zel", [&] { throw ZELManager::ZELManagerException(kFault + "file not found:inc.zel.\n"); });
    ADD_FAILURE() << "no failure";
  } catch (const ZELManager::ZELManagerException& e) {
    EXPECT_STREQ(e.what(), "data file could not be read: in.zel: file not found:inc.zel");
  }
  // The run's own refusals pass as they are.
  EXPECT_THROW(Read_data_file("out.zlb", [] { throw std::runtime_error("invalid resume: x"); }), std::runtime_error);
}

// A failure that carries no cause (the cache manager's own, naming only its operation; a fault in
// the input) leaves as the library gave it.
TEST(FailureText, FailuresWithoutACauseKeepTheirText) {
  std::string internal;
  try {
    Open_data_file("in.zel", [] () -> ZELManager* { throw_read_failure(false); });
  } catch (const ZELManager::ZELManagerException& e) {
    internal = e.what();
  }
  EXPECT_NE(internal.find("Kestrine core library Error:at CacheManager:readFile:"), std::string::npos) << internal;
  const std::string fault = kFault + "[error 1] in.zel:line 2 near \"x\": parse error.\n";
  try {
    Open_data_file("in.zel", [&] () -> ZELManager* { throw ZELManager::ZELManagerException(fault); });
  } catch (const ZELManager::ZELManagerException& e) {
    EXPECT_EQ(e.what(), fault);
  }
  EXPECT_EQ(Nested_cause(ZELManager::ZELManagerException(fault)), "");
}

}  // namespace
