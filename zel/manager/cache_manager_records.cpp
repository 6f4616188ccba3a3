// Records of the open file as the cache manager reports and changes them: the attached file, current,
// previous and count, labels, new records and relabelling. New records change the order only in the
// file stream's record edit log and in the cache; nothing reaches the file before a save.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "zel/define/data_attr.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/stream/cache_output.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/number_text.h"
#include "zel/stream/record_edit_log.h"
#include "zel/structure/structure_operation.h"

bool CacheManager::file(const char* path, bool& lock, bool temporary, const char* saveName) {
  return fcmgr_guarded("file", [&] {
    delete fileStream_;
    fileStream_ = nullptr;
    fileStream_ = new FileStreamManager(temporary);
    if (!fileStream_->setFile(path, 0)) return false;
    if (lock) lock = fileStream_->lock();
    if (saveName != nullptr && saveName[0] != '\0') fileStream_->SaveFileName() = saveName;
    return true;
  });
}

bool CacheManager::getFileName(std::string& name) {
  return fcmgr_guarded("getFileName", [&] {
    name = fileStream_ != nullptr ? fileStream_->getFile() : "";
    return !name.empty();
  });
}

bool CacheManager::currentRec(unsigned int& record, const char** label) {
  return fcmgr_guarded("currentRec", [&] {
    if (fileStream_ == nullptr) {
      record = 0;
      return false;
    }
    record = event_->currentRecord;
    if (record != 0 && label != nullptr) return fileStream_->getRecInfoExtend(record, label);
    return true;
  });
}

bool CacheManager::currentRec(int& record, const char** label) {
  return fcmgr_guarded("currentRec", [&] {
    unsigned int core = 0;
    const bool ok = currentRec(core, label);
    record = static_cast<int>(core) - event_->recordShift;
    return ok;
  });
}

bool CacheManager::getRecNum(unsigned int& count) {
  if (fileStream_ == nullptr) return false;
  count = fileStream_->getRecordCount();
  return true;
}

bool CacheManager::getRecLabel(unsigned int record, const char** label) {
  return fcmgr_guarded("getRecLabel(UINT&,const char**)",
                       [&] { return fileStream_ != nullptr && fileStream_->getRecInfoExtend(record, label); });
}

bool CacheManager::getRecLabel(int record, const char** label) {
  return fcmgr_guarded("getRecLabel(int&,const char**)", [&] {
    return fileStream_ != nullptr &&
           fileStream_->getRecInfoExtend(static_cast<unsigned int>(cache_record(record)), label);
  });
}

bool CacheManager::getRecLabel(std::vector<const char*>& labels) {
  return fcmgr_guarded("getRecLabel(vector<const char*>&)",
                       [&] { return fileStream_ != nullptr && fileStream_->getRecLabelExtend(labels); });
}

bool CacheManager::getRecFromLabel(const char* label, unsigned int& record) {
  return fcmgr_guarded("getRecFromLabel", [&] {
    return fileStream_ != nullptr && label != nullptr && fileStream_->getRecInfo(label, &record, nullptr, nullptr);
  });
}

bool CacheManager::lookupRecordLabel(const char* label, unsigned int& record, unsigned int& line,
                                     std::int64_t& offset) {
  return fileStream_ != nullptr && label != nullptr && fileStream_->getRecInfo(label, &record, &line, &offset);
}

std::string CacheManager::makeRecordLabel(int publicNumber) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Step %d", publicNumber);
  return buffer;
}

bool CacheManager::newRec(const char* label, unsigned int position, unsigned int count, bool before) {
  return fcmgr_guarded("newRec", [&] {
    if (fileStream_ == nullptr || !fzel_label_writable(label)) return false;
    // Position 0 inserts before the first record, as the edit log does; the new record, not the
    // common part, becomes current and is cleared.
    position = std::clamp(position, 1u, fileStream_->getRecordCount() + 1);
    const std::string first = label != nullptr ? std::string(label) : makeRecordLabel(static_cast<int>(position) - 1);

    // The cache is cleared for the new record: a modified current record goes to its temporary file
    // first, also when the new record takes its number (it moves up by the insert).
    keepCurrentRecord();
    event_->changeRecord(position, CACHE_EVENT_BEGIN);

    CacheRecordOperation* edits = fileStream_->getRecordOperation();
    const bool ok = edits->log()->insertRecord(position - 1, count, before);
    // Only a record that was inserted replaces the record in the cache; otherwise the record at the
    // position, an existing one, would be shown empty and marked modified, and saved empty.
    const bool inserted = ok && count != 0;
    if (inserted) {
      store_->currentSlot = 1;
      store_->clearData();
      fileStream_->editRecLabelExtend(position, first.c_str());
      for (unsigned int k = 1; k < count; ++k)
        fileStream_->editRecLabelExtend(position + k,
                                        makeRecordLabel(static_cast<int>(position + k) - 1).c_str());
    }
    fileStream_->setRecordCount(edits->currentCount());

    if (ok) {
      event_->changeRecord(position, CACHE_EVENT_DONE);
      if (inserted) ++event_->changeCounter;
    } else {
      event_->changeRecord(position, CACHE_EVENT_FAILED);
    }
    event_->changeRecord(position, CACHE_EVENT_END);

    if (inserted) {
      event_->loadedRecord = position;
      event_->lastRecord = position;
      event_->currentRecord = position;
      event_->recordModified = 1;
    }
    return ok;
  });
}

bool CacheManager::newRec(const char* label, int position, unsigned int count, bool before) {
  const unsigned int core = position >= -1 ? static_cast<unsigned int>(cache_record(position)) : ~0u;
  return newRec(label, core, count, before);
}

bool CacheManager::setLabel(const char* label) {
  return fcmgr_guarded("setLabel", [&] {
    // A label the record head cannot hold would make the saved file lose records.
    if (fileStream_ == nullptr || event_->currentRecord == 0 || !fzel_label_writable(label)) return false;
    if (!fileStream_->editRecLabelExtend(event_->currentRecord, label)) return false;
    event_->editData(CACHE_EVENT_DONE, -1);
    return true;
  });
}

bool CacheManager::dataChanged() {
  if (event_->commonModified != 0) return true;
  if (event_->currentRecord != 0 && event_->recordModified != 0) return true;
  if (event_->changeCounter > 0) return true;
  if (fileStream_ != nullptr && fileStream_->getRecordOperation() != nullptr &&
      fileStream_->getRecordOperation()->hasChanges())
    return true;
  std::vector<DataAttrSet*> edited;
  return attrCache_->getEdited(edited) > 0;
}

void CacheManager::setBinaryMode() {
  if (fileStream_ != nullptr) fileStream_->changeToBinaryMode();
}

bool CacheManager::isBinaryMode() const { return fileStream_ != nullptr && fileStream_->isBinaryMode(); }

void CacheManager::setDivideMode(bool on) {
  if (fileStream_ != nullptr) fileStream_->setDividedRecord(on);
}

bool CacheManager::isDivideMode() const {
  return fileStream_ != nullptr && (fileStream_->isDividedRecord() || fileStream_->existDividedRecord());
}

int CacheManager::savedRecordBytes(unsigned int n, std::string& bytes, bool spaced) {
  return fcmgr_guarded("savedRecordBytes", [&] {
    // Only the record shown can hold puts not yet saved; inserted or deleted records are the
    // stream's edits. (An append saved in place leaves the change count as it was.)
    if (fileStream_ == nullptr || (event_->currentRecord == n && event_->recordModified != 0)) return 0;
    return fileStream_->savedRecordBytes(n, bytes, spaced);
  });
}

int CacheManager::savedDefinitionBytes(std::string& bytes) {
  return fcmgr_guarded("savedDefinitionBytes", [&] {
    // Values put into the common part and not saved yet may go with new definitions.
    if (fileStream_ == nullptr || event_->commonModified != 0) return 0;
    return fileStream_->savedDefinitionBytes(bytes);
  });
}

int CacheManager::savedCommonAsWritten() {
  return fcmgr_guarded("savedCommonAsWritten", [&] {
    if (fileStream_ == nullptr || event_->commonModified != 0) return 0;
    std::string saved;
    const int read = fileStream_->savedCommonBytes(saved);
    if (read <= 0) return read;
    // The common part as a save writes it: a line break that the join with the definitions drops,
    // then its data block.
    std::ostringstream written;
    ZEL_WRITE_CLASS writer(this);
    writer.setStream(&written);
    if (!writer.outData(0, nullptr, nullptr, nullptr)) return 0;
    std::string_view text = written.view();
    if (text.starts_with('\n')) text.remove_prefix(1);
    // The line breaks before the first record go with it: a save keeps them as they are.
    std::string_view held = saved;
    while (held.ends_with("\n\n")) held.remove_suffix(1);
    return held == text ? 1 : 0;
  });
}

void CacheManager::rewriteCommon() { event_->editData(CACHE_EVENT_DONE, 0); }

int CacheManager::cutRecordsFrom(unsigned int first) {
  return fcmgr_guarded("cutRecordsFrom", [&] {
    if (fileStream_ == nullptr || first == 0 || first > fileStream_->getRecordCount() || dataChanged() ||
        !fileStream_->canCutRecords()) {
      return 0;
    }
    // The record before the cut (or the common part) becomes current, as after deleting the records.
    if (event_->currentRecord >= first) {
      char* message = nullptr;
      const bool read = readRec(first - 1, &message, false);
      std::free(message);
      if (!read) return -1;
    }
    if (fileStream_->cutRecordsFrom(first)) return 1;
    return fileStream_->getRecordCount() == first - 1 ? -2 : -1;
  });
}
