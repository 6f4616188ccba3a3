// Header information, default type table, key-text parsing and the name table of the binary form.
#include "zel/binary/binary_info.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "zel/binary/binary_common.h"
#include "zel/binary/binary_manager.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_iterator.h"
#include "zel/structure/structure_operation.h"

namespace binaryio {

using CacheUtilCore::BaseDataType;

// Keeps what a binary file's header says (version, check bytes, option messages, data types) and
// the names that tie binary IDs to structure components. The table below is the fixed vocabulary
// of base types; registered types are matched to its rows by name, so a file may number them
// differently or give them other widths. BinaryDataInfo must have its types registered before
// sizes and IDs are asked of it. BinaryNameManager goes from a binary ID through the attribute map
// to a full name and on to a component, or back, and caches both ways behind change counters. Its
// component names come from the root's walk in createName or from setComponent.
const DefaultDataTypeRow DefaultDataType[7] = {
    {"byte", CacheUtilCore::BaseByte, 1, 1, 1},     {"short", CacheUtilCore::BaseShort, 2, 2, 1},
    {"int", CacheUtilCore::BaseInt, 3, 4, 1},       {"long", CacheUtilCore::BaseLong, 4, 4, 1},
    {"float", CacheUtilCore::BaseFloat, 5, 8, 2},   {"double", CacheUtilCore::BaseDouble, 6, 8, 2},
    {"string", CacheUtilCore::BaseString, 7, 1, 3},
};

namespace {

// ID and ID reference travel as int, KEY and KEY reference as string.
const DefaultDataTypeRow* rowOf(BaseDataType base) {
  // Reference and key types have no row of their own, so they are folded onto int or string first.
  // A base left without a row, such as a structure, ends as null, and callers turn that into their
  // own 0, -1 or null.
  switch (base) {
    case CacheUtilCore::BaseId:
    case CacheUtilCore::BaseIdRef:
      base = CacheUtilCore::BaseInt;
      break;
    case CacheUtilCore::BaseKey:
    case CacheUtilCore::BaseKeyRef:
      base = CacheUtilCore::BaseString;
      break;
    default:
      break;
  }
  for (const DefaultDataTypeRow& row : DefaultDataType)
    if (row.base == base) return &row;
  return nullptr;
}

// The comparison is exact and case-sensitive; a name outside the table gives null, which later
// shows as type group 0.
const DefaultDataTypeRow* rowOfName(const std::string& name) {
  for (const DefaultDataTypeRow& row : DefaultDataType)
    if (name == row.name) return &row;
  return nullptr;
}

}  // namespace

// The checker bytes are copied first because setupInputKey then overwrites byte 6 of them; the
// other way round the key's bits would be lost.
BinaryDataInfo::BinaryDataInfo(BinaryDataManager* owner) : owner_(owner) {
  copyBinaryChecker(checker_);
  if (owner_ && owner_->getInputKey()) setupInputKey(owner_->getInputKey());
}

// The text is split at its first and last colon into bits, word and code. "word:7" has one colon
// and so gives no bits, while "5:a:b:9" gives bits 5, word "a:b" and code 9, inner colons staying
// in the word. Parts left empty, as all three are without a colon, take the defaults. A null or
// empty text changes nothing.
void BinaryDataInfo::setupInputKey(const char* keyText) {
  if (!keyText || !*keyText) return;
  keyCode_ = kDefaultKeyCode;
  const std::string text(keyText);
  std::string bits, word, code;
  const std::size_t first = text.find(':');
  if (first != std::string::npos) {
    const std::size_t last = text.rfind(':');
    if (first == last) {
      word = text.substr(0, first);
    } else {
      bits = text.substr(0, first);
      word = text.substr(first + 1, last - first - 1);
    }
    code = text.substr(last + 1);
  }
  if (bits.empty()) bits = std::to_string(kDefaultKeyBits);
  if (word.empty()) word = kDefaultKeyWord;
  if (code.empty()) code = std::to_string(kDefaultKeyCode);
  // atoi yields 0 for text that is no number, and the cast keeps the low byte alone, so 300 would
  // be stored as 44.
  checker_[6] = static_cast<unsigned char>(std::atoi(bits.c_str()));
  keyCode_ = std::atoi(code.c_str());
  // The word is kept scrambled as option message 0, so it replaces a message set there before and
  // follows the length rule of setOptionMessage.
  setOptionMessage(0, scrambleText(word, kKeyWordShift).c_str());
}

// Types registered earlier win over the defaults, since setType does not replace entries; call
// clearType first to get exactly the seven default rows.
void BinaryDataInfo::createDefaultType() {
  setVersionBytes(1, 0, 0);
  for (const DefaultDataTypeRow& row : DefaultDataType) setType(row.name, row.id, row.bytes);
}

// The counter is shared by all objects of the process, so two type tables do not get the same
// stamp and a cached result can be tied to one state of one table. The first stamp handed out is
// 1.
unsigned long BinaryDataInfo::nextTypesStamp() {
  static std::atomic<unsigned long> stamps{0};
  return ++stamps;
}

// The first registration of an ID and the first of a name each stay, independently of one another.
// After ("int", 3, 4), a call with ("int", 9, 8) adds ID 9 with 8 bytes, but the name, and so
// getTypeIDFromBase, still leads to ID 3. The stamp changes even when nothing was added.
void BinaryDataInfo::setType(const char* name, short id, short bytes) {
  if (!name) return;
  typesStamp_ = nextTypesStamp();
  auto entry = std::make_shared<DataTypeInfo>(DataTypeInfo{name, id, bytes});
  const bool added = byId_.emplace(id, entry).second;
  const bool named = byName_.emplace(entry->name, entry).second;
  if (named) {
    // entryByRow_ holds a bare pointer into the entry that byName_ owns, so it is set just when
    // this entry really went into that map.
    if (const DefaultDataTypeRow* row = rowOfName(entry->name))
      entryByRow_[static_cast<std::size_t>(row - DefaultDataType)] = entry.get();
  }
  // Small IDs are mirrored in flat arrays so that lookups during reading skip the map. Row -1
  // marks a type whose name is not in the default table.
  if (added && id >= 0 && id < static_cast<short>(rowById_.size())) {
    const DefaultDataTypeRow* row = rowOfName(entry->name);
    rowById_[static_cast<std::size_t>(id)] = row ? static_cast<signed char>(row - DefaultDataType) : -1;
    bytesById_[static_cast<std::size_t>(id)] = bytes;
  }
}

// The arrays must be reset together with the maps: entryByRow_ would otherwise point to freed
// entries. Pointers got from types() or getTypeName() end here too.
void BinaryDataInfo::clearType() {
  typesStamp_ = nextTypesStamp();
  byId_.clear();
  byName_.clear();
  rowById_ = filledRows();
  bytesById_ = filledBytes();
  entryByRow_.fill(nullptr);
}

// Compares by table row, not by number: a type registered as "int" under any ID the array covers
// matches BaseInt, BaseId and BaseIdRef alike.
bool BinaryDataInfo::typeNameMatches(unsigned char id, BaseDataType base) const {
  const signed char row = rowById_[id];
  return row >= 0 && rowOf(base) == &DefaultDataType[row];
}

const char* BinaryDataInfo::getTypeName(short id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second->name.c_str();
}

int BinaryDataInfo::getTypeByteFromID(short id) const {
  if (id >= 0 && id < static_cast<short>(bytesById_.size())) return bytesById_[static_cast<std::size_t>(id)];
  auto it = byId_.find(id);
  return it == byId_.end() ? -1 : it->second->bytes;
}

// Gives 1 for the integer types, 2 for float and double, 3 for string and 0 for an unknown one.
// The frame check picks its way of walking values by this group and refuses a section of group 0.
int BinaryDataInfo::aboutTypeFromID(short id) const {
  if (id >= 0 && id < static_cast<short>(rowById_.size())) {
    const signed char row = rowById_[static_cast<std::size_t>(id)];
    return row >= 0 ? DefaultDataType[row].group : 0;
  }
  auto it = byId_.find(id);
  if (it == byId_.end()) return 0;
  const DefaultDataTypeRow* row = rowOfName(it->second->name);
  return row ? row->group : 0;
}

// The row's offset in DefaultDataType is the index into entryByRow_, so both must keep the same
// order and size. Null means the base has no row or its name was not registered.
const DataTypeInfo* BinaryDataInfo::entryOf(BaseDataType base) const {
  const DefaultDataTypeRow* row = rowOf(base);
  return row ? entryByRow_[static_cast<std::size_t>(row - DefaultDataType)] : nullptr;
}

int BinaryDataInfo::getTypeByteFromBase(BaseDataType base) const {
  if (base == CacheUtilCore::BaseStructure) return 0;
  const DataTypeInfo* entry = entryOf(base);
  return entry ? entry->bytes : -1;
}

// A structure has the valid ID 0, which stands for a section without values; -1 says that the type
// is missing from this table.
int BinaryDataInfo::getTypeIDFromBase(BaseDataType base) const {
  if (base == CacheUtilCore::BaseStructure) return 0;
  const DataTypeInfo* entry = entryOf(base);
  return entry ? entry->id : -1;
}

std::vector<const DataTypeInfo*> BinaryDataInfo::types() const {
  std::vector<const DataTypeInfo*> out;
  for (const auto& [id, entry] : byId_) out.push_back(entry.get());
  return out;
}

const char* BinaryDataInfo::defaultTypeName(BaseDataType base) {
  const DefaultDataTypeRow* row = rowOf(base);
  return row ? row->name : nullptr;
}

// Uses the fixed table, whatever this file registered. A base without a row gives 0, the same as a
// structure's ID, and setComponent relies on that for components without an attribute.
short BinaryDataInfo::defaultTypeID(BaseDataType base) {
  const DefaultDataTypeRow* row = rowOf(base);
  return row ? row->id : 0;
}

short BinaryDataInfo::defaultTypeByte(BaseDataType base) {
  const DefaultDataTypeRow* row = rowOf(base);
  return row ? row->bytes : 0;
}

bool BinaryDataInfo::dataTypeNameComp(BaseDataType base, const char* name) {
  const DefaultDataTypeRow* row = rowOf(base);
  return row && name && std::strcmp(row->name, name) == 0;
}

// Takes exactly eight characters with dots at positions 2 and 5: "01.02.03" becomes 1, 2, 3.
// Digits are not checked, so "ab" in a group counts as 0. A refused text leaves the version as it
// was.
bool BinaryDataInfo::setVersion(const char* text) {
  if (!text || std::strlen(text) != 8 || text[2] != '.' || text[5] != '.') return false;
  for (int i = 0; i < 3; ++i) {
    const char group[3] = {text[3 * i], text[3 * i + 1], '\0'};
    version_[i] = static_cast<unsigned char>(std::atoi(group));
  }
  return true;
}

void BinaryDataInfo::setVersionBytes(unsigned char major, unsigned char minor, unsigned char revision) {
  version_[0] = major;
  version_[1] = minor;
  version_[2] = revision;
}

void BinaryDataInfo::setChecker(const unsigned char* bytes) {
  if (bytes) std::memcpy(checker_, bytes, 8);
}

void BinaryDataInfo::putChecker(unsigned char* out) const {
  if (out) std::memcpy(out, checker_, 8);
}

// The bytes are stored before they are judged, so the old checker is gone even when the answer is
// false. Result 1 is accepted outright; result 14 also needs byte 6, the one setupInputKey fills,
// to pass checkBinaryBit.
bool BinaryDataInfo::checkBits(const unsigned char* bytes) {
  if (!bytes) return false;
  setChecker(bytes);
  const int r = checkBinaryChecker(checker_);
  return r == 1 || (r == 14 && checkBinaryBit(checker_[6]));
}

void BinaryDataInfo::setOptionMessage(int i, const char* text) {
  if ((i != 0 && i != 1) || !text) return;
  // The length has to fit one byte, so it is taken modulo 256: a text of 300 characters gets 44,
  // and that many are written. Length 0 counts as no message when writing.
  messageLength[i] = static_cast<unsigned char>(std::strlen(text) % 256);
  message_[i] = std::make_unique<std::string>(text);
}

const char* BinaryDataInfo::getOptionMessage(int i) const {
  if ((i != 0 && i != 1) || !message_[i]) return nullptr;
  return message_[i]->c_str();
}

void BinaryDataInfo::clearOptionMessage(int i) {
  if (i != 0 && i != 1) return;
  message_[i].reset();
  messageLength[i] = 0;
}

// A length of 0 writes nothing and still succeeds. A length without a text that long fails and is
// reset to 0, so a later call takes the message as absent.
bool BinaryDataInfo::wrietOptionMessage(int i, std::FILE* f) {
  if ((i != 0 && i != 1) || messageLength[i] == 0) return true;
  BinaryInterface io;
  // The length byte says what follows: write exactly that many bytes of the message.
  const std::string text = message_[i] ? message_[i]->substr(0, messageLength[i]) : std::string();
  if (text.size() != messageLength[i] || !io.writeSTRINGL8(text.c_str(), f)) {
    messageLength[i] = 0;
    return false;
  }
  return true;
}

// messageLength must hold the header's length byte before the call, since 0 means that no text
// follows in the stream. The buffer from readSTRINGL8 belongs to this method and is released on
// both paths.
bool BinaryDataInfo::readOptionMessage(int i, std::FILE* f) {
  if ((i != 0 && i != 1) || messageLength[i] == 0) return true;
  BinaryInterface io;
  char* text = nullptr;
  const bool ok = io.readSTRINGL8(&text, f);
  // A short read fails the header; a text whose length disagrees with its length byte was still
  // read whole, so the stream stays in step and only the message counts as absent.
  if (!ok || !text || std::strlen(text) != messageLength[i]) {
    delete[] text;
    messageLength[i] = 0;
    message_[i].reset();
    return ok;
  }
  message_[i] = std::make_unique<std::string>(text);
  delete[] text;
  return true;
}

// The messages are moved, not copied: other keeps its message lengths but loses the texts, so its
// messages can no longer be written. The type table and key code of this object stay as they are.
void BinaryDataInfo::copyInfo(BinaryDataInfo& other) {
  std::memcpy(version_, other.version_, 3);
  endian_ = other.endian_;
  nullMarker = other.nullMarker;
  reserved = other.reserved;
  messageLength[0] = other.messageLength[0];
  messageLength[1] = other.messageLength[1];
  std::memcpy(checker_, other.checker_, 8);
  message_[0] = std::move(other.message_[0]);
  message_[1] = std::move(other.message_[1]);
}

// Counts 5 bytes plus, for each type, its name and 3 more. The seven default types have 33 letters
// in their names, which makes 5 + 33 + 21 = 59.
unsigned BinaryDataInfo::length() const {
  unsigned n = 5;
  for (const auto& [id, entry] : byId_) n += static_cast<unsigned>(entry->name.size()) + 3;
  return n;
}

// Each use makes a Read and a Write method whose BinaryInterface is built anew with the current
// byte order, so a change of order takes effect at the next call.
#define BINARY_INFO_IO(Name, Prim, Type)                                \
  bool BinaryDataInfo::Read##Name(Type& v, std::FILE* f) const {        \
    BinaryInterface io(needEndianSwap());                               \
    return io.read##Prim(v, f);                                         \
  }                                                                     \
  bool BinaryDataInfo::Write##Name(Type v, std::FILE* f) const {        \
    BinaryInterface io(needEndianSwap());                               \
    return io.write##Prim(v, f);                                        \
  }
BINARY_INFO_IO(UCHAR, UCHAR, unsigned char)
BINARY_INFO_IO(UINT16, UINT16, unsigned short)
BINARY_INFO_IO(UINT32, UINT32, unsigned)
BINARY_INFO_IO(INT32, INT32, int)
#undef BINARY_INFO_IO

bool BinaryDataInfo::ReadUINT64(unsigned long long& v, std::FILE* f) const {
  // Read through a local because std::uint64_t and unsigned long long can be different types, and
  // a reference to one does not bind to the other. v is untouched when the read fails.
  BinaryInterface io(needEndianSwap());
  std::uint64_t x = 0;
  if (!io.readUINT64(x, f)) return false;
  v = x;
  return true;
}

bool BinaryDataInfo::WriteUINT64(unsigned long long v, std::FILE* f) const {
  BinaryInterface io(needEndianSwap());
  return io.writeUINT64(static_cast<std::uint64_t>(v), f);
}

// --- BinaryAttributeMap -----------------------------------------------------------------------

void BinaryAttributeMap::setAttribute(int id, const char* name, int parent, unsigned type, unsigned dims) {
  // An ID has one entry, so the old one goes first. That frees its name; the name passed in must
  // therefore not point into it.
  eraseAttribute(id);
  ++changes_;
  auto entry = std::make_unique<BinaryDataAttribute>();
  entry->id = id;
  entry->parent = parent;
  entry->type = static_cast<unsigned char>(type);
  entry->dims = static_cast<unsigned char>(dims);
  if (name) {
    entry->name = name;
    entry->hasName = true;
    // When two IDs share a name, the name lookup keeps giving the first; the second is still found
    // by its ID.
    byName_.emplace(entry->name, entry.get());
  }
  byId_[id] = entry.get();
  if (id >= 0 && id < kDirectIds) {
    if (direct_.size() <= static_cast<std::size_t>(id)) direct_.resize(static_cast<std::size_t>(id) + 1, nullptr);
    direct_[static_cast<std::size_t>(id)] = entry.get();
  }
  list_.push_back(std::move(entry));
}

void BinaryAttributeMap::eraseAttribute(int id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  ++changes_;
  BinaryDataAttribute* old = it->second;
  if (old->hasName) {
    auto n = byName_.find(old->name);
    // The name may belong to another ID that registered it earlier, and then it must stay.
    if (n != byName_.end() && n->second == old) byName_.erase(n);
  }
  byId_.erase(it);
  if (id >= 0 && static_cast<std::size_t>(id) < direct_.size()) direct_[static_cast<std::size_t>(id)] = nullptr;
  // list_ owns the entries, so this comes last: earlier, the name test above would read a freed
  // entry and the maps would briefly point to it.
  std::erase_if(list_, [id](const std::unique_ptr<BinaryDataAttribute>& e) { return e->id == id; });
}

BinaryDataAttribute* BinaryAttributeMap::searchAttribute(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

BinaryDataAttribute* BinaryAttributeMap::getAttribute(const char* name) const {
  if (!name) return nullptr;
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

BinaryDataAttribute* BinaryAttributeMap::getAttributeAt(unsigned i) const {
  return i < sizeAttribute() && i < list_.size() ? list_[i].get() : nullptr;
}

void BinaryAttributeMap::clearAttribute() {
  // The counter is raised, not reset, so that lookups cached by the name manager are seen as out
  // of date.
  ++changes_;
  byId_.clear();
  direct_.clear();
  byName_.clear();
  list_.clear();
}

// --- BinaryNameManager ------------------------------------------------------------------------

void BinaryNameManager::createName(bool withEntries) {
  if (!root_) return;
  CacheUtilCore::StructureCacheComponentIterator walk(root_);
  // IsDone returns true here while there is still an item, so it is the condition to go on and
  // must not be negated.
  for (walk.First(); walk.IsDone(); walk.Next()) {
    CacheUtilCore::StructureCacheComponent* c = walk.CurrentItem();
    if (!c || c->identity() < 1) continue;
    const char* name = root_->getName(c->identity());
    if (name) setComponent(name, c, withEntries);
  }
}

void BinaryNameManager::setComponent(const char* name, CacheUtilCore::StructureCacheComponent* component,
                                     bool withEntry) {
  if (!name || !component) return;
  names_.emplace(name, component);
  // Raised even when the name was already there and kept its first component; the cost is one
  // needless refresh of the cached lookups.
  ++namesChanged_;
  if (!withEntry) return;
  const CacheUtilCore::StructureCacheComponent* parent = component->getParent();
  const CacheUtilCore::StructureCacheAttribute* a = component->attribute();
  // The component's own identity serves as its binary ID, with parent 0 for a component that has
  // none.
  setBinaryID(component->identity(), name, parent ? parent->identity() : 0,
              static_cast<unsigned>(BinaryDataInfo::defaultTypeID(a ? a->type : CacheUtilCore::BaseNone)),
              a ? a->ownArrayDimension : 0u);
}

void BinaryNameManager::setBinaryID(int id, const char* name, int parent, unsigned type, unsigned dims) {
  attributes_.setAttribute(id, name, parent, type, dims);
}

// The parent must be registered before its parts. With "A" as ID 1, part "B" under 1 becomes
// "A.B", and a part "C" under that becomes "A.B.C"; with an unknown parent the part's name stands
// alone.
void BinaryNameManager::setBinaryPartNameID(int id, const char* part, int parent, unsigned type, unsigned dims) {
  std::string full;
  const BinaryDataAttribute* p = attributes_.getAttribute(parent);
  if (p && p->hasName) full = p->name + ".";
  full += part ? part : "";
  setBinaryID(id, full.c_str(), parent, type, dims);
}

// True says that the ID is known, not that it has a name: an entry without one gives an empty
// string.
bool BinaryNameManager::getBinaryName(int id, std::string& name) const {
  const BinaryDataAttribute* a = attributes_.getAttribute(id);
  if (!a) return false;
  name = a->name;
  return true;
}

bool BinaryNameManager::getBinaryAttribute(int id, std::string* name, int* parent, unsigned char* type,
                                           unsigned char* dims) const {
  const BinaryDataAttribute* a = attributes_.getAttribute(id);
  if (!a) return false;
  if (name) *name = a->name;
  if (parent) *parent = a->parent;
  if (type) *type = a->type;
  if (dims) *dims = a->dims;
  return true;
}

CacheUtilCore::StructureCacheComponent* BinaryNameManager::findComponentFromBinaryID(int id) const {
  bool outermost = false;
  return sectionItem(id, outermost);
}

// Finds the component through the entry's full name and remembers it by ID. Though const, it
// writes the cache, so concurrent calls on one manager need a lock.
CacheUtilCore::StructureCacheComponent* BinaryNameManager::sectionItem(int id, bool& outermost) const {
  const auto outermostOf = [](CacheUtilCore::StructureCacheComponent* item) {
    return item && StructureCacheOperation::arrayItem(item) == item;
  };
  // IDs outside the cached range are looked up afresh, which keeps a large or negative ID from the
  // file from sizing or indexing the vector.
  if (id < 0 || id >= kFoundIds) {
    const BinaryDataAttribute* a = attributes_.getAttribute(id);
    CacheUtilCore::StructureCacheComponent* item = a && a->hasName ? findComponentFromFullName(a->name.c_str()) : nullptr;
    outermost = outermostOf(item);
    return item;
  }
  if (found_.size() <= static_cast<std::size_t>(id)) found_.resize(static_cast<std::size_t>(id) + 1);
  FoundItem& known = found_[static_cast<std::size_t>(id)];
  // Either counter having moved makes the entry stale. If just the attributes changed and this ID
  // still has the same name, the component found before is kept and the name search is skipped.
  if (known.changes != attributes_.changes() || known.namesChanged != namesChanged_) {
    const BinaryDataAttribute* a = attributes_.getAttribute(id);
    if (!a || !a->hasName) {
      known.item = nullptr;
      known.name.clear();
    } else if (known.namesChanged != namesChanged_ || known.name != a->name) {
      known.item = findComponentFromFullName(a->name.c_str());
      known.name = a->name;
    }
    known.outermost = outermostOf(known.item);
    known.namesChanged = namesChanged_;
    known.changes = attributes_.changes();
  }
  outermost = known.outermost;
  return known.item;
}

CacheUtilCore::StructureCacheComponent* BinaryNameManager::findComponentFromFullName(const char* name) const {
  if (!name) return nullptr;
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

// The way back from component to binary ID goes by name, as a file may number its items
// differently from the structure. The name is compared on each call because the root may give an
// identity another name without any counter moving. A failed search is remembered too, as -1.
int BinaryNameManager::getBinaryIDfromComponentID(int identity) const {
  if (!root_) return -1;
  const char* name = root_->getName(identity);
  if (!name) return -1;
  if (identity < 0 || identity >= kFoundIds) {
    const BinaryDataAttribute* a = attributes_.getAttribute(name);
    return a ? a->id : -1;
  }
  if (foundIds_.size() <= static_cast<std::size_t>(identity)) foundIds_.resize(static_cast<std::size_t>(identity) + 1);
  FoundId& known = foundIds_[static_cast<std::size_t>(identity)];
  if (known.changes != attributes_.changes() || std::strcmp(known.name.c_str(), name) != 0) {
    const BinaryDataAttribute* a = attributes_.getAttribute(name);
    known.id = a ? a->id : -1;
    known.name = name;
    known.changes = attributes_.changes();
  }
  return known.id;
}

}  // namespace binaryio
