// ID and KEY groups of a structure cache: named sets of member components that share one value
// space. Per slot each group keeps a sorted index of its members' values, rebuilt on the first read
// after a member changed; on it rest value listing, search by value and the duplicate check.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/structure/core_value_types.h"
#include "zel/structure/section_priority.h"

namespace CacheUtilCore {

class CacheSection;
class StructureCacheComponent;

// A group value: int for integer groups, double for real groups, text for text groups. A text
// points into the member's section and stays valid until that section changes.
union StructureCacheGroupUnion {
  int intValue;
  double realValue;
  const char* stringValue;
};

struct StructureCacheGroupValue {
  int id = 0;             // member's definition id
  unsigned sequence = 0;  // flat position among the member's values in the slot
  StructureCacheGroupUnion value{};
};

struct StructureCacheGroupUniquenessError {
  int firstId;
  int secondId;
  StructureCacheGroupUnion value;
};

struct StructureCacheGroupCorrespondenceError {
  StructureCacheGroupUnion value;
};

bool less_int(const StructureCacheGroupValue* a, const StructureCacheGroupValue* b);
bool less_real(const StructureCacheGroupValue* a, const StructureCacheGroupValue* b);
// Byte order as strcmp; a missing text orders first.
bool less_string(const StructureCacheGroupValue* a, const StructureCacheGroupValue* b);

// Sorted value index of one slot.
class StructureCacheGroupSection {
 public:
  void clear() { entries_.clear(); }
  void resizeInt(unsigned n) { resize(n); }
  void resizeReal(unsigned n) { resize(n); }
  void resizeString(unsigned n) { resize(n); }
  unsigned size() const { return static_cast<unsigned>(entries_.size()); }
  StructureCacheGroupValue& operator[](unsigned i) { return *entries_[i]; }
  std::vector<std::unique_ptr<StructureCacheGroupValue>>& entries() { return entries_; }

 private:
  void resize(unsigned n);

  std::vector<std::unique_ptr<StructureCacheGroupValue>> entries_;
};

using GroupUniquenessList = std::vector<std::unique_ptr<StructureCacheGroupUniquenessError>>;
using GroupCorrespondenceList = std::vector<std::unique_ptr<StructureCacheGroupCorrespondenceError>>;

// One group.
class StructureCacheGroupData {
 public:
  unsigned memberSize() const { return static_cast<unsigned>(members_.size()); }
  // The first member fixes the value type and the slot count; later members must match the type.
  bool add(StructureCacheComponent* component);
  // Takes a component out of the members (a deleted definition must not stay a member).
  bool forget(StructureCacheComponent* component);
  bool findMember(int id) const;
  const std::vector<StructureCacheComponent*>& members() const { return members_; }
  BaseDataType valueType() const { return type_; }

  bool changed(int slot);
  void clearChanged(int slot);
  StructureCacheGroupSection* section(int slot);
  void renew(int slot);
  unsigned renewAndSize(int slot);

  bool getValues(int slot, std::vector<int>& out, SectionPriorityType type);
  bool getValues(int slot, std::vector<double>& out, SectionPriorityType type);
  bool getValues(int slot, std::vector<std::string>& out, SectionPriorityType type);
  bool search(int slot, int value, int& id, unsigned& sequence, SectionPriorityType type, int* foundSlot);
  bool search(int slot, double value, int& id, unsigned& sequence, SectionPriorityType type, int* foundSlot);
  bool search(int slot, const char* value, int& id, unsigned& sequence, SectionPriorityType type,
              int* foundSlot);

  bool checkUniqueness(int slot);
  // Placeholder: nothing is compared yet; true when the section holds nothing.
  bool checkCorrespondence(int slot, CacheSection* section);
  // Negative or too large slot: every slot's index.
  void clearData(int slot);

  GroupUniquenessList& uniquenessErrors() { return uniqueness_; }
  GroupCorrespondenceList& correspondenceErrors() { return correspondence_; }

 private:
  friend class StructureCacheGroup;
  enum class Kind { None, Integer, Real, Text };
  static Kind kindOf(BaseDataType type);
  Kind kind() const;
  unsigned createSize(int slot);
  void createData(int slot);
  int getInt(int slot, StructureCacheComponent* member, unsigned sequence);
  double getReal(int slot, StructureCacheComponent* member, unsigned sequence);
  const char* getString(int slot, StructureCacheComponent* member, unsigned sequence);
  template <class Match>
  bool searchSorted(int slot, SectionPriorityType type, Match compare, int& id, unsigned& sequence,
                    int* foundSlot);
  void errorUniquenessSet(int first, int second, StructureCacheGroupUnion value);
  // Forces the next read of every slot to rebuild its index from the members' values.
  void markMembersChanged();

  BaseDataType type_ = BaseNone;
  StructureCacheStatus* status_ = nullptr;
  std::vector<StructureCacheGroupSection> sections_;
  std::vector<StructureCacheComponent*> members_;
  SectionPriorityIterator walker_;
  CoreCacheDataInfo scratch_{};
  GroupUniquenessList uniqueness_;
  GroupCorrespondenceList correspondence_;
};

// All groups of one cache, by name and by number. One name may carry one group of each value kind
// (integer, real, text): a class with both an ID and a KEY member keeps them in two groups of its
// name, and every lookup by name picks the group of the kind it asks for.
class StructureCacheGroup {
 public:
  bool create(const std::string& name);
  bool create(int number);
  bool regist(const std::string& name, StructureCacheComponent* component);
  bool regist(int number, StructureCacheComponent* component);
  const std::vector<StructureCacheComponent*>* member(const std::string& name) const;
  const std::vector<StructureCacheComponent*>* member(int number) const;
  // Drops a component from every group it belongs to.
  void forget(StructureCacheComponent* component);

  bool getValues(const std::string& name, int slot, std::vector<int>& out, SectionPriorityType type);
  bool getValues(const std::string& name, int slot, std::vector<double>& out, SectionPriorityType type);
  bool getValues(const std::string& name, int slot, std::vector<std::string>& out, SectionPriorityType type);
  bool search(int slot, const std::string& name, int value, int& id, unsigned& sequence, SectionPriorityType type,
              int* foundSlot);
  bool search(int slot, int number, int value, int& id, unsigned& sequence, SectionPriorityType type,
              int* foundSlot);
  bool search(int slot, const std::string& name, double value, int& id, unsigned& sequence,
              SectionPriorityType type, int* foundSlot);
  bool search(int slot, int number, double value, int& id, unsigned& sequence, SectionPriorityType type,
              int* foundSlot);
  bool search(int slot, const std::string& name, const char* value, int& id, unsigned& sequence,
              SectionPriorityType type, int* foundSlot);
  bool search(int slot, int number, const char* value, int& id, unsigned& sequence, SectionPriorityType type,
              int* foundSlot);

  // Groups by name holding the id (every group for a negative id); true when no duplicate.
  bool checkUniqueness(int slot, int id);
  bool checkCorrespondence(int slot, const std::string& name, StructureCacheComponent* component);
  void clearData(int slot);
  // Deletes every group; the error lists stay.
  void clear();

  const GroupUniquenessList& uniquenessErrors() const { return uniqueness_; }
  const GroupCorrespondenceList& correspondenceErrors() const { return correspondence_; }

 private:
  using Kind = StructureCacheGroupData::Kind;
  // The group of that name and kind, else the name's first group, else none.
  StructureCacheGroupData* byName(const std::string& name, Kind kind = Kind::None) const;
  StructureCacheGroupData* byNumber(int number) const;
  void clearErrors();

  std::multimap<std::string, std::unique_ptr<StructureCacheGroupData>> names_;
  std::map<int, std::unique_ptr<StructureCacheGroupData>> numbers_;
  GroupUniquenessList uniqueness_;
  GroupCorrespondenceList correspondence_;
};

}  // namespace CacheUtilCore
