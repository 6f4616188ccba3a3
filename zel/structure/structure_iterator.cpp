// Mirror-tree nodes with their level counters, and the pre-order walks over them.
#include "zel/structure/structure_iterator.h"

namespace CacheUtilCore {

// ---------------------------------------------------------------------------------------------
// StructureCacheInterface

unsigned short StructureCacheInterface::ownCount() const {
  const StructureCacheAttribute* a = component_ ? component_->attribute() : nullptr;
  return a ? a->ownArrayDimension : 0;
}

unsigned short StructureCacheInterface::fullCount() const {
  const StructureCacheAttribute* a = component_ ? component_->attribute() : nullptr;
  return a ? a->fullArrayDimension : 0;
}

// Leaves the node outside its own levels, since level_ starts at ownCount(). component_ has to be
// set before the two counts are read, because they come from its attribute; with no array level at
// all the counters and index stay empty.
void StructureCacheInterface::setup(StructureCacheInterface* parent, StructureCacheComponent* component) {
  clear();
  parent_ = parent;
  component_ = component;
  childIndex_ = 0;
  const unsigned own = ownCount();
  const unsigned full = fullCount();
  level_ = static_cast<unsigned short>(own);
  if (full == 0) return;
  // A node built without a parent node keeps counters for every level of the full index.
  counters_.assign(parent ? own : full, 0);
  levels_.assign(full, nullptr);
  // levels_ runs innermost first, counters_ outermost first. With full 3 and own 1 under a parent,
  // level 0 points at this node's counter and levels 1 and 2 at the parent's levels 0 and 1. The
  // pointers stay good only while counters_ here and in the ancestors is not resized.
  for (unsigned k = 0; k < full; ++k) {
    if (!parent) {
      levels_[k] = &counters_[full - 1 - k];
    } else if (k < own) {
      levels_[k] = &counters_[own - 1 - k];
    } else {
      levels_[k] = parent->levelCounter(k - own);
    }
  }
  index_.assign(full, 0u);
}

void StructureCacheInterface::clear() {
  parent_ = nullptr;
  component_ = nullptr;
  counters_.clear();
  levels_.clear();
  index_.clear();
  // Children belong to this node; each delete runs the child's own clear() and so frees the whole
  // subtree.
  if (children_) {
    for (StructureCacheInterface* c : *children_) delete c;
    children_.reset();
  }
}

void StructureCacheInterface::addChild(StructureCacheInterface* child) {
  if (!children_) children_ = std::make_unique<std::vector<StructureCacheInterface*>>();
  children_->push_back(child);
}

int StructureCacheInterface::sizeBrother() const { return parent_ ? parent_->sizeChildren() : 0; }

StructureCacheInterface* StructureCacheInterface::getBrother(int i) const {
  return parent_ ? parent_->getChild(i) : nullptr;
}

StructureCacheInterface* StructureCacheInterface::getChild(int i) const {
  if (!children_ || i < 0 || static_cast<std::size_t>(i) >= children_->size()) return nullptr;
  return (*children_)[static_cast<std::size_t>(i)];
}

// Reverses levels_ into outermost-first order. The result is the node's own buffer, overwritten by
// the next call.
const std::vector<unsigned>& StructureCacheInterface::index() {
  const std::size_t full = levels_.size();
  for (std::size_t i = 0; i < full; ++i) {
    const int* c = levels_[full - 1 - i];
    index_[i] = c ? static_cast<unsigned>(*c) : 0u;
  }
  return index_;
}

// The position is stored even when it is out of range; only the answer tells whether a child
// exists there.
bool StructureCacheInterface::childIndex(unsigned i) {
  childIndex_ = static_cast<int>(i);
  return component_ && i < static_cast<unsigned>(component_->sizeChildren());
}

// The position among brothers lives in the parent node, so all children of one parent share it.
int StructureCacheInterface::parentIndex() const {
  if (!hasParentComponent() || !parent_) return 0;
  return parent_->childIndex_;
}

bool StructureCacheInterface::parentIndex(unsigned i) {
  if (!hasParentComponent() || !parent_) return false;
  parent_->childIndex_ = static_cast<int>(i);
  return i < static_cast<unsigned>(component_->getParent()->sizeChildren());
}

void StructureCacheInterface::parentIndexInit() {
  if (hasParentComponent() && parent_) parent_->childIndex_ = 0;
}

unsigned StructureCacheInterface::parentIndexIncrease() {
  if (!hasParentComponent()) return 0;
  if (!parent_) return maxNumber();
  return static_cast<unsigned>(++parent_->childIndex_);
}

// With full set, a level at or above ownCount() moves an ancestor's counter through the shared
// pointer, which every node below that ancestor sees.
void StructureCacheInterface::increaseIndex(bool full) {
  if (ownCount() == 0) return;
  const unsigned limit = full ? fullCount() : ownCount();
  if (level_ < limit) ++*levels_[level_];
}

// With all set, only this node's counters go to zero and the ancestors keep theirs. Otherwise one
// level is cleared, and a level past the outermost is first pulled back to it: full 1 and level 1
// become level 0.
void StructureCacheInterface::clearIndex(bool all) {
  if (ownCount() == 0) return;
  if (all) {
    for (int& c : counters_) c = 0;
    return;
  }
  const unsigned short top = static_cast<unsigned short>(fullCount() - 1);
  if (level_ > top) level_ = top;
  *levels_[level_] = 0;
}

void StructureCacheInterface::reset() {
  childIndex_ = 0;
  level_ = ownCount();
  for (int& c : counters_) c = 0;
}

// The node is set up before its children, since they take pointers to its counters. The caller
// owns the top node; the rest belong to their parents.
StructureCacheInterface* BuildInterface(StructureCacheComponent* component, StructureCacheInterface* parent,
                                        bool forOutput) {
  if (!component) return nullptr;
  auto* node = new StructureCacheInterface();
  node->setup(parent, component);
  if (parent) parent->addChild(node);
  for (int i = 0; i < component->sizeChildren(); ++i) BuildInterface(component->getChild(i), node, forOutput);
  return node;
}

// ---------------------------------------------------------------------------------------------
// StructureCacheComponentIterator

StructureCacheComponentIterator::StructureCacheComponentIterator(StructureCacheComponent* component)
    : top_(BuildInterface(component, nullptr, false)) {}

StructureCacheComponentIterator::~StructureCacheComponentIterator() {
  if (owned_) delete top_;
}

void StructureCacheComponentIterator::First() {
  stack_.clear();
  current_ = top_;
  if (current_ && current_->component() && current_->component()->identity() < 1) Next();
}

// stack_ holds the child position for each depth below top_. For a top with children A and B,
// where A has A1, the order is top, A, A1, B: after A1 its entry is popped and A's entry goes from
// 0 to 1, giving B.
void StructureCacheComponentIterator::Next() {
  if (!current_) return;
  if (current_->sizeChildren() > 0) {
    stack_.push_back(0);
    current_ = current_->getChild(0);
    return;
  }
  if (stack_.empty()) {
    current_ = nullptr;
    return;
  }
  if (StructureCacheInterface* b = current_->getBrother(++stack_.back())) {
    current_ = b;
    return;
  }
  for (;;) {
    StructureCacheInterface* up = current_->getParent();
    // Reaching top_ ends the walk, so brothers of top_ are not visited when it is a node inside a
    // larger mirror tree.
    if (!up || up == top_) {
      current_ = nullptr;
      return;
    }
    stack_.pop_back();
    if (stack_.empty()) {
      current_ = nullptr;
      return;
    }
    if (StructureCacheInterface* b = up->getBrother(++stack_.back())) {
      current_ = b;
      return;
    }
    current_ = up;
  }
}

}  // namespace CacheUtilCore
