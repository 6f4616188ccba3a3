// ZELManager: opening and making files, saving, header texts, records and the cursor.
#include "zel/api/zel_manager.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

#include "zel/api/zel_handle.h"
#include "zel/api/zel_manager_guard.h"
#include "zel/manager/cache_data_object.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/record_edit_log.h"
#include "zel/util/durable_file.h"
#include "zel/util/file_utility.h"
#include "zel/util/held_warnings.h"
#include "zel/util/string_helpers.h"
#include "zel/util/writer_lock.h"

using zelapi::from_handle;
using zelapi::on_location;
using zelapi::without_location;

namespace {

// Option bits passed to the cache manager (section choice, definition filter, match mode).
constexpr E_FUNCTION_OPTION kGetOption = 0x4004;
constexpr E_FUNCTION_OPTION kClassTypeOption = 0x20;
constexpr E_FUNCTION_OPTION kAnyDefinitionOption = 0x4008;
// Core position past every record: the cache manager appends there.
constexpr unsigned int kAppend = 4294967295u;

// The absolute name of file, as failures name it.
std::string absolute_name(const std::string& file) {
  std::string name;
  futl_string_abspath(name, file.c_str());
  return name;
}

// Opens file on a new handle showing the common part; a KSException becomes the manager's error.
std::unique_ptr<ZELhandle> open_handle(const std::string& file) {
  std::unique_ptr<ZELhandle> handle;
  from_handle([&] {
    handle = std::make_unique<ZELhandle>();
    handle->open(file, -1);
  });
  return handle;
}

// Runs a save of file. False when it failed with the old file kept (errno tells why). A save that
// failed after its new file replaced the old one throws, saying the file was saved and what failed
// then: its folder could not be synced (the manager holds the new file), or the new file could not
// be read back (the manager closes: its caches do not hold the file any more).
template <class F>
bool save_checked(ZELhandle& handle, const std::string& file, F&& save) {
  fzel_take_replace_note();
  std::string thrown;
  try {
    if (save()) return true;
  } catch (const ZELManager::ZELManagerException& e) {
    if (!fzel_replace_note().replaced) throw;
    thrown = e.what();
  }
  const FzelReplaceNote note = fzel_replace_note();
  if (!note.replaced) return false;
  const int error = errno;
  const std::string name = absolute_name(file);
  if (note.folderError == 0 || !thrown.empty() || !note.readBackError.empty()) {
    handle.clear();
    std::string why = !note.readBackError.empty() ? note.readBackError
                      : !thrown.empty()           ? thrown
                                                  : std::strerror(error != 0 ? error : EIO);
    // The reader's message leads with the file, which this one names already, and a save within this
    // one that failed so has said what this one says: the reason is told once.
    static const std::string kSaid = "data file saved, but it could not be read back: ";
    for (bool cut = true; cut;) {
      cut = why.rfind(kSaid, 0) == 0;
      if (cut) why.erase(0, kSaid.size());
      for (const std::string& lead : {name, file}) {
        if (why.rfind(lead + ": ", 0) != 0) continue;
        why.erase(0, lead.size() + 2);
        cut = true;
      }
    }
    errno = error != 0 ? error : EIO;
    throw ZELManager::ZELManagerException("data file saved, but it could not be read back: " + name + ": " + why);
  }
  errno = note.folderError;
  throw ZELManager::ZELManagerException("data file saved, but its folder could not be synced: " + name + ": " +
                                        std::strerror(note.folderError));
}

// Refuses a write of file at step, naming the file and why. errno is the failed call's error, or 0
// where the message alone tells why.
[[noreturn]] void refuse_write_of(const std::string& file, const char* step, const std::string& why, int error = 0) {
  errno = error;
  throw ZELManager::ZELManagerException(std::string(zelapi::kPrefix) + step + ":" +
                                        futl_file_message(absolute_name(file).c_str(), why));
}

// Refuses a write of the open file at step, as refuse_write_of.
[[noreturn]] void refuse_write(ZELhandle& handle, const char* step, const std::string& why, int error = 0) {
  refuse_write_of(handle.getZELname(), step, why, error);
}

// Refuses a step that would write the modified current record (and, with common, the common part)
// while an element of an array of structures there holds a value in some plain members and none in
// another: no form of the file keeps that member unset, so its default would be read back. The
// element is filled (member by member, in their order) or emptied first; nothing changes here.
// The refusal names target, the file the step writes (the open file when empty).
void refuse_partly_set(ZELhandle& handle, const char* step, bool common, const char* tail,
                       const std::string& target = std::string()) {
  if (handle.cacheManager == nullptr) return;
  const std::string& file = target.empty() ? handle.getZELname() : target;
  const std::string path = handle.cacheManager->partlySetElement(true, common);
  if (!path.empty())
    refuse_write_of(file, step, path + " holds no value while another member of its element does; " + tail);
  // A binary file without present marks reads a default for a wholly unset element too.
  const std::string unset = handle.cacheManager->unsetBinaryPlace();
  if (!unset.empty())
    refuse_write_of(file, step, unset + " holds no value, which this binary file can not keep; " + tail);
}

// Refuses a save into path (null: the open file) that would write over what another process wrote
// since the file was read: the unsaved changes stay, the file stays as it is. With nothing unsaved,
// the file is read again here, before the save: text there that the reader refuses refuses the save
// as it refuses a fresh open, naming the file, its line and why, and the file stays as it is.
void refuse_foreign_change(ZELhandle& handle, const char* step, const char* path) {
  if (!handle.cacheManager->changedUnderEdits(path)) {
    if (!handle.cacheManager->dataChanged()) from_handle([&] { handle.refreshOrThrow(); });
    return;
  }
  refuse_write(handle, step, "changed on disk while changes to it are not saved; it is not written.");
}

// A write of the open file itself (a save into it, a cut of its records) holds the writers' lock of
// the file while it runs. Another writer's lock refuses it, naming the file: that writer may be
// appending a record this one would take for a killed writer's and replace. A lock that can not be
// taken for another reason (a file system without locks) lets the write go on, unless it would
// replace a record cut short at the end of the file, which only a killed writer's may be. A write
// that failed and put the file back as it was (an append taken back) has the file's time noted
// again, so that the next save does not take it for another process's change.
class OwnFileWrite {
 public:
  OwnFileWrite(ZELhandle& handle, const char* step) : handle_(handle) {
    FileStreamManager* stream = handle.cacheManager->getFileStream();
    if (stream == nullptr || stream->temporary || stream->getFile()[0] == '\0') return;
    lock_ = std::make_unique<FzelWriterLock>(stream->getFile());
    if (lock_->state() == FzelWriterLock::State::busy) {
      refuse_write(handle, step, "is being written by another process; it is not written.");
    }
    if (lock_->state() == FzelWriterLock::State::unreleased) {
      refuse_write(handle, step, std::strerror(lock_->error()), lock_->error());
    }
    asRead_ = !stream->changedOnDisk();
    if (lock_->state() == FzelWriterLock::State::held) return;
    // The save reads a changed file again first: the record cut short it would replace is the one
    // that read finds.
    const int error = lock_->error();
    try {
      handle.cacheManager->refreshChangedFile(nullptr);
    } catch (const CoreLibraryException&) {
      // The save's own read again tells why it failed.
    }
    if (stream->incompleteTail >= 0) {
      refuse_write(handle, step,
                   std::string("ends in an incomplete record whose writer may still run, and it can not be locked: ") +
                       std::strerror(error) + "; it is not written.",
                   error);
    }
  }
  ~OwnFileWrite() {
    // A failed read back closes the manager: there is no file to note then.
    FileStreamManager* stream = handle_.cacheManager != nullptr ? handle_.cacheManager->getFileStream() : nullptr;
    if (asRead_ && stream != nullptr) stream->noteTimeIfRestored();
  }
  OwnFileWrite(const OwnFileWrite&) = delete;
  OwnFileWrite& operator=(const OwnFileWrite&) = delete;

 private:
  ZELhandle& handle_;
  std::unique_ptr<FzelWriterLock> lock_;
  bool asRead_ = false;  // the file was as read when the write began
};

// Refuses a delete of records while the file changed on disk since it was read: the records it
// would count afresh there (another process's appended ones) are not the caller's to delete.
void refuse_changed_file(ZELhandle& handle, const char* step) {
  FileStreamManager* stream = handle.cacheManager->getFileStream();
  if (stream == nullptr || !stream->changedOnDisk()) return;
  throw ZELManager::ZELManagerException(
      std::string(zelapi::kPrefix) + step + ":" +
      futl_file_message(absolute_name(handle.getZELname()).c_str(),
                        "changed on disk since it was read; no record is deleted."));
}

// Saves the handle's cache under file, storing changed header texts first.
bool save_as(ZELhandle& handle, const std::string& file) {
  if (handle.headerChanged) handle.setHeader();
  refuse_partly_set(handle, "saveAs", true, "it is not written.", file);
  std::optional<OwnFileWrite> own;
  if (handle.cacheManager->isAttachedFile(file.c_str())) own.emplace(handle, "saveAs");
  refuse_foreign_change(handle, "saveAs", file.c_str());
  return save_checked(handle, file,
                      [&] { return without_location("saveAs", [&] { return handle.cacheManager->saveAs(file.c_str()); }); });
}

}  // namespace

ZELManager::ZELManager(const std::string& file, int /*mode*/) {
  handle_ = open_handle(file).release();
  cursor_.root();
}

ZELManager::ZELManager(const std::string& file, int /*mode*/, const std::vector<ReadLimit>& limits) {
  std::vector<ReadLimit> read = limits;
  bool unread = false;
  for (ReadLimit& limit : read) unread = std::exchange(limit.unread, false) || unread;
  if (unread) {
    // Values read unread are not checked: a file so refused is read again with them read under their
    // entries' limits, so that its refusal names the fault as a read of the values does (and its
    // warnings are told once).
    try {
      FzelHeldWarnings warnings;
      const FzelReadLimits scope(limits);
      handle_ = open_handle(file).release();
      warnings.release();
      cursor_.root();
      return;
    } catch (...) {
    }
  }
  const FzelReadLimits scope(read);
  handle_ = open_handle(file).release();
  cursor_.root();
}

ZELManager::ZELManager(const std::string& outFile, const std::string& inFile, bool copy) {
  if (copy) {
    std::unique_ptr<ZELhandle> source = open_handle(inFile);
    save_as(*source, outFile);
    source->close();
    handle_ = open_handle(outFile).release();
  } else {
    // The new contents start in a scratch file beside outFile (an include resolves from there as
    // from outFile): an existing outFile stays whole until the first write() replaces it.
    std::string scratch;
    std::string absolute;
    futl_string_abspath(absolute, outFile.c_str());
    if (!fzel_create_scratch_file(absolute.c_str(), scratch)) {
      throw ZELManagerException(("Can not create a new file beside " + outFile + ": " + std::strerror(errno)).c_str());
    }
    std::ofstream out(scratch, std::ios::out | std::ios::trunc);
    out << "\\include{\"" << inFile << "\"}\n";
    out.close();
    if (out.fail()) {
      const std::string reason = std::strerror(errno);
      fzel_scratch_remove(scratch);
      throw ZELManagerException(("Can not create a new file beside " + outFile + ": " + reason).c_str());
    }
    std::unique_ptr<ZELhandle> handle;
    try {
      from_handle([&] {
        handle = std::make_unique<ZELhandle>();
        handle->openNew(outFile, scratch);
      });
    } catch (...) {
      fzel_scratch_remove(scratch);
      throw;
    }
    handle_ = handle.release();
  }
  cursor_.root();
}

ZELManager::~ZELManager() {
  try {
    if (handle_->isOpen()) handle_->close();
  } catch (...) {
    // Deleting discards the file's caches; a failure while they are dropped cannot be reported
    // from a destructor without ending the process.
  }
  delete handle_;
}

CacheManager* ZELManager::cache() const {
  if (handle_->cacheManager == nullptr) throw ZELManagerException("ZELManager called, but ZEL is not opened.");
  return handle_->cacheManager;
}

bool ZELManager::write() {
  if (handle_->headerChanged) handle_->setHeader();
  CacheManager* manager = cache();
  refuse_partly_set(*handle_, "save", true, "it is not written.");
  const OwnFileWrite own(*handle_, "save");
  refuse_foreign_change(*handle_, "save", nullptr);
  return save_checked(*handle_, handle_->getZELname(),
                      [&] { return without_location("save", [&] { return manager->save(); }); });
}

bool ZELManager::write(const std::string& file) {
  cache();
  return save_as(*handle_, file);
}

const std::string& ZELManager::getEngineType() const { return handle_->EngineType; }
const std::string& ZELManager::getEngineName() const { return handle_->EngineType; }
const std::string& ZELManager::getEngineVersion() const { return handle_->EngineVersion; }
const std::string& ZELManager::getIOType() const { return handle_->IOType; }
const std::string& ZELManager::getProjectName() const { return handle_->ProjectName; }
const std::string& ZELManager::getComment() const { return handle_->Comment; }
const std::string& ZELManager::getAction() const { return handle_->Action; }

namespace {

void set_header_text(ZELhandle& handle, std::string& field, const std::string& text) {
  field = text;
  handle.headerChanged = true;
}

}  // namespace

void ZELManager::setEngineType(const std::string& text) { set_header_text(*handle_, handle_->EngineType, text); }
void ZELManager::setEngineName(const std::string& text) { set_header_text(*handle_, handle_->EngineType, text); }
void ZELManager::setEngineVersion(const std::string& text) { set_header_text(*handle_, handle_->EngineVersion, text); }
void ZELManager::setIOType(const std::string& text) { set_header_text(*handle_, handle_->IOType, text); }
void ZELManager::setProjectName(const std::string& text) { set_header_text(*handle_, handle_->ProjectName, text); }
void ZELManager::setComment(const std::string& text) { set_header_text(*handle_, handle_->Comment, text); }
void ZELManager::setAction(const std::string& text) { set_header_text(*handle_, handle_->Action, text); }

bool ZELManager::isCompatible(const std::string& first, const std::string& second) const {
  if (!second.empty() && handle_->EngineType.find(second) != 0) return false;
  if (!first.empty() && handle_->EngineVersion.find(first) != 0) return false;
  return true;
}

int ZELManager::currentRecord() const {
  return from_handle([&] { return handle_->getCurrentRecord(); });
}

unsigned int ZELManager::totalRecord() const {
  CacheManager* manager = cache();
  try {
    // A program that follows a file another process appends to sees each record as it lands.
    from_handle([&] { handle_->refreshOrThrow(); });
    unsigned int count = 0;
    if (!manager->getRecNum(count)) return 0;
    handle_->recordCount = count;
    return count;
  } catch (const CoreLibraryException& e) {
    throw ZELManagerException(e.what());
  }
}

bool ZELManager::jump(int record) {
  refuse_partly_set(*handle_, "jump", false, "the record is not left.");
  from_handle([&] { handle_->jumpRecord(record); });
  cursor_.root();
  return true;
}

bool ZELManager::jump(const std::string& label) {
  refuse_partly_set(*handle_, "jump", false, "the record is not left.");
  from_handle([&] { handle_->jumpRecord(label); });
  cursor_.root();
  return true;
}

bool ZELManager::nextRecord() {
  // The count (which sees records appended since) and the jump take one look at the file.
  const FileStreamManager::OneLook look(handle_->cacheManager != nullptr ? handle_->cacheManager->getFileStream()
                                                                        : nullptr);
  const int current = currentRecord();
  const unsigned int count = totalRecord();
  if (current < 0) return false;
  if (static_cast<unsigned int>(current) + 1 < count) return jump(current + 1);
  return false;
}

namespace {

// Saves, names the new record after the current label (or base) and appends it, empty and current.
void append_record(ZELManager& manager, ZELhandle& handle, CacheManager* cache, const char* base, std::string& label) {
  if (base != nullptr) from_handle([&] { ZELhandle::checkRecordName(std::string(base) + "#"); });
  // A record is added only to a file whose changes are saved: a save that failed is told here,
  // naming the file and why, and nothing is appended or counted.
  const auto refuse = [&](const std::string& why) {
    throw ZELManager::ZELManagerException(std::string(zelapi::kPrefix) + "newRecord:" +
                                          futl_file_message(absolute_name(handle.getZELname()).c_str(), why));
  };
  if (!manager.write()) {
    const int error = errno != 0 ? errno : EIO;
    errno = error;
    refuse(std::string("not saved: ") + std::strerror(error));
  }
  const unsigned int count = manager.totalRecord();
  handle.recordCount = count;
  label = handle.makeRecordName(base);
  bool added = false;
  try {
    added = cache->newRec(label.c_str(), kAppend, 1, true);
  } catch (const CoreLibraryException& e) {
    // The cause the cache manager nested in its failure says why.
    std::string why = e.what();
    try {
      std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
      why = cause.what();
    } catch (...) {
    }
    refuse("no record added: " + why);
  }
  if (!added) refuse("no record added.");
  handle.currentRecord = static_cast<int>(count);
}

}  // namespace

const std::string& ZELManager::newRecord() {
  static std::string label;
  append_record(*this, *handle_, cache(), nullptr, label);
  return label;
}

const std::string& ZELManager::newRecord(const std::string& base) {
  static std::string label;
  append_record(*this, *handle_, cache(), base.c_str(), label);
  return label;
}

bool ZELManager::deleteRecordsFrom(int first) {
  CacheManager* manager = cache();
  refuse_changed_file(*handle_, "deleteRecordsFrom");
  refuse_partly_set(*handle_, "deleteRecordsFrom", false, "no record is deleted.");
  if (first < 0 || static_cast<unsigned int>(first) >= totalRecord()) return false;
  const bool deleted = without_location("deleteRec", [&] { return manager->deleteRec(first, ~0u); });
  totalRecord();
  from_handle([&] { handle_->getRecordName(); });
  cursor_.root();
  return deleted;
}

bool ZELManager::cutRecordsFrom(int first) {
  CacheManager* manager = cache();
  const OwnFileWrite own(*handle_, "cutRecordsFrom");
  refuse_changed_file(*handle_, "cutRecordsFrom");
  if (first < 0 || static_cast<unsigned int>(first) >= totalRecord()) return false;
  const int result = without_location("cutRecordsFrom", [&] { return manager->cutRecordsFrom(first + 1u); });
  const int error = errno;
  totalRecord();
  from_handle([&] { handle_->getRecordName(); });
  cursor_.root();
  if (result == -2) {
    const std::string name = absolute_name(handle_->getZELname());
    errno = error;
    throw ZELManagerException("data file cut, but it could not be synced: " + name + ": " + std::strerror(error));
  }
  if (result < 0) {
    errno = error;
    throw ZELManagerException(std::strerror(error));
  }
  return result > 0;
}

bool ZELManager::savedRecordBytes(int record, std::string& bytes, bool spaced) const {
  bytes.clear();
  CacheManager* manager = cache();
  if (record < 0 || static_cast<unsigned int>(record) >= totalRecord()) return false;
  const int result =
      without_location("savedRecordBytes", [&] { return manager->savedRecordBytes(record + 1u, bytes, spaced); });
  if (result < 0) {
    const int error = errno;
    throw ZELManagerException(std::strerror(error));
  }
  return result > 0;
}

bool ZELManager::savedDefinitionBytes(std::string& bytes) const {
  bytes.clear();
  CacheManager* manager = cache();
  const int result = without_location("savedDefinitionBytes", [&] { return manager->savedDefinitionBytes(bytes); });
  if (result < 0) {
    const int error = errno;
    throw ZELManagerException(std::strerror(error));
  }
  return result > 0;
}

bool ZELManager::savedCommonAsWritten() const {
  CacheManager* manager = cache();
  const int result = without_location("savedCommonAsWritten", [&] { return manager->savedCommonAsWritten(); });
  if (result < 0) {
    const int error = errno;
    throw ZELManagerException(std::strerror(error));
  }
  return result > 0;
}

void ZELManager::rewriteCommon() {
  CacheManager* manager = cache();
  without_location("rewriteCommon", [&] {
    manager->rewriteCommon();
    return true;
  });
}

const std::string& ZELManager::getRecLabel() {
  return from_handle([&]() -> const std::string& { return handle_->getRecordName(); });
}

void ZELManager::setRecLabel(const std::string& label) {
  from_handle([&] { handle_->setRecordName(label); });
}

bool ZELManager::seek(const Location& location) {
  CacheManager* manager = cache();
  const bool bound = without_location("getObject", [&] {
    CacheDataObject object;
    return manager->getObject(location.path.c_str(), object, kGetOption, nullptr);
  });
  if (!bound) return false;
  const std::string full = location.str();
  cursor_.seek(full);
  return true;
}

bool ZELManager::seek(const std::string& path) { return seek(Location(path)); }

const std::string& ZELManager::tell() const { return cursor_.str(); }

const std::string& ZELManager::type() {
  static std::string text = "TypeNotFound";
  CacheManager* manager = cache();
  on_location("getType", cursor_, [&] {
    E_DATA_TYPE kind = E_TYPE_NONE;
    const char* name = nullptr;
    int depth = 0;
    if (manager->getType(cursor_.path.c_str(), kind, &name, &depth, kClassTypeOption) ||
        manager->getType(cursor_.path.c_str(), kind, &name, &depth, kAnyDefinitionOption)) {
      text = name != nullptr ? name : "";
    } else {
      text = "TypeNotFound";
    }
  });
  return text;
}

bool ZELManager::next() {
  cursor_.next();
  return seek(cursor_);
}

unsigned int ZELManager::size(const Location& location) const {
  CacheManager* manager = cache();
  return on_location("getSize", location, [&]() -> unsigned int {
    const Location whole = location.array();
    unsigned int count = 0;
    return manager->getSize(whole.path.c_str(), whole.index, count, kGetOption) ? count : 0;
  });
}

unsigned int ZELManager::size(const std::string& path) const { return size(Location(path)); }

unsigned int ZELManager::size() { return size(Location(tell())); }
