// The text an input file gives for a refused real, so that a refusal shows the number as written.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/io/input_common.h"

namespace input_io {

namespace {

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool number_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '+' || c == '-'; }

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
  if (text.empty()) return "";
  char* stop = nullptr;
  const double read = std::strtod(text.c_str(), &stop);
  const bool same = read == value || (std::isnan(read) && std::isnan(value));
  return *stop == '\0' && same ? text : "";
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
  return "";
}

}  // namespace input_io
