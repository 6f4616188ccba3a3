// Sort orders of definitions: by path (value holders first among equal paths) and by loading order.
#pragma once

class DefineTable;

namespace _CacheManager_ {

// True when a's path sorts before b's byte-wise; for equal paths when a's reality is the greater.
bool comp_name(const DefineTable* a, const DefineTable* b);
// True when a was loaded before b.
bool comp_order(const DefineTable* a, const DefineTable* b);

}  // namespace _CacheManager_
