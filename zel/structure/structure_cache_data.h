// Owner of one structure cache: the root component with the tree below it and the ID/KEY groups.
// Turns definitions into linked components, finds, detaches and deletes them, and passes the group
// operations through.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zel/structure/section_priority.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_group.h"

namespace CacheUtilCore {

// A definition handed over as one record.
struct StructureCachePresetDef {
  std::string name;
  int id = 0;
  int parent = 0;
  BaseDataType type = BaseNone;
  unsigned short dims = 0;
};

StructureCacheBase* createStructureCacheBase(const StructureCacheOption& option);
StructureCacheGroup* createStructureCacheGroup();

class StructureCacheData {
 public:
  StructureCacheData(StructureCacheBase* root, StructureCacheGroup* group);
  StructureCacheData(const StructureCacheData&) = delete;
  StructureCacheData& operator=(const StructureCacheData&) = delete;
  virtual ~StructureCacheData();

  // Unlinked, built component; null for an indexed id or a type without component class.
  virtual StructureCacheComponent* createComponent(int id, StructureCacheComponent* parent, BaseDataType type,
                                                   unsigned short dims);
  virtual void clearStructure();
  virtual void clearData(int slot);
  // A parent id that is 0 or not found puts the definition under the root.
  virtual bool insertDefine(int id, int parent, const char* name, BaseDataType type, unsigned short dims);
  virtual bool insertDefine(StructureCachePresetDef& def);
  // Takes the component out of the id index and its parent; it is not deleted.
  virtual bool detach(StructureCacheComponent* component);
  virtual bool detach(int id);
  // Deletes the definition with everything below it: index entries, registrations, group places.
  virtual bool deleleDefine(int id);
  virtual StructureCacheComponent* getComponent(int id);
  virtual StructureCacheStatus* status();
  StructureCacheBase* root() const { return root_.get(); }
  StructureCacheGroup* group() const { return group_.get(); }

  virtual bool create(const std::string& name) { return group_->create(name); }
  virtual bool create(int number) { return group_->create(number); }
  virtual bool regist(const std::string& name, StructureCacheComponent* c) { return group_->regist(name, c); }
  virtual bool regist(int number, StructureCacheComponent* c) { return group_->regist(number, c); }
  virtual const std::vector<StructureCacheComponent*>* member(const std::string& name) {
    return group_->member(name);
  }
  virtual const std::vector<StructureCacheComponent*>* member(int number) { return group_->member(number); }
  virtual bool getValues(int slot, const std::string& name, std::vector<int>& out, SectionPriorityType type) {
    return group_->getValues(name, slot, out, type);
  }
  virtual bool getValues(int slot, const std::string& name, std::vector<std::string>& out,
                         SectionPriorityType type) {
    return group_->getValues(name, slot, out, type);
  }
  virtual bool search(int slot, const std::string& name, int value, int& id, unsigned& sequence,
                      SectionPriorityType type, int* foundSlot) {
    return group_->search(slot, name, value, id, sequence, type, foundSlot);
  }
  virtual bool search(int slot, int number, int value, int& id, unsigned& sequence, SectionPriorityType type,
                      int* foundSlot) {
    return group_->search(slot, number, value, id, sequence, type, foundSlot);
  }
  virtual bool search(int slot, const std::string& name, double value, int& id, unsigned& sequence,
                      SectionPriorityType type, int* foundSlot) {
    return group_->search(slot, name, value, id, sequence, type, foundSlot);
  }
  virtual bool search(int slot, int number, double value, int& id, unsigned& sequence, SectionPriorityType type,
                      int* foundSlot) {
    return group_->search(slot, number, value, id, sequence, type, foundSlot);
  }
  virtual bool search(int slot, const std::string& name, const char* value, int& id, unsigned& sequence,
                      SectionPriorityType type, int* foundSlot) {
    return group_->search(slot, name, value, id, sequence, type, foundSlot);
  }
  // Never reports the found slot.
  virtual bool search(int slot, int number, const char* value, int& id, unsigned& sequence,
                      SectionPriorityType type, int*) {
    return group_->search(slot, number, value, id, sequence, type, nullptr);
  }

  bool checkUniqueness(int slot, int id) { return group_->checkUniqueness(slot, id); }
  bool checkCorrespondence(int slot, const std::string& name, int id);
  const StructureCacheGroupUniquenessError* errorUniquenessGet(int i) const;
  unsigned errorUniquenessSize() const { return static_cast<unsigned>(group_->uniquenessErrors().size()); }
  const StructureCacheGroupCorrespondenceError* errorCorrespondenceGet(int i) const;
  unsigned errorCorrespondenceSize() const {
    return static_cast<unsigned>(group_->correspondenceErrors().size());
  }

 private:
  // The sections clearData(slot) clears, listed once: a jump to another record clears the record
  // slot of every item, and the tree is the same from one record to the next.
  struct ClearList {
    bool made = false;
    bool listed = false;
    unsigned long long epoch = 0;
    unsigned slots = 0;
    std::vector<CacheSection*> sections;
  };
  // The list for slot, made anew once a section was made or deleted or the tree changed; null
  // where the sections cleared depend on the status record.
  const std::vector<CacheSection*>* clearList(unsigned slot);

  std::unique_ptr<StructureCacheBase> root_;
  std::unique_ptr<StructureCacheGroup> group_;
  std::vector<ClearList> clearLists_;
};

}  // namespace CacheUtilCore
