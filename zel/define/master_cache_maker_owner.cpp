// A cache builder that creates and owns a complete set of parts, for callers without a cache manager.
#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/define/master_cache_maker.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"
#include "zel/unit/cache_unit_interface.h"

// The event controller belongs to the cache manager's folder; until it is part of the library an owning
// builder runs without one.
#if __has_include("zel/manager/cache_event_controller.h")
#include "zel/manager/cache_event_controller.h"
#define ZEL_BUILDER_HAS_CONTROLLER 1
#endif

void MasterCacheMaker::createObject() {
  if (fileStream || defineCache || attrCache) return;
#ifdef ZEL_BUILDER_HAS_CONTROLLER
  controller = new CacheEventController(nullptr);
  controller->initializeEvent();
#endif
  fileStream = new FileStreamManager(false);
  defineCache = new DefineCache();
  attrCache = new DataAttrCache();
  operation = new StructureCacheOperation(
      CacheUtilCore::StructureCacheOption{2039, 0.75f, 2, CacheUtilCore::ArraySizeRagged});
  unitInterface = new CacheUnitInterface();
  owner = 1;
}

void MasterCacheMaker::releaseOwned() {
#ifdef ZEL_BUILDER_HAS_CONTROLLER
  delete controller;
#endif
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
