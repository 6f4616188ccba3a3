// KEY and ID members of classes, collected while definitions are read; at the end of the first parse each
// ID-reference definition is linked to the ID members of its class and every class's ID and KEY members
// become a named group of the definition cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/util/data_types.h"

class DefineCache;
class DefineTable;

struct dataKeyIndex {
  int type;
  std::string className;
  std::vector<std::string> memberPaths;
};

struct referenceKeyIndex {
  int type;
  std::string className;
  DefineTable* definition;
  dataKeyIndex* target;
};

class zelSearchDefs {
 public:
  explicit zelSearchDefs(DefineCache* cache) : cache_(cache) {}
  ~zelSearchDefs() { clean(); }
  zelSearchDefs(const zelSearchDefs&) = delete;
  zelSearchDefs& operator=(const zelSearchDefs&) = delete;

  // Position of the class's existing entry, or -1 when a new entry was opened.
  int setDataKeyIndex(E_DATA_TYPE type, const char* className, const char* memberPath);
  int setRefKeyIndex(DefineTable* def);
  int exeKeyIndex();
  void clean();
  static int typeEqual(int a, int b);

  std::vector<std::unique_ptr<dataKeyIndex>> indexes;
  std::vector<std::unique_ptr<referenceKeyIndex>> references;

 private:
  DefineCache* cache_;
};
