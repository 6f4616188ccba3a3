// A cache builder that creates and owns a complete set of parts, for callers without a cache manager.
#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"
#include "zel/unit/cache_unit_interface.h"

// Allocates the builder's working parts and frees them again, with createObject doing nothing when
// the file stream or either cache already exists and setting owner only after a full build.
void MasterCacheMaker::createObject() {
  if (fileStream || defineCache || attrCache) return;
  controller = new CacheEventController(nullptr);
  controller->initializeEvent();
  fileStream = new FileStreamManager(false);
  defineCache = new DefineCache();
  attrCache = new DataAttrCache();
  operation = new StructureCacheOperation(
      CacheUtilCore::StructureCacheOption{2039, 0.75f, 2, CacheUtilCore::ArraySizeRagged});
  unitInterface = new CacheUnitInterface();
  owner = 1;
}

// Nulls each pointer after its delete, so a second call deletes nothing and createObject can build
// the parts anew.
void MasterCacheMaker::releaseOwned() {
  delete controller;
  controller = nullptr;
  delete fileStream;
  fileStream = nullptr;
  delete defineCache;
  defineCache = nullptr;
  delete attrCache;
  attrCache = nullptr;
  delete operation;
  operation = nullptr;
  delete unitInterface;
  unitInterface = nullptr;
}
