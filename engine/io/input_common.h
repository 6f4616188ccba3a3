// Reading conventions of the parameter reader: a value is read from the input file into its target
// (a missing value leaves the target as it was) and written back under the same path, first into
// the output file and then into the restart file; a keyword outside its allowed words ends the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/parameters.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

namespace input_io {

template <class T>
void echo(const Location& at, const T& value) {
  ufout->put(at, value);
  ufres->put(at, value);
}

template <class T>
void echo(const std::string& path, const T& value) {
  ufout->put(path, value, INDEX());
  ufres->put(path, value, INDEX());
}

// Reads the value at the location (or plain path) into target and echoes what target then holds.
template <class Where, class T>
void read_echo(const Where& at, T& target) {
  ufin->get(at, target);
  echo(at, target);
}

template <class Where, class T>
void read(const Where& at, T& target) {
  ufin->get(at, target);
}

// Ends the run with one line on the standard error stream.
[[noreturn]] inline void invalid(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
  std::exit(1);
}

// Position of word among the allowed words, compared exactly; any other word ends the run with line.
template <std::size_t N>
int keyword(const std::string& word, const char* const (&allowed)[N], const char* line) {
  for (std::size_t n = 0; n < N; ++n) {
    if (word == allowed[n]) return static_cast<int>(n);
  }
  invalid(line);
}

}  // namespace input_io
