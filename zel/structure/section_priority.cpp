// Slot walk of the priority reads.
#include "zel/structure/section_priority.h"

namespace CacheUtilCore {

void SectionPriorityIterator::First(int current, SectionPriorityType type) {
  type_ = type;
  switch (type) {
    case PriorityCommon: item_ = 0; limit_ = 0; break;
    case PriorityCurrent: item_ = current; limit_ = current; break;
    case PriorityCurrentFirst: item_ = current; limit_ = 0; break;
    case PriorityCommonFirst: item_ = 0; limit_ = current; break;
    default: break;
  }
}

// In the single-slot orders item_ starts equal to limit_, so one step in either direction ends the
// walk. The other two orders need the direction that moves item_ towards limit_.
void SectionPriorityIterator::Next() {
  switch (type_) {
    case PriorityCommon:
    case PriorityCommonFirst: ++item_; break;
    case PriorityCurrent:
    case PriorityCurrentFirst: --item_; break;
    default: break;
  }
}

// With current slot 1, PriorityCurrentFirst hands out 1 and 0 and stops at -1, while
// PriorityCommonFirst hands out 0 and 1 and stops at 2.
bool SectionPriorityIterator::IsDone() const {
  switch (type_) {
    case PriorityCommon:
    case PriorityCurrent: return item_ == limit_;
    case PriorityCurrentFirst: return item_ >= limit_;
    case PriorityCommonFirst: return item_ <= limit_;
    default: return false;
  }
}

int SectionPriorityIterator::Count() const {
  switch (type_) {
    case PriorityCommon:
    case PriorityCurrent: return 1;
    case PriorityCurrentFirst: return 2;
    case PriorityCommonFirst: return limit_ + 1;
    default: return 0;
  }
}

}  // namespace CacheUtilCore
