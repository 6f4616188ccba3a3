// Size arithmetic that honours rigid levels (fixed numbers, pointer sizes, global mode 2), rigid
// range checks, the equalisation driver for chains of nested arrays, and small level helpers.
#pragma once

#include <vector>

#include "zel/structure/array_size_model.h"
#include "zel/structure/core_value_types.h"

namespace CacheUtilCore {

class CacheSection;
class StructureCacheComponent;

using LevelList = UtilStdVector<AbstractCacheArraySize*>;

class UtilCoreCacheArrayTool {
public:
    using Index = std::vector<unsigned>;

    // A pointer item's value as a size: set and not negative, reals truncated; else 0.
    static unsigned pointerValue(const CoreCacheDataInfo& info);

    static unsigned getPointerNumber(const Index* index, AbstractCacheArraySize* level, unsigned short n);
    static unsigned getArrayRigidSize(LevelList& levels, const Index* index, unsigned short k);
    static int calcRigidSize(bool& seen, unsigned short& effective, unsigned short i, unsigned short count,
                             unsigned short used, const Index* index, LevelList& levels, unsigned start,
                             unsigned end, unsigned& size);
    static bool effectiveRigidArrayLevel(LevelList& levels, unsigned short from, unsigned short last,
                                         unsigned short& effective);
    static bool getArrayRigidRepeatSize(LevelList& levels, const Index* index, unsigned short used,
                                        unsigned short i, unsigned short last, unsigned start, unsigned end,
                                        unsigned& size);
    static bool checkIndexRigidRange(LevelList& levels, const Index& index, unsigned k, unsigned extra);
    static bool checkIndexRigidRangeRepeat(LevelList& levels, const Index& index, unsigned from, unsigned extra);
    static int positiveSize(LevelList* levels, const Index* index, unsigned short k);
    static void seriesEquilibration(CacheSection* top, CacheSection* section, const Index* prefix);
    // Whether a store at index keeps every array that is held rectangular (the section and the
    // arrays around it) within 4294967295 elements once grown to reach it, the count a declared
    // size may reach.
    static bool growthFits(CacheSection* section, const Index& index);
    // Makes every multi-level array below root rectangular, in one slot (all slots when negative).
    static void iterateEquilibration(StructureCacheComponent* root, int slot);
    static void iterateSetupMaxSize(StructureCacheComponent* root, int slot);
    static bool changePointerNumber(const Index& index, AbstractCacheArraySize* level, bool grow, unsigned n);
};

void ScalarNumberAccumulation(bool& first, std::vector<unsigned>& accumulator, unsigned n);

bool ffce_size_from_index_default(const std::vector<unsigned>* index, LevelList& levels, unsigned& size,
                                  unsigned short skip, unsigned short depth);
bool ffce_size_from_index_extension(const std::vector<unsigned>* index, LevelList& levels, unsigned& size,
                                    unsigned short skip, unsigned short depth);
bool ffce_rowsize_from_index(const std::vector<unsigned>* index, LevelList& levels, unsigned& rowSize);
int ffce_asize_bysearch(AbstractCacheArraySize& level, unsigned& position, unsigned& offset);
void ffce_collecting_array_size(AbstractCacheArraySize* level, unsigned n, bool atEnd);
bool ffce_single_asize_level_insert(AbstractCacheArraySize* level, unsigned position, unsigned n, bool before);
void ffce_print_asize(LevelList& levels);

}  // namespace CacheUtilCore
