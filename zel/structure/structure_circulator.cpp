// Input and output circulators: steps through the mirror tree and through the array levels of
// each node, with the level counters of the interface nodes as the element position.
#include "zel/structure/structure_circulator.h"

#include <algorithm>

namespace CacheUtilCore {

namespace {

// Resets the node and everything below it, depth first. A null node ends the call, so First() may
// run without a tree.
void resetTree(StructureCacheInterface* node) {
  if (!node) return;
  node->reset();
  for (int i = 0; i < node->sizeChildren(); ++i) resetTree(node->getChild(i));
}

// Writes index position i of the vector into the node's counter of that position.
void loadIndex(StructureCacheInterface* node, const std::vector<unsigned>& index) {
  // Counters are numbered from the innermost level, the vector from the outermost, so the position
  // is mirrored. With three levels in all and the index {4, 7}, counter 2 gets 4, counter 1 gets 7
  // and counter 0 keeps its value. Extra indices beyond the full count are ignored.
  const unsigned full = node->fullCount();
  const std::size_t n = std::min<std::size_t>(index.size(), full);
  for (std::size_t i = 0; i < n; ++i) {
    if (int* c = node->levelCounter(static_cast<unsigned>(full - 1 - i))) *c = static_cast<int>(index[i]);
  }
}

// A level for which the node has no counter is passed over silently; setCounter() does the same.
void addToCounter(StructureCacheInterface* node, unsigned short level, int amount) {
  if (int* c = node->levelCounter(level)) *c += amount;
}

void setCounter(StructureCacheInterface* node, unsigned short level, int value) {
  if (int* c = node->levelCounter(level)) *c = value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Input circulator

StructureCacheInputCirculator::StructureCacheInputCirculator(StructureCacheComponent* component)
    : tree_(BuildInterface(component, nullptr, false)) {}

// The levels and counters of an earlier walk are reset before the top node becomes current.
// Without a tree the current node becomes null.
void StructureCacheInputCirculator::First() {
  resetTree(tree_);
  current_ = tree_;
}

// The old tree is deleted here, so node pointers taken from Current() before this call are no
// longer valid.
void StructureCacheInputCirculator::First(StructureCacheComponent* component) {
  delete tree_;
  tree_ = BuildInterface(component, nullptr, false);
  First();
}

// The indices go in last, because the plain First() resets the nodes.
void StructureCacheInputCirculator::First(StructureCacheComponent* component, const std::vector<unsigned>& index) {
  First(component);
  if (tree_) loadIndex(tree_, index);
}

// Only finds the target and puts the child index back to the start; current_ is moved by the
// caller, as Next(direction) does.
StructureCacheInterface* StructureCacheInputCirculator::struct_down() {
  if (!current_) return nullptr;
  current_->childIndexInit();
  return current_->getChild(0);
}

// Counters of enclosing arrays are shared with the ancestors: only the parent's own levels count.
StructureCacheInterface* StructureCacheInputCirculator::struct_up() {
  // Counting up the parent's level marks one of its elements as finished. Like struct_down() it
  // leaves current_ alone, so a second call without moving would count the same element twice.
  StructureCacheInterface* up = current_ ? current_->getParent() : nullptr;
  if (up && up->arrayLevel() < up->ownCount()) addToCounter(up, up->arrayLevel(), 1);
  return up;
}

// Returns false at level 0, which Next() uses to go on into the first child for StructCacheOpDown.
bool StructureCacheInputCirculator::array_down() {
  if (!current_ || current_->arrayLevel() == 0) return false;
  current_->setArrayLevel(static_cast<unsigned short>(current_->arrayLevel() - 1));
  return true;
}

// Closes the current row and steps to the next element of the level outside it. With two own
// levels, leaving level 0 zeroes counter 0, makes level 1 current and adds 1 to counter 1. Leaving
// level 1 zeroes counter 1 and returns false with the level at 2, past the own levels, where
// nothing is counted up.
bool StructureCacheInputCirculator::array_up() {
  if (!current_) return false;
  setCounter(current_, current_->arrayLevel(), 0);
  current_->setArrayLevel(static_cast<unsigned short>(current_->arrayLevel() + 1));
  const bool inside = current_->arrayLevel() < current_->ownCount();
  if (inside) addToCounter(current_, current_->arrayLevel(), 1);
  return inside;
}

void StructureCacheInputCirculator::Next() {
  if (current_ && current_->ownCount() == 0) Next(StructCacheOpNextBrother);
}

void StructureCacheInputCirculator::Next(E_STRUCT_CACHE_OP_DIRECTION direction) {
  if (!current_) return;
  StructureCacheInterface* up = current_->getParent();
  auto nextBrother = [&] {
    if (!up) return;
    // The parent's child index is changed only once the brother is known to exist, so after a
    // failed step it still names the current node.
    const int i = up->childIndex() + 1;
    if (StructureCacheInterface* b = up->getChild(i)) {
      up->childIndex(static_cast<unsigned>(i));
      current_ = b;
    }
  };
  auto intoChild = [&] {
    if (StructureCacheInterface* c = struct_down()) current_ = c;
  };
  auto toParent = [&] {
    if (StructureCacheInterface* p = struct_up()) current_ = p;
  };
  // Also true for a node without own levels, so such a node goes straight to its parent or
  // brother. With two own levels it is false at level 0 and true at level 1.
  const bool outermost = current_->arrayLevel() + 1 >= current_->ownCount();
  switch (direction) {
    case StructCacheOpEnd: current_ = nullptr; break;
    case StructCacheOpBrotherAt:
      if (up && up->sizeChildren() > 0) {
        // An index that ran past the last child, or was not set yet, starts over before it is
        // used.
        if (up->childIndex() < 0 || up->childIndex() >= up->sizeChildren()) up->childIndexInit();
        current_ = up->getChild(up->childIndex());
      }
      break;
    case StructCacheOpNextBrother: nextBrother(); break;
    case StructCacheOpDown:
      if (!array_down()) intoChild();
      break;
    case StructCacheOpChild: intoChild(); break;
    case StructCacheOpArrayDown: array_down(); break;
    case StructCacheOpUp:
      if (outermost) {
        toParent();
      } else {
        array_up();
      }
      break;
    case StructCacheOpParent: toParent(); break;
    case StructCacheOpArrayUp:
      if (outermost) {
        nextBrother();
      } else {
        array_up();
      }
      break;
    default: break;
  }
}

// A type that is not a string type counts as a number. Without a current node, component or
// attribute both this and isCharacter() are false, so one is not simply the opposite of the other.
bool StructureCacheInputCirculator::isNumber() const {
  const StructureCacheAttribute* a = current_ && current_->component() ? current_->component()->attribute() : nullptr;
  return a && !stringType(a->type);
}

bool StructureCacheInputCirculator::isCharacter() const {
  const StructureCacheAttribute* a = current_ && current_->component() ? current_->component()->attribute() : nullptr;
  return a && stringType(a->type);
}

// ---------------------------------------------------------------------------------------------
// Output circulator

void StructureCacheOutputCirculator::First() {
  resetTree(tree_);
  current_ = tree_;
  topVisited_ = 0;
  pendingBrother_ = 0;
  rowSize_ = 0;
  // 0 is none of the step codes: a walk is ready but no step has been taken yet.
  direction_ = tree_ ? 0 : StructCacheOpEnd;
}

void StructureCacheOutputCirculator::start(StructureCacheComponent* component, int slot) {
  // The tree is kept while the walk stays on the same component.
  if (component != component_ || !tree_) {
    delete tree_;
    tree_ = BuildInterface(component, nullptr, true);
    component_ = component;
  }
  slot_ = slot;
  First();
}

void StructureCacheOutputCirculator::First(StructureCacheComponent* component, int slot) {
  start(component, slot);
  // Without an index prefix the walk covers every own level of the top node. A count of 0 makes
  // the first Next() end the walk.
  topLimit_ = tree_ ? tree_->ownCount() : 0;
  topCount_ = component ? component->sequenceSize(static_cast<unsigned>(slot)) : 0;
  sizeCalc();
}

void StructureCacheOutputCirculator::First(StructureCacheComponent* component, const std::vector<unsigned>& index,
                                           int slot) {
  start(component, slot);
  if (!tree_) {
    topCount_ = 0;
    return;
  }
  // start() has just reset the tree, so the prefix must be loaded after it.
  loadIndex(tree_, index);
  // Only the levels below the given prefix are walked.
  const unsigned full = tree_->fullCount();
  // With three levels in all, a prefix of two indices leaves one level to walk. A prefix that
  // names all levels leaves 0, and the top node is then treated as a single element.
  const unsigned walked = index.size() >= full ? 0u : full - static_cast<unsigned>(index.size());
  topLimit_ = static_cast<unsigned short>(std::min<unsigned>(tree_->ownCount(), walked));
  // Puts the level at the limit, the state that Next() takes as arriving at the node.
  tree_->setArrayLevel(topLimit_);
  topCount_ = sizeCurrent(index);
  if (topCount_ != 0) sizeCalc();
}

int StructureCacheOutputCirculator::counterAt(unsigned short level) const {
  const int* c = current_ ? current_->levelCounter(level) : nullptr;
  return c ? *c : 0;
}

unsigned StructureCacheOutputCirculator::sizeCalc() {
  rowSize_ = 0;
  if (!current_ || !current_->component()) return 0;
  unsigned size = 0;
  // The row length depends on the current level, so each method that changes the node or the level
  // calls this again; otherwise Next() would compare a counter with the length of another row. A
  // failed lookup leaves 0, which Next() treats as an empty row.
  const unsigned short skip = static_cast<unsigned short>(current_->arrayLevel() + 1);
  if (current_->component()->indexSize(static_cast<unsigned>(slot_), current_->index(), size, skip, 1, true)) {
    rowSize_ = size;
  }
  return rowSize_;
}

unsigned StructureCacheOutputCirculator::sizeCurrent(const std::vector<unsigned>& index) {
  unsigned size = 0;
  if (!component_ || !component_->indexSize(static_cast<unsigned>(slot_), index, size, 0, 0, true)) return 0;
  return size;
}

bool StructureCacheOutputCirculator::sizeCheck() const {
  if (!current_) return false;
  // A node without own levels has no counter of its own and is taken as position 0, so it passes
  // whenever the row size is at least 1. Negative counters fail.
  const int c = current_->ownCount() == 0 ? 0 : counterAt(current_->arrayLevel());
  return c >= 0 && static_cast<unsigned>(c) < rowSize_;
}

bool StructureCacheOutputCirculator::ready() const {
  return current_ && current_->sizeChildren() == 0 && current_->arrayLevel() == 0;
}

// Moves the position only; the row size and the current node stay as they are.
int StructureCacheOutputCirculator::nextData() {
  if (!current_) return -1;
  if (current_->ownCount() > 0) {
    addToCounter(current_, current_->arrayLevel(), 1);
    return 0;
  }
  if (StructureCacheInterface* up = current_->getParent()) up->childIndexIncrease();
  return 1;
}

void StructureCacheOutputCirculator::topCountup() {
  // Counts elements of the top node alone. Next() needs this to see that a top node walked as a
  // single element was already announced.
  if (current_ && current_ == tree_) ++topVisited_;
}

bool StructureCacheOutputCirculator::getData(CoreCacheDataInfo& info) {
  if (!current_ || !current_->component()) return false;
  return current_->component()->getData(static_cast<unsigned>(slot_), current_->index(), info);
}

bool StructureCacheOutputCirculator::getIndex(std::vector<unsigned>& index) {
  if (!current_) return false;
  index = current_->index();
  return true;
}

// The reset makes a child start afresh for each element of its parent, and it must precede
// sizeCalc(), which reads the node's level and index.
void StructureCacheOutputCirculator::enter(StructureCacheInterface* node) {
  node->reset();
  current_ = node;
  sizeCalc();
}

// Unlike the method of the same name in the input circulator, this one moves current_ itself.
bool StructureCacheOutputCirculator::struct_down() {
  if (!current_ || current_->sizeChildren() == 0) return false;
  current_->childIndexInit();
  enter(current_->getChild(0));
  return true;
}

bool StructureCacheOutputCirculator::struct_up() {
  StructureCacheInterface* up = current_ ? current_->getParent() : nullptr;
  if (!up) return false;
  current_ = up;
  // The parent's element is finished with its last child, so its counter moves on. rowSize_ still
  // describes the child's row and is worked out anew for the parent.
  if (up->arrayLevel() < up->ownCount()) addToCounter(up, up->arrayLevel(), 1);
  sizeCalc();
  return true;
}

bool StructureCacheOutputCirculator::array_down() {
  if (!current_ || current_->arrayLevel() == 0) return false;
  current_->setArrayLevel(static_cast<unsigned short>(current_->arrayLevel() - 1));
  sizeCalc();
  return true;
}

// With full set, the levels of the enclosing arrays count towards the limit as well. When the step
// leaves the limit, rowSize_ keeps the value of the row just left.
bool StructureCacheOutputCirculator::array_up(bool full) {
  if (!current_) return false;
  setCounter(current_, current_->arrayLevel(), 0);
  current_->setArrayLevel(static_cast<unsigned short>(current_->arrayLevel() + 1));
  current_->increaseIndex(full);
  const unsigned limit = full ? current_->fullCount() : current_->ownCount();
  const bool inside = current_->arrayLevel() < limit;
  if (inside) sizeCalc();
  return inside;
}

// After the node is done: its next brother (20) or up to the parent (41); the end at the top.
void StructureCacheOutputCirculator::moveOn() {
  // Needs a current node, which Next() has checked. With two children the child index goes from 0
  // to 1 and enters the second; then it goes to 2, finds no child and returns to the parent. That
  // index of 2 is what tells Next() that the children of a single element are done.
  StructureCacheInterface* up = current_->getParent();
  if (current_ == tree_ || !up) {
    current_ = nullptr;
    direction_ = StructCacheOpEnd;
    return;
  }
  if (StructureCacheInterface* b = up->getChild(up->childIndexIncrease())) {
    enter(b);
    direction_ = StructCacheOpNextBrother;
    return;
  }
  struct_up();
  direction_ = StructCacheOpParent;
}

// At the innermost level: into the first child, or the values are due.
void StructureCacheOutputCirculator::announceElement() {
  // Must come before struct_down(), which makes the child current.
  topCountup();
  if (struct_down()) {
    direction_ = StructCacheOpChild;
    return;
  }
  pendingData_ = true;
  direction_ = StructCacheOpData;
}

// Each call takes one step and leaves its code in direction_. For a top leaf with two levels and
// rows of 2 and 3, starting at level 2, the codes are 32, 32, 50, 42, 32, 50, 42 and then -9. The
// end is preset, so paths that just return after clearing current_ report it.
void StructureCacheOutputCirculator::Next() {
  direction_ = StructCacheOpEnd;
  if (!current_) return;
  // The previous call announced the end of the node's outermost level; leaving the node is a step
  // of its own and was held over to this call.
  if (pendingBrother_) {
    pendingBrother_ = 0;
    moveOn();
    return;
  }
  if (pendingData_) {
    pendingData_ = false;
    if (current_->ownCount() == 0) {
      moveOn();
      return;
    }
    // The whole innermost row was written.
    setCounter(current_, current_->arrayLevel(), static_cast<int>(rowSize_));
  }
  StructureCacheInterface* node = current_;
  const bool top = node == tree_;
  if (top && topCount_ == 0) {
    current_ = nullptr;
    return;
  }
  // Own levels walked here: all of them, or at the top those below a given index prefix.
  const unsigned short limit = top ? topLimit_ : node->ownCount();
  if (limit == 0) {
    // A single element: done once its children came back, or once announced at the top.
    const bool childrenDone = node->sizeChildren() > 0 && node->childIndex() >= node->sizeChildren();
    if (childrenDone || (top && topVisited_ > 0)) {
      moveOn();
      return;
    }
    announceElement();
    return;
  }
  const unsigned short level = node->arrayLevel();
  if (level >= limit) {
    // Arriving at the node: into its outermost walked level.
    setCounter(node, static_cast<unsigned short>(limit - 1), 0);
    // Setting the level to the limit first lets array_down() land on the outermost walked level
    // and compute its row size.
    node->setArrayLevel(limit);
    array_down();
    direction_ = StructCacheOpArrayDown;
    return;
  }
  const int counter = counterAt(level);
  // An empty row has size 0 and is closed at once here, without its values being announced.
  if (counter >= 0 && static_cast<unsigned>(counter) >= rowSize_) {
    if (level + 1 < limit) {
      array_up(false);
      direction_ = StructCacheOpArrayUp;
      return;
    }
    if (top) {
      current_ = nullptr;
      return;
    }
    // The level goes back to the limit, so the node no longer stands inside a row when moveOn()
    // leaves it. Below the top, the end of the outermost level is announced too; the top node ends
    // the walk instead.
    setCounter(node, level, 0);
    node->setArrayLevel(limit);
    pendingBrother_ = 1;
    direction_ = StructCacheOpArrayUp;
    return;
  }
  if (level > 0) {
    // The inner row starts from 0 for each element of the outer one.
    setCounter(node, static_cast<unsigned short>(level - 1), 0);
    array_down();
    direction_ = StructCacheOpArrayDown;
    return;
  }
  announceElement();
}

}  // namespace CacheUtilCore
