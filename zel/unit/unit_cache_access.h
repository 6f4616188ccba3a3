// What the unit service reads of an open data file: its definitions and single values by definition id and
// index. The file's cache manager provides it; the unit code holds it without owning it.
#pragma once

#include <vector>

#include "zel/define/function_option.h"
#include "zel/structure/core_value_types.h"

class DefineCache;

class UnitCacheAccess {
public:
    virtual ~UnitCacheAccess() = default;
    // The open file's definitions; null when there are none.
    virtual DefineCache* getDefineCache() = 0;
    // Reads the value of definition `id` at `index`; true when the read succeeded, `set` tells whether the
    // element holds a value.
    virtual bool getDataIndexNoType(int id, const std::vector<unsigned int>& index,
                                    CacheUtilCore::CoreCacheUnionType& value, bool& set, E_FUNCTION_OPTION option) = 0;
};
