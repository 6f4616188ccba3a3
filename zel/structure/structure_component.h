// Component tree of the structure cache: one component per definition, composites for structures
// and the root, which also keeps the id index (definition id -> component), the status record and
// the type registry (definition id -> dotted name and storage type). Every component holds one
// value section per slot and forwards value operations to the section of the slot asked for.
#pragma once

#include <array>
#include <atomic>
#include <forward_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/structure/core_value_types.h"
#include "zel/structure/structure_cache_attribute.h"

namespace CacheUtilCore {

class CacheSection;

using StructureIndex = std::vector<unsigned int>;

class StructureCacheComponent {
 public:
  StructureCacheComponent() = default;
  StructureCacheComponent(const StructureCacheComponent&) = delete;
  StructureCacheComponent& operator=(const StructureCacheComponent&) = delete;
  virtual ~StructureCacheComponent();

  // Links the component under parent and makes one section per slot; a null parent does nothing.
  virtual void build(int id, StructureCacheComponent* parent, BaseDataType type, unsigned short dims);
  // Counts every making and deleting of sections, of any component, and every child added to or
  // removed from a structure: a section kept by a reader is alive, and still its component's, and
  // the tree is the one it was seen in, while the count is the one it was kept at.
  static unsigned long long sectionEpoch() { return sectionsMadeOrDeleted_.load(std::memory_order_relaxed); }
  // Drops sections, status and attribute; the component can be built again.
  virtual void clear();
  virtual bool changed(unsigned slot);
  virtual void clearChanged(unsigned slot);
  // Negative slot: every slot; slot >= slot count: the status record's current slot.
  virtual void clearData(int slot);
  // Appends the sections clearData(slot) clears, in its order (a structure's children before its
  // own); false where the slot is not one of the component's, as the one cleared then depends on
  // the status record.
  bool sectionsCleared(unsigned slot, std::vector<CacheSection*>& out) const;
  virtual bool existData(unsigned slot, const StructureIndex* index);
  virtual unsigned sequenceSize(unsigned slot);
  virtual bool indexSize(unsigned slot, const StructureIndex& index, unsigned& size, unsigned short from,
                         unsigned short to, bool extended);

  // Tree.
  virtual StructureCacheComponent* getParent() const { return parent_; }
  virtual void Add(StructureCacheComponent*) {}
  virtual void Remove(StructureCacheComponent*) {}
  virtual int sizeChildren() const { return 0; }
  virtual StructureCacheComponent* getChild(int) const { return nullptr; }
  virtual StructureCacheComponent* getBrother(int i) const;
  virtual StructureCacheComponent* find(int id);
  virtual bool isComposite() const { return false; }
  virtual StructureCacheStatus* status() const { return status_; }
  // The item's section of a slot, null past the slots; inline, as every value a record read stores
  // or a get reads takes it.
  CacheSection* section(unsigned slot) const { return slot < sections_.size() ? sections_[slot] : nullptr; }
  virtual unsigned dimSection() const { return status_ ? status_->number() : 0; }
  virtual StructureCacheAttribute* attribute() const { return attribute_.get(); }
  virtual int identity() const { return identity_; }
  virtual unsigned short structureLevel() const { return attribute_ ? attribute_->structureLevel : 0; }

  // Type registry, answered by the root; an id below 0 means this component's own identity.
  virtual bool setType(int id, const char* name, BaseDataType type);
  virtual BaseDataType getType(int id);
  virtual const char* getName(int id);
  virtual bool getPartName(std::string& part, int id);
  virtual void eraseType(int id);

  // Section forwarding: false (0, null) when the slot has no section.
  virtual bool insertData(unsigned slot, const StructureIndex& index, unsigned count, bool before, bool equilibrate,
                          bool repeat);
  virtual bool deleteData(unsigned slot, const StructureIndex& index, unsigned count);
  virtual bool indexToSequence(unsigned slot, const StructureIndex& index, unsigned& sequence);
  virtual bool sequenceToIndex(unsigned slot, const unsigned& sequence, StructureIndex& index);
  virtual bool setData(unsigned slot, unsigned sequence, const char* value, bool grow);
  virtual bool setNull(unsigned slot, unsigned sequence, bool grow);
  virtual bool setData(unsigned slot, const StructureIndex& index, const char* value, bool grow);
  virtual bool setData(unsigned slot, const StructureIndex& index, int value, bool grow);
  virtual bool setData(unsigned slot, const StructureIndex& index, double value, bool grow);
  // Stores count values from the index on along its last entry, as count setData calls would;
  // returns how many were stored before the first failure.
  unsigned setRow(unsigned slot, const StructureIndex& index, const double* values, unsigned count, bool grow);
  virtual bool setNull(unsigned slot, const StructureIndex& index, bool grow);
  virtual bool appendData(unsigned slot, const StructureIndex& index, const char* value, bool grow);
  virtual bool appendData(unsigned slot, const StructureIndex& index, int value, bool grow);
  virtual bool appendData(unsigned slot, const StructureIndex& index, double value, bool grow);
  // Text converted by the storage type's group: integer, real or text.
  virtual bool appendConvertData(unsigned slot, const StructureIndex& index, const char* text, bool grow);
  virtual bool getData(unsigned slot, unsigned sequence, CoreCacheDataInfo& info);
  virtual bool getData(unsigned slot, unsigned sequence, float& value, bool& set);
  virtual bool getData(unsigned slot, unsigned sequence, double& value, bool& set);
  virtual bool getData(unsigned slot, const StructureIndex& index, CoreCacheDataInfo& info);
  virtual bool getData(unsigned slot, unsigned sequence, CoreCacheUnionType& value, bool& set);
  virtual bool getData(unsigned slot, const StructureIndex& index, CoreCacheUnionType& value, bool& set);
  virtual void debugArray(unsigned slot);
  virtual void debugValue(unsigned slot);

  // Takes this component's sections out of the parent's sections, so that the parent's structure
  // sections keep no pointer to them once this component goes.
  void detachSections();
  // Forgets the parent after detachSections(); the component then stands alone.
  void unlink() { parent_ = nullptr; }

 protected:
  void deleteSections();
  // A single or float item holds a float: a real or an integer put into it or read from a text file
  // is rounded to float, the precision at which the text form writes it, so that what is read before
  // a save is what the saved file reads back.
  bool holdsFloat() const { return attribute_ && attribute_->type == CacheUtilCore::BaseFloat; }
  double fitted(double value) const { return holdsFloat() ? static_cast<double>(static_cast<float>(value)) : value; }

  // Read by every kept read: inline, as the read is.
  static inline std::atomic<unsigned long long> sectionsMadeOrDeleted_{0};

  StructureCacheComponent* parent_ = nullptr;
  int identity_ = 0;
  StructureCacheStatus* status_ = nullptr;
  std::vector<CacheSection*> sections_;
  std::unique_ptr<StructureCacheAttribute> attribute_;
};

// Leaf component of a value definition.
class StructureCacheEntity : public StructureCacheComponent {
 public:
  ~StructureCacheEntity() override = default;
};

// Component of a structure definition; owns its children in the order they were added.
class StructureCacheComposite : public StructureCacheComponent {
 public:
  ~StructureCacheComposite() override;

  void clearData(int slot) override;
  void Add(StructureCacheComponent* child) override;
  void Remove(StructureCacheComponent* child) override;
  int sizeChildren() const override { return static_cast<int>(children_.size()); }
  StructureCacheComponent* getChild(int i) const override;
  bool isComposite() const override { return true; }

 protected:
  void deleteChildren();

  std::vector<StructureCacheComponent*> children_;
};

struct TypeInfo {
  int id;
  std::string name;
  BaseDataType type;
};

// Lazily made ordered map of type records.
class TypeSaverProxy {
 public:
  std::map<int, std::unique_ptr<TypeInfo>>& map();
  TypeInfo* find(int id);
  void erase(int id);
  void clear() { map_.reset(); }

 private:
  std::unique_ptr<std::map<int, std::unique_ptr<TypeInfo>>> map_;
};

// Root of the tree: identity 0, type structure, no parent.
class StructureCacheBase : public StructureCacheComposite {
 public:
  StructureCacheBase(int bucketCount, const StructureCacheOption& option);
  ~StructureCacheBase() override;

  using StructureCacheComposite::build;
  // Root attribute and one root section per slot.
  void build();
  unsigned sequenceSize(unsigned slot) override;
  StructureCacheComponent* find(int id) override;
  bool setType(int id, const char* name, BaseDataType type) override;
  BaseDataType getType(int id) override;
  const char* getName(int id) override;
  bool getPartName(std::string& part, int id) override;
  void eraseType(int id) override;

  // Every definition and value gone; the root's own sections, attribute and status stay.
  void clearStructure();
  bool indexSize(unsigned slot, const StructureIndex& index, unsigned& size, unsigned short from,
                 unsigned short to);
  using StructureCacheComposite::indexSize;
  // Id index: a new entry goes to the front of its bucket, without duplicate test.
  bool insert(int id, StructureCacheComponent* component);
  // Removes every entry of the id.
  bool erase(int id);

 private:
  struct IndexEntry {
    int key;
    StructureCacheComponent* component;
  };
  std::forward_list<IndexEntry>* bucket(int id);
  void forgetRecent() { recent_.fill(IndexEntry{-1, nullptr}); }
  // Twice the buckets (and one) once the entries are twice as many as the buckets.
  void grow();

  std::vector<std::forward_list<IndexEntry>> buckets_;
  std::size_t entries_ = 0;
  // The entries found last, by id modulo their count: a parse stores the values of a few items in turn.
  std::array<IndexEntry, 8> recent_{};
  std::unique_ptr<StructureCacheStatus> ownStatus_;
  TypeSaverProxy types_;
};

}  // namespace CacheUtilCore
