// Error-code table: fixed text, severity and failure flag of every known code; any other code is
// an "undefined error" without severity that still counts as a failure.
#include "zel/api/ks_error.h"

namespace {

constexpr const char* kUndefined = "core library undefined error. Please report to the developer.";

// Both ends of the range are inclusive, so a row for a single code has first equal to last.
struct CodeRow {
  int first;
  int last;
  const char* text;
  DiagLevel level;
  bool failure;
};

// The ranges do not overlap, so the order of rows does not affect a lookup; an added row must keep
// that. Severity and failure are set separately: code 1 is a warning that does not count as a
// failure.
constexpr CodeRow kRows[] = {
    {0, 0, "normal", DIAG_NONE, false},
    {1, 1, kUndefined, DIAG_WARNING, false},
    {2, 2, kUndefined, DIAG_FATAL, true},
    {3, 3, "core library internal error. Please report to the developer.", DIAG_FATAL, true},
    {4, 4, kUndefined, DIAG_ERROR, true},
    {10, 11, kUndefined, DIAG_ERROR, true},
    {800, 800, kUndefined, DIAG_FATAL, true},
    {900, 900, kUndefined, DIAG_ERROR, true},
    {901, 901, kUndefined, DIAG_FATAL, true},
    {902, 902, kUndefined, DIAG_ERROR, true},
    {903, 903, kUndefined, DIAG_FATAL, true},
    {904, 904, "undefined error", DIAG_NONE, false},
    {905, 906, kUndefined, DIAG_ERROR, true},
    {914, 917, kUndefined, DIAG_ERROR, true},
    {980, 980, kUndefined, DIAG_FATAL, true},
    {997, 999, kUndefined, DIAG_FATAL, true},
    {2001, 2001, "user error found. Please check your input data.", DIAG_FATAL, true},
    {2002, 2002, "application error found. Please check your program.", DIAG_FATAL, true},
};

constexpr CodeRow kOther = {0, 0, "undefined error", DIAG_NONE, true};

const CodeRow& row(int code) {
  // Code 915 lies within 914 to 917 and takes that row; 907 lies in a gap and falls through to
  // kOther.
  for (const CodeRow& r : kRows) {
    if (code >= r.first && code <= r.last) return r;
  }
  return kOther;
}

}  // namespace

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* KSErrorMessage(int code) { return row(code).text; }

bool KSFailure(int code) { return row(code).failure; }

DiagLevel KSErrorLevel(int code) { return row(code).level; }
