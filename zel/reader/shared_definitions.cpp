/*
 * Keeps a few parsed definition files in one process-wide list, found again by comparing their
 * whole text. A text is first tested for whether its parse may be kept, then looked up, and a new
 * parse is added at the end of the list. Lookup and insertion share one mutex. Kept parses are
 * handed out as const, so shapes and hashes have to be filled in before a parse is shared.
 */
#include "zel/reader/shared_definitions.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include "zel/define/define_match.h"

namespace {

// A run reads one definition file through a few data files; a handful kept covers a program that
// reads files of several.
constexpr std::size_t kKept = 4;

std::mutex& keptMutex() {
  static std::mutex mutex;
  return mutex;
}

// Takes no lock itself; the caller must hold keptMutex for as long as it uses the returned
// reference.
std::deque<std::shared_ptr<const ZelParsedDefinitions>>& kept() {
  static std::deque<std::shared_ptr<const ZelParsedDefinitions>> parses;
  return parses;
}

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

}  // namespace

void fzel_shape_definitions(ZelParsedDefinitions& parsed) {
  for (std::vector<DefineSetTable>& family : parsed.families) shapeKeptRows(family);
  // Clearing first keeps the hashes level with declared, index for index, if this is called again.
  parsed.declaredHashes.clear();
  for (const std::string& path : parsed.declared) parsed.declaredHashes.push_back(zeldef::hashPath(path.c_str(), 1));
}

bool fzel_definitions_shareable(const std::string& bytes) {
  if (bytes.find('\0') != std::string::npos || bytes.find('\r') != std::string::npos) return false;
  std::string_view rest(bytes);
  while (!rest.empty()) {
    // A last line without a newline gives npos: substr then takes all that remains, and rest
    // becomes empty, which ends the loop.
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.find('\\') == std::string_view::npos) continue;
    // The whole trimmed line must equal the mark, so an indented \begin{def} passes but one
    // followed by more text does not.
    const std::string_view mark = trimmed(line);
    if (mark != "\\begin{def}" && mark != "\\end{def}") return false;
  }
  return true;
}

std::shared_ptr<const ZelParsedDefinitions> fzel_shared_definitions(const std::string& bytes) {
  const std::lock_guard<std::mutex> lock(keptMutex());
  for (const std::shared_ptr<const ZelParsedDefinitions>& parsed : kept()) {
    if (parsed->bytes == bytes) return parsed;
  }
  return nullptr;
}

void fzel_share_definitions(std::shared_ptr<const ZelParsedDefinitions> parsed) {
  if (parsed == nullptr) return;
  const std::lock_guard<std::mutex> lock(keptMutex());
  auto& parses = kept();
  // An equal text is removed first, so sharing it again replaces the old parse and makes it the
  // newest. The comparison reads parsed, so this must come before the move below.
  parses.erase(std::remove_if(parses.begin(), parses.end(),
                              [&](const std::shared_ptr<const ZelParsedDefinitions>& p) { return p->bytes == parsed->bytes; }),
               parses.end());
  parses.push_back(std::move(parsed));
  while (parses.size() > kKept) parses.pop_front();
}
