// Entity tree of a data item: one node per definition of the item's family, mirroring the definition
// cache, with one index counter per own array level, so that the value cursor can tell where each value
// of a nested item goes. Trees are built on the first item of a name and reused for later ones, in later
// parses over the same definitions too (each record read is a parse of its own).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/util/data_types.h"

class DefineTable;
class MasterCacheMaker;
class StructureCacheOperation;
namespace CacheUtilCore {
class StructureCacheComponent;
}
class zelParserClass;

struct DzelEntityStructureData {
  int defineId = 0;
  unsigned short depth = 0;
  unsigned short totalLevels = 0;
  unsigned short levelCount = 0;
  int* counters = nullptr;      // levelCount entries
  int** counterRefs = nullptr;  // totalLevels entries: own counters last level first, then each ancestor's
  std::string entityName;
  E_DATA_TYPE entityType = static_cast<E_DATA_TYPE>(21);
  short defClassFlag = 0;
  short defGlobalFlag = 0;
  DzelEntityStructureData* parent = nullptr;
  std::vector<DzelEntityStructureData*> children;  // owned
  int openLevel = -1;
  int childCursor = 0;
  // The array item whose read limits hold for this node's values (itself or an ancestor), or null.
  DzelEntityStructureData* limitOwner = nullptr;
  const std::vector<unsigned>* limits = nullptr;  // the owner's, one per own level
  bool valuesUnread = false;  // a limit passes this array item's values over unread
  std::size_t characters = 0;  // a limit's most characters of this string item, or 0
  // Of a root: whether a record's plain reader takes the item (-1 not yet told, 0 no, 1 yes). Told
  // once per tree, as the tree holds while the definitions do.
  signed char plainRead = -1;
  // Of a leaf: the component a record's plain reader last stored its values in, with the store and
  // the section epoch of then; the reader stores there again while both are the same.
  mutable CacheUtilCore::StructureCacheComponent* plainComponent = nullptr;
  mutable const StructureCacheOperation* plainStore = nullptr;
  mutable unsigned long long plainEpoch = 0;

  DzelEntityStructureData() = default;
  ~DzelEntityStructureData();
  DzelEntityStructureData(const DzelEntityStructureData&) = delete;
  DzelEntityStructureData& operator=(const DzelEntityStructureData&) = delete;
  void reset();
};

using EntityTrees = std::map<std::string, DzelEntityStructureData*>;  // owns the trees

// Trees kept between parses over one definition cache: they hold while its tables are as they were
// when the trees were built (no definition added or removed, the same default match).
struct EntityTreeStore {
  EntityTreeStore() = default;
  ~EntityTreeStore();
  EntityTreeStore(const EntityTreeStore&) = delete;
  EntityTreeStore& operator=(const EntityTreeStore&) = delete;

  EntityTrees trees;
  unsigned long nameGeneration = 0;
  unsigned long idGeneration = 0;
  short defaultMatch = 0;
  bool lent = false;  // a parse holds the trees
};

class zelStructRoot {
 public:
  zelStructRoot() = default;
  ~zelStructRoot();
  zelStructRoot(const zelStructRoot&) = delete;
  zelStructRoot& operator=(const zelStructRoot&) = delete;

  void setObj(MasterCacheMaker* maker, zelParserClass* parser);
  int findDefInfo(const char* name);
  int createEntityStructure(const char* name);
  void resetStructEntity();
  DzelEntityStructureData* findRoot(const char* name);
  DzelEntityStructureData* findRoot(const std::string& name);
  // The tree of name kept for the maker's definitions, found with no borrowing: null when none is
  // kept, the trees are lent to a parse or they are of other definitions.
  static DzelEntityStructureData* keptRoot(const MasterCacheMaker* maker, const std::string& name);
  void insertRoot(const char* name, DzelEntityStructureData* root);
  int setEntityRoot(const char* name);
  int setEntityChild(DzelEntityStructureData* node);
  void setEntityInfo(const DefineTable* def, DzelEntityStructureData* parent, DzelEntityStructureData* node);
  void setEntityArray(const DefineTable* def, DzelEntityStructureData* node);
  int parserGetDefTypeChild(const char* path, std::vector<DefineTable*>& children);
  void clearRoot();

  DzelEntityStructureData* currentEntity = nullptr;
  bool disregardData = false;
  DzelEntityStructureData* rootEntity = nullptr;

 private:
  // Takes the trees kept for the definitions at hand, or starts a store for them; gives them back
  // at the end while the definitions are the same (a parse that defines items builds anew).
  void borrowTrees();
  void returnTrees();

  MasterCacheMaker* maker_ = nullptr;
  zelParserClass* parser_ = nullptr;
  EntityTrees entityRoots;
  std::shared_ptr<EntityTreeStore> store_;  // the store the trees were borrowed from
};
