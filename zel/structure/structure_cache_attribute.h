// Attribute record of a structure-cache component: its storage type and its array levels, read by
// the section creator and by the array geometry of the component's sections.
#pragma once

#include "zel/structure/core_value_types.h"

namespace CacheUtilCore {

struct StructureCacheAttribute {
    BaseDataType type = BaseNone;
    unsigned short structureLevel = 0;       // 0 for the root, else the parent's level plus 1
    unsigned short parentArrayDimension = 0;  // full array dimension count of the parent
    unsigned short ownArrayDimension = 0;     // bracket pairs of the definition's own name part
    unsigned short fullArrayDimension = 0;    // own count plus the parent's full count
};

}  // namespace CacheUtilCore
