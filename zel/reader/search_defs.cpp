// KEY/ID member index, ID-reference resolution and group registration.
#include "zel/reader/search_defs.h"

#include <cstring>

#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/define/define_table.h"

// An entry is keyed by exact type and class name together, so types 10 and 11 of one class open
// separate entries. A null class name or path is stored as an empty string, and a repeated path is
// appended again.
int zelSearchDefs::setDataKeyIndex(E_DATA_TYPE type, const char* className, const char* memberPath) {
  const std::string name = className ? className : "";
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (indexes[i]->type == type && indexes[i]->className == name) {
      indexes[i]->memberPaths.emplace_back(memberPath ? memberPath : "");
      return static_cast<int>(i);
    }
  }
  indexes.push_back(std::make_unique<dataKeyIndex>(
      dataKeyIndex{type, name, {memberPath ? std::string(memberPath) : std::string()}}));
  return -1;
}

int zelSearchDefs::setRefKeyIndex(DefineTable* def) {
  if (def == nullptr || def->type != 11 || def->typeName == nullptr) return 0;
  std::vector<char> className(std::strlen(def->typeName) + 1, '\0');
  if (fcmgr_get_keyindex_class(def->typeName, className.data()) == 0) return 0;
  // The target stays null until exeKeyIndex links it, because the class's members may be indexed
  // after this reference.
  references.push_back(std::make_unique<referenceKeyIndex>(referenceKeyIndex{11, className.data(), def, nullptr}));
  return 1;
}

// Types 10 and 11 match each other, as do 12 and 13: (10, 11) gives 1, (11, 12) gives 0. Other
// types must be equal.
int zelSearchDefs::typeEqual(int a, int b) {
  const bool idA = a == 10 || a == 11, idB = b == 10 || b == 11;
  const bool keyA = a == 12 || a == 13, keyB = b == 12 || b == 13;
  if (idA || idB) return idA && idB ? 1 : 0;
  if (keyA || keyB) return keyA && keyB ? 1 : 0;
  return a == b ? 1 : 0;
}

int zelSearchDefs::exeKeyIndex() {
  for (auto& ref : references) {
    for (auto& index : indexes) {
      if (typeEqual(ref->type, index->type) && index->className == ref->className) {
        // The first matching entry wins. The raw pointer survives growth of indexes because each
        // entry is held by its own unique_ptr.
        ref->target = index.get();
        break;
      }
    }
  }
  for (auto& ref : references) {
    if (ref->target == nullptr || ref->definition == nullptr) continue;
    DefineSetTable row;
    row.initialize();
    row.strAttrs = ref->target->memberPaths;
    ref->definition->editSattr(row);
  }
  if (cache_ == nullptr) return 0;
  for (auto& index : indexes) {
    std::vector<DefineTable*> members;
    for (const std::string& path : index->memberPaths) {
      DefineTable* def = nullptr;
      // Paths the cache can't find are left out, so a group may be registered with fewer members
      // than paths, or none.
      if (cache_->get_def(path.c_str(), &def, 16) > 0 && def) members.push_back(def);
    }
    cache_->setDefGroup(index->className.c_str(), index->type, members);
  }
  return 0;
}

void zelSearchDefs::clean() {
  indexes.clear();
  references.clear();
}
