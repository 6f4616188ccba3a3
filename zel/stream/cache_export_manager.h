// The writing side of one open data file: writes the current record to a file or to its temporary
// record file, names and registers temporary record files in the edit log, appends a single new
// record in place, drives the whole-file save (a merge of the old file with the edit log), and
// supplies the merge with its record pieces. Record numbers are core numbers (0 the common part).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zel/stream/record_index.h"

class CacheEventController;
class FileStreamManager;
class DefineCache;
class DataAttrCache;
class StructureCacheOperation;
class CacheDividedRecordOperation;

// Request and answer of CacheExportManager::outputFilename.
enum E_CACHE_OUTPUT_FILE : int {
  CACHE_OUTPUT_NOT_FOUND = -1,
  CACHE_OUTPUT_READY = 0,
  CACHE_OUTPUT_BESIDE = 1,
  CACHE_OUTPUT_NAMED = 2,
  CACHE_OUTPUT_OVERWRITE = 3
};

class CacheFileCommandData {
 public:
  CacheFileCommandData(const char* text, unsigned n) : text_(text != nullptr ? text : ""), number_(n) {}
  const char* text() const { return text_.c_str(); }
  unsigned number() const { return number_; }

 private:
  std::string text_;
  unsigned number_;
};

class CacheEditedRecord;

// How the record index of the data file carries over to the file a merge wrote where one record was
// replaced in place and every other one copied as it stood: the replaced record's new head (byte
// and line), and the shift of the records after it. A save whose new file replaced the data file
// takes it up instead of reading the new file again.
struct CarriedRecordIndex {
  unsigned record = 0;  // core number of the replaced record; 0 when nothing carries over
  std::int64_t offset = 0;
  unsigned line = 0;
  std::int64_t shift = 0;
  std::int64_t lineShift = 0;
  std::int64_t end = 0;  // the new file's size
};

// Cursor over lists the system never fills; kept as a plain holder.
class CacheExportRecord {
 public:
  CacheEditedRecord* getNextEdited();
  CacheEditedRecord* getPreviousEdited();
  CacheEditedRecord* getAppend(int i);
  CacheEditedRecord* getNextAppend();
  CacheEditedRecord* getDeleteRecord() { return deleted_; }

 private:
  std::vector<CacheEditedRecord*>* edited_ = nullptr;
  int editedCursor_ = 0;
  std::vector<CacheEditedRecord*>* appended_ = nullptr;
  int appendCursor_ = 0;
  CacheEditedRecord* deleted_ = nullptr;
};

class CacheExportManager {
 public:
  CacheExportManager(CacheEventController* events, FileStreamManager* fsm, DefineCache* defs, DataAttrCache* attrs,
                     StructureCacheOperation* sco)
      : events_(events), fsm_(fsm), defs_(defs), attrs_(attrs), sco_(sco) {}
  CacheExportManager(const CacheExportManager&) = delete;
  CacheExportManager& operator=(const CacheExportManager&) = delete;

  // Writing the current record.
  bool outputCurrentRecord(const char* path, short append, short kind);
  bool outputCurrentRecMultiways(const char* path, short toTemporary, short append, short kind, short type,
                                 short* kindOut, std::int64_t* start, std::int64_t* end, unsigned* lines,
                                 std::string* recordFile);
  bool outputCurrentTextRec(const char* path, short toTemporary, short append, short type, std::int64_t* start,
                            std::int64_t* end, unsigned* lines, std::string* recordFile);
  bool outputCurrentBinaryRec(const char* path, short toTemporary, short append, std::int64_t* start,
                              std::int64_t* end);
  // The output name for the current record: path when given, else its temporary record file (named
  // and registered in the edit log when needed). Throws std::runtime_error when the work directory
  // of the temporary record files has become unusable.
  std::string& createOutputFileName(const char* path);
  bool getNewName(unsigned n, std::string& out);
  bool isBinaryRecord(unsigned n) const;
  bool needBinaryHeader(unsigned n) const;

  // Pieces used by the merge.
  // With join, the source's leading line break is dropped where the output ends in three; with
  // lineStart too, wherever the output ends in one (a record put in the place of one whose text
  // began at the start of that line).
  bool copyOneTextFile(std::FILE* out, const char* source, std::int64_t* bytes, unsigned* lines, bool join,
                       bool lineStart = false);
  bool copyOneBinaryFile(std::FILE* out, const char* source, std::int64_t* bytes);
  void outputEmptyTextRecord(std::FILE* out, const char* label);
  bool outputDividedRecord(std::FILE* out, const char* label, const char* file, std::int64_t* bytes,
                           unsigned* lines);
  bool transBinaryFile(std::FILE* out, unsigned& changed);
  bool extractOneRecord(std::FILE* out, unsigned n);
  bool extractBinaryRecord(std::FILE* out, unsigned n);
  bool extractTextRecord(std::FILE* out, unsigned n);

  // Saving.
  bool saveQuickCurrentRecord(const char* path);
  // True when the last saveQuickCurrentRecord took the record but failed to write it (errno tells
  // why); false when it refused the record or saved it.
  bool quickSaveFailed() const { return quickSaveFailed_; }
  bool transFile(const char* path, int& changed, bool sameFile, bool commit);
  // The edited common part is the current part in the cache and has no temporary file: the merge
  // writes it from the cache straight into the new file (setCommonFromCache), so that it is written
  // once. Only for a text file without divided records whose common part is current.
  bool canWriteCommonFromCache() const;
  void setCommonFromCache(bool on) { commonFromCache_ = on; }
  bool commonFromCache() const { return commonFromCache_; }
  // Whether the common part can be written from the cache in pieces after the data file's includes
  // (writeCommonFromCache with a segment): the cache holds it apart whatever record is shown, and a
  // binary file's common part given in text is text too.
  bool canWriteCommonPieces() const;
  // Appends the common part from the cache to out, the file at outPath, as copyOneTextFile with the
  // join flag appends its temporary file: the same bytes. With segment >= 0 only the items written
  // after that include of the data file (FileStreamManager::commonSegment), and with later those
  // after the includes past it too.
  bool writeCommonFromCache(std::FILE* out, const char* outPath, int segment = -1, bool later = false);
  // Whether writeCommonFromCache with segment and later writes anything.
  bool writesCommonPiece(int segment, bool later);
  // Set by a merge that wrote the common part in pieces after the includes of the data file.
  bool commonPieces = false;
  bool writeDefineFile(const char* path, bool withData);
  bool outputFilename(int& request, const char* name, std::string& out);
  bool fnext_name(const char* name, std::string& out);
  bool fbackup_name(const char* path, std::string& out);

  // Set by a merge whose index carries over to its new file (record 0 when it does not).
  CarriedRecordIndex carried;
  // Set by a merge that rewrote only the common part and copied every record after it as it stood.
  RecordIndexShift shifted;
  // Where the binary records stand in the file a merge wrote: taken into the record index once
  // that file is the data file (takeBinaryMoves), dropped when the save fails. carries: every
  // record of the old file is copied or rewritten in its place and the text before the binary part
  // is the old one, so the index needs nothing more (end: the new file's size).
  struct BinaryMoves {
    std::vector<std::pair<unsigned, std::int64_t>> records;  // core record, its new offset
    std::int64_t initial = -2;  // the common part's new offset; -2 none
    bool carries = true;
    std::int64_t end = -1;
  };
  BinaryMoves& binaryMoves() { return binaryMoves_; }

  CacheEventController* getEventController() const { return events_; }
  FileStreamManager* getFileStream() const { return fsm_; }
  DefineCache* getDefineCache() const { return defs_; }
  DataAttrCache* getAttrCache() const { return attrs_; }
  StructureCacheOperation* getStructureCache() const { return sco_; }

 private:
  bool attributesEdited() const;
  bool outputTarget(const char* path, short toTemporary, std::string& target);
  bool finishTarget(const char* path, short toTemporary, const std::string& target, bool written);
  void registerRecordFile(unsigned n, bool edited, const std::string& name);
  // The carried index into the file stream's record index, once the new file is the data file.
  void takeCarriedIndex();
  void takeBinaryMoves();
  // The places of the common part's items once the saved file is the data file.
  void commonCommitted(bool rewritten);
  unsigned currentRecord() const;

  CacheEventController* events_;
  FileStreamManager* fsm_;
  DefineCache* defs_;
  DataAttrCache* attrs_;
  StructureCacheOperation* sco_;
  std::string output_;
  std::vector<std::unique_ptr<CacheFileCommandData>> commands_;
  bool quickSaveFailed_ = false;
  bool commonFromCache_ = false;
  BinaryMoves binaryMoves_;
};

// Whole-file merge, append and record search. A merge that replaces divided records leaves the
// record files it made obsolete; with `obsolete` given, they are not deleted but handed over there
// (as the plan that lists them, whose deleteFiles() removes them), so that the caller deletes them
// only once the new data file has replaced the old one, which links to them until then. With
// `commonEdited` given, it tells whether the merge dropped text of the old file outside whole
// records (of the header or the common part, or a cut at the end): only such a change can make a
// file that read unreadable.
bool fcmgr_output_trans_files(const char* output, const char* target, CacheExportManager* export_manager,
                              bool sameFile, unsigned char mode, bool binaryMode, unsigned& recordsChanged,
                              int& attributesEdited,
                              std::unique_ptr<CacheDividedRecordOperation>* obsolete = nullptr,
                              bool* commonEdited = nullptr);
bool fcmgr_output_append_files(const char* path, CacheExportManager* export_manager);
// Writes a file that is to replace target: write fills a fresh temporary file beside it (named by
// its argument), which, synced and with the permission bits of target (or the usual ones of a new
// file), then replaces target in one rename, the folder being synced after. True when target was
// replaced; synced tells whether the folder sync worked. A failed write leaves target as it was and
// removes the temporary file. With writerSyncs, write syncs the file itself when it succeeds (as the
// merge of a whole-file save does): it is not synced a second time.
bool fcmgr_write_replacing(const char* target, const std::function<bool(const char*)>& write, bool& synced,
                           bool writerSyncs = false);
bool fcmgr_search_begin_record(const char* path, std::int64_t& offset);
// Looks for a record cut short at the end of a text file (a last record marker without its end, as
// left by an append that was interrupted), scanning from byte offset from on, where no comment or
// string is open. True when there is one, with cut = the offset at which its text begins; complete
// tells whether a whole record came before it in the scan. With bytes, those are scanned as the
// file's (the bytes held of it), and the file is not read.
bool fcmgr_search_incomplete_record(const char* path, std::int64_t from, std::int64_t& cut, bool& complete,
                                    const std::string* bytes = nullptr);
// Whether a token is ignored for the comment and string flags {block comment, line comment,
// apostrophe string, double-quote string}: kind 0 a comment end, 2 an apostrophe inside an
// apostrophe string, 3 a double quote inside a double-quote string, anything else any marker.
bool is_ignore(const int* flags, int kind, const int* current);
class regexFlexLexer;
// Deletes the scanner and closes both files, each when present; returns 0.
int WriteError(regexFlexLexer* scanner, std::FILE* input, std::FILE* output);
// list[i] while i < a, then list[j] while j < b, advancing the index used; null after both.
const char* fcmgr_get_virtual_record(unsigned& i, unsigned& j, unsigned a, unsigned b,
                                     const std::vector<const char*>& list);
