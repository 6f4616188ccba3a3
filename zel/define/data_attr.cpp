// Attribute entries, sets and the per-file set cache with its edit watch.
#include "zel/define/data_attr.h"

#include <climits>
#include <cstring>

#include "zel/define/define_text.h"

using zeldef::copyText;
using zeldef::freeText;

// ---- DataAttrContent ----------------------------------------------------------------------------

DataAttrContent::DataAttrContent(unsigned int id, const char* key, const char* value, int group) {
  // Key and value are null by their default initialisers at this point, so the freeing inside put
  // has no old text to release.
  put(id, key, value, group);
}

// Key and value are duplicated because each entry's destructor frees its own; a shared pointer
// would be freed twice.
DataAttrContent::DataAttrContent(const DataAttrContent& other)
    : id_(other.id_),
      group_(other.group_),
      key_(copyText(other.key_)),
      value_(copyText(other.value_)) {}

DataAttrContent::~DataAttrContent() {
  freeText(key_);
  freeText(value_);
  clearStrs();
}

void DataAttrContent::clearStrs() {
  for (char*& s : strs_) freeText(s);
  strs_.clear();
}

// The old text is freed before the new is copied, so key and value must not point into this
// entry's own text. The int and string lists stay as they are.
void DataAttrContent::put(unsigned int id, const char* key, const char* value, int group) {
  id_ = id;
  freeText(key_);
  key_ = copyText(key);
  freeText(value_);
  value_ = copyText(value);
  group_ = group;
}

// The four-argument put frees key_ and value_ again, so this relies on freeText resetting the
// pointer it is given.
void DataAttrContent::put(unsigned int id, const AttrSetTable& row) {
  freeText(key_);
  freeText(value_);
  put(id, row.key.c_str(), row.value.c_str(), row.group);
  putTBL(row);
}

// Replaces both lists. A row with 70,000 ints keeps the first 65,535, and the strings are cut the
// same way. The old strings must be freed before the new ones are pushed, or they would stay in
// front of them.
void DataAttrContent::putTBL(const AttrSetTable& row) {
  std::size_t ni = row.ints.size() > maxListSize ? maxListSize : row.ints.size();
  ints_.assign(row.ints.begin(), row.ints.begin() + static_cast<std::ptrdiff_t>(ni));
  clearStrs();
  std::size_t ns = row.strs.size() > maxListSize ? maxListSize : row.strs.size();
  for (std::size_t i = 0; i < ns; ++i) strs_.push_back(copyText(row.strs[i].c_str()));
}

// A null argument leaves that text unchanged. Copying before freeing lets a caller pass this
// entry's own key() or get().
void DataAttrContent::edit(const char* key, const char* value) {
  if (key != nullptr) {
    char* k = copyText(key);
    freeText(key_);
    key_ = k;
  }
  if (value != nullptr) {
    char* v = copyText(value);
    freeText(value_);
    value_ = v;
  }
}

// The group is filled in just once: group 0 edited with 5 becomes 5, while group 3 edited with 5
// stays 3.
void DataAttrContent::edit(const char* key, const char* value, int group) {
  edit(key, value);
  if (group_ == 0) group_ = group;
}

// c_str() is never null, so both texts are replaced even when the row's fields are empty.
void DataAttrContent::edit(const AttrSetTable& row) {
  edit(row.key.c_str(), row.value.c_str(), row.group);
  putTBL(row);
}

// INT_MIN marks an index out of range; a stored INT_MIN reads the same.
int DataAttrContent::intGet(int i) const {
  if (i < 0 || i >= intSize()) return INT_MIN;
  return ints_[i];
}

const char* DataAttrContent::strGet(int i) const {
  if (i < 0 || i >= strSize()) return nullptr;
  return strs_[i];
}

void DataAttrContent::intSet(int i, int v) {
  if (i >= 0 && i < intSize()) ints_[i] = v;
}

// Replaces an existing element and cannot lengthen the list. The copy comes first, so text may be
// strGet(i) itself.
void DataAttrContent::strSet(int i, const char* text) {
  if (i < 0 || i >= strSize()) return;
  char* t = copyText(text);
  freeText(strs_[i]);
  strs_[i] = t;
}

// ---- DataAttrSet --------------------------------------------------------------------------------

DataAttrSet::~DataAttrSet() {
  for (DataAttrContent* c : contents) delete c;
}

// Returns the earliest entry with the key. A null key matches nothing, so a put with a null key
// appends even under ATTR_HOLD_ONE.
DataAttrContent* DataAttrSet::firstWithKey(const char* key) {
  if (key == nullptr) return nullptr;
  for (DataAttrContent* c : contents) {
    if (c != nullptr && c->key() != nullptr && std::strcmp(c->key(), key) == 0) return c;
  }
  return nullptr;
}

int DataAttrSet::put(const char* key, const char* value, int group) {
  if (hold == ATTR_HOLD_ONE) {
    if (DataAttrContent* c = firstWithKey(key)) {
      c->edit(nullptr, value, group);
      // Edits made while the watch is off leave no mark.
      if (watch != 0) edited = 1;
      // This is the last id handed out, not the id of the edited entry: with ids 0 to 2 in use,
      // editing entry 0 returns 2.
      return nextId - 1;
    }
  }
  contents.push_back(new DataAttrContent(static_cast<unsigned>(nextId), key, value, group));
  ++nextId;
  return nextId - 1;
}

int DataAttrSet::put(const AttrSetTable& row) {
  if (hold == ATTR_HOLD_ONE) {
    if (DataAttrContent* c = firstWithKey(row.key.c_str())) {
      c->edit(row);
      if (watch != 0) edited = 1;
      return nextId - 1;
    }
  }
  auto* c = new DataAttrContent();
  c->put(static_cast<unsigned>(nextId), row);
  contents.push_back(c);
  ++nextId;
  return nextId - 1;
}

int DataAttrSet::find(const char* key, std::vector<DataAttrContent*>& out) {
  out.clear();
  if (key == nullptr) return 0;
  for (DataAttrContent* c : contents) {
    if (c->key() != nullptr && std::strcmp(c->key(), key) == 0) out.push_back(c);
  }
  return static_cast<int>(out.size());
}

int DataAttrSet::search(const char* value, std::vector<DataAttrContent*>& out) {
  out.clear();
  if (value == nullptr) return 0;
  for (DataAttrContent* c : contents) {
    if (c->get() != nullptr && std::strcmp(c->get(), value) == 0) out.push_back(c);
  }
  return static_cast<int>(out.size());
}

int DataAttrSet::sizeOfContent() const {
  int n = 0;
  for (const DataAttrContent* c : contents) {
    if (c->isContent()) ++n;
  }
  return n;
}

// ---- DataAttrCache ------------------------------------------------------------------------------

DataAttrSet* DataAttrCache::lookup(const char* name) {
  if (name == nullptr) return nullptr;
  auto it = sets.find(std::string_view(name));
  return it == sets.end() ? nullptr : it->second.get();
}

// The hold mode applies when the set is created here; an existing set keeps its own.
DataAttrSet* DataAttrCache::dataset(const char* name, E_ATTR_HOLD_DATA hold) {
  if (name == nullptr) return nullptr;
  if (DataAttrSet* s = lookup(name)) return s;
  auto s = std::make_unique<DataAttrSet>(hold);
  s->name = name;
  // Taken before the move, which leaves s empty.
  DataAttrSet* raw = s.get();
  sets.emplace(name, std::move(s));
  return raw;
}

int DataAttrCache::put(const char* name, const AttrSetTable& row, E_ATTR_HOLD_DATA hold) {
  DataAttrSet* s = dataset(name, ATTR_HOLD_APPEND);
  if (s == nullptr) return -1;
  // The mode of this call replaces the one the set had, and it must be set before the put, which
  // reads it.
  s->hold = hold;
  return s->put(row);
}

int DataAttrCache::get(const char* name, const char* key, std::vector<DataAttrContent*>& out) {
  DataAttrSet* s = lookup(name);
  // For an unknown set, out is not cleared, so go by the returned count.
  return s == nullptr ? 0 : s->find(key, out);
}

int DataAttrCache::getContent(const char* name, const char* value,
                              std::vector<DataAttrContent*>& out) {
  DataAttrSet* s = lookup(name);
  return s == nullptr ? 0 : s->search(value, out);
}

// Destroys the set and its entries, so pointers obtained earlier from dataset or get become
// invalid.
int DataAttrCache::erase(const char* name) {
  if (name == nullptr) return 0;
  return sets.erase(name) != 0 ? 1 : 0;
}

void DataAttrCache::beginEditWatch() {
  for (auto& entry : sets) entry.second->watch = 1;
}

// The edited marks stay, so getEdited can still be asked after the watch ends.
void DataAttrCache::endEditWatch() {
  for (auto& entry : sets) entry.second->watch = 0;
}

int DataAttrCache::getEdited(std::vector<DataAttrSet*>& out) {
  out.clear();
  for (auto& entry : sets) {
    if (entry.second->edited >= 1) out.push_back(entry.second.get());
  }
  return static_cast<int>(out.size());
}

void DataAttrCache::clearEdited() {
  for (auto& entry : sets) entry.second->edited = 0;
}
