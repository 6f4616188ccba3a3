// Read driver of the cache manager over the text-form reader.
#include "zel/manager/cache_import_manager.h"

#include <cstdlib>

#include "zel/reader/zel_parser.h"

void CacheImportManager::clearMessage() {
  std::free(message_);
  message_ = nullptr;
}

bool CacheImportManager::readZEL(unsigned int record, bool reload, bool force) {
  if (sink_ == nullptr) return false;
  clearMessage();
  ZELParser parser(sink_);
  // An empty message is taken as none (see handOut): a read that succeeds allocates none.
  parser.silentSuccess = true;
  const int mode = reload ? 1 : (force ? 2 : 0);
  return parser.read_zel_file(record, &message_, mode) == 0;
}

bool CacheImportManager::readZEL(const char* label, bool reload) {
  if (sink_ == nullptr) return false;
  clearMessage();
  ZELParser parser(sink_);
  parser.silentSuccess = true;
  return parser.read_zel_file(label, &message_, reload ? 1 : 0) == 0;
}
