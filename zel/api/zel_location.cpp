// INDEX and Location: parsing a path text into a bracket-normalised path plus subscripts, writing
// the full text back, and moving a location through the tree and along arrays.
#include "zel/api/zel_location.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

INDEX::INDEX(unsigned int i0) : std::vector<unsigned int>{i0} {}
INDEX::INDEX(unsigned int i0, unsigned int i1) : std::vector<unsigned int>{i0, i1} {}
INDEX::INDEX(unsigned int i0, unsigned int i1, unsigned int i2) : std::vector<unsigned int>{i0, i1, i2} {}
INDEX::INDEX(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3)
    : std::vector<unsigned int>{i0, i1, i2, i3} {}
INDEX::INDEX(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3, unsigned int i4)
    : std::vector<unsigned int>{i0, i1, i2, i3, i4} {}
INDEX::INDEX(const std::vector<unsigned int>& values) : std::vector<unsigned int>(values) {}

std::ostream& operator<<(std::ostream& out, const INDEX& index) {
  out << '[';
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (i > 0) out << ',';
    out << index[i];
  }
  return out << ']';
}

namespace {

// The one text that str() writes into, shared by every location.
std::string& current_path() {
  static std::string text;
  return text;
}

// A subscript text: blanks and a sign allowed, then digits; no digits give 0. A text whose digits
// are followed by anything but blanks, or a number outside 0..4294967295, gives 4294967295 (as -1
// does), the subscript that no put or get takes, so that it is refused rather than cut or wrapped.
unsigned int subscript_value(const std::string& text) {
  constexpr unsigned int kRefused = 4294967295u;
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  std::uint64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > kRefused) return kRefused;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0' || (negative && value != 0)) return kRefused;
  return static_cast<unsigned int>(value);
}

}  // namespace

Location::Location(const std::string& text) : path(text) { analize(); }

Location::Location(const std::string& text, const INDEX& given) : path(text), index(given) { analize(); }

// One scan from the left: every "[...]" becomes "[]"; the contents of every pair are read as
// numbers, however many pairs the path has, so that a deep element is named by all its subscripts. The
// pairs the text ends with whose contents do not start with a digit stay open (their values are dropped):
// "m[][]" names the whole array, "m[2][]" its row 2. Values are used only when the index is still empty.
void Location::analize() {
  std::string normal;
  std::vector<unsigned int> taken;
  std::size_t start = 0;
  std::size_t open = 0;  // the open pairs the text ends with so far
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '[') {
      normal.append(path, start, i - start);
      normal += "[]";
      start = i + 1;
    } else if (path[i] == ']') {
      const std::string inside = path.substr(start, i - start);
      const bool numbered = !inside.empty() && std::isdigit(static_cast<unsigned char>(inside[0])) != 0;
      taken.push_back(subscript_value(inside));
      open = numbered ? 0 : open + 1;
      start = i + 1;
    }
  }
  if (start < path.size()) {
    normal.append(path, start, std::string::npos);
    open = 0;
  }
  if (index.empty()) {
    taken.resize(taken.size() - open);
    index.insert(index.end(), taken.begin(), taken.end());
  }
  path = std::move(normal);
}

const std::string& Location::str() const {
  std::string& text = current_path();
  text.clear();
  std::size_t next = 0;
  bool inside = false;
  for (char c : path) {
    if (c == '[') {
      inside = true;
      if (next < index.size()) {
        text += '[';
        text += std::to_string(index[next++]);
        text += ']';
      } else {
        text += "[]";
      }
    } else if (c == ']') {
      inside = false;
    } else if (!inside) {
      text += c;
    }
  }
  return text;
}

Location& Location::root() {
  path.clear();
  analize();
  return *this;
}

Location& Location::seek(const std::string& text) {
  path = text;
  index.clear();
  analize();
  return *this;
}

Location& Location::up() {
  std::string full = str();
  const std::size_t dot = full.rfind('.');
  full.erase(dot == std::string::npos ? 0 : dot);
  path = std::move(full);
  index.clear();
  analize();
  return *this;
}

namespace {

// True when the path's brackets are all empty pairs "[]", as analize() leaves them.
bool normalised(const std::string& path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '[' && (i + 1 == path.size() || path[i + 1] != ']')) return false;
    if (path[i] == ']' && (i == 0 || path[i - 1] != '[')) return false;
  }
  return true;
}

}  // namespace

Location& Location::down(const std::string& name) {
  // A plain member below a normalised path: writing the subscripts out and reading them back would
  // give the same path and index, so the member is appended directly.
  if (name.find_first_of("[]") == std::string::npos && normalised(path) &&
      (!index.empty() || path.find('[') == std::string::npos)) {
    path += '.';
    path += name;
    return *this;
  }
  path = str() + "." + name;
  analize();
  return *this;
}

Location Location::sub(const std::string& name) const {
  Location result(*this);
  result.down(name);
  return result;
}

void Location::illegal() const { throw LocationException("illegal use of Location:" + str()); }

Location& Location::next() {
  if (path.empty()) return *this;
  if (path.back() != ']') illegal();
  const auto pairs = static_cast<std::size_t>(std::count(path.begin(), path.end(), ']'));
  if (index.size() == pairs) {
    ++index.back();
  } else {
    index.resize(pairs, 0);
    index.back() = 0;
  }
  return *this;
}

Location& Location::prev() {
  if (path.empty() || path.back() != ']') illegal();
  if (index.empty() || index.back() == 0) illegal();
  --index.back();
  return *this;
}

Location Location::array() const {
  Location result(*this);
  if (path.empty()) return result;
  if (path.back() != ']') illegal();
  const auto pairs = static_cast<std::size_t>(std::count(path.begin(), path.end(), ']'));
  result.index.resize(std::min(pairs - 1, index.size()));
  return result;
}

std::ostream& operator<<(std::ostream& out, const Location& location) { return out << location.str(); }
