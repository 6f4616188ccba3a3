// Shared vocabulary of the structure cache: storage types, tagged values, default element values,
// the per-cache status record and creation options, and the small conversion helpers.
#pragma once

namespace CacheUtilCore {

// Storage type of a component and its sections.
enum BaseDataType : int {
  BaseNone = 0,
  BaseByte = 1,
  BaseShort = 2,
  BaseInt = 3,
  BaseLong = 4,  // held in the int store
  BaseFloat = 6, // held in the double store
  BaseDouble = 7,
  BaseString = 10,
  BaseId = 51,
  BaseIdRef = 52,
  BaseKey = 53,
  BaseKeyRef = 54,
  BaseStructure = 100
};

// Global array-size mode of a cache.
enum GlobalArraySizeSpecType : int {
  ArraySizeUnchanged = -1,  // only as an argument of setStatus: keep the mode
  ArraySizeRagged = 0,
  ArraySizeExtended = 1,
  ArraySizeRigidAll = 2,
  ArraySizeRigidMulti = 3
};

// Value as read back from a section. A text pointer points at the section's own copy.
union CoreCacheUnionType {
  unsigned char byteValue;
  short shortValue;
  int intValue;
  double doubleValue;
  char* stringValue;
};

struct CoreCacheDataInfo {
  BaseDataType type;
  CoreCacheUnionType value;
  bool set;  // false when the element is null
};

// Shared, constant empty text; never freed or written.
extern const char null_string[1];

// Values of elements inside a fixed array size that were never stored.
class CoreCacheDefaultValue {
 public:
  static unsigned char byteValue() { return 0; }
  static short shortValue() { return 0; }
  static int intValue() { return 0; }
  static double doubleValue() { return 0.0; }
  static const char* stringValue() { return null_string; }
};

struct StructureCacheOption {
  int bucketCount;
  float loadFactor;  // carried, never read
  int slotCount;     // below 1 is taken as 1
  GlobalArraySizeSpecType arraySizeSpec;
};

// Status of one structure cache, shared by its components and sections.
class StructureCacheStatus {
 public:
  explicit StructureCacheStatus(const StructureCacheOption& option);
  StructureCacheStatus(unsigned number, GlobalArraySizeSpecType spec);
  virtual ~StructureCacheStatus() = default;

  virtual unsigned number() const { return number_; }
  virtual unsigned current() const { return current_; }
  virtual void changeNumber(unsigned n) { number_ = n; }
  // False (slot kept) unless s is below the slot count.
  virtual bool changeCurrent(unsigned s);
  virtual void changeArraySizeSpec(GlobalArraySizeSpecType spec) { spec_ = spec; }
  virtual GlobalArraySizeSpecType getArraySizeSpec() const { return spec_; }

 private:
  unsigned number_;
  unsigned current_ = 0;
  GlobalArraySizeSpecType spec_;
};

unsigned maxNumber();
int maxInteger();

// New array copy of text (delete[] by the caller); null for null.
char* newCopyStr(const char* text);
const char* nullString();

// C-library style decimal reading; no error detection, out-of-range values saturate.
int convertInteger(const char* text);
double convertDouble(const char* text);

// Number texts into a caller buffer of at least 32 bytes; each returns the buffer.
char* convertString(double value, char* buffer);
char* convertString(int value, char* buffer);
char* convertString(short value, char* buffer);
char* convertString(unsigned char value, char* buffer);
// Text of a tagged value; a set text value returns its own pointer, unknown types give null.
char* convertString(const CoreCacheDataInfo& info, char* buffer);

// The kinds of a type, inline: every value read and stored asks them.
inline bool entityType(BaseDataType type) {
  switch (type) {
    case BaseByte: case BaseShort: case BaseInt: case BaseLong: case BaseFloat: case BaseDouble:
    case BaseString: case BaseId: case BaseIdRef: case BaseKey: case BaseKeyRef:
      return true;
    default:
      return false;
  }
}
bool structureType(BaseDataType type);
inline bool integerType(BaseDataType type) {
  return type == BaseShort || type == BaseInt || type == BaseLong || type == BaseId || type == BaseIdRef;
}
inline bool realType(BaseDataType type) { return type == BaseFloat || type == BaseDouble; }
inline bool stringType(BaseDataType type) { return type == BaseString || type == BaseKey || type == BaseKeyRef; }
// Conversion group: 3 integers (byte included), 6 reals, 10 texts, 0 otherwise.
int groupType(BaseDataType type);

int getIntegerInfo(CoreCacheDataInfo& info, int defaultValue);
double getRealInfo(CoreCacheDataInfo& info, double defaultValue);
char* getStringInfo(CoreCacheDataInfo& info, char* defaultValue);

}  // namespace CacheUtilCore
