// Graphic sets and elements: a set is a row of columns (record, definition id, relation); an element
// (GID = its position) belongs to one set and holds one value per column. Sets and elements are
// only appended; GIDs stay valid until clear.
#pragma once

#include <memory>
#include <vector>

struct UtGraphicColumn {
  int record = -9;
  int defId = -1;
  int relation = -1;
};

// Special column codes.
constexpr int GRAPHIC_FIELD_X = -100;
constexpr int GRAPHIC_FIELD_Y = -101;
constexpr int GRAPHIC_FIELD_Z = -102;
constexpr int GRAPHIC_VECTOR_X = -110;
constexpr int GRAPHIC_VECTOR_Y = -111;
constexpr int GRAPHIC_VECTOR_Z = -112;
constexpr int GRAPHIC_UNSTRUCT_MESH = -210;

struct UtGraphicFixData {
  short level = 0;
  short count = 0;
  std::vector<UtGraphicColumn> columns;
};

struct UtGraphicValData {
  short count = 0;
  int fix = -1;
  std::vector<int> values;
};

// Elements in blocks of 1024; an access outside the count throws the index as an int.
template <class T>
class UtilGraphicVector {
 public:
  static constexpr std::size_t kBlock = 1024;
  virtual ~UtilGraphicVector() = default;

  std::size_t size() const { return count_; }
  T& at(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= count_) throw i;
    return (*blocks_[static_cast<std::size_t>(i) / kBlock])[static_cast<std::size_t>(i) % kBlock];
  }
  void push_back(const T& value) {
    const std::size_t b = count_ / kBlock;
    if (b == blocks_.size()) {
      if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() + 8);
      blocks_.push_back(std::make_unique<std::vector<T>>());
    }
    std::vector<T>& block = *blocks_[b];
    if (block.size() == block.capacity()) block.reserve(std::min(kBlock, block.size() + step()));
    block.push_back(value);
    ++count_;
  }
  void clear() {
    blocks_.clear();
    count_ = 0;
  }

 private:
  std::size_t step() const { return count_ < 9 ? 8 : count_ < 257 ? 256 : kBlock; }

  std::vector<std::unique_ptr<std::vector<T>>> blocks_;
  std::size_t count_ = 0;
};

class UtGraphicMapping {
 public:
  int addFix(int n);
  int addFix(const std::vector<int>& defIds);
  int addFix(const std::vector<int>& defIds, const std::vector<int>& records);
  int fixSize() const { return static_cast<int>(fixes_.size()); }
  UtGraphicFixData* getFix(int index);
  bool getFix(int index, UtGraphicFixData& out);

  int addVal(int fixIndex);
  int valSize() const { return static_cast<int>(vals_.size()); }
  UtGraphicValData* getVal(int gid);
  bool getVal(int gid, UtGraphicValData& out);
  int contentFixSize(int gid);
  int contentValSize(int gid) { return contentFixSize(gid); }
  bool getData(int gid, UtGraphicFixData& fix, UtGraphicValData& val);

  int searchGID(int defId, const std::vector<unsigned int>& sequences, int record, std::vector<int>& gids);
  bool getGIDfromSequence(int fixIndex, int column, const std::vector<unsigned int>& sequences,
                          std::vector<int>& gids);
  void clear();

 private:
  std::vector<UtGraphicFixData> fixes_;
  UtilGraphicVector<UtGraphicValData> vals_;
  UtGraphicValData template_;
};

// A caller's handle on one set; not valid after the mapping is cleared.
class CacheGraphicSetGroup {
 public:
  CacheGraphicSetGroup() = default;
  CacheGraphicSetGroup(int fixIndex, UtGraphicMapping* mapping) : fix_(fixIndex), mapping_(mapping) {}
  void initialize(int fixIndex, UtGraphicMapping* mapping) {
    fix_ = fixIndex;
    mapping_ = mapping;
  }
  bool setGraphicStatus(int status);
  bool setGraphicRelation(int column, int relation);
  // A new element of the set, values from the list (-1 past its end); its GID or a negative number.
  int getGID(const std::vector<int>& values);
  int fixIndex() const { return fix_; }

 private:
  int fix_ = -1;
  UtGraphicMapping* mapping_ = nullptr;
};
