// Sorted list of owned element pointers, kept in ascending key order. The key comes from
// Compare::key(const T&); Equal holds a wanted text and tests an element's label against it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace util_sorted {

template <class T, class Compare, class Equal>
class util_sorted_vector {
 public:
  util_sorted_vector() = default;
  util_sorted_vector(const util_sorted_vector&) = delete;
  util_sorted_vector& operator=(const util_sorted_vector&) = delete;
  virtual ~util_sorted_vector() { clear(); }

  // Null is ignored. Appends when the new key is greater than the last, otherwise inserts before
  // the first element whose key is not less than it.
  void put(T* element) {
    if (element == nullptr) return;
    if (items_.empty() || Compare::key(*items_.back()) < Compare::key(*element)) {
      items_.push_back(element);
      return;
    }
    items_.insert(lowerBound(Compare::key(*element)), element);
  }
  void release(T* element) { delete element; }

  // The element with that key, or null. Keys that run 1, 2, 3... without gaps (the usual record
  // numbers) sit at position key - 1: that one is tried first, sparing the search its misses.
  T* find(unsigned key) const {
    if (key != 0 && key <= items_.size() && Compare::key(*items_[key - 1]) == key) return items_[key - 1];
    auto it = lowerBound(key);
    return (it != items_.end() && Compare::key(**it) == key) ? *it : nullptr;
  }
  // The first element, in key order, that Equal accepts; null when none.
  T* findLabel(const char* text) const {
    Equal equal(text);
    for (T* item : items_) {
      if (equal(*item)) return item;
    }
    return nullptr;
  }
  // Takes the element with that key out of the list (not destroyed); null when none.
  T* take(unsigned key) {
    auto it = lowerBound(key);
    if (it == items_.end() || Compare::key(**it) != key) return nullptr;
    T* element = *it;
    items_.erase(it);
    return element;
  }
  void clear() {
    for (T* item : items_) delete item;
    items_.clear();
  }
  // Moves the elements from position n on to the end of to, whose keys they follow.
  void moveTail(std::size_t n, util_sorted_vector& to) {
    n = std::min(n, items_.size());
    to.items_.insert(to.items_.end(), items_.begin() + static_cast<std::ptrdiff_t>(n), items_.end());
    items_.resize(n);
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* at(std::size_t i) const { return items_[i]; }
  typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T*>::const_iterator end() const { return items_.end(); }

 private:
  typename std::vector<T*>::const_iterator lowerBound(unsigned key) const {
    return std::lower_bound(items_.begin(), items_.end(), key,
                            [](const T* item, unsigned k) { return Compare::key(*item) < k; });
  }
  std::vector<T*> items_;
};

}  // namespace util_sorted
