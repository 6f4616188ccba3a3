// Step machines over the mirror tree that visit every element of nested structure arrays in text
// order. The input circulator is steered step by step by its caller (the order of reading values);
// the output circulator chooses each step itself and announces it (the order of writing values),
// including when the elements of an innermost row are due.
#pragma once

#include <vector>

#include "zel/structure/structure_iterator.h"

namespace CacheUtilCore {

enum E_STRUCT_CACHE_OP_DIRECTION : int {
  StructCacheOpEnd = -9,            // no current node
  StructCacheOpBrotherAt = 10,      // brother at the parent's child index (wrapping to the first)
  StructCacheOpNextBrother = 20,    // next brother
  StructCacheOpDown = 30,           // one array level inwards, or into the first child at level 0
  StructCacheOpChild = 31,          // into the first child
  StructCacheOpArrayDown = 32,      // one array level inwards
  StructCacheOpUp = 40,             // one array level outwards, or up to the parent at the outermost
  StructCacheOpParent = 41,         // up to the parent
  StructCacheOpArrayUp = 42,        // one array level outwards, or to the next brother at the outermost
  StructCacheOpData = 50            // the elements of the current innermost row are due
};

class StructureCacheInputCirculator : public StructureCacheIterator {
 public:
  StructureCacheInputCirculator() = default;
  explicit StructureCacheInputCirculator(StructureCacheComponent* component);
  StructureCacheInputCirculator(const StructureCacheInputCirculator&) = delete;
  StructureCacheInputCirculator& operator=(const StructureCacheInputCirculator&) = delete;
  ~StructureCacheInputCirculator() override { delete tree_; }

  // Resets every node and makes the top node current.
  void First() override;
  // One brother step for a node without own array levels; otherwise no step.
  void Next() override;
  bool IsDone() override { return current_ != nullptr; }
  StructureCacheComponent* CurrentItem() override { return current_ ? current_->component() : nullptr; }
  virtual StructureCacheInterface* struct_down();
  virtual StructureCacheInterface* struct_up();
  virtual bool array_down();
  virtual bool array_up();

  void First(StructureCacheComponent* component);
  // Loads the given indices into the top node's counters, outermost first.
  void First(StructureCacheComponent* component, const std::vector<unsigned>& index);
  // One step by its code; a step whose target does not exist leaves the current node.
  void Next(E_STRUCT_CACHE_OP_DIRECTION direction);
  StructureCacheInterface* Current() const { return current_; }
  bool isNumber() const;
  bool isCharacter() const;

 private:
  StructureCacheInterface* tree_ = nullptr;
  StructureCacheInterface* current_ = nullptr;
};

class StructureCacheOutputCirculator : public StructureCacheIterator {
 public:
  StructureCacheOutputCirculator() = default;
  StructureCacheOutputCirculator(const StructureCacheOutputCirculator&) = delete;
  StructureCacheOutputCirculator& operator=(const StructureCacheOutputCirculator&) = delete;
  ~StructureCacheOutputCirculator() override { delete tree_; }

  void First() override;
  // One step of the writing order; nextDirection() then tells which step was taken.
  void Next() override;
  bool IsDone() override { return current_ != nullptr; }
  StructureCacheComponent* CurrentItem() override { return current_ ? current_->component() : nullptr; }
  void topCountup();
  bool topAccess() const { return topVisited_ < topCount_; }
  bool struct_down();
  bool struct_up();
  bool array_down();
  bool array_up(bool full);

  void First(StructureCacheComponent* component, int slot);
  void First(StructureCacheComponent* component, const std::vector<unsigned>& index, int slot);
  StructureCacheInterface* Current() const { return current_; }
  int nextDirection() const { return direction_; }
  // 0: next element of the row; 1: the parent's child index moved on; -1: no current node.
  int nextData();
  // A node without children at its innermost array level.
  bool ready() const;
  unsigned sizeCurrent(const std::vector<unsigned>& index);
  // Length of the row that the counter at the current array level walks; 0 on failure.
  unsigned sizeCalc();
  unsigned sizeGet() const { return rowSize_; }
  bool sizeCheck() const;
  bool getData(CoreCacheDataInfo& info);
  bool getIndex(std::vector<unsigned>& index);

 private:
  void start(StructureCacheComponent* component, int slot);
  int counterAt(unsigned short level) const;
  void enter(StructureCacheInterface* node);
  void moveOn();
  void announceElement();

  StructureCacheComponent* component_ = nullptr;
  StructureCacheInterface* tree_ = nullptr;
  StructureCacheInterface* current_ = nullptr;
  int direction_ = StructCacheOpEnd;
  int slot_ = 0;
  unsigned topVisited_ = 0;
  unsigned topCount_ = 0;
  unsigned rowSize_ = 0;
  unsigned short topLimit_ = 0;  // own levels of the top node that the walk steps through
  short pendingBrother_ = 0;
  bool pendingData_ = false;
};

}  // namespace CacheUtilCore
