// Paths of graphic elements: data columns by sequence number, related columns by index, structured
// grid subscripts and unstructured-mesh values.
#include "zel/manager/cache_graphic_map.h"

#include <algorithm>
#include <cstdio>

#include "zel/define/define_cache.h"
#include "zel/manager/cache_data_object.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/util/name_path.h"

namespace {
// Turns the gid of a graphic element into the paths of the data behind it. getDataPath descends
// through nested sets to the leaves, where getDataPathSingle handles each column by its kind: a
// grid subscript, a mesh value to search for, a sequence number, or an index taken from a related
// column. Lookups by sequence or value work for the common part or the owner's current record
// only. The paths are formed one at a time in the shared buffer_.
constexpr int kAllLevels = 0x7ffd;
}  // namespace

// The group is allocated here and not kept, so the caller takes it over. It is given a pointer to
// mapping_, so this map has to outlive it.
CacheGraphicSetGroup* CacheGraphicMap::define(const std::vector<int>& defIds, const std::vector<int>& records) {
  const int index = mapping_.addFix(defIds, records);
  if (index < 0) return nullptr;
  return new CacheGraphicSetGroup(index, &mapping_);
}

bool CacheGraphicMap::recordOption(CacheManager* owner, int record, unsigned int& option) const {
  // Record 0 or below reads the common section. A positive record is accepted only while it is the
  // current one.
  if (record <= 0) {
    option = FOPT_SECTION_COMMON;
    return true;
  }
  option = FOPT_SECTION_BOTH;
  return owner->getEventController()->currentRecord == static_cast<unsigned int>(record);
}

// Uses at most depth leading subscripts. The returned text lives in buffer_ and is overwritten by
// the next call, so callers copy it into a string at once.
const char* CacheGraphicMap::fill(const char* path, const std::vector<unsigned int>& index, unsigned int depth) {
  std::vector<unsigned int> values(index.begin(), index.begin() + std::min<std::size_t>(depth, index.size()));
  buffer_.clear();
  futl_set_array_index(path, values, kAllLevels, buffer_);
  return buffer_.get();
}

bool CacheGraphicMap::get_data_index(CacheManager* owner, int record, int defId, int sequence,
                                     std::vector<unsigned int>& index) {
  if (owner == nullptr || record < 0 || defId < 0 || sequence < 0) return false;
  unsigned int option = 0;
  if (!recordOption(owner, record, option)) return false;
  DefineTable* def = nullptr;
  if (owner->getDefineCache()->get_def(defId, &def) == 0 || def == nullptr) return false;
  CacheDataObject object;
  if (!owner->getObject(def->path, object, option, nullptr)) return false;
  return object.sequence_to_index(static_cast<unsigned int>(sequence), index);
}

int CacheGraphicMap::get_data_location(CacheManager* owner, int record, int defId, int sequence,
                                       std::vector<std::string>& paths) {
  paths.clear();
  if (owner == nullptr || record < 0 || defId < 0 || sequence < 0) return -1;
  DefineTable* def = nullptr;
  if (owner->getDefineCache()->get_def(defId, &def) == 0 || def == nullptr) return -1;
  std::vector<DefineTable*> family;
  owner->getDefineCache()->get_parent(def, family, DFAM_SELF_AND_UP);
  std::vector<unsigned int> index;
  if (!get_data_index(owner, record, defId, sequence, index)) return -1;
  for (DefineTable* d : family) {
    // Each level takes as many leading subscripts as it has dimensions: with index {2, 5}, a
    // parent of depth 1 uses the 2 and a definition of depth 2 uses both. Levels deeper than the
    // index are skipped.
    if (d->arrayDepth > index.size()) continue;
    paths.emplace_back(fill(d->path, index, d->arrayDepth));
  }
  return static_cast<int>(paths.size());
}

int CacheGraphicMap::get_def_relation(CacheManager* owner, DefineTable* def, std::vector<DefineTable*>& related) {
  related.clear();
  if (owner == nullptr || def == nullptr) return -1;
  std::vector<DefineTable*> family;
  owner->getDefineCache()->get_parent(def, family, DFAM_SELF_AND_UP);
  // Walks the family in reverse of the order get_parent gave and collects the brothers of each
  // level.
  for (auto it = family.rbegin(); it != family.rend(); ++it) {
    std::vector<DefineTable*> brothers;
    owner->getDefineCache()->get_brothers(*it, brothers, DFAM_SELF_SCALAR_BROTHERS);
    related.insert(related.end(), brothers.begin(), brothers.end());
  }
  return static_cast<int>(related.size());
}

// Adds to paths without clearing them, unlike the overload that takes a sequence number, and the
// count returned includes what was there before.
int CacheGraphicMap::get_data_location(CacheManager* owner, int defId, const std::vector<unsigned int>& index,
                                       std::vector<std::string>& paths) {
  if (owner == nullptr || defId < 0) return -1;
  DefineTable* def = nullptr;
  if (owner->getDefineCache()->get_def(defId, &def) == 0 || def == nullptr) return -1;
  std::vector<DefineTable*> related;
  if (get_def_relation(owner, def, related) < 0) return -1;
  if (index.size() < def->arrayDepth) return -1;
  for (DefineTable* d : related) {
    if (d->arrayDepth > index.size()) continue;
    paths.emplace_back(fill(d->path, index, d->arrayDepth));
  }
  return static_cast<int>(paths.size());
}

int CacheGraphicMap::getUnstructMeshPath(int record, int defId, int value, std::map<std::string, int>& found) {
  if (value < 0 || owner_ == nullptr || record < 0 || defId < 0) return -1;
  unsigned int option = 0;
  if (!recordOption(owner_, record, option)) return -1;
  DefineTable* def = nullptr;
  if (owner_->getDefineCache()->get_def(defId, &def) == 0 || def == nullptr) return -1;
  std::vector<DefineTable*> family;
  owner_->getDefineCache()->get_parent(def, family, DFAM_SELF_AND_UP);
  CacheDataObject object;
  if (!owner_->getObject(def->path, object, option, nullptr)) return -1;
  std::vector<unsigned int> index;
  // find also returns true when nothing matches, leaving index empty. The depth test below then
  // skips every array level, so only definitions without dimensions add a path.
  if (!object.find(value, index)) return -1;
  for (DefineTable* d : family) {
    if (d->arrayDepth > index.size()) continue;
    found.emplace(fill(d->path, index, d->arrayDepth), record);
  }
  return static_cast<int>(found.size());
}

int CacheGraphicMap::getDataPathSingle(int gid, std::vector<std::string>& paths, std::vector<unsigned int>& records) {
  UtGraphicFixData fix;
  UtGraphicValData val;
  if (!mapping_.getData(gid, fix, val)) return 0;
  // Several columns can lead to the same path. The map keeps each path once, with the record that
  // came first, and makes the output follow path order instead of column order.
  std::map<std::string, int> found;
  std::vector<int> grid;
  const char* gridKind = nullptr;
  int current = 0;
  const int n = static_cast<int>(fix.columns.size());
  for (int j = 0; j < n; ++j) {
    const UtGraphicColumn& column = fix.columns[static_cast<std::size_t>(j)];
    // A column without a value gets -1, which the data lookups below reject.
    const int v = static_cast<std::size_t>(j) < val.values.size() ? val.values[static_cast<std::size_t>(j)] : -1;
    current = column.record;
    if (column.defId < 0) {
      int at = -1;
      if (column.defId == GRAPHIC_FIELD_X || column.defId == GRAPHIC_VECTOR_X) {
        gridKind = column.defId == GRAPHIC_FIELD_X ? "field" : "vector";
        at = 0;
      } else if (column.defId == GRAPHIC_FIELD_Y || column.defId == GRAPHIC_VECTOR_Y) {
        at = 1;
      } else if (column.defId == GRAPHIC_FIELD_Z || column.defId == GRAPHIC_VECTOR_Z) {
        at = 2;
      }
      if (at >= 0) {
        // A set with fewer columns than the subscript asks for still keeps every subscript.
        grid.resize(std::max<std::size_t>({grid.size(), static_cast<std::size_t>(n), static_cast<std::size_t>(at) + 1}),
                    0);
        grid[static_cast<std::size_t>(at)] = v;
      }
    } else if (column.relation < 0) {
      if (column.relation == GRAPHIC_UNSTRUCT_MESH) {
        getUnstructMeshPath(column.record, column.defId, v, found);
      } else if (v >= 0) {
        std::vector<std::string> list;
        if (get_data_location(owner_, column.record, column.defId, v, list) > 0)
          for (const std::string& p : list) found.emplace(p, column.record);
      }
    } else if (column.relation < n) {
      // relation is the position of another column. That column's value is a sequence number,
      // which is turned into an index through its own definition and then applied to this column's
      // definition. The paths carry the other column's record.
      const UtGraphicColumn& other = fix.columns[static_cast<std::size_t>(column.relation)];
      const int ov = static_cast<std::size_t>(column.relation) < val.values.size()
                         ? val.values[static_cast<std::size_t>(column.relation)]
                         : -1;
      if (other.defId >= 0) {
        current = other.record;
        if (other.record >= 0 && ov >= 0) {
          std::vector<unsigned int> index;
          if (get_data_index(owner_, other.record, other.defId, ov, index)) {
            std::vector<std::string> list;
            if (get_data_location(owner_, column.defId, index, list) > 0)
              for (const std::string& p : list) found.emplace(p, other.record);
          }
        }
      }
    }
  }
  for (const auto& [path, record] : found) {
    paths.push_back(path);
    records.push_back(static_cast<unsigned int>(record));
  }
  // Grid subscripts replace the paths found so far with a single one. The grid has at least one
  // slot per column, so field X = 3, Y = 7 and one data column give {3, 7, 0} and
  // "field[3][7][0]". Its record is that of the last column handled.
  if (!grid.empty()) {
    paths.resize(1);
    records.assign(1, static_cast<unsigned int>(current));
    if (gridKind != nullptr) paths[0] = gridKind;
    char part[32];
    for (int s : grid) {
      std::snprintf(part, sizeof part, "[%d]", s);
      paths[0] += part;
    }
  }
  return static_cast<int>(paths.size());
}

int CacheGraphicMap::getDataPath(int gid, std::vector<std::string>& paths, std::vector<unsigned int>& records,
                                 bool clearFirst) {
  if (clearFirst) {
    paths.clear();
    records.clear();
  }
  UtGraphicFixData fix;
  UtGraphicValData val;
  if (!mapping_.getData(gid, fix, val)) return 0;
  if (fix.level <= 0) return getDataPathSingle(gid, paths, records);
  // Above level 0 the values are the gids of child sets. Children are called without clearing, so
  // their results add up in paths and records. A child unknown to the mapping returns 0 and does
  // not stop the others.
  for (int child : val.values)
    if (getDataPath(child, paths, records, false) < 0) return -1;
  return static_cast<int>(paths.size());
}
