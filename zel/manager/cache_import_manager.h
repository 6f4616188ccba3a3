// The small read driver of the cache manager: runs the text-form reader on a parse sink for one
// record (by number or label) and keeps the reader's message of the last read.
#pragma once

class MasterCacheMaker;

class CacheImportManager {
 public:
  CacheImportManager() = default;
  explicit CacheImportManager(MasterCacheMaker* sink) : sink_(sink) {}
  virtual ~CacheImportManager() { clearMessage(); }
  CacheImportManager(const CacheImportManager&) = delete;
  CacheImportManager& operator=(const CacheImportManager&) = delete;

  void clearMessage();
  // Mode 1 re-reads the file up to the record when reload is true, mode 2 parses even a loaded record
  // when force is true, mode 0 otherwise.
  virtual bool readZEL(unsigned int record, bool reload, bool force);
  virtual bool readZEL(const char* label, bool reload);
  // The reader's message of the last read (allocated with malloc), or null.
  const char* message() const { return message_; }

 private:
  MasterCacheMaker* sink_ = nullptr;
  char* message_ = nullptr;
};
