// Sink of the text reader: receives the definition rows of each definition section, the values of the
// common part and of the records, and the start and end of a parse, and stores them into the caches of the
// open file (definitions, structure cache, attribute sets, file stream). At the end of a parse it registers
// the ID and KEY groups and applies the array-size specifications of the definitions.
#pragma once

#include <string>
#include <vector>

#include "zel/define/function_option.h"
#include "zel/util/data_types.h"

class CacheEventController;
class FileStreamManager;
class DefineCache;
class DataAttrCache;
class DataAttrSet;
class DefineSetTable;
class DefineTable;
class StructureCacheOperation;
class CacheUnitInterface;

class MasterCacheMaker {
 public:
  MasterCacheMaker() = default;
  MasterCacheMaker(CacheEventController* controller, FileStreamManager* fileStream, DefineCache* defineCache,
                   DataAttrCache* attrCache, StructureCacheOperation* operation, CacheUnitInterface* unitInterface);
  ~MasterCacheMaker();
  MasterCacheMaker(const MasterCacheMaker&) = delete;
  MasterCacheMaker& operator=(const MasterCacheMaker&) = delete;

  // Creates and owns a complete set of parts; only when none of file stream, definitions and attributes is bound.
  void createObject();

  bool file(const char* path);
  // slot < 0: everything for a new read; 0: common-part values; above 0: record values.
  void clearCache(int slot, bool keep);
  void clearCache();
  void reloadClear(unsigned record);

  bool beginParseUnconditional();
  bool putDefs(std::vector<DefineSetTable>& rows, char** firstName);
  bool putData(int id, const std::vector<unsigned>& index, long value, unsigned inRecord);
  bool putData(int id, const std::vector<unsigned>& index, double value, unsigned inRecord);
  bool putData(int id, const std::vector<unsigned>& index, const char* text, unsigned inRecord);
  // Stores count values from the index on along its last entry, as count putData calls would;
  // returns how many were stored before the first failure.
  unsigned putRow(int id, const std::vector<unsigned>& index, const double* values, unsigned count, unsigned inRecord);
  // Stores no value at the index: the arrays above it count the element.
  bool putNull(int id, const std::vector<unsigned>& index, unsigned inRecord);
  bool putConvertData(int id, const std::vector<unsigned>& index, const char* text, unsigned inRecord);
  // A data line that names an item whose values this part already holds (from an include or an
  // earlier line) gives the item anew: the values held are dropped first, and the arrays it gives
  // are this part's even when given empty. emptied: the part holds nothing of the item yet.
  void startItem(int id, unsigned inRecord, bool emptied = false);
  // A structure written emptied ({}) in the common part is noted with the file, named by path (with
  // its subscripts when an array holds it).
  void noteEmptiedStructure(const std::string& path, unsigned inRecord, bool inArray);
  // A name without quotes given to a word item in the common part ("path:name"), which stores nothing.
  void noteBareWord(const std::string& given, unsigned inRecord);
  // The count of entries written at an array level of the common part that a read under limits
  // passes over, by the level's path; null in a record.
  unsigned* writtenEntries(const std::string& level, unsigned inRecord);
  // The entries an instance of an outer array level of an item read under limits holds.
  void noteHeldEntries(const std::string& level, unsigned entries);
  // The entries of a row of the item's last array level; the longest is kept.
  void noteLongestRow(const std::string& item, unsigned entries);
  // A row written empty ([] inside an array) still counts as an element of the level above it.
  bool keepEmptyRow(int id, const std::vector<unsigned>& prefix, unsigned inRecord);
  int newRecordUnconditional(const char* label);
  int endRecordUnconditional();
  DataAttrSet* getAttrSet(const char* name);
  int getDefFamily(const char* path, std::vector<DefineTable*>& out);
  // True when an array-size specification failed; the message then holds the reasons.
  bool endParseUnconditional(std::string& message);
  void cancel() {}
  bool getData(const char* path, const std::vector<unsigned>& index, TDEF_DATAINFO_TYPE& info,
               E_FUNCTION_OPTION option);
  std::string& toString(TDEF_DATAINFO_TYPE& info);

  int createLast();
  bool postParseDefineOperation(std::string& message);

  CacheEventController* controller = nullptr;
  FileStreamManager* fileStream = nullptr;
  DefineCache* defineCache = nullptr;
  DataAttrCache* attrCache = nullptr;
  StructureCacheOperation* operation = nullptr;
  CacheUnitInterface* unitInterface = nullptr;
  short owner = 0;
  std::vector<int> specIds;
  std::string textBuffer;

 private:
  void selectSlot(unsigned inRecord);
  void releaseOwned();
};
