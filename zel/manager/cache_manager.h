// One open ZEL data file inside the library: the hub that owns the file's eight working parts (file
// stream, definition cache, attribute cache, value store, event controller, graph sheet, graphic map,
// unit interface) and offers reading, records, typed get and put, saving, header, attribute, unit,
// ID and KEY and definition queries.
//
// Record numbers inside the core are public numbers plus the record shift (1): core 0 is the common
// part only, core n the n-th record. Members return bool; a lookup that finds nothing is false, and
// any exception inside a member is replaced by a CoreLibraryException holding the member's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zel/define/function_option.h"
#include "zel/manager/core_library_exception.h"
#include "zel/manager/manager_options.h"
#include "zel/structure/core_value_types.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/unit/unit_cache_access.h"
#include "zel/util/data_types.h"

namespace CacheUtilCore {
class CacheSection;
class StructureCacheComponent;
}  // namespace CacheUtilCore
class FileStreamManager;
struct RecordIndexShift;

// The path of item with the subscripts of its place seq in slot ("S[4].b").
std::string fcmgr_subscripted_place(CacheUtilCore::StructureCacheComponent* item, unsigned slot, unsigned seq);
class DefineCache;
class DefineTable;
struct PathHint;
class DataAttrCache;
class DataAttrContent;
class StructureCacheOperation;
class CacheEventController;
class VirtualCacheData;
class CacheGraphSheet;
class CacheGraphicMap;
class CacheGraphicSetGroup;
class CacheDataObject;
class MasterCacheMaker;

class CacheManager : public UnitCacheAccess {
 public:
  using Index = std::vector<unsigned int>;

  CacheManager();
  ~CacheManager() override;
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  // --- Owned parts, numbering, global definitions ---------------------------------------------
  bool file(const char* path, bool& lock, bool temporary, const char* saveName);
  bool getFileName(std::string& name);
  FileStreamManager* getFileStream() const { return fileStream_; }
  DefineCache* getDefineCache() override { return defineCache_; }
  DataAttrCache* getAttrCache() const { return attrCache_; }
  StructureCacheOperation* getStructureCache() const { return store_; }
  CacheEventController* getEventController() const { return event_; }
  CacheUnitInterface* getUnitInterface() const { return unit_; }
  VirtualCacheData* getGraphSheet() const { return sheet_; }
  CacheGraphicMap* getGraphicMap() const { return graphicMap_; }

  int cache_record(int n) const;
  unsigned int user_record(unsigned int n) const;
  int get_record_shift_value() const;
  void setCurrentRecordOperation();
  void resumeException();
  bool isGlobalDef(DefineTable* def) const;
  bool isGlobalDef(const char* path);

  // --- Reading -------------------------------------------------------------------------------------
  // Messages are heap texts (malloc) that the caller frees, or null.
  bool readFile(char** message);
  bool readRec(unsigned int record, char** message, bool force);
  bool readRec(int record, char** message);
  bool readRec(const char* label, char** message);
  bool reloadFile(char** message);
  // A file changed on disk since it was read (another process appended to it, rewrote or cut it)
  // is read again, before its records are counted or looked up: the common part, and the current
  // record while it is still there. Not while changes are unsaved: the reader then decides, as on
  // every read. False, with the reader's message, when that read failed.
  bool refreshChangedFile(char** message);
  // Whether a read of core record n (or of the record labelled label, when given) would read the
  // file again over unsaved changes, which the reader refuses (kNotReadOverEdits) after it has let
  // go of the record shown: the file's size changed since it was read while the caches hold
  // changes. The record already shown, and a label the file does not hold, read nothing.
  bool readOverEditsRefused(unsigned int n, const char* label = nullptr);

  // --- Records ---------------------------------------------------------------------------------
  bool currentRec(unsigned int& record, const char** label);
  bool currentRec(int& record, const char** label);
  bool previousRec(unsigned int& record);
  bool getRecNum(unsigned int& count);
  bool getRecLabel(unsigned int record, const char** label);
  bool getRecLabel(int record, const char** label);
  bool getRecLabel(std::vector<const char*>& labels);
  bool getRecFromLabel(const char* label, unsigned int& record);
  // "Step %d" with the public record number.
  static std::string makeRecordLabel(int publicNumber);
  bool newRec(const char* label, unsigned int position, unsigned int count, bool before);
  bool newRec(const char* label, int position, unsigned int count, bool before);
  bool setLabel(const char* label);
  bool deleteRec(unsigned int position, unsigned int count);
  bool deleteRec(int position, unsigned int count);
  // Deletes the current record and every record after it; nothing while no record is current.
  bool deleteRec();
  // Cuts the file back in place before core record first (FileStreamManager::cutRecordsFrom) when
  // nothing is unsaved: 1 when cut, 0 when it does not apply (nothing changed), -1 when it failed
  // with the file as it was, -2 when the file was cut but could not be synced (the records are gone
  // here too); errno tells why.
  int cutRecordsFrom(unsigned int first);
  // The saved bytes of core record n (FileStreamManager::savedRecordBytes) unless it holds unsaved
  // puts: 1 when read, 0 when the file holds no such record as saved, -1 when a read failed (errno).
  int savedRecordBytes(unsigned int n, std::string& bytes, bool spaced = false);
  // The file's definitions as saved (FileStreamManager::savedDefinitionBytes) unless it holds
  // unsaved changes: 1, 0 or -1 as savedRecordBytes.
  int savedDefinitionBytes(std::string& bytes);
  // Whether the file holds the common part's values in the bytes a save of them writes now: 1 when
  // it does, 0 when not (or the common part holds unsaved changes), -1 when a read failed (errno).
  int savedCommonAsWritten();
  // Marks the common part changed: the next save writes it anew.
  void rewriteCommon();

  // --- Save family -----------------------------------------------------------------------------
  bool save();
  bool saveSelf();
  bool saveAs(const char* path);
  bool saveRawWrite(const char* path);
  bool copyDef(const char* path, bool withCommon);
  bool saveRec(const char* path, short append, short recordPart, short form);
  static bool makeDividedRecordItem(std::string& directory, std::string& path, std::string& name,
                                    unsigned int record, const char* file);
  bool dataChanged();
  // True when a save into path (null: the attached file) would write over what another process
  // wrote: the attached file changed since it was read (its time to the nanosecond, its size, or the
  // file the path names: a record cut and another of the same length appended is a change too),
  // while the caches hold unsaved changes. Saves into it are refused then, the changes kept.
  bool changedUnderEdits(const char* path = nullptr);
  // Whether path names the attached file (the same path, or the same file through another name).
  bool isAttachedFile(const char* path) const;
  bool saveDef(const char* path, short headerMode, bool units, bool definitions, bool append);
  void setBinaryMode();
  bool isBinaryMode() const;
  void setDivideMode(bool on);
  bool isDivideMode() const;

  // --- Typed get, types and sizes -----------------------------------------------------------------
  // With a hint, the definition of path is taken from it where it holds, and kept in it.
  bool getDataIndexed(const char* path, const Index& index, CacheUtilCore::CoreCacheUnionType& value,
                      E_DATA_TYPE& kind, bool& set, E_FUNCTION_OPTION option, PathHint* hint = nullptr);
  bool getDataIndexNoType(int id, const Index& index, CacheUtilCore::CoreCacheUnionType& value, bool& set,
                          E_FUNCTION_OPTION option) override;
  // getDataIndexed and getDataIndexNoType without their guards, for the typed gets that guard the
  // whole read once.
  bool readIndexed(const char* path, const Index& index, CacheUtilCore::CoreCacheUnionType& value, E_DATA_TYPE& kind,
                   bool& set, E_FUNCTION_OPTION option, PathHint* hint);
  bool readElement(int id, const Index& index, CacheUtilCore::CoreCacheUnionType& value, bool& set,
                   E_FUNCTION_OPTION option);
  // readElement for a reader that names the same path again and again: the row of a one-level
  // array where the last read found its element is read again directly while it still answers.
  bool readHinted(int id, const Index& index, CacheUtilCore::CoreCacheUnionType& value, bool& set,
                  E_FUNCTION_OPTION option, PathHint& hint);
  // readIndexed answered by the hint alone, with no lookup nor walk: false (nothing read) unless
  // the hint's definition and row still answer for path, index and option.
  bool readKept(const char* path, const Index& index, CacheUtilCore::CoreCacheUnionType& value, E_DATA_TYPE& kind,
                bool& set, E_FUNCTION_OPTION option, PathHint& hint);
  // getDouble answered by the hint alone, for a real that needs no unit conversion; false when the
  // hint does not answer.
  bool getKeptDouble(std::string_view path, const Index& index, double& result, bool& set, E_FUNCTION_OPTION option,
                     PathHint& hint);
  // getInteger answered by the hint alone; false when the hint does not answer.
  bool getKeptInteger(const char* path, const Index& index, int& result, bool& set, E_FUNCTION_OPTION option,
                      PathHint& hint);
  // getString answered by the hint alone; false when the hint does not answer. result is written
  // only when set.
  bool getKeptString(std::string_view path, const Index& index, std::string& result, bool& set,
                     E_FUNCTION_OPTION option, PathHint& hint);
  void useUnit(DefineTable* def, bool set, CacheUtilCore::CoreCacheUnionType& value);
  // The row section the hint keeps, where it still answers for path, index and option; null if not.
  CacheUtilCore::CacheSection* keptRow(std::string_view path, const Index& index, E_FUNCTION_OPTION option,
                                       PathHint& hint);
  bool getShort(const char* path, const Index& index, short& value, bool& set, E_FUNCTION_OPTION option,
                PathHint* hint = nullptr);
  bool getInteger(const char* path, const Index& index, int& value, bool& set, E_FUNCTION_OPTION option,
                  PathHint* hint = nullptr);
  bool getLong(const char* path, const Index& index, long& value, bool& set, E_FUNCTION_OPTION option,
               PathHint* hint = nullptr);
  bool getFloat(const char* path, const Index& index, float& value, bool& set, E_FUNCTION_OPTION option,
                PathHint* hint = nullptr);
  bool getDouble(const char* path, const Index& index, double& value, bool& set, E_FUNCTION_OPTION option,
                 PathHint* hint = nullptr);
  // The row of a real array that holds a full index, element 0 onward, each value as getDouble
  // reads it with that element's index, up to the first element getDouble would not read as a set
  // value of the row. A failure of any kind reads nothing, so that per-element reads meet it.
  void getDoubleRow(const char* path, const Index& index, std::vector<double>& values, E_FUNCTION_OPTION option);
  bool getString(const char* path, const Index& index, std::string& value, bool& set, E_FUNCTION_OPTION option,
                 PathHint* hint = nullptr);

  bool getType(const char* path, E_DATA_TYPE& kind, const char** typeName, int* depth, E_FUNCTION_OPTION option);
  bool getType(const char* path, E_DATA_TYPE& kind, const char** typeName, int* depth, int* lastBrackets,
               std::vector<const char*>& units, std::vector<const char*>& help, E_FUNCTION_OPTION option);

  bool getSize(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option);
  bool getMasterSize(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option, bool check,
                     bool flag, unsigned short a, unsigned short b);
  bool getMasterSizeUindex(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option,
                           bool check, bool flag, unsigned short a, unsigned short b);
  bool getPartialArraySize(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option,
                           bool check, bool whole);
  bool getPartialArraySizeUindex(const char* path, const Index& index, unsigned int& size, E_FUNCTION_OPTION option,
                                 bool check, bool whole);
  bool getUniversalSize(const char* path, const Index& index, Index& sizes, E_FUNCTION_OPTION option, bool check);
  bool getSizeList(const char* path, Index& sizes, E_FUNCTION_OPTION option, bool check, bool flag);
  bool normalizeMatrix(const char* path, const Index* index);
  bool getRow(const char* path, const Index& index, unsigned int* rows, E_FUNCTION_OPTION option);
  bool getIndexFromRow(const char* path, const Index& index, unsigned int row, std::vector<int>& result,
                       E_FUNCTION_OPTION option);
  bool getObject(const char* path, CacheDataObject& object, E_FUNCTION_OPTION option, unsigned int* slot);

  // --- Put, erase and insert ----------------------------------------------------------------------
  bool putData(const char* path, const Index& index, const TDEF_DATAINFO_TYPE& value, E_FUNCTION_OPTION option,
               bool convert);
  bool putData(const char* path, const Index& index, const char* text, E_FUNCTION_OPTION option);
  bool putNull(const char* path, const Index& index, E_FUNCTION_OPTION option);
  bool setShort(const char* path, const Index& index, short value, E_FUNCTION_OPTION option);
  bool setInt(const char* path, const Index& index, int value, E_FUNCTION_OPTION option);
  bool setLong(const char* path, const Index& index, long value, E_FUNCTION_OPTION option);
  bool setFloat(const char* path, const Index& index, double value, E_FUNCTION_OPTION option, bool convert);
  bool setDouble(const char* path, const Index& index, double value, E_FUNCTION_OPTION option, bool convert);
  // Count doubles from the index on along its last entry, converted by unit: what count setDouble
  // calls store, with one definition lookup.
  bool setDoubleRow(const char* path, const Index& index, const double* values, unsigned count,
                    E_FUNCTION_OPTION option);
  // A block of doubles in row order, its extents those of the index's last levels (the last one a
  // row's length), each level from the index's subscript on: what setDoubleRow of each row in turn
  // stores, gap checks included, with one definition lookup. Stops at the first row refused.
  bool setDoubleBlock(const char* path, const Index& index, const double* values, const std::vector<unsigned>& extents,
                      E_FUNCTION_OPTION option);
  bool setString(const char* path, const Index& index, const std::string& text, E_FUNCTION_OPTION option);
  // Whether the item at path takes count values from element first of its last level on: each as
  // the set call of its type (short, int, long, float, double, std::string) would, and all within
  // a declared size. One definition lookup, nothing stored: an array put checks all its values
  // first, so that a refused one changes nothing.
  template <class T>
  bool holdsAll(const char* path, std::uint64_t first, const T* values, std::size_t count, E_FUNCTION_OPTION option);
  bool insert(const char* path, const Index& index, unsigned int count, bool first, bool second);
  // A record's first edit of an array the common part holds begins from a copy of the common
  // part's values (every edit below makes it); an array put calls it before it measures the array.
  bool adoptCommonArray(const char* path, E_FUNCTION_OPTION option);
  // The part a put at path goes to holds the array at path as it now is, emptied too (an array put
  // given no values): it reads empty there and is saved so, the common part's or an include's
  // values no longer showing through. Marks the part changed.
  bool holdArray(const char* path, E_FUNCTION_OPTION option, const Index& row = {});
  // Whether a put at path and index would leave places before it in its row that hold no value
  // (it lies past the row's end); the public puts refuse it, since the text form can not write
  // such a place. So would a put of count values from index into a member of structure elements
  // that hold a scalar member before it unset.
  bool leavesGap(const char* path, const Index& index, E_FUNCTION_OPTION option, unsigned int count = 1);
  // The first member (its path with subscripts, "S[4].b") of an element of an array of structures
  // in the modified parts (the current record when record is true, the common part when common
  // is) that holds no value while another plain member of its element does. No form of the file
  // keeps such an element: the text form writes an element whole or "{}", and a binary frame
  // without present marks a default. Empty when there is none.
  std::string partlySetElement(bool record, bool common);
  // For a modified current record that goes to a binary block without present marks: the first
  // place (its path with subscripts) of an array there that holds no value before the array's end,
  // as a wholly unset element of an array of structures leaves. The block would read a default
  // there. Empty when there is none.
  std::string unsetBinaryPlace();
  // While one lives, edits take no copy of the common part (an array put that has taken it and
  // cut it may leave the record's copy empty).
  class AdoptPause {
   public:
    explicit AdoptPause(CacheManager& m) : m_(m), was_(m.adoptPaused_) { m_.adoptPaused_ = true; }
    ~AdoptPause() { m_.adoptPaused_ = was_; }
    AdoptPause(const AdoptPause&) = delete;
    AdoptPause& operator=(const AdoptPause&) = delete;

   private:
    CacheManager& m_;
    bool was_;
  };
  bool erase(const char* path, const Index& index, unsigned int count);

  // --- Header and attribute sets -------------------------------------------------------------------
  bool getHeader(const char** engineType, const char** engineVersion, const char** ioType, const char** projectName,
                 const char** comment, const char** action);
  bool getHeader(const char* key, std::string& value);
  bool setHeader(const char* engineType, const char* engineVersion, const char* ioType, const char* projectName,
                 const char* comment, const char* action);
  bool getShowAll(std::vector<DataAttrContent*>& entries);
  bool getSelectList(const char* name, std::vector<std::string>& values, E_FUNCTION_OPTION option);
  static bool getSelectList(CacheManager* manager, const char* name, std::vector<std::string>& values,
                            E_FUNCTION_OPTION option);

  // --- Units ---------------------------------------------------------------------------------------
  void valueByUnitOFF();
  void valueByUnitON();
  bool convertValueByUnit(DefineTable* def, double value, double& result, short direction);
  bool convertValueByUnit(const char* from, double value, const char* to, double& result, short direction);
  bool changeUnit(const char* path, const char* unit, bool asDefinition);
  bool getUnitList(const char* path, std::vector<std::string>& units);
  bool getUnitDefault(const char* path, std::vector<std::string>& units);
  bool setHelpMessage(const char* path, const char* text);
  bool changeAllDefUnit(const char* unit);
  bool setSystemOfUnitFile(const char* file, std::string& message);
  bool getSystemOfUnitList(std::vector<std::string>& names);
  bool getSystemOfUnit(std::string& name);
  bool setSystemOfUnit(const char* name, std::string& message);
  bool getUnitContent(std::vector<CacheUnitContent>& units);
  bool setUnitContent(std::vector<CacheUnitContent>& units, std::string& message);
  bool setUnitDefinition(std::string& name, std::string& factor, std::string& definition, bool keep);
  bool getUnitDefinition(const char* name, std::string& factor, std::string& definition);

  // --- ID and KEY ----------------------------------------------------------------------------------
  bool getIDList(const char* className, std::vector<int>& ids, E_FUNCTION_OPTION option);
  bool getKeyList(const char* className, std::vector<std::string>& keys, E_FUNCTION_OPTION option);
  bool getKeyLocation(const char* className, const char* key, const char** path, Index& index,
                      E_FUNCTION_OPTION option);
  bool getIDLocation(const char* className, int id, const char** path, Index& index, E_FUNCTION_OPTION option);
  bool getINDEXData();
  bool getKEYData();
  bool checkRef(const char* path, std::string& message);
  bool checkDup(const char* path, std::string& message);

  // --- Definitions ---------------------------------------------------------------------------------
  bool getDef(const char* path, DefineTable** def, E_FUNCTION_OPTION option);
  int getDefID(const char* path, E_FUNCTION_OPTION option);
  bool getDefAll(std::vector<DefineTable*>& defs, E_FUNCTION_OPTION option);
  bool getDefChild(const char* path, std::vector<DefineTable*>& children, E_FUNCTION_OPTION option);
  unsigned int maxName() const;
  unsigned int maxDim() const;
  unsigned int maxStruct() const;
  unsigned int maxAll() const;
  void setupStatus(unsigned int slots, int spec);

  // --- Graph sheet and graphic map -----------------------------------------------------------------
  void startSheet();
  void endSheet();
  void restartSheet();
  void pauseSheet();
  CacheGraphicSetGroup* graphicMap(const std::vector<int>& first, const std::vector<int>& second);
  int graphicGetDataPath(int gid, std::vector<std::string>& paths, Index& index);
  int graphicGetDataPath(int gid, std::vector<std::string>& paths, std::vector<int>& records);
  void graphicClear();
  int searchGID(int defId, const Index& sequences, int record, std::vector<int>& gids);

  // --- Hooks of the event controller ---------------------------------------------------------------
  // Writes the current part to its edited-record temporary file and clears its flags.
  bool flushCurrentPart();
  // The same for the common part while a record is current.
  bool flushCommonPart();
  // The record index entry of a label: core number, start line and byte offset.
  bool lookupRecordLabel(const char* label, unsigned int& record, unsigned int& line, std::int64_t& offset);

 private:
  // The first place search finds in the modified parts, as partlySetElement takes them.
  std::string firstInModified(bool record, bool common,
                              std::string (*search)(CacheUtilCore::StructureCacheComponent*, unsigned));
  // With fromCache given, a modified common part that is current is left in the cache for the merge
  // to write straight into the new file (fromCache then true) instead of going to a temporary file.
  bool flushForSave(const char* path, bool tryQuick, bool& quick, bool* fromCache = nullptr);
  // Writes a modified current record to its temporary file before the cache drops or moves it; a
  // record that cannot be written keeps its flag and the operation is refused with an exception.
  void keepCurrentRecord();
  bool reloadAfterSave();
  // The steps after a whole-file save, also taken when the save failed after its new file was put
  // in place; the result is saved and those steps' own.
  bool finishSave(bool saved, int reload, bool fromCache);
  // One whole read of the attached file: the opening read, and the read again of a changed file
  // with the record that was current.
  bool readWholeFile(char** message);
  bool readAgain(std::uint32_t record, char** message);
  // The record a read again was to hold is no longer in the file (another process cut it): until
  // a record is read, a get that takes the record's values answers none, the common part's neither.
  bool recordGone_ = false;
  bool heldRecordGone(E_FUNCTION_OPTION option) const;
  bool readRecordOnce(unsigned int record, char** message, bool force);
  // Whether a jump to core record n reads it again: the record held, with no puts not saved.
  bool readsAgain(unsigned int record) const;
  bool readRecordSettled(char** message, const std::function<bool()>& read);
  bool dropIncompleteLastRecord(char** message);
  // A parse sink over this manager's parts, owning none of them.
  std::unique_ptr<MasterCacheMaker> makeSink();
  // The definition of a value-holding path (option | 0x10), or null.
  DefineTable* valueDef(const char* path, E_FUNCTION_OPTION option, PathHint* hint = nullptr);
  // Whether the item of def (null for an entry of the sheet) takes value: stored is then the real
  // to store, converted by unit when convert is set.
  bool takesValue(DefineTable* def, const TDEF_DATAINFO_TYPE& value, bool convert, double& stored);
  // Whether the item of def takes text: a number item takes one whole number it holds, given in real
  // as a double.
  static bool takesText(DefineTable* def, const char* text, double& real);
  // Current slot as a record's: 1 when a record is current, else 0.
  unsigned int currentSlot() const;
  // Slot and existence check of the size members; false when the entry holds no data (size 0).
  bool sizeSlot(DefineTable* def, const Index* index, bool check, CacheUtilCore::SectionPriorityType priority,
                unsigned int& slot, bool& found);
  // The record edited by a put: the current record, 0 for a global definition.
  unsigned int targetRecord(DefineTable* def) const;
  // Marks the part changed after a store; a store into the common part notes def's item as put.
  bool storeChanged(bool ok, unsigned int record, const DefineTable* def);
  bool leavesGap(DefineTable* def, const Index& index, int slot);
  // leavesGap of a found definition.
  bool leavesGapAt(DefineTable* def, const Index& index, E_FUNCTION_OPTION option, unsigned int count);
  // setDoubleRow's store of a found definition, index of its depth, into record's part: the
  // number of values stored, -1 when the row is refused before the store (its marks left to the
  // caller).
  int storeDoubleRow(DefineTable* def, const Index& index, const double* values, unsigned count,
                     unsigned int record);
  // Whether a put of count values from index along its last subscript would set a member of a
  // structure element with a scalar member before it unset.
  bool leavesUnsetMember(DefineTable* def, const Index& index, unsigned int record, unsigned int count = 1);
  // Copies the common part's values of def's array into the record before record's first edit of it.
  void adoptCommon(DefineTable* def, unsigned int record);
  // Path for unit and help members: bracket contents removed, looked up with 0x10.
  DefineTable* unitDef(const char* path, std::string& plain);

  FileStreamManager* fileStream_ = nullptr;
  DefineCache* defineCache_ = nullptr;
  DataAttrCache* attrCache_ = nullptr;
  StructureCacheOperation* store_ = nullptr;
  CacheEventController* event_ = nullptr;
  VirtualCacheData* sheet_ = nullptr;
  CacheGraphicMap* graphicMap_ = nullptr;
  CacheUnitInterface* unit_ = nullptr;
  bool adoptPaused_ = false;
};

// True when the text file at path opens as a data file (its opening parse succeeds). A save checks
// the new file with it before that replaces a data file. When false, errno is the reason of a failed
// read, open or seek of the file, or 0 when its text does not parse; why, when given, receives the
// reader's message on one line; includes, when given, the files its include directives read.
// With shift, the index of indexFrom moved by it is taken up for the records copied as they stood
// (FileStreamManager::holdShiftedIndex): only the text before them is read.
bool fcmgr_file_reads(const char* path, std::string* why = nullptr, std::vector<std::string>* includes = nullptr,
                      const FileStreamManager* indexFrom = nullptr, const RecordIndexShift* shift = nullptr);

// Runs f; any exception it lets out is replaced by a CoreLibraryException holding name, with the
// exception nested in it (memory that ran out, say) for a caller that names the cause.
template <class F>
auto fcmgr_guarded(const char* name, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    std::throw_with_nested(CoreLibraryException(name));
  }
}
