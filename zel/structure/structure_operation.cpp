// The structure cache facade: component lookup by id, slot choice, priority reads over the slots,
// value edits, sizes and the cached row index table.
#include "zel/structure/structure_operation.h"

#include "zel/binary/binary_manager.h"
#include "zel/section/array_sections.h"
#include "zel/section/cache_section.h"
#include "zel/structure/array_equilibration.h"
#include "zel/structure/index_table.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/rigid_size_tool.h"
#include "zel/structure/section_tool.h"

using namespace CacheUtilCore;

namespace {

// The section as an array section; null for a scalar section or no section.
ArraySection* asArrayOf(CacheSection* s) { return s ? s->asArray() : nullptr; }

}  // namespace

StructureCacheOperation::StructureCacheOperation(const StructureCacheOption& option)
    : owner_(true),
      table_(std::make_unique<CacheTableData>()),
      data_(new StructureCacheData(createStructureCacheBase(option), createStructureCacheGroup())),
      binary_(std::make_unique<binaryio::BinaryDataManager>(data_)) {}

// Works on data that stays with the caller: owner_ is false, so the destructor does not delete it.
// The current slot is taken over from the data's status, or is 0 without one.
StructureCacheOperation::StructureCacheOperation(StructureCacheData* data)
    : owner_(false),
      table_(std::make_unique<CacheTableData>()),
      data_(data),
      binary_(std::make_unique<binaryio::BinaryDataManager>(data_)) {
  StructureCacheStatus* s = data_ ? data_->status() : nullptr;
  currentSlot = s ? static_cast<int>(s->current()) : 0;
}

StructureCacheOperation::~StructureCacheOperation() {
  if (owner_) ownerDestroy();
  binary_.reset();
}

void StructureCacheOperation::ownerDestroy() {
  delete data_;
  data_ = nullptr;
}

StructureCacheComponent* StructureCacheOperation::component(int id) const {
  return data_ ? data_->getComponent(id) : nullptr;
}

CacheSection* StructureCacheOperation::sectionOf(int id, int slot) const {
  StructureCacheComponent* c = component(id);
  return c ? c->section(slotOf(slot)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clearing, status, end of parse

void StructureCacheOperation::clearStructure() {
  if (data_) data_->clearStructure();
  resetTable();
  if (binary_) binary_->clearBinaryDataManager();
}

void StructureCacheOperation::resetTable() { table_->resetTable(); }

void StructureCacheOperation::clearData() {
  if (data_) data_->clearData(currentSlot);
  // What was noted for a record outlives a clear of slot 0 and is dropped with any other slot.
  if (currentSlot != 0) recordEmptiedEntries.clear();
  // The rows of the previous record must not answer for the next one.
  resetTable();
}

void StructureCacheOperation::clearData(int slot) {
  if (data_) data_->clearData(slot);
  if (slot != 0) recordEmptiedEntries.clear();
  resetTable();
}

// Clears the members before the item itself, in the current slot only.
void StructureCacheOperation::clearItem(int id) {
  StructureCacheComponent* c = component(id);
  if (!c) return;
  const unsigned slot = slotOf(currentSlot);
  const auto clear = [slot](auto& self, StructureCacheComponent* node) -> void {
    for (int i = 0; i < node->sizeChildren(); ++i) self(self, node->getChild(i));
    CacheSection* s = node->section(slot);
    const auto* array = asArrayOf(s);
    // A held array is cleared although it stores no element, because the hold alone makes the slot
    // answer for the array in reads over several slots.
    if (s && (s->sequenceSize() != 0 || (array && array->held()))) s->clear();
  };
  clear(clear, c);
  resetTable();
}

// Marks the item as given in the current slot even if no value follows. With emptied set, the
// clearing step is skipped and values already there stay.
void StructureCacheOperation::giveItem(int id, bool emptied) {
  if (!emptied) clearItem(id);
  const unsigned slot = slotOf(currentSlot);
  const auto hold = [slot](auto& self, StructureCacheComponent* node) -> void {
    // The descent ends at the first array on each path: holding it covers its members, since reads
    // look for the hold from the outermost array downwards. A scalar without children is left as
    // it is.
    if (node->attribute() && node->attribute()->fullArrayDimension > 0) {
      if (auto* array = asArrayOf(node->section(slot))) array->hold();
      return;
    }
    for (int i = 0; i < node->sizeChildren(); ++i) self(self, node->getChild(i));
  };
  if (StructureCacheComponent* c = component(id)) hold(hold, c);
}

// Acts on the outermost array around the id, so naming a member of an array of structures holds
// the whole array. A scalar outside every array is ignored.
void StructureCacheOperation::holdArray(int id, int slot) {
  StructureCacheComponent* item = arrayItem(component(id));
  auto* array = item ? asArrayOf(item->section(slotOf(slot))) : nullptr;
  if (!array) return;
  // Places of a declared size left without a value are no elements: an array of values holding
  // none is held with no places, as "[]" reads.
  bool none = !array->isStructure();
  // Stops at the first set value. For an array of structures none starts out false, so its
  // elements are kept even if their members are empty.
  for (unsigned seq = 0, n = array->sequenceSize(); none && seq < n; ++seq) {
    CoreCacheDataInfo info{};
    none = !array->getData(seq, info) || !info.set;
  }
  if (none && array->sequenceSize() != 0) array->clear();
  array->hold();
  resetTable();
}

// Makes the named element or row exist without storing a value; a negative slot means the current
// one.
bool StructureCacheOperation::reachElement(int id, const Index& prefix, int slot) {
  StructureCacheComponent* c = component(id);
  CacheSection* s = c ? c->section(slotOf(slot < 0 ? currentSlot : slot)) : nullptr;
  auto* array = asArrayOf(s);
  // An element of an array of structures may be named whole; of values, only a row above them.
  const int most = array ? array->fullArrayDimension() - (array->isStructure() ? 0 : 1) : 0;
  // An array of values with two levels accepts {3} but not {3, 0}, as most is 1 there; an array of
  // structures with one level accepts {3} as a whole element. An empty prefix names nothing and is
  // refused.
  if (!array || prefix.empty() || static_cast<int>(prefix.size()) > most) return false;
  unsigned seq = 0;
  bool grew = false;
  CacheSection* multi = nullptr;
  return array->indexToSequenceRandomSet(prefix, seq, true, grew, &multi);
}

// Finds the outermost array that contains c, which is the unit a slot holds as a whole. For S[]
// with a plain member T that has an array V[], starting at V gives S. The root is left out by the
// p->getParent() test; null means c has no array level, its own or inherited.
StructureCacheComponent* StructureCacheOperation::arrayItem(StructureCacheComponent* c) {
  if (!c || !c->attribute() || c->attribute()->fullArrayDimension == 0) return nullptr;
  StructureCacheComponent* item = c;
  for (StructureCacheComponent* p = c->getParent(); p && p->getParent(); p = p->getParent())
    if (p->attribute() && p->attribute()->ownArrayDimension > 0) item = p;
  return item;
}

namespace {

// Whether the slot holds the component or a member below it as a given array (held, empty too),
// or, with values, stores an element of one of them.
bool holdsBelow(StructureCacheComponent* c, unsigned slot, bool values) {
  if (values && c->sequenceSize(slot) != 0) return true;
  const auto* array = asArrayOf(c->section(slot));
  if (array && array->held()) return true;
  for (int i = 0; i < c->sizeChildren(); ++i)
    if (holdsBelow(c->getChild(i), slot, values)) return true;
  return false;
}

}  // namespace

bool StructureCacheOperation::storesAny(StructureCacheComponent* c, unsigned slot) {
  return holdsBelow(c, slot, true);
}

bool StructureCacheOperation::holdsEmpty(StructureCacheComponent* c, unsigned slot) {
  return holdsBelow(c, slot, false);
}

// Tells whether the slot has the last word on c even when it has no value for it, so that a walk
// must not go on to later slots. If the first slot holds S as an empty array and a later one
// stores three elements, size() of a member of S is 0.
bool StructureCacheOperation::answersFor(StructureCacheComponent* c, unsigned slot) {
  StructureCacheComponent* item = arrayItem(c);
  return (item != nullptr && storesAny(item, slot)) || emptiedAbove(c, slot);
}

// Looks at the structures above c, neither at c itself nor at the root.
bool StructureCacheOperation::emptiedAbove(StructureCacheComponent* c, unsigned slot) {
  for (StructureCacheComponent* p = c ? c->getParent() : nullptr; p && p->getParent(); p = p->getParent()) {
    CacheSection* s = p->section(slot);
    if (s && s->emptied()) return true;
  }
  return false;
}

// The mark counts for the components below the id, through emptiedAbove(), in the current slot.
void StructureCacheOperation::markEmptied(int id) {
  StructureCacheComponent* c = component(id);
  CacheSection* s = c ? c->section(slotOf(currentSlot)) : nullptr;
  if (s) s->setEmptied();
}

namespace {

// Makes every element and row of c that slot from holds exist in slot to, below the given prefix:
// the rows that hold no value (an empty row, an element of structures whose members are empty).
void reachRows(StructureCacheComponent* c, unsigned from, unsigned to, StructureIndex& prefix) {
  auto* array = asArrayOf(c->section(to));
  if (!array) return;
  const int most = array->fullArrayDimension() - (array->isStructure() ? 0 : 1);
  // Ends the recursion: for values the last level is left to copyValues(), for structures the last
  // level is an element and is still reached.
  if (static_cast<int>(prefix.size()) >= most) return;
  unsigned count = 0;
  CacheSection* source = c->section(from);
  if (!source || !source->indexSize(prefix, count, 0, 1, true)) return;
  // For a two-level array of values with rows of 2 and 0 elements, count is 2 and the prefixes {0}
  // and {1} are reached. The second row would be lost without this, as it has no value to copy.
  // Each pass takes its entry off the prefix again, so the caller gets it back unchanged.
  for (unsigned n = 0; n < count; ++n) {
    prefix.push_back(n);
    unsigned seq = 0;
    bool grew = false;
    CacheSection* multi = nullptr;
    array->indexToSequenceRandomSet(prefix, seq, true, grew, &multi);
    reachRows(c, from, to, prefix);
    prefix.pop_back();
  }
}

void copyValues(StructureCacheComponent* c, unsigned from, unsigned to) {
  for (int i = 0; i < c->sizeChildren(); ++i) copyValues(c->getChild(i), from, to);
  CacheSection* source = c->section(from);
  // Structure sections carry no values of their own; their members were copied by the recursion
  // above.
  if (!source || source->isStructure()) return;
  StructureIndex index;
  const unsigned count = source->sequenceSize();
  for (unsigned seq = 0; seq < count; ++seq) {
    CoreCacheDataInfo info{};
    if (!source->sequenceToIndex(seq, index) || !source->getData(seq, info)) continue;
    // An unset place is written as null rather than skipped, so the target has the same places as
    // the source.
    if (!info.set) {
      c->setNull(to, index, true);
      continue;
    }
    // The stored type decides which union field is valid. Float and double both use doubleValue,
    // byte and short are widened to int, and a missing text is copied as an empty one.
    switch (info.type) {
      case BaseFloat:
      case BaseDouble:
        c->setData(to, index, info.value.doubleValue, true);
        break;
      case BaseString:
      case BaseKey:
      case BaseKeyRef:
        c->setData(to, index, info.value.stringValue ? info.value.stringValue : "", true);
        break;
      case BaseByte:
        c->setData(to, index, static_cast<int>(info.value.byteValue), true);
        break;
      case BaseShort:
        c->setData(to, index, static_cast<int>(info.value.shortValue), true);
        break;
      default:
        c->setData(to, index, info.value.intValue, true);
        break;
    }
  }
}

// Goes from the outside in, so the elements of an array of structures exist before rows of the
// arrays inside them are asked for.
void reachAll(StructureCacheComponent* c, unsigned from, unsigned to) {
  StructureIndex prefix;
  reachRows(c, from, to, prefix);
  for (int i = 0; i < c->sizeChildren(); ++i) reachAll(c->getChild(i), from, to);
}

}  // namespace

// Copies the whole outermost array around the id from one slot to another. It refuses when the
// target already stores or holds any part of it, so values are never mixed, and when the source
// has nothing. The source is left as it is.
bool StructureCacheOperation::adoptArray(int id, unsigned from, unsigned to) {
  StructureCacheComponent* item = arrayItem(component(id));
  if (!item || from == to || storesAny(item, to) || !storesAny(item, from)) return false;
  // Rows come first because copyValues() only visits stored elements and would not create empty
  // rows.
  reachAll(item, from, to);
  copyValues(item, from, to);
  resetTable();
  return true;
}

unsigned StructureCacheOperation::dimSection() const {
  StructureCacheStatus* s = data_ ? data_->status() : nullptr;
  return s ? s->number() : 0;
}

// A count of 0 and ArraySizeUnchanged each mean no change, so either setting can be made alone.
void StructureCacheOperation::setStatus(unsigned count, GlobalArraySizeSpecType mode) {
  StructureCacheStatus* s = data_ ? data_->status() : nullptr;
  if (!s) return;
  if (count != 0) s->changeNumber(count);
  if (mode != ArraySizeUnchanged) s->changeArraySizeSpec(mode);
}

// Brings arrays to equal row sizes after parsing, only if equalise_ is set and the size mode is
// one of the two rigid ones. The row table is reset because rows may have grown.
void StructureCacheOperation::finalParse() {
  StructureCacheStatus* s = data_ ? data_->status() : nullptr;
  if (!equalise_ || !s) return;
  const GlobalArraySizeSpecType mode = s->getArraySizeSpec();
  if (mode != ArraySizeRigidAll && mode != ArraySizeRigidMulti) return;
  UtilCoreCacheArrayTool::iterateEquilibration(data_->root(), currentSlot);
  resetTable();
}

// ---------------------------------------------------------------------------------------------
// Definitions

unsigned short StructureCacheOperation::nameDimensions(const char* name) {
  // Counts the bracket pairs after the last dot: "S[].V[][]" gives 2, as the pair on S belongs to
  // the parent.
  if (!name || !*name) return 0;
  const char* part = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '.') part = p + 1;
  }
  unsigned short dims = 0;
  int depth = 0;
  for (const char* p = part; *p; ++p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']' && depth > 0) {
      // Only the outermost pair counts, so "v[a[1]]" has one dimension. An unclosed bracket adds
      // nothing and a stray closing one is ignored.
      if (depth == 1) ++dims;
      --depth;
    }
  }
  return dims;
}

bool StructureCacheOperation::insertDefine(int id, int parent, const char* name, BaseDataType type,
                                           unsigned short dims) {
  return data_ && data_->insertDefine(id, parent, name, type, dims);
}

bool StructureCacheOperation::insertDefine(int id, int parent, const char* name, BaseDataType type) {
  return insertDefine(id, parent, name, type, nameDimensions(name));
}

// ---------------------------------------------------------------------------------------------
// Presence and sizes

bool StructureCacheOperation::hasData(int slot) {
  StructureCacheComponent* root = component(0);
  return root && root->existData(slotOf(slot), nullptr);
}

// Answers for the first slot in priority order that has data at the index. When the walk covers
// several slots, one that holds the array empty also counts, since reads would stop there too.
// foundSlot is written only on success.
bool StructureCacheOperation::existData(int id, const Index* index, SectionPriorityType order,
                                        unsigned* foundSlot) {
  StructureCacheComponent* c = component(id);
  if (!c) return false;
  walker_.First(currentSlot, order);
  if (walker_.Count() < 1) return false;
  const bool several = walker_.Count() > 1;
  // IsDone() answers true while there are slots left. walker_ is a member shared by the reads of
  // this class, so nothing called inside such a loop may start another walk on it.
  for (; walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    if (c->existData(slot, index) || (several && answersFor(c, slot))) {
      if (foundSlot) *foundSlot = slot;
      return true;
    }
  }
  return false;
}

// Differs from existData() in two ways: a held or emptied array counts even when the walk has a
// single slot, and the item's own test is its number of stored elements.
bool StructureCacheOperation::holdsItem(int id, SectionPriorityType order) {
  StructureCacheComponent* c = component(id);
  if (!c) return false;
  // A member array of an array of structures is held with the outermost array that holds it.
  StructureCacheComponent* item = arrayItem(c);
  for (walker_.First(currentSlot, order); walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    if (c->sequenceSize(slot) != 0 || (item && storesAny(item, slot)) || emptiedAbove(c, slot)) return true;
  }
  return false;
}

// A result of 0 has two meanings: no slot has the item, or a slot holds it empty. foundSlot is
// written only in the second case.
unsigned StructureCacheOperation::size(int id, SectionPriorityType order, unsigned* foundSlot) {
  StructureCacheComponent* c = component(id);
  if (!c) return 0;
  walker_.First(currentSlot, order);
  if (walker_.Count() < 1) return 0;
  const bool several = walker_.Count() > 1;
  for (; walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    const unsigned n = c->sequenceSize(slot);
    if (n != 0 || (several && answersFor(c, slot))) {
      if (foundSlot) *foundSlot = slot;
      return n;
    }
  }
  return 0;
}

// Finds the size at the index in the first slot that can give it. Only an unknown id fails; if no
// slot gives a size, the answer is true with size 0 and foundSlot is not written.
bool StructureCacheOperation::getSize(int id, const Index& index, unsigned& size, SectionPriorityType order,
                                      unsigned* foundSlot, unsigned short from, unsigned short to, bool extended) {
  StructureCacheComponent* c = component(id);
  if (!c) return false;
  walker_.First(currentSlot, order);
  const bool several = walker_.Count() > 1;
  for (; walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    const bool answers = several && answersFor(c, slot);
    // The presence check is needed just to choose between slots, so a walk of one slot goes
    // straight to the size.
    if (several && !answers && !c->existData(slot, &index)) continue;
    if (c->indexSize(slot, index, size, from, to, extended)) {
      if (foundSlot) *foundSlot = slot;
      return true;
    }
    // This slot holds the array but has no size at the index, so the result is 0 instead of the
    // size in a later slot.
    if (answers) break;
  }
  size = 0;
  return true;
}

// Asks one slot with no fallback, so a failure is reported here, where the walk over slots turns
// it into size 0.
bool StructureCacheOperation::getSize(int id, const Index& index, unsigned& size, int slot, unsigned short from,
                                      unsigned short to, bool extended) {
  StructureCacheComponent* c = component(id);
  return c && c->indexSize(slotOf(slot), index, size, from, to, extended);
}

bool StructureCacheOperation::getSizeList(int id, Index& sizes, int slot, bool extended) {
  CacheSection* s = sectionOf(id, slot);
  return s && SectionTool::getArraySizeList(*s, sizes, extended);
}

bool StructureCacheOperation::getSizeList(int id, Index& sizes, SectionPriorityType order, bool extended) {
  StructureCacheComponent* c = component(id);
  if (!c) return false;
  walker_.First(currentSlot, order);
  const bool several = walker_.Count() > 1;
  for (; walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    const bool answers = several && answersFor(c, slot);
    if (several && !answers && !c->existData(slot, nullptr)) continue;
    CacheSection* s = c->section(slot);
    // A chosen slot without a section fails the call at once; the zeros below are for slots that
    // were walked and gave no sizes.
    if (!s) return false;
    if (SectionTool::getArraySizeList(*s, sizes, extended)) return true;
    if (answers) break;
  }
  // No data: one zero per array level (stale entries of the caller's list are not kept).
  const StructureCacheAttribute* a = c->attribute();
  sizes.assign(a ? a->fullArrayDimension : 0, 0u);
  return true;
}

bool StructureCacheOperation::getRowSize(int id, const Index& index, unsigned& size, int slot) {
  CacheSection* s = sectionOf(id, slot);
  return s && SectionTool::getRowSizeIndex(*s, index, size) > 0;
}

// The answer 0 covers a missing section, a refused setup and an operation that reported false. The
// table is reset in either outcome of the operation, as its rows may no longer match the section.
int StructureCacheOperation::equilibrateMatrix(int id, int slot, const Index* prefix) {
  CacheSection* s = sectionOf(id, slot);
  if (!s) return 0;
  UtilArrayEquilibration equaliser;
  if (!equaliser.setup(s, prefix)) return 0;
  const int result = equaliser.operation() ? 1 : 0;
  resetTable();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Value edits

bool StructureCacheOperation::insertData(int slot, int id, const Index& index, unsigned count, bool a, bool b) {
  StructureCacheComponent* c = component(id);
  return c && c->insertData(slotOf(slot), index, count, true, a, b);
}

bool StructureCacheOperation::deleteData(int slot, int id, const Index& index, unsigned count) {
  StructureCacheComponent* c = component(id);
  return c && c->deleteData(slotOf(slot), index, count);
}

namespace {
// One stored value, by index vector, in the given slot.
template <class T>
bool storeValue(StructureCacheComponent* c, unsigned slot, const StructureIndex& index, T value, bool grow,
                bool append) {
  if (!c) return false;
  // T keeps the type of the caller's value, so text, int and double each reach the component's
  // matching overload.
  return append ? c->appendData(slot, index, value, grow) : c->setData(slot, index, value, grow);
}
}  // namespace

bool StructureCacheOperation::setData(int slot, int id, const Index& index, const char* value, bool grow) {
  return storeValue(component(id), slotOf(slot), index, value, grow, false);
}

bool StructureCacheOperation::setData(int slot, int id, const Index& index, int value, bool grow) {
  return storeValue(component(id), slotOf(slot), index, value, grow, false);
}

bool StructureCacheOperation::setData(int slot, int id, const Index& index, double value, bool grow) {
  return storeValue(component(id), slotOf(slot), index, value, grow, false);
}

unsigned StructureCacheOperation::setRow(int slot, int id, const Index& index, const double* values, unsigned count,
                                         bool grow) {
  StructureCacheComponent* c = component(id);
  return c ? c->setRow(slotOf(slot), index, values, count, grow) : 0;
}

bool StructureCacheOperation::setNull(int slot, int id, const Index& index, bool grow) {
  StructureCacheComponent* c = component(id);
  return c && c->setNull(slotOf(slot), index, grow);
}

bool StructureCacheOperation::appendData(int slot, int id, const Index& index, const char* value, bool grow) {
  return storeValue(component(id), slotOf(slot), index, value, grow, true);
}

bool StructureCacheOperation::appendData(int slot, int id, const Index& index, int value, bool grow) {
  return storeValue(component(id), slotOf(slot), index, value, grow, true);
}

bool StructureCacheOperation::appendData(int slot, int id, const Index& index, double value, bool grow) {
  return storeValue(component(id), slotOf(slot), index, value, grow, true);
}

bool StructureCacheOperation::appendConvertData(int slot, int id, const Index& index, const char* text,
                                                bool grow) {
  StructureCacheComponent* c = component(id);
  return c && c->appendConvertData(slotOf(slot), index, text, grow);
}

// ---------------------------------------------------------------------------------------------
// Reads

namespace {

// Whether a slot has values to read at the index: a declared size (fixed, or read from another
// item) counts as data for the sizes, but an array of the slot that stores no element leaves its
// reads to the next slot, so that a record's empty copy of a common-part array reads the common
// part's values.
bool valuesAt(StructureCacheComponent* c, unsigned slot, const StructureIndex& index) {
  if (!c->existData(slot, &index)) return false;
  CacheSection* s = c->section(slot);
  return !s || !s->isArray(-1) || s->sequenceSize() != 0;
}

}  // namespace

// The first slot in priority order whose read succeeds; in a walk of several slots only slots
// holding data at the index are asked. The slot is reported only together with a set value.
template <class Read>
bool StructureCacheOperation::readFirst(int id, const Index& index, SectionPriorityType order, unsigned* foundSlot,
                                        const bool& set, Read read) {
  StructureCacheComponent* c = component(id);
  if (!c) return false;
  walker_.First(currentSlot, order);
  // With a single slot there is nothing to choose, so the checks below are skipped and the read
  // alone decides.
  const bool several = walker_.Count() > 1;
  // A slot that stores an array holds it whole: a place past its rows is no value, not the next
  // slot's.
  if (several && walker_.IsDone() && c->attribute() && c->attribute()->fullArrayDimension != 0) {
    // The item's own values in the first slot are enough to tell that the slot holds the array,
    // with no look at the items around it.
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    if (c->sequenceSize(slot) != 0) {
      // If this slot stores two elements and a later one five, index {2} has no value: the read
      // fails here and the later slot's third element is not used.
      if (!read(c, slot)) return false;
      // set refers to the caller's own flag, which read has just written. Taken by value it would
      // still show the state from before the read.
      if (foundSlot && set) *foundSlot = slot;
      return true;
    }
  }
  StructureCacheComponent* item = several ? arrayItem(c) : nullptr;
  for (; walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    const bool holds = (item != nullptr && storesAny(item, slot)) || (several && emptiedAbove(c, slot));
    // For an item in an array, the hold on the outermost array alone decides whether the slot is
    // asked. For a scalar the slot must have a value at the index or an emptied structure above
    // it.
    if (several && !holds && (item != nullptr || !valuesAt(c, slot, index))) continue;
    if (read(c, slot)) {
      if (foundSlot && set) *foundSlot = slot;
      return true;
    }
    // The slot holds the array or emptied a structure above the item, so a failed read means no
    // value and later slots must not fill in.
    if (holds) return false;
  }
  return false;
}

// Reads the current slot only, by flat position, with no walk over priorities.
bool StructureCacheOperation::getData(int id, unsigned sequence, CoreCacheDataInfo& info) {
  StructureCacheComponent* c = component(id);
  return c && c->getData(slotOf(currentSlot), sequence, info);
}

bool StructureCacheOperation::getData(int id, const Index& index, CoreCacheDataInfo& info,
                                      SectionPriorityType order, unsigned* foundSlot) {
  // Cleared first because the read may find no slot to ask, and the caller would then see the flag
  // of an earlier read.
  info.set = false;
  return readFirst(id, index, order, foundSlot, info.set,
                   [&](StructureCacheComponent* c, unsigned slot) { return c->getData(slot, index, info); });
}

// An element of a one-level array that the first slot of the walk stores is read at its place:
// a slot that stores the array holds it whole, so the walk would end there with the same read.
// A scalar set in the first slot is read there too: the walk would end at it.
CacheSection* StructureCacheOperation::readRowElement(StructureCacheComponent* leaf, const Index& index,
                                                      SectionPriorityType order, CoreCacheUnionType& value,
                                                      bool& set) {
  if (!leaf || !leaf->attribute()) return nullptr;
  const bool scalar = leaf->attribute()->fullArrayDimension == 0;
  // Takes an empty index for a scalar and one entry for an array element; deeper arrays and
  // partial indexes go through readFirst().
  if (index.size() != (scalar ? 0u : 1u)) return nullptr;
  // On success walker_ is left standing on the slot that was read, and getData() takes foundSlot
  // from it. A new walk between the two would report the wrong slot.
  walker_.First(currentSlot, order);
  CacheSection* s = walker_.IsDone() ? leaf->section(static_cast<unsigned>(walker_.CurrentItem())) : nullptr;
  if (s && s->getRowElement(scalar ? 0u : index[0], value, set)) return s;
  // Gives readFirst() a cleared flag to start from, whatever the failed attempt left in it.
  set = false;
  return nullptr;
}

bool StructureCacheOperation::getData(int id, const Index& index, CoreCacheUnionType& value, bool& set,
                                      SectionPriorityType order, unsigned* foundSlot) {
  set = false;
  if (readRowElement(component(id), index, order, value, set)) {
    if (foundSlot && set) *foundSlot = static_cast<unsigned>(walker_.CurrentItem());
    return true;
  }
  return readFirst(id, index, order, foundSlot, set,
                   [&](StructureCacheComponent* c, unsigned slot) { return c->getData(slot, index, value, set); });
}

bool StructureCacheOperation::getData(int id, const Index& index, CoreCacheUnionType& value, bool& set,
                                      SectionPriorityType order, CacheSection*& rowSection) {
  // rowSection is set only when the quick read succeeded. A value found by the walk returns true
  // with rowSection null, so callers must not take null as a missing value.
  set = false;
  rowSection = readRowElement(component(id), index, order, value, set);
  if (rowSection) return true;
  return readFirst(id, index, order, nullptr, set,
                   [&](StructureCacheComponent* c, unsigned slot) { return c->getData(slot, index, value, set); });
}

namespace {

// Whether a slot's answer to existData is the same for every element of a row: only array sizes
// read from another item depend on the index.
bool rowWidePresence(CacheSection* s) {
  if (!s || !s->isArray(-1)) return true;
  NumberArraySize* nas = s->getArraySize();
  if (!nas) return true;
  // One level whose size comes from another item is enough to make presence differ from element to
  // element.
  for (AbstractCacheArraySize* level : nas->getSizeSequence())
    if (level->hasPointerSize()) return false;
  return true;
}

}  // namespace

// Finds the section that answers for the whole last-level row of the index and gives the row's
// flat range, start included and end excluded. Null, with no range to rely on, means the row must
// be read element by element.
CacheSection* StructureCacheOperation::rowSection(int id, const Index& index, SectionPriorityType order,
                                                  unsigned& start, unsigned& end) {
  start = end = 0;
  StructureCacheComponent* c = component(id);
  if (!c) return nullptr;
  walker_.First(currentSlot, order);
  const bool several = walker_.Count() > 1;
  StructureCacheComponent* item = several ? arrayItem(c) : nullptr;
  for (; walker_.IsDone(); walker_.Next()) {
    const unsigned slot = static_cast<unsigned>(walker_.CurrentItem());
    CacheSection* section = c->section(slot);
    // Comes before the slot is judged, since valuesAt() looks at one index only and its answer
    // would not hold for the rest of the row.
    if (!rowWidePresence(section)) return nullptr;
    const bool holds = (item != nullptr && storesAny(item, slot)) || (several && emptiedAbove(c, slot));
    if (several && !holds && (item != nullptr || !valuesAt(c, slot, index))) continue;
    // The slot that holds the array answers every element of its row, as the per-element reads do.
    NumberArraySize* nas = section ? section->getArraySize() : nullptr;
    // The walk ends at the first slot that answers, even if it has no range for this row; going on
    // would return a later slot's row.
    return nas && nas->lastRowRange(index, start, end) ? section : nullptr;
  }
  return nullptr;
}

void StructureCacheOperation::readRow(int id, const Index& index, SectionPriorityType order,
                                      std::vector<double>& values) {
  values.clear();
  unsigned start = 0, end = 0;
  // The cast gives null both for no section and for an array of another value type, and values
  // then stays empty.
  auto* doubles = dynamic_cast<CoreTemplateArraySection<double>*>(rowSection(id, index, order, start, end));
  if (!doubles) return;
  values.reserve(end - start);
  doubles->readSetRun(start, end, values);
}

bool StructureCacheOperation::rowSetAlong(int id, const Index& index, unsigned count, SectionPriorityType order) {
  if (index.empty()) return false;
  unsigned start = 0, end = 0;
  CacheSection* section = rowSection(id, index, order, start, end);
  // index.back() is the place within the row, start the flat position of the row's first place.
  const unsigned first = start + index.back();
  // For a row from 10 to 15 with last index 2 and count 3, first is 12, three places are left and
  // 12 to 14 are checked. The std::min keeps the subtraction from wrapping when first lies past
  // the end, and first >= start catches an overflow of the sum above.
  return section && first >= start && count <= end - std::min(first, end) && section->allSet(first, first + count);
}

// ---------------------------------------------------------------------------------------------
// Index conversion and row tables

bool StructureCacheOperation::indexToSequence(int id, const Index& index, unsigned& sequence, int slot) {
  StructureCacheComponent* c = component(id);
  return c && c->indexToSequence(slotOf(slot), index, sequence);
}

bool StructureCacheOperation::sequenceToIndex(int id, const unsigned& sequence, Index& index, int slot) {
  StructureCacheComponent* c = component(id);
  return c && c->sequenceToIndex(slotOf(slot), sequence, index);
}

bool StructureCacheOperation::getTableSize(int id, int slot, const Index& prefix, unsigned& size) {
  CacheSection* s = sectionOf(id, slot);
  return s && table_->getSize(s, prefix, size);
}

bool StructureCacheOperation::getTableIndex(int id, int slot, const Index& prefix, unsigned n, Index& index) {
  CacheSection* s = sectionOf(id, slot);
  return s && table_->getIndex(s, prefix, n, index);
}

void StructureCacheOperation::printTable() { table_->printTable(); }

// ---------------------------------------------------------------------------------------------
// Fixed array sizes

bool StructureCacheOperation::setInitialFixArraySize(int id, unsigned level, unsigned size, int pointerId,
                                                     int slot) {
  StructureCacheComponent* c = component(id);
  if (!c) return false;
  // Id 0 is the root and cannot give a size, so 0 and negative ids mean no pointer item. A
  // positive id that is not defined gives null too and is handed on the same way.
  StructureCacheComponent* pointer = pointerId >= 1 ? component(pointerId) : nullptr;
  return SectionTool::setInitialFixArraySize(c, level, size, pointer, slot, true);
}
