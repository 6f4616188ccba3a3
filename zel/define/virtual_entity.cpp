// Value store of a virtual definition: addressing, growth, conversion of stored texts, and the
// insertion and removal of elements (forwarded to every member for a structure).
#include "zel/define/virtual_entity.h"

#include "zel/util/number_convert.h"

#include <cstdlib>
#include <cstring>

#include "zel/define/define_text.h"
#include "zel/define/virtual_cache.h"

using zeldef::copyText;

// Holds a definition's elements in a flat byte array with a flag per slot, growing in blocks as
// positions are written. An index is reduced to one position, its last needed subscript, and
// reads, writes, insertions and removals work from there. setDefinition has to come first, since
// the type decides the slot size and whether a slot owns a text. A structure has no slots: it
// passes insertions and removals to its members and takes over their count.
VirtualCacheEntity::~VirtualCacheEntity() {
  clear();
  children.clear();
}

// Frees no texts, so on a store in use clearData has to run first, while type still tells which
// slots hold pointers.
void VirtualCacheEntity::init() {
  type = E_TYPE_NONE;
  capacity = count = 0;
  data.clear();
  isSet.clear();
  outerLevels = ownLevels = levels = 0;
}

// The three tests sort types by how put_entity stores them: a 4-byte int, an 8-byte double or a
// pointer to an owned text. A type in none of them can be neither put nor moved.
bool VirtualCacheEntity::isIntType() const {
  return type == 2 || type == 3 || type == 4 || type == 10 || type == 11 || type == 15;
}
bool VirtualCacheEntity::isRealType() const { return type >= 5 && type <= 7; }
bool VirtualCacheEntity::isTextType() const {
  return type == 8 || type == 9 || type == 12 || type == 13 || type == 14;
}

// Uses memcpy because data is an array of bytes, not of pointers. The slot keeps ownership of the
// text returned.
char* VirtualCacheEntity::textAt(unsigned int s) const {
  char* p = nullptr;
  std::memcpy(&p, &data[static_cast<std::size_t>(s) * sizeof(char*)], sizeof p);
  return p;
}

void VirtualCacheEntity::setTextAt(unsigned int s, char* text) {
  std::memcpy(&data[static_cast<std::size_t>(s) * sizeof(char*)], &text, sizeof text);
}

// Marks slot s unset: its value becomes 0 (a held text is freed).
void VirtualCacheEntity::unsetAt(unsigned int s) {
  if (s >= isSet.size()) return;  // no slot held here
  if (isTextType()) {
    delete[] textAt(s);
    setTextAt(s, nullptr);
  } else {
    std::size_t size = static_cast<std::size_t>(prim_size(type));
    if (size != 0) std::memset(&data[s * size], 0, size);
  }
  isSet[s] = 0;
}

bool VirtualCacheEntity::setDefinition(E_DATA_TYPE t, unsigned short outer, unsigned short own) {
  if (!fcmgr_entity_datatype(t) && t != E_TYPE_STRUCT) return false;
  type = t;
  outerLevels = outer;
  ownLevels = own;
  levels = static_cast<unsigned short>(outer + own);
  return true;
}

bool VirtualCacheEntity::checkIndex(const std::vector<unsigned int>& index) const {
  return !(levels > 0 && index.size() < levels);
}

unsigned int VirtualCacheEntity::get_sequence(const std::vector<unsigned int>& index) const {
  if (levels == 0 || index.size() < levels) return 0;
  // With levels 2 and index {3, 5} the position is 5; the earlier subscript takes no part.
  return index[levels - 1u];
}

bool VirtualCacheEntity::getData(const std::vector<unsigned int>& index,
                                 TDEF_DATAINFO_TYPE& info) const {
  if (!checkIndex(index) || type == E_TYPE_USER || type == E_TYPE_STRUCT) return false;
  unsigned int s = get_sequence(index);
  if (s >= count) return false;
  return get_entity(s, info);
}

bool VirtualCacheEntity::get_entity(unsigned int s, TDEF_DATAINFO_TYPE& info) const {
  if (s >= count || s >= isSet.size()) return false;
  info.type = type;
  // The whole value is zeroed first, since a 4-byte int fills only part of it.
  std::memset(&info.value, 0, sizeof info.value);
  if (isSet[s] != 0) {
    info.set = 1;
    std::size_t size = static_cast<std::size_t>(prim_size(type));
    if (size != 0) std::memcpy(&info.value, &data[s * size], size);
  } else {
    info.set = 0;
  }
  return true;
}

bool VirtualCacheEntity::check_seq(unsigned int s) {
  if (s < capacity) return true;
  // Rounds up to whole blocks of 4096 slots: s = 5000 gives 4096 + 4096 = 8192. The sum is 64-bit
  // so that it can be cut to the 32-bit limit instead of wrapping.
  unsigned long long grown = (static_cast<unsigned long long>(s) / 4096u) * 4096u + 4096u;
  if (grown > 0xffffffffull) grown = 0xffffffffull;
  capacity = static_cast<unsigned int>(grown);
  data.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(prim_size(type)), 0);
  isSet.resize(capacity, 0);
  for (unsigned int k = count; k < capacity; ++k) isSet[k] = 0;
  return true;
}

bool VirtualCacheEntity::put_entity(unsigned int s, const char* text, int extend) {
  if (!isIntType() && !isRealType() && !isTextType()) return false;
  // A number entry takes a text that is one whole number it holds, nothing cut or saturated.
  bool isInteger = false;
  long long integer = 0;
  double real = 0.0;
  // Every refusal comes before the slot is touched, so a rejected text leaves the old value and
  // count as they were.
  if (text != nullptr && (isIntType() || isRealType())) {
    if (!UtilNumberConvert::ReadWholeNumber(text, isInteger, integer, real)) return false;
    // An integer that an integer entry holds is exact as a double, and one it does not hold is
    // refused as a double too.
    if (isInteger) real = static_cast<double>(integer);
    if (isIntType() && !UtilNumberConvert::IntegerItemHoldsReal(type, real)) return false;
    if (isIntType() && !isInteger && !UtilNumberConvert::TextIsWhole(text)) return false;
    if (!UtilNumberConvert::RealItemHolds(type, real)) return false;
  }
  check_seq(s);
  if (text == nullptr) {
    unsetAt(s);
    // extend matters only here: a null text lengthens the array only on request, while a real
    // value does so by itself.
    if (extend > 0 && s >= count) count = s + 1;
    return true;
  }
  if (isIntType()) {
    const int v = static_cast<int>(real);
    std::memcpy(&data[static_cast<std::size_t>(s) * 4], &v, sizeof v);
  } else if (isRealType()) {
    const double v = real;
    std::memcpy(&data[static_cast<std::size_t>(s) * 8], &v, sizeof v);
  } else {
    delete[] textAt(s);
    setTextAt(s, copyText(text));
  }
  isSet[s] = 1;
  if (s >= count) count = s + 1;
  return true;
}

bool VirtualCacheEntity::putData(const std::vector<unsigned int>& index, const char* text) {
  if (!checkIndex(index) || type == E_TYPE_USER || type == E_TYPE_STRUCT) return false;
  unsigned int s = get_sequence(index);
  // An item without levels of its own does not grow on a write; its element has to come from an
  // insertion first. An array does grow: writing position 5 when count is 2 makes count 6, with 2
  // to 4 unset.
  if (ownLevels == 0 && s >= count) return false;
  check_seq(s);
  return put_entity(s, text, 0);
}

bool VirtualCacheEntity::insert(const std::vector<unsigned int>& index, unsigned int n, int force) {
  if (!checkIndex(index)) return false;
  if (n == 0) return true;
  if (force <= 0 && ownLevels == 0) return false;
  if (type == E_TYPE_USER || type == E_TYPE_STRUCT) {
    bool result = false;
    // The members get the same insertion so that rows stay aligned across columns. The result and
    // count are those of the last member, and without members the answer is false.
    for (VirtualCacheDefineTable* c : children) {
      result = c->entity.insertSub(index, n);
      count = c->entity.count;
    }
    return result;
  }
  return insertSub(index, n);
}

bool VirtualCacheEntity::insertSub(const std::vector<unsigned int>& index, unsigned int n) {
  if (!checkIndex(index)) return false;
  return insert_seq(get_sequence(index), n);
}

bool VirtualCacheEntity::insert_seq(unsigned int s, unsigned int n) {
  if (n == 0) return true;
  if (s < count) {
    // Moving the last element already extends count; the final count is the old one plus n.
    const unsigned int grown = count + n;
    check_seq(grown - 1);
    // Runs from the end down so that no element is overwritten before it has moved. With count 3,
    // s 1 and n 2 it moves 2 to 4 and 1 to 3, leaving 1 and 2 unset and count 5.
    for (unsigned int i = count; i-- > s;) {
      if (!move_entity(i, i + n)) return false;
    }
    count = grown;
  } else {
    check_seq(s + n);
    // The gap before s is filled too: count 2, s 4 and n 1 add unset elements 2, 3 and 4.
    for (unsigned int k = count; k < s + n; ++k) put_entity(k, nullptr, 1);
  }
  return true;
}

bool VirtualCacheEntity::erase(const std::vector<unsigned int>& index, unsigned int n) {
  if (!checkIndex(index)) return false;
  if (n == 0) return true;
  if (ownLevels == 0) return false;
  if (type == E_TYPE_USER || type == E_TYPE_STRUCT) {
    bool result = true;
    for (VirtualCacheDefineTable* c : children) {
      result = c->entity.eraseSub(index, n);
      count = c->entity.count;
    }
    return result;
  }
  return eraseSub(index, n);
}

bool VirtualCacheEntity::eraseSub(const std::vector<unsigned int>& index, unsigned int n) {
  if (!checkIndex(index)) return false;
  if (n == 0) return true;
  unsigned int s = get_sequence(index);
  // Summed in 64 bits so that a huge n removes up to the end instead of wrapping to a small
  // position.
  unsigned long long e = static_cast<unsigned long long>(s) + n;
  if (e < count) {
    const unsigned int old = count;
    // Count 5, s 1 and n 2 move 3 to 1 and 4 to 2, then slots 3 and 4 are unset and count is 3.
    // Going upwards keeps a source from being overwritten before its move.
    for (unsigned int j = 0; e + j < old; ++j) move_entity(static_cast<unsigned>(e + j), s + j);
    count = old - n;
    // Slots past the new end hold nothing (a removed text not overwritten by a move is freed).
    for (unsigned int k = count; k < old; ++k) unsetAt(k);
    return true;
  }
  // Everything from s on goes. A position past the end lengthens the array to s elements without
  // values; the storage grows with it, so that count never exceeds the slots held.
  if (s > count && s > 0) check_seq(s - 1);
  for (unsigned int k = s; k < count; ++k) unsetAt(k);
  for (unsigned int k = count; k < s; ++k) unsetAt(k);
  count = s;
  return true;
}

// Frees the target's old text and leaves the source zeroed and unset. count can grow here but does
// not shrink.
bool VirtualCacheEntity::move_entity(unsigned int from, unsigned int to) {
  if (from >= count || to >= capacity) return false;
  if (!isIntType() && !isRealType() && !isTextType()) return false;
  if (from == to) return true;
  std::size_t size = static_cast<std::size_t>(prim_size(type));
  if (isTextType()) delete[] textAt(to);
  std::memcpy(&data[to * size], &data[from * size], size);
  isSet[to] = isSet[from];
  if (isTextType()) setTextAt(from, nullptr);  // ownership moved
  std::memset(&data[from * size], 0, size);
  isSet[from] = 0;
  if (to >= count) count = to + 1;
  return true;
}

bool VirtualCacheEntity::getSize(const std::vector<unsigned int>& index, unsigned int& size) const {
  if (levels == 0) {
    size = 1;
    return true;
  }
  if (index.size() < levels) {
    size = count;
    return true;
  }
  if (index.size() == levels) {
    if (index.back() < count) {
      size = 1;
      return true;
    }
    size = 0;
    return false;
  }
  return false;
}

bool VirtualCacheEntity::getSizeList(std::vector<unsigned int>& sizes) const {
  // The pair is the number of levels, then the element count: a one-level array of 7 gives {1, 7}.
  sizes = {levels, count};
  return true;
}

bool VirtualCacheEntity::setChild(VirtualCacheDefineTable* child) {
  for (VirtualCacheDefineTable* c : children) {
    if (c->id == child->id) return true;
  }
  children.push_back(child);
  return true;
}

// Only drops the link, matched by id; the child itself is not deleted.
bool VirtualCacheEntity::delChild(VirtualCacheDefineTable* child) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if ((*it)->id == child->id) {
      children.erase(it);
      return true;
    }
  }
  return false;
}

void VirtualCacheEntity::clearData() {
  // A structure mirrors its members' count but holds no slots of its own.
  const unsigned int held = count < capacity ? count : capacity;
  for (unsigned int k = 0; k < held; ++k) unsetAt(k);
  count = 0;
}

void VirtualCacheEntity::clear() {
  // Texts are freed while type is still known; init then resets it, so setDefinition is needed
  // before new values. The children list stays.
  clearData();
  data.clear();
  data.shrink_to_fit();
  isSet.clear();
  isSet.shrink_to_fit();
  init();
}
