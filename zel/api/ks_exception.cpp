// KSException message composition and the console and file diagnostic sinks.
#include "zel/api/ks_exception.h"

#include <iostream>

namespace {

const char* console_prefix(DiagLevel level) {
  switch (level) {
    case DIAG_WARNING:
      return "ZADUVADO Warning:";
    case DIAG_ERROR:
      return "ZADUVADO ERROR:";
    case DIAG_FATAL:
      return "ZADUVADO FATAL ERROR:";
    default:
      return "";
  }
}

const char* file_prefix(DiagLevel level) {
  switch (level) {
    case DIAG_WARNING:
      return "Warning:";
    case DIAG_ERROR:
      return "ERROR:";
    case DIAG_FATAL:
      return "FATAL ERROR:";
    default:
      return "";
  }
}

// The text follows the prefix with no space between. A null text ends neither the line nor flushes
// the stream, so the next output continues right after the prefix.
void display(std::ostream& out, const char* prefix, const char* text) {
  out << prefix;
  if (text != nullptr) out << text << std::endl;
}

}  // namespace

DiagOutConsole::DiagOutConsole() : stream_(&std::cout) {}

void DiagOutConsole::DisplayMsg(const char* text, DiagLevel level) { display(*stream_, console_prefix(level), text); }

DiagOutFile::DiagOutFile(const char* file)
    : owner_(true), stream_(new std::ofstream(file != nullptr ? file : "", std::ios::out | std::ios::trunc)) {}

// The stream is borrowed: it must outlive this sink, whose destructor leaves it open.
DiagOutFile::DiagOutFile(std::ostream& stream) : owner_(false), stream_(&stream) {}

DiagOutFile::~DiagOutFile() {
  // Deleting the owned stream also flushes and closes the file; ostream's virtual destructor makes
  // this work through the base pointer.
  if (owner_) delete stream_;
}

void DiagOutFile::DisplayMsg(const char* text, DiagLevel level) { display(*stream_, file_prefix(level), text); }

// A std::string must not be built from a null pointer, so a null detail is stored as an empty one.
KSException::KSException(int code, const char* detail) : code_(code), detail_(detail != nullptr ? detail : "") {}

KSException::KSException(int code, const std::string& detail) : code_(code), detail_(detail) {}

int KSException::WhatsWrong() { return code_; }

const char* KSException::ErrorMessage(int code) { return KSErrorMessage(code); }

const char* KSException::GetErrorMessage() {
  // Both calls are virtual, so a derived class can replace the code or its text. Code 3 with
  // detail "x" gives the internal error text, then ":", a line break and "x".
  message_ = ErrorMessage(WhatsWrong());
  message_ += ":\n";
  message_ += detail_;
  return message_.c_str();
}

void KSException::Explain(DiagOutput& out) { out.DisplayMsg(GetErrorMessage(), KSErrorLevel(WhatsWrong())); }

void KSError(int code, const char* detail) { throw KSException(code, detail); }

void CheckKsFunction(int code, const char* /*text*/, int /*number*/) {
  // Codes 0, 1 and 904 return normally; a code absent from the table, such as 5, throws.
  if (KSFailure(code)) throw KSException(code, "");
}
