// File stream manager: the data file, its includes, the stream, the record index combined with the
// edit log (labels and positions in the current order of records), divided records, binary part.
#include "zel/stream/file_stream_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "zel/reader/read_limits.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/stream/divided_records.h"
#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"
#include "zel/util/file_utility.h"
#include "zel/util/string_helpers.h"

FileStreamManager::FileStreamManager(bool isTemporary)
    : temporary(isTemporary), look_(std::make_shared<HeldLook>()), edit_(std::make_unique<CacheRecordOperation>(0)) {
  initializeOperation();
}

FileStreamManager::FileStreamManager(const char* path) : FileStreamManager(false) {
  if (path != nullptr) file.path = path;
}

FileStreamManager::~FileStreamManager() {
  deleteTemporary();
  releaseFile();
  edit_.reset();
}

void FileStreamManager::initializeOperation() {
  file.access = 0;
  file.modified = 0;
  file.size = -1;
  file.modifiedNs = 0;
  file.statusNs = 0;
  file.device = 0;
  file.inode = 0;
  initOperation();
}

void FileStreamManager::initOperation() {
  file.recordCount = 0;
  endLine = 0;
  endOffset = 0;
}

bool FileStreamManager::setFile(const char* path, int keepTime) {
  std::string checked;
  if (path != nullptr) {
    futl_string_abspath(file.path, path);
    checked = path;
    // What was noted of the file attached before says nothing about this one.
    incompleteTail = -1;
    blankTail = -1;
    dropKept();
  } else {
    checked = file.path;
  }
  if (!exfile(checked.c_str())) return false;
  if (keepTime == 0) noteTime(checked.c_str());
  const int access = fcache_file_access(checked.c_str());
  file.access = access == 2 ? 0 : (access == 6 ? 1 : -1);
  if (temporary && temporaryPath.empty()) temporaryPath = checked;
  return true;
}

bool FileStreamManager::exfile(const char* path) { return fcache_file_exist(path) > 0; }

std::int64_t FileStreamManager::get_time_status(const char* path) {
  if (path == nullptr) return 0;
  struct stat info {};
  if (stat(path, &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_mtime);
}

namespace {
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec);
}
}  // namespace

bool FileStreamManager::setFileTime() {
  if (file.path.empty() || !exfile(file.path.c_str())) return false;
  noteTime(file.path.c_str());
  return true;
}

void FileStreamManager::noteTime(const char* path) {
  struct stat info {};
  const bool known = stat(path, &info) == 0;
  if (look_->holders > 0) {
    look_->answer = known ? 0 : 2;
    look_->statusChangedNs = known ? nanoseconds(info.st_ctim) : -1;
  }
  file.modified = known ? static_cast<std::int64_t>(info.st_mtime) : 0;
  file.size = known ? static_cast<std::int64_t>(info.st_size) : -1;
  file.modifiedNs = known ? nanoseconds(info.st_mtim) : 0;
  file.statusNs = known ? nanoseconds(info.st_ctim) : 0;
  file.links = known ? static_cast<std::uint64_t>(info.st_nlink) : 0;
  file.mode = known ? static_cast<std::uint32_t>(info.st_mode) : 0;
  file.owner = known ? static_cast<std::uint32_t>(info.st_uid) : 0;
  file.group = known ? static_cast<std::uint32_t>(info.st_gid) : 0;
  file.device = known ? static_cast<std::uint64_t>(info.st_dev) : 0;
  file.inode = known ? static_cast<std::uint64_t>(info.st_ino) : 0;
}

bool FileStreamManager::changedOnDisk() const {
  if (look_->holders > 0 && look_->answer >= 0) return look_->answer == 1;
  struct stat info {};
  if (file.modified <= 0 || file.path.empty()) return false;
  if (stat(file.path.c_str(), &info) != 0) {
    if (look_->holders > 0) look_->answer = 2;
    return false;
  }
  const bool replaced = file.inode != 0 && (static_cast<std::uint64_t>(info.st_ino) != file.inode ||
                                            static_cast<std::uint64_t>(info.st_dev) != file.device);
  const bool sameBytes =
      !replaced && nanoseconds(info.st_mtim) == file.modifiedNs && (file.size < 0 || info.st_size == file.size);
  // A hard link made or removed, a chmod or a chown moves the status-change time alone, as a write
  // whose modification time was put back does; those move the links, mode or owner, which such a
  // write leaves as they were. They are noted, so that the next look compares with them.
  if (sameBytes && nanoseconds(info.st_ctim) != file.statusNs &&
      (static_cast<std::uint64_t>(info.st_nlink) != file.links || static_cast<std::uint32_t>(info.st_mode) != file.mode ||
       static_cast<std::uint32_t>(info.st_uid) != file.owner || static_cast<std::uint32_t>(info.st_gid) != file.group)) {
    file.statusNs = nanoseconds(info.st_ctim);
    file.links = static_cast<std::uint64_t>(info.st_nlink);
    file.mode = static_cast<std::uint32_t>(info.st_mode);
    file.owner = static_cast<std::uint32_t>(info.st_uid);
    file.group = static_cast<std::uint32_t>(info.st_gid);
  }
  const bool changed = !sameBytes || nanoseconds(info.st_ctim) != file.statusNs;
  if (look_->holders > 0) {
    look_->answer = changed ? 1 : 0;
    look_->statusChangedNs = nanoseconds(info.st_ctim);
  }
  return changed;
}

void FileStreamManager::noteTimeIfRestored() {
  struct stat info {};
  if (file.size < 0 || file.path.empty() || stat(file.path.c_str(), &info) != 0) return;
  if (static_cast<std::int64_t>(info.st_size) != file.size || static_cast<std::uint64_t>(info.st_ino) != file.inode ||
      static_cast<std::uint64_t>(info.st_dev) != file.device) {
    return;
  }
  noteTime(file.path.c_str());
}

FileStreamManager::OneLook::OneLook(const FileStreamManager* stream) {
  if (stream == nullptr) return;
  look_ = stream->look_;
  if (stream->look_->holders++ == 0) {
    stream->look_->answer = -1;
    ++stream->look_->serial;
  }
}

FileStreamManager::OneLook::~OneLook() {
  if (const std::shared_ptr<HeldLook> look = look_.lock(); look && --look->holders == 0) look->answer = -1;
}

bool FileStreamManager::sizeChanged() const {
  struct stat info {};
  return file.size >= 0 && stat(file.path.c_str(), &info) == 0 && static_cast<std::int64_t>(info.st_size) != file.size;
}

int FileStreamManager::timeCompare(const char* path) const {
  const char* checked = path != nullptr ? path : file.path.c_str();
  if (checked[0] == 0 || !exfile(checked)) return -1;
  if (file.modified <= 0) return 0;
  const std::int64_t now = get_time_status(checked);
  // A time that can not be read says nothing of a change.
  if (now <= 0) return 0;
  const std::int64_t diff = now > file.modified ? now - file.modified : file.modified - now;
  return diff <= 2 ? 0 : 1;
}

bool FileStreamManager::lock() const { return fcache_file_access(file.path.c_str()) == 6; }

int FileStreamManager::deleteTemporary() {
  if (!temporary) return 0;
  const int result = fcache_file_delete(temporaryPath.c_str());
  if (result != 0 && fcache_file_exist(temporaryPath.c_str()) == 1) {
    // It stays a scratch entry of the process: the exit tries again, and names it when that fails.
    temporary = false;
    temporaryPath.clear();
    return result;
  }
  releaseTemporary();
  return result;
}

void FileStreamManager::releaseTemporary() {
  // The file stays: it is no scratch entry of the process any more.
  fzel_scratch_forget(temporaryPath);
  temporary = false;
  temporaryPath.clear();
}

void FileStreamManager::setOutputFile(const char* name) {
  if (name != nullptr) output_.set(name);
}

const char* FileStreamManager::getOutputFile() const {
  return output_.present() ? output_.get() : file.path.c_str();
}

void FileStreamManager::makeDataNamePath(const char* name, std::string& out) const {
  if (file.path.empty()) return;
  fcache_make_output_directory(file.path.c_str(), name, out);
}

void FileStreamManager::makepath(const char* dir, const char* name, std::string& out) {
  futl_makepath(dir, name, out);
}

void FileStreamManager::splitpath(const char* path, std::string& dir, std::string& name) {
  futl_splitpath(path, dir, name);
}

int FileStreamManager::pathCompare(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  std::string absA;
  std::string absB;
  futl_string_abspath(absA, a);
  futl_string_abspath(absB, b);
  return futl_path_compare(absA.c_str(), absB.c_str());
}

int FileStreamManager::setIncludeFile(const char* name) {
  if (name == nullptr || name[0] == 0) return -1;
  file.includes.emplace_back(name);
  return static_cast<int>(file.includes.size());
}

void FileStreamManager::noteIncludeRead(const char* found) {
  if (found == nullptr || found[0] == '\0') return;
  if (std::find(file.includesRead.begin(), file.includesRead.end(), found) == file.includesRead.end()) {
    file.includesRead.emplace_back(found);
  }
}

const char* FileStreamManager::getLastIncludeFile() const {
  return file.includes.empty() ? nullptr : file.includes.back().c_str();
}

int FileStreamManager::getIncludeFiles(std::vector<std::string>& out) const {
  out = file.includes;
  return static_cast<int>(out.size());
}

bool FileStreamManager::openOn(const char* path, fsshelter::FileStreamShelterMode mode, bool becomesDataFile,
                               bool rewind) {
  std::string target;
  if (path != nullptr) {
    if (becomesDataFile) file.path = path;
    target = path;
    if (mode == 0) mode = 12;
  } else {
    target = file.path;
    mode = 12;
  }
  // Only the data file as attached is kept open: a path given names a file not yet looked at.
  const bool dataFile = path == nullptr;
  // The look this read holds found the file where it was noted: it is there to be read.
  const bool seen = dataFile && look_->holders > 0 && look_->answer == 0;
  if (target.empty() || (!seen && !exfile(target.c_str()))) return false;
  if (dataFile && holdsDataFile()) {
    // The stream kept from the last read is on the file noted with the time, which the caller has
    // just found the path to name (changedOnDisk): appended to or cut, it reads what the file holds
    // now. A caller that places the stream itself has it left where it is.
    std::fstream* kept = stream_->stream();
    kept->clear();
    if (rewind) kept->seekg(0);
    if (kept->good()) {
      set_last_opened_file(target.c_str());
      return true;
    }
  }
  streamOnDataFile_ = false;
  stream_ = std::make_unique<fsshelter::FileStreamShelter>();
  if (!fsshelter::FileStreamShelter::modeCheck(mode)) return false;
  // Unbuffered: the reader asks for whole pieces (a record, or large blocks), which go straight
  // from the file into its buffer; a buffer here would read ahead of what was asked.
  stream_->stream()->rdbuf()->pubsetbuf(nullptr, 0);
  stream_->open(target.c_str(), fsshelter::FileStreamShelter::mode(mode));
  set_last_opened_file(target.c_str());
  if (dataFile && stream_->stream()->is_open()) {
    // Taken to be on the file noted last; when the path named another one by the open, the next
    // look finds the file changed, notes the new one and the next read opens it again.
    streamOnDataFile_ = true;
    streamDevice_ = file.device;
    streamInode_ = file.inode;
  }
  return true;
}

void FileStreamManager::closeFile() {
  if (streamOnDataFile_ && stream_ && stream_->stream()->is_open()) {
    stream_->stream()->clear();
    return;
  }
  releaseFile();
}

bool FileStreamManager::openFile(const char* path, fsshelter::FileStreamShelterMode mode, bool rewind) {
  return openOn(path, mode, true, rewind);
}

bool FileStreamManager::openTempFile(const char* path, fsshelter::FileStreamShelterMode mode) {
  return openOn(path, mode, false, true);
}

void FileStreamManager::releaseFile() {
  stream_.reset();
  if (blockFd_ >= 0) ::close(blockFd_);
  blockFd_ = -1;
}

namespace {

// How long after a change the file's times may stay as they are through another change: the tick of
// the file system's clock. A status-change time without a part below the second comes from a file
// system that keeps whole seconds (or two).
constexpr std::int64_t kTick = 20'000'000;
std::int64_t tickOf(const struct stat& info) { return info.st_ctim.tv_nsec == 0 ? 2'000'000'000 : kTick; }

std::int64_t nowNs() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

// Whether a change of the file after now shows in its times: its last change lies a tick back.
bool settled(const struct stat& info) { return nanoseconds(info.st_ctim) < nowNs() - tickOf(info); }

}  // namespace

void FileStreamManager::noteKept(const struct stat& info, std::int64_t from, bool trusted) {
  keptFrom_ = from;
  keptTrusted_ = trusted;
  keptSize_ = static_cast<std::int64_t>(info.st_size);
  keptModifiedNs_ = nanoseconds(info.st_mtim);
  keptStatusNs_ = nanoseconds(info.st_ctim);
  keptDevice_ = static_cast<std::uint64_t>(info.st_dev);
  keptInode_ = static_cast<std::uint64_t>(info.st_ino);
}

namespace {

// Reads into.size() bytes of fd from offset at; false when the file holds fewer or can not be read.
bool readFully(int fd, std::string& into, std::int64_t at) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = fzel_fail_now(FzelCall::read)
                          ? -1
                          : ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// Where the kept bytes hold label as the label of the record at head, before known: after its
// quote (text) or its length (binary), within the record's head; -1 when they do not.
std::int64_t labelPlace(const std::string& kept, std::int64_t head, std::int64_t known, std::string_view label) {
  constexpr std::size_t kHeadBefore = 64;
  const std::size_t from = static_cast<std::size_t>(head) + 1;
  const std::size_t to = std::min(static_cast<std::size_t>(known), from + kHeadBefore + label.size());
  if (label.empty() || from >= to) return -1;
  const std::string_view part(kept.data() + from, to - from);
  for (std::size_t at = part.find(label); at != std::string_view::npos; at = part.find(label, at + 1)) {
    const unsigned char before = static_cast<unsigned char>(kept[from + at - 1]);
    if (before == '"' || before == label.size()) return static_cast<std::int64_t>(from + at);
  }
  return -1;
}

}  // namespace

FileStreamManager::LastRecord FileStreamManager::lastRecord() const {
  LastRecord last;
  unsigned line = 0;
  if (file.recordCount == 0 || !getRecInfo(file.recordCount, &last.label, &line, &last.at)) last.at = -1;
  return last;
}

std::int64_t FileStreamManager::knownEndSpan(std::int64_t known, std::int64_t head) {
  // A third of the last record at most: the check costs less than the record it looks at.
  const std::int64_t most = head >= 0 && head < known ? std::max<std::int64_t>(1, (known - head) / 3) : known;
  return std::min({known, most, static_cast<std::int64_t>(kKnownEndBytes)});
}

bool FileStreamManager::knownEndHolds(int fd, std::int64_t known, const LastRecord& last, const char* end) const {
  if (keptFrom_ != 0 || known <= 0 || known > static_cast<std::int64_t>(kept_.size())) return false;
  const auto same = [&](const char* now, std::int64_t at, std::int64_t n) {
    return std::memcmp(now, kept_.data() + at, static_cast<std::size_t>(n)) == 0;
  };
  // The bytes [at, at + n) as the file holds them now are those kept.
  const auto holds = [&](std::int64_t at, std::int64_t n) {
    std::string now(static_cast<std::size_t>(n), '\0');
    return readFully(fd, now, at) && same(now.data(), at, n);
  };
  const std::int64_t span = knownEndSpan(known, last.at);
  if (end != nullptr ? !same(end, known - span, span) : !holds(known - span, span)) return false;
  const std::int64_t before = known - span;
  if (last.at < 0 || last.at >= before) return true;
  // The last record's label, where the end does not take it in: a record relabelled in place to a
  // label of the same length ends as before. A label of another length moves the end.
  const std::string_view label = last.label != nullptr ? last.label : "";
  if (label.empty()) return true;
  const std::int64_t at = labelPlace(kept_, last.at, before, label);
  if (at >= 0) {
    return holds(at, std::min({static_cast<std::int64_t>(label.size()), static_cast<std::int64_t>(kKnownLabelBytes),
                               before - at}));
  }
  return holds(last.at, std::min(static_cast<std::int64_t>(kKnownHeadBytes), before - last.at));
}

void FileStreamManager::keepScan(int fd, std::int64_t from) {
  struct stat info {};
  const bool regular = fd >= 0 && from >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // The read again of a file appended to goes on with the bytes kept whole of it, and the file
  // grew since they were read: the bytes appended meanwhile are read onto them.
  if (regular && startLook_ != 0 && look_->holders > 0 && startLook_ == look_->serial && from <= keptSize_ &&
      keepGrowth(fd, keptSize_, false)) {
    return;
  }
  // The same file grown past the bytes kept from its start: those before the scan stay, when their
  // last bytes are still the file's, and the scan's bytes go on after them.
  if (regular && from > 0 && info.st_size >= from && static_cast<std::uint64_t>(info.st_dev) == keptDevice_ &&
      static_cast<std::uint64_t>(info.st_ino) == keptInode_ && info.st_size > keptSize_ && knownEndHolds(fd, from, LastRecord{})) {
    kept_.resize(static_cast<std::size_t>(from));
    noteKept(info, 0, settled(info));
    appendedKept_ = false;
    kept_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(keptSize_, kKeptBytesMost)));
    return;
  }
  dropKept();
  if (!regular) return;
  noteKept(info, from, settled(info));
  if (keptSize_ > from) {
    kept_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(keptSize_ - from, kKeptBytesMost)));
  }
}

void FileStreamManager::keepBytes(const char* bytes, std::size_t n) {
  if (keptFrom_ < 0 || kept_.size() >= kKeptBytesMost) return;
  // Room for the rest of the file once a scan goes on past the bytes held: a file read no further
  // holds only those.
  if (kept_.capacity() - kept_.size() < n && keptSize_ > keptFrom_) {
    kept_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(keptSize_ - keptFrom_, kKeptBytesMost)));
  }
  kept_.append(bytes, std::min(n, kKeptBytesMost - kept_.size()));
}

bool FileStreamManager::keepFileStart() {
  startLook_ = 0;
  // The bytes keepAppended made whole serve the read again while the file is as they were read, or
  // once what was appended since is read onto them.
  if (std::exchange(appendedKept_, false) && keptWhole() && openBlockFd() &&
      (keepsFile(blockFd_) || keepGrowth(blockFd_, keptSize_, false))) {
    if (look_->holders > 0) startLook_ = look_->serial;
    return true;
  }
  // A file read anew is indexed anew, unless a save held its index moved to it.
  resumesUnkept_ = std::exchange(shiftHeld_, false);
  const IndexPlace text = textPlace_;
  const IndexPlace binary = binaryPlace_;
  if (!resumesUnkept_) {
    placesKnown_ = -1;
    heldRecords_.clear();
  }
  dropKept();
  if (resumesUnkept_) {
    textPlace_ = text;
    binaryPlace_ = binary;
  }
  if (file.path.empty()) {
    errno = EINVAL;
    return false;
  }
  if (!openBlockFd()) {
    // The reason goes with the failure: a caller tells a file that could not be read from text that
    // does not parse by it.
    const int error = errno != 0 ? errno : EIO;
    fzel_note_failure(error);
    errno = error;
    return false;
  }
  // A file changed within the tick is read once the tick has passed: a change after the read then
  // moves its times. One that goes on changing, or whose tick is long, is read at once, its bytes
  // for the open only.
  struct stat info {};
  bool trusted = false;
  const bool atOnce = std::exchange(readAtOnce, false) || fzel_reads_at_once();
  for (int look = 0;; ++look) {
    if (fstat(blockFd_, &info) != 0) return false;
    const std::int64_t wait = nanoseconds(info.st_ctim) + tickOf(info) - nowNs();
    trusted = wait < 0;
    if (trusted || atOnce || look == 2 || wait > kTick) break;
    const timespec pause{0, static_cast<long>(wait + 1)};
    nanosleep(&pause, nullptr);
  }
  noteKept(info, 0, trusted);
  const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(info.st_size, kOpenRead));
  kept_.resize(want);
  std::size_t done = 0;
  while (done < want) {
    errno = 0;
    const ssize_t n = fzel_fail_now(FzelCall::read)
                          ? -1
                          : ::pread(blockFd_, kept_.data() + done, want - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno != 0 ? errno : EIO;
      fzel_note_failure(error);
      dropKept();
      errno = error;
      return false;
    }
    // Cut meanwhile: the bytes there are; the size noted tells the file changed.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  kept_.resize(done);
  if (look_->holders > 0 && done == static_cast<std::size_t>(keptSize_)) startLook_ = look_->serial;
  return true;
}

bool FileStreamManager::keepAppended() {
  appendedKept_ = false;
  shiftHeld_ = false;
  placesKnown_ = -1;
  heldRecords_.clear();
  // A scan since the look read the appended bytes onto those kept: they are the file's now, their
  // last bytes checked when they were read within the tick of a change.
  if (keptWhole() && keptDevice_ == file.device && keptInode_ == file.inode && openBlockFd() && keepsFile(blockFd_) &&
      (keptTrusted_ || knownEndHolds(blockFd_, keptSize_, lastRecord()))) {
    appendedKept_ = true;
    return true;
  }
  const std::int64_t known = tailToReplace() >= 0 ? tailToReplace() : keptSize_;
  if (!openBlockFd() || !keepGrowth(blockFd_, known, true)) return false;
  appendedKept_ = true;
  placesKnown_ = known;
  return true;
}

bool FileStreamManager::keepGrowth(int fd, std::int64_t known, bool checkEnd) {
  struct stat info {};
  // An append grows the file past every byte read before; a file of the size kept or less was cut
  // or rewritten. Bytes a scan kept past the size noted are read again from known.
  if (keptFrom_ != 0 || static_cast<std::int64_t>(kept_.size()) < keptSize_ || known <= 0 || known > keptSize_ ||
      keptDevice_ != file.device || keptInode_ != file.inode || fd < 0 || fstat(fd, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_dev) != keptDevice_ || static_cast<std::uint64_t>(info.st_ino) != keptInode_ ||
      info.st_size <= keptSize_ || info.st_size > static_cast<off_t>(kKeptBytesMost)) {
    return false;
  }
  // The last bytes of the known part as the file holds them now, read with those appended: another
  // text written over it would not end in the same bytes at the same place.
  const LastRecord last = lastRecord();
  const std::int64_t from = checkEnd ? known - knownEndSpan(known, last.at) : known;
  std::string appended(static_cast<std::size_t>(info.st_size - from), '\0');
  if (!readFully(fd, appended, from) || (checkEnd && !knownEndHolds(fd, known, last, appended.data()))) {
    dropKept();
    return false;
  }
  // Appended to while read: the bytes read are not the file's as its times say.
  struct stat after {};
  if (fstat(fd, &after) != 0 || after.st_size != info.st_size) {
    dropKept();
    return false;
  }
  kept_.resize(static_cast<std::size_t>(known));
  kept_.append(appended, static_cast<std::size_t>(known - from));
  noteKept(after, 0, settled(after));
  return true;
}

void FileStreamManager::noteIndexPlace(bool binary, std::int64_t from, int base, std::int64_t at, int lines,
                                       unsigned records, std::int64_t commonAt) {
  const RecordValues& full = file.index.full;
  (binary ? binaryPlace_ : textPlace_) =
      IndexPlace{from, base, at, lines, records, commonAt, full.divided, full.existDivided, full.existNondivided};
}

const FileStreamManager::IndexPlace* FileStreamManager::resumeIndex(bool binary, std::int64_t from, int base) {
  const IndexPlace& place = binary ? binaryPlace_ : textPlace_;
  RecordValues& full = file.index.full;
  const std::size_t before = full.entries.size();
  // The place lies in the part kept as it was, the scan begins where it began, and the held
  // records are those from the next one to be indexed on.
  const bool fits = placesKnown_ >= 0 && place.at >= 0 && place.at <= placesKnown_ && place.from == from &&
                    place.base == base && !file.index.isTemporary() && place.records >= before &&
                    heldRecords_.size() >= place.records - before &&
                    (place.records == before || heldRecords_.at(0)->getRecordNo() == before + 1);
  if (!fits) {
    placesKnown_ = -1;
    heldRecords_.clear();
    resumesUnkept_ = false;
    return nullptr;
  }
  heldRecords_.moveTail(0, full.entries);
  full.entries.moveTail(place.records, heldRecords_);
  full.divided = place.divided;
  full.existDivided = place.existDivided;
  full.existNondivided = place.existNondivided;
  // The blocks come last: nothing is held past their scan.
  if (binary) {
    placesKnown_ = -1;
    heldRecords_.clear();
  }
  return &place;
}

void FileStreamManager::moveTextPlace(unsigned record, std::int64_t bytes, std::int64_t lines) {
  if (textPlace_.at < 0 || textPlace_.records < record) return;
  textPlace_.at += bytes;
  textPlace_.lines = static_cast<int>(textPlace_.lines + lines);
}

void FileStreamManager::moveBinaryPlace(std::int64_t oldEnd, std::int64_t newEnd, std::int64_t commonAt) {
  if (binaryPlace_.at < 0) return;
  if (binaryPlace_.at != oldEnd) {
    binaryPlace_.at = -1;
    return;
  }
  binaryPlace_.at = newEnd;
  if (binaryPlace_.commonAt >= 0 && commonAt != -2) binaryPlace_.commonAt = commonAt;
}

void FileStreamManager::holdShiftedIndex(const FileStreamManager& source, const RecordIndexShift& shift) {
  if (&source != this) {
    heldRecords_.clear();
    for (const REC_INFORMATION_DATA* entry : source.file.index.full.entries) {
      heldRecords_.put(new REC_INFORMATION_DATA(*entry));
    }
  }
  RecordValues::Entries& entries = &source != this ? heldRecords_ : file.index.full.entries;
  if (!shift.binary) {
    for (REC_INFORMATION_DATA* entry : entries) {
      entry->setPosition(entry->getPosition() + shift.bytes);
      entry->setLine(static_cast<unsigned>(entry->getLine() + shift.lines));
    }
  }
  textPlace_ = source.textPlace_;
  binaryPlace_ = source.binaryPlace_;
  IndexPlace& moved = shift.binary ? binaryPlace_ : textPlace_;
  if (moved.at >= 0) {
    moved.at += shift.bytes;
    if (!shift.binary) {
      moved.from += shift.bytes;
      moved.base = static_cast<int>(moved.base + shift.lines);
    } else if (moved.commonAt >= 0) {
      moved.commonAt = source.getBinaryInitialRecPos();
    }
  }
  if (!shift.binary) binaryPlace_.at = -1;
  appendedKept_ = false;
  placesKnown_ = std::numeric_limits<std::int64_t>::max();
  shiftHeld_ = true;
}

std::size_t FileStreamManager::copyKept(std::int64_t at, char* out, std::size_t n) const {
  if (keptFrom_ < 0 || at < keptFrom_ || at >= keptEnd()) return 0;
  const std::size_t from = static_cast<std::size_t>(at - keptFrom_);
  const std::size_t k = std::min(n, kept_.size() - from);
  std::memcpy(out, kept_.data() + from, k);
  return k;
}

bool FileStreamManager::keepsFile(int fd) const {
  struct stat info {};
  return keptFrom_ >= 0 && fstat(fd, &info) == 0 && keptStatusNs_ == nanoseconds(info.st_ctim) &&
         static_cast<std::int64_t>(info.st_size) == keptSize_ &&
         nanoseconds(info.st_mtim) == keptModifiedNs_ && static_cast<std::uint64_t>(info.st_dev) == keptDevice_ &&
         static_cast<std::uint64_t>(info.st_ino) == keptInode_;
}

void FileStreamManager::dropKept() {
  std::string().swap(kept_);
  keptFrom_ = -1;
  keptTrusted_ = false;
  // The places of the index were those of the bytes kept: bytes kept anew are indexed anew.
  textPlace_.at = binaryPlace_.at = -1;
}

bool FileStreamManager::keptCurrent() const {
  // The kept bytes are the file's while the time noted is that of the file the scan read and the
  // path still names that file as it was noted (one look, the jump's own).
  if (keptFrom_ < 0 || keptSize_ != file.size || keptModifiedNs_ != file.modifiedNs ||
      keptDevice_ != file.device || keptInode_ != file.inode || changedOnDisk()) {
    return false;
  }
  // A rewrite that kept the size and the modification time shows in the status-change time.
  if (look_->holders > 0 && look_->answer >= 0) {
    return look_->answer == 0 && look_->statusChangedNs == keptStatusNs_;
  }
  struct stat info {};
  return stat(file.path.c_str(), &info) == 0 && nanoseconds(info.st_ctim) == keptStatusNs_;
}

bool FileStreamManager::openBlockFd() {
  // A descriptor on a file the path no longer names (removed, the look failed) is not read: the
  // open by the path tells why.
  const bool lost = look_->holders > 0 && look_->answer == 2;
  if (blockFd_ >= 0 && (lost || file.inode == 0 || blockInode_ != file.inode || blockDevice_ != file.device)) {
    ::close(blockFd_);
    blockFd_ = -1;
  }
  if (blockFd_ >= 0) return true;
  if (fzel_fail_now(FzelCall::open)) return false;
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  errno = 0;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno != 0 ? errno : EISDIR;
    ::close(fd);
    errno = error;
    return false;
  }
  blockFd_ = fd;
  blockDevice_ = static_cast<std::uint64_t>(info.st_dev);
  blockInode_ = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

bool FileStreamManager::readDataBytes(std::int64_t from, std::int64_t to, std::string& out, bool unsettled) {
  out.clear();
  if (from < 0 || to < from || file.path.empty()) {
    errno = EINVAL;
    return false;
  }
  if (const char* kept = keptDataBytes(from, to, unsettled)) {
    out.assign(kept, static_cast<std::size_t>(to - from));
    return true;
  }
  if (!openBlockFd()) return false;
  out.resize(static_cast<std::size_t>(to - from));
  std::size_t done = 0;
  while (done < out.size()) {
    errno = 0;
    if (fzel_fail_now(FzelCall::read)) return false;
    const ssize_t n = ::pread(blockFd_, out.data() + done, out.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      fzel_note_failure(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

const char* FileStreamManager::keptDataBytes(std::int64_t from, std::int64_t to, bool unsettled) {
  if (from < 0 || to < from) return nullptr;
  // Bytes of a file changed since do not serve the read, nor, unless unsettled, bytes read within
  // the tick of a change: a rewrite that kept the size and the times is then seen by the read of
  // the file. They stay for keepAppended and keepScan, which check what they take of them.
  if (keptFrom_ < 0 || (!keptTrusted_ && !unsettled) || !keptCurrent() || from < keptFrom_ ||
      to > keptFrom_ + static_cast<std::int64_t>(kept_.size())) {
    return nullptr;
  }
  return kept_.data() + (from - keptFrom_);
}

std::fstream* FileStreamManager::getStream() {
  if (!stream_ && !openFile(nullptr, 0)) return nullptr;
  return stream_ ? stream_->stream() : nullptr;
}

void FileStreamManager::set_last_opened_file(const char* path) {
  if (path != nullptr) lastOpened_.set(path);
}

bool FileStreamManager::setRecInfo(unsigned n, const char* label, unsigned line, std::int64_t offset,
                                   const char* recFile) {
  return file.index.setRec(n, label, line, offset, recFile, false);
}

bool FileStreamManager::appendRecInfo(unsigned n, const char* label, unsigned line, std::int64_t offset,
                                      unsigned lines, std::int64_t size, const char* recFile) {
  const bool result = setRecInfo(n, label, line, offset, recFile);
  endOffset = offset + size;
  endLine = line + lines;
  return result;
}

void FileStreamManager::changeRecInfo(unsigned n, bool setLabel, bool setLine, bool setOffset, const char* label,
                                      unsigned line, std::int64_t offset) {
  file.index.changeRecValue(n, setLabel, setLine, setOffset, label, line, offset);
}

bool FileStreamManager::getRecInfo(unsigned n, unsigned* line, std::int64_t* offset) const {
  if (line == nullptr || offset == nullptr) return false;
  return file.index.getRec(n, *line, *offset, nullptr);
}

bool FileStreamManager::getRecInfo(unsigned n, const char** label, unsigned* line, std::int64_t* offset) const {
  unsigned l = 0;
  std::int64_t o = 0;
  const char* text = nullptr;
  if (!file.index.getRec(n, l, o, &text)) return false;
  if (label != nullptr) *label = text;
  if (line != nullptr) *line = l;
  if (offset != nullptr) *offset = o;
  return true;
}

bool FileStreamManager::getRecInfo(const char* label, unsigned* n, unsigned* line, std::int64_t* offset) const {
  unsigned number = 0;
  unsigned l = 0;
  std::int64_t o = 0;
  if (file.index.searchRec(label, number, l, o)) {
    if (n != nullptr) *n = number;
    if (line != nullptr) *line = l;
    if (offset != nullptr) *offset = o;
    return true;
  }
  unsigned p = 0;
  if (label != nullptr && edit_->work && edit_->work->findRecordFromLabel(label, p)) {
    if (n != nullptr) *n = p + 1;
    if (line != nullptr) *line = 0;
    if (offset != nullptr) *offset = 0;
    return true;
  }
  return false;
}

bool FileStreamManager::getRecInfoExtend(unsigned n, const char** label) const {
  CacheRecordWork* log = edit_->work.get();
  // A label set in the edit log holds for every record it names, moved or not.
  const char* text = n > 0 && log != nullptr ? log->getRecordLabel(n - 1) : nullptr;
  if (text != nullptr) {
    if (label != nullptr) *label = text;
    return true;
  }
  if (n > 0 && log != nullptr && log->isMovedRecord(n - 1)) {
    if (label != nullptr) *label = nullptr;
    const int original = log->getOriginalRecord(n - 1);
    if (original >= 0) return getRecInfo(static_cast<unsigned>(original) + 1, label, nullptr, nullptr);
    return true;
  }
  return getRecInfo(n, label, nullptr, nullptr);
}

bool FileStreamManager::getRecLabelExtend(std::vector<const char*>& out) const {
  std::vector<const char*> labels;
  if (!file.index.getLabel(labels)) return false;
  if (edit_->hasChanges()) {
    CacheRecordWork* log = edit_->work.get();
    const unsigned count = edit_->currentCount();
    labels.resize(count, nullptr);
    for (unsigned i = 0; i < count; ++i) {
      const char* text = log != nullptr ? log->getRecordLabel(i) : nullptr;
      if (text != nullptr) {
        labels[i] = text;
        continue;
      }
      int original = -1;
      if (log != nullptr) {
        original = log->getOriginalRecord(i);
      } else if (i + 1 <= edit_->originalCount) {
        original = static_cast<int>(i);
      }
      if (original < 0) {
        labels[i] = nullptr;
      } else if (static_cast<unsigned>(original) != i) {
        labels[i] = file.index.getLabel(static_cast<unsigned>(original) + 1);
      }
    }
  }
  out = labels;
  return true;
}

bool FileStreamManager::editRecLabel(unsigned n, const char* label) {
  if (n < 1 || n > file.recordCount) return false;
  return file.index.setRec(n, label, 0, 0, nullptr, false, 0);
}

bool FileStreamManager::editRecLabelExtend(unsigned n, const char* label) {
  if (edit_->hasChanges()) {
    if (n == 0) {
      edit_->commonEntry();
      return true;
    }
    if (edit_->log()->setEditRecord(n - 1, label, nullptr)) return true;
  }
  if (n >= 1 && n <= file.recordCount) return editRecLabel(n, label);
  return false;
}

bool FileStreamManager::compareRecFile(unsigned n, const char* recFile) const {
  const char* mine = file.index.getRecFile(n, nullptr);
  if (mine == nullptr || recFile == nullptr) return mine == nullptr && recFile == nullptr;
  return std::strcmp(mine, recFile) == 0;
}

std::int64_t FileStreamManager::recordEnd(unsigned n) const {
  unsigned line = 0;
  std::int64_t from = 0;
  std::int64_t next = 0;
  if (!getRecInfo(n, &line, &from)) return -1;
  std::int64_t end = getRecInfo(n + 1, &line, &next) && next > from ? next : -1;
  const std::int64_t binary = isBinaryMode() ? beginBinaryPosition() : -1;
  if (binary > from && (end < 0 || binary < end)) end = binary;
  if (end < 0 && endOffset > from) end = endOffset;
  return end;
}

void FileStreamManager::callAtEndOfFirstParse() {
  movePosSizeToRecSize();
  createRecordOperation();
}

void FileStreamManager::createRecordOperation() {
  edit_ = std::make_unique<CacheRecordOperation>(file.recordCount);
}

bool FileStreamManager::quickOutputAppendRecord() const {
  return !edit_->common && edit_->work && edit_->work->isAppendOnly() && edit_->work->sizeChangeRecord() == 1;
}

void FileStreamManager::setDividedRecord(bool on) {
  if (edit_->work && (edit_->work->isRecordChanged() || edit_->work->isEdited())) return;
  file.index.setDividedRecord(on);
}

CacheDividedRecordOperation* FileStreamManager::makeDividedRecord(bool sameFile, const char* output) {
  if (file.path.empty() || !isDividedRecord()) return nullptr;
  auto* plan = new CacheDividedRecordOperation(edit_.get(), &file.index);
  plan->setSourceOutputFile(sameFile, file.path.c_str(), output);
  plan->makeDivideRecordData();
  return plan;
}

void FileStreamManager::changeToBinaryMode() {
  if (isBinaryRecord(file.recordCount)) return;
  startBinary();
  file.index.binaryAsked = true;
  setBinaryStartRecord(file.recordCount + 1);
}

void FileStreamManager::clearOperation(bool keepBinary) {
  file.includes.clear();
  // The read again after an append holds the index of the records kept as they were for its scans.
  if (placesKnown_ < 0 || file.index.isTemporary()) {
    heldRecords_.clear();
  } else if (!file.index.full.entries.empty()) {
    heldRecords_.clear();
    file.index.full.entries.moveTail(0, heldRecords_);
  }
  file.index.clearRec(keepBinary);
}

namespace {
// The top-level name of a data path: its first part without subscripts.
std::string_view topName(const char* path) {
  const std::string_view text = path != nullptr ? path : "";
  return text.substr(0, text.find_first_of(".["));
}
}  // namespace

void FileStreamManager::noteCommonItem(const char* top, bool fromInclude) {
  CommonPlace& place = commonPlaces[std::string(topName(top))];
  place.last = fromInclude ? 2 * commonIncludes - 1 : 2 * commonIncludes;
  place.own = place.own || !fromInclude;
}

void FileStreamManager::noteCommonPut(const char* path) {
  // Looked up before it is made: a grid's rows put the same name thousands of times.
  const std::string_view top = topName(path);
  if (commonPuts.find(top) == commonPuts.end()) commonPuts.emplace(top);
}

int FileStreamManager::commonSegment(const std::string& top) const {
  const auto found = commonPlaces.find(std::string(topName(top.c_str())));
  if (found == commonPlaces.end()) return commonIncludes;
  const CommonPlace& place = found->second;
  if (place.last % 2 == 0) return place.last / 2;
  if (!place.own && commonPuts.count(found->first) == 0) return -1;
  return (place.last + 1) / 2;
}

void FileStreamManager::commonSaved(bool pieces) {
  if (!pieces) {
    // Written whole after the last include: every item stands there now.
    for (auto& entry : commonPlaces) entry.second = CommonPlace{2 * commonIncludes, true};
    commonPuts.clear();
    return;
  }
  for (const std::string& top : commonPuts) {
    const int segment = commonSegment(top);
    if (segment >= 0) commonPlaces[top] = CommonPlace{2 * segment, true};
  }
  commonPuts.clear();
}

void FileStreamManager::clear(bool keepBinary) {
  clearOperation(keepBinary);
  incompleteTail = -1;
  blankTail = -1;
  emptiedStructures.clear();
  emptiedEntries.clear();
  bareWords.clear();
  ownDefinitions = false;
  commonPlaces.clear();
  commonIncludes = 0;
  commonPuts.clear();
  writtenEntries.clear();
  heldEntries.clear();
  longestRows.clear();
  initOperation();
  edit_->commit();
  stream_.reset();
}

// ---- a record cut short at the end of the file ----

namespace {

using InFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file open for reading, or the bytes held of it when bytes is not null; a file that can not be
// opened throws FileCallFailure. Unbuffered, a seek reads nothing ahead: a look at the last bytes
// reads those alone.
InFile openChecked(const char* path, bool unbuffered = false, const std::string* bytes = nullptr) {
  InFile in(bytes != nullptr ? fmemopen(const_cast<char*>(bytes->data()), bytes->size(), "rb") : fzel_fopen(path, "rb"),
            &fzel_fclose);
  if (!in) fzel_throw_failure();
  if (unbuffered) std::setvbuf(in.get(), nullptr, _IONBF, 0);
  return in;
}

// The last bytes of the file, without trailing blanks and line breaks. Reads as many bytes as the
// size says are there; a failed seek or read throws FileCallFailure.
std::string trimmedTail(const char* path, std::string* blanks, const std::string* bytes) {
  const InFile in = openChecked(path, true, bytes);
  char buffer[64];
  if (fzel_fseek(in.get(), 0, SEEK_END) != 0) fzel_throw_failure();
  const off_t size = fzel_ftell(in.get());
  if (size < 0) fzel_throw_failure();
  const off_t from = size > static_cast<off_t>(sizeof buffer) ? size - static_cast<off_t>(sizeof buffer) : 0;
  const std::size_t want = static_cast<std::size_t>(size - from);
  if (fzel_fseek(in.get(), from, SEEK_SET) != 0) fzel_throw_failure();
  std::size_t n = fzel_fread(buffer, want, in.get());
  if (n != want && fzel_ferror(in.get())) fzel_throw_failure();
  const std::size_t read = n;
  while (n > 0 && std::strchr(" \t\r\n", buffer[n - 1]) != nullptr) --n;
  if (blanks != nullptr) blanks->assign(buffer + n, read - n);
  return std::string(buffer, n);
}

// The file's last byte; -1 when the file is empty. A failed seek or read throws FileCallFailure.
int lastByte(const char* path, const std::string* bytes) {
  const InFile in = openChecked(path, true, bytes);
  if (fzel_fseek(in.get(), -1, SEEK_END) != 0) {
    if (errno == EINVAL) return -1;
    fzel_throw_failure();
  }
  const int c = fzel_fgetc(in.get());
  if (c == EOF && fzel_ferror(in.get())) fzel_throw_failure();
  return c;
}

}  // namespace

bool FileStreamManager::dropIncompleteLastRecord() {
  // The binary reader notes a block cut short itself, and leaves it out of the index.
  if (isBinaryMode()) return incompleteTail >= 0;
  incompleteTail = -1;
  blankTail = -1;
  if (file.path.empty() || file.index.isTemporary()) return false;
  const unsigned n = file.recordCount;
  // A file without records that ends after a section needs no scan, unless the reader met its end
  // in a block comment. The last record is scanned even where the text ends in a record end mark:
  // that mark may lie in a string or comment.
  // The bytes the index was made from, when held whole, are looked at, not the file again.
  const std::string* held = keptFrom_ == 0 && !kept_.empty() && static_cast<std::int64_t>(kept_.size()) == keptSize_ &&
                                    keptDevice_ == file.device && keptInode_ == file.inode
                                ? &kept_
                                : nullptr;
  std::string blanks;
  const std::string tail = trimmedTail(file.path.c_str(), &blanks, held);
  const bool commentOpen = std::exchange(commentOpenAtEnd, false);
  if (n == 0 && !commentOpen && std::string_view(tail).ends_with("\\end{record}")) return false;
  // A record marker cut short on a line of its own after the last whole record (or the common part
  // of a file without records), the file's last bytes: the start of a record appended when the file
  // was cut. The reader passes it over; an append goes in its place.
  constexpr std::string_view kBegin = "\\begin{record}";
  const std::size_t mark = tail.rfind('\\');
  // Backslashes doubled before the mark go with it, as on a whole record's head line.
  std::size_t start = mark == std::string::npos ? 0 : mark;
  while (start > 0 && tail[start - 1] == '\\') --start;
  std::string_view before = std::string_view(tail).substr(0, start);
  while (!before.empty() && std::strchr(" \t\r\n", before.back()) != nullptr) before.remove_suffix(1);
  // A block comment after the last record may come before it too: the scan below tells whether the
  // comment is closed.
  const bool afterRecords = before.ends_with("\\end{record}") || (n > 0 && before.ends_with("*/")) ||
                            (n == 0 && before.ends_with('}'));
  // In the common part a cut up to the brace may as well be one of a section's begin mark, which
  // the reader passes over: only a longer part is taken for a record's.
  const std::size_t shortest = n == 0 ? std::string_view("\\begin{").size() + 1 : 1;
  unsigned line = 0;
  std::int64_t from = 0;
  const bool located = n == 0 || getRecInfo(n, &line, &from);
  std::int64_t cut = 0;
  bool complete = false;
  // Whether the last record, or a comment after it, is open at the end, by the reader's rules.
  const auto scanTorn = [&] {
    return fcmgr_search_incomplete_record(file.path.c_str(), from > 0 ? from - 1 : 0, cut, complete, held);
  };
  struct stat info {};
  const auto sized = [&] {
    if (held == nullptr) return stat(file.path.c_str(), &info) == 0;
    info.st_size = static_cast<off_t>(held->size());
    return true;
  };
  const bool fragment = afterRecords && start > 0 && tail[start - 1] == '\n' && tail.size() - mark < kBegin.size() &&
                        tail.size() - mark >= shortest && kBegin.starts_with(std::string_view(tail).substr(mark)) &&
                        sized() && static_cast<std::size_t>(info.st_size) >= tail.size() &&
                        lastByte(file.path.c_str(), held) == tail.back();
  // The text before the fragment ends like a whole record; it is one only when no string or comment
  // holds that end mark, which the scan tells.
  bool torn = false;
  if (fragment && located) {
    torn = scanTorn();
    if (!torn) {
      incompleteTail =
          recordTextFrom(static_cast<std::int64_t>(info.st_size) - static_cast<std::int64_t>(tail.size() - start));
      endOffset = incompleteTail;
      return true;
    }
  }
  if (!located) return false;
  if (!torn && n == 0 && !commentOpen && !tail.empty() && tail.back() == '}') return false;
  if (!torn && !scanTorn()) {
    // Line breaks after the last whole record's end line, of any kind: no record cut short, but they
    // may be the first bytes of a record appended when the file was cut (a record begins with a line
    // break). The next append goes in their place, so that it makes the file an uncut one would be.
    const std::size_t kept = blanks.compare(0, 2, "\r\n") == 0 ? 2 : 1;
    if (n == 0 || !std::string_view(tail).ends_with("\\end{record}") || blanks.size() <= kept ||
        blanks.find_first_not_of("\r\n") != std::string::npos || !sized()) {
      return false;
    }
    const auto dropped =
        static_cast<unsigned>(std::count(blanks.begin() + static_cast<std::ptrdiff_t>(kept), blanks.end(), '\n'));
    endLine = endLine > dropped ? endLine - dropped : 0;
    blankTail = static_cast<std::int64_t>(info.st_size) - static_cast<std::int64_t>(blanks.size() - kept);
    endOffset = blankTail;
    return false;
  }
  // Lines of the dropped text no longer count for the records appended after the cut.
  {
    const InFile in = openChecked(file.path.c_str(), false, held);
    if (fzel_fseek(in.get(), static_cast<off_t>(cut), SEEK_SET) != 0) fzel_throw_failure();
    int c;
    while ((c = fzel_fgetc(in.get())) != EOF) {
      if (c == '\n' && endLine > 0) --endLine;
    }
    if (fzel_ferror(in.get())) fzel_throw_failure();
  }
  // The record cut short was indexed when its marker came after the last indexed one's start.
  if (n > 0 && !complete) {
    file.index.dropRec(n);
    file.recordCount = n - 1;
    createRecordOperation();
  }
  incompleteTail = cut;
  endOffset = cut;
  return true;
}

IncompleteTailCut::IncompleteTailCut(FileStreamManager* stream) : stream_(stream), at_(stream->tailToReplace()) {
  if (at_ < 0) return;
  const std::int64_t at = at_;
  struct stat info {};
  if (stat(stream_->getFile(), &info) == 0 && static_cast<std::int64_t>(info.st_size) <= at) {
    // The file no longer reaches past the cut (it was changed by others): nothing to take off.
    stream_->incompleteTail = -1;
    stream_->blankTail = -1;
    return;
  }
  std::FILE* in = fzel_fopen(stream_->getFile(), "rb");
  if (in == nullptr) {
    ok_ = false;
    return;
  }
  char buffer[8192];
  std::size_t n;
  if (fzel_fseek(in, static_cast<off_t>(at), SEEK_SET) != 0) ok_ = false;
  while (ok_ && (n = fzel_fread(buffer, sizeof buffer, in)) > 0) saved_.append(buffer, n);
  if (fzel_ferror(in)) ok_ = false;
  const int error = errno;
  fzel_fclose(in);
  errno = error;
  if (ok_ && truncate(stream_->getFile(), static_cast<off_t>(at)) != 0) ok_ = false;
  cut_ = ok_;
}

IncompleteTailCut::~IncompleteTailCut() {
  if (!cut_) return;
  // The failed append's errno stays what the caller reports.
  const int error = errno;
  if (truncate(stream_->getFile(), static_cast<off_t>(at_)) == 0) {
    if (std::FILE* out = std::fopen(stream_->getFile(), "ab")) {
      std::fwrite(saved_.data(), 1, saved_.size(), out);
      std::fclose(out);
    }
  }
  errno = error;
}

void IncompleteTailCut::keep() {
  if (cut_) {
    stream_->incompleteTail = -1;
    stream_->blankTail = -1;
  }
  cut_ = false;
}
