// Order in which a read visits the slots of a component: slot 0 is the common part of the data
// file, the current slot (normally 1) the loaded record.
#pragma once

namespace CacheUtilCore {

enum SectionPriorityType : int {
  PriorityCommon = 0,         // slot 0 only
  PriorityCurrent = 1,        // the current slot only
  PriorityCurrentFirst = 2,   // the current slot, then downwards to 0
  PriorityCommonFirst = 3     // slot 0, then upwards to the current slot
};

// Walk: First(current, type); while IsDone() answers true use CurrentItem() and call Next().
class SectionPriorityIterator {
 public:
  virtual ~SectionPriorityIterator() = default;
  virtual void First(int current, SectionPriorityType type);
  virtual void Next();
  virtual bool IsDone() const;
  virtual int CurrentItem() const { return item_; }
  // Slots the order names: 2 for type 2 whatever the current slot.
  virtual int Count() const;

 private:
  SectionPriorityType type_ = PriorityCommon;
  int item_ = 0;
  int limit_ = 0;
};

}  // namespace CacheUtilCore
