// Reading conventions of the parameter reader: a value is read from the input file into its target
// (a missing value leaves the target as it was) and written back under the same path, first into
// the output file (a resumed run's only where it differs) and then into the restart file; a keyword
// outside its allowed words, or a real that is not finite, ends the run.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "engine/parameters.h"
#include "zel/api/zel_location.h"
#include "zel/api/zel_manager.h"

namespace input_io {

// Whether the output file of a resumed run already holds value at the location, bit for bit.
template <class T>
bool output_holds(const Location& at, const T& value) {
  if (!RESUMED) return false;
  T held{};
  if constexpr (std::is_same_v<T, double>) {
    // A double get that finds nothing prints a message; the float get asks quietly.
    float probe = 0.0f;
    if (!ufout->get(at, probe) || !ufout->get(at, held)) return false;
    return std::memcmp(&held, &value, sizeof value) == 0;
  } else {
    return ufout->get(at, held) && held == value;
  }
}

// Puts the value into the output file. A resumed run reopens its output: a value the file already
// holds is not put again, so that the file is rewritten only when the run's parameters changed (an
// extended run) and otherwise only receives the records.
template <class T>
void echo_output(const Location& at, const T& value) {
  if (!output_holds(at, value)) ufout->put(at, value);
}

// Keeps an echo made before the output and restart files are opened, which happens only once every
// parameter has passed its checks: a refused run makes no file. The echoes are made, in their order,
// when the files are opened.
void defer_echo(std::function<void()> put);
void replay_echoes();
// Notes what a deferred echo (or, carried, a parameter taken from the input as it is) puts into a
// resumed run's output, asked by output_parameter_not_kept.
void note_output_echo(const std::string& item, bool carried, std::function<bool()> holds);
template <class T>
void note_output_echo(const Location& at, const T& value, bool carried = false) {
  if (RESUMED) note_output_echo(at.str(), carried, [at, value] { return output_holds(at, value); });
}
// The first parameter that a resumed run's output (ufout) does not hold as the run writes it: its
// own value for one it reads, the input's for one it only carries; or empty.
std::string output_parameter_not_kept();

template <class T>
void echo(const Location& at, const T& value) {
  if (ufres == nullptr) {
    note_output_echo(at, value);
    return defer_echo([at, value] { echo(at, value); });
  }
  echo_output(at, value);
  ufres->put(at, value);
}

template <class T>
void echo(const std::string& path, const T& value) {
  if (ufres == nullptr) {
    note_output_echo(Location(path), value);
    return defer_echo([path, value] { echo(path, value); });
  }
  echo_output(Location(path), value);
  ufres->put(path, value, INDEX());
}

// Ends the run with one line on the standard error stream.
[[noreturn]] inline void invalid(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
  std::exit(1);
}

// The shortest %g text of a real that reads back as the same real: the number as the input gave it,
// not one rounded to six digits.
inline std::string written(double value) {
  char text[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// The number as the input file writes it for the item `name` (its last name, or its path): the text
// of a line "...name:TEXT" that reads as value, or empty when the input has none (a value in a list
// or structure, or one the run derived).
std::string spelled(const std::string& name, double value);

// Ends the run with the line "invalid NAME: VALUE (why)", VALUE as the input writes it.
[[noreturn]] inline void invalid_real(const std::string& name, double value, const char* why) {
  const std::string text = spelled(name, value);
  std::fprintf(stderr, "invalid %s: %s (%s)\n", name.c_str(), text.empty() ? written(value).c_str() : text.c_str(), why);
  std::fflush(stderr);
  std::exit(1);
}

// The same for a whole number (an int item may be written "1e3").
[[noreturn]] inline void invalid_integer(const std::string& name, long long value, const char* why) {
  const std::string text = spelled(name, static_cast<double>(value));
  if (!text.empty()) {
    std::fprintf(stderr, "invalid %s: %s (%s)\n", name.c_str(), text.c_str(), why);
  } else {
    std::fprintf(stderr, "invalid %s: %lld (%s)\n", name.c_str(), value, why);
  }
  std::fflush(stderr);
  std::exit(1);
}

// The last name of a path: "constitutive_eq.Navier_Stokes.DX" gives "DX".
inline std::string last_name(const std::string& path) { return path.substr(path.rfind('.') + 1); }
inline std::string last_name(const Location& at) { return last_name(at.path); }

inline std::string path_text(const Location& at) { return at.str(); }
inline const std::string& path_text(const std::string& path) { return path; }

// Reads the value at the location (or plain path) into value; false, value unchanged, when the
// input gives none. Asks quietly: the double get of a missing value would print a line of its own.
template <class Where, class T>
bool given(const Where& at, T& value) {
  T held = value;
  bool found = false;
  if constexpr (std::is_same_v<T, double>) {
    float probe = 0.0f;
    found = ufin->get(at, probe) && ufin->get(at, held);
  } else {
    found = ufin->get(at, held);
  }
  if (found) value = held;
  return found;
}

// Reads the value at the location (or plain path) into target; a real must be finite. An item of
// no default that the input leaves out ends the run naming it.
template <class Where, class T>
void read(const Where& at, T& target) {
  if (!given(at, target)) {
    std::fprintf(stderr, "invalid %s: missing (the input does not give it, and it has no default)\n",
                 path_text(at).c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  if constexpr (std::is_same_v<T, double>) {
    if (!std::isfinite(target)) invalid_real(last_name(at), target, "not a finite number");
  }
}

// The same for an item whose default is 0: left out, target keeps its 0.
template <class Where>
void read_or_zero(const Where& at, double& target) {
  if (!given(at, target)) target = 0.0;
  if (!std::isfinite(target)) invalid_real(last_name(at), target, "not a finite number");
}

// Reads the value at the location (or plain path) into target and echoes what target then holds.
template <class Where, class T>
void read_echo(const Where& at, T& target) {
  read(at, target);
  echo(at, target);
}

template <class Where>
void read_echo_or_zero(const Where& at, double& target) {
  read_or_zero(at, target);
  echo(at, target);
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
