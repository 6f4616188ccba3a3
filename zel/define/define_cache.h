// The definition section of one open data file in memory: owns every definition, keeps the roots in
// loading order, finds definitions by path (three match modes) and by id through two chained hash
// tables, answers family questions of the definition tree and keeps the named ID and KEY groups.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zel/define/define_table.h"
#include "zel/define/function_option.h"
#include "zel/define/path_hint.h"
#include "zel/util/text_memo.h"

class DefineSetTable;
struct CACHE_EVENT_DATA;

// Chained hash table of definitions, keyed by path (name table) or by id (id table). New entries go
// to the head of their chain, so a chain lists newer entries first. An entry of the name table is
// found by its definition's own path: a definition leaves the table before it goes.
class DefineHashTable {
 public:
  struct Entry {
    int id;
    DefineTable* def;
    Entry* next;
  };

  explicit DefineHashTable(short hashMode);
  ~DefineHashTable();
  DefineHashTable(const DefineHashTable&) = delete;
  DefineHashTable& operator=(const DefineHashTable&) = delete;

  void insertByPath(DefineTable* def);
  void insertById(DefineTable* def);
  // Fills candidates with every entry matching the path under the mode, newest first.
  int collect(const char* path, int mode);
  // The chain a path's lookups walk under every match mode (the hash leaves brackets out), newest first.
  const Entry* chain(const char* path) const { return buckets[bucketOf(path)]; }
  DefineTable* findId(int id) const;
  // Removes the entries of def; returns how many were removed.
  int remove(const DefineTable* def);
  // Every definition in the table (each once per entry).
  void allDefs(std::vector<DefineTable*>& out) const;
  // Releases every entry; the definitions stay.
  void releaseEntries();

  short hashMode;
  short defaultMatch = 0;
  int bucketCount = 2039;
  int entryCount = 0;
  std::vector<Entry*> buckets;
  std::vector<DefineTable*> candidates;
  // Goes up with every entry added or removed, so that lookups remembered from before are dropped.
  unsigned long generation = 0;

 private:
  std::size_t bucketOf(const char* path) const;
  std::size_t bucketOf(int id) const;
  std::size_t bucketOf(const DefineTable& def) const;
  void grow(bool byPath);
};

// One named group of definitions (10 an ID group, 12 a KEY group).
struct DefineGroup {
  int type = 0;
  std::vector<DefineTable*> defs;
};

// The reader's trees of data items, built from the definitions of one cache (see entity_tree.h).
struct EntityTreeStore;

class DefineCache {
 public:
  DefineCache();
  ~DefineCache();
  DefineCache(const DefineCache&) = delete;
  DefineCache& operator=(const DefineCache&) = delete;

  // Filters.
  bool option(DefineTable* def, E_FUNCTION_OPTION opt);
  bool selcondmask(DefineTable* def, E_FUNCTION_OPTION opt);

  // Lookups by path.
  int get_def(const char* path, DefineTable** out, E_FUNCTION_OPTION opt);
  // The same lookup, answered by hint where it holds for path; a definition found is kept in it.
  // The answer of a hint that holds is inline: a Location read in every record asks it each time.
  int get_def(const char* path, DefineTable** out, E_FUNCTION_OPTION opt, PathHint* hint) {
    if (hint != nullptr && holds(*hint, path, opt)) {
      *out = hint->def;
      return 1;
    }
    return lookUpForHint(path, out, opt, hint);
  }
  // Whether hint answers for path and opt: found by these definitions, unchanged since, for the
  // same path text and option.
  bool holds(const PathHint& hint, const char* path, E_FUNCTION_OPTION opt) const {
    return path != nullptr && holds(hint, std::string_view(path), opt);
  }
  bool holds(const PathHint& hint, std::string_view path, E_FUNCTION_OPTION opt) const {
    return hint.def != nullptr && hint.source == serial_ && hint.generation == nameTable.generation &&
           hint.option == opt && hint.mode == matchMode(opt) && sameText(hint.path, path);
  }
  int get_def(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  // What four lookups of path give, from one walk of its chain: `held` the definition an object of
  // path is made of (the first of get_def(path, list, any definition, default match) that has
  // values), `value` get_def(path, value holders, trailing brackets ignored), `user` get_def(path,
  // user structure types, exact match), `defined` get_def(path, any definition, default match).
  // Null where none.
  struct ItemDefs {
    DefineTable* held = nullptr;
    DefineTable* value = nullptr;
    DefineTable* user = nullptr;
    DefineTable* defined = nullptr;
  };
  ItemDefs item_defs(const char* path);
  DefineTable* find(const char* path, int prefer, E_FUNCTION_OPTION opt);
  int get_child(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int get_family(const char* path, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int get_all(std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int recursive_family(DefineTable* def, std::vector<DefineTable*>& out, E_FUNCTION_OPTION opt);
  int getDefFromPath(DefineTable* base, const char* name, DefineTable** out);

  // Lookups by id.
  int get_def(int id, DefineTable** out);
  int get_def(unsigned int id, DefineTable** out);

  // Family.
  int get_parent(DefineTable* def, DefineTable** out, E_DEFINE_FAMILY_OPTION fam);
  int get_parent(const char* path, DefineTable** out, E_DEFINE_FAMILY_OPTION fam);
  int get_parent(unsigned int id, DefineTable** out, E_DEFINE_FAMILY_OPTION fam);
  int get_parent(DefineTable* def, std::vector<DefineTable*>& out, E_DEFINE_FAMILY_OPTION fam);
  int get_parent(const char* path, std::vector<DefineTable*>& out, E_DEFINE_FAMILY_OPTION fam);
  int get_parent(unsigned int id, std::vector<DefineTable*>& out, E_DEFINE_FAMILY_OPTION fam);
  int get_pedigree(DefineTable* def, std::vector<DefineTable*>& out, bool rootFirst, bool withSelf);
  int get_brothers(DefineTable* def, std::vector<DefineTable*>& out, E_DEFINE_FAMILY_OPTION fam);

  // Groups.
  int setDefGroup(const char* name, int type, std::vector<DefineTable*>& defs);
  int getDefGroup(const char* name, int type, std::vector<DefineTable*>& out);
  int getGroupNameByType(int type, std::vector<const char*>& names);

  // Other operations.
  void clear();
  int erase(const char* path);
  static bool erase_from_vector(std::vector<DefineTable*>& list, DefineTable* def);
  void resumeException();
  void event(CACHE_EVENT_DATA& ev);

  // Loading.
  int push_backs(std::vector<DefineSetTable>& rows, std::vector<DefineTable*>& out);
  int push_tbl(std::vector<DefineTable*>& list);
  static bool bad(DefineSetTable& row);
  static int reality(E_DATA_TYPE type);
  void namecmp(unsigned int n);
  void adimcmp(unsigned int n);
  void slvlcmp(unsigned int n);

  std::vector<DefineTable*> roots;
  DefineHashTable nameTable;
  DefineHashTable idTable;
  std::multimap<std::string, std::unique_ptr<DefineGroup>> groups;
  unsigned int maxNameLength = 0;
  unsigned int maxArrayDepth = 0;
  unsigned int maxStructLevel = 0;
  int nextOrder = 0;
  int changeCount = 0;
  short tempUnitCounter = 0;
  // The reader's trees of data items, kept from one parse to the next while these definitions hold.
  std::shared_ptr<EntityTreeStore> entityTrees;

 private:
  // Single-definition lookups by path, as given: a program that reads or writes the values of the
  // same items record after record (every member of every particle) finds their definitions
  // without matching the path against the declared ones again. A hit holds while the table is of
  // its generation; the memo is emptied when it fills.
  struct PathHit {
    E_FUNCTION_OPTION opt = 0;
    int mode = 0;
    unsigned long generation = 0;
    DefineTable* def = nullptr;
  };
  TextMemo<PathHit> pathHits_;
  // Tells these definitions from every other, in hints kept by callers.
  const unsigned long long serial_;

 private:
  // Whether two texts are the same; one of 8 to 16 bytes (most paths) is compared as two words.
  static bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() < 8 || a.size() > 16) return a == b;
    std::uint64_t head[2], tail[2];
    std::memcpy(&head[0], a.data(), 8);
    std::memcpy(&head[1], b.data(), 8);
    std::memcpy(&tail[0], a.data() + a.size() - 8, 8);
    std::memcpy(&tail[1], b.data() + b.size() - 8, 8);
    return head[0] == head[1] && tail[0] == tail[1];
  }
  int matchMode(E_FUNCTION_OPTION opt) const {
    switch (opt & FOPT_MATCH_MASK) {
      case FOPT_MATCH_DEFAULT: return nameTable.defaultMatch;
      case FOPT_MATCH_NOBRACKET: return 1;
      case FOPT_MATCH_TRAILING: return 2;
      default: return 0;
    }
  }
  int lookUpForHint(const char* path, DefineTable** out, E_FUNCTION_OPTION opt, PathHint* hint);
  void releaseAll();
  DefineGroup* findGroup(const char* name, int type);
};

// Drops the temporary unit of def and of all its descendants; ignores null.
void resumeDefTable(DefineTable* def);
