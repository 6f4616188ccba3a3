// Saving parts of the open file elsewhere: the definition side (header, units, definitions) written
// into a file of its own.
#include "zel/manager/cache_manager.h"
#include "zel/stream/define_output.h"
#include "zel/stream/file_stream_shelter.h"

namespace {
constexpr fsshelter::FileStreamShelterMode kAppendMode = 1;
constexpr fsshelter::FileStreamShelterMode kWriteMode = 4;
}  // namespace

bool CacheManager::saveDef(const char* path, short headerMode, bool units, bool definitions, bool append) {
  return fcmgr_guarded("saveDef", [&] {
    if (path == nullptr) return false;
    fsshelter::OutFileStreamShelter out(path, fsshelter::FileStreamShelter::mode(append ? kAppendMode : kWriteMode));
    if (!out.good()) return false;
    bool result = true;
    if (headerMode != 0) result = CacheHeaderWriter(out.stream(), attrCache_).write(headerMode);
    if (units) result = CacheUnitWriter(out.stream(), attrCache_).write();
    if (definitions) result = CacheDefineWriter(out.stream(), defineCache_, attrCache_).write(nullptr);
    out.close();
    return result;
  });
}
