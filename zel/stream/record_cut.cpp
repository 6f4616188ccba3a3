// Cutting a text data file back in place to its first records: the file is truncated where the text
// of the first record to go begins, and the record index forgets the records that went.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "zel/stream/file_stream_manager.h"
#include "zel/util/checked_io.h"
#include "zel/util/string_helpers.h"

namespace {

// Reads up to n bytes at offset into buffer; the count read, -1 (errno set) when the read fails.
ssize_t readSome(int fd, std::int64_t offset, char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = pread(fd, buffer, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Reads n bytes at offset into buffer; false (errno set) when they can not all be read.
bool readAt(int fd, std::int64_t offset, char* buffer, std::size_t n) {
  while (n > 0) {
    const ssize_t got = readSome(fd, offset, buffer, n);
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    buffer += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// Where the text of the record whose index offset is `at` begins. The index holds the marker's own
// offset, or (for a record appended by this library) the offset of the line break before it. A
// marker with only blanks before it on its line takes that line, and the blank line before it that
// the writer puts at the start of every record (LF or CR LF); after other text on its line (a
// comment, the end of the record before) it begins at the marker, and that text stays. -1 (errno set) when the file can
// not be read or holds no record marker there.
std::int64_t recordTextStart(int fd, std::int64_t at) {
  constexpr std::size_t kWindow = 4096;  // longer runs of blanks in or before a marker are not looked through
  char after[kWindow + 1];
  const ssize_t got = readSome(fd, at, after, sizeof after);
  if (got < 0) return -1;
  std::string_view text(after, static_cast<std::size_t>(got));
  std::int64_t marker = at;
  // The line break is "\n", or "\r\n" in a CRLF file.
  const std::size_t lineBreak = text.rfind("\r\n", 0) == 0 ? 2 : text.rfind('\n', 0) == 0 ? 1 : 0;
  text.remove_prefix(lineBreak);
  marker += static_cast<std::int64_t>(lineBreak);
  if (futl_begin_mark_length(text, "record") == 0) {
    errno = EINVAL;
    return -1;
  }
  const std::int64_t window = static_cast<std::int64_t>(kWindow);
  const std::int64_t from = marker > window ? marker - window : 0;
  char before[kWindow];
  const std::size_t n = static_cast<std::size_t>(marker - from);
  if (!readAt(fd, from, before, n)) return -1;
  std::size_t i = n;
  while (i > 0 && (before[i - 1] == ' ' || before[i - 1] == '\t')) --i;
  if (i == 0 && from > 0) {
    errno = EINVAL;
    return -1;
  }
  if (i > 0 && before[i - 1] != '\n') return marker;
  const std::int64_t line = from + static_cast<std::int64_t>(i);
  if (i >= 2 && before[i - 2] == '\n') return line - 1;
  return i >= 3 && before[i - 2] == '\r' && before[i - 3] == '\n' ? line - 2 : line;
}

}  // namespace

std::int64_t FileStreamManager::recordTextFrom(std::int64_t marker) const {
  const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || marker < 2) {
    if (fd >= 0) close(fd);
    return marker;
  }
  // The blank line is "\n" after a line break, or "\r\n" after a CRLF one.
  char three[3] = {0, 0, 0};
  const std::int64_t back = std::min<std::int64_t>(marker, 3);
  const bool read = readAt(fd, marker - back, three + 3 - back, static_cast<std::size_t>(back));
  close(fd);
  if (read && three[1] == '\n' && three[2] == '\n') return marker - 1;
  if (read && three[0] == '\n' && three[1] == '\r' && three[2] == '\n') return marker - 2;
  return marker;
}

int FileStreamManager::savedRecordBytes(unsigned n, std::string& bytes, bool spaced) const {
  bytes.clear();
  if (n == 0 || n > file.recordCount || file.index.isTemporary() || isDividedRecord() || existDividedRecord() ||
      edit_->hasChanges() || temporary) {
    return 0;
  }
  unsigned line = 0;
  std::int64_t from = 0;
  std::int64_t next = -1;
  if (!getRecInfo(n, &line, &from) || from < 0 || (n < file.recordCount && !getRecInfo(n + 1, &line, &next))) {
    return 0;
  }
  const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  const bool text = !isBinaryRecord(n);
  // The last record ends where the file does, or where a record cut short begins.
  std::int64_t end = next >= 0 ? next : tailToReplace() >= 0 ? tailToReplace() : info.st_size;
  end = std::min<std::int64_t>(end, info.st_size);
  // A spaced text record after the first takes in what lies after the end marker of the one before
  // it, looked for among the bytes before its own offset.
  constexpr std::int64_t kGap = 256;  // longer gaps between records are not looked through
  const std::int64_t lead = spaced && text ? std::min<std::int64_t>(from, n > 1 ? kGap : 2) : 0;
  if (end <= from) {
    close(fd);
    return 0;
  }
  bytes.resize(static_cast<std::size_t>(end - from + lead));
  if (!readAt(fd, from - lead, bytes.data(), bytes.size())) {
    const int error = errno;
    close(fd);
    bytes.clear();
    errno = error;
    return -1;
  }
  close(fd);
  if (!text) return 1;
  constexpr std::string_view kBegin = "\\begin{record}";
  constexpr std::string_view kEnd = "\\end{record}";
  if (spaced) {
    std::size_t first = static_cast<std::size_t>(lead);
    if (n > 1) {
      const std::size_t before = bytes.rfind(kEnd, first);
      if (before == std::string::npos) {
        bytes.clear();
        return 0;
      }
      first = before + kEnd.size();
    } else {
      // The first record's text: its marker, at its offset or one past a line break there, and the
      // blank line the writer puts before it.
      if (first < bytes.size() && bytes[first] == '\n') ++first;
      if (first >= 2 && bytes[first - 1] == '\n' && bytes[first - 2] == '\n') --first;
    }
    const std::size_t last = bytes.rfind(kEnd);
    if (last == std::string::npos || last < first + 1) {
      bytes.clear();
      return 0;
    }
    // The line breaks after the file's last record (none where a kill came before them) belong to
    // no record; anything else there goes with it.
    const std::size_t tail = last + kEnd.size();
    if (next >= 0 || bytes.find_first_not_of('\n', tail) == std::string::npos) bytes.erase(tail);
    bytes.erase(0, first);
    return 1;
  }
  // A text record's offset may be its marker or the line break before it, and blank lines (or the
  // start of a binary part) may follow its end marker.
  const std::size_t begin = bytes.find(kBegin);
  const std::size_t last = bytes.rfind(kEnd);
  if (begin == std::string::npos || last == std::string::npos || last < begin) {
    bytes.clear();
    return 0;
  }
  // Cut in place: a record may be large, and a copy of it is not needed.
  bytes.erase(last + kEnd.size());
  bytes.erase(0, begin);
  return 1;
}

int FileStreamManager::savedHead(SavedHead& saved, bool definitions) const {
  std::string& head = saved.bytes;
  head.clear();
  if (file.index.isTemporary() || isDividedRecord() || existDividedRecord() || edit_->hasChanges() || temporary) {
    return 0;
  }
  const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  auto fail = [fd, &head] {
    const int error = errno;
    close(fd);
    head.clear();
    errno = error;
    return -1;
  };
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail();
  std::int64_t size = info.st_size;
  if (tailToReplace() >= 0) size = std::min(size, tailToReplace());
  unsigned line = 0;
  std::int64_t first = -1;
  if (file.recordCount > 0 && !getRecInfo(1, &line, &first)) first = -1;
  // Everything before the first record: the text part and, when the records are binary, the
  // binary part's marker, header and name table.
  const std::int64_t end = first >= 0 ? std::min(first, size) : size;
  if (definitions && !isBinaryMode()) {
    // A block at a time, up to the common part's first data section.
    static const std::string kCommon = "\n\\begin{data}";
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::size_t common = std::string::npos;
    while (static_cast<std::int64_t>(head.size()) < end && common == std::string::npos) {
      const std::size_t from = head.size() >= kCommon.size() ? head.size() - kCommon.size() + 1 : 0;
      const std::size_t got = std::min<std::size_t>(kBlock, static_cast<std::size_t>(end) - head.size());
      head.resize(head.size() + got);
      if (!readAt(fd, static_cast<std::int64_t>(head.size() - got), head.data() + head.size() - got, got)) return fail();
      if (std::string_view(head).starts_with(kCommon.substr(1))) common = 0;
      else if ((common = head.find(kCommon, from)) != std::string::npos && common != 0) ++common;
    }
    close(fd);
    if (common != std::string::npos) head.resize(common);
    saved.text = saved.common = head.size();
    return 1;
  }
  head.assign(static_cast<std::size_t>(std::max<std::int64_t>(end, 0)), '\0');
  if (!readAt(fd, 0, head.data(), head.size())) return fail();
  close(fd);
  // The marker ends in a NUL byte, which no text part holds.
  constexpr std::string_view kMarker("\\begin{binary}", 15);
  const std::size_t text = isBinaryMode() ? std::min(head.find(kMarker), head.size()) : head.size();
  const std::string_view part = std::string_view(head).substr(0, text);
  const std::size_t common = part.starts_with("\\begin{data}") ? 0 : part.find("\n\\begin{data}");
  saved.text = text;
  saved.common = common == std::string::npos ? text : common + (common != 0 ? 1 : 0);
  return 1;
}

int FileStreamManager::savedDefinitionBytes(std::string& bytes) const {
  bytes.clear();
  SavedHead head;
  const int read = savedHead(head, true);
  if (read <= 0) return read;
  // The common part's values, which a save of new values rewrites, are not of the definitions.
  bytes.assign(head.bytes, 0, head.common);
  if (head.text < head.bytes.size()) {
    std::size_t blocks = head.bytes.size();
    const std::int64_t commonBlock = getBinaryInitialRecPos();
    if (commonBlock > static_cast<std::int64_t>(head.text) &&
        commonBlock < static_cast<std::int64_t>(head.bytes.size())) {
      blocks = static_cast<std::size_t>(commonBlock);
    }
    bytes.append(head.bytes, head.text, blocks - head.text);
  }
  return 1;
}

int FileStreamManager::savedCommonBytes(std::string& bytes) const {
  bytes.clear();
  SavedHead head;
  const int read = savedHead(head);
  if (read > 0) bytes.assign(head.bytes, head.common, head.text - head.common);
  return read;
}

bool FileStreamManager::canCutRecords() const {
  return !isBinaryMode() && !file.index.isTemporary() && !isDividedRecord() && !existDividedRecord() &&
         !edit_->hasChanges() && !temporary;
}

bool FileStreamManager::cutRecordsFrom(unsigned first) {
  const unsigned count = file.recordCount;
  if (first == 0 || first > count || !canCutRecords()) {
    errno = EINVAL;
    return false;
  }
  unsigned line = 0;
  std::int64_t offset = 0;
  if (!getRecInfo(first, &line, &offset) || offset < 0) {
    errno = EINVAL;
    return false;
  }
  const int fd = open(file.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [fd] {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  };
  struct stat info {};
  if (fstat(fd, &info) != 0) return fail();
  const std::int64_t cut = recordTextStart(fd, offset);
  if (cut < 0) return fail();
  // The lines that go no longer count for the records appended after the cut.
  unsigned dropped = 0;
  std::vector<char> block(1 << 16);
  for (std::int64_t at = cut; at < info.st_size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(info.st_size - at, block.size()));
    if (!readAt(fd, at, block.data(), n)) return fail();
    for (std::size_t k = 0; k < n; ++k) dropped += block[k] == '\n';
    at += static_cast<std::int64_t>(n);
  }
  // On the disk before the records count as gone: a crash leaves the file whole or cut. A cut
  // whose sync (or close) fails has taken the records all the same: they are gone here too, and
  // the failure is reported with the records counted as the file now holds them.
  if (ftruncate(fd, static_cast<off_t>(cut)) != 0) return fail();
  const bool synced = fzel_fdatasync(fd) == 0;
  const int error = errno;
  const bool closed = close(fd) == 0;
  const int closeError = errno;
  for (unsigned n = first; n <= count; ++n) file.index.dropRec(n);
  file.recordCount = first - 1;
  createRecordOperation();
  endLine = endLine > dropped ? endLine - dropped : 0;
  endOffset = cut;
  incompleteTail = -1;
  blankTail = -1;
  setFileTime();
  if (!synced || !closed) {
    errno = !synced ? error : closeError;
    return false;
  }
  return true;
}
