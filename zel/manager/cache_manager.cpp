// The cache manager's parts and lifetime, record numbering, global definitions, sheet switches and
// the definition-cache maxima.
#include "zel/manager/cache_manager.h"

#include <algorithm>
#include <climits>

#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_graph_sheet.h"
#include "zel/manager/cache_graphic_map.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"

namespace {
constexpr CacheUtilCore::StructureCacheOption kStoreOption{2039, 0.75f, 2, CacheUtilCore::ArraySizeExtended};
}  // namespace

// Parts are built in order of need: the event controller is set up before the sheet, map and unit
// interface, and the unit interface takes the attribute cache made earlier. A failure is rethrown
// as a CoreLibraryException with its cause nested.
CacheManager::CacheManager() {
  try {
    fileStream_ = new FileStreamManager(false);
    defineCache_ = new DefineCache();
    attrCache_ = new DataAttrCache();
    store_ = new StructureCacheOperation(kStoreOption);
    event_ = new CacheEventController(this);
    event_->initializeEvent();
    sheet_ = new CacheGraphSheet();
    graphicMap_ = new CacheGraphicMap();
    graphicMap_->manager(this);
    unit_ = new CacheUnitInterface(this, attrCache_);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the parts are freed
    // here. Those not yet built are still null, which delete ignores; unit_ is made last, so it is
    // null whenever this runs.
    delete graphicMap_;
    delete static_cast<CacheGraphSheet*>(sheet_);
    delete event_;
    delete store_;
    delete attrCache_;
    delete defineCache_;
    delete fileStream_;
    std::throw_with_nested(CoreLibraryException("CacheManager"));
  }
}

CacheManager::~CacheManager() {
  try {
    attrCache_->clear();
    defineCache_->clear();
  } catch (...) {
    // A destructor lets nothing out; the parts are freed below all the same.
  }
  delete fileStream_;
  delete defineCache_;
  delete attrCache_;
  delete store_;
  delete event_;
  delete static_cast<CacheGraphSheet*>(sheet_);
  delete graphicMap_;
  delete unit_;
}


// A public number past the last int stays there: it names no record, and the sum must not wrap.
int CacheManager::cache_record(int n) const {
  // With a shift of 1, public -1 becomes core 0, the common part, and public 0 becomes core 1, the
  // first record.
  const long long core = static_cast<long long>(n) + event_->recordShift;
  return static_cast<int>(std::clamp<long long>(core, INT_MIN, INT_MAX));
}

unsigned int CacheManager::user_record(unsigned int n) const {
  // Unsigned subtraction wraps: with a shift of 1, core 0 gives 4294967295, the bit pattern of
  // public -1.
  return n - static_cast<unsigned int>(event_->recordShift);
}

int CacheManager::get_record_shift_value() const { return event_->recordShift; }

unsigned int CacheManager::currentSlot() const { return event_->currentRecord != 0 ? 1u : 0u; }

// The store holds a copy of the slot taken at this call, so a change of current record reaches it
// only by calling again.
void CacheManager::setCurrentRecordOperation() { store_->currentSlot = static_cast<int>(currentSlot()); }

void CacheManager::resumeException() { defineCache_->resumeException(); }

bool CacheManager::isGlobalDef(DefineTable* def) const { return function_inCacheManager_isGlobalDef(def); }

// A null path and a path with no definition both answer false, just as a definition that is not
// global does.
bool CacheManager::isGlobalDef(const char* path) {
  DefineTable* def = nullptr;
  if (path == nullptr || defineCache_->get_def(path, &def, FOPT_VALUE_DEF) == 0) return false;
  return function_inCacheManager_isGlobalDef(def);
}

bool CacheManager::previousRec(unsigned int& record) {
  // Written even when the result is false; record is then 0.
  record = event_->lastRecord;
  return record != 0;
}

void CacheManager::startSheet() { sheet_->started = sheet_->active = 1; }
void CacheManager::endSheet() { sheet_->started = sheet_->active = 0; }
// Pausing clears only active, so started still tells whether to resume; after endSheet both are 0
// and this turns nothing on.
void CacheManager::restartSheet() { sheet_->active = sheet_->started; }
void CacheManager::pauseSheet() { sheet_->active = 0; }

unsigned int CacheManager::maxName() const { return defineCache_->maxNameLength; }
unsigned int CacheManager::maxDim() const { return defineCache_->maxArrayDepth; }
unsigned int CacheManager::maxStruct() const { return defineCache_->maxStructLevel; }
// For example, maxima of 3 levels, 20 characters and 2 dimensions give 3 + 20 + 24 + 8 = 55.
unsigned int CacheManager::maxAll() const { return maxStruct() + maxName() + 12 * maxDim() + 8; }

void CacheManager::setupStatus(unsigned int slots, int spec) {
  // A spec outside 0 to 3, such as -1 or 4, becomes ArraySizeUnchanged, while slots is still
  // passed on.
  const auto mode = spec >= 0 && spec <= 3 ? static_cast<CacheUtilCore::GlobalArraySizeSpecType>(spec)
                                           : CacheUtilCore::ArraySizeUnchanged;
  store_->setStatus(slots, mode);
}
