// Dotted data-name helpers: brackets, normal form, parts, subscripts and pointer expressions.
#include "zel/util/name_path.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/util/recycle_string.h"
#include "zel/util/string_helpers.h"

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Parts of a name split at every '.'.
std::vector<std::string> split_parts(const char* name) {
  std::vector<std::string> parts(1);
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '.') {
      parts.emplace_back();
    } else {
      parts.back().push_back(*p);
    }
  }
  return parts;
}

// Emptying the brackets first keeps split_parts, which does not look at brackets, from splitting
// inside a subscript: "a[x.y].b" becomes "a[].b" and then two parts.
std::string normalised(const char* name) {
  std::string out;
  futl_ignore_array_index(name, out);
  return out;
}

// Buffers need size() + 1 characters. A null out just yields the length.
int copy_out(const std::string& text, char* out) {
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

// Number of top-level groups in each part (parts split at dots outside brackets); false when unbalanced.
bool top_groups_per_part(const char* name, std::vector<int>& groups) {
  groups.assign(1, 0);
  int depth = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']') {
      // groups keeps what was counted up to here; futl_search_last_array_struct uses it even after
      // false.
      if (depth == 0) return false;
      // Counted at the outermost ']', so nested groups add nothing: "a[b[1]].c[2][3]" gives 1 and
      // 2.
      if (--depth == 0) ++groups.back();
    } else if (*p == '.' && depth == 0) {
      groups.push_back(0);
    }
  }
  return depth == 0;
}

// Groups per part with the simple counting of the size tools: from the second character, '[' opens
// a group and the next ']' closes it.
std::vector<int> simple_groups_per_part(const char* name) {
  std::vector<int> groups(1, 0);
  if (name[0] == '\0') return groups;
  bool open = false;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (open) {
      // No nesting: the first ']' ends the group, and dots before it do not start a part.
      // "a[b[1]].c" gives 1 and 0.
      if (*p == ']') {
        open = false;
        ++groups.back();
      }
    } else if (*p == '[') {
      open = true;
    } else if (*p == '.') {
      groups.push_back(0);
    }
  }
  return groups;
}

// Parses a decimal subscript text; false for anything but a number in 0..INT_MAX.
bool parse_subscript(const std::string& text, int& value) {
  if (!futl_isnumber(text.c_str())) return false;
  const long parsed = std::strtol(text.c_str(), nullptr, 10);  // saturates on over-long digit strings
  // Tested before the cast to int, which could not hold a larger number. value is written just on
  // success.
  if (parsed < 0 || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

struct PointerGroup {
  std::size_t open;   // index of the '<'
  std::size_t close;  // index of the '>'
};

// Finds the innermost group that closes first: a later '<' replaces the earlier one until a '>'
// comes. In "a<b<c>>" open is 3 and close is 5. A '>' before the first '<' is passed over.
bool find_pointer_group(const char* text, PointerGroup& group) {
  bool seen_open = false;
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '<') {
      seen_open = true;
      group.open = i;
    } else if (text[i] == '>' && seen_open) {
      group.close = i;
      return true;
    }
  }
  return false;
}

constexpr unsigned kMaxReplaced = 8191;

}  // namespace

// For "p<a>q" and "xy", keep_brackets gives "p<xy>q", otherwise the result is "pxyq"; a null
// replacement inserts nothing. The buffer must have room for a longer result: max_length limits
// the result and says nothing of the size of text.
int futl_zel_pointer_replace(char* text, const char* replacement, bool keep_brackets, unsigned max_length) {
  if (text == nullptr || futl_zel_pointer_express(text) <= 0) return 0;
  PointerGroup g{};
  if (!find_pointer_group(text, g)) return 0;
  // Building the result apart from text lets replacement point into text, and a refusal leaves
  // text unchanged.
  const std::string all = text;
  std::string result = keep_brackets ? all.substr(0, g.open + 1) : all.substr(0, g.open);
  if (replacement != nullptr) result += replacement;
  result += keep_brackets ? all.substr(g.close) : all.substr(g.close + 1);
  if (result.size() > max_length) return 0;
  std::memcpy(text, result.c_str(), result.size() + 1);
  return 1;
}

int futl_isbracket(char ch) {
  if (ch == '[') return 1;
  if (ch == ']') return 2;
  return 0;
}

int futl_top_bracket(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (is_blank(*p)) ++p;
  return (*p == '[' || *p == ']') ? 1 : 0;
}

// Gives the deepest nesting, not the number of groups: "a[b[1]][2]" gives 2 and "a[1][2]" gives 1.
// Text without brackets gives 0.
int futl_check_bracket_couple(const char* text) {
  if (text == nullptr) return 0;
  int depth = 0;
  int deepest = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '[') {
      if (++depth > deepest) deepest = depth;
    } else if (*p == ']') {
      if (depth == 0) return -1;
      --depth;
    }
  }
  return depth == 0 ? deepest : -1;
}

namespace {
// One walk counting the top-level bracket groups of the text: all of them (returned), and in last
// those after its last character outside brackets other than a space. -1 when a bracket is left
// open or closes none.
int count_top_groups(const char* text, int& last) {
  int depth = 0;
  int total = 0;
  last = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']') {
      if (depth == 0) return -1;
      if (--depth == 0) {
        ++total;
        ++last;
      }
    } else if (depth == 0 && *p != ' ') {
      // A name character after a group starts the count of trailing groups anew; a space does not.
      // "a[1].b[2] [3]" gives a total of 3 and a last of 2.
      last = 0;
    }
  }
  return depth == 0 ? total : -1;
}
}  // namespace

int futl_count_all_array_bracket(const char* text) {
  int last = 0;
  return text == nullptr ? 0 : count_top_groups(text, last);
}

int futl_count_last_array_bracket(const char* text) {
  int last = 0;
  return text == nullptr ? 0 : count_top_groups(text, last) < 0 ? -1 : last;
}

// On unbalanced text last is set to 0, so a partial count does not reach the caller. A null text
// leaves last unwritten.
int futl_count_all_and_last_array_bracket(const char* text, int& last) {
  if (text == nullptr) return 0;
  const int all = count_top_groups(text, last);
  if (all < 0) last = 0;
  return all;
}

int futl_is_last_array_type(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t n = std::strlen(text);
  if (n <= 2) return 0;
  return (text[n - 1] == ']' || text[n - 2] == ']') ? 1 : 0;
}

// Parts are numbered from 1, and 0 means that no group was found: "a[1].b[2].c" gives 2.
// Unbalanced text is judged by the groups counted before the walk stopped.
int futl_search_last_array_struct(const char* name) {
  if (name == nullptr) return 0;
  std::vector<int> groups;
  top_groups_per_part(name, groups);
  for (std::size_t i = groups.size(); i > 0; --i) {
    if (groups[i - 1] > 0) return static_cast<int>(i);
  }
  return 0;
}

int futl_max_struct_array_bracket(const char* name) {
  if (name == nullptr) return 0;
  int largest = 0;
  for (int g : simple_groups_per_part(name)) {
    if (g > largest) largest = g;
  }
  return largest;
}

// counts needs one entry for each part; futl_get_struct_level(name) + 1 entries are enough, as
// dots inside brackets do not start a part here. With counts null the call just gives the number
// of parts.
int futl_count_struct_array_bracket(const char* name, int* counts) {
  if (name == nullptr) return 0;
  const std::vector<int> groups = simple_groups_per_part(name);
  if (counts != nullptr) {
    for (std::size_t i = 0; i < groups.size(); ++i) counts[i] = groups[i];
  }
  return static_cast<int>(groups.size());
}

// Counts parts that have a group, not groups: "a[1][2].b.c[3]" gives 2 for n = 0, which means the
// whole name, and 1 for n = 2. Unbalanced text gives 0.
int futl_count_upto_array_bracket(const char* name, int n) {
  if (name == nullptr) return 0;
  std::vector<int> groups;
  if (!top_groups_per_part(name, groups)) return 0;
  const std::size_t limit = n < 1 ? groups.size() : static_cast<std::size_t>(n);
  int count = 0;
  for (std::size_t i = 0; i < groups.size() && i < limit; ++i) {
    if (groups[i] > 0) ++count;
  }
  return count;
}

int futl_count_array_in_same_struct(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int k = futl_count_same_struct_part(a, b);
  if (k < 1) return 0;
  std::vector<int> groups;
  if (!top_groups_per_part(a, groups)) return 0;
  int count = 0;
  for (std::size_t i = 0; i < groups.size() && i < static_cast<std::size_t>(k); ++i) count += groups[i];
  return count;
}

// The result is built first and is not longer than in, so out may be the same buffer as in.
int futl_ignore_array_index(const char* in, char* out) {
  if (in == nullptr || out == nullptr) return 0;
  std::string result;
  const int open = futl_ignore_array_index(in, result);
  copy_out(result, out);
  return open;
}

int futl_ignore_array_index(const char* in, std::string& out) {
  // Returns before the swap, so an empty or null name leaves out as it was; normalised and the
  // buffer form therefore pass a fresh string.
  if (in == nullptr || in[0] == '\0') return 0;
  std::string result;
  int depth = 0;
  for (const char* p = in; *p != '\0'; ++p) {
    if (*p == '[') {
      // Brackets inside a group are dropped with its text, so "a[i[1]].b" becomes "a[].b".
      if (depth == 0) result.push_back('[');
      ++depth;
    } else if (*p == ']') {
      if (depth <= 1) result.push_back(']');  // also a ']' with no open '['
      if (depth > 0) --depth;
    } else if (depth == 0) {
      result.push_back(*p);
    }
  }
  out.swap(result);
  return depth > 0 ? 1 : 0;
}

int futl_ignore_array_index(const std::string& in, std::string& out) { return futl_ignore_array_index(in.c_str(), out); }

// Removes the brackets too: "a[1].b" becomes "a.b". A group ends at its first ']'. out is cleared
// before name is read, so name must not point into it. -1 means that nothing was left.
int futl_ignore_bracket_name(const char* name, std::string& out) {
  out.clear();
  if (name != nullptr) {
    bool open = false;
    for (const char* p = name; *p != '\0'; ++p) {
      if (open) {
        if (*p == ']') open = false;
      } else if (*p == '[') {
        open = true;
      } else {
        out.push_back(*p);
      }
    }
  }
  return out.empty() ? -1 : 1;
}

// Cuts the name at the first dot that has exactly level ']' before it: "a[1].b[2].c" becomes
// "a[1]" for level 1 and "a[1].b[2]" for level 2. Without such a dot the name stays whole; the
// result is 1 either way.
int futl_array_name_level(int level, std::string& name) {
  int closed = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ']') {
      ++closed;
    } else if (name[i] == '.' && closed == level) {
      name.erase(i);
      break;
    }
  }
  return 1;
}

int futl_dot2bar(char* name) {
  if (name == nullptr) return 0;
  int count = 0;
  for (char* p = name; *p != '\0'; ++p) {
    if (*p == '.') {
      *p = '_';
      ++count;
    }
  }
  return count;
}

int futl_get_struct_level(const char* name) {
  if (name == nullptr) return 0;
  int count = 0;
  for (const char* p = name; *p != '\0'; ++p) count += (*p == '.');
  return count;
}

// n counts from 0: "a.b.c" with n = 1 gives "b". The result 0 stands for an empty part as well as
// for one past the end.
int futl_get_struct_part_name(const char* name, int n, std::string& out) {
  out.clear();
  if (name == nullptr || n < 0) return 0;
  const char* start = name;
  for (; n > 0; --n) {
    start = std::strchr(start, '.');
    if (start == nullptr) return 0;
    ++start;
  }
  const char* dot = std::strchr(start, '.');
  out.assign(start, dot != nullptr ? static_cast<std::size_t>(dot - start) : std::strlen(start));
  return static_cast<int>(out.size());
}

int futl_get_struct_part_name(const char* name, int n, char* out) {
  std::string part;
  futl_get_struct_part_name(name, n, part);
  return copy_out(part, out);
}

int futl_get_main_name(const char* name, std::string& out) { return futl_get_struct_part_name(name, 0, out); }
int futl_get_main_name(const char* name, char* out) { return futl_get_struct_part_name(name, 0, out); }

// The number of dots is also the index of the last part, as parts count from 0.
int futl_get_last_name(const char* name, std::string& out) {
  return futl_get_struct_part_name(name, futl_get_struct_level(name), out);
}
int futl_get_last_name(const char* name, char* out) {
  return futl_get_struct_part_name(name, futl_get_struct_level(name), out);
}

int futl_get_struct_upto_part_name(const char* name, int n, std::string& out) {
  out.clear();
  if (name == nullptr || n < 1) return 0;
  int parts = 1;
  for (const char* p = name; *p != '\0'; ++p) {
    // parts goes up at each dot, and the dot that would begin part n + 1 ends the copy: "a.b.c"
    // with n = 2 gives "a.b".
    if (*p == '.' && ++parts > n) break;
    out.push_back(*p);
  }
  return static_cast<int>(out.size());
}

int futl_get_struct_upto_part_name(const char* name, int n, char* out) {
  std::string result;
  futl_get_struct_upto_part_name(name, n, result);
  return copy_out(result, out);
}

// Gives the name without its last part, and the index of the dot that was cut: "a.b.c" gives "a.b"
// and 3. Without a dot, or with just a leading one, the result is empty and 0.
int futl_up_struct_name(const char* name, std::string& out) {
  out.clear();
  if (name == nullptr) return 0;
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) return 0;
  out.assign(name, static_cast<std::size_t>(dot - name));
  return static_cast<int>(dot - name);
}

int futl_up_struct_name(const char* name, char* out) {
  std::string result;
  const int index = futl_up_struct_name(name, result);
  copy_out(result, out);
  return index;
}

// A dot is put between the two unless child brings its own: "a" with "b" or ".b" gives "a.b". An
// empty parent still gets the dot, giving ".b".
int futl_append_struct_name(const char* parent, const char* child, std::string& out) {
  std::string result;
  futl_remove_space(parent != nullptr ? std::string(parent) : std::string(), result);
  if (child != nullptr) {
    const char* c = child;
    while (is_blank(*c)) ++c;
    std::string rest;
    futl_remove_space(std::string(c), rest);
    if (!rest.empty()) {
      if (rest[0] != '.') result.push_back('.');
      result += rest;
    }
  }
  out.swap(result);
  return static_cast<int>(out.size());
}

int futl_dot_and_name(const char* text, std::string& out) {
  if (text == nullptr) return -1;
  int dots = 0;
  const char* p = text;
  for (; *p == '.' || is_blank(*p); ++p) dots += (*p == '.');
  out = p;
  return dots;
}

// Part 0 is skipped and parts 1 to n are compared with their subscripts emptied. With n = 2,
// "r.a[1].b" and "s.a[2].c" agree in "a[]" and then give -1. Rely on the sign alone: an empty part
// gives a difference of lengths, so "r.a" and "r.a.bc" give -2.
int futl_compare_struct_name(int n, const char* a, const char* b) {
  const std::vector<std::string> pa = split_parts(normalised(a != nullptr ? a : "").c_str());
  const std::vector<std::string> pb = split_parts(normalised(b != nullptr ? b : "").c_str());
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const std::string x = k < pa.size() ? pa[k] : std::string();
    const std::string y = k < pb.size() ? pb[k] : std::string();
    // An empty part (past the end of a name, or between two dots) ends the comparison.
    if (x.empty() || y.empty()) return static_cast<int>(x.size()) - static_cast<int>(y.size());
    const int cmp = x.compare(y);
    if (cmp != 0) return cmp < 0 ? -1 : 1;
  }
  return 0;
}

// Counts from part 1 on, without looking at part 0: "x.a[1].b" and "y.a[2].c" give 1. The first
// empty or different part ends the count.
int futl_count_same_struct_part(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  const std::vector<std::string> pa = split_parts(normalised(a).c_str());
  const std::vector<std::string> pb = split_parts(normalised(b).c_str());
  int count = 0;
  for (std::size_t i = 1; i < pa.size() && i < pb.size(); ++i) {
    if (pa[i].empty() || pa[i] != pb[i]) break;
    ++count;
  }
  return count;
}

namespace {

// Walks the top-level bracket groups of a name. The normal form goes to `normal` (blanks and, outside
// brackets, the characters of drop left out); each group's subscript text goes to on_group, which
// answers false to stop the walk. Returns false when the walk failed: a group refused, a subscript
// longer than max_subscript, a ']' with no '[' open, or a bracket left open.
template <typename OnGroup>
bool walk_subscripts(const char* text, const char* drop, bool keep_blanks, std::size_t max_subscript,
                     std::string& normal, OnGroup on_group) {
  std::string subscript;
  int depth = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char ch = *p;
    if (ch == '[') {
      if (depth == 0) normal.push_back('[');
      if (++depth == 1) subscript.clear();
    } else if (ch == ']') {
      if (depth == 1) {
        // Called before the ']' is added, so a refused group leaves normal ending in its '['.
        if (!on_group(subscript)) return false;
      } else if (depth >= 2) {
        subscript.push_back(']');
      }
      if (--depth < 0) return false;
      if (depth == 0) normal.push_back(']');
    } else if (depth >= 1) {
      if (keep_blanks || !is_blank(ch)) {
        subscript.push_back(ch);
        if (subscript.size() > max_subscript) return false;
      }
    } else if (!is_blank(ch) && (drop == nullptr || std::strchr(drop, ch) == nullptr)) {
      normal.push_back(ch);
    }
  }
  return depth == 0;
}

}  // namespace

// Returns the number of groups, or -99 on failure. values can be shorter than that number, since
// open groups at the end are not stored: "a[][3][]" with fill_open and fill 7 stores 7 and 3 and
// returns 3. A name buffer of strlen(text) + 1 is enough.
int futl_get_array_index(const char* text, std::vector<unsigned>& values, char* name, const char* drop,
                         bool fill_open, unsigned fill) {
  values.clear();
  if (text == nullptr) {
    if (name != nullptr) name[0] = '\0';
    return 0;
  }
  std::string normal;
  int groups = 0;
  int pending_open = 0;
  bool bad = false;
  // Open subscripts stay pending until a numbered one follows; then they take the fill value.
  const bool walked = walk_subscripts(text, drop, false, 30, normal, [&](const std::string& subscript) {
    ++groups;
    if (subscript.empty()) {
      ++pending_open;
      return true;
    }
    if (pending_open > 0 && !fill_open) return false;
    for (; pending_open > 0; --pending_open) values.push_back(fill);
    int value = 0;
    if (!parse_subscript(subscript, value)) {
      // The walk goes on after a bad number, so that name can still receive the rest of the normal
      // form; the result is -99 all the same.
      bad = true;
      value = 0;
    }
    values.push_back(static_cast<unsigned>(value));
    return true;
  });
  if (name != nullptr) copy_out(normal, name);
  if (!walked || bad) return -99;
  return groups;
}

int futl_get_array_index(const char* text, std::string& name, std::vector<unsigned>& values, const char* drop,
                         bool fill_open, unsigned fill) {
  values.clear();
  if (text == nullptr) return 0;
  // The normal form drops characters and adds none, so the length of text is enough. name is set
  // after a failure too.
  std::vector<char> buffer(std::strlen(text) + 1);
  const int result = futl_get_array_index(text, values, buffer.data(), drop, fill_open, fill);
  name = buffer.data();
  return result == -99 ? -1 : result;
}

// Here an open group is stored as -1, and no number may follow it: "a[2][]" gives 2 and -1, while
// "a[][2]" gives -99. values needs an entry per group, or may be null to check the text.
int futl_get_array_index(const char* text, int* values, char* name) {
  if (text == nullptr) {
    if (name != nullptr) name[0] = '\0';
    return 0;
  }
  std::string normal;
  int groups = 0;
  bool seen_open = false;
  // An empty group is open (-1); a group of blanks is a bad number; no number may follow an open one.
  const bool walked = walk_subscripts(text, nullptr, true, 50, normal, [&](const std::string& subscript) {
    int value = -1;
    if (subscript.empty()) {
      seen_open = true;
    } else {
      std::string digits;
      futl_remove_space(subscript, digits);
      if (seen_open || !parse_subscript(digits, value)) return false;
    }
    if (values != nullptr) values[groups] = value;
    ++groups;
    return true;
  });
  if (name != nullptr) copy_out(normal, name);
  return walked ? groups : -99;
}

namespace {

// Writes values into the bracket groups of the first `levels` dotted parts. A value is written when
// `use` says so, otherwise "[]".
template <typename Value, typename Use>
int fill_brackets(const char* name, int n, const Value* values, int levels, std::string& out, Use use) {
  // Old subscripts are dropped, and values are handed out in the order of the groups across the
  // parts. "a[].b[]" with 4 and 5 and levels 1 gives "a[4].b[]" and the result 1.
  out.clear();
  int level = 1;
  int depth = 0;
  int next = 0;
  int written = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const char ch = *p;
    // Past the last part to fill, the rest is copied as it stands, subscripts included.
    if (level > levels) {
      out.push_back(ch);
      continue;
    }
    if (ch == '[') {
      ++depth;
    } else if (ch == ']' && depth > 0) {
      if (--depth == 0) {
        if (next < n && use(values[next])) {
          char number[24];
          std::snprintf(number, sizeof number, "[%u]", static_cast<unsigned>(values[next]));
          out += number;
        } else {
          out += "[]";
        }
        // Moves on for "[]" too, which keeps the later values in step with their groups.
        ++next;
        ++written;
      }
    } else if (depth == 0) {
      if (ch == '.') ++level;
      out.push_back(ch);
    }
  }
  return written;
}

}  // namespace

int futl_set_array_index(const char* name, int n, const unsigned* values, int levels, recycle_string& out) {
  if (name == nullptr) {
    out.set("");
    return 0;
  }
  // With nothing to write the name is copied whole and keeps its subscripts; without values
  // fill_brackets would empty them.
  if (levels < 1 || n < 1 || values == nullptr) {
    out.set(name);
    return 0;
  }
  std::string result;
  // The value 0xffffffff marks an open subscript and is written as "[]".
  const int written = fill_brackets(name, n, values, levels, result, [](unsigned v) { return v != 0xffffffffu; });
  out.set(result.c_str());
  return written;
}

int futl_set_array_index(const char* name, const std::vector<unsigned>& values, int levels, recycle_string& out) {
  return futl_set_array_index(name, static_cast<int>(values.size()), values.data(), levels, out);
}

int futl_set_array_index_upto_struct(const char* name, int n, const int* values, int levels, char* out) {
  if (out == nullptr) return -1;
  if (name == nullptr) {
    out[0] = '\0';
    return 0;
  }
  if (levels < 1 || n < 1 || values == nullptr) {
    copy_out(name, out);
    return 0;
  }
  // The whole name is counted, even when levels fills just some parts. Unbalanced brackets count
  // as -1, which cannot equal n >= 1, so they are refused as well.
  if (futl_count_all_array_bracket(name) != n) {
    out[0] = '\0';
    return -1;
  }
  std::string result;
  const int written = fill_brackets(name, n, values, levels, result, [](int v) { return v >= 0; });
  copy_out(result, out);
  return written;
}

int futl_set_array_index(const char* name, int n, const int* values, char* out) {
  return futl_set_array_index_upto_struct(name, n, values, 32760, out);
}

// Counts the '>' up to the end of the first outermost group: "a<b<c>>" gives 2 and "<a><b>" gives
// 1. A '>' with no open '<' is ignored, and an unclosed '<' does not undo groups already counted.
int futl_zel_pointer_express(const char* text) {
  if (text == nullptr) return 0;
  int depth = 0;
  int count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '<') {
      ++depth;
    } else if (*p == '>' && depth > 0) {
      ++count;
      if (--depth == 0) return count;
    }
  }
  return count;
}

int futl_zel_simple_pointer_express(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return *p == '<' ? futl_zel_pointer_express(p) : 0;
}

// Takes the innermost group that closes first, so "a<b<c>>" gives "c". out is unchanged when there
// is none.
int futl_zel_pointer_get_content(const char* text, std::string& out) {
  if (text == nullptr || futl_zel_pointer_express(text) <= 0) return 0;
  PointerGroup g{};
  if (!find_pointer_group(text, g)) return 0;
  out.assign(text + g.open + 1, g.close - g.open - 1);
  return 1;
}

int futl_zel_pointer_replace_content(char* text, const char* replacement) {
  return futl_zel_pointer_replace(text, replacement, false, kMaxReplaced);
}

int futl_zel_pointer_br_replace_content(char* text, const char* replacement) {
  return futl_zel_pointer_replace(text, replacement, true, kMaxReplaced);
}
