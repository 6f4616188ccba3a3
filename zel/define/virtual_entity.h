// Values of one in-memory virtual definition: a growable flat array of typed elements with a
// "holds a value" flag each. A structure holds no values; inserting or removing elements in it does
// the same in all its members (rows of a table, all columns at once).
#pragma once

#include <vector>

#include "zel/util/data_types.h"

class VirtualCacheDefineTable;

class VirtualCacheEntity {
 public:
  VirtualCacheEntity() { init(); }
  ~VirtualCacheEntity();
  VirtualCacheEntity(const VirtualCacheEntity&) = delete;
  VirtualCacheEntity& operator=(const VirtualCacheEntity&) = delete;

  void init();
  bool setDefinition(E_DATA_TYPE type, unsigned short outer, unsigned short own);
  bool checkIndex(const std::vector<unsigned int>& index) const;
  unsigned int get_sequence(const std::vector<unsigned int>& index) const;
  bool getData(const std::vector<unsigned int>& index, TDEF_DATAINFO_TYPE& info) const;
  bool get_entity(unsigned int s, TDEF_DATAINFO_TYPE& info) const;
  bool putData(const std::vector<unsigned int>& index, const char* text);
  bool putNull(const std::vector<unsigned int>& index) { return putData(index, nullptr); }
  bool put_entity(unsigned int s, const char* text, int extend);
  bool insert(const std::vector<unsigned int>& index, unsigned int n, int force);
  bool insertSub(const std::vector<unsigned int>& index, unsigned int n);
  bool insert_seq(unsigned int s, unsigned int n);
  bool erase(const std::vector<unsigned int>& index, unsigned int n);
  bool eraseSub(const std::vector<unsigned int>& index, unsigned int n);
  bool move_entity(unsigned int from, unsigned int to);
  bool check_seq(unsigned int s);
  static int prim_size(E_DATA_TYPE type) { return fcmgr_get_typesize(type); }
  bool getSize(const std::vector<unsigned int>& index, unsigned int& size) const;
  bool getSizeList(std::vector<unsigned int>& sizes) const;
  bool setChild(VirtualCacheDefineTable* child);
  bool delChild(VirtualCacheDefineTable* child);
  void clearData();
  void clear();

  std::vector<VirtualCacheDefineTable*> children;  // not owned
  E_DATA_TYPE type;
  unsigned int capacity;
  unsigned int count;
  std::vector<unsigned char> data;   // capacity elements of prim_size(type) bytes
  std::vector<unsigned char> isSet;  // one flag per element slot
  unsigned short outerLevels;
  unsigned short ownLevels;
  unsigned short levels;

 private:
  bool isIntType() const;
  bool isRealType() const;
  bool isTextType() const;
  char* textAt(unsigned int s) const;
  void setTextAt(unsigned int s, char* text);
  void unsetAt(unsigned int s);
};
