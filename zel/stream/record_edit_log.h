// Record edit log of an open data file: which records were inserted or erased since the file was
// read or saved (so that the current order differs from the file's), which original records were
// edited and where their new text lies (a temporary record file), and which labels changed.
// Positions count the current order from 0 (position p is core record p+1); original numbers count
// the records of the file as read from 0.
#pragma once
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "zel/stream/nullable_text.h"
#include "zel/stream/sorted_vector.h"

// What one position at or after the first changed position holds: an original record (type 0) or
// an inserted one (type 1, with its label and temporary file).
class CacheChangeRecord {
 public:
  static CacheChangeRecord* makeOld(unsigned original);
  static CacheChangeRecord* makeNew();
  CacheChangeRecord(const CacheChangeRecord&) = delete;
  CacheChangeRecord& operator=(const CacheChangeRecord&) = delete;
  // Destroying an inserted record deletes its temporary file.
  ~CacheChangeRecord();

  bool isOld() const { return type_ == 0; }
  bool isNew() const { return type_ == 1; }
  unsigned char getType() const { return type_; }
  int getOriginalRecordNumber() const { return isOld() ? static_cast<int>(original_) : -1; }
  bool setOld(unsigned k);
  const char* getLabel() const { return isNew() ? label_.get() : nullptr; }
  const char* getFile() const { return isNew() ? file_.get() : nullptr; }
  bool setLabel(const char* label);
  bool setFile(const char* file);
  bool setNew(const char* label, const char* file);
  bool sameLabel(const char* label) const;

 private:
  CacheChangeRecord() = default;
  unsigned char type_ = 0;
  unsigned original_ = 0;
  NullableText label_;
  NullableText file_;
};

// One edited original record, or the common part (number 0 in the edit state).
class CacheEditedRecord {
 public:
  explicit CacheEditedRecord(unsigned n = 0) : number_(n) {}
  CacheEditedRecord(const CacheEditedRecord&) = delete;
  CacheEditedRecord& operator=(const CacheEditedRecord&) = delete;
  ~CacheEditedRecord() { clear(); }
  void setRecordNo(unsigned n) { number_ = n; }
  unsigned getRecordNo() const { return number_; }
  // Replacing the file name does not delete the old file.
  void setFile(const char* file) { file_.set(file); }
  const char* getFile() const { return file_.get(); }
  void setLabel(const char* label) { label_.set(label); }
  const char* getLabel() const { return label_.get(); }
  void deleteFile();
  // Deletes the file, forgets both texts, number 0.
  void clear();

 private:
  unsigned number_;
  NullableText file_;
  NullableText label_;
};

struct CacheCompareRecordNumber {
  static unsigned key(const CacheEditedRecord& e) { return e.getRecordNo(); }
};
struct CacheEqualLabel {
  explicit CacheEqualLabel(const char* text) : wanted(text) {}
  bool operator()(const CacheEditedRecord& e) const;
  NullableText wanted;
};
bool cache_compare_record_number(const CacheEditedRecord* a, const CacheEditedRecord* b);
char* fcache_record_operation_strdup(const char* text);
bool fcache_record_operation_file_exist(const char* path);

// The log proper.
class CacheRecordWork {
 public:
  explicit CacheRecordWork(unsigned n) : original_(n) {}
  CacheRecordWork(const CacheRecordWork&) = delete;
  CacheRecordWork& operator=(const CacheRecordWork&) = delete;
  ~CacheRecordWork();

  // Queries.
  unsigned getRecordNumber() const;
  char getStatus(unsigned p) const;
  int getOriginalRecord(unsigned p) const;
  bool isMovedRecord(unsigned p) const;
  bool isEditedRecord(unsigned p) const;
  CacheEditedRecord* getEditRecord(unsigned p) const;
  CacheChangeRecord* getChangeRecord(unsigned p) const;
  const char* getEditedRecordFilePath(unsigned p) const;
  const char* getRecordLabel(unsigned p) const;
  bool findRecordFromLabel(const char* label, unsigned& p) const;
  bool isEdited() const { return !edited_.empty(); }
  bool isRecordChanged() const { return start_ != -1; }
  bool isChanged() const { return isEdited() || isRecordChanged(); }
  unsigned getStartChangeRecord() const;
  int getMaxOriginalChangedRecord() const;
  unsigned getStartNewRecord() const;
  bool isAppendOnly() const;
  std::size_t sizeEditRecord() const { return edited_.size(); }
  std::size_t sizeChangeRecord() const { return changes_.size(); }
  unsigned getOriginalCount() const { return original_; }
  int getFirstChangedPosition() const { return start_; }
  int getLowestEditedPosition() const { return lowestEdited_; }
  void debugPrint() const;

  // Changes.
  bool insertRecord(unsigned pos, unsigned n, bool before);
  bool appendRecord(unsigned n) { return insertRecord(getRecordNumber(), n, true); }
  bool eraseRecord(unsigned pos, unsigned n);
  bool setRecordLabel(unsigned p, const char* label);
  bool setEditRecord(unsigned p, const char* label, const char* file);
  void setEditedRecordFilePath(unsigned p, const char* file);
  void eraseEditedRecordByEraseRecordOperation(unsigned k);
  void deleteRecord(CacheChangeRecord* change);
  void clearChangedRecord();
  void clearRecordOperation();
  void deleteFiles();

 private:
  using EditedList = util_sorted::util_sorted_vector<CacheEditedRecord, CacheCompareRecordNumber, CacheEqualLabel>;
  // The original shown at p (-1 none), and the change entry at p (null before S or beyond the end).
  bool shown(unsigned p, int& original, CacheChangeRecord*& change) const;
  void pushOriginals(std::vector<CacheChangeRecord*>& list, unsigned a, unsigned b) const;
  void removeEdits(unsigned a, unsigned b);
  void deleteChanges(std::size_t from, std::size_t count);
  CacheEditedRecord* editedEntry(unsigned k, bool create);

  unsigned original_;
  int lowestEdited_ = -1;
  int start_ = -1;
  std::vector<CacheChangeRecord*> changes_;
  EditedList edited_;
};

// The editing state of one open file: the log, the common-part entry and the work directory of the
// temporary record files.
class CacheRecordOperation {
 public:
  explicit CacheRecordOperation(unsigned count = 0) : originalCount(count) {}
  CacheRecordOperation(const CacheRecordOperation&) = delete;
  CacheRecordOperation& operator=(const CacheRecordOperation&) = delete;
  ~CacheRecordOperation();

  const char* getEditedRecordFilePath(unsigned n) const;
  bool isAppendOnly() const;

  // The log, created with the original count when missing.
  CacheRecordWork* log();
  // The common-part entry, created when missing.
  CacheEditedRecord* commonEntry();
  // Some change is pending: a common-part entry, or a log that reports changes.
  bool hasChanges() const;
  // The current number of records: the log's, or the original count without a log.
  unsigned currentCount() const;
  // After a save (or before a re-read): the log's current count becomes the original count, the log
  // and the common-part entry go with their files, the work directory is removed when empty.
  void commit();
  void removeWorkDirectory();
  // A fresh, exclusively created temporary record file for core record n of the data file.
  // False when the work directory kept from earlier is no longer a writable directory, or no name
  // could be created.
  bool newRecordFileName(const char* dataPath, unsigned n, std::string& out);

  unsigned originalCount;
  std::unique_ptr<CacheRecordWork> work;
  std::unique_ptr<CacheEditedRecord> common;
  bool workDirectoryMade = false;
  std::string workDirectory;
};

// base + "tmpdir%d" for the first i below 10000 that does not exist, created with mode 0700, or
// that a process which has ended left behind (fzel_scratch_claim): it is taken over, emptied.
bool fzel_create_extdir_name(const char* base, std::string& out);
// base + "~", "~~", ... (at most 64 tildes): the first name that can be created exclusively, with
// owner-only access, is created and returned. False when none could be created.
bool fzel_create_extfile_name(const char* base, std::string& out);
// The scratch file beside a data file that a save writes or a new data file starts in:
// base + "zeltmp%d~" for the first i below 64 that does not exist or that a process which has ended
// left behind (fzel_scratch_claim), created or emptied, with owner-only access. False when none
// can be had, with errno set.
bool fzel_create_scratch_file(const char* base, std::string& out);
