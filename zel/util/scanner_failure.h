// A fatal error of one of the library's scanners: an input that cannot be read (a directory, an I/O
// error), a jammed scanner, an overflowing input buffer. Every scanner throws it from LexerError
// instead of ending the host process; the driver of each scan turns it into that scan's failure.
#pragma once

#include <stdexcept>
#include <string>

class ScannerFailure : public std::runtime_error {
 public:
  explicit ScannerFailure(const char* message) : std::runtime_error(message != nullptr ? message : "scanner error") {}
};

// A file that a look at its text refuses, the calls on it having succeeded: what() names the line
// ("line N: why").
class TextRefusal : public std::runtime_error {
 public:
  explicit TextRefusal(const std::string& text) : std::runtime_error(text) {}
};
