// Option values the cache manager passes and tests, the section priority an option selects, and the
// test for a definition of a global definition section (its values live in the common part only).
#pragma once

#include "zel/define/function_option.h"
#include "zel/structure/section_priority.h"

class DefineTable;

// Section choice in the low three bits.
constexpr E_FUNCTION_OPTION FOPT_SECTION_MASK = 0x7;
constexpr E_FUNCTION_OPTION FOPT_SECTION_COMMON = 1;
constexpr E_FUNCTION_OPTION FOPT_SECTION_RECORD = 2;
constexpr E_FUNCTION_OPTION FOPT_SECTION_BOTH = 4;
// Value holders whose first attribute flag is clear (the unit-system lists).
constexpr E_FUNCTION_OPTION FOPT_VALUE_NO_CLASS = FOPT_VALUE_DEF | FOPT_NO_CLASS_FLAG;
// Value holders, trailing bracket pairs allowed in the path.
constexpr E_FUNCTION_OPTION FOPT_VALUE_TRAILING = FOPT_VALUE_DEF | FOPT_MATCH_TRAILING;
// Exact path match, every matching definition taken.
constexpr E_FUNCTION_OPTION FOPT_ALL_EXACT = FOPT_ANY_DEF | FOPT_MATCH_DEFAULT;

// 1 reads the common part only, 2 the current slot only, every other value the current slot first.
CacheUtilCore::SectionPriorityType fcmgr_section_priority(E_FUNCTION_OPTION option);

// True for a definition with at least two attribute flags whose second flag is set.
bool function_inCacheManager_isGlobalDef(const DefineTable* def);
