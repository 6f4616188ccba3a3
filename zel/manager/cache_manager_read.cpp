// Filling the caches from the attached file: the opening parse, one record by number or label, and a
// reload that discards every unsaved change; deleting records, which reads the record that takes the
// current one's place.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <sys/stat.h>

#include "zel/define/define_cache.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_import_manager.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/record_edit_log.h"
#include "zel/util/checked_io.h"
#include "zel/util/scanner_failure.h"
#include "zel/util/held_warnings.h"
#include "zel/util/string_helpers.h"

namespace {

// A heap copy of the message for the caller, or null when the reader said nothing.
char* handOut(const char* message) { return message != nullptr && message[0] != '\0' ? strdup(message) : nullptr; }

// A heap copy of a message about the attached data file, led by its name.
char* aboutFile(const FileStreamManager* file, const char* text) {
  return strdup(futl_file_message(file != nullptr ? file->getUserFile() : nullptr, text).c_str());
}

// How many times a read that met the file while it moved is made.
constexpr int kSettleTries = 8;

void dropMessage(char** message) {
  if (message == nullptr) return;
  std::free(*message);
  *message = nullptr;
}

// The size of the attached file, or -1 when it can not be looked at.
std::int64_t sizeOnDisk(const FileStreamManager* file) {
  struct stat info {};
  if (file == nullptr || stat(file->getFile(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// Runs read, a whole read of the attached file, again when it failed while the file's size moved
// (another process appended to it): the text was then read in one state and its tail checked in
// another, which a record appended between them makes look damaged. A file that does not read while
// it stays as it is fails as always; one that keeps moving fails after a few tries.
template <class F>
bool readSettled(const FileStreamManager* file, char** message, F&& read) {
  for (int attempt = 1;; ++attempt) {
    const std::int64_t before = sizeOnDisk(file);
    if (read()) return true;
    if (attempt == kSettleTries || before < 0 || sizeOnDisk(file) == before) return false;
    dropMessage(message);
  }
}

}  // namespace

std::unique_ptr<MasterCacheMaker> CacheManager::makeSink() {
  return std::make_unique<MasterCacheMaker>(event_, fileStream_, defineCache_, attrCache_, store_, unit_);
}

bool CacheManager::readFile(char** message) {
  return fcmgr_guarded("readFile", [&] {
    if (message != nullptr) *message = nullptr;
    return readSettled(fileStream_, message, [&] { return readWholeFile(message); });
  });
}

bool CacheManager::readWholeFile(char** message) {
  recordGone_ = false;
  std::unique_ptr<MasterCacheMaker> sink = makeSink();
  sink->clearCache(-1, false);
  // The caches are empty now; a controller that still names a loaded record would make the reader
  // skip the opening parse.
  if (event_->loadedRecord >= 0) event_->initializeEvent();
  CacheImportManager importer(sink.get());
  bool ok = importer.readZEL(0u, false, false);
  if (ok && !dropIncompleteLastRecord(message)) return false;
  if (ok && defineCache_->nameTable.entryCount == 0) {
    ok = false;
    if (message != nullptr) *message = aboutFile(fileStream_, "It is not a ZEL data file.");
  } else if (message != nullptr) {
    *message = handOut(importer.message());
  }
  return ok;
}

// A record cut short at the end of the file (an interrupted append) is not read: the complete
// records before it are, and the next append replaces it.
// A file that can not be read to its end is refused (false, with the file and the reason): its
// records would be taken for all there are.
bool CacheManager::dropIncompleteLastRecord(char** message) {
  // A read again from the start that the file's change made looked and told already.
  if (fileStream_ != nullptr && std::exchange(fileStream_->incompleteTailChecked, false)) return true;
  bool dropped = false;
  try {
    dropped = fileStream_ != nullptr && fileStream_->dropIncompleteLastRecord();
  } catch (const FileCallFailure& failure) {
    if (message != nullptr) *message = aboutFile(fileStream_, failure.what());
    errno = failure.error;
    return false;
  } catch (const TextRefusal& refusal) {
    if (message != nullptr) *message = aboutFile(fileStream_, refusal.what());
    return false;
  }
  if (dropped) fzel_warn(std::string("WARNING: ") + fileStream_->getFile() + " ends in an incomplete record; it is left out.");
  return true;
}

// A record read that failed while another process appended to the file (its size moved during the
// read) may have read the file again from its start and met a record halfway written: the whole file
// is read again, settled, and then the record. Not while changes are unsaved: those are never read over.
bool CacheManager::readRecordSettled(char** message, const std::function<bool()>& read) {
  for (int attempt = 1;; ++attempt) {
    if (read()) return true;
    // Only a failed read looks at the file again: against the size the read took it at (the jump's
    // one look, or the reload of a changed file), a size that moved meanwhile is an append.
    if (attempt == kSettleTries || !fileStream_->sizeChanged() || dataChanged()) return false;
    dropMessage(message);
    if (!readSettled(fileStream_, message, [&] { return readAgain(0, message); })) return false;
    dropMessage(message);
  }
}

bool CacheManager::readRec(unsigned int record, char** message, bool force) {
  return fcmgr_guarded("readRec", [&] {
    if (message != nullptr) *message = nullptr;
    if (fileStream_ == nullptr) return false;
    // The file is looked at once for each read, the reload of a changed file included.
    const auto once = [&] {
      FileStreamManager::OneLook look(fileStream_);
      return readRecordOnce(record, message, force);
    };
    // A wrapper of one reference holds it in place: a jump allocates nothing for it.
    return readRecordSettled(message, [&once] { return once(); });
  });
}

bool CacheManager::readRecordOnce(unsigned int record, char** message, bool force) {
  if (!refreshChangedFile(message)) return false;
  recordGone_ = false;
  // What the read again said when it succeeded gives way to the record read's own message.
  dropMessage(message);
  if (record > fileStream_->getRecordCount()) {
    if (message != nullptr) *message = aboutFile(fileStream_, "Record number is wrong.");
    return false;
  }
  bool ok = false;
  {
    // Made on the stack: a record read makes no allocation for its sink.
    MasterCacheMaker sink(event_, fileStream_, defineCache_, attrCache_, store_, unit_);
    CacheImportManager importer(&sink);
    event_->changeRecord(record, CACHE_EVENT_BEGIN);
    ok = importer.readZEL(record, false, force);
    event_->changeRecord(record, ok ? CACHE_EVENT_DONE : CACHE_EVENT_FAILED);
    if (message != nullptr) *message = handOut(importer.message());
  }
  event_->changeRecord(record, CACHE_EVENT_END);
  return ok;
}

bool CacheManager::readRec(int record, char** message) {
  return fcmgr_guarded("readRec", [&] {
    const auto n = static_cast<unsigned int>(cache_record(record));
    return readRec(n, message, readsAgain(n));
  });
}

bool CacheManager::readsAgain(unsigned int record) const {
  // A file rewritten with its size and time kept tells no look that it changed: the record held
  // is read again like any other unless it holds puts not saved.
  return record != 0 && static_cast<std::int64_t>(record) == event_->loadedRecord && event_->recordModified == 0;
}

bool CacheManager::readRec(const char* label, char** message) {
  return fcmgr_guarded("readRec", [&] {
    if (message != nullptr) *message = nullptr;
    return readRecordSettled(message, [&] {
      FileStreamManager::OneLook look(fileStream_);
      unsigned held = 0, line = 0;
      std::int64_t offset = 0;
      if (fileStream_ != nullptr && label != nullptr && fileStream_->getRecInfo(label, &held, &line, &offset) &&
          readsAgain(held)) {
        return readRecordOnce(held, message, true);
      }
      if (!refreshChangedFile(message)) return false;
      recordGone_ = false;
      dropMessage(message);
      std::unique_ptr<MasterCacheMaker> sink = makeSink();
      CacheImportManager importer(sink.get());
      event_->changeRecord(label, CACHE_EVENT_BEGIN);
      const bool ok = importer.readZEL(label, false);
      event_->changeRecord(label, ok ? CACHE_EVENT_DONE : CACHE_EVENT_FAILED);
      if (message != nullptr) *message = handOut(importer.message());
      sink.reset();
      event_->changeRecord(label, CACHE_EVENT_END);
      return ok;
    });
  });
}

bool CacheManager::reloadFile(char** message) {
  return fcmgr_guarded("reloadFile", [&] {
    const std::uint32_t record = event_->currentRecord;
    std::unique_ptr<MasterCacheMaker> sink = makeSink();
    sink->clearCache(-1, true);
    event_->initializeEvent();
    if (message != nullptr) *message = nullptr;
    bool ok = false;
    {
      CacheImportManager importer(sink.get());
      ok = importer.readZEL(0u, false, false);
      if (!ok && message != nullptr) *message = handOut(importer.message());
    }
    if (ok && !dropIncompleteLastRecord(message)) return false;
    if (ok && record != 0) {
      CacheImportManager importer(sink.get());
      ok = importer.readZEL(record, false, false);
      if (message != nullptr) *message = handOut(importer.message());
    }
    return ok;
  });
}

bool CacheManager::refreshChangedFile(char** message) {
  return fcmgr_guarded("refreshChangedFile", [&] {
    if (message != nullptr) *message = nullptr;
    if (fileStream_ == nullptr || !fileStream_->changedOnDisk() || dataChanged()) return true;
    const std::uint32_t record = event_->currentRecord;
    // A file another process appended to is read again from the bytes kept of it and those appended.
    fileStream_->keepAppended();
    return readSettled(fileStream_, message, [&] {
      // One look for the read again and the record read after it: a file grown again meanwhile is
      // taken up by the read again's bytes, not read whole by the record's read.
      const FileStreamManager::OneLook look(fileStream_);
      return readAgain(record, message);
    });
  });
}

bool CacheManager::readOverEditsRefused(unsigned int n, const char* label) {
  // Without unsaved changes there is nothing to refuse: the file on disk is not looked at.
  if (fileStream_ == nullptr || !dataChanged() || !fileStream_->changedOnDisk() || !fileStream_->sizeChanged()) {
    return false;
  }
  if (label != nullptr && !fileStream_->getRecInfo(label, &n, nullptr, nullptr)) return false;
  return n != 0 && static_cast<long long>(n) != event_->loadedRecord;
}

bool CacheManager::readAgain(std::uint32_t record, char** message) {
  std::unique_ptr<MasterCacheMaker> sink = makeSink();
  sink->clearCache(-1, true);
  event_->initializeEvent();
  {
    CacheImportManager importer(sink.get());
    if (!importer.readZEL(0u, false, false)) {
      if (message != nullptr) *message = handOut(importer.message());
      return false;
    }
  }
  if (!dropIncompleteLastRecord(message)) return false;
  recordGone_ = record > fileStream_->getRecordCount();
  if (record == 0 || recordGone_) return true;
  CacheImportManager importer(sink.get());
  const bool ok = importer.readZEL(record, false, false);
  if (message != nullptr) *message = handOut(importer.message());
  return ok;
}

bool CacheManager::deleteRec(unsigned int position, unsigned int count) {
  return fcmgr_guarded("deleteRec", [&] {
    if (fileStream_ == nullptr) return false;
    const unsigned int total = fileStream_->getRecordCount();
    if (total == 0 || position > total) return false;
    CacheRecordOperation* edits = fileStream_->getRecordOperation();
    const unsigned int first = std::max(position, 1u);
    const unsigned int available = edits->currentCount() >= first ? edits->currentCount() - first + 1 : 0;
    count = std::min(count, available);
    // A modified current record behind the deleted ones only moves: its changes go to its temporary
    // file, which the edit log carries along, before another record is read in its place.
    if (event_->currentRecord >= first + count) keepCurrentRecord();
    if (!edits->log()->eraseRecord(first - 1, count)) return false;
    const unsigned int remaining = edits->currentCount();
    if (event_->currentRecord >= first) {
      event_->recordModified = 0;
      const unsigned int next = std::min(remaining, first);
      char* message = nullptr;
      if (!readRec(next, &message, next == first) && message != nullptr) std::printf("%s\n", message);
      std::free(message);
    }
    fileStream_->setRecordCount(remaining);
    ++event_->changeCounter;
    return true;
  });
}

// With only the common part shown there is no current record: nothing is deleted (position 0 would
// otherwise stand for the first record and every record would go).
bool CacheManager::deleteRec() { return event_->currentRecord != 0 && deleteRec(event_->currentRecord, ~0u); }

bool CacheManager::deleteRec(int position, unsigned int count) {
  return deleteRec(static_cast<unsigned int>(cache_record(position)), count);
}
