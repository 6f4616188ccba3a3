// Named attribute sets of an open data file (header items, user units, select choices, show
// entries): ordered lists of text entries, stored one per key or appended, with an edit watch that
// tells saving whether the attribute part changed after the file was read.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How a put stores: one entry per key (an existing key is edited), or always a new entry.
enum E_ATTR_HOLD_DATA : int {
  ATTR_HOLD_ONE = 1,
  ATTR_HOLD_APPEND = 2
};

// The row in which a producer hands one entry over.
struct AttrSetTable {
  int group = 0;
  std::string key;
  std::string value;
  std::vector<int> ints;
  std::vector<std::string> strs;
};

// One entry of a set. Lists hold at most 65,535 elements each (longer lists are cut there).
class DataAttrContent {
 public:
  DataAttrContent() = default;
  DataAttrContent(unsigned int id, const char* key, const char* value, int group);
  DataAttrContent(const DataAttrContent& other);
  DataAttrContent& operator=(const DataAttrContent&) = delete;
  ~DataAttrContent();

  void put(unsigned int id, const char* key, const char* value, int group);
  void put(unsigned int id, const AttrSetTable& row);
  void putTBL(const AttrSetTable& row);
  void edit(const char* key, const char* value);
  void edit(const char* key, const char* value, int group);
  void edit(const AttrSetTable& row);

  const char* key() const { return key_; }
  const char* get() const { return value_; }
  int group() const { return group_; }
  unsigned int id() const { return id_; }
  int intSize() const { return static_cast<int>(ints_.size()); }
  int strSize() const { return static_cast<int>(strs_.size()); }
  int intGet(int i) const;
  const char* strGet(int i) const;
  void intSet(int i, int v);
  void strSet(int i, const char* text);
  bool isContent() const { return value_ != nullptr && value_[0] != 0; }

  static constexpr std::size_t maxListSize = 65535;

 private:
  void clearStrs();

  unsigned int id_ = 0;
  int group_ = 0;
  char* key_ = nullptr;
  char* value_ = nullptr;
  std::vector<int> ints_;
  std::vector<char*> strs_;  // owned; an element may be null
};

// One named set; owns its entries.
class DataAttrSet {
 public:
  DataAttrSet() = default;
  explicit DataAttrSet(E_ATTR_HOLD_DATA holdMode) : hold(holdMode) {}
  ~DataAttrSet();
  DataAttrSet(const DataAttrSet&) = delete;
  DataAttrSet& operator=(const DataAttrSet&) = delete;

  int put(const char* key, const char* value, int group);
  int put(const AttrSetTable& row);
  int find(const char* key, std::vector<DataAttrContent*>& out);
  int search(const char* value, std::vector<DataAttrContent*>& out);
  std::vector<DataAttrContent*>& get() { return contents; }
  int sizeOfContent() const;

  std::string name;
  int nextId = 0;
  E_ATTR_HOLD_DATA hold = ATTR_HOLD_APPEND;
  std::vector<DataAttrContent*> contents;
  short watch = 0;
  short edited = 0;

 private:
  DataAttrContent* firstWithKey(const char* key);
};

// The sets of one file by name, in byte-wise name order.
class DataAttrCache {
 public:
  DataAttrCache() = default;
  ~DataAttrCache() = default;
  DataAttrCache(const DataAttrCache&) = delete;
  DataAttrCache& operator=(const DataAttrCache&) = delete;

  DataAttrSet* dataset(const char* name, E_ATTR_HOLD_DATA hold);
  int put(const char* name, const AttrSetTable& row, E_ATTR_HOLD_DATA hold);
  int get(const char* name, const char* key, std::vector<DataAttrContent*>& out);
  int getContent(const char* name, const char* value, std::vector<DataAttrContent*>& out);
  int erase(const char* name);
  void clear() { sets.clear(); }
  void beginEditWatch();
  void endEditWatch();
  int getEdited(std::vector<DataAttrSet*>& out);
  void clearEdited();

  // Found by a name's text with no string made for it.
  std::map<std::string, std::unique_ptr<DataAttrSet>, std::less<>> sets;

 private:
  DataAttrSet* lookup(const char* name);
};
