// ZELManager: one open ZEL data file as a program sees it. Opens an existing file or makes a new
// one from a definition file; reads and writes values by path or Location (scalars and whole
// arrays), moves between records, appends records, keeps a cursor, exposes the six header texts,
// looks entries up by ID or KEY, switches file modes, and saves. Every failure of the library
// leaves as ZELManager::ZELManagerException; a lookup that finds nothing is a false result.
// Nothing reaches the disk before write(), write(file) or newRecord(); deleting discards changes.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "zel/api/zel_location.h"
#include "zel/reader/read_limits.h"
#include "zel/util/text_memo.h"

class ZELhandle;
class CacheManager;

class ZELManager {
 public:
  class ZELManagerException : public std::exception {
   public:
    explicit ZELManagerException(const char* text) : text_(text != nullptr ? text : "") {}
    explicit ZELManagerException(std::string text) : text_(std::move(text)) {}
    ZELManagerException(const ZELManagerException&) = default;
    ~ZELManagerException() override = default;
    const char* what() const noexcept override { return text_.c_str(); }

   private:
    std::string text_;
  };

  // Opens an existing file showing its common part; the integer is accepted and not used.
  ZELManager(const std::string& file, int mode);
  // The most entries each of an array item's own levels is read for (ZelReadLimit).
  using ReadLimit = ZelReadLimit;
  // Opens as above, reading the common part's arrays under the limits: of each limited level one
  // entry past its limit is stored, the rest are counted and passed over (writtenSize tells them);
  // the values of an item limited unread are passed over uncounted and unchecked.
  ZELManager(const std::string& file, int mode, const std::vector<ReadLimit>& limits);
  // Makes outFile from inFile: with copy true a saved copy of it, with false a file holding only
  // a line that includes inFile (an existing outFile is emptied); then opens outFile.
  ZELManager(const std::string& outFile, const std::string& inFile, bool copy);
  // Closes the file without saving.
  virtual ~ZELManager();
  ZELManager(const ZELManager&) = delete;
  ZELManager& operator=(const ZELManager&) = delete;

  // Saves. False when the save failed and the file is as it was (errno tells why). A save that
  // failed after the new file took the old one's place throws: "data file saved, but its folder
  // could not be synced: " (the manager holds the new file) or "data file saved, but it could not
  // be read back: " (the manager is closed), then the file and the reason. A save into the open
  // file whose size changed on disk since it was read (another process appended) while changes are
  // unsaved is refused with an exception naming the file; the file and the changes stay.
  bool write();
  bool write(const std::string& file);

  // Header texts; setters reach the file at the next write.
  const std::string& getEngineType() const;
  const std::string& getEngineName() const;
  const std::string& getEngineVersion() const;
  const std::string& getIOType() const;
  const std::string& getProjectName() const;
  const std::string& getComment() const;
  const std::string& getAction() const;
  void setEngineType(const std::string& text);
  void setEngineName(const std::string& text);
  void setEngineVersion(const std::string& text);
  void setIOType(const std::string& text);
  void setProjectName(const std::string& text);
  void setComment(const std::string& text);
  void setAction(const std::string& text);
  // True when first is empty or begins EngineVersion and second is empty or begins EngineType.
  bool isCompatible(const std::string& first, const std::string& second) const;

  // Records: public numbers, -1 the common part alone, 0 the first record.
  int currentRecord() const;
  unsigned int totalRecord() const;
  bool jump(int record);
  bool jump(const std::string& label);
  bool nextRecord();
  // Saves, then appends an empty record and makes it current. The label returned is one static
  // text per form, overwritten by the next call of the same form. A save that fails throws, naming
  // the file and the reason, and no record is added.
  const std::string& newRecord();
  const std::string& newRecord(const std::string& base);
  const std::string& getRecLabel();
  void setRecLabel(const std::string& label);
  // For the engine's resume: deletes the records from public number first to the last one; the
  // record before them (or the common part) becomes current. False when there is no such record.
  // The file on disk changes at the next write(), which replaces it whole. A file that changed on
  // disk since it was read (another process appended) is refused with an exception naming the
  // file, nothing deleted; so is cutRecordsFrom.
  bool deleteRecordsFrom(int first);
  // For the engine's resume, where nothing is unsaved: cuts the text file back in place so that it
  // ends before the record of public number first (truncated and synced here); the records from it
  // on are gone and the record before them (or the common part) becomes current. False, with
  // nothing changed, when the file has unsaved changes, is binary or divided, or has no such record.
  // A read or write that fails throws, the text naming the reason (errno keeps it); a cut that
  // took place but could not be synced throws "data file cut, but it could not be synced: ", the
  // file and the reason, with the records gone here as in the file.
  bool cutRecordsFrom(int first);
  // The bytes of the record of public number `record` as the file on the disk holds them, the same
  // wherever the record lies in the file: a text record from its begin marker to the end of its end
  // marker, a binary record its whole block. False, with bytes empty, when the file holds no such
  // record as saved (unsaved changes, divided records). A read that fails throws as cutRecordsFrom.
  // Spaced, a text record takes in what lies between it and the record before (the first record:
  // the blank line before its marker) and, the file's last, what follows it that is not line breaks.
  bool savedRecordBytes(int record, std::string& bytes, bool spaced = false) const;
  // The file's definitions as the file on the disk holds them: its text before the common part's
  // values and, in a binary file, the binary part's marker, header and name table; the values a save
  // of new common values rewrites are left out. False, with bytes empty, when the file holds unsaved
  // changes. A read that fails throws as savedRecordBytes.
  bool savedDefinitionBytes(std::string& bytes) const;
  // Whether the file on the disk holds the common part's values in the bytes that a save writes
  // them in from memory (the line breaks before the first record aside, which a save keeps): false
  // where they are spelled otherwise (a blank added, a number's digits, a comment) or not held as
  // text, or where the common part holds unsaved changes. A read that fails throws as
  // savedRecordBytes.
  bool savedCommonAsWritten() const;
  // The next save writes the common part anew from memory, as after a put of its values.
  void rewriteCommon();

  // True when the file ends in a record cut short (an interrupted append), which the read left out
  // and the next append replaces.
  bool endsInCutRecord() const;

  // Cursor.
  bool seek(const Location& location);
  bool seek(const std::string& path);
  const std::string& tell() const;
  const std::string& type();
  bool next();
  // The number of values below the subscripts path gives: "m[2][]" counts those of row 2 of m,
  // "m[][]" every value of m.
  unsigned int size(const Location& location) const;
  unsigned int size(const std::string& path) const;
  unsigned int size();
  // The entries the file writes at the array level of path, written with its subscripts and the
  // level as "[]" ("a[2][]"): size(path) unless a read under limits passed some of them over.
  unsigned int writtenSize(const std::string& path) const;
  // The entries of an outer array level (path as for writtenSize) of an item read under limits, as
  // the read holds them, empty rows included; false where the read held no such level.
  bool heldEntries(const std::string& path, unsigned& entries) const;
  // The most entries a row of the last level of such an item (path "a[][]") holds, 0 where none;
  // and whether that read passed any entries over.
  unsigned longestRow(const std::string& item) const;
  bool passedOverEntries() const;
  // Whether every definition of the file comes from one file it includes, which includes none:
  // the file opens no definition, unit or link section of its own. file gets the included file as
  // the reader found it.
  bool definedByOneInclude(std::string& file) const;
  // The array levels that the definition of path's last part declares, as written: "[]" for an open
  // level, "[N]" for a fixed size N ("[NAME]" for a named one); empty when path is not defined.
  std::string declaredLevels(const std::string& path) const;
  // What a seek of path, declaredLevels(path) and type() after the seek answer, from one walk of the
  // definitions; the cursor stays where it is. path names no subscripts ("a[].b", not "a[2].b").
  struct ItemDefinition {
    bool defined = false;  // what seek(path) returns
    std::string levels;
    std::string type;  // "TypeNotFound" where type() finds none
  };
  ItemDefinition itemDefinition(const std::string& path) const;
  // The members that the definition of path's last part gives it, by name in the definition's order
  // (each with its own array levels as "[]"); empty when path is no defined structure.
  std::vector<std::string> definedMembers(const std::string& path) const;
  // The structures that the file's common part writes emptied ("x:{}": given, with no value), where
  // no array holds them (an element of one counts, holding no value), by path in the file's order.
  std::vector<std::string> emptiedStructures() const;
  // Every structure the common part writes emptied, those an array holds too (an element written
  // "{}", or a member of one), by path with its subscripts in the file's order.
  std::vector<std::string> emptiedEntries() const;
  // The names that the common part gives items of a word type without quotes ("x:ON"), which store
  // no value, as "path:name" in the file's order.
  std::vector<std::string> bareWords() const;

  // Scalar values: reals are converted between the definition's unit and its use unit. A failed
  // double read prints "Location Error:" and the location on the standard error stream. A put
  // past the end of a row of values is false, nothing changed: it would leave the places before it
  // without a value. In a record, the first edit of an array the common part gives it starts from
  // the common part's values.
  bool get(const Location& location, short& value) const;
  bool get(const Location& location, int& value) const;
  bool get(const Location& location, long& value) const;
  bool get(const Location& location, float& value) const;
  bool get(const Location& location, double& value) const;
  bool get(const Location& location, std::string& value) const;
  bool get(const std::string& path, short& value, const INDEX& index = INDEX()) const;
  bool get(const std::string& path, int& value, const INDEX& index = INDEX()) const;
  bool get(const std::string& path, long& value, const INDEX& index = INDEX()) const;
  bool get(const std::string& path, float& value, const INDEX& index = INDEX()) const;
  bool get(const std::string& path, double& value, const INDEX& index = INDEX()) const;
  bool get(const std::string& path, std::string& value, const INDEX& index = INDEX()) const;
  bool put(const Location& location, const short& value) const;
  bool put(const Location& location, const int& value) const;
  bool put(const Location& location, const long& value) const;
  bool put(const Location& location, const float& value) const;
  bool put(const Location& location, const double& value) const;
  bool put(const Location& location, const std::string& value) const;
  bool put(const std::string& path, const short& value, const INDEX& index = INDEX()) const;
  bool put(const std::string& path, const int& value, const INDEX& index = INDEX()) const;
  bool put(const std::string& path, const long& value, const INDEX& index = INDEX()) const;
  bool put(const std::string& path, const float& value, const INDEX& index = INDEX()) const;
  bool put(const std::string& path, const double& value, const INDEX& index = INDEX()) const;
  bool put(const std::string& path, const std::string& value, const INDEX& index = INDEX()) const;
  // Puts count doubles at the location and the ones after it along the last subscript: the same
  // as a put of each value in turn, with one definition lookup (the engine's grid rows).
  bool putRow(const Location& first, const double* values, unsigned int count) const;
  // Puts a block of doubles in row order: extents gives the sizes along the location's last
  // subscripts (the last one a row's length), each subscript stepping from the location's. The
  // same as putRow of each row in turn, stopping at the first refused, with one lookup (the
  // engine's grids).
  bool putRows(const Location& first, const double* values, const std::vector<unsigned int>& extents) const;
  // Bulk read for the engine's restore: the row of a real array that holds location (its last
  // subscript is not looked at), element 0 onward, each value as get(location of the element,
  // double&) reads it, up to the first element that such a get would not read from that row. Any
  // failure reads nothing; values.size() tells how many elements were read.
  void getDoubleRow(const Location& location, std::vector<double>& values) const;
  // The value read, or 0 (an empty text) when nothing is read.
  short shortValue(const Location& location) const;
  short shortValue(const std::string& path) const;
  int intValue(const Location& location) const;
  int intValue(const std::string& path) const;
  long longValue(const Location& location) const;
  long longValue(const std::string& path) const;
  float floatValue(const Location& location) const;
  float floatValue(const std::string& path) const;
  double doubleValue(const Location& location) const;
  double doubleValue(const std::string& path) const;
  std::string stringValue(const Location& location) const;
  std::string stringValue(const std::string& path) const;

  // Whole arrays: every element of the array named by the last bracket pair, as the value store
  // holds it (no unit conversion). The buffer forms write as many elements as the array has; the
  // vector forms append them to the vector, which is not emptied first. An array given or put empty
  // reads true with no elements; one the file does not hold (never given nor put) is false, as a get
  // of a value never given is.
  bool getArray(const Location& location, short* buffer) const;
  bool getArray(const Location& location, int* buffer) const;
  bool getArray(const Location& location, long* buffer) const;
  bool getArray(const Location& location, float* buffer) const;
  bool getArray(const Location& location, double* buffer) const;
  bool getArray(const Location& location, std::string* buffer) const;
  bool getArray(const std::string& path, short* buffer, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, int* buffer, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, long* buffer, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, float* buffer, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, double* buffer, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, std::string* buffer, const INDEX& index = INDEX()) const;
  bool getArray(const Location& location, std::vector<short>& values) const;
  bool getArray(const Location& location, std::vector<int>& values) const;
  bool getArray(const Location& location, std::vector<long>& values) const;
  bool getArray(const Location& location, std::vector<float>& values) const;
  bool getArray(const Location& location, std::vector<double>& values) const;
  bool getArray(const Location& location, std::vector<std::string>& values) const;
  bool getArray(const std::string& path, std::vector<short>& values, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, std::vector<int>& values, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, std::vector<long>& values, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, std::vector<float>& values, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, std::vector<double>& values, const INDEX& index = INDEX()) const;
  bool getArray(const std::string& path, std::vector<std::string>& values, const INDEX& index = INDEX()) const;
  // One static vector per operation and form, overwritten by its next call.
  const std::vector<short>& shortArray(const Location& location) const;
  const std::vector<short>& shortArray(const std::string& path) const;
  const std::vector<int>& intArray(const Location& location) const;
  const std::vector<int>& intArray(const std::string& path) const;
  const std::vector<long>& longArray(const Location& location) const;
  const std::vector<long>& longArray(const std::string& path) const;
  const std::vector<float>& floatArray(const Location& location) const;
  const std::vector<float>& floatArray(const std::string& path) const;
  const std::vector<double>& doubleArray(const Location& location) const;
  const std::vector<double>& doubleArray(const std::string& path) const;
  const std::vector<std::string>& stringArray(const Location& location) const;
  const std::vector<std::string>& stringArray(const std::string& path) const;
  // Replaces the array's contents by the vector's elements.
  bool putArray(const Location& location, const std::vector<short>& values) const;
  bool putArray(const Location& location, const std::vector<int>& values) const;
  bool putArray(const Location& location, const std::vector<long>& values) const;
  bool putArray(const Location& location, const std::vector<float>& values) const;
  bool putArray(const Location& location, const std::vector<double>& values) const;
  bool putArray(const Location& location, const std::vector<std::string>& values) const;
  bool putArray(const std::string& path, const std::vector<short>& values, const INDEX& index = INDEX()) const;
  bool putArray(const std::string& path, const std::vector<int>& values, const INDEX& index = INDEX()) const;
  bool putArray(const std::string& path, const std::vector<long>& values, const INDEX& index = INDEX()) const;
  bool putArray(const std::string& path, const std::vector<float>& values, const INDEX& index = INDEX()) const;
  bool putArray(const std::string& path, const std::vector<double>& values, const INDEX& index = INDEX()) const;
  bool putArray(const std::string& path, const std::vector<std::string>& values, const INDEX& index = INDEX()) const;

  // ID and KEY lookups. getLocation returns one static location per form (null before the first
  // hit); a miss returns the last hit, and the next hit of the same form deletes it.
  std::vector<int> getIdList(const std::string& className) const;
  std::vector<std::string> getKeyList(const std::string& className) const;
  Location* getLocation(const std::string& className, int id) const;
  Location* getLocation(const std::string& className, const std::string& key) const;

  // File modes.
  bool setBinaryMode();
  bool isBinaryMode() const;
  bool setDivideMode();
  bool isDivideMode() const;

 private:
  // The open file's cache manager; throws when a failed record jump closed the file.
  CacheManager* cache() const;

  // The Location that a path text and an index name, worked out once per text and index: programs
  // name the same items by text record after record.
  const Location& located(const std::string& path, const INDEX& index = INDEX()) const;

  ZELhandle* handle_ = nullptr;
  Location cursor_;
  mutable TextMemo<Location> located_{10};
  // Those of a path given with no index, kept by the text alone.
  mutable TextMemo<Location> locatedBare_{10};
  mutable std::string locatedKey_;
};
