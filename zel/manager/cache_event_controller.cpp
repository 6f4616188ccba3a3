// Record-change and edit events of one open data file.
#include "zel/manager/cache_event_controller.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "zel/manager/cache_manager.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"

// Tracks which part of an open data file holds unsaved edits and passes record changes on as
// events. editData raises the flags of the common part or the current record; a later begin event
// for another record checks them and writes the record out before anyone is notified. Record
// events reach both the file stream and the value store, while edits notify the store alone.
// Without an owner the flags still work and nothing is sent.
CacheEventController::CacheEventController(CacheManager* manager) : owner(manager) { initializeEvent(); }

void CacheEventController::initializeEvent() {
  head.status = CACHE_EVENT_NONE;
  head.kind = 0;
  currentRecord = 0;
  lastRecord = 0;
  reserved = 0;
  commonChanged = 0;
  recordChanged = 0;
  commonModified = 0;
  recordModified = 0;
  changeCounter = 0;
  labelCacheValid = 0;
  cachedRecord = 0;
  cachedStartLine = 0;
  cachedOffset = 0;
  loadedRecord = -999;
  recordShift = 1;
}

void CacheEventController::changeRecord(unsigned int record, E_CACHE_EVENT_STATUS status) {
  if (status == CACHE_EVENT_BEGIN) {
    // The record in the cache is about to be replaced: keep its changes in its temporary file.
    if (owner != nullptr && owner->getFileStream() != nullptr && record != currentRecord && currentRecord != 0 &&
        recordModified != 0) {
      // A record whose changes could not be written stays modified, and the change is refused, so
      // that the next read does not replace unsaved values.
      recordModified = 0;
      // With recordModified already 0, a begin event raised during the flush would not start a
      // second one. Both failure paths set it back to 1.
      bool written = false;
      errno = 0;
      try {
        written = owner->flushCurrentPart();
      } catch (...) {
        recordModified = 1;
        throw;
      }
      if (!written) {
        // errno was cleared before the flush, so a non-zero value comes from it and not from an
        // earlier call. EIO stands in when no cause was left.
        const int error = errno != 0 ? errno : EIO;
        recordModified = 1;
        throw std::system_error(error, std::generic_category(),
                                "the current record could not be written to its temporary file");
      }
    }
  } else if (status == CACHE_EVENT_DONE) {
    // Only the changed flag is dropped; recordModified stays until the changes are written.
    if (currentRecord != 0) recordChanged = 0;
  }
  head.status = status;
  head.kind = CACHE_EVENT_KIND_RECORD;
  head.record = record;
  head.value = 0;
  sendEvent();
}

void CacheEventController::changeRecord(const char* label, E_CACHE_EVENT_STATUS status) {
  if (status == CACHE_EVENT_BEGIN || status == CACHE_EVENT_DONE) {
    // The cached lookup is not compared with the label, so an end event must come before another
    // label is used. An unknown label returns without sending an event.
    if (labelCacheValid == 0) {
      unsigned int record = 0;
      unsigned int line = 0;
      std::int64_t offset = 0;
      if (owner == nullptr || !owner->lookupRecordLabel(label, record, line, offset)) return;
      cachedRecord = record;
      cachedStartLine = line;
      cachedOffset = offset;
      labelCacheValid = 1;
    }
    changeRecord(cachedRecord, status);
  } else if (status == CACHE_EVENT_END) {
    labelCacheValid = 0;
  } else {
    changeRecord(0u, status);
  }
}

void CacheEventController::sendEvent() {
  if (owner == nullptr) return;
  if (owner->getFileStream() != nullptr) owner->getFileStream()->event(head);
  if (owner->getStructureCache() != nullptr) owner->getStructureCache()->changeEvent();
}

void CacheEventController::editData(E_CACHE_EVENT_STATUS status, int record) {
  if (status == CACHE_EVENT_DONE) {
    if (recordPart(record)) {
      recordChanged = 1;
      recordModified = 1;
    } else {
      commonChanged = 1;
      commonModified = 1;
    }
  }
  head.kind = CACHE_EVENT_KIND_EDIT;
  head.status = status;
  sendChangeData();
}

void CacheEventController::sendChangeData() {
  if (owner != nullptr && owner->getStructureCache() != nullptr) owner->getStructureCache()->changeEvent();
}

// Only updates the flags and the head; no one is notified. A record of -1 means the current record
// when currentRecord is 7, and the common part when it is 0.
void CacheEventController::referData(E_CACHE_EVENT_STATUS status, int record) {
  if (status == CACHE_EVENT_BEGIN) {
    if (recordPart(record))
      recordChanged = 0;
    else
      commonChanged = 0;
  }
  head.kind = CACHE_EVENT_KIND_REFER;
  head.status = status;
}
