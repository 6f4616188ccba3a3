// Record and edit bookkeeping of one open data file: which record is current and which is loaded,
// whether the common part or the current record holds unsaved changes, how many record inserts and
// deletes are unsaved, and the last label lookup. Record changes and edits are announced as events
// to the owner's file stream and value store.
#pragma once

#include <cstdint>

class CacheManager;

// Status of an event: begin, done, failed, end.
enum E_CACHE_EVENT_STATUS : int {
  CACHE_EVENT_NONE = 0,
  CACHE_EVENT_BEGIN = 1,
  CACHE_EVENT_DONE = 2,
  CACHE_EVENT_FAILED = 3,
  CACHE_EVENT_END = 4
};

// Kinds of event carried in the head.
constexpr int CACHE_EVENT_KIND_RECORD = 2;
constexpr int CACHE_EVENT_KIND_REFER = 3;
constexpr int CACHE_EVENT_KIND_EDIT = 4;

// The event head handed to the file stream's event hook.
struct CACHE_EVENT_DATA {
  E_CACHE_EVENT_STATUS status = CACHE_EVENT_NONE;
  int kind = 0;
  std::uint32_t record = 0;  // core record number
  std::int64_t value = 0;    // 0 for record changes; unused otherwise
};

class CacheEventController {
 public:
  // Stand-alone (no owner) when the manager is null; the state starts as after initializeEvent.
  explicit CacheEventController(CacheManager* owner = nullptr);
  ~CacheEventController() = default;
  CacheEventController(const CacheEventController&) = delete;
  CacheEventController& operator=(const CacheEventController&) = delete;

  void initializeEvent();
  // Record-change events; a begin for another record first writes a modified current record to
  // its temporary file.
  void changeRecord(unsigned int record, E_CACHE_EVENT_STATUS status);
  void changeRecord(const char* label, E_CACHE_EVENT_STATUS status);
  void sendEvent();
  // An edit: status 2 marks the part (record < 0 the current part, 0 the common part, > 0 the
  // current record) changed and modified.
  void editData(E_CACHE_EVENT_STATUS status, int record);
  void sendChangeData();
  // A reference: status 1 clears the changed flag of the part chosen as for editData.
  void referData(E_CACHE_EVENT_STATUS status, int record);

  // True when the current part (record or common part) has unsaved changes.
  bool currentModified() const { return currentRecord != 0 ? recordModified != 0 : commonModified != 0; }
  // Clears the changed and modified flags of the current part once its changes are written.
  void clearCurrentPart() {
    if (currentRecord != 0)
      recordChanged = recordModified = 0;
    else
      commonChanged = commonModified = 0;
  }

  CACHE_EVENT_DATA head;
  CacheManager* owner = nullptr;
  std::uint32_t currentRecord = 0;
  std::int64_t loadedRecord = -999;
  std::uint32_t lastRecord = 0;
  std::uint16_t reserved = 0;
  std::uint16_t commonChanged = 0;
  std::uint16_t recordChanged = 0;
  std::uint16_t commonModified = 0;
  std::uint16_t recordModified = 0;
  std::int32_t changeCounter = 0;
  std::int32_t recordShift = 1;
  std::int32_t labelCacheValid = 0;
  std::uint32_t cachedRecord = 0;
  std::uint32_t cachedStartLine = 0;
  std::int64_t cachedOffset = 0;

 private:
  // Chooses the flags of the part named by an edit or reference.
  bool recordPart(int record) const { return record < 0 ? currentRecord != 0 : record > 0; }
};
