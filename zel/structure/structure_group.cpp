// ID and KEY groups: member registration, lazy rebuild of the sorted value index per slot, value
// listing in slot priority order, binary search by value and the duplicate scan.
#include "zel/structure/structure_group.h"

#include <algorithm>
#include <cstring>

#include "zel/section/cache_section.h"
#include "zel/structure/structure_component.h"

namespace CacheUtilCore {

namespace {
constexpr std::size_t kErrorLimit = 20;  // records kept per check and group

// Orders a null text before every non-null one and treats two nulls as equal, so strcmp never
// receives a null: (null, "a") gives 0 - 1 = -1. Other pairs compare bytewise, hence
// case-sensitively.
int compareText(const char* a, const char* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return std::strcmp(a, b);
}
}  // namespace

bool less_int(const StructureCacheGroupValue* a, const StructureCacheGroupValue* b) {
  return a->value.intValue < b->value.intValue;
}

bool less_real(const StructureCacheGroupValue* a, const StructureCacheGroupValue* b) {
  return a->value.realValue < b->value.realValue;
}

bool less_string(const StructureCacheGroupValue* a, const StructureCacheGroupValue* b) {
  return compareText(a->value.stringValue, b->value.stringValue) < 0;
}

// Shrinking destroys the entries at the tail, growing allocates one value object per new entry.
// Entries are held by pointer, so those that remain keep their address.
void StructureCacheGroupSection::resize(unsigned n) {
  if (n < entries_.size()) {
    entries_.resize(n);
    return;
  }
  while (entries_.size() < n) entries_.push_back(std::make_unique<StructureCacheGroupValue>());
}

// ---------------------------------------------------------------------------------------------
// StructureCacheGroupData

StructureCacheGroupData::Kind StructureCacheGroupData::kindOf(BaseDataType type) {
  if (integerType(type)) return Kind::Integer;
  if (realType(type)) return Kind::Real;
  if (stringType(type)) return Kind::Text;
  return Kind::None;
}

// The kind follows the type taken from the first member. It is still reported after the last
// member has left, so an empty group has to be recognised by its member count, as regist does.
StructureCacheGroupData::Kind StructureCacheGroupData::kind() const { return kindOf(type_); }

bool StructureCacheGroupData::add(StructureCacheComponent* component) {
  if (!component) return false;
  const StructureCacheAttribute* a = component->attribute();
  const BaseDataType type = a ? a->type : BaseNone;
  // The first component to join an empty group fixes its type, its status record and its number of
  // slot indexes. A group emptied by forget is set up afresh the same way by the next component.
  if (members_.empty()) {
    type_ = type;
    status_ = component->status();
    sections_.clear();
    // Without a status record the group has no slots: section() then answers null for every slot
    // and the size queries return 0.
    sections_.resize(status_ ? status_->number() : 0);
  } else if (type != type_) {
    // The exact storage type must agree, not just the kind. A refused component leaves members and
    // indexes as they were.
    return false;
  }
  // Registering the same component twice succeeds without a second entry, which would otherwise
  // list each of its values twice and report them as duplicates of themselves.
  if (std::find(members_.begin(), members_.end(), component) != members_.end()) return true;
  members_.push_back(component);
  return true;
}

// Returns false, with the indexes kept, when the component is not a member.
bool StructureCacheGroupData::forget(StructureCacheComponent* component) {
  auto it = std::find(members_.begin(), members_.end(), component);
  if (it == members_.end()) return false;
  // The member is removed before the indexes are cleared, so that only the remaining members are
  // marked changed and read by the next rebuild.
  members_.erase(it);
  // Index entries may point into the leaving member's sections.
  clearData(-1);
  return true;
}

// The group keeps no stale flag of its own; renew() asks the members. Marking their sections is
// therefore what makes the next access rebuild an index that was emptied while the values stayed.
void StructureCacheGroupData::markMembersChanged() {
  for (unsigned s = 0; s < sections_.size(); ++s) {
    for (StructureCacheComponent* m : members_) {
      if (CacheSection* sec = m->section(s)) sec->doChanged();
    }
  }
}

bool StructureCacheGroupData::findMember(int id) const {
  for (const StructureCacheComponent* m : members_) {
    if (m->identity() == id) return true;
  }
  return false;
}

// One changed member is enough to make the whole slot index stale, as the index mixes the values
// of all members in one sorted list. A negative slot is never stale.
bool StructureCacheGroupData::changed(int slot) {
  if (slot < 0) return false;
  for (StructureCacheComponent* m : members_) {
    if (m->changed(static_cast<unsigned>(slot))) return true;
  }
  return false;
}

void StructureCacheGroupData::clearChanged(int slot) {
  if (slot < 0) return;
  for (StructureCacheComponent* m : members_) m->clearChanged(static_cast<unsigned>(slot));
}

// Null for a negative slot or one past the count. The pointer refers into sections_, which add()
// resizes when the first member joins, so it should not be kept across registrations.
StructureCacheGroupSection* StructureCacheGroupData::section(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= sections_.size()) return nullptr;
  return &sections_[static_cast<std::size_t>(slot)];
}

// Rebuilds the index only if a member reports a change in the slot. The flags are reset after
// createData() has read the values, so repeated lookups on unchanged data skip the reading and
// sorting.
void StructureCacheGroupData::renew(int slot) {
  if (!changed(slot)) return;
  createData(slot);
  clearChanged(slot);
}

// Brings the index up to date and returns its entry count. A result above 0 implies that
// section(slot) is not null, which the callers rely on when they dereference it unchecked.
unsigned StructureCacheGroupData::renewAndSize(int slot) {
  renew(slot);
  StructureCacheGroupSection* s = section(slot);
  return s ? s->size() : 0;
}

// Sizes the index to the sum of the members' sequence sizes: members with 3 and 2 values give 5
// entries. For texts this is an upper bound, as createData() trims the entries that null texts
// leave unused.
unsigned StructureCacheGroupData::createSize(int slot) {
  StructureCacheGroupSection* s = section(slot);
  if (members_.empty() || !s) return 0;
  unsigned total = 0;
  for (StructureCacheComponent* m : members_) total += m->sequenceSize(static_cast<unsigned>(slot));
  s->resizeInt(total);
  return total;
}

// A value that cannot be read is returned as 0 and takes an entry like a stored 0. The read goes
// through scratch_, which the three typed getters share and each call overwrites.
int StructureCacheGroupData::getInt(int slot, StructureCacheComponent* member, unsigned sequence) {
  if (!member->getData(static_cast<unsigned>(slot), sequence, scratch_)) return 0;
  return getIntegerInfo(scratch_, 0);
}

double StructureCacheGroupData::getReal(int slot, StructureCacheComponent* member, unsigned sequence) {
  if (!member->getData(static_cast<unsigned>(slot), sequence, scratch_)) return 0.0;
  return getRealInfo(scratch_, 0.0);
}

// Unlike the numeric getters this one can report a missing value: null makes createData() leave
// the value out of the index.
const char* StructureCacheGroupData::getString(int slot, StructureCacheComponent* member, unsigned sequence) {
  if (!member->getData(static_cast<unsigned>(slot), sequence, scratch_)) return nullptr;
  return getStringInfo(scratch_, nullptr);
}

// Rebuilds one slot index from scratch: size it for all values, fill it member by member, cut it
// to the entries used, then sort by value. Each entry keeps the member's identity and the sequence
// within that member, so a hit can be traced back after sorting.
void StructureCacheGroupData::createData(int slot) {
  const Kind k = kind();
  if (k == Kind::None || members_.empty()) return;
  StructureCacheGroupSection* s = section(slot);
  if (!s) return;
  const unsigned total = createSize(slot);
  // createSize() has already set the index to zero entries here, so nothing of the former content
  // remains.
  if (total == 0) return;
  unsigned filled = 0;
  for (StructureCacheComponent* m : members_) {
    const unsigned n = m->sequenceSize(static_cast<unsigned>(slot));
    // The bound on filled keeps writes inside the index even if a member reports more values now
    // than when createSize() added them up.
    for (unsigned q = 0; q < n && filled < total; ++q) {
      StructureCacheGroupValue& e = (*s)[filled];
      e.id = m->identity();
      e.sequence = q;
      if (k == Kind::Integer) {
        e.value.intValue = getInt(slot, m, q);
      } else if (k == Kind::Real) {
        e.value.realValue = getReal(slot, m, q);
      } else {
        e.value.stringValue = getString(slot, m, q);
        // Because filled does not advance, the next value overwrites this entry. The texts "b",
        // null, "a" of one member use 2 of 3 entries, with sequences 0 and 2, and sort to "a" (2),
        // "b" (0).
        if (!e.value.stringValue) continue;  // a null text takes no entry
      }
      ++filled;
    }
  }
  s->resizeString(filled);
  auto& v = s->entries();
  auto cmp = k == Kind::Integer ? less_int : k == Kind::Real ? less_real : less_string;
  // Sorting moves the pointers, not the values. std::sort is not stable, so the order among equal
  // values is unspecified and callers must not read a member order into it.
  std::sort(v.begin(), v.end(), [cmp](const auto& a, const auto& b) { return cmp(a.get(), b.get()); });
}

namespace {
// Copies the index of the first slot, in the walker's order, that has entries; values of several
// slots are never merged. The result is ascending and keeps duplicates. If no slot has entries,
// out is left untouched and the result is false.
template <class T, class Read>
bool listValues(StructureCacheGroupData& g, SectionPriorityIterator& walker, int slot, SectionPriorityType type,
                std::vector<T>& out, Read read) {
  // IsDone() is used as the condition to go on: it is true while the walker stands on a slot.
  for (walker.First(slot, type); walker.IsDone(); walker.Next()) {
    const int s = walker.CurrentItem();
    const unsigned n = g.renewAndSize(s);
    if (n == 0) continue;
    StructureCacheGroupSection* sec = g.section(s);
    out.assign(n, T{});
    for (unsigned i = 0; i < n; ++i) out[i] = read((*sec)[i]);
    return true;
  }
  return false;
}
}  // namespace

bool StructureCacheGroupData::getValues(int slot, std::vector<int>& out, SectionPriorityType type) {
  if (kind() != Kind::Integer) return false;
  return listValues(*this, walker_, slot, type, out,
                    [](const StructureCacheGroupValue& e) { return e.value.intValue; });
}

bool StructureCacheGroupData::getValues(int slot, std::vector<double>& out, SectionPriorityType type) {
  if (kind() != Kind::Real) return false;
  return listValues(*this, walker_, slot, type, out,
                    [](const StructureCacheGroupValue& e) { return e.value.realValue; });
}

// Texts are copied into strings, so the list does not depend on the members' storage once it is
// returned. A group of another kind is refused, as its union holds a different field.
bool StructureCacheGroupData::getValues(int slot, std::vector<std::string>& out, SectionPriorityType type) {
  if (kind() != Kind::Text) return false;
  return listValues(*this, walker_, slot, type, out, [](const StructureCacheGroupValue& e) {
    return std::string(e.value.stringValue ? e.value.stringValue : "");
  });
}

// Binary search per slot. Unlike the value listing, a slot that has entries but no match does not
// end the walk; the next slot is tried. id, sequence and foundSlot are written only on a hit.
template <class Match>
bool StructureCacheGroupData::searchSorted(int slot, SectionPriorityType type, Match compare, int& id,
                                           unsigned& sequence, int* foundSlot) {
  for (walker_.First(slot, type); walker_.IsDone(); walker_.Next()) {
    const int s = walker_.CurrentItem();
    const unsigned n = renewAndSize(s);
    if (n == 0) continue;
    StructureCacheGroupSection& sec = *section(s);
    unsigned low = 0;
    unsigned high = n;
    // A match can only lie in [low, high). With 3, 5, 5, 9 a search for 5 tests index 2 first and
    // returns that entry, not the first 5. A search for 4 tests indexes 2, 1 and 0, ends with low
    // = high = 1 and moves on to the next slot.
    while (low < high) {
      const unsigned middle = (low + high) / 2;
      const int c = compare(sec[middle]);  // entry compared with the searched value
      if (c < 0) {
        low = middle + 1;
      } else if (c > 0) {
        high = middle;
      } else {
        id = sec[middle].id;
        sequence = sec[middle].sequence;
        if (foundSlot) *foundSlot = s;
        return true;
      }
    }
  }
  return false;
}

bool StructureCacheGroupData::search(int slot, int value, int& id, unsigned& sequence, SectionPriorityType type,
                                     int* foundSlot) {
  if (kind() != Kind::Integer) return false;
  return searchSorted(
      slot, type,
      [value](const StructureCacheGroupValue& e) {
        // Two comparisons instead of a subtraction, which could overflow for integers far apart.
        return e.value.intValue < value ? -1 : (e.value.intValue > value ? 1 : 0);
      },
      id, sequence, foundSlot);
}

bool StructureCacheGroupData::search(int slot, double value, int& id, unsigned& sequence, SectionPriorityType type,
                                     int* foundSlot) {
  if (kind() != Kind::Real) return false;
  return searchSorted(
      slot, type,
      [value](const StructureCacheGroupValue& e) {
        // Reals match only when exactly equal; no tolerance is applied.
        return e.value.realValue < value ? -1 : (e.value.realValue > value ? 1 : 0);
      },
      id, sequence, foundSlot);
}

bool StructureCacheGroupData::search(int slot, const char* value, int& id, unsigned& sequence,
                                     SectionPriorityType type, int* foundSlot) {
  // A null search text is refused: the index holds no null texts, so it could not match anything.
  if (kind() != Kind::Text || !value) return false;
  return searchSorted(
      slot, type, [value](const StructureCacheGroupValue& e) { return compareText(e.value.stringValue, value); },
      id, sequence, foundSlot);
}

// The value is stored as the union, so for a text group the record holds a pointer to the text and
// not a copy of it.
void StructureCacheGroupData::errorUniquenessSet(int first, int second, StructureCacheGroupUnion value) {
  if (uniqueness_.size() > kErrorLimit) return;
  uniqueness_.push_back(std::make_unique<StructureCacheGroupUniquenessError>(
      StructureCacheGroupUniquenessError{first, second, value}));
}

// In the sorted index equal values are neighbours, so one pass over adjacent pairs finds them all.
// A value held k times yields k - 1 records: 7, 7, 7 gives two. Both ids of a record can be the
// same when one member holds the value twice. Fewer than two entries are unique by definition.
bool StructureCacheGroupData::checkUniqueness(int slot) {
  uniqueness_.clear();
  correspondence_.clear();
  const unsigned n = renewAndSize(slot);
  if (n < 2) return true;
  const Kind k = kind();
  StructureCacheGroupSection& sec = *section(slot);
  for (unsigned i = 1; i < n; ++i) {
    const StructureCacheGroupValue& a = sec[i - 1];
    const StructureCacheGroupValue& b = sec[i];
    bool same = false;
    if (k == Kind::Integer) {
      same = a.value.intValue == b.value.intValue;
    } else if (k == Kind::Real) {
      same = a.value.realValue == b.value.realValue;
    } else if (k == Kind::Text) {
      same = compareText(a.value.stringValue, b.value.stringValue) == 0;
    }
    if (same) errorUniquenessSet(a.id, b.id, b.value);
    // Ends the scan at the limit; the result is already decided by the first record.
    if (uniqueness_.size() >= kErrorLimit) break;
  }
  return uniqueness_.empty();
}

bool StructureCacheGroupData::checkCorrespondence(int slot, CacheSection* sec) {
  if (!sec || sec->sequenceSize() == 0) return true;
  if (renewAndSize(slot) == 0) return false;
  // What a section should be compared with is not settled; the check records nothing.
  return false;
}

// A valid slot empties that index alone and marks no member, so it stays empty until a member
// reports a change in the slot. A slot outside the range empties every index and marks the
// members.
void StructureCacheGroupData::clearData(int slot) {
  if (StructureCacheGroupSection* s = section(slot)) {
    s->clear();
    return;
  }
  // Every index goes, while the members may keep values in some slots (a slot past the count
  // clears only the current slot's values): each index is rebuilt from what remains.
  for (StructureCacheGroupSection& s : sections_) s.clear();
  markMembersChanged();
}

// ---------------------------------------------------------------------------------------------
// StructureCacheGroup

StructureCacheGroupData* StructureCacheGroup::byName(const std::string& name, Kind kind) const {
  // A name can stand for several groups, one per value kind. Without a group of the wanted kind
  // the first of the name is returned, so callers must expect another kind; the typed getValues
  // and search of the group refuse it.
  auto [first, last] = names_.equal_range(name);
  if (first == last) return nullptr;
  if (kind != Kind::None) {
    for (auto it = first; it != last; ++it) {
      if (it->second->kind() == kind) return it->second.get();
    }
  }
  return first->second.get();
}

StructureCacheGroupData* StructureCacheGroup::byNumber(int number) const {
  auto it = numbers_.find(number);
  return it == numbers_.end() ? nullptr : it->second.get();
}

// Makes an empty group without a type, which the first component registered fixes. An existing
// name counts as success and an empty name is refused.
bool StructureCacheGroup::create(const std::string& name) {
  if (name.empty()) return false;
  if (!byName(name)) names_.emplace(name, std::make_unique<StructureCacheGroupData>());
  return true;
}

bool StructureCacheGroup::create(int number) {
  if (!byNumber(number)) numbers_.emplace(number, std::make_unique<StructureCacheGroupData>());
  return true;
}

// A component joins the group of its name and value kind, or the name's group that has no member
// yet; when the name's groups are all of other kinds it starts a new group of that name.
bool StructureCacheGroup::regist(const std::string& name, StructureCacheComponent* component) {
  // The group is made before the component is tested, so a null component returns false but still
  // leaves the name registered. It also guarantees that the range below has at least one group.
  if (!create(name)) return false;
  if (!component) return false;
  const StructureCacheAttribute* a = component->attribute();
  const Kind kind = StructureCacheGroupData::kindOf(a ? a->type : BaseNone);
  StructureCacheGroupData* empty = nullptr;
  auto [first, last] = names_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    StructureCacheGroupData* g = it->second.get();
    // The member count is tested before the kind because an emptied group still reports its former
    // kind. An empty group is only remembered, as a populated group of the right kind later in the
    // range takes precedence.
    if (g->memberSize() == 0) {
      if (!empty) empty = g;
    } else if (kind != Kind::None && g->kind() == kind) {
      return g->add(component);
    }
  }
  if (empty) return empty->add(component);
  if (kind == Kind::None) return first->second->add(component);  // refused unless the types match
  auto added = names_.emplace_hint(last, name, std::make_unique<StructureCacheGroupData>());
  // Uses the iterator of the new group directly: a lookup by name and kind would miss it, as it
  // has no type before its first member.
  return added->second->add(component);
}

// A number has a single group, with no split by kind: the first component sets the type and
// components of other types are refused.
bool StructureCacheGroup::regist(int number, StructureCacheComponent* component) {
  create(number);
  return byNumber(number)->add(component);
}

// Returns the group's own member list, not a copy: regist and forget alter it and clear() destroys
// it. Null means that the name has no group.
const std::vector<StructureCacheComponent*>* StructureCacheGroup::member(const std::string& name) const {
  StructureCacheGroupData* g = byName(name);
  return g ? &g->members() : nullptr;
}

const std::vector<StructureCacheComponent*>* StructureCacheGroup::member(int number) const {
  StructureCacheGroupData* g = byNumber(number);
  return g ? &g->members() : nullptr;
}

// A component can belong to several groups, so all are asked. Groups left without members stay
// registered and can take a component of any type next.
void StructureCacheGroup::forget(StructureCacheComponent* component) {
  for (auto& [name, g] : names_) g->forget(component);
  for (auto& [number, g] : numbers_) g->forget(component);
}

// The element type of out selects the kind. If the name has only groups of other kinds, byName()
// still returns one and its kind test makes the result false.
bool StructureCacheGroup::getValues(const std::string& name, int slot, std::vector<int>& out,
                                    SectionPriorityType type) {
  StructureCacheGroupData* g = byName(name, Kind::Integer);
  return g && g->getValues(slot, out, type);
}

bool StructureCacheGroup::getValues(const std::string& name, int slot, std::vector<double>& out,
                                    SectionPriorityType type) {
  StructureCacheGroupData* g = byName(name, Kind::Real);
  return g && g->getValues(slot, out, type);
}

bool StructureCacheGroup::getValues(const std::string& name, int slot, std::vector<std::string>& out,
                                    SectionPriorityType type) {
  StructureCacheGroupData* g = byName(name, Kind::Text);
  return g && g->getValues(slot, out, type);
}

bool StructureCacheGroup::search(int slot, const std::string& name, int value, int& id, unsigned& sequence,
                                 SectionPriorityType type, int* foundSlot) {
  StructureCacheGroupData* g = byName(name, Kind::Integer);
  return g && g->search(slot, value, id, sequence, type, foundSlot);
}

// A number lookup cannot select by kind, so the test inside the group's search rejects a value of
// the wrong kind.
bool StructureCacheGroup::search(int slot, int number, int value, int& id, unsigned& sequence,
                                 SectionPriorityType type, int* foundSlot) {
  StructureCacheGroupData* g = byNumber(number);
  return g && g->search(slot, value, id, sequence, type, foundSlot);
}

bool StructureCacheGroup::search(int slot, const std::string& name, double value, int& id, unsigned& sequence,
                                 SectionPriorityType type, int* foundSlot) {
  StructureCacheGroupData* g = byName(name, Kind::Real);
  return g && g->search(slot, value, id, sequence, type, foundSlot);
}

bool StructureCacheGroup::search(int slot, int number, double value, int& id, unsigned& sequence,
                                 SectionPriorityType type, int* foundSlot) {
  StructureCacheGroupData* g = byNumber(number);
  return g && g->search(slot, value, id, sequence, type, foundSlot);
}

bool StructureCacheGroup::search(int slot, const std::string& name, const char* value, int& id,
                                 unsigned& sequence, SectionPriorityType type, int* foundSlot) {
  StructureCacheGroupData* g = byName(name, Kind::Text);
  return g && g->search(slot, value, id, sequence, type, foundSlot);
}

bool StructureCacheGroup::search(int slot, int number, const char* value, int& id, unsigned& sequence,
                                 SectionPriorityType type, int* foundSlot) {
  StructureCacheGroupData* g = byNumber(number);
  return g && g->search(slot, value, id, sequence, type, foundSlot);
}

void StructureCacheGroup::clearErrors() {
  uniqueness_.clear();
  correspondence_.clear();
}

// A negative id checks every named group; otherwise only those with that component as a member are
// checked. Numbered groups are not part of this check.
bool StructureCacheGroup::checkUniqueness(int slot, int id) {
  clearErrors();
  for (auto& [name, g] : names_) {
    if (id >= 0 && !g->findMember(id)) continue;
    if (g->checkUniqueness(slot)) continue;
    // The record limit holds per group, so three groups can contribute up to 60 records together.
    for (auto& e : g->uniquenessErrors()) uniqueness_.push_back(std::move(e));
    // Moving leaves null pointers behind in the group's list, so it is emptied at once.
    g->uniquenessErrors().clear();
  }
  return uniqueness_.empty();
}

bool StructureCacheGroup::checkCorrespondence(int slot, const std::string& name,
                                              StructureCacheComponent* component) {
  if (!component) return false;
  // A negative slot becomes the largest unsigned value, which lies past the slots, so section()
  // answers null instead of a section.
  CacheSection* sec = component->section(slot < 0 ? ~0u : static_cast<unsigned>(slot));
  clearErrors();
  const StructureCacheAttribute* a = component->attribute();
  StructureCacheGroupData* g = byName(name, StructureCacheGroupData::kindOf(a ? a->type : BaseNone));
  if (!g) return false;
  if (!g->checkCorrespondence(slot, sec)) {
    for (auto& e : g->correspondenceErrors()) correspondence_.push_back(std::move(e));
    g->correspondenceErrors().clear();
  }
  return correspondence_.empty();
}

void StructureCacheGroup::clearData(int slot) {
  for (auto& [name, g] : names_) g->clearData(slot);
  for (auto& [number, g] : numbers_) g->clearData(slot);
}

// Drops the groups with their indexes; the components are not owned here and stay. Collected error
// records also stay until clearErrors().
void StructureCacheGroup::clear() {
  names_.clear();
  numbers_.clear();
}

}  // namespace CacheUtilCore
