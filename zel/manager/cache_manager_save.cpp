// Saving: flushing the edited parts to their temporary record files, the quick append of one new
// record, the whole-file save in place or under another name, copies of the file or of its
// definition side, and one record written to another file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

#include <sys/stat.h>

#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/stream/define_output.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/file_stream_shelter.h"
#include "zel/stream/text_zel_output.h"
#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"

namespace {
constexpr fsshelter::FileStreamShelterMode kAppendMode = 1;
constexpr fsshelter::FileStreamShelterMode kWriteMode = 4;

// True when path names the attached file: the same normalised path, or the same file reached through
// another name (a link). Copies written there would overwrite the file while it is still read.
bool namesAttachedFile(const FileStreamManager& stream, const char* path) {
  if (FileStreamManager::pathCompare(stream.getFile(), path) == 0) return true;
  struct stat attached {};
  struct stat other {};
  return stat(stream.getFile(), &attached) == 0 && stat(path, &other) == 0 && attached.st_dev == other.st_dev &&
         attached.st_ino == other.st_ino;
}

// A reader's message on one line, for a note or a message of its own.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
}  // namespace

bool CacheManager::isAttachedFile(const char* path) const {
  return fileStream_ != nullptr && path != nullptr && namesAttachedFile(*fileStream_, path);
}

bool CacheManager::changedUnderEdits(const char* path) {
  if (fileStream_ == nullptr || (path != nullptr && !namesAttachedFile(*fileStream_, path))) return false;
  return fileStream_->changedOnDisk() && dataChanged();
}

bool CacheManager::saveDef(const char* path, short headerMode, bool units, bool definitions, bool append) {
  return fcmgr_guarded("saveDef", [&] {
    if (path == nullptr || (fileStream_ != nullptr && namesAttachedFile(*fileStream_, path))) return false;
    auto writeTo = [&](const char* file) {
      fsshelter::OutFileStreamShelter out(file, fsshelter::FileStreamShelter::mode(append ? kAppendMode : kWriteMode));
      if (!out.good()) return false;
      bool result = true;
      if (headerMode != 0) result = CacheHeaderWriter(out.stream(), attrCache_).write(headerMode);
      if (units) result = CacheUnitWriter(out.stream(), attrCache_).write();
      if (definitions) result = CacheDefineWriter(out.stream(), defineCache_, attrCache_).write(nullptr);
      out.close();
      return result && !out.fail();
    };
    if (append) return writeTo(path);
    // A new file replaces the old one whole.
    bool synced = false;
    return fcmgr_write_replacing(path, writeTo, synced) && synced;
  });
}

bool fcmgr_file_reads(const char* path, std::string* why, std::vector<std::string>* includes,
                      const FileStreamManager* indexFrom, const RecordIndexShift* shift) {
  fzel_clear_noted_failure();
  bool read = false;
  try {
    CacheManager check;
    bool lock = false;
    char* message = nullptr;
    // A file this process has just written, read once through: not held up by the tick.
    read = check.file(path, lock, false, nullptr);
    if (read && check.getFileStream() != nullptr) {
      check.getFileStream()->readAtOnce = true;
      if (indexFrom != nullptr && shift != nullptr && shift->valid) {
        check.getFileStream()->holdShiftedIndex(*indexFrom, *shift);
      }
    }
    read = read && check.readFile(&message);
    if (why != nullptr && message != nullptr) *why = oneLine(message);
    if (includes != nullptr && check.getFileStream() != nullptr) *includes = check.getFileStream()->includesRead();
    std::free(message);
  } catch (const std::exception&) {
    read = false;
  }
  // errno tells a failed read of the file (which says nothing of its text) from text that does not parse.
  errno = read ? 0 : fzel_noted_failure();
  return read;
}

// --- Flushes of the edited parts -------------------------------------------------------------------

bool CacheManager::flushCurrentPart() {
  CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
  const bool ok =
      exporter.outputCurrentRecMultiways(nullptr, 1, 0, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Flags of a part whose changes were not written stay set.
  if (ok) event_->clearCurrentPart();
  return ok;
}

bool CacheManager::flushCommonPart() {
  const std::uint32_t current = event_->currentRecord;
  event_->currentRecord = 0;
  bool ok = false;
  try {
    ok = flushCurrentPart();
  } catch (...) {
    event_->currentRecord = current;
    throw;
  }
  event_->currentRecord = current;
  if (ok) {
    event_->commonChanged = 0;
    event_->commonModified = 0;
  }
  return ok;
}

void CacheManager::keepCurrentRecord() {
  if (event_->currentRecord == 0 || event_->recordModified == 0) return;
  if (!flushCurrentPart()) throw std::runtime_error("the current record could not be written to its temporary file");
}

// Offers a modified current part to the quick save (one appended record and nothing else changed);
// when it is refused, the current part and then a modified common part go to their temporary files.
// True in quick when the quick save did the whole job. False when a part could not be written to its
// temporary file: the whole-file save would then write the old text of that part, and the reload
// after it would drop the edits.
bool CacheManager::flushForSave(const char* path, bool tryQuick, bool& quick, bool* fromCache) {
  quick = false;
  if (fromCache != nullptr) *fromCache = false;
  if (event_->currentModified()) {
    CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
    if (tryQuick && exporter.saveQuickCurrentRecord(path)) {
      quick = true;
      event_->clearCurrentPart();
      // The record is on the disk: a time that can not be taken now only makes the next read
      // look at the file again.
      fileStream_->setFileTime();
      return true;
    }
    // A quick save whose write failed ends the save: the other ways need the same room and more.
    if (exporter.quickSaveFailed()) return false;
    if (fromCache != nullptr && exporter.canWriteCommonFromCache()) {
      // Edited, without a temporary file: the merge writes it from the cache.
      fileStream_->getRecordOperation()->commonEntry();
      *fromCache = true;
    } else if (!flushCurrentPart()) {
      return false;
    }
  }
  if (event_->currentRecord != 0 && event_->commonModified != 0 && !flushCommonPart()) return false;
  return true;
}

// Reads the file again after a whole-file save that asked for it; the message of a read that failed
// is noted with the replace, on one line, for the caller to tell why.
bool CacheManager::reloadAfterSave() {
  char* message = nullptr;
  errno = 0;
  if (fileStream_ != nullptr) fileStream_->readAtOnce = true;
  const bool ok = reloadFile(&message);
  if (fileStream_ != nullptr) fileStream_->readAtOnce = false;
  if (!ok) {
    const int error = errno;
    const std::string why =
        oneLine(message != nullptr ? message : error != 0 ? std::strerror(error) : "the reader refused it");
    fzel_note_read_back_error(why);
    errno = error;
  }
  std::free(message);
  return ok;
}

// A whole-file save whose new file replaced the old one, but whose folder could not be synced
// after, is a save all the same: the manager takes the new file as its own (flags cleared, file
// read again or its time taken), so that it never holds what the disk no longer does. The result
// stays false and the replace note tells the caller why.
bool CacheManager::finishSave(bool saved, int reload, bool fromCache) {
  if (!saved && !fzel_replace_note().replaced) return false;
  const int error = errno;
  if (fromCache) event_->clearCurrentPart();
  event_->changeCounter = 0;
  errno = 0;
  const bool ok = reload != 0 ? reloadAfterSave() : fileStream_->setFileTime();
  if (!ok && reload == 0) fzel_note_read_back_error(std::strerror(errno != 0 ? errno : ENOENT));
  if (saved) return ok;
  if (ok) errno = error;
  return false;
}

// --- Saving ------------------------------------------------------------------------------------------

bool CacheManager::save() {
  return fcmgr_guarded("save", [&] {
    if (fileStream_ == nullptr) return false;
    if (fileStream_->temporary) {
      const std::string name = fileStream_->SaveFileName();
      if (name.empty()) return false;
      const bool ok = saveAs(name.c_str());
      if (ok) {
        // A save-as name that names the scratch file itself has just received the data: it stays.
        if (namesAttachedFile(*fileStream_, fileStream_->temporaryPath.c_str()))
          fileStream_->releaseTemporary();
        else
          fileStream_->deleteTemporary();
        fileStream_->SaveFileName().clear();
      }
      return ok;
    }
    return saveSelf();
  });
}

bool CacheManager::saveSelf() {
  return fcmgr_guarded("saveSelf", [&] {
    // With nothing unsaved, a file that changed on disk is read again first: the save then keeps
    // what others wrote to it.
    if (fileStream_ == nullptr || changedUnderEdits() || !refreshChangedFile(nullptr)) return false;
    bool quick = false;
    bool fromCache = false;
    const bool flushed = flushForSave(nullptr, true, quick, &fromCache);
    if (quick || !flushed) return flushed;
    int reload = 0;
    CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
    exporter.setCommonFromCache(fromCache);
    fzel_take_replace_note();
    const bool saved = exporter.transFile(nullptr, reload, true, true);
    return finishSave(saved, reload, fromCache);
  });
}

bool CacheManager::saveAs(const char* path) {
  return fcmgr_guarded("saveAs", [&] {
    if (path == nullptr || fileStream_ == nullptr || changedUnderEdits(path) || !refreshChangedFile(nullptr))
      return false;
    bool quick = false;
    bool fromCache = false;
    const bool flushed = flushForSave(path, true, quick, &fromCache);
    if (quick || !flushed) return flushed;
    const char* target = namesAttachedFile(*fileStream_, path) ? nullptr : path;
    const std::string kept = target != nullptr ? target : "";
    int reload = 0;
    CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
    exporter.setCommonFromCache(fromCache);
    fzel_take_replace_note();
    const bool ok = exporter.transFile(target, reload, target == nullptr, true);
    if (!ok && !fzel_replace_note().replaced) return false;
    const int error = errno;
    fileStream_->setFile(target != nullptr ? kept.c_str() : nullptr, 0);
    errno = error;
    // The time was taken by setFile: only a reload is left to do.
    return finishSave(ok, reload, fromCache) && ok;
  });
}

bool CacheManager::saveRawWrite(const char* path) {
  return fcmgr_guarded("saveRawWrite", [&] {
    if (path == nullptr || fileStream_ == nullptr) return false;
    bool quick = false;
    if (!flushForSave(path, false, quick)) return false;
    if (namesAttachedFile(*fileStream_, path)) return false;
    int reload = 0;
    CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
    return exporter.transFile(path, reload, false, false);
  });
}

bool CacheManager::copyDef(const char* path, bool withCommon) {
  return fcmgr_guarded("copyDef", [&] {
    if (path == nullptr || fileStream_ == nullptr || fileStream_->getFile()[0] == '\0') return false;
    if (namesAttachedFile(*fileStream_, path)) return false;
    CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
    return exporter.writeDefineFile(path, withCommon);
  });
}

bool CacheManager::saveRec(const char* path, short append, short recordPart, short form) {
  return fcmgr_guarded("saveRec", [&] {
    if (fileStream_ == nullptr || path == nullptr || namesAttachedFile(*fileStream_, path)) return false;
    CacheExportManager exporter(event_, fileStream_, defineCache_, attrCache_, store_);
    if (recordPart != 0) return exporter.outputCurrentRecord(path, append, form);
    const std::uint32_t current = event_->currentRecord;
    event_->currentRecord = 0;
    bool ok = false;
    try {
      ok = exporter.outputCurrentRecord(path, append, form);
    } catch (...) {
      event_->currentRecord = current;
      throw;
    }
    event_->currentRecord = current;
    return ok;
  });
}

bool CacheManager::makeDividedRecordItem(std::string& directory, std::string& path, std::string& name,
                                         unsigned int record, const char* file) {
  return fcmgr_make_divided_record_file_name(directory, path, name, record, file);
}
