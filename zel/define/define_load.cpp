// Loading a batch of definition rows: numbering, path parts, attributes, units and specs of each
// definition, then parents from the sorted paths, hash-table entries and links into the tree.
#include <algorithm>
#include <memory>
#include <string>

#include "zel/define/define_cache.h"
#include "zel/define/define_order.h"
#include "zel/define/define_set_table.h"
#include "zel/define/define_text.h"
#include "zel/util/name_path.h"

using zeldef::copyText;

// A bad row is left out alone and the rest of the batch still loads. The type code is checked here
// because a row may carry any int.
bool DefineCache::bad(DefineSetTable& row) {
  return row.path.empty() || !fcmgr_good_datatype(row.type) || row.typeName.empty();
}

// Gives 1 for type codes 2 to 15 and for structures, else 0. comp_name sorts on it, so a value
// holder comes before another definition of the same path.
int DefineCache::reality(E_DATA_TYPE type) {
  return ((type >= 2 && type <= 15) || type == E_TYPE_STRUCT) ? 1 : 0;
}

void DefineCache::namecmp(unsigned int n) { maxNameLength = std::max(maxNameLength, n); }
void DefineCache::adimcmp(unsigned int n) { maxArrayDepth = std::max(maxArrayDepth, n); }
void DefineCache::slvlcmp(unsigned int n) { maxStructLevel = std::max(maxStructLevel, n); }

int DefineCache::push_backs(std::vector<DefineSetTable>& rows, std::vector<DefineTable*>& out) {
  out.clear();
  // The new definitions stay owned here until the whole batch is read, so the early return below
  // frees them all.
  std::vector<std::unique_ptr<DefineTable>> made;
  for (DefineSetTable& row : rows) {
    if (bad(row)) continue;
    auto d = std::make_unique<DefineTable>();
    d->initialize();
    namecmp(static_cast<unsigned>(row.path.size()));
    // Ids run in step with the order: the first row of an empty cache gets order 0 and id 1001. Id
    // 0 is thus free to mean "no parent".
    d->id = 1001 + nextOrder;
    d->order = static_cast<unsigned>(nextOrder);
    d->topId = d->id;
    d->parentId = 0;
    // A kept row's shape stands for a read of its path while the row holds the path it was made from.
    const DefinePathShape* shape = row.shape != nullptr && row.shape->path == row.path ? row.shape.get() : nullptr;
    int level = shape != nullptr ? shape->structLevel : futl_get_struct_level(row.path.c_str());
    int depth = shape != nullptr ? shape->arrayDepth : futl_count_all_array_bracket(row.path.c_str());
    if (depth < 0 || level > 0xfffe || depth > 0xffff) return 0;  // nothing of the batch enters
    d->structLevel = static_cast<unsigned short>(level);
    d->arrayDepth = static_cast<unsigned short>(depth);
    adimcmp(d->arrayDepth);
    slvlcmp(d->structLevel);
    d->type = static_cast<E_DATA_TYPE>(row.type);
    d->reality = reality(d->type);
    d->path = copyText(row.path.c_str());
    d->typeName = copyText(row.typeName.c_str());
    d->parts = shape != nullptr ? copyDefineParts(shape->parts, d->structLevel) : makeDefineParts(d->path, d->structLevel);
    if (shape != nullptr) {
      d->nameHash = shape->nameHash;
      d->nameHashed = true;
    }

    d->editSattr(row);  // copies the string attributes
    d->flagCount = static_cast<unsigned short>(std::min<std::size_t>(row.flags.size(), 4));
    for (unsigned k = 0; k < d->flagCount; ++k) d->flags[k] = row.flags[k];
    d->setHelp(row.help);
    d->setDefaultUnit(row.units);
    if (!row.unitDim.empty()) {
      d->createUnitDim();
      // At most nine values are taken. With seven given, dimension[7] and dimension[8] keep the
      // zero from createUnitDim.
      if (row.unitDim.size() > 9) row.unitDim.resize(9);
      for (std::size_t k = 0; k < row.unitDim.size(); ++k) d->dimension[k] = row.unitDim[k];
    }
    // Must follow the making of parts: the specs are taken only when their number equals the
    // levels of the last path part.
    if (!row.arraySpecs.empty()) d->copySpecAsize(row.arraySpecs);
    // Advances for accepted rows only, so a skipped row leaves no gap in ids or order.
    ++nextOrder;
    made.push_back(std::move(d));
  }
  for (auto& d : made) out.push_back(d.release());
  if (out.empty()) return 0;
  return push_tbl(out);
}

// Expects maxStructLevel to cover the level of every listed definition, since it sizes the table
// indexed by level. The list is sorted by path to find parents, then put back in loading order.
int DefineCache::push_tbl(std::vector<DefineTable*>& list) {
  if (list.empty()) return 0;
  std::vector<int> levelIds(maxStructLevel + 1u, 0);
  std::stable_sort(list.begin(), list.end(), _CacheManager_::comp_name);

  int topId = list.front()->id;
  for (DefineTable* r : list) {
    if (r->structLevel == 0 && r->reality > 0) {
      topId = r->id;
    } else {
      r->topId = topId;
    }
    if (r->type == E_TYPE_STRUCT && r->reality > 0) {
      // Fills the deeper slots too, so none keeps a structure of an earlier branch. With a (1001,
      // level 0) and a.b (1002, level 1), the slots become 1001, 1002, and a.b.c at level 2 takes
      // levelIds[1], 1002.
      for (unsigned k = r->structLevel; k <= maxStructLevel; ++k) levelIds[k] = r->id;
    }
    if (r->structLevel > 0) r->parentId = levelIds[r->structLevel - 1u];
  }

  std::stable_sort(list.begin(), list.end(), _CacheManager_::comp_order);

  // All ids enter the table before the linking below, because a child may have been loaded ahead
  // of its parent.
  for (DefineTable* r : list) {
    r->tempCounter = &tempUnitCounter;
    nameTable.insertByPath(r);
    idTable.insertById(r);
    ++changeCount;
  }

  DefineTable* lastParent = nullptr;
  for (DefineTable* r : list) {
    if (r->parentId == 0) {
      roots.push_back(r);
      continue;
    }
    DefineTable* p = (lastParent != nullptr && lastParent->id == r->parentId)
                         ? lastParent
                         : idTable.findId(r->parentId);
    if (p != nullptr && p->type == E_TYPE_STRUCT) {
      r->parent = p;
      p->children.push_back(r);
      lastParent = p;
    } else {
      roots.push_back(r);
    }
  }
  // The size of the whole name table, not of this batch.
  return nameTable.entryCount;
}
