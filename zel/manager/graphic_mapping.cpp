// Graphic sets, elements and the search of elements by definition and sequence number.
#include "zel/manager/graphic_mapping.h"

#include <algorithm>

// Keeps a table of column sets and a table of elements that refer to a set by its index, and
// searches the elements by their column values. Sets come first: addVal copies the column count of
// an existing set, and searchGID picks matching columns before getGIDfromSequence scans the
// elements. CacheGraphicSetGroup holds just an index and a mapping pointer, so its calls go back
// through getFix and addVal. Lookups report a bad index by null, false or a negative number.
int UtGraphicMapping::addFix(int n) {
  UtGraphicFixData fix;
  if (n > 0) {
    fix.count = static_cast<short>(std::min(n, 0x7fff));
    fix.columns.assign(static_cast<std::size_t>(fix.count), UtGraphicColumn{});
  }
  fixes_.push_back(std::move(fix));
  return static_cast<int>(fixes_.size()) - 1;
}

int UtGraphicMapping::addFix(const std::vector<int>& defIds) {
  const int index = addFix(static_cast<int>(defIds.size()));
  UtGraphicFixData& fix = fixes_[static_cast<std::size_t>(index)];
  // Bounded by the columns, not the list: addFix(int) caps a set at 32767 columns, the range of
  // the short count, and ids past that are dropped.
  for (std::size_t i = 0; i < fix.columns.size(); ++i) fix.columns[i].defId = defIds[i];
  return index;
}

int UtGraphicMapping::addFix(const std::vector<int>& defIds, const std::vector<int>& records) {
  const int index = addFix(defIds);
  // With lists of different length the set is still added, but its columns keep the default record
  // -9.
  if (defIds.size() == records.size()) {
    UtGraphicFixData& fix = fixes_[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < fix.columns.size(); ++i) fix.columns[i].record = records[i];
  }
  return index;
}

// The pointer goes into a vector, so a later addFix may move the sets and leave it dangling.
UtGraphicFixData* UtGraphicMapping::getFix(int index) {
  if (index < 0 || index >= fixSize()) return nullptr;
  return &fixes_[static_cast<std::size_t>(index)];
}

bool UtGraphicMapping::getFix(int index, UtGraphicFixData& out) {
  UtGraphicFixData* fix = getFix(index);
  if (fix == nullptr) return false;
  out = *fix;
  return true;
}

int UtGraphicMapping::addVal(int fixIndex) {
  UtGraphicFixData* fix = getFix(fixIndex);
  if (fix == nullptr) return -1;
  UtGraphicValData val = template_;
  val.fix = fixIndex;
  val.count = fix->count;
  // -1 marks a column without a value; the search skips it.
  val.values.assign(static_cast<std::size_t>(std::max<short>(fix->count, 0)), -1);
  vals_.push_back(val);
  return valSize() - 1;
}

UtGraphicValData* UtGraphicMapping::getVal(int gid) {
  if (gid < 0 || gid >= valSize()) return nullptr;
  return &vals_.at(gid);
}

bool UtGraphicMapping::getVal(int gid, UtGraphicValData& out) {
  UtGraphicValData* val = getVal(gid);
  if (val == nullptr) return false;
  out = *val;
  return true;
}

int UtGraphicMapping::contentFixSize(int gid) {
  UtGraphicValData* val = getVal(gid);
  if (val == nullptr) return -1;
  UtGraphicFixData* fix = getFix(val->fix);
  if (fix == nullptr) return -2;
  return fix->count;
}

// Both lookups come before the first copy, so a failure leaves fix and val untouched.
bool UtGraphicMapping::getData(int gid, UtGraphicFixData& fix, UtGraphicValData& val) {
  UtGraphicValData* v = getVal(gid);
  if (v == nullptr) return false;
  UtGraphicFixData* f = getFix(v->fix);
  if (f == nullptr) return false;
  fix = *f;
  val = *v;
  return true;
}

bool UtGraphicMapping::getGIDfromSequence(int fixIndex, int column, const std::vector<unsigned int>& sequences,
                                          std::vector<int>& gids) {
  bool found = false;
  for (int gid = 0; gid < valSize(); ++gid) {
    const UtGraphicValData& val = vals_.at(gid);
    if (val.fix != fixIndex || column < 0 || column >= val.count ||
        static_cast<std::size_t>(column) >= val.values.size())
      continue;
    const int v = val.values[static_cast<std::size_t>(column)];
    // Must precede the cast: -1 would become 4294967295 and could match a sequence number.
    if (v < 0) continue;
    if (std::find(sequences.begin(), sequences.end(), static_cast<unsigned int>(v)) != sequences.end()) {
      gids.push_back(gid);
      found = true;
    }
  }
  return found;
}

// Hits are appended to gids, and the result counts what the caller left in it too, except on the
// early return of 0. An element can be listed twice when two columns of its set match.
int UtGraphicMapping::searchGID(int defId, const std::vector<unsigned int>& sequences, int record,
                                std::vector<int>& gids) {
  if (fixes_.empty() || valSize() == 0 || sequences.empty()) return 0;
  for (int f = 0; f < fixSize(); ++f) {
    const UtGraphicFixData& fix = fixes_[static_cast<std::size_t>(f)];
    for (std::size_t j = 0; j < fix.columns.size(); ++j) {
      const UtGraphicColumn& c = fix.columns[j];
      if (c.defId != defId) continue;
      // A record below -1 accepts any column, and a column with record 0 fits any record. Asked
      // for record 3, columns with 0 or 3 match, while one left at -9 does not.
      if (record < -1 || c.record == 0 || c.record == record)
        getGIDfromSequence(f, static_cast<int>(j), sequences, gids);
    }
  }
  return static_cast<int>(gids.size());
}

// Numbering restarts at 0, so an old index or GID may later name a different set or element.
void UtGraphicMapping::clear() {
  fixes_.clear();
  vals_.clear();
}

// Overwrites the relation of every column, including those set by setGraphicRelation.
bool CacheGraphicSetGroup::setGraphicStatus(int status) {
  UtGraphicFixData* fix = mapping_ != nullptr ? mapping_->getFix(fix_) : nullptr;
  if (fix == nullptr) return false;
  for (UtGraphicColumn& c : fix->columns) c.relation = status;
  return true;
}

bool CacheGraphicSetGroup::setGraphicRelation(int column, int relation) {
  UtGraphicFixData* fix = mapping_ != nullptr ? mapping_->getFix(fix_) : nullptr;
  if (fix == nullptr || column < 0 || static_cast<std::size_t>(column) >= fix->columns.size()) return false;
  fix->columns[static_cast<std::size_t>(column)].relation = relation;
  return true;
}

int CacheGraphicSetGroup::getGID(const std::vector<int>& values) {
  if (mapping_ == nullptr) return -1;
  const int gid = mapping_->addVal(fix_);
  if (gid < 0) return gid;
  UtGraphicValData* val = mapping_->getVal(gid);
  // For a set of three columns, {5, 7} is stored as 5, 7, -1; surplus values are ignored.
  for (std::size_t i = 0; i < val->values.size(); ++i) val->values[i] = i < values.size() ? values[i] : -1;
  return gid;
}
