// The one line the engine gives for a failure of the data-file library: the reader's first
// diagnostic (the file, the line, the text it stopped at and why), or the file and the system's
// reason for a failed call, or the file and why a binary part does not read.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/run_files.h"

namespace {

// The lines of text without their line breaks, empty ones left out.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

std::string without_full_stop(std::string line) {
  while (!line.empty() && (line.back() == '.' || line.back() == ' ')) line.pop_back();
  return line;
}

// The scanner's own words for memory that ran out.
const char* const kScannerMemory = "out of dynamic memory";

// The reason of a failed call of the system that the text names, or "".
std::string system_reason(const std::string& text) {
  if (text.find(kScannerMemory) != std::string::npos) return kScannerMemory;
  for (int error = 1; error < 134; ++error) {
    if (text.find(std::strerror(error)) != std::string::npos) return std::strerror(error);
  }
  return "";
}

// Whether a reader's line is placed at a line of its file: "<file>:line <n>...".
bool placed(const std::string& line) {
  static const std::string kLine = ":line ";
  const std::size_t at = line.find(kLine);
  return at != std::string::npos && at + kLine.size() < line.size() &&
         std::isdigit(static_cast<unsigned char>(line[at + kLine.size()]));
}

// Text that holds no reader's message, on one line: its lines joined.
std::string joined(const std::string& text) {
  std::string line;
  for (const std::string& part : lines_of(text)) line += (line.empty() ? "" : " ") + part;
  return line;
}

}  // namespace

std::string Failure_text(std::string text) {
  static const std::string kInputFault = "user error found. Please check your input data.:\nZELparser:";
  const std::size_t at = text.find(kInputFault);
  if (at == std::string::npos) return text.find('\n') == std::string::npos ? text : joined(text);
  // What the engine said before the library's text stays; the library's text alone is the reader's,
  // which is headed as a fault in the input even where a call of the system failed.
  const std::string before = text.substr(0, at);
  const std::string unread = at == 0 ? "data file could not be read: " : "";
  const std::string body = text.substr(at + kInputFault.size());
  const std::vector<std::string> lines = lines_of(body);
  if (lines.empty()) return before + without_full_stop(text.substr(at, text.find('\n', at) - at));

  // The reader's first fault: a diagnostic, or a line about a file as a whole (an include that
  // could not be read, before the diagnostics that its missing definitions cause). The faults after
  // it are mostly its consequences (a brace left open makes the next line a parse error), and the
  // reader's log lines placed at a line ("Type mismatch, definition[...]") say what its diagnostic
  // says.
  static const std::string kTag = "[error ";
  std::string line;
  bool diagnostic = false;
  for (const std::string& candidate : lines) {
    const std::size_t tag_end = candidate.compare(0, kTag.size(), kTag) == 0 ? candidate.find("] ") : std::string::npos;
    if (tag_end != std::string::npos) {
      line = candidate.substr(tag_end + 2);
      diagnostic = true;
      break;
    }
    if (!placed(candidate) && candidate.rfind("[warning]", 0) != 0) {
      line = candidate;
      break;
    }
  }
  if (line.empty()) line = lines.front();

  // A binary record that could not be read says why: a failed call, or the file is damaged.
  static const std::string kBinaryRead = ": binary read error. ";
  if (const std::size_t binary = line.find(kBinaryRead); binary != std::string::npos) {
    const std::string reason = without_full_stop(line.substr(binary + kBinaryRead.size()));
    if (!reason.empty()) return before + unread + line.substr(0, binary) + ": " + reason;
  }
  // The binary part as the reader's diagnostic: a failed call ("<file>:Unexpected binary data error:
  // <reason>.") gives the reason, a part that does not read as the binary form ("<file>:Binary data
  // is collapsed.") is damaged.
  for (const auto& [lead, damaged] : {std::pair{":Unexpected binary data error: ", false},
                                      std::pair{":Binary data ", true}}) {
    const std::size_t call = line.find(lead);
    if (call == std::string::npos) continue;
    const std::string reason = damaged ? "the file is damaged" : without_full_stop(line.substr(call + std::strlen(lead)));
    return before + unread + line.substr(0, call) + ": " + reason;
  }
  // A failed call: the file and the system's reason, without the reader's words around them. A
  // diagnostic placed at a line is about the text there, whose words may be anything.
  for (std::string said : lines) {
    if (said.compare(0, kTag.size(), kTag) == 0) said.erase(0, std::min(said.size(), said.find("] ") + 2));
    if (placed(said)) continue;
    const std::string reason = system_reason(said);
    if (reason.empty()) continue;
    if (reason == kScannerMemory) return before + unread + without_full_stop(said);
    return before + unread + said.substr(0, said.find(':')) + ": " + reason;
  }
  // A diagnostic names the file and the line itself; any other line of the reader is about the file
  // as a whole ("<file>: It is not a ZEL data file.").
  return diagnostic ? before + line : before + unread + without_full_stop(line);
}
