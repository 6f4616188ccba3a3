// Virtual definitions and values: items that exist only in memory beside a file's definitions (the
// cache manager's graph sheet), looked up like definitions and never written to a file. While the
// store is inactive every operation does nothing.
#pragma once

#include <memory>
#include <vector>

#include "zel/define/define_table.h"
#include "zel/define/function_option.h"
#include "zel/define/virtual_entity.h"

// Lays out virtual definitions in three layers: an entry with its values, a list that owns the
// entries and hands out pooled records, and a store with an active switch in front of both.
// Callers of the store have definition calls forwarded to the list and value calls to the entity
// of the entry found. Entries refer to each other by id and by plain pointer, both set at
// insertion.
struct CACHE_EVENT_DATA;

// One virtual definition; owns its texts, part table and values.
class VirtualCacheDefineTable {
 public:
  VirtualCacheDefineTable() = default;
  ~VirtualCacheDefineTable();
  VirtualCacheDefineTable(const VirtualCacheDefineTable&) = delete;
  VirtualCacheDefineTable& operator=(const VirtualCacheDefineTable&) = delete;

  // Numbered from 1 in insertion order; 0 in parentId means no parent, and a root carries its own
  // id in topId.
  unsigned int id = 0;
  unsigned int parentId = 0;
  unsigned int topId = 0;
  // Zero-based insertion number, one less than id; it does not follow the entry's position in the
  // list.
  unsigned int order = 0;
  char* path = nullptr;
  E_DATA_TYPE type = E_TYPE_NONE;
  char* typeName = nullptr;
  // Index of the last part, so parts holds structLevel + 1 records.
  unsigned short structLevel = 0;
  unsigned short arrayDepth = 0;
  DefinePart* parts = nullptr;
  // Not owned; becomes null when the parent is erased, while parentId keeps the old number.
  VirtualCacheDefineTable* parent = nullptr;
  VirtualCacheEntity entity;
};

// Owns the entries and the record tables it hands out. Copying is barred, since two lists would
// delete the same entries.
class VirtualDefineCache {
 public:
  VirtualDefineCache() = default;
  ~VirtualDefineCache() { clear(); }
  VirtualDefineCache(const VirtualDefineCache&) = delete;
  VirtualDefineCache& operator=(const VirtualDefineCache&) = delete;

  int insertDEF(const char* path, const char* typeName, unsigned int position);
  VirtualCacheDefineTable* find(const char* path, E_FUNCTION_OPTION option) const;
  VirtualCacheDefineTable* findExact(const char* path) const;
  // Lookups that take an option give no records unless at least one of these two bits is set; the
  // lookup by id has no such test.
  static bool option(E_FUNCTION_OPTION opt) { return (opt & (FOPT_ANY_DEF | FOPT_VALUE_DEF)) != 0; }
  // Fills pool table k from the entry and returns it.
  DefineTable* toDefTable(const VirtualCacheDefineTable* entry, std::size_t k);

  int get_def(const char* path, DefineTable** def, E_FUNCTION_OPTION opt);
  int get_def(unsigned int id, DefineTable** def);
  int get_def(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int get_child(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int get_family(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int get_all(std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int erase(unsigned int position);
  int erase(const char* path);
  void clear();
  void event(CACHE_EVENT_DATA&) {}

  std::vector<VirtualCacheDefineTable*> entries;  // owned
  // Refilled from slot 0 by the next lookup, so a record handed out is good only until then.
  std::vector<std::unique_ptr<DefineTable>> pool;
  unsigned int counter = 0;
};

class VirtualCacheData {
 public:
  VirtualCacheData() = default;

  short started = 0;
  // Starts at 0, so a new store does no work until this is set; only insertDEF with a nonzero
  // force gets past it.
  short active = 0;
  VirtualDefineCache defines;

  // Definitions.
  int insertDEF(const char* path, const char* typeName, unsigned int position, int force);
  int get_def(const char* path, DefineTable** def, E_FUNCTION_OPTION option);
  int get_def(unsigned int id, DefineTable** def);
  int get_def(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION option);
  int get_child(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION option);
  int get_family(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION option);
  int get_all(std::vector<DefineTable*>& out, E_FUNCTION_OPTION option);
  int erase(unsigned int position);
  int erase(const char* path);
  void clear();

  // Values.
  int getDataIndexed(const char* path, const std::vector<unsigned int>& index, void* value,
                     E_DATA_TYPE& type, bool& set, E_FUNCTION_OPTION option);
  int putData(const char* path, const std::vector<unsigned int>& index, const char* text,
              E_FUNCTION_OPTION option);
  int putNull(const char* path, const std::vector<unsigned int>& index, E_FUNCTION_OPTION option);
  int insert(const char* path, const std::vector<unsigned int>& index, unsigned int n, int force);
  int erase(const char* path, const std::vector<unsigned int>& index, unsigned int n);
  int getSize(const char* path, const std::vector<unsigned int>& index, unsigned int& size,
              E_FUNCTION_OPTION option);
  int getSizeList(const char* path, std::vector<unsigned int>& sizes, E_FUNCTION_OPTION option);
  int getRow(const char* path, const std::vector<unsigned int>& index, unsigned int* row);
  int getIndexFromRow(const char* path, const std::vector<unsigned int>& index, unsigned int row,
                      std::vector<int>& out);
};
