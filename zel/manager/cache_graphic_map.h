// Graphic map of an open file: links graphic element numbers (GIDs) to the data they show. From a GID
// it rebuilds the full data paths, with subscripts, of the elements it stands for; from a definition
// and a list of flat sequence numbers it finds the GIDs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zel/manager/graphic_mapping.h"
#include "zel/util/recycle_string.h"

class CacheManager;
class DefineTable;

class CacheGraphicMap {
 public:
  CacheGraphicMap() = default;
  ~CacheGraphicMap() = default;
  CacheGraphicMap(const CacheGraphicMap&) = delete;
  CacheGraphicMap& operator=(const CacheGraphicMap&) = delete;

  void manager(CacheManager* owner) { owner_ = owner; }
  // A new set and a handle on it, owned by the caller.
  CacheGraphicSetGroup* define(const std::vector<int>& defIds, const std::vector<int>& records);
  void clear() { mapping_.clear(); }
  UtGraphicMapping& mapping() { return mapping_; }

  int getDataPath(int gid, std::vector<std::string>& paths, std::vector<unsigned int>& records, bool clearFirst);
  int getDataPathSingle(int gid, std::vector<std::string>& paths, std::vector<unsigned int>& records);
  int get_data_location(CacheManager* owner, int record, int defId, int sequence, std::vector<std::string>& paths);
  int get_data_location(CacheManager* owner, int defId, const std::vector<unsigned int>& index,
                        std::vector<std::string>& paths);
  int get_def_relation(CacheManager* owner, DefineTable* def, std::vector<DefineTable*>& related);
  bool get_data_index(CacheManager* owner, int record, int defId, int sequence, std::vector<unsigned int>& index);
  int getUnstructMeshPath(int record, int defId, int value, std::map<std::string, int>& found);
  int searchGID(int defId, const std::vector<unsigned int>& sequences, int record, std::vector<int>& gids) {
    return mapping_.searchGID(defId, sequences, record, gids);
  }

 private:
  // The option that reads a record's values (1 the common part, 4 the current record); false when
  // the record is neither the common part nor the owner's current record.
  bool recordOption(CacheManager* owner, int record, unsigned int& option) const;
  // A path with the first depth values of the index filled into its bracket pairs.
  const char* fill(const char* path, const std::vector<unsigned int>& index, unsigned int depth);

  UtGraphicMapping mapping_;
  CacheManager* owner_ = nullptr;
  recycle_string buffer_{32};
  std::vector<std::string> work_;
};
