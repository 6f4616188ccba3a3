// Entity trees of data items, built from the definition cache on the first item of each name.
#include "zel/reader/entity_tree.h"

#include <cstdio>

#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/zel_parser_class.h"

// A node owns its counters and its children. counterRefs only points into the counters of this
// node and its ancestors, so the pointer array is freed but not what it points to.
DzelEntityStructureData::~DzelEntityStructureData() {
  delete[] counters;
  delete[] counterRefs;
  for (DzelEntityStructureData* c : children) delete c;
}

// Counters are zeroed in place and not reallocated, because the counterRefs of this node and its
// descendants point into them. An openLevel of -1 means that no bracket is open.
void DzelEntityStructureData::reset() {
  for (int i = 0; i < levelCount; ++i) counters[i] = 0;
  openLevel = -1;
  childCursor = 0;
  for (DzelEntityStructureData* c : children) c->reset();
}

namespace {

void deleteTrees(EntityTrees& trees) {
  for (auto& entry : trees) delete entry.second;
  trees.clear();
}

// A tree is a copy of what the definitions said when it was built, so a change in either table's
// generation or in the default match makes it stale.
bool sameDefinitions(const EntityTreeStore& store, const DefineCache& defs) {
  return store.nameGeneration == defs.nameTable.generation && store.idGeneration == defs.idTable.generation &&
         store.defaultMatch == defs.nameTable.defaultMatch;
}

void stamp(EntityTreeStore& store, const DefineCache& defs) {
  store.nameGeneration = defs.nameTable.generation;
  store.idGeneration = defs.idTable.generation;
  store.defaultMatch = defs.nameTable.defaultMatch;
}

}  // namespace

// While the trees are lent, this map is empty and the borrower holds them, so no tree is deleted
// twice.
EntityTreeStore::~EntityTreeStore() { deleteTrees(trees); }

// The order matters: returnTrees first hands trees that are still current back to the store, then
// clearRoot deletes what is left.
zelStructRoot::~zelStructRoot() {
  returnTrees();
  clearRoot();
}

// Trees go back before maker_ changes, because returnTrees compares their stamp with the cache of
// the old maker.
void zelStructRoot::setObj(MasterCacheMaker* maker, zelParserClass* parser) {
  returnTrees();
  maker_ = maker;
  parser_ = parser;
  borrowTrees();
}

// Takes over the trees kept in the definition cache, so that later parses need not rebuild them.
// With no cache, or with the store already lent, store_ stays empty and nothing is handed back
// later.
void zelStructRoot::borrowTrees() {
  DefineCache* defs = maker_ != nullptr ? maker_->defineCache : nullptr;
  if (defs == nullptr) return;
  if (!defs->entityTrees) defs->entityTrees = std::make_shared<EntityTreeStore>();
  EntityTreeStore& store = *defs->entityTrees;
  // A parse within a parse builds its own trees.
  if (store.lent) return;
  if (!sameDefinitions(store, *defs)) deleteTrees(store.trees);
  // entityRoots must be empty before the swap, or its old trees would land in the store.
  clearRoot();
  entityRoots.swap(store.trees);
  // The stamp taken at the start of the loan lets returnTrees notice definitions that changed
  // during it.
  stamp(store, *defs);
  store.lent = true;
  // The shared pointer keeps the store alive during the loan, even if the cache lets go of it.
  store_ = defs->entityTrees;
}

void zelStructRoot::returnTrees() {
  if (!store_) return;
  EntityTreeStore& store = *store_;
  DefineCache* defs = maker_ != nullptr ? maker_->defineCache : nullptr;
  // Trees built while definitions came or went may mix the old and the new: not kept.
  if (defs != nullptr && defs->entityTrees == store_ && sameDefinitions(store, *defs)) {
    deleteTrees(store.trees);
    store.trees.swap(entityRoots);
  }
  store.lent = false;
  store_.reset();
  // The trees may now belong to the store, so the cursor must not keep pointing into them.
  rootEntity = currentEntity = nullptr;
}

// Returns 0 for an unknown name and a positive value otherwise. A tree already built answers
// without a cache lookup. disregardData is set anew on each call and holds for the item just
// looked up.
int zelStructRoot::findDefInfo(const char* name) {
  disregardData = false;
  if (name == nullptr) return 0;
  int r = 1;
  bool global = false;
  if (const DzelEntityStructureData* root = findRoot(name)) {
    global = root->defGlobalFlag != 0;
  } else {
    if (maker_ == nullptr || maker_->defineCache == nullptr) return 0;
    DefineTable* def = nullptr;
    r = maker_->defineCache->get_def(name, &def, 0x10);
    if (r <= 0 || def == nullptr) return 0;
    global = def->flagCount >= 2 && def->flags[1] != 0;
  }
  // An item of the global definitions is the common part's: in a record its values are passed over.
  const bool inRecord = parser_ && parser_->lexer && parser_->lexer->recordNumber() >= 0;
  // The result stays positive, so the item still counts as known and its values are read past
  // instead of stored.
  if (inRecord && global) {
    disregardData = true;
    std::fprintf(stderr, "Data are disregarded[%s]", name);
    std::fprintf(stderr, ",since the data defined in the global-def is in a record.\n");
  }
  return r;
}

// Reuses the tree of a known name after a reset, or builds one. The node is inserted even when the
// name has no definition; it then stays without children and the result is 0, the same as for a
// defined item without members.
int zelStructRoot::createEntityStructure(const char* name) {
  if (name == nullptr) name = "";
  if (DzelEntityStructureData* root = findRoot(name)) {
    root->reset();
    rootEntity = currentEntity = root;
    return 0;
  }
  auto* node = new DzelEntityStructureData;
  insertRoot(name, node);
  rootEntity = node;
  const int r = setEntityRoot(name);
  currentEntity = rootEntity;
  return r;
}

void zelStructRoot::resetStructEntity() {
  if (rootEntity) rootEntity->reset();
}

DzelEntityStructureData* zelStructRoot::findRoot(const char* name) {
  auto it = entityRoots.find(name);
  return it == entityRoots.end() ? nullptr : it->second;
}

// Looks into the store without borrowing. It gives null while the trees are lent or when the
// definitions have changed since the stamp. The tree remains the store's, so the caller must not
// delete it or keep it past the next loan.
DzelEntityStructureData* zelStructRoot::keptRoot(const MasterCacheMaker* maker, const std::string& name) {
  const DefineCache* defs = maker != nullptr ? maker->defineCache : nullptr;
  const EntityTreeStore* store = defs != nullptr ? defs->entityTrees.get() : nullptr;
  if (store == nullptr || store->lent || !sameDefinitions(*store, *defs)) return nullptr;
  auto it = store->trees.find(name);
  return it == store->trees.end() ? nullptr : it->second;
}

DzelEntityStructureData* zelStructRoot::findRoot(const std::string& name) {
  auto it = entityRoots.find(name);
  return it == entityRoots.end() ? nullptr : it->second;
}

// Takes ownership of root: for a name already present the new node is deleted and the old one
// kept. Callers check findRoot first, since their pointer would otherwise dangle.
void zelStructRoot::insertRoot(const char* name, DzelEntityStructureData* root) {
  if (!entityRoots.emplace(name, root).second) delete root;
}

int zelStructRoot::setEntityRoot(const char* name) {
  if (name == nullptr || maker_ == nullptr || maker_->defineCache == nullptr) return 0;
  DefineTable* def = nullptr;
  if (maker_->defineCache->get_def(name, &def, 0x10) <= 0 || def == nullptr) return 0;
  // The node's path and counters must be set before its children are built: the children are
  // looked up by that path, and their counterRefs point into those counters.
  setEntityInfo(def, nullptr, rootEntity);
  return setEntityChild(rootEntity);
}

int zelStructRoot::setEntityChild(DzelEntityStructureData* node) {
  std::vector<DefineTable*> list;
  parserGetDefTypeChild(node->entityName.c_str(), list);
  for (DzelEntityStructureData* c : node->children) delete c;
  node->children.clear();
  for (DefineTable* def : list) {
    auto* child = new DzelEntityStructureData;
    node->children.push_back(child);
    setEntityInfo(def, node, child);
    setEntityChild(child);
  }
  // A node with children counts as type 21, whatever type its definition gives.
  if (!node->children.empty()) node->entityType = static_cast<E_DATA_TYPE>(21);
  return static_cast<int>(node->children.size());
}

void zelStructRoot::setEntityInfo(const DefineTable* def, DzelEntityStructureData* parent,
                                  DzelEntityStructureData* node) {
  node->depth = parent ? static_cast<unsigned short>(parent->depth + 1) : 0;
  node->defineId = def->id;
  node->entityName = def->path ? def->path : "";
  node->entityType = def->type;
  // Flags that the definition does not have read as 0.
  node->defClassFlag = def->flagCount >= 1 ? def->flags[0] : 0;
  node->defGlobalFlag = def->flagCount >= 2 ? def->flags[1] : 0;
  node->parent = parent;
  setEntityArray(def, node);
}

void zelStructRoot::setEntityArray(const DefineTable* def, DzelEntityStructureData* node) {
  node->totalLevels = def->arrayDepth;
  // levelCount covers the brackets of this path part alone, while totalLevels also counts those of
  // the enclosing parts.
  node->levelCount = def->parts ? def->parts[def->structLevel].levelCount : 0;
  delete[] node->counters;
  node->counters = node->levelCount ? new int[node->levelCount]() : nullptr;
  delete[] node->counterRefs;
  node->counterRefs = node->totalLevels ? new int*[node->totalLevels]() : nullptr;
  int k = 0;
  // References run from the innermost level outwards. For v in p[].v[][], totalLevels is 3: entry
  // 0 is v's counter 1, entry 1 is v's counter 0 and entry 2 is p's counter 0. Readers therefore
  // take subscript k from entry totalLevels - 1 - k. Levels that no ancestor supplies stay null.
  for (DzelEntityStructureData* n = node; n && k < node->totalLevels; n = n->parent)
    for (int i = n->levelCount - 1; i >= 0 && k < node->totalLevels; --i) node->counterRefs[k++] = &n->counters[i];
  node->openLevel = -1;
  node->childCursor = 0;
}

// Null entries are dropped, so setEntityChild can use each definition unchecked. The result is 0
// even when no child is found; the list tells.
int zelStructRoot::parserGetDefTypeChild(const char* path, std::vector<DefineTable*>& children) {
  children.clear();
  if (maker_ == nullptr || maker_->defineCache == nullptr) return 0;
  std::vector<DefineTable*> list;
  maker_->defineCache->get_child(path, list, 0x10);
  for (DefineTable* d : list)
    if (d) children.push_back(d);
  return 0;
}

void zelStructRoot::clearRoot() {
  for (auto& entry : entityRoots) delete entry.second;
  entityRoots.clear();
  // Both pointers lead into the trees just deleted.
  rootEntity = currentEntity = nullptr;
}
