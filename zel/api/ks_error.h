// The library's error codes: the fixed text of each code, whether a code is a failure, and the
// severity with which an exception of that code explains itself.
#pragma once

// Severity of a diagnostic line: 0 no prefix, 1 warning, 2 error, 3 fatal error.
enum DiagLevel : int { DIAG_NONE = 0, DIAG_WARNING = 1, DIAG_ERROR = 2, DIAG_FATAL = 3 };

// Codes thrown by the file handle: a user error (bad or missing input) and an internal error.
constexpr int KS_USER_ERROR = 2001;
constexpr int KS_INTERNAL_ERROR = 3;

const char* KSErrorMessage(int code);
bool KSFailure(int code);
DiagLevel KSErrorLevel(int code);
