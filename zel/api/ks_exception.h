// The library's coded exception and the diagnostic sinks it can explain itself into. A KSException
// holds an error code and a detail; its message is the code's fixed text, ":\n" and the detail.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "zel/api/ks_error.h"

class DiagOutput {
 public:
  virtual ~DiagOutput() = default;
  // Writes the level's prefix, then the text and an end of line (a null text: the prefix only).
  virtual void DisplayMsg(const char* text, DiagLevel level) = 0;
};

// Lines on the standard output stream, prefixed "ZADUVADO Warning:", "ZADUVADO ERROR:" or
// "ZADUVADO FATAL ERROR:".
class DiagOutConsole : public DiagOutput {
 public:
  DiagOutConsole();
  void DisplayMsg(const char* text, DiagLevel level) override;

 private:
  bool owner_ = false;
  std::ostream* stream_;
};

// Lines into a file (opened and owned, an existing file emptied) or into a borrowed stream,
// prefixed "Warning:", "ERROR:" or "FATAL ERROR:".
class DiagOutFile : public DiagOutput {
 public:
  explicit DiagOutFile(const char* file);
  explicit DiagOutFile(std::ostream& stream);
  ~DiagOutFile() override;
  DiagOutFile(const DiagOutFile&) = delete;
  DiagOutFile& operator=(const DiagOutFile&) = delete;
  void DisplayMsg(const char* text, DiagLevel level) override;

 private:
  bool owner_;
  std::ostream* stream_;
};

class ExceptionBase {
 public:
  virtual ~ExceptionBase() = default;
  virtual void Explain(DiagOutput& out) = 0;
};

class KSException : public ExceptionBase {
 public:
  KSException(int code, const char* detail);
  KSException(int code, const std::string& detail);
  KSException(const KSException&) = default;
  KSException& operator=(const KSException&) = default;
  ~KSException() override = default;

  void Explain(DiagOutput& out) override;
  virtual int WhatsWrong();
  virtual const char* ErrorMessage(int code);
  // Composes the message; the text stays valid until the next call or the exception's end.
  virtual const char* GetErrorMessage();

  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string detail_;
  std::string message_;
};

// Throws KSException(code, detail).
[[noreturn]] void KSError(int code, const char* detail);
// Throws a KSException with the code and an empty detail when the code is a failure.
void CheckKsFunction(int code, const char* text, int number);
