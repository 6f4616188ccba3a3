// Section factory: picks the section class for a component's storage type and array levels,
// links the new section under its parent's section and attaches an array's geometry.
#pragma once

#include "zel/section/cache_section.h"

namespace CacheUtilCore {

class StructureCacheSectionCreator {
public:
    explicit StructureCacheSectionCreator(StructureCacheStatus* status = nullptr) : status_(status) {}
    virtual ~StructureCacheSectionCreator() = default;

    // The new section is owned by the caller; null for a type without a section class.
    virtual CacheSection* createSection(StructureCacheAttribute* attribute, CacheSection* parent);
    CacheSection* createScalar(StructureCacheAttribute* attribute, CacheSection* parent);
    CacheSection* createArray(StructureCacheAttribute* attribute, CacheSection* parent);

    void setStatus(StructureCacheStatus* status) { status_ = status; }
    StructureCacheStatus* status() const { return status_; }

private:
    StructureCacheStatus* status_;
};

}  // namespace CacheUtilCore
