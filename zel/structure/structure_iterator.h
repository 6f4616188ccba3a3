// Walks over the component tree. A walk builds a mirror tree of interface nodes, one per
// component, that carry what the walk needs: the position among the brothers and a counter per
// array level. Ancestor levels are shared through pointers to the ancestors' counters, so moving
// through a structure array never copies index vectors.
//
// Loop form: First(); while IsDone() answers true, use CurrentItem() and call Next().
#pragma once

#include <memory>
#include <vector>

#include "zel/structure/structure_component.h"

namespace CacheUtilCore {

class StructureCacheInterface {
 public:
  StructureCacheInterface() = default;
  StructureCacheInterface(const StructureCacheInterface&) = delete;
  StructureCacheInterface& operator=(const StructureCacheInterface&) = delete;
  virtual ~StructureCacheInterface() { clear(); }

  virtual int sizeBrother() const;
  virtual StructureCacheInterface* getBrother(int i) const;
  virtual int sizeChildren() const { return children_ ? static_cast<int>(children_->size()) : 0; }
  virtual StructureCacheInterface* getChild(int i) const;

  void setup(StructureCacheInterface* parent, StructureCacheComponent* component);
  // Frees counters and deletes every child node.
  void clear();
  void addChild(StructureCacheInterface* child);

  StructureCacheInterface* getParent() const { return parent_; }
  StructureCacheComponent* component() const { return component_; }
  unsigned short ownCount() const;
  unsigned short fullCount() const;

  // Array level: 0 the innermost own level; ownCount() is outside the own levels.
  unsigned short arrayLevel() const { return level_; }
  void setArrayLevel(unsigned short level) { level_ = level; }
  // Counter of level k (0 innermost); null past the full count.
  int* levelCounter(unsigned k) const { return k < levels_.size() ? levels_[k] : nullptr; }
  // The element position from the counters, outermost level first.
  const std::vector<unsigned>& index();

  int childIndex() const { return childIndex_; }
  void childIndexInit() { childIndex_ = 0; }
  int childIndexIncrease() { return ++childIndex_; }
  bool childIndex(unsigned i);
  int parentIndex() const;
  bool parentIndex(unsigned i);
  void parentIndexInit();
  unsigned parentIndexIncrease();
  void increaseIndex(bool full);
  void clearIndex(bool all);
  void reset();
  void resetChildren() {}

 private:
  bool hasParentComponent() const { return component_ && component_->getParent(); }

  StructureCacheInterface* parent_ = nullptr;
  std::unique_ptr<std::vector<StructureCacheInterface*>> children_;
  StructureCacheComponent* component_ = nullptr;
  unsigned short level_ = 0;
  std::vector<int> counters_;
  std::vector<int*> levels_;
  std::vector<unsigned> index_;
  int childIndex_ = 0;
};

// Mirror tree of component and everything below it, children in child order; null for null.
StructureCacheInterface* BuildInterface(StructureCacheComponent* component, StructureCacheInterface* parent,
                                        bool forOutput);

class StructureCacheIterator {
 public:
  virtual ~StructureCacheIterator() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() = 0;
  virtual StructureCacheComponent* CurrentItem() = 0;
};

// Pre-order walk over a component and everything below it, as the tree was when the walk was
// built. A walk built on the root starts at the first definition.
class StructureCacheComponentIterator : public StructureCacheIterator {
 public:
  StructureCacheComponentIterator() = default;
  explicit StructureCacheComponentIterator(StructureCacheComponent* component);
  ~StructureCacheComponentIterator() override;

  void First() override;
  void Next() override;
  bool IsDone() override { return current_ != nullptr; }
  StructureCacheComponent* CurrentItem() override { return current_ ? current_->component() : nullptr; }

 protected:
  StructureCacheComponentIterator(StructureCacheInterface* tree, bool owned) : top_(tree), owned_(owned) {}

  std::vector<int> stack_;
  StructureCacheInterface* top_ = nullptr;
  bool owned_ = true;
  StructureCacheInterface* current_ = nullptr;
};

// The same walk over a given mirror tree (not owned), handing out the nodes.
class StructureCacheInterfaceIterator : public StructureCacheComponentIterator {
 public:
  StructureCacheInterfaceIterator() : StructureCacheComponentIterator(nullptr, false) {}
  explicit StructureCacheInterfaceIterator(StructureCacheInterface* tree)
      : StructureCacheComponentIterator(tree, false) {}
  StructureCacheInterface* Current() const { return current_; }
};

}  // namespace CacheUtilCore
