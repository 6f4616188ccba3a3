// Virtual definitions: insertion with parent links, lookups handed out as definition records, removal,
// and the value operations that forward to each definition's value store.
#include "zel/define/virtual_cache.h"

#include <cstring>
#include <string>

#include "zel/define/define_match.h"
#include "zel/define/define_text.h"
#include "zel/util/name_path.h"

using zeldef::copyText;

// Keeps in-memory definitions in one ordered list and answers lookups with filled copies, not with
// the entries themselves. An insertion splits the path, finds the parent entry by the leading
// parts and links both ways, so a parent has to be inserted before its members. The outer store
// tests its active flag, finds the entry by path and passes value work on to that entry's value
// store. Entries own their texts, parts and values, while the links between them are plain
// pointers, which is why removal unlinks before it deletes.
VirtualCacheDefineTable::~VirtualCacheDefineTable() {
  delete[] path;
  delete[] typeName;
  freeDefineParts(parts, structLevel);
}

// ---- VirtualDefineCache -------------------------------------------------------------------------

static int virtualMatchMode(E_FUNCTION_OPTION opt) {
  switch (opt & FOPT_MATCH_MASK) {
    case FOPT_MATCH_NOBRACKET: return 1;
    case FOPT_MATCH_TRAILING: return 2;
    default: return 0;
  }
}

// Returns the first match in list order, or null. The pointer is the live entry, good until that
// entry is erased or the store is cleared.
VirtualCacheDefineTable* VirtualDefineCache::find(const char* path, E_FUNCTION_OPTION opt) const {
  if (path == nullptr) return nullptr;
  int mode = virtualMatchMode(opt);
  for (VirtualCacheDefineTable* e : entries) {
    if (e != nullptr && zeldef::matchPath(e->path, path, mode, false)) return e;
  }
  return nullptr;
}

VirtualCacheDefineTable* VirtualDefineCache::findExact(const char* path) const {
  return find(path, FOPT_MATCH_DEFAULT);
}

// Returns 1 when added, 0 for a null argument or a path whose counts do not fit. An equal path
// already present is not looked for, so two entries can share one path.
int VirtualDefineCache::insertDEF(const char* path, const char* typeName, unsigned int position) {
  if (path == nullptr || typeName == nullptr) return 0;
  int depth = futl_count_all_array_bracket(path);
  int level = futl_get_struct_level(path);
  // The level limit is one below the largest unsigned short, so that structLevel + 1, the number
  // of parts, still fits in 16 bits.
  if (depth < 0 || depth > 0xffff || level > 0xfffe) return 0;

  auto* e = new VirtualCacheDefineTable();
  e->structLevel = static_cast<unsigned short>(level);
  e->arrayDepth = static_cast<unsigned short>(depth);
  e->parts = makeDefineParts(path, e->structLevel);
  std::string parentPath;  // the parts before the last one
  // With structLevel 2 and parts a, b and c this gives "a.b"; the last part is the item itself.
  for (unsigned k = 0; k < e->structLevel; ++k) {
    if (k > 0) parentPath += ".";
    parentPath += e->parts[k].name;
  }

  // An item whose parent is not found becomes a root of its own, and inserting the parent later
  // does not adopt it.
  VirtualCacheDefineTable* parent = e->structLevel > 0 ? findExact(parentPath.c_str()) : nullptr;
  // Ids start at 1 because a parentId of 0 means no parent. The id has to be set before setChild,
  // which compares ids to spot a member already listed.
  e->id = counter + 1;
  e->order = counter;
  if (parent != nullptr) {
    e->parentId = parent->id;
    // The parent's topId already names the root, so it passes down at any depth: root 1, its
    // member 2 and that member's member 3 all have topId 1.
    e->topId = parent->topId;
    e->parent = parent;
    parent->entity.setChild(e);
  } else {
    e->parentId = 0;
    e->topId = e->id;
  }
  e->path = copyText(path);
  e->typeName = copyText(typeName);
  e->type = fcmgr_type_name2etype(typeName);
  // Counts insertions, not entries, and erase leaves it alone, so removed ids do not come back
  // before clear().
  ++counter;

  if (position < entries.size()) {
    entries.insert(entries.begin() + position, e);
  } else {
    entries.push_back(e);
  }
  const DefinePart& last = e->parts[e->structLevel];
  e->entity.setDefinition(e->type, last.firstLevel, last.levelCount);
  return 1;
}

// The tables are reused: the next lookup that fills slot k overwrites what an earlier one handed
// out, so a caller has to finish with a record before looking up again. clear() destroys them all.
DefineTable* VirtualDefineCache::toDefTable(const VirtualCacheDefineTable* e, std::size_t k) {
  if (pool.size() < entries.size()) pool.resize(entries.size());
  // The pool holds pointers, so growing it leaves tables already handed out at their addresses.
  if (pool.size() <= k) pool.resize(k + 1);
  if (!pool[k]) pool[k] = std::make_unique<DefineTable>();
  DefineTable* t = pool[k].get();
  // The handed-out record holds its own copies, so it stays sound even if the entry goes away.
  t->clearDef();
  zeldef::freeText(t->tempUnit);
  t->initialize();
  t->id = static_cast<int>(e->id);
  t->parentId = static_cast<int>(e->parentId);
  t->topId = static_cast<int>(e->topId);
  t->order = e->order;
  t->reality = 1;
  t->path = copyText(e->path);
  t->type = e->type;
  t->typeName = copyText(e->typeName);
  t->structLevel = e->structLevel;
  t->arrayDepth = e->arrayDepth;
  t->parts = copyDefineParts(e->parts, e->structLevel);
  return t;
}

int VirtualDefineCache::get_def(const char* path, DefineTable** def, E_FUNCTION_OPTION opt) {
  *def = nullptr;
  // The comparison below takes whole texts, so of opt only the definition bits count here, not the
  // match mode.
  if (path == nullptr || !option(opt)) return 0;
  for (VirtualCacheDefineTable* e : entries) {
    if (std::strcmp(e->path, path) == 0) {
      *def = toDefTable(e, 0);
      return 1;
    }
  }
  return 0;
}

int VirtualDefineCache::get_def(unsigned int id, DefineTable** def) {
  for (VirtualCacheDefineTable* e : entries) {
    if (e->id == id) {
      *def = toDefTable(e, 0);
      return 1;
    }
  }
  return 0;
}

int VirtualDefineCache::get_def(const char* path, std::vector<DefineTable*>& out,
                                E_FUNCTION_OPTION opt) {
  // An unknown path returns before out is cleared, so out keeps its old content then.
  if (find(path, opt) == nullptr) return 0;
  out.clear();
  if (!option(opt)) return 0;
  for (VirtualCacheDefineTable* e : entries) {
    // Entries sharing the path each get a table of their own, since out.size() is 0 for the first
    // and 1 for the second.
    if (std::strcmp(e->path, path) == 0) out.push_back(toDefTable(e, out.size()));
  }
  return static_cast<int>(out.size());
}

int VirtualDefineCache::get_child(const char* path, std::vector<DefineTable*>& out,
                                  E_FUNCTION_OPTION opt) {
  out.clear();
  // Without a path the roots are listed, including members whose parent was erased, as erase sets
  // their parent to null.
  if (path == nullptr || *path == 0) {
    if (!option(opt)) return 0;
    for (VirtualCacheDefineTable* e : entries) {
      if (e->parent == nullptr) out.push_back(toDefTable(e, out.size()));
    }
    return static_cast<int>(out.size());
  }
  VirtualCacheDefineTable* p = find(path, opt);
  if (p == nullptr) return 0;
  for (VirtualCacheDefineTable* e : entries) {
    if (e->topId != p->topId) break;
    if (e->parentId == p->id && option(opt)) out.push_back(toDefTable(e, out.size()));
  }
  return static_cast<int>(out.size());
}

int VirtualDefineCache::get_family(const char* path, std::vector<DefineTable*>& out,
                                   E_FUNCTION_OPTION opt) {
  VirtualCacheDefineTable* f = find(path, opt);
  if (f == nullptr) return 0;
  out.clear();
  if (!option(opt)) return 0;
  for (VirtualCacheDefineTable* e : entries) {
    // A root's topId is its own id, so the result for a root holds the root itself as well as what
    // lies below it.
    if (e->topId == f->id) out.push_back(toDefTable(e, out.size()));
  }
  return static_cast<int>(out.size());
}

int VirtualDefineCache::get_all(std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt) {
  out.clear();
  if (!option(opt)) return 0;
  for (VirtualCacheDefineTable* e : entries) out.push_back(toDefTable(e, out.size()));
  return static_cast<int>(out.size());
}

// Removes the entry at position with its values and every link to it: its parent's member list and
// its members' parent links.
int VirtualDefineCache::erase(unsigned int position) {
  if (position >= entries.size()) return 0;
  VirtualCacheDefineTable* e = entries[position];
  if (e != nullptr) {
    // Both kinds of link have to go before the delete, or they would be left dangling. The members
    // stay in the list and keep their parentId and topId.
    if (e->parent != nullptr) e->parent->entity.delChild(e);
    for (VirtualCacheDefineTable* other : entries) {
      if (other != nullptr && other->parent == e) other->parent = nullptr;
    }
    delete e;
  }
  entries.erase(entries.begin() + position);
  return 1;
}

int VirtualDefineCache::erase(const char* path) {
  if (path == nullptr) return 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] != nullptr && std::strcmp(entries[i]->path, path) == 0) {
      return erase(static_cast<unsigned>(i));
    }
  }
  return 0;
}

void VirtualDefineCache::clear() {
  // The order of deletion does not matter, because an entry's destructor does not follow its
  // parent or child pointers.
  for (VirtualCacheDefineTable* e : entries) delete e;
  entries.clear();
  pool.clear();
  // Ids start from 1 again, so an id kept from before the clear can name a different entry later.
  counter = 0;
}

// ---- VirtualCacheData ---------------------------------------------------------------------------

int VirtualCacheData::insertDEF(const char* path, const char* typeName, unsigned int position,
                                int force) {
  if (active == 0 && force == 0) return 0;
  return defines.insertDEF(path, typeName, position);
}

int VirtualCacheData::get_def(const char* path, DefineTable** def, E_FUNCTION_OPTION option) {
  if (active == 0) return 0;
  return defines.get_def(path, def, option);
}

int VirtualCacheData::get_def(unsigned int id, DefineTable** def) {
  if (active == 0) return 0;
  return defines.get_def(id, def);
}

int VirtualCacheData::get_def(const char* path, std::vector<DefineTable*>& out,
                              E_FUNCTION_OPTION option) {
  if (active == 0) return 0;
  return defines.get_def(path, out, option);
}

int VirtualCacheData::get_child(const char* path, std::vector<DefineTable*>& out,
                                E_FUNCTION_OPTION option) {
  if (active == 0) return 0;
  return defines.get_child(path, out, option);
}

int VirtualCacheData::get_family(const char* path, std::vector<DefineTable*>& out,
                                 E_FUNCTION_OPTION option) {
  if (active == 0) return 0;
  return defines.get_family(path, out, option);
}

int VirtualCacheData::get_all(std::vector<DefineTable*>& out, E_FUNCTION_OPTION option) {
  if (active == 0) return 0;
  return defines.get_all(out, option);
}

int VirtualCacheData::erase(unsigned int position) {
  // Reports success while inactive, where the lookups report 0.
  if (active == 0) return 1;
  return defines.erase(position);
}

int VirtualCacheData::erase(const char* path) {
  if (active == 0) return 1;
  return defines.erase(path);
}

void VirtualCacheData::clear() {
  if (active == 0) return;
  defines.clear();
}

int VirtualCacheData::getDataIndexed(const char* path, const std::vector<unsigned int>& index,
                                     void* value, E_DATA_TYPE& type, bool& set,
                                     E_FUNCTION_OPTION option) {
  if (active == 0 || path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.find(path, option);
  if (e == nullptr) return 0;
  type = e->type;
  TDEF_DATAINFO_TYPE info{};
  if (!e->entity.getData(index, info)) return 0;
  // Copies 8 bytes whatever the type, so value has to point at that much room; an unset element
  // gives zeros. For a text they are the stored pointer, not the characters, and it lasts only
  // until the element is changed.
  if (value != nullptr) std::memcpy(value, &info.value, 8);
  set = info.set != 0;
  return 1;
}

int VirtualCacheData::putData(const char* path, const std::vector<unsigned int>& index,
                              const char* text, E_FUNCTION_OPTION option) {
  if (active == 0 || path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.find(path, option);
  if (e == nullptr) return 0;
  return e->entity.putData(index, text) ? 1 : 0;
}

int VirtualCacheData::putNull(const char* path, const std::vector<unsigned int>& index,
                              E_FUNCTION_OPTION option) {
  return putData(path, index, nullptr, option);
}

int VirtualCacheData::insert(const char* path, const std::vector<unsigned int>& index, unsigned int n,
                             int force) {
  if (active == 0 || path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.findExact(path);
  if (e == nullptr) return 0;
  return e->entity.insert(index, n, force) ? 1 : 0;
}

int VirtualCacheData::erase(const char* path, const std::vector<unsigned int>& index, unsigned int n) {
  if (active == 0 || path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.findExact(path);
  if (e == nullptr) return 0;
  return e->entity.erase(index, n) ? 1 : 0;
}

int VirtualCacheData::getSize(const char* path, const std::vector<unsigned int>& index,
                              unsigned int& size, E_FUNCTION_OPTION option) {
  if (active == 0 || path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.find(path, option);
  if (e == nullptr) return 0;
  return e->entity.getSize(index, size) ? 1 : 0;
}

int VirtualCacheData::getSizeList(const char* path, std::vector<unsigned int>& sizes,
                                  E_FUNCTION_OPTION option) {
  if (active == 0 || path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.find(path, option);
  if (e == nullptr) return 0;
  return e->entity.getSizeList(sizes) ? 1 : 0;
}

int VirtualCacheData::getRow(const char* path, const std::vector<unsigned int>& index,
                             unsigned int* row) {
  if (active == 0 || row == nullptr) return 0;
  *row = 0;
  if (path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.findExact(path);
  if (e == nullptr) return 0;
  // For a one-level array of 5 elements an empty index gives 5 rows, index {3} gives 1, and index
  // {7} returns 0 with *row at 0. An empty array asked with an empty index is a success with 0
  // rows.
  unsigned int size = 0;
  if (!e->entity.getSize(index, size)) return 0;
  if (size == 0) return 1;
  *row = index.empty() ? size : 1;
  return 1;
}

int VirtualCacheData::getIndexFromRow(const char* path, const std::vector<unsigned int>& index,
                                      unsigned int row, std::vector<int>& out) {
  if (active == 0) return 0;
  out.clear();
  if (path == nullptr) return 0;
  VirtualCacheDefineTable* e = defines.findExact(path);
  if (e == nullptr) return 0;
  unsigned int size = 0;
  if (!e->entity.getSize(index, size)) return 0;
  if (size == 0) return 1;
  out.assign(e->arrayDepth, 0);
  // Counts on from the element that index names: in a one-level array, index {4} and row 2 give
  // {6}, and an empty index gives {2}. The sum is not compared with the size.
  if (!out.empty()) out[0] = static_cast<int>(row + e->entity.get_sequence(index));
  return 1;
}
