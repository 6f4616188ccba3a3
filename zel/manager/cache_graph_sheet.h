// The graph sheet: an in-memory table beside a file's definitions. Rows are the elements of the
// structure array "GraphSheet[]", columns its float members "GraphSheet[].A" to "GraphSheet[].Z".
// Its cells are read and written by path like file data and are never saved.
#pragma once

#include <string>

#include "zel/define/virtual_cache.h"

class CacheGraphSheet : public VirtualCacheData {
 public:
  CacheGraphSheet() { createRoot(); }
  ~CacheGraphSheet() = default;
  CacheGraphSheet(const CacheGraphSheet&) = delete;
  CacheGraphSheet& operator=(const CacheGraphSheet&) = delete;

  // Inserts the root and column A, whatever the active state.
  bool createRoot();
  // The root's name for number 0 or less, a column's name for 1 (A) to 26 (Z); false above 26.
  static bool createDefName(int number, std::string& name);
  // Whether a name may name the given column: unused, or already that column's own name.
  bool checkDef(const char* name, unsigned int column);
  bool replaceDef(const char* name, const char* type, unsigned int column);
  bool insertDef(const char* name, const char* type, unsigned int column);
  bool getDefSequence(unsigned int column, DefineTable** table);
};
