// ZELhandle: opening and parsing a data file, record jumps and labels, header texts, file modes,
// the binary buffer file, and ID and KEY lookups. Every failure below leaves as a KSException or a
// ZELhandleException; a reader message closes the handle before the exception leaves.
#include "zel/api/zel_handle.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "zel/api/ks_exception.h"
#include "zel/api/zel_location.h"
#include "zel/manager/cache_manager.h"
#include "zel/manager/core_library_exception.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/number_text.h"
#include "zel/stream/record_edit_log.h"
#include "zel/util/durable_file.h"
#include "zel/util/file_utility.h"
#include "zel/util/string_helpers.h"

namespace {

constexpr const char* kInternal = "Kestrine core library Error:at ";

// A reader message handed out by the cache manager, freed whatever happens.
class ReaderMessage {
 public:
  ReaderMessage() = default;
  ~ReaderMessage() { std::free(text_); }
  ReaderMessage(const ReaderMessage&) = delete;
  ReaderMessage& operator=(const ReaderMessage&) = delete;
  char** out() {
    std::free(text_);
    text_ = nullptr;
    return &text_;
  }
  bool given() const { return text_ != nullptr; }
  std::string text() const { return text_ != nullptr ? text_ : ""; }

 private:
  char* text_ = nullptr;
};

// Runs f; a KSException passes, anything else becomes KSException 3 with the detail, carrying the
// failure as its nested exception (memory that ran out, say) for a caller that names the cause.
// The detail is made by detail() only when f fails.
template <class Detail, class F>
auto guarded_by(Detail detail, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const KSException&) {
    throw;
  } catch (...) {
    std::throw_with_nested(KSException(KS_INTERNAL_ERROR, detail()));
  }
}

template <class F>
auto internal_guard(const std::string& detail, F&& f) -> decltype(f()) {
  return guarded_by([&detail] { return detail; }, std::forward<F>(f));
}

// The same with the detail kInternal + place, made only on a failure: a jump builds no text.
template <class F>
auto internal_guard_at(const char* place, F&& f) -> decltype(f()) {
  return guarded_by([place] { return std::string(kInternal) + place; }, std::forward<F>(f));
}

// The error of a failed save of the current part that e or an exception nested in it carries; 0 when
// the failure is of another kind.
int failed_save_error(const std::exception& e) {
  if (const auto* failed = dynamic_cast<const std::system_error*>(&e)) return failed->code().value();
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    return failed_save_error(inner);
  } catch (...) {
  }
  return 0;
}

// The last four characters of the name (the whole name when shorter) equal ext, ignoring case.
bool has_extension(const std::string& name, const char* ext) {
  if (name.empty()) return false;
  const std::size_t from = name.size() > 4 ? name.size() - 4 : 0;
  return strncasecmp(name.c_str() + from, ext, 4) == 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const TAB& tab) {
  for (unsigned int i = 0; i < tab.count; ++i) out << tab.text;
  return out;
}

ZELhandle::ZELhandle() { init(); }

ZELhandle::ZELhandle(const std::string& file, int record) {
  init();
  fileName = file;
  currentRecord = record;
  parse();
}

ZELhandle::ZELhandle(const std::string& file, const std::string& label) {
  init();
  fileName = file;
  recordLabel = label;
  parse();
}

ZELhandle::~ZELhandle() {
  referenceCount = 0;
  try {
    clear();
  } catch (...) {
    // Closing never saves; a failure while the caches are dropped has nothing left to report to.
  }
}

void ZELhandle::init() {
  try {
    cacheManager = new CacheManager();
  } catch (...) {
    cacheManager = nullptr;
    std::throw_with_nested(KSException(
        KS_INTERNAL_ERROR, std::string(kInternal) + "CacheManager,ZEL_WRITE_CLASS,CacheOutputFormat,CacheDataController:new"));
  }
  opened = false;
  recordCount = 0;
  inRecordFlag = false;
  referenceCount = 0;
  recordLabel.clear();
  EngineType.clear();
  EngineVersion.clear();
  IOType.clear();
  ProjectName.clear();
  Comment.clear();
  Action.clear();
  bufferName.clear();
  scratchName.clear();
  headerChanged = false;
  binary = 0;
}

// An open handle, or one closed before, starts again from a new cache manager.
void ZELhandle::renew() {
  if (opened || cacheManager == nullptr) {
    clear();
    init();
  }
}

bool ZELhandle::open(const std::string& file, int record) {
  renew();
  fileName = file;
  currentRecord = record;
  parse();
  return opened;
}

bool ZELhandle::open(const std::string& file, const std::string& label) {
  renew();
  fileName = file;
  recordLabel = label;
  parse();
  return opened;
}

bool ZELhandle::openNew(const std::string& file, const std::string& scratch) {
  renew();
  fileName = file;
  scratchName = scratch;
  currentRecord = -1;
  parse();
  return opened;
}

void ZELhandle::close() { clear(); }

void ZELhandle::clear() {
  if (referenceCount > 0) return;
  releaseWriter();
  delete cacheManager;
  cacheManager = nullptr;
  opened = false;
  if (binary == 1 && !bufferName.empty()) fzel_scratch_remove(bufferName);
  bufferName.clear();
  binary = 0;
}

int ZELhandle::addRefference() { return ++referenceCount; }

int ZELhandle::removeRefference() { return --referenceCount; }

// Reads a record into the cache: by label when byLabel, else by public number. A reader message
// clears the handle and becomes a user error; a failure without message counts as done. unsaved
// tells whether the handle holds changes not saved, asked once by the caller for the whole jump.
void ZELhandle::readRecordOrThrow(bool byLabel, int record, const std::string& label, bool unsaved) {
  const int shown = currentRecord;
  ReaderMessage message;
  bool ok = false;
  try {
    ok = byLabel ? cacheManager->readRec(label.c_str(), message.out()) : cacheManager->readRec(record, message.out());
  } catch (const std::exception& e) {
    // Leaving a record saves its changes first: a save that failed is refused as a save is, naming
    // the file and why; the record and its changes stay held.
    const int error = failed_save_error(e);
    if (error == 0) throw;
    throw KSException(KS_USER_ERROR, "ZELparser:" + futl_file_message(cacheManager->getFileStream()->getUserFile(),
                                                                      std::string("not saved: ") + std::strerror(error)));
  }
  if (!ok && message.given()) {
    const std::string text = message.text();
    // The changes of the record shown went to its temporary file before the read: it reads back
    // with them, the other parts' changes being still held.
    ReaderMessage again;
    if (!unsaved || (!cacheManager->readRec(shown, again.out()) && again.given())) clear();
    throw KSException(KS_USER_ERROR, "ZELparser:" + text);
  }
}

void ZELhandle::refreshOrThrow() {
  ReaderMessage message;
  if (!cacheManager->refreshChangedFile(message.out()) && message.given()) {
    const std::string text = message.text();
    clear();
    throw KSException(KS_USER_ERROR, "ZELparser:" + text);
  }
}

void ZELhandle::parse() {
  internal_guard(std::string(kInternal) + "CacheManager:file:" + fileName, [&] {
    bool lock = false;
    const bool scratch = !scratchName.empty();
    if (!cacheManager->file(scratch ? scratchName.c_str() : fileName.c_str(), lock, scratch,
                            scratch ? fileName.c_str() : nullptr))
      throw KSException(KS_USER_ERROR, "ZELparser:" + fileName + " file not found.");
    // A scratch file is one this process has just written: read at once, not held up by the tick.
    if (scratch && cacheManager->getFileStream() != nullptr) cacheManager->getFileStream()->readAtOnce = true;
  });
  internal_guard(std::string(kInternal) + "CacheManager:readFile:", [&] {
    ReaderMessage message;
    if (!cacheManager->readFile(message.out()) && message.given()) {
      const std::string text = message.text();
      clear();
      throw KSException(KS_USER_ERROR, "ZELparser:" + text);
    }
  });
  internal_guard(std::string(kInternal) + "CacheManager:getRecNum:", [&] {
    unsigned int count = 0;
    if (cacheManager->getRecNum(count)) recordCount = count;
  });
  const bool byLabel = !recordLabel.empty();
  internal_guard(
      std::string(kInternal) + "CacheManager:readRec:" + (byLabel ? recordLabel : std::to_string(currentRecord)),
      [&] { readRecordOrThrow(byLabel, currentRecord, recordLabel, false); });
  getRecordName();
  opened = true;
  getHeader();
  if (hasBinaryZELextention()) {
    setBinaryMode();
  } else if (hasDivideZELextention()) {
    setDivideMode();
  }
  try {
    setBufferName();
  } catch (...) {
    // The handle is not made: what it holds goes with it.
    clear();
    throw;
  }
}

const std::string& ZELhandle::getRecordName() {
  if (cacheManager == nullptr) return recordLabel;
  int record = -1;
  const char* label = nullptr;
  try {
    cacheManager->currentRec(record, &label);
  } catch (const CoreLibraryException& e) {
    throw KSException(KS_INTERNAL_ERROR, e.what());
  }
  currentRecord = record;
  if (record >= 0 && label != nullptr) recordLabel = label;
  return recordLabel;
}

void ZELhandle::checkRecordName(const std::string& label) {
  if (!fzel_label_writable(label.c_str()))
    throw KSException(KS_USER_ERROR, "record label can not be written (a double quote, a line break or a trailing "
                                     "backslash):" + label);
}

void ZELhandle::setRecordName(const std::string& label) {
  checkRecordName(label);
  if (cacheManager != nullptr) {
    try {
      cacheManager->setLabel(label.c_str());
    } catch (const CoreLibraryException& e) {
      throw KSException(KS_INTERNAL_ERROR, e.what());
    }
  }
  recordLabel = label;
}

const std::string& ZELhandle::getBufferName() const {
  return binary == 1 && currentRecord >= 0 ? bufferName : fileName;
}

bool ZELhandle::isBinaryMode() const {
  if (binary != 1 || cacheManager == nullptr) return false;
  return internal_guard("Kestrine core library Error in isBinaryMode.", [&] { return cacheManager->isBinaryMode(); });
}

bool ZELhandle::isDivideMode() const {
  if (cacheManager == nullptr) return false;
  return internal_guard("Kestrine core library Error in isDivideMode.", [&] { return cacheManager->isDivideMode(); });
}

bool ZELhandle::copyFile(const std::string& first, const std::string& second) {
  return fcache_file_copy(second.c_str(), first.c_str()) == 0;
}

// A jump that would read the file again over unsaved changes is refused, naming the file, before
// anything is read: the handle stays open with its changes, for a save under another name.
void ZELhandle::refuseReadOverEdits(int record, const char* label, bool unsaved) {
  if (!unsaved) return;
  const int core = cacheManager->cache_record(record);
  if (!cacheManager->readOverEditsRefused(core > 0 ? static_cast<unsigned>(core) : 0u, label)) return;
  const FileStreamManager* stream = cacheManager->getFileStream();
  throw KSException(KS_USER_ERROR, "ZELparser:" + futl_file_message(stream->getUserFile(), kNotReadOverEdits));
}

bool ZELhandle::jumpRecord(int record) {
  if (!opened) throw ZELhandleException("changeRecord() called, but ZEL is not opened.");
  internal_guard_at("readRec:", [&] {
    const bool unsaved = cacheManager->dataChanged();
    refuseReadOverEdits(record, nullptr, unsaved);
    readRecordOrThrow(false, record, std::string(), unsaved);
    getRecordName();
  });
  return true;
}

bool ZELhandle::jumpRecord(const std::string& label) {
  if (!opened) throw ZELhandleException("changeRecord() called, but ZEL is not opened.");
  internal_guard_at("readRec:", [&] {
    const bool unsaved = cacheManager->dataChanged();
    refuseReadOverEdits(0, label.c_str(), unsaved);
    readRecordOrThrow(true, 0, label, unsaved);
    getRecordName();
  });
  return true;
}

const char* ZELhandle::makeRecordName(const char* base) {
  static std::string name = "common";
  std::string head;
  if (base != nullptr) {
    head = base;
  } else {
    head = recordLabel.substr(0, recordLabel.find('#'));
  }
  name = head + "#" + std::to_string(static_cast<int>(recordCount));
  return name.c_str();
}

void ZELhandle::getHeader() {
  if (!opened) throw ZELhandleException("getHeader() called, but ZEL is not opened.");
  internal_guard(std::string(kInternal) + "getHeader:", [&] {
    const char* texts[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (!cacheManager->getHeader(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5])) return;
    std::string* fields[6] = {&EngineType, &EngineVersion, &IOType, &ProjectName, &Comment, &Action};
    for (int i = 0; i < 6; ++i) *fields[i] = texts[i] != nullptr ? texts[i] : "";
  });
}

void ZELhandle::setHeader() {
  if (!opened) throw ZELhandleException("setHeader() called, but ZEL is not opened.");
  internal_guard(std::string(kInternal) + "setHeader:", [&] {
    if (cacheManager->setHeader(EngineType.c_str(), EngineVersion.c_str(), IOType.c_str(), ProjectName.c_str(),
                                Comment.c_str(), Action.c_str()))
      headerChanged = false;
  });
}

bool ZELhandle::hasBinaryZELextention() const { return has_extension(fileName, ".zlb"); }

bool ZELhandle::hasDivideZELextention() const { return has_extension(fileName, ".lez"); }

bool ZELhandle::setBinaryMode() {
  binary = 1;
  internal_guard("Kestrine core library Error in setBinaryMode", [&] { cacheManager->setBinaryMode(); });
  return true;
}

bool ZELhandle::setDivideMode() {
  internal_guard("Kestrine core library Error in setDivideMode", [&] { cacheManager->setDivideMode(true); });
  return true;
}

// A binary file collects one record at a time in a buffer file of its own, made when the first record
// is written (makeBufferFile); the other forms write to the file itself.
void ZELhandle::setBufferName() {
  if (binary != 1) {
    bufferName = fileName;
    return;
  }
  bufferName.clear();
}

// The buffer file is a scratch file beside the data file, readable and writable by the owner only:
// closing removes it, so does the end of the process, and one left by a process that was killed is
// taken over by the next one that writes records to that file.
void ZELhandle::makeBufferFile() {
  std::string absolute;
  futl_string_abspath(absolute, fileName.c_str());
  if (!fzel_create_scratch_file(absolute.c_str(), bufferName)) {
    const std::string reason = std::strerror(errno);
    bufferName.clear();
    throw ZELhandleException("Can't create the buffer file beside " + fileName + ": " + reason);
  }
}

bool ZELhandle::getIdList(const std::string& className, std::vector<int>& ids) const {
  return internal_guard(std::string(kInternal) + "getIDList:" + className,
                        [&] { return cacheManager->getIDList(className.c_str(), ids, 4); });
}

bool ZELhandle::getKeyList(const std::string& className, std::vector<std::string>& keys) const {
  return internal_guard(std::string(kInternal) + "getKeyList:" + className,
                        [&] { return cacheManager->getKeyList(className.c_str(), keys, 4); });
}

namespace {

// The location of a looked-up entry, kept in one static Location; its full text is returned.
template <class Lookup>
const std::string& entry_location(const char* operation, const std::string& className, const std::string& value,
                                  Lookup&& lookup) {
  static Location found;
  const std::string failure = std::string(kInternal) + operation + ":" + className + "<" + value + ">";
  const char* path = nullptr;
  std::vector<unsigned int> index;
  const bool hit = internal_guard(failure, [&] { return lookup(&path, index); });
  if (!hit) throw KSException(KS_USER_ERROR, std::string("Class not found:at ") + operation + ":" + className);
  if (path == nullptr) throw KSException(KS_INTERNAL_ERROR, failure);
  found = Location(std::string(path), INDEX(index));
  return found.str();
}

}  // namespace

const std::string& ZELhandle::getLocation(const std::string& className, int id) {
  return entry_location("getIDLocation", className, std::to_string(id), [&](const char** path, auto& index) {
    return cacheManager->getIDLocation(className.c_str(), id, path, index, 4);
  });
}

const std::string& ZELhandle::getLocation(const std::string& className, const std::string& key) {
  return entry_location("getKeyLocation", className, key, [&](const char** path, auto& index) {
    return cacheManager->getKeyLocation(className.c_str(), key.c_str(), path, index, 4);
  });
}
