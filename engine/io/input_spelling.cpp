// The text an input file gives for a refused real, so that a refusal shows the number as written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/io/input_common.h"

namespace input_io {

namespace {

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool number_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '+' || c == '-'; }

// Whether text is one number, all of it, that reads as value.
bool reads_as(const std::string& text, double value) {
  char* stop = nullptr;
  const double read = std::strtod(text.c_str(), &stop);
  return stop != text.c_str() && *stop == '\0' && (read == value || (std::isnan(read) && std::isnan(value)));
}

// The text after "name:" at `at` in line (blanks allowed before the colon and after it) when it is
// one number that reads as value; otherwise empty.
std::string number_after(const std::string& line, std::size_t at, const std::string& name, double value) {
  if (at > 0 && name_char(line[at - 1])) return "";
  std::size_t i = at + name.size();
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != ':') return "";
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < line.size() && number_char(line[end])) ++end;
  const std::string text = line.substr(i, end - i);
  return reads_as(text, value) ? text : "";
}

// The one text of the numbers in the input's lists and structures ("[{2 0.20 0.0}]") that reads as
// value; empty when none does, or several texts do (a list member is not named where it stands).
std::string listed(std::ifstream& in, double value) {
  std::string found;
  bool quoted = false;
  char before = ':';  // the last character before the token that is not a blank
  for (std::string line; std::getline(in, line);) {
    for (std::size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == '"') quoted = !quoted;
      // A subscript of a path ("Particles[3]") is no value.
      if (!quoted && c == '[' && i > 0 && name_char(line[i - 1])) {
        i = std::min(line.size(), line.find(']', i));
        continue;
      }
      const char adjacent = i > 0 ? line[i - 1] : ' ';
      if (quoted || c == '"' || !number_char(c) || name_char(adjacent) || adjacent == '.') {
        if (c != ' ' && c != '\t' && c != '\r') before = c;
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && number_char(line[end])) ++end;
      const std::string text = line.substr(i, end - i);
      // A number after a colon is an item's single value, which the item's own name finds.
      if (before != ':' && reads_as(text, value)) {
        if (!found.empty() && found != text) return "";
        found = text;
      }
      before = line[end - 1];
      i = end;
    }
    quoted = false;  // a text ends on its line
    before = ' ';
  }
  return found;
}

}  // namespace

std::string spelled(const std::string& name, double value) {
  if (In_zel == nullptr || name.empty()) return "";
  std::ifstream in(In_zel, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      std::string text = number_after(line, at, name, value);
      if (!text.empty()) return text;
    }
  }
  in.clear();
  in.seekg(0);
  return listed(in, value);
}

}  // namespace input_io
