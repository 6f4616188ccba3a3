// The one door to a structure cache: values are read and written by definition id, slot and index
// vector (or flat sequence number); reads can search several slots in a priority order. The facade
// also keeps the cached row index table of the last section asked about.
//
// The facade owns the cache's binary-form codec and forwards every binary request to it: writes
// and copies prepare it for writing first, reads prepare it for reading.
//
// Slot convention: slot 0 holds the common part of the data file, slot 1 the current record. The
// value-changing operations take (slot, id, ...), the size and index operations (id, ..., slot); a
// negative slot means currentSlot.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zel/structure/core_value_types.h"
#include "zel/structure/section_priority.h"
#include "zel/structure/structure_cache_data.h"

namespace CacheUtilCore {
class CacheTableData;
}
namespace binaryio {
class BinaryDataManager;
}

class StructureCacheOperation {
 public:
  using Index = std::vector<unsigned int>;
  using SectionPriorityType = CacheUtilCore::SectionPriorityType;
  using BaseDataType = CacheUtilCore::BaseDataType;

  // Owning: creates and later deletes its cache data.
  explicit StructureCacheOperation(const CacheUtilCore::StructureCacheOption& option);
  // Borrowing: works on the given data and never deletes it.
  explicit StructureCacheOperation(CacheUtilCore::StructureCacheData* data);
  StructureCacheOperation(const StructureCacheOperation&) = delete;
  StructureCacheOperation& operator=(const StructureCacheOperation&) = delete;
  ~StructureCacheOperation();

  void ownerDestroy();
  CacheUtilCore::StructureCacheData* getCacheData() const { return data_; }

  // Keys of scrambled binary files: a null key or map is not handed on.
  void setInputKey(const char* key);
  void pushOpenKeys(std::map<std::string, int>* keys);
  const char* getKeyWord() const;
  int getKeyCode() const;

  // Clearing and change notice. clearStructure also forgets the codec's header, names, key and errors.
  void clearStructure();
  void resetTable();
  // Values of currentSlot; the row table goes stale too.
  void clearData();
  // Values of one slot, of every slot when negative.
  void clearData(int slot);
  // Drops the values of one item and its members in the current slot.
  void clearItem(int id);
  // The current slot gives the item anew (a data line names it): its values go, and the arrays it
  // gives (itself, or member arrays outside every array of structures) are held there even empty.
  // emptied: the slot holds nothing of the item yet, so that there is nothing to drop.
  void giveItem(int id, bool emptied = false);
  // The slot holds the outermost array holding the item (see arrayItem) as it is, empty too.
  void holdArray(int id, int slot);
  // Grows the item's array in the slot (the current one when negative) so that the element at the
  // prefix (shorter than the array's levels) exists, its rows below empty; true when it does.
  bool reachElement(int id, const Index& prefix, int slot = -1);
  // Before the first edit of an array in slot to, while that slot stores nothing of it, copies what
  // slot from stores of it into slot to: the element's rows keep their lengths, an empty row stays,
  // an unset place stays unset. The array is the outermost array holding the item (an array of
  // structures with all its members), so that an edit of one element of an array the common part
  // gives a record leaves its other elements as they read. Nothing is done for a scalar item.
  // True when it copied.
  bool adoptArray(int id, unsigned from, unsigned to);
  // The outermost array holding the item (an array of structures, or the item's own array); null
  // for an item outside every array.
  static CacheUtilCore::StructureCacheComponent* arrayItem(CacheUtilCore::StructureCacheComponent* c);
  // Whether the slot stores an element of the component or of a member below it, or holds one of
  // them given empty.
  static bool storesAny(CacheUtilCore::StructureCacheComponent* c, unsigned slot);
  // Whether the slot holds the component, or a member below it, as an array given empty.
  static bool holdsEmpty(CacheUtilCore::StructureCacheComponent* c, unsigned slot);
  // Marks the structure of definition id as given emptied in the current slot: its members answer
  // there, unset, until the slot is cleared.
  void markEmptied(int id);
  // The structures within elements of arrays that the record slot was given emptied ("r[0].n"),
  // as the read named them, so that a save writes such an element so again. Go with the slot's values.
  std::vector<std::string> recordEmptiedEntries;
  void changeEvent() { resetTable(); }

  // Status and end of parse.
  unsigned dimSection() const;
  void setStatus(unsigned count, CacheUtilCore::GlobalArraySizeSpecType mode);
  // Makes every multi-level array of currentSlot rectangular under the rigid array-size modes.
  void finalParse();

  // Definitions.
  bool insertDefine(int id, int parent, const char* name, BaseDataType type, unsigned short dims);
  // Dimensions counted from the bracket pairs of the name's last part.
  bool insertDefine(int id, int parent, const char* name, BaseDataType type);
  static unsigned short nameDimensions(const char* name);

  // Presence and sizes.
  bool hasData() { return hasData(currentSlot); }
  bool hasData(int slot);
  bool existData(int id, const Index* index, SectionPriorityType order, unsigned* foundSlot);
  // Whether a slot of the walk holds item id at all: a value of it, the outermost array that holds it
  // given (empty too) or storing a value, or a structure above it given emptied. False for an item
  // never given nor put.
  bool holdsItem(int id, SectionPriorityType order);
  unsigned size(int id, SectionPriorityType order, unsigned* foundSlot);
  bool getSize(int id, const Index& index, unsigned& size, SectionPriorityType order, unsigned* foundSlot,
               unsigned short from, unsigned short to, bool extended);
  bool getSize(int id, const Index& index, unsigned& size, int slot, unsigned short from, unsigned short to,
               bool extended);
  bool getSizeList(int id, Index& sizes, int slot, bool extended);
  bool getSizeList(int id, Index& sizes, SectionPriorityType order, bool extended);
  bool getRowSize(int id, const Index& index, unsigned& size, int slot);
  int equilibrateMatrix(int id, int slot, const Index* prefix);

  // Value edits.
  bool insertData(int slot, int id, const Index& index, unsigned count, bool a, bool b);
  bool insertData(int id, const Index& index, unsigned count, bool a, bool b) {
    return insertData(currentSlot, id, index, count, a, b);
  }
  bool deleteData(int slot, int id, const Index& index, unsigned count);
  bool deleteData(int id, const Index& index, unsigned count) { return deleteData(currentSlot, id, index, count); }
  bool setData(int slot, int id, const Index& index, const char* value, bool grow);
  bool setData(int slot, int id, const Index& index, int value, bool grow);
  bool setData(int slot, int id, const Index& index, double value, bool grow);
  // Count values from the index on along its last entry; returns how many were stored.
  unsigned setRow(int slot, int id, const Index& index, const double* values, unsigned count, bool grow);
  bool setData(int id, const Index& index, const char* value, bool grow) {
    return setData(currentSlot, id, index, value, grow);
  }
  bool setData(int id, const Index& index, int value, bool grow) { return setData(currentSlot, id, index, value, grow); }
  bool setData(int id, const Index& index, double value, bool grow) {
    return setData(currentSlot, id, index, value, grow);
  }
  bool setNull(int slot, int id, const Index& index, bool grow);
  bool setNull(int id, const Index& index, bool grow) { return setNull(currentSlot, id, index, grow); }
  bool appendData(int slot, int id, const Index& index, const char* value, bool grow);
  bool appendData(int slot, int id, const Index& index, int value, bool grow);
  bool appendData(int slot, int id, const Index& index, double value, bool grow);
  bool appendData(int id, const Index& index, const char* value, bool grow) {
    return appendData(currentSlot, id, index, value, grow);
  }
  bool appendData(int id, const Index& index, int value, bool grow) {
    return appendData(currentSlot, id, index, value, grow);
  }
  bool appendData(int id, const Index& index, double value, bool grow) {
    return appendData(currentSlot, id, index, value, grow);
  }
  bool appendConvertData(int slot, int id, const Index& index, const char* text, bool grow);
  bool appendConvertData(int id, const Index& index, const char* text, bool grow) {
    return appendConvertData(currentSlot, id, index, text, grow);
  }

  // Reads.
  bool getData(int id, unsigned sequence, CacheUtilCore::CoreCacheDataInfo& info);
  bool getData(int id, const Index& index, CacheUtilCore::CoreCacheDataInfo& info, SectionPriorityType order,
               unsigned* foundSlot);
  bool getData(int id, const Index& index, CacheUtilCore::CoreCacheUnionType& value, bool& set,
               SectionPriorityType order, unsigned* foundSlot);
  // The same read; where the element is one of a one-level array that the first slot of the walk
  // stores, rowSection is that slot's section (CacheSection::getRowElement reads the row's other
  // elements as this read would, while the slot and the walk order are the same), else null.
  bool getData(int id, const Index& index, CacheUtilCore::CoreCacheUnionType& value, bool& set,
               SectionPriorityType order, CacheUtilCore::CacheSection*& rowSection);
  // The row of the last array level that holds a full index, element 0 onward, each value as
  // getData(id, index of the element, ...) reads it, up to the first element that such a read
  // would not find set in the same row. Reads nothing where the item's values are not doubles or
  // where the slots that hold the item could differ from element to element (array sizes taken
  // from another item).
  void readRow(int id, const Index& index, SectionPriorityType order, std::vector<double>& values);
  // Whether the count elements of that row from the index's last subscript on each read as set,
  // as getData would read them; false also where that is not told at once (see readRow).
  bool rowSetAlong(int id, const Index& index, unsigned count, SectionPriorityType order);

  // Index conversion and row tables.
  bool indexToSequence(int id, const Index& index, unsigned& sequence, int slot);
  bool sequenceToIndex(int id, const unsigned& sequence, Index& index, int slot);
  bool getTableSize(int id, int slot, const Index& prefix, unsigned& size);
  bool getTableIndex(int id, int slot, const Index& prefix, unsigned n, Index& index);
  void printTable();

  // Array sizes fixed by definitions: a number, or the arraysize item of pointerId (when >= 1).
  bool setInitialFixArraySize(int id, unsigned level, unsigned size, int pointerId, int slot);

  // Binary form. Blocks of record number below 1 are the common part; empty writes a block
  // without sections. A read length of 0 means end of file.
  void setBigEndian();
  void setLittleEndian();
  bool writeBinaryHeader(std::FILE* f);
  bool writeBinaryData(int record, const char* label, std::FILE* f, bool empty);
  // On success a given size receives the fixed header size.
  bool readBinaryHeader(unsigned* size, int* shift, std::FILE* f);
  bool readBinaryData(int& kind, std::string& label, long long& length, int* shift, std::FILE* f,
                      long long streamSize = -2);
  bool skipBinaryData(int& kind, std::string& label, long long& length, int* shift, std::FILE* f);
  // One record block held whole in bytes, decoded in place: true when it loaded values. held false
  // when the bytes do not begin with a block key (nothing read; a stream over them is the way).
  bool readBinaryHeld(std::string_view bytes, bool& held);
  bool readBinarySeries(int& kind, std::string& label, long long& length, std::FILE* f);
  bool binaryCopy(std::FILE* out, std::FILE* in, int* kind, std::string* label, long long* length);
  // Raw bytes, 8192 at a time; a negative count copies to end of file.
  bool binaryCopySpec(std::FILE* out, std::FILE* in, long long count, long long* copied);
  // Collected read errors; null when there are none.
  const char* getBinaryReadError() const;
  binaryio::BinaryDataManager* getBinaryDataManager() const { return binary_.get(); }

  int currentSlot = 0;

  // The component of the definition id, or null; it holds until a section is made or deleted.
  CacheUtilCore::StructureCacheComponent* component(int id) const;

 private:
  // The section of the slot that answers the row of index (see readRow), with the sequence range
  // of that row; null when none does so for the whole row.
  CacheUtilCore::CacheSection* rowSection(int id, const Index& index, SectionPriorityType order, unsigned& start,
                                          unsigned& end);
  CacheUtilCore::CacheSection* sectionOf(int id, int slot) const;
  CacheUtilCore::CacheSection* readRowElement(CacheUtilCore::StructureCacheComponent* leaf, const Index& index,
                                              SectionPriorityType order, CacheUtilCore::CoreCacheUnionType& value,
                                              bool& set);
  template <class Read>
  bool readFirst(int id, const Index& index, SectionPriorityType order, unsigned* foundSlot, const bool& set,
                 Read read);
  unsigned slotOf(int slot) const { return static_cast<unsigned>(slot < 0 ? currentSlot : slot); }
  // Whether a walk of several slots stops at slot for the component: the slot holds the array that
  // holds it, so its reads and sizes are that slot's, none of the next one's.
  static bool answersFor(CacheUtilCore::StructureCacheComponent* c, unsigned slot);
  // Whether a structure holding c (outside arrays) was given emptied in the slot.
  static bool emptiedAbove(CacheUtilCore::StructureCacheComponent* c, unsigned slot);

  bool owner_;
  bool equalise_ = true;
  std::unique_ptr<CacheUtilCore::CacheTableData> table_;
  CacheUtilCore::StructureCacheData* data_;
  CacheUtilCore::SectionPriorityIterator walker_;
  std::unique_ptr<binaryio::BinaryDataManager> binary_;
};
