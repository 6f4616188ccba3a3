// Definition cache: hash tables, filters, lookups by path and id, family walks, groups, erase.
#include "zel/define/define_cache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_set>

#include "zel/define/define_match.h"
#include "zel/define/hash_chains.h"
#include "zel/define/define_text.h"
#include "zel/util/name_path.h"

// ---- DefineHashTable ----------------------------------------------------------------------------

DefineHashTable::DefineHashTable(short mode) : hashMode(mode), buckets(2039, nullptr) {}

// Frees the chain entries alone; the definitions belong to DefineCache, which deletes them itself.
DefineHashTable::~DefineHashTable() { releaseEntries(); }

std::size_t DefineHashTable::bucketOf(const char* path) const {
  return zeldef::hashPath(path, hashMode) % static_cast<unsigned long>(bucketCount);
}

std::size_t DefineHashTable::bucketOf(int id) const {
  return static_cast<std::size_t>(id) % static_cast<std::size_t>(bucketCount);
}

// The stored hash is used in mode 1 alone. It must equal what hashPath gives for the same path,
// because collect hashes the path text and would otherwise search another bucket.
std::size_t DefineHashTable::bucketOf(const DefineTable& def) const {
  return hashMode == 1 && def.nameHashed ? def.nameHash % static_cast<unsigned long>(bucketCount) : bucketOf(def.path);
}

// The new generation makes remembered lookups stale. Growing must come before the bucket reference
// is taken, since it rebuilds the array. With 2039 buckets, the insert that finds 4078 entries
// grows the table to 4079 buckets. New entries go to the head, so chains run from newest to
// oldest.
void DefineHashTable::insertByPath(DefineTable* def) {
  ++generation;
  if (entryCount >= 2 * bucketCount) grow(true);
  Entry*& head = buckets[bucketOf(*def)];
  head = new Entry{def->id, def, head};
  ++entryCount;
}

void DefineHashTable::insertById(DefineTable* def) {
  ++generation;
  if (entryCount >= 2 * bucketCount) grow(false);
  Entry*& head = buckets[bucketOf(def->id)];
  head = new Entry{def->id, def, head};
  ++entryCount;
}

// Twice the buckets (and one), so that chains stay short however many definitions come; every chain
// still lists newer entries first.
void DefineHashTable::grow(bool byPath) {
  // Set before rehashing, because bucketOf divides by the new count.
  bucketCount = 2 * bucketCount + 1;
  zeldef::rehashChains(buckets, static_cast<std::size_t>(bucketCount), [this, byPath](const Entry* e) {
    return byPath ? bucketOf(*e->def) : bucketOf(e->id);
  });
}

// Fills the shared candidate list, newest first, and the next collect overwrites it. One bucket is
// searched, so a looser match mode finds just those paths that hash to the same bucket as the
// given one.
int DefineHashTable::collect(const char* path, int mode) {
  candidates.clear();
  if (path == nullptr) return 0;
  for (Entry* e = buckets[bucketOf(path)]; e != nullptr; e = e->next) {
    if (zeldef::matchPath(e->def->path, path, mode)) {
      // The candidate list grows 8 entries at a time.
      if (candidates.size() == candidates.capacity()) candidates.reserve(candidates.size() + 8);
      candidates.push_back(e->def);
    }
  }
  return static_cast<int>(candidates.size());
}

// Negative ids are refused. If an id was inserted twice, the newer definition is found.
DefineTable* DefineHashTable::findId(int id) const {
  if (id < 0) return nullptr;
  for (Entry* e = buckets[bucketOf(id)]; e != nullptr; e = e->next) {
    if (e->id == id) return e->def;
  }
  return nullptr;
}

// Walks the whole table instead of hashing, so it works in both tables and needs nothing from the
// definition but its address. The cost grows with the table size at each call.
int DefineHashTable::remove(const DefineTable* def) {
  ++generation;
  int removed = 0;
  for (Entry*& head : buckets) {
    // link points at the pointer that leads to the current entry, either the bucket head or a next
    // field, so unlinking is the same in both places. After a removal it stays put, because it
    // already leads to the following entry.
    for (Entry** link = &head; *link != nullptr;) {
      Entry* e = *link;
      if (e->def == def) {
        *link = e->next;
        delete e;
        --entryCount;
        ++removed;
      } else {
        link = &e->next;
      }
    }
  }
  return removed;
}

// Appends to out without clearing it, and a definition inserted twice is listed twice.
void DefineHashTable::allDefs(std::vector<DefineTable*>& out) const {
  for (Entry* head : buckets) {
    for (Entry* e = head; e != nullptr; e = e->next) out.push_back(e->def);
  }
}

// The bucket array keeps its grown size; raising the generation voids the lookups remembered for
// the old contents.
void DefineHashTable::releaseEntries() {
  ++generation;
  for (Entry*& head : buckets) {
    while (head != nullptr) {
      Entry* next = head->next;
      delete head;
      head = next;
    }
  }
  entryCount = 0;
  candidates.clear();
}

// ---- DefineCache: lifecycle ---------------------------------------------------------------------

namespace {

// Numbers start at 1 and are unique within the process, even across threads, so a hint can be tied
// to the cache that gave it.
unsigned long long nextSerial() {
  static std::atomic<unsigned long long> serial{0};
  return ++serial;
}

}  // namespace

DefineCache::DefineCache() : nameTable(1), idTable(0), serial_(nextSerial()) {}

DefineCache::~DefineCache() { releaseAll(); }

// The name table serves as the list of owned definitions: each must be in it exactly once, or it
// would be deleted twice or not at all. The pointers are gathered before the entries that hold
// them are released.
void DefineCache::releaseAll() {
  roots.clear();
  groups.clear();
  std::vector<DefineTable*> defs;
  nameTable.allDefs(defs);
  for (DefineTable* d : defs) delete d;  // the destructor runs clearDef
  nameTable.releaseEntries();
  idTable.releaseEntries();
}

// The serial number stays the same; hints and remembered hits go stale through the generation,
// which releaseEntries raises.
void DefineCache::clear() {
  releaseAll();
  maxNameLength = maxArrayDepth = maxStructLevel = 0;
  nextOrder = 0;
  changeCount = 0;
}

void DefineCache::event(CACHE_EVENT_DATA&) {}

// ---- Filters ------------------------------------------------------------------------------------

bool DefineCache::selcondmask(DefineTable* def, E_FUNCTION_OPTION opt) {
  // The two flags are tested independently, and a flag with neither option set is not tested. If
  // both options of a pair are given, the positive one decides. FOPT_CLASS_FLAG with
  // FOPT_NO_GLOBAL_FLAG passes a definition whose flags[0] is 1 and flags[1] is 0.
  if (opt & FOPT_CLASS_FLAG) {
    if (def->flags[0] == 0) return false;
  } else if (opt & FOPT_NO_CLASS_FLAG) {
    if (def->flags[0] != 0) return false;
  }
  if (opt & FOPT_GLOBAL_FLAG) {
    if (def->flags[1] == 0) return false;
  } else if (opt & FOPT_NO_GLOBAL_FLAG) {
    if (def->flags[1] != 0) return false;
  }
  return true;
}

// The first option found in this order decides. The three kinds combine with the flag tests, but
// without a kind just one flag is looked at: FOPT_CLASS_FLAG with FOPT_GLOBAL_FLAG then tests
// flags[0] alone. An option with none of these bits passes nothing.
bool DefineCache::option(DefineTable* def, E_FUNCTION_OPTION opt) {
  if (def == nullptr) return false;
  if (opt & FOPT_ANY_DEF) return selcondmask(def, opt);
  if (opt & FOPT_VALUE_DEF) return def->reality > 0 && selcondmask(def, opt);
  if (opt & FOPT_CLASS_TYPE) return def->type == E_TYPE_USER && selcondmask(def, opt);
  if (opt & FOPT_CLASS_FLAG) return def->flags[0] != 0;
  if (opt & FOPT_NO_CLASS_FLAG) return def->flags[0] == 0;
  if (opt & FOPT_GLOBAL_FLAG) return def->flags[1] != 0;
  if (opt & FOPT_NO_GLOBAL_FLAG) return def->flags[1] == 0;
  return false;
}

// ---- Lookups by path ----------------------------------------------------------------------------

int DefineCache::get_def(const char* path, DefineTable** out, E_FUNCTION_OPTION opt) {
  *out = nullptr;
  if (path == nullptr) return 0;
  const int mode = matchMode(opt);
  const std::string_view given(path);
  PathHit* known = pathHits_.find(given);
  // A remembered answer holds while no entry was inserted or removed and the option and match mode
  // are the same. A hit skips collect, so nameTable.candidates still has the result of an earlier
  // search.
  if (known != nullptr && known->def != nullptr && known->generation == nameTable.generation && known->opt == opt &&
      known->mode == mode) {
    *out = known->def;
    return 1;
  }
  nameTable.collect(path, mode);
  // Candidates are newest first, so going backwards gives the oldest definition that passes. If A
  // and then B were inserted under one path, the list is B, A and the answer is A.
  for (auto it = nameTable.candidates.rbegin(); it != nameTable.candidates.rend(); ++it) {
    if (option(*it, opt)) {
      *out = *it;
      // Misses are not remembered, so an unknown path is searched again at each call.
      pathHits_.keep(given, PathHit{opt, mode, nameTable.generation, *it});
      return 1;
    }
  }
  return 0;
}

int DefineCache::lookUpForHint(const char* path, DefineTable** out, E_FUNCTION_OPTION opt, PathHint* hint) {
  const int found = get_def(path, out, opt);
  // The serial and generation let the holder of the hint see later whether it still applies. On a
  // miss the hint is left as it was.
  if (found != 0 && hint != nullptr && path != nullptr) {
    *hint = PathHint{serial_, nameTable.generation, opt, matchMode(opt), *out, path};
  }
  return found;
}

// Lists the matches oldest first, so the first element is what the single form returns for the
// same option.
int DefineCache::get_def(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt) {
  out.clear();
  nameTable.collect(path, matchMode(opt));
  for (auto it = nameTable.candidates.rbegin(); it != nameTable.candidates.rend(); ++it) {
    if (option(*it, opt)) out.push_back(*it);
  }
  return static_cast<int>(out.size());
}

// get_def takes the last candidate in chain order that its option passes; so does each answer here.
DefineCache::ItemDefs DefineCache::item_defs(const char* path) {
  ItemDefs found;
  if (path == nullptr) return found;
  constexpr E_FUNCTION_OPTION any = FOPT_ANY_DEF | FOPT_MATCH_DEFAULT;
  constexpr E_FUNCTION_OPTION value = FOPT_VALUE_DEF | FOPT_MATCH_TRAILING;
  const int byDefault = matchMode(any);
  for (const DefineHashTable::Entry* e = nameTable.chain(path); e != nullptr; e = e->next) {
    DefineTable* d = e->def;
    const bool exact = zeldef::matchPath(d->path, path, 0);
    // When the default mode is 0 both tests are the same, and the first result is reused.
    const bool matched = byDefault == 0 ? exact : zeldef::matchPath(d->path, path, byDefault);
    if (matched && option(d, any)) {
      found.defined = d;
      // May differ from defined: with B (reality 1) before A (reality 0) in the chain, defined
      // ends as A and held as B.
      if (d->reality != 0) found.held = d;
    }
    if (exact && option(d, FOPT_CLASS_TYPE)) found.user = d;
    // The option is tested first to spare the path comparison for definitions it rejects.
    if (option(d, value) && zeldef::matchPath(d->path, path, matchMode(value))) found.value = d;
  }
  return found;
}

// Here opt sets the match mode but filters nothing. prefer 0 takes the newest definition with
// reality 0, a positive prefer the newest with another reality. A negative prefer, or no such
// definition, gives the oldest match.
DefineTable* DefineCache::find(const char* path, int prefer, E_FUNCTION_OPTION opt) {
  const std::vector<DefineTable*>& c = nameTable.candidates;
  if (nameTable.collect(path, matchMode(opt)) == 0) return nullptr;
  if (prefer == 0) {
    for (DefineTable* d : c) {
      if (d->reality == 0) return d;
    }
  } else if (prefer > 0) {
    for (DefineTable* d : c) {
      if (d->reality != 0) return d;
    }
  }
  return c.back();
}

int DefineCache::get_child(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt) {
  out.clear();
  // An empty path stands for the top level, so the roots are its children.
  if (path == nullptr || *path == 0) {
    for (DefineTable* r : roots) {
      if (option(r, opt)) out.push_back(r);
    }
    return static_cast<int>(out.size());
  }
  DefineTable* p = find(path, 1, FOPT_MATCH_DEFAULT);
  if (p == nullptr) return 0;
  for (DefineTable* c : p->children) {
    if (option(c, opt)) out.push_back(c);
  }
  return static_cast<int>(out.size());
}

// Adds members depth first, a structure before its own members, and returns how many this call
// added. A structure that fails the option hides its whole subtree, even members that would pass.
// Members of E_TYPE_USER are listed but not entered.
int DefineCache::recursive_family(DefineTable* def, std::vector<DefineTable*>& out,
                                  E_FUNCTION_OPTION opt) {
  int added = 0;
  for (DefineTable* c : def->children) {
    if (c == nullptr) continue;
    if (c->leaf() || c->type == E_TYPE_USER) {
      if (option(c, opt)) {
        out.push_back(c);
        ++added;
      }
    } else if (c->type == E_TYPE_STRUCT && option(c, opt)) {
      out.push_back(c);
      ++added;
      added += recursive_family(c, out, opt);
    }
  }
  return added;
}

// Unlike the list form of get_def, this goes through the matches newest first, each structure
// followed by its members.
int DefineCache::get_family(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt) {
  out.clear();
  nameTable.collect(path, matchMode(opt));
  const std::vector<DefineTable*> found = nameTable.candidates;  // newest first
  int added = 0;
  for (DefineTable* d : found) {
    if (!option(d, opt)) continue;
    out.push_back(d);
    ++added;
    if (d->type == E_TYPE_STRUCT) added += recursive_family(d, out, opt);
  }
  return added;
}

int DefineCache::get_all(std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt) {
  out.clear();
  for (DefineTable* r : roots) {
    // A root that fails the option takes its members with it.
    if (r == nullptr || !option(r, opt)) continue;
    out.push_back(r);
    recursive_family(r, out, opt);
  }
  return static_cast<int>(out.size());
}

// With dots, the name is resolved from that many levels above base: if base's parent has the path
// a.b, one dot and the rest x look up a.b.x. Climbing past the root returns 0 before out is
// written, so go by the return value.
int DefineCache::getDefFromPath(DefineTable* base, const char* name, DefineTable** out) {
  if (base == nullptr || name == nullptr) return 0;
  std::string rest;
  int dots = futl_dot_and_name(name, rest);
  if (dots >= 1) {
    DefineTable* anc = base;
    for (int k = 0; k < dots; ++k) {
      anc = anc->parent;
      if (anc == nullptr) return 0;
    }
    std::string full = std::string(anc->path) + "." + rest;
    return get_def(full.c_str(), out, FOPT_VALUE_DEF);
  }
  // Without dots the name is tried as a full path first, so a top-level x is found before a
  // sibling a.b.x of base.
  if (get_def(rest.c_str(), out, FOPT_VALUE_DEF)) return 1;
  if (base->parent != nullptr) {
    std::string full = std::string(base->parent->path) + "." + rest;
    if (get_def(full.c_str(), out, FOPT_VALUE_DEF)) return 1;
  }
  return 0;
}

// ---- Lookups by id ------------------------------------------------------------------------------

int DefineCache::get_def(int id, DefineTable** out) {
  *out = idTable.findId(id);
  return *out != nullptr ? 1 : 0;
}

int DefineCache::get_def(unsigned int id, DefineTable** out) {
  // Larger ids would turn negative as int: 0x80000000 is refused here instead.
  if (id > 0x7fffffffu) {
    *out = nullptr;
    return 0;
  }
  return get_def(static_cast<int>(id), out);
}

// ---- Family -------------------------------------------------------------------------------------

static DefineTable* nearestArray(DefineTable* from) {
  for (DefineTable* d = from; d != nullptr; d = d->parent) {
    if (d->ownLevelCount() != 0) return d;
  }
  return nullptr;
}

int DefineCache::get_parent(DefineTable* def, DefineTable** out, E_DEFINE_FAMILY_OPTION fam) {
  *out = nullptr;
  if (def == nullptr) return 0;
  DefineTable* r = nullptr;
  switch (fam) {
    case DFAM_PARENT: r = def->parent; break;
    case DFAM_TOP:
      // Starts at def, so a definition at level 0 is its own top.
      for (DefineTable* d = def; d != nullptr; d = d->parent) {
        if (d->structLevel == 0) {
          r = d;
          break;
        }
      }
      break;
    case DFAM_ARRAY_PARENT: r = nearestArray(def->parent); break;
    case DFAM_ARRAY_SELF: r = nearestArray(def); break;
    default: return 0;
  }
  *out = r;
  return r != nullptr ? 1 : 0;
}

int DefineCache::get_parent(const char* path, DefineTable** out, E_DEFINE_FAMILY_OPTION fam) {
  *out = nullptr;
  if (nameTable.collect(path, nameTable.defaultMatch) == 0) return 0;
  // Takes the newest match, whereas get_def by path takes the oldest that passes its option.
  return get_parent(nameTable.candidates.front(), out, fam);
}

int DefineCache::get_parent(unsigned int id, DefineTable** out, E_DEFINE_FAMILY_OPTION fam) {
  DefineTable* def = nullptr;
  if (!get_def(id, &def)) {
    *out = nullptr;
    return 0;
  }
  return get_parent(def, out, fam);
}

int DefineCache::get_parent(DefineTable* def, std::vector<DefineTable*>& out,
                            E_DEFINE_FAMILY_OPTION fam) {
  out.clear();
  if (def == nullptr) return 0;
  // In the list form DFAM_PARENT gives the whole line of ancestors, nearest first, not just one.
  // DFAM_SELF_AND_UP puts def before them.
  if (fam == DFAM_PARENT || fam == DFAM_SELF_AND_UP) {
    for (DefineTable* d = fam == DFAM_PARENT ? def->parent : def; d != nullptr; d = d->parent) {
      out.push_back(d);
    }
  } else if (fam >= DFAM_TOP && fam <= DFAM_ARRAY_SELF) {
    DefineTable* one = nullptr;
    if (get_parent(def, &one, fam)) out.push_back(one);
  }
  return static_cast<int>(out.size());
}

int DefineCache::get_parent(const char* path, std::vector<DefineTable*>& out,
                            E_DEFINE_FAMILY_OPTION fam) {
  // When the path is not found, out keeps its former contents and the count of 0 tells.
  if (nameTable.collect(path, nameTable.defaultMatch) == 0) return 0;
  return get_parent(nameTable.candidates.front(), out, fam);
}

int DefineCache::get_parent(unsigned int id, std::vector<DefineTable*>& out,
                            E_DEFINE_FAMILY_OPTION fam) {
  DefineTable* def = nullptr;
  if (!get_def(id, &def)) return 0;
  return get_parent(def, out, fam);
}

int DefineCache::get_pedigree(DefineTable* def, std::vector<DefineTable*>& out, bool rootFirst,
                              bool withSelf) {
  if (def == nullptr) return 0;
  DefineTable* start = withSelf ? def : def->parent;
  // The length comes from structLevel, not from walking up: for a.b.c at level 2 it is 3 with the
  // definition itself and 2 without. Root first, c goes to index 2, b to 1 and a to 0. If the
  // parent chain is shorter, the remaining places stay null and are still counted.
  std::size_t n = withSelf ? def->structLevel + 1u : def->structLevel;
  out.assign(n, nullptr);
  DefineTable* d = start;
  for (std::size_t k = 0; k < n && d != nullptr; ++k, d = d->parent) {
    out[rootFirst ? n - 1 - k : k] = d;
  }
  return static_cast<int>(n);
}

int DefineCache::get_brothers(DefineTable* def, std::vector<DefineTable*>& out,
                              E_DEFINE_FAMILY_OPTION fam) {
  out.clear();
  if (def == nullptr) return 0;
  // Other roots do not count as brothers; a root gets at most itself.
  if (def->parent == nullptr) {
    if (fam == DFAM_SELF_SCALAR_BROTHERS) out.push_back(def);
    return static_cast<int>(out.size());
  }
  for (DefineTable* c : def->parent->children) {
    if (c == nullptr) continue;
    bool value = c->reality != 0;
    bool scalar = value && c->ownLevelCount() == 0;
    bool take = false;
    if (fam == DFAM_VALUE_BROTHERS) take = value;
    else if (fam == DFAM_SCALAR_BROTHERS) take = scalar;
    else if (fam == DFAM_SELF_SCALAR_BROTHERS) take = c->id == def->id || scalar;
    if (take) out.push_back(c);
  }
  return static_cast<int>(out.size());
}

// ---- Groups -------------------------------------------------------------------------------------

DefineGroup* DefineCache::findGroup(const char* name, int type) {
  // Groups of one name may differ in type, so the whole range of that name is searched.
  auto range = groups.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->type == type) return it->second.get();
  }
  return nullptr;
}

// The result depends on the case. In an empty cache, a first call with 3 definitions returns 1,
// the number of groups; a second with 2 more for the same name and type returns 5, the size of the
// group. Repeated definitions are not filtered out.
int DefineCache::setDefGroup(const char* name, int type, std::vector<DefineTable*>& defs) {
  if (name == nullptr) return 0;
  if (DefineGroup* g = findGroup(name, type)) {
    g->defs.insert(g->defs.end(), defs.begin(), defs.end());
    return static_cast<int>(g->defs.size());
  }
  auto g = std::make_unique<DefineGroup>();
  g->type = type;
  g->defs = defs;
  groups.emplace(name, std::move(g));  // after the groups of the same name
  return static_cast<int>(groups.size());
}

int DefineCache::getDefGroup(const char* name, int type, std::vector<DefineTable*>& out) {
  if (name == nullptr) return 0;
  DefineGroup* g = findGroup(name, type);
  if (g == nullptr) return 0;
  out = g->defs;
  return static_cast<int>(out.size());
}

int DefineCache::getGroupNameByType(int type, std::vector<const char*>& names) {
  names.clear();
  for (const auto& [name, group] : groups) {
    // The pointers refer to the map's own keys and are valid while those groups remain in the
    // cache.
    if (group->type == type) names.push_back(name.c_str());
  }
  return static_cast<int>(names.size());
}

// ---- Erase and recovery -------------------------------------------------------------------------

bool DefineCache::erase_from_vector(std::vector<DefineTable*>& list, DefineTable* def) {
  if (def == nullptr) return false;
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Compares ids and reads each element up to the match, so the listed definitions must still be
    // alive.
    if (*it != nullptr && (*it)->id == def->id) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

// The seen set keeps a definition reached twice, for example by its own path and through its
// parent, from being listed and later deleted twice.
static void collectSubtree(DefineTable* def, std::vector<DefineTable*>& out,
                           std::unordered_set<DefineTable*>& seen) {
  if (def == nullptr || !seen.insert(def).second) return;
  out.push_back(def);
  for (DefineTable* c : def->children) collectSubtree(c, out, seen);
}

// Removes every definition with exactly this path together with its members, and every link to
// them: the parent's child list or the roots, both hash tables and the groups.
int DefineCache::erase(const char* path) {
  if (nameTable.collect(path, 0) == 0) return 0;
  const std::vector<DefineTable*> matched = nameTable.candidates;  // newest first
  int result = 0;
  std::vector<DefineTable*> doomed;
  std::unordered_set<DefineTable*> seen;
  for (DefineTable* d : matched) {
    bool removed = d->parent != nullptr ? erase_from_vector(d->parent->children, d)
                                        : erase_from_vector(roots, d);
    // With several matches, the result tells whether the newest one was unlinked.
    if (d == matched.front()) result = removed ? 1 : 0;
    collectSubtree(d, doomed, seen);
  }
  // Members whose structure was missing may also stand among the roots.
  std::erase_if(roots, [&](DefineTable* r) { return seen.count(r) != 0; });
  for (auto& entry : groups) {
    // A group emptied this way stays registered under its name.
    std::erase_if(entry.second->defs, [&](DefineTable* g) { return seen.count(g) != 0; });
  }
  // The links must be gone before anything is deleted, because lookups read the path through the
  // table entries.
  for (DefineTable* d : doomed) {
    nameTable.remove(d);
    idTable.remove(d);
  }
  // The list may still point to definitions about to be deleted.
  nameTable.candidates.clear();
  for (DefineTable* d : doomed) {
    // Members are deleted by this loop themselves, so deleting a structure must not free its
    // children.
    delete d;
    // Counts definitions, not calls: erasing a structure with two plain members adds 3.
    ++changeCount;
  }
  return result;
}

void resumeDefTable(DefineTable* def) {
  if (def == nullptr) return;
  for (DefineTable* c : def->children) resumeDefTable(c);
  zeldef::freeText(def->tempUnit);
}

// The counter restarts after the temporary units of every definition reachable from the roots have
// been freed.
void DefineCache::resumeException() {
  for (DefineTable* r : roots) resumeDefTable(r);
  tempUnitCounter = 0;
}
