// Header information of a binary part: version, signature, byte order, type table, option bytes
// and messages, key code; the default type table and the name table (binary ID <-> dotted item
// name <-> structure-cache component) that lets a file be read into a cache with other identities.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zel/structure/core_value_types.h"

namespace CacheUtilCore {
class StructureCacheComponent;
}

namespace binaryio {

class BinaryDataManager;

struct DataTypeInfo {
  std::string name;
  short id = 0;
  short bytes = 0;  // per value for numbers, per character for strings
};

// Row of the type table every header of this system carries.
struct DefaultDataTypeRow {
  const char* name;
  CacheUtilCore::BaseDataType base;
  short id;
  short bytes;
  int group;  // 1 integer, 2 real, 3 string
};
extern const DefaultDataTypeRow DefaultDataType[7];

// Storage types whose values travel as integers; bytes included, so that a block's length and
// its values agree.
inline bool binaryIntegerType(CacheUtilCore::BaseDataType t) {
  return CacheUtilCore::integerType(t) || t == CacheUtilCore::BaseByte;
}

class BinaryDataInfo {
 public:
  explicit BinaryDataInfo(BinaryDataManager* owner = nullptr);
  BinaryDataInfo(const BinaryDataInfo&) = delete;
  BinaryDataInfo& operator=(const BinaryDataInfo&) = delete;
  ~BinaryDataInfo() = default;

  // Version 1.0.0 and the default rows.
  void createDefaultType();
  // An existing ID or name keeps its first entry.
  void setType(const char* name, short id, short bytes);
  void clearType();
  const char* getType(short id) const { return getTypeName(id); }
  const char* getTypeName(short id) const;
  int getTypeByteFromID(short id) const;
  int aboutTypeFromID(short id) const;
  int getTypeByteFromBase(CacheUtilCore::BaseDataType base) const;
  int getTypeIDFromBase(CacheUtilCore::BaseDataType base) const;
  unsigned typeCount() const { return static_cast<unsigned>(byId_.size()); }
  // Stamps the type table: a new one for every change and every table, so that what was worked out
  // from one table holds while its stamp is the same.
  unsigned long typesStamp() const { return typesStamp_; }
  // Entries in ascending ID order.
  std::vector<const DataTypeInfo*> types() const;

  static const char* defaultTypeName(CacheUtilCore::BaseDataType base);
  static short defaultTypeID(CacheUtilCore::BaseDataType base);
  static short defaultTypeByte(CacheUtilCore::BaseDataType base);
  static bool dataTypeNameComp(CacheUtilCore::BaseDataType base, const char* name);
  // dataTypeNameComp(base, getTypeName(id)) for a one-byte ID, from the row each entry's name was
  // matched to when it was set: the names are compared once per type table, not once per section.
  bool typeNameMatches(unsigned char id, CacheUtilCore::BaseDataType base) const;

  // "%02d.%02d.%02d" only.
  bool setVersion(const char* text);
  int version(int i) const { return i >= 0 && i < 3 ? version_[i] : 0; }
  void setVersionBytes(unsigned char major, unsigned char minor, unsigned char revision);

  void setChecker(const unsigned char* bytes);
  void putChecker(unsigned char* out) const;
  void pushBits(unsigned char* out) const { putChecker(out); }
  const unsigned char* getChecker() const { return checker_; }
  unsigned char* checkerBytes() { return checker_; }
  bool checkBits(const unsigned char* bytes);

  char endian() const { return endian_; }
  void setEndian(char letter) { endian_ = letter; }
  bool needEndianSwap() const { return endian_ != 'L'; }

  // Option bytes: null-marker flag, reserved flag, message lengths 0 and 1.
  unsigned char nullMarker = 0;
  unsigned char reserved = 0;
  unsigned char messageLength[2] = {0, 0};

  void setOptionMessage(int i, const char* text);
  const char* getOptionMessage(int i) const;
  bool wrietOptionMessage(int i, std::FILE* f);
  bool readOptionMessage(int i, std::FILE* f);
  // Drops message i and its length byte.
  void clearOptionMessage(int i);

  int getKeyCode() const { return keyCode_; }
  void setKeyCode(int code) { keyCode_ = code; }
  // Parses an input key text into signature byte 6, key code and scrambled key word.
  void setupInputKey(const char* keyText);

  void copyInfo(BinaryDataInfo& other);
  unsigned length() const;

  // Byte-order-aware helpers of copied headers: no scrambler, swap from the letter.
  bool ReadUCHAR(unsigned char& v, std::FILE* f) const;
  bool ReadUINT16(unsigned short& v, std::FILE* f) const;
  bool ReadUINT32(unsigned& v, std::FILE* f) const;
  bool ReadINT32(int& v, std::FILE* f) const;
  bool ReadUINT64(unsigned long long& v, std::FILE* f) const;
  bool WriteUCHAR(unsigned char v, std::FILE* f) const;
  bool WriteUINT16(unsigned short v, std::FILE* f) const;
  bool WriteUINT32(unsigned v, std::FILE* f) const;
  bool WriteINT32(int v, std::FILE* f) const;
  bool WriteUINT64(unsigned long long v, std::FILE* f) const;

 private:
  unsigned char version_[3] = {0, 0, 0};
  char endian_ = 'L';
  std::unique_ptr<std::string> message_[2];
  unsigned char checker_[8];
  BinaryDataManager* owner_;
  int keyCode_ = 0;
  unsigned long typesStamp_ = nextTypesStamp();
  static unsigned long nextTypesStamp();
  std::map<short, std::shared_ptr<DataTypeInfo>> byId_;
  std::map<std::string, std::shared_ptr<DataTypeInfo>> byName_;
  // Per one-byte ID: the index of the default row of the same name, -1 none or no entry.
  std::array<signed char, 256> rowById_ = filledRows();
  static std::array<signed char, 256> filledRows() {
    std::array<signed char, 256> rows{};
    rows.fill(-1);
    return rows;
  }
  // Per one-byte ID: the width of its entry, -1 none; a section's width is then no map search.
  std::array<short, 256> bytesById_ = filledBytes();
  static std::array<short, 256> filledBytes() {
    std::array<short, 256> bytes{};
    bytes.fill(-1);
    return bytes;
  }
  // Per default row: the entry of its name (the first one set), so that a storage type finds its
  // width and ID without a name search; null when the table has none.
  std::array<const DataTypeInfo*, 7> entryByRow_{};
  const DataTypeInfo* entryOf(CacheUtilCore::BaseDataType base) const;
};

// Key parts of keyed files: the defaults and the fixed shift of the stored key word.
inline constexpr int kDefaultKeyBits = 2;
inline constexpr const char* kDefaultKeyWord = "Zk7";
inline constexpr int kDefaultKeyCode = 29;
inline constexpr int kKeyWordShift = 17;

// --- name table -----------------------------------------------------------------------------

struct BinaryDataAttribute {
  std::string name;
  bool hasName = false;
  int id = 0;
  int parent = 0;
  unsigned char type = 0;
  unsigned char dims = 0;
};

class BinaryAttributeMap {
 public:
  void setAttribute(int id, const char* name, int parent, unsigned type, unsigned dims);
  void eraseAttribute(int id);
  // Inline: each section of every record looks its entry up.
  BinaryDataAttribute* getAttribute(int id) const {
    if (id >= 0 && id < kDirectIds) {
      const auto at = static_cast<std::size_t>(id);
      return at < direct_.size() ? direct_[at] : nullptr;
    }
    return searchAttribute(id);
  }
  BinaryDataAttribute* getAttribute(const char* name) const;
  BinaryDataAttribute* getAttributeAt(unsigned i) const;
  unsigned sizeAttribute() const { return static_cast<unsigned>(byId_.size()); }
  unsigned listSize() const { return static_cast<unsigned>(list_.size()); }
  void clearAttribute();
  // Counts the changes of the map: an answer kept at one count holds while it is the count.
  unsigned long changes() const { return changes_; }

 private:
  unsigned long changes_ = 1;
  std::vector<std::unique_ptr<BinaryDataAttribute>> list_;
  std::map<int, BinaryDataAttribute*> byId_;
  std::map<std::string, BinaryDataAttribute*> byName_;
  // The entries of the small IDs files use, by ID: a record's sections find theirs without a search.
  static constexpr int kDirectIds = 4096;
  std::vector<BinaryDataAttribute*> direct_;
  BinaryDataAttribute* searchAttribute(int id) const;
};

class BinaryNameManager {
 public:
  explicit BinaryNameManager(CacheUtilCore::StructureCacheComponent* root) : root_(root) {}

  void createName(bool withEntries);
  void setComponent(const char* name, CacheUtilCore::StructureCacheComponent* component, bool withEntry);
  void setBinaryID(int id, const char* name, int parent, unsigned type, unsigned dims);
  void setBinaryPartNameID(int id, const char* part, int parent, unsigned type, unsigned dims);
  bool getBinaryName(int id, std::string& name) const;
  bool getBinaryAttribute(int id, std::string* name, int* parent, unsigned char* type, unsigned char* dims) const;
  // The type ID and level count of a binary ID's entry, as a record's sections take them.
  bool sectionShape(int id, unsigned char& type, unsigned char& dims) const {
    const BinaryDataAttribute* a = attributes_.getAttribute(id);
    if (!a) return false;
    type = a->type;
    dims = a->dims;
    return true;
  }
  CacheUtilCore::StructureCacheComponent* findComponentFromBinaryID(int id) const;
  // The same, and in outermost whether the item is the outermost array item of its place (a
  // record's block holds such arrays as given); both kept per ID for the sections of every record.
  CacheUtilCore::StructureCacheComponent* sectionItem(int id, bool& outermost) const;
  CacheUtilCore::StructureCacheComponent* findComponentFromFullName(const char* name) const;
  int getBinaryIDfromComponentID(int identity) const;
  void clearName() {
    names_.clear();
    ++namesChanged_;
  }
  void clearBinaryID() { attributes_.clearAttribute(); }
  BinaryAttributeMap& attributes() { return attributes_; }
  // Change counts of the entries and of the items' names: what was found from them holds while
  // both are as they were.
  unsigned long entryChanges() const { return attributes_.changes(); }
  unsigned long nameChanges() const { return namesChanged_; }
  // The cache's items by full name.
  const std::map<std::string, CacheUtilCore::StructureCacheComponent*>& componentNames() const { return names_; }
  // The binary IDs of the entries of the last name table read, in the table's order.
  std::vector<int>& tableRead() { return tableRead_; }
  const std::vector<int>& tableRead() const { return tableRead_; }

 private:
  CacheUtilCore::StructureCacheComponent* root_;
  std::vector<int> tableRead_;
  std::map<std::string, CacheUtilCore::StructureCacheComponent*> names_;
  BinaryAttributeMap attributes_;
  // The item found for a binary ID by its name, for the frames of every record that name it
  // again: it holds while the ID has that name and no name was added or dropped. While neither
  // the entries nor the names changed at all, it holds without comparing the name.
  struct FoundItem {
    unsigned long namesChanged = 0;
    unsigned long changes = 0;
    std::string name;
    CacheUtilCore::StructureCacheComponent* item = nullptr;
    bool outermost = false;
  };
  static constexpr int kFoundIds = 4096;
  mutable std::vector<FoundItem> found_;
  // The binary ID found for an item's identity by its name, for the sections of every record
  // written: it holds while the item has that name and the entries are as they were.
  struct FoundId {
    unsigned long changes = 0;
    std::string name;
    int id = -1;
  };
  mutable std::vector<FoundId> foundIds_;
  unsigned long namesChanged_ = 1;
};

}  // namespace binaryio
