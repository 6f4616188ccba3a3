// Component tree of the structure cache: building, tree links, type registry, id index and the
// forwarding of value operations to the section of a slot.
#include "zel/structure/structure_component.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "zel/section/cache_section.h"
#include "zel/section/section_creator.h"
#include "zel/section/structure_sections.h"
#include "zel/structure/section_tool.h"

namespace CacheUtilCore {

// ---------------------------------------------------------------------------------------------
// StructureCacheComponent

StructureCacheComponent::~StructureCacheComponent() {
  // The parent's sections hold links to these, so they are told first; deleting first would leave
  // them pointing at freed sections.
  detachSections();
  deleteSections();
}

void StructureCacheComponent::deleteSections() {
  // This count rises whenever sections are made or deleted, and also in Add() and Remove().
  // Relaxed order makes the increment itself atomic but gives no ordering to the changes of the
  // lists around it.
  sectionsMadeOrDeleted_.fetch_add(1, std::memory_order_relaxed);
  for (CacheSection* s : sections_) delete s;
  sections_.clear();
}


// Sections are paired by slot: number i here was created under number i of the parent, as build()
// does it. The parent's sections must still be alive. A component without a parent has nothing to
// detach, and a slot empty on either side is skipped.
void StructureCacheComponent::detachSections() {
  if (!parent_) return;
  const std::vector<CacheSection*>& up = parent_->sections_;
  for (std::size_t i = 0; i < sections_.size() && i < up.size(); ++i) {
    if (sections_[i] && up[i]) up[i]->removeChild(sections_[i]);
  }
}

// Places the component below its parent and makes one section per slot. The parent must be built
// already, because its attribute, status record and sections are all read here. Without a parent
// nothing is changed. sections_ must hold nothing on entry, since assign() overwrites pointers
// without deleting what they point to.
void StructureCacheComponent::build(int id, StructureCacheComponent* parent, BaseDataType type,
                                    unsigned short dims) {
  if (!parent) return;
  parent_ = parent;
  attribute_ = std::make_unique<StructureCacheAttribute>();
  attribute_->type = type;
  attribute_->ownArrayDimension = dims;
  if (const StructureCacheAttribute* up = parent->attribute()) {
    attribute_->structureLevel = static_cast<unsigned short>(up->structureLevel + 1);
    attribute_->parentArrayDimension = up->fullArrayDimension;
  }
  // The full dimension counts the enclosing arrays too: a member with one own dimension inside a
  // parent whose full dimension is 2 gets 3. An index for this member therefore has up to three
  // positions, the parent's first.
  attribute_->fullArrayDimension = static_cast<unsigned short>(dims + attribute_->parentArrayDimension);
  status_ = parent->status();
  const unsigned count = status_ ? status_->number() : 0;
  sectionsMadeOrDeleted_.fetch_add(1, std::memory_order_relaxed);
  sections_.assign(count, nullptr);
  StructureCacheSectionCreator creator(status_);
  for (unsigned i = 0; i < count; ++i) {
    // Using the same slot number on both sides is what detachSections() later relies on.
    sections_[i] = creator.createSection(attribute_.get(), parent->section(i));
  }
  identity_ = id;
}

void StructureCacheComponent::clear() {
  // Member sections must not point at the sections about to go.
  for (int i = 0; i < sizeChildren(); ++i) getChild(i)->detachSections();
  detachSections();
  deleteSections();
  status_ = nullptr;
  attribute_.reset();
}

// A slot without a section reports no change.
bool StructureCacheComponent::changed(unsigned slot) {
  CacheSection* s = section(slot);
  return s && s->changed();
}

void StructureCacheComponent::clearChanged(unsigned slot) {
  if (CacheSection* s = section(slot)) s->clearChanged();
}

// A negative slot clears every section. A slot beyond the last one stands for the current slot of
// the status record: with three sections, 7 clears the section that status_->current() names.
// Without a status record such a slot does nothing.
void StructureCacheComponent::clearData(int slot) {
  const unsigned count = dimSection();
  if (slot < 0) {
    for (unsigned i = 0; i < count; ++i) {
      if (CacheSection* s = section(i)) s->clear();
    }
    return;
  }
  unsigned target = static_cast<unsigned>(slot);
  if (target >= count) {
    if (!status_) return;
    target = status_->current();
  }
  if (CacheSection* s = section(target)) s->clear();
}

// Gathers, without clearing anything, the sections that a clear of this slot would reach, in the
// same order. On false, out may already hold the sections of earlier children, so the caller must
// not use it as a full list. A slot in range whose section is null adds nothing and still counts
// as success.
bool StructureCacheComponent::sectionsCleared(unsigned slot, std::vector<CacheSection*>& out) const {
  // As StructureCacheComposite::clearData: the children first.
  for (int i = 0; i < sizeChildren(); ++i) {
    if (!getChild(i)->sectionsCleared(slot, out)) return false;
  }
  if (slot >= dimSection()) return false;
  if (CacheSection* s = section(slot)) out.push_back(s);
  return true;
}

// The size test is made against the given index; a slot without a section holds no data.
bool StructureCacheComponent::existData(unsigned slot, const StructureIndex* index) {
  CacheSection* s = section(slot);
  return s && SectionTool::positiveSize(s, index) > 0;
}

unsigned StructureCacheComponent::sequenceSize(unsigned slot) {
  CacheSection* s = section(slot);
  return s ? s->sequenceSize() : 0;
}

bool StructureCacheComponent::indexSize(unsigned slot, const StructureIndex& index, unsigned& size,
                                        unsigned short from, unsigned short to, bool extended) {
  // Without a section the call returns false and leaves size as the caller set it.
  CacheSection* s = section(slot);
  return s && s->indexSize(index, size, from, to, extended);
}

// Positions are those in the parent's child list, so a component's own position returns the
// component itself.
StructureCacheComponent* StructureCacheComponent::getBrother(int i) const {
  if (!parent_ || i < 0) return nullptr;
  return parent_->getChild(i);
}

// This and the type methods below climb from parent to parent until StructureCacheBase answers
// from its own tables. A component that hangs under no parent finds nothing.
StructureCacheComponent* StructureCacheComponent::find(int id) { return parent_ ? parent_->find(id) : nullptr; }

bool StructureCacheComponent::setType(int id, const char* name, BaseDataType type) {
  return parent_ && parent_->setType(id, name, type);
}

BaseDataType StructureCacheComponent::getType(int id) {
  if (!parent_) return BaseNone;
  // A negative id means this component. It must be replaced here, at the first step, because
  // further up it would be taken as the parent's own identity.
  return parent_->getType(id < 0 ? identity_ : id);
}

const char* StructureCacheComponent::getName(int id) {
  if (!parent_) return nullptr;
  return parent_->getName(id < 0 ? identity_ : id);
}

bool StructureCacheComponent::getPartName(std::string& part, int id) {
  return parent_ && parent_->getPartName(part, id < 0 ? identity_ : id);
}

// There is no default here as in getType(): a negative id is passed on as it is.
void StructureCacheComponent::eraseType(int id) {
  if (parent_) parent_->eraseType(id);
}

bool StructureCacheComponent::insertData(unsigned slot, const StructureIndex& index, unsigned count, bool before,
                                         bool equilibrate, bool repeat) {
  CacheSection* s = section(slot);
  return s && s->insert(index, count, before, equilibrate, repeat);
}

bool StructureCacheComponent::deleteData(unsigned slot, const StructureIndex& index, unsigned count) {
  CacheSection* s = section(slot);
  // The last argument is fixed to true, so callers cannot choose it for a delete.
  return s && s->erase(index, count, true);
}

bool StructureCacheComponent::indexToSequence(unsigned slot, const StructureIndex& index, unsigned& sequence) {
  CacheSection* s = section(slot);
  // The section answers with a number, and any positive one counts as success here. setRow() is
  // stricter and asks for exactly 1.
  return s && s->indexToSequence(index, sequence, false, false) > 0;
}

bool StructureCacheComponent::sequenceToIndex(unsigned slot, const unsigned& sequence, StructureIndex& index) {
  CacheSection* s = section(slot);
  return s && s->sequenceToIndex(sequence, index);
}

bool StructureCacheComponent::setData(unsigned slot, unsigned sequence, const char* value, bool grow) {
  CacheSection* s = section(slot);
  return s && s->setData(sequence, value, grow);
}

bool StructureCacheComponent::setNull(unsigned slot, unsigned sequence, bool grow) {
  CacheSection* s = section(slot);
  return s && s->setNull(sequence, grow);
}

bool StructureCacheComponent::setData(unsigned slot, const StructureIndex& index, const char* value, bool grow) {
  CacheSection* s = section(slot);
  return s && s->setData(index, value, grow);
}

bool StructureCacheComponent::setData(unsigned slot, const StructureIndex& index, int value, bool grow) {
  // Goes through the double overload so that an integer put into a float member is fitted in the
  // same way as a double.
  if (holdsFloat()) return setData(slot, index, static_cast<double>(value), grow);
  CacheSection* s = section(slot);
  return s && s->setData(index, value, grow);
}

bool StructureCacheComponent::setData(unsigned slot, const StructureIndex& index, double value, bool grow) {
  CacheSection* s = section(slot);
  // The value is brought to the precision of the member's type before it is stored, so a float
  // member does not keep digits a float cannot hold.
  return s && s->setData(index, fitted(value), grow);
}

// Stores a run of values along the innermost index position and returns how many leading ones were
// accepted. It tries the ways that need the fewest index walks first and ends with one put per
// value. A count of 0, an empty index or a slot without a section gives 0.
unsigned StructureCacheComponent::setRow(unsigned slot, const StructureIndex& index, const double* values,
                                         unsigned count, bool grow) {
  if (count == 0 || index.empty()) return 0;
  CacheSection* s = section(slot);
  if (s == nullptr) return 0;
  StructureIndex at = index;
  // The index of the last value: for {2, 5} and a count of 4 it is {2, 8}.
  at.back() += count - 1;
  unsigned first = 0;
  unsigned last = 0;
  // A row that holds its first and last positions holds the ones between, at the positions that
  // follow the first: those are stored without an index walk.
  const auto holds_row = [&] {
    // Both ends must be found, and their sequence numbers must lie exactly count - 1 apart. For
    // four values, 12 and 15 pass; 12 and 20 mean that the positions between do not follow each
    // other. On success first is left set for put_between().
    return s->indexToSequence(index, first, false, true) == 1 && s->indexToSequence(at, last, false, true) == 1 &&
           last - first == count - 1;
  };
  // Works on the values from up to but not including to, and needs the first position that
  // holds_row() found. It returns to when all went in, otherwise the number of the value that was
  // refused.
  const auto put_between = [&](unsigned from, unsigned to) {
    // A double store takes the run in one pass; a float one rounds each value first.
    if (!holdsFloat() && s->setRun(first + from, values + from, to - from)) return to;
    for (unsigned n = from; n < to; ++n) {
      if (!s->setData(first + n, fitted(values[n]), grow)) return n;
    }
    return to;
  };
  // A row of doubles takes its last value first: the one walk makes room for the whole row (or finds
  // it there), and the values before go in at their positions as in a row that was there. (A double
  // store takes every value, so the order leaves what the single puts leave; an integer one may
  // refuse a value between, and a row put that stops must leave what the single puts before it left.)
  const bool takes_every_value =
      attribute_ && (attribute_->type == CacheUtilCore::BaseDouble || attribute_->type == CacheUtilCore::BaseFloat);
  // A row already there (a member's row that a put of another member of its elements made) takes
  // the values with no walk to make room.
  if (count > 1 && takes_every_value && holds_row()) return put_between(0, count);
  // If the last value went in but the row still does not pass the test, control falls through to
  // the single puts, which store that value again in its turn.
  if (count > 1 && takes_every_value && setData(slot, at, values[count - 1], grow) && holds_row()) {
    const unsigned done = put_between(0, count - 1);
    // The last value is in already, so reaching count - 1 means that all count values are stored.
    return done == count - 1 ? count : done;
  }
  // From here the values go in rising order. The first put may make the room, after which
  // holds_row() can still save the index walks for the rest.
  if (!setData(slot, index, values[0], grow)) return 0;
  if (count > 1 && holds_row()) return put_between(1, count);
  // The copy still names the last position and is put back to the first. The loop raises it before
  // each put, so for {2, 5} value 1 goes to {2, 6}.
  at.back() = index.back();
  for (unsigned n = 1; n < count; ++n) {
    ++at.back();
    // Value n was refused, so exactly the n values before it were stored.
    if (!setData(slot, at, values[n], grow)) return n;
  }
  return count;
}

bool StructureCacheComponent::setNull(unsigned slot, const StructureIndex& index, bool grow) {
  CacheSection* s = section(slot);
  return s && s->setNull(index, grow);
}

bool StructureCacheComponent::appendData(unsigned slot, const StructureIndex& index, const char* value, bool grow) {
  CacheSection* s = section(slot);
  return s && s->appendData(index, value, grow);
}

bool StructureCacheComponent::appendData(unsigned slot, const StructureIndex& index, int value, bool grow) {
  // As in setData(), an integer for a float member takes the path of the doubles.
  if (holdsFloat()) return appendData(slot, index, static_cast<double>(value), grow);
  CacheSection* s = section(slot);
  return s && s->appendData(index, value, grow);
}

bool StructureCacheComponent::appendData(unsigned slot, const StructureIndex& index, double value, bool grow) {
  CacheSection* s = section(slot);
  return s && s->appendData(index, fitted(value), grow);
}

bool StructureCacheComponent::appendConvertData(unsigned slot, const StructureIndex& index, const char* text,
                                                bool grow) {
  CacheSection* s = section(slot);
  // The text is converted according to the member's type, so an attribute is needed; after clear()
  // there is none and the call is refused.
  if (!s || !attribute_) return false;
  // The group chooses the conversion: 3 goes through an integer, 6 through a double fitted to the
  // member, and 10 keeps the text as it is. A type of any other group takes no text and gives
  // false.
  switch (groupType(attribute_->type)) {
    case 3: return s->appendData(index, convertInteger(text), grow);
    case 6: return s->appendData(index, fitted(convertDouble(text)), grow);
    case 10: return s->appendData(index, text, grow);
    default: return false;
  }
}

bool StructureCacheComponent::getData(unsigned slot, unsigned sequence, CoreCacheDataInfo& info) {
  CacheSection* s = section(slot);
  return s && s->getData(sequence, info);
}

bool StructureCacheComponent::getData(unsigned slot, unsigned sequence, float& value, bool& set) {
  CacheSection* s = section(slot);
  // Without a section, value and set stay untouched. Otherwise value is assigned even when the
  // read fails, and is then 0 unless the section wrote to wide, so the result must be checked
  // first.
  if (!s) return false;
  double wide = 0.0;
  const bool ok = s->getData(sequence, wide, set);
  value = static_cast<float>(wide);
  return ok;
}

bool StructureCacheComponent::getData(unsigned slot, unsigned sequence, double& value, bool& set) {
  CacheSection* s = section(slot);
  return s && s->getData(sequence, value, set);
}

bool StructureCacheComponent::getData(unsigned slot, const StructureIndex& index, CoreCacheDataInfo& info) {
  CacheSection* s = section(slot);
  return s && s->getData(index, info);
}

bool StructureCacheComponent::getData(unsigned slot, unsigned sequence, CoreCacheUnionType& value, bool& set) {
  CacheSection* s = section(slot);
  return s && s->getData(sequence, value, set);
}

bool StructureCacheComponent::getData(unsigned slot, const StructureIndex& index, CoreCacheUnionType& value,
                                      bool& set) {
  CacheSection* s = section(slot);
  return s && s->getData(index, value, set);
}

void StructureCacheComponent::debugArray(unsigned slot) {
  if (CacheSection* s = section(slot)) s->debugArray();
}

void StructureCacheComponent::debugValue(unsigned slot) {
  if (CacheSection* s = section(slot)) s->debugValue();
}

// ---------------------------------------------------------------------------------------------
// StructureCacheComposite

StructureCacheComposite::~StructureCacheComposite() { deleteChildren(); }

void StructureCacheComposite::deleteChildren() {
  // Children detach their sections from ours while our sections still live; the last goes first, so
  // that each is the last child of those sections (taken out without moving the others).
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) delete *it;
  children_.clear();
}

// Every member below is cleared before the composite itself. The slot is passed on unchanged, so
// each component applies the rules for negative and too large slots itself.
void StructureCacheComposite::clearData(int slot) {
  for (StructureCacheComponent* c : children_) c->clearData(slot);
  StructureCacheComponent::clearData(slot);
}

// The composite owns the child from here on and deletes it in deleteChildren(), so a child must be
// added only once. The child's parent link is not set here; build() does that.
void StructureCacheComposite::Add(StructureCacheComponent* child) {
  if (!child) return;
  sectionsMadeOrDeleted_.fetch_add(1, std::memory_order_relaxed);
  children_.push_back(child);
}

// The child is taken out of the list but not deleted, so it belongs to the caller again. Its type
// record goes too, while its entry in the id index is left for erase(). A pointer that is not in
// the list changes nothing.
void StructureCacheComposite::Remove(StructureCacheComponent* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  sectionsMadeOrDeleted_.fetch_add(1, std::memory_order_relaxed);
  children_.erase(it);
  eraseType(child->identity());
}

StructureCacheComponent* StructureCacheComposite::getChild(int i) const {
  // Out of range gives null, which callers use as the end of the children.
  if (i < 0 || static_cast<std::size_t>(i) >= children_.size()) return nullptr;
  return children_[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------------------------------------
// TypeSaverProxy

std::map<int, std::unique_ptr<TypeInfo>>& TypeSaverProxy::map() {
  // The map is made on first use. find() and erase() do not create it, so looking something up in
  // an empty registry allocates nothing.
  if (!map_) map_ = std::make_unique<std::map<int, std::unique_ptr<TypeInfo>>>();
  return *map_;
}

TypeInfo* TypeSaverProxy::find(int id) {
  if (!map_) return nullptr;
  auto it = map_->find(id);
  return it == map_->end() ? nullptr : it->second.get();
}

void TypeSaverProxy::erase(int id) {
  // Frees the TypeInfo as well, so a name pointer taken from it earlier is no longer valid.
  if (map_) map_->erase(id);
}

// ---------------------------------------------------------------------------------------------
// StructureCacheBase

StructureCacheBase::StructureCacheBase(int bucketCount, const StructureCacheOption& option)
    : buckets_(static_cast<std::size_t>(bucketCount < 1 ? 1 : bucketCount)),
      ownStatus_(std::make_unique<StructureCacheStatus>(option)) {
  // Empties the recent entries before find() first compares an id with them.
  forgetRecent();
}

StructureCacheBase::~StructureCacheBase() {
  // The index holds plain pointers to the children and is dropped before they are deleted.
  buckets_.clear();
  types_.clear();
  // Children go first, while the status record and the root sections still exist.
  deleteChildren();
  // Done here rather than left to the base destructors, which run only after ownStatus_ is gone.
  // They find both lists empty and have nothing left to do.
  deleteSections();
}

// Makes this component the root: it has no parent, its type is a structure and its identity is 0.
// It must run before the members are built, because they take the status record from their parent
// and hang their sections under the ones made here.
void StructureCacheBase::build() {
  attribute_ = std::make_unique<StructureCacheAttribute>();
  attribute_->type = BaseStructure;
  // A borrowed pointer: the record belongs to ownStatus_ and the whole tree shares it.
  status_ = ownStatus_.get();
  const unsigned count = status_->number();
  sectionsMadeOrDeleted_.fetch_add(1, std::memory_order_relaxed);
  sections_.assign(count, nullptr);
  StructureCacheSectionCreator creator(status_);
  for (unsigned i = 0; i < count; ++i) sections_[i] = creator.createSection(attribute_.get(), nullptr);
  identity_ = 0;
}

// The root is a single element, so the answer is 1 as soon as one direct child holds data in the
// slot, and 0 otherwise.
unsigned StructureCacheBase::sequenceSize(unsigned slot) {
  for (StructureCacheComponent* c : children_) {
    if (c->sequenceSize(slot) != 0) return 1;
  }
  return 0;
}

bool StructureCacheBase::indexSize(unsigned, const StructureIndex&, unsigned& size, unsigned short,
                                   unsigned short) {
  // The size is 1 for whatever index is asked, even where sequenceSize() gives 0.
  size = 1;
  return true;
}

// The choice depends on the number of buckets: id 7 lies in bucket 2 of five but in bucket 7 of
// eleven. A pointer from here must therefore not be kept across grow().
std::forward_list<StructureCacheBase::IndexEntry>* StructureCacheBase::bucket(int id) {
  if (id < 0 || buckets_.empty()) return nullptr;
  return &buckets_[static_cast<std::size_t>(id) % buckets_.size()];
}

// Memory that runs out leaves the index as it was and fails the caller with std::bad_alloc: a
// false would read as a definition the cache refuses.
bool StructureCacheBase::insert(int id, StructureCacheComponent* component) {
  if (id < 0 || buckets_.empty()) return false;
  // Keeps the average at two entries per bucket or fewer: four buckets grow when a ninth entry is
  // about to come. This must precede bucket(id), since growing changes the bucket of an id.
  if (entries_ >= 2 * buckets_.size()) grow();
  // An id that is already there is not refused; the new entry stands in front and hides the older
  // one from find(). The count is raised afterwards, so it stays right when the allocation throws.
  bucket(id)->push_front(IndexEntry{id, component});
  ++entries_;
  // A recent entry may still name the older component of this id.
  forgetRecent();
  return true;
}

// The entries are relinked, not copied, and nothing is allocated once the new buckets are made: each
// old bucket, reversed, goes entry by entry to the front of its new bucket, so the entries of one id
// keep their order.
void StructureCacheBase::grow() {
  // Four buckets become nine. After the swap buckets_ holds the new empty lists, so bucket() below
  // already chooses by the new size.
  std::vector<std::forward_list<IndexEntry>> old(2 * buckets_.size() + 1);
  old.swap(buckets_);
  for (std::forward_list<IndexEntry>& list : old) {
    // Putting entries at the front turns their order round, so it is turned once beforehand. With
    // the newer entry B before A, the reversed list gives A first, then B, and B stands in front
    // again.
    list.reverse();
    while (!list.empty()) {
      std::forward_list<IndexEntry>& to = *bucket(list.front().key);
      to.splice_after(to.before_begin(), list, list.before_begin());
    }
  }
}

// Looks first in a small table of recent hits, one place per remainder of the id, and then in the
// bucket. Ids that share a place push each other out, which costs only another look in the bucket.
// An id that is not found is not remembered.
StructureCacheComponent* StructureCacheBase::find(int id) {
  if (id < 0) return nullptr;
  IndexEntry& recent = recent_[static_cast<std::size_t>(id) % recent_.size()];
  if (recent.key == id) return recent.component;
  std::forward_list<IndexEntry>* b = bucket(id);
  if (!b) return nullptr;
  for (const IndexEntry& e : *b) {
    if (e.key == id) {
      // A copy of the entry, which would not follow later changes of the index; this is why
      // insert(), erase() and clearStructure() all empty the table.
      recent = e;
      return e.component;
    }
  }
  return nullptr;
}

bool StructureCacheBase::erase(int id) {
  std::forward_list<IndexEntry>* b = bucket(id);
  if (!b) return false;
  bool removed = false;
  // Removes every entry of the id, older hidden ones included, and lowers the count once for each.
  // The components themselves are not deleted.
  b->remove_if([&](const IndexEntry& e) {
    if (e.key != id) return false;
    removed = true;
    --entries_;
    return true;
  });
  forgetRecent();
  return removed;
}

bool StructureCacheBase::setType(int id, const char* name, BaseDataType type) {
  // One look: ids come in rising order, so the place found is most often the end.
  auto& m = types_.map();
  // Gives the first id not below the new one. With 1, 2 and 3 present, 4 gets the end, and the
  // insert with that hint needs no second search. If the id is there already, its name and type
  // stay and the call fails.
  const auto at = m.lower_bound(id);
  if (at != m.end() && at->first == id) return false;
  m.emplace_hint(at, id, std::make_unique<TypeInfo>(TypeInfo{id, name ? name : "", type}));
  return true;
}

// An id without a record reads as BaseNone.
BaseDataType StructureCacheBase::getType(int id) {
  TypeInfo* t = types_.find(id);
  return t ? t->type : BaseNone;
}

const char* StructureCacheBase::getName(int id) {
  // Ids up to 0, such as the root's, give null_string, while an unknown positive id gives a null
  // pointer; callers must be ready for both. A name found belongs to the registry and lasts until
  // its type is erased.
  if (id <= 0) return null_string;
  TypeInfo* t = types_.find(id);
  return t ? t->name.c_str() : nullptr;
}

bool StructureCacheBase::getPartName(std::string& part, int id) {
  if (id <= 0) return false;
  TypeInfo* t = types_.find(id);
  if (!t) return false;
  const std::string::size_type dot = t->name.rfind('.');
  // Takes what follows the last dot: "order.item.price" gives "price", and a name without a dot is
  // taken whole. A name that ends in a dot gives an empty part and false. For an unknown id part
  // is left untouched.
  part = dot == std::string::npos ? t->name : t->name.substr(dot + 1);
  return !part.empty();
}

void StructureCacheBase::eraseType(int id) { types_.erase(id); }

// Removes all members but leaves the root's own sections, attribute and status record, so new
// members can be built below it. The number of buckets stays as it has grown.
void StructureCacheBase::clearStructure() {
  for (auto& b : buckets_) b.clear();
  entries_ = 0;
  // Like the index, the recent entries point at the children and must be emptied before those are
  // deleted, or find() could return a freed component.
  forgetRecent();
  types_.clear();
  deleteChildren();
}

}  // namespace CacheUtilCore
