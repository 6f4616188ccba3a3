// Error-code table, KSException composition and the diagnostic sinks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scratch_folder.h"
#include "zel/api/ks_error.h"
#include "zel/api/ks_exception.h"

namespace {

// Expected for codes such as 1, 4 and 800; others, such as 12 and -5, give the shorter "undefined
// error", so the two fallback texts are not interchangeable.
const std::string kUndefined = "core library undefined error. Please report to the developer.";

// The level picks the prefix that Explain prints and must stay within 0 to 3, as it indexes the
// prefix array unchecked. Failure is a separate expectation: 12 and 904 both have level 0, yet
// only 12 is a failure.
struct CodeCase {
  int code;
  std::string text;
  int level;
  bool failure;
};

class ApiErrorCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ApiErrorCodes, TextLevelAndFailure) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(KSErrorMessage(c.code), c.text);
  EXPECT_EQ(KSFailure(c.code), c.failure);
  std::ostringstream out;
  DiagOutFile sink(out);
  KSException e(c.code, "d");
  e.Explain(sink);
  // Level 0 prints no prefix. Code 2001 has level 3, so its output is "FATAL ERROR:", the table
  // text, then ":", a newline, "d" and a final newline.
  static const char* const prefixes[] = {"", "Warning:", "ERROR:", "FATAL ERROR:"};
  EXPECT_EQ(out.str(), std::string(prefixes[c.level]) + c.text + ":\nd\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApiErrorCodes,
    ::testing::Values(
        CodeCase{0, "normal", 0, false}, CodeCase{1, kUndefined, 1, false}, CodeCase{2, kUndefined, 3, true},
        CodeCase{3, "core library internal error. Please report to the developer.", 3, true},
        CodeCase{4, kUndefined, 2, true}, CodeCase{11, kUndefined, 2, true}, CodeCase{12, "undefined error", 0, true},
        CodeCase{800, kUndefined, 3, true}, CodeCase{902, kUndefined, 2, true}, CodeCase{903, kUndefined, 3, true},
        CodeCase{904, "undefined error", 0, false}, CodeCase{906, kUndefined, 2, true},
        CodeCase{913, "undefined error", 0, true}, CodeCase{914, kUndefined, 2, true},
        CodeCase{917, kUndefined, 2, true}, CodeCase{980, kUndefined, 3, true}, CodeCase{997, kUndefined, 3, true},
        CodeCase{2001, "user error found. Please check your input data.", 3, true},
        CodeCase{2002, "application error found. Please check your program.", 3, true},
        CodeCase{-5, "undefined error", 0, true}));

// The message is the code's text, a colon, a newline and the detail; with an empty detail the
// colon and newline remain.
TEST(ApiKSException, ComposesMessage) {
  KSException internal(3, "");
  EXPECT_STREQ(internal.GetErrorMessage(), "core library internal error. Please report to the developer.:\n");
  KSException user(2001, std::string("ZELparser:") + "x.zel file not found.");
  EXPECT_STREQ(user.GetErrorMessage(),
               "user error found. Please check your input data.:\nZELparser:x.zel file not found.");
  KSException copy(user);
  EXPECT_EQ(copy.WhatsWrong(), 2001);
  EXPECT_STREQ(copy.GetErrorMessage(), user.GetErrorMessage());
}

// A derived class may change the code or its text through the virtual table.
class Renamed : public KSException {
 public:
  Renamed() : KSException(3, "x") {}
  int WhatsWrong() override { return 2002; }
};

// The base is built with code 3, but the message carries the text of 2002. A virtual call made
// inside the base constructor would not reach the override, so the text has to be composed after
// construction.
TEST(ApiKSException, CompositionGoesThroughVirtualCalls) {
  Renamed r;
  EXPECT_STREQ(r.GetErrorMessage(), "application error found. Please check your program.:\nx");
}

// Codes that are not failures pass silently, 904 even with a null function name. A failing code
// throws with an empty detail: the name and number passed do not show up in it.
TEST(ApiKSException, ThrowingShortcuts) {
  EXPECT_NO_THROW(CheckKsFunction(0, "f", 1));
  EXPECT_NO_THROW(CheckKsFunction(1, "f", 1));
  EXPECT_NO_THROW(CheckKsFunction(904, nullptr, 0));
  try {
    CheckKsFunction(2001, "f", 3);
    FAIL();
  } catch (KSException& e) {
    EXPECT_EQ(e.WhatsWrong(), 2001);
    EXPECT_EQ(e.detail(), "");
  }
  try {
    KSError(3, "why");
    FAIL();
  } catch (KSException& e) {
    EXPECT_EQ(e.WhatsWrong(), 3);
    EXPECT_EQ(e.detail(), "why");
  }
}

TEST(ApiDiagOutput, ConsolePrefixesAndNullText) {
  DiagOutConsole console;
  ::testing::internal::CaptureStdout();
  // Null text prints the prefix alone, without a newline, so the next message continues on the
  // same line. Level 7 lies outside the named levels and gets no prefix.
  console.DisplayMsg(nullptr, DIAG_ERROR);
  console.DisplayMsg("w", DIAG_WARNING);
  console.DisplayMsg("f", DIAG_FATAL);
  console.DisplayMsg("n", static_cast<DiagLevel>(7));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ZADUVADO ERROR:ZADUVADO Warning:w\nZADUVADO FATAL ERROR:f\nn\n");
}

TEST(ApiDiagOutput, FileSinkOwnsAndEmptiesItsFile) {
  const std::string pattern = (testscratch::Process_folder() / "diag.txt").string();
  { std::ofstream(pattern) << "old contents\n"; }
  {
    // The inner scope destroys the sink before the file is read back, so nothing is left in a
    // buffer.
    DiagOutFile sink(pattern.c_str());
    KSException e(2001, "bad");
    e.Explain(sink);
  }
  std::ifstream in(pattern);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "FATAL ERROR:user error found. Please check your input data.:\nbad\n");
  std::remove(pattern.c_str());

  // The folder does not exist, so the file cannot be opened; the message is dropped without an
  // exception.
  DiagOutFile nowhere("/nonexistent-dir/diag.txt");
  EXPECT_NO_THROW(nowhere.DisplayMsg("lost", DIAG_ERROR));
}

}  // namespace
