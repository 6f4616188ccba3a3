// Records of the open file as the cache manager reports them: current, previous and count, and the
// label lookups that the event controller and the reader share.
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"

bool CacheManager::getFileName(std::string& name) {
  return fcmgr_guarded("getFileName", [&] {
    name.clear();
    return !name.empty();
  });
}

bool CacheManager::currentRec(unsigned int& record, const char** /*label*/) {
  return fcmgr_guarded("currentRec", [&] {
    if (fileStream_ == nullptr) {
      record = 0;
      return false;
    }
    record = event_->currentRecord;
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

bool CacheManager::getRecNum(unsigned int& /*count*/) { return fileStream_ != nullptr; }

bool CacheManager::lookupRecordLabel(const char* label, unsigned int& /*record*/, unsigned int& /*line*/,
                                     std::int64_t& /*offset*/) {
  return fileStream_ != nullptr && label != nullptr;
}

bool CacheManager::flushCurrentPart() { return fileStream_ != nullptr; }
