// One open data file as the library sees it: its path, access state and modification time, the
// files it includes, the record count and record index, the record-editing state, the binary-part
// bookkeeping, the one open input stream, and the names used for saving and converting. Record
// numbers are core numbers: 0 the common part, 1 the first record.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/stream/file_stream_shelter.h"
#include "zel/stream/record_edit_log.h"
#include "zel/stream/record_index.h"

class CacheDividedRecordOperation;
struct CACHE_EVENT_DATA;

// The look a read holds (FileStreamManager::OneLook): how many hold it, and its answer: -1 none
// yet, 0 unchanged, 1 changed, 2 the file could not be looked at.
struct HeldLook {
  int holders = 0;
  int answer = -1;
  std::int64_t statusChangedNs = -1;  // the file's status-change time the look saw; -1 none
  std::uint64_t serial = 0;           // counts the looks held, one for each first holder
};

struct FileOperatingData {
  std::string path;
  int access = 0;
  std::vector<std::string> includes;
  std::vector<std::string> includesRead;  // the files every include directive read, each once, in order
  std::int64_t modified = 0;
  std::int64_t size = -1;  // noted with modified; -1 when not known
  std::int64_t modifiedNs = 0;  // modified to the nanosecond, noted with it
  // The status-change time, noted with it: it moves on every write and can not be set back, so a
  // change whose modification time was put back (cp -p, tar, rsync -t) is seen by it.
  mutable std::int64_t statusNs = 0;
  // The file's links, mode and owner, noted with it: a status change that moves one of them with the
  // size and modification time as they were is a link, chmod or chown of the file, not a change of it.
  mutable std::uint64_t links = 0;
  mutable std::uint32_t mode = 0;
  mutable std::uint32_t owner = 0;
  mutable std::uint32_t group = 0;
  // Which file the path named when the time was noted: another file renamed in its place is a change.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  unsigned recordCount = 0;
  REC_LABELPOS_DATA index;
};

// Why a record read is refused when the data file changed size on disk while the caches hold
// unsaved changes: reading it again would drop them.
inline constexpr const char* kNotReadOverEdits =
    "changed on disk while changes to it are not saved; it is not read again.";

class FileStreamManager {
 public:
  explicit FileStreamManager(bool temporary = false);
  explicit FileStreamManager(const char* path);
  FileStreamManager(const FileStreamManager&) = delete;
  FileStreamManager& operator=(const FileStreamManager&) = delete;
  ~FileStreamManager();

  void initializeOperation();
  void initOperation();

  // The data file.
  bool setFile(const char* path, int keepTime);
  const char* getFile() const { return file.path.c_str(); }
  static bool exfile(const char* path);
  static std::int64_t get_time_status(const char* path);
  bool setFileTime();
  int timeCompare(const char* path) const;
  // True when the data file's size differs from the one noted with its time (false when either is
  // not known).
  bool sizeChanged() const;
  // The one check of whether the data file is still what the record index describes: true when its
  // time (to the nanosecond) or size differs from the ones noted, or the path names another file
  // (renamed in its place): another process appended, rewrote, cut or touched it, however soon
  // after. One stat of the path, no read. False while nothing is noted or the file can not be
  // looked at. Jumps call it before they trust the index; saves may too.
  bool changedOnDisk() const;
  // After a write of this process that put the file back as it was (a failed append taken back to
  // its old end): notes the file's time again when the path still names the noted file at the noted
  // size, so that the next look does not take the write for another process's change.
  void noteTimeIfRestored();
  // Holds the first look of a read for the rest of it: while one is alive, changedOnDisk stats the
  // path once and gives that answer again (a note of the time is a look too), so that a jump costs
  // one look however many steps ask.
  class OneLook {
   public:
    // The manager may go while this is alive (a failed read closes the file): the look then ends
    // with it.
    explicit OneLook(const FileStreamManager* stream);
    OneLook(const OneLook&) = delete;
    OneLook& operator=(const OneLook&) = delete;
    ~OneLook();

   private:
    std::weak_ptr<HeldLook> look_;
  };
  bool lock() const;
  bool unlock() { return false; }
  bool islock() { return false; }
  int deleteTemporary();
  void releaseTemporary();
  std::string& SaveFileName() { return saveAs_; }
  // The file as the user knows it, for messages: the file a scratch copy is to be saved as.
  const char* getUserFile() const { return saveAs_.empty() ? getFile() : saveAs_.c_str(); }
  void setOutputFile(const char* name);
  const char* getOutputFile() const;
  void makeDataNamePath(const char* name, std::string& out) const;
  static void makepath(const char* dir, const char* name, std::string& out);
  static void splitpath(const char* path, std::string& dir, std::string& name);
  static int pathCompare(const char* a, const char* b);

  // Include files.
  int setIncludeFile(const char* name);
  void clearIncludeFile() { file.includes.clear(); }
  const char* getLastIncludeFile() const;
  int sizeIncludeFile() const { return static_cast<int>(file.includes.size()); }
  int getIncludeFiles(std::vector<std::string>& out) const;
  // The file an include directive read (at any depth), as it was found; each file is noted once.
  void noteIncludeRead(const char* found);
  const std::vector<std::string>& includesRead() const { return file.includesRead; }

  // Stream. The data file's own stream stays open when a read closes it, and the next read of the
  // data file takes it up again while the path still names the file it was opened on: a jump costs
  // one look at the path, not an open. The stream is unbuffered, so that a read takes from the file
  // exactly the bytes asked for.
  // The data file's kept stream is rewound unless rewind is false (the caller places it).
  bool openFile(const char* path, fsshelter::FileStreamShelterMode mode, bool rewind = true);
  bool openTempFile(const char* path, fsshelter::FileStreamShelterMode mode);
  std::fstream* getStream();
  void closeFile();
  // Closes the stream, the data file's too.
  void releaseFile();
  // Reads bytes [from, to) of the data file into out through a descriptor kept open between reads
  // on the file noted with the time (a binary jump reads its block so, with no open or look of its
  // own). False with errno set when the file can not be opened or read, or holds fewer bytes.
  // With unsettled, kept bytes read within the tick of a change serve too while the look finds the
  // file as they were read (a read that is not the read again of the record held).
  bool readDataBytes(std::int64_t from, std::int64_t to, std::string& out, bool unsettled = false);
  // Bytes [from, to) of the data file where the kept bytes serve them as readDataBytes would take
  // them: a pointer into the kept bytes, valid until they are kept anew or dropped. nullptr when
  // they do not serve (readDataBytes reads the file then).
  const char* keptDataBytes(std::int64_t from, std::int64_t to, bool unsettled = false);
  // The bytes the open reads of the file, from offset from of the file open as fd on: kept (up to
  // kKeptBytesMost), so that readDataBytes takes a record's bytes from them, not the file, while the
  // path names the file they were read from, as it was read and as the time noted says.
  // keepScan begins anew; keepBytes takes the next bytes read. Bytes read of a file changed within
  // the file system's tick before the read serve the open only: a rewrite right after might not move
  // the file's times.
  static constexpr std::size_t kKeptBytesMost = std::size_t{256} << 20;
  void keepScan(int fd, std::int64_t from);
  void keepBytes(const char* bytes, std::size_t n);
  // Reads the first kOpenRead bytes of the data file into the kept bytes, through readDataBytes'
  // descriptor: the open's parse of the text before the records takes them from there and its scan
  // of the records goes on with them, so the open reads each byte of the file once. A file changed
  // within the tick is read once the tick has passed, so that its bytes can serve the reads after
  // the open too. False with errno set when the file can not be opened or read.
  static constexpr std::size_t kOpenRead = std::size_t{256} << 10;
  bool keepFileStart();
  // The next keepFileStart reads at once, its bytes for that open only: the read again of a file
  // this process has just saved, which is not held up by the tick.
  bool readAtOnce = false;
  // After another process appended to the data file (the path names the file the kept bytes were
  // read from, grown past them): when the kept bytes run from its start to the end of what the
  // record index knows (the last whole record's end; a record cut short or blank lines after it
  // are read again) and the last bytes of that part (knownEndSpan), and the label of its last
  // record, are still those, reads the bytes after it onto them, so that the next
  // keepFileStart takes the file from them and the read again of the file reads only what was
  // appended. False, nothing kept, when they do not: the file is then read whole. Another text
  // written over that part would not end in the same bytes, nor begin its last record with the
  // same label, at the same places. The end is read with the appended bytes; the check costs at
  // most a third of the last record and its label (up to kKnownLabelBytes; the first
  // kKnownHeadBytes of the record when the label is not found there), not a read of a record.
  static constexpr std::size_t kKnownEndBytes = 32;
  static constexpr std::size_t kKnownLabelBytes = 16;
  static constexpr std::size_t kKnownHeadBytes = 48;
  bool keepAppended();
  // keepAppended read the bytes kept for the next read again of the file.
  bool appendedKept() const { return appendedKept_; }
  // Where the open's index of the records last stood between whole records: the text scan at the
  // line after a record's end, the scan of the binary blocks after a block. When keepAppended kept
  // the file up to past that place, the read again keeps the index of the records before it and
  // indexes only from there on (resumeIndex).
  struct IndexPlace {
    std::int64_t from = -1;  // where the scan began: the end of the text before the records, the binary part
    int base = 0;            // text: the line the scan began on
    std::int64_t at = -1;    // the byte the scan stood at; -1 none
    int lines = 0;           // text: the line breaks from from to at
    unsigned records = 0;    // the records indexed before at
    std::int64_t commonAt = -1;  // binary: the common part's block before at; -1 none
    bool divided = false;    // the index's divided-record facts at at
    bool existDivided = false;
    bool existNondivided = false;
  };
  // Notes the place the text scan (binary false) or the block scan stands at; at -1 forgets it.
  void noteIndexPlace(bool binary, std::int64_t from, int base, std::int64_t at, int lines, unsigned records,
                      std::int64_t commonAt = -1);
  // The place a scan begun at from (on line base) goes on from, with the index of the records
  // before it in place again; null, and nothing held, when the read again has none: it indexes all.
  const IndexPlace* resumeIndex(bool binary, std::int64_t from, int base);
  // A save that rewrote text record `record` (core number) moved the text after it by bytes and
  // lines: the text scan's place moves with it when it lies past that record.
  void moveTextPlace(unsigned record, std::int64_t bytes, std::int64_t lines);
  // A save that moved binary record blocks in place, the binary part once ending at oldEnd and now
  // at newEnd, its common block now at commonAt (-2 not moved): the block scan's place stays
  // known only when it stood at the end.
  void moveBinaryPlace(std::int64_t oldEnd, std::int64_t newEnd, std::int64_t commonAt);
  // Holds the index of source (this manager, or the data file's for the read through of a new file)
  // moved by shift for the next whole read, whose scans take it up where they begin at the moved
  // places and index only past them, so that the records are not scanned again. A read whose text
  // before the records does not end where the shift says indexes all.
  void holdShiftedIndex(const FileStreamManager& source, const RecordIndexShift& shift);
  bool holdsShiftedIndex() const { return shiftHeld_; }
  // The index is held for a scan that reads the file itself, not the kept bytes.
  bool resumesUnkept() const { return resumesUnkept_; }
  // Whether the kept bytes run from the start of the file to its end as it was read.
  bool keptWhole() const { return keptFrom_ == 0 && keptEnd() >= keptSize_; }
  const std::string& keptBytes() const { return kept_; }
  std::int64_t keptBegin() const { return keptFrom_; }
  // Copies up to n kept bytes from offset at into out; the count copied, 0 when at is not kept.
  std::size_t copyKept(std::int64_t at, char* out, std::size_t n) const;
  // Where the kept bytes end (the offset the next kept byte would have); -1 when none are kept.
  std::int64_t keptEnd() const { return keptFrom_ < 0 ? -1 : keptFrom_ + static_cast<std::int64_t>(kept_.size()); }
  // Whether the descriptor is open on the file the kept bytes were read from, as they were read.
  bool keepsFile(int fd) const;
  void dropKept();
  // Whether the data file's stream is kept open on the file noted with the time (a regular file:
  // the stream reads it).
  bool holdsDataFile() const {
    return streamOnDataFile_ && stream_ && stream_->stream()->is_open() && file.inode != 0 &&
           streamInode_ == file.inode && streamDevice_ == file.device;
  }
  bool good() const { return stream_ != nullptr && stream_->stream()->is_open() && stream_->good(); }
  void set_last_opened_file(const char* path);
  const char* getOpenedFile() const { return lastOpened_.get(); }

  // Record index and labels.
  void useRecTemporary(int n) { file.index.useTemporary(n); }
  void uselessRecTemporary() { file.index.uselessTemporary(); }
  bool setRecInfo(unsigned n, const char* label, unsigned line, std::int64_t offset, const char* recFile);
  bool appendRecInfo(unsigned n, const char* label, unsigned line, std::int64_t offset, unsigned lines,
                     std::int64_t size, const char* recFile);
  void changeRecInfo(unsigned n, bool setLabel, bool setLine, bool setOffset, const char* label, unsigned line,
                     std::int64_t offset);
  bool getRecInfo(unsigned n, unsigned* line, std::int64_t* offset) const;
  bool getRecInfo(unsigned n, const char** label, unsigned* line, std::int64_t* offset) const;
  bool getRecInfo(const char* label, unsigned* n, unsigned* line, std::int64_t* offset) const;
  bool getRecInfoExtend(unsigned n, const char** label) const;
  bool getRecLabelAll(std::vector<const char*>& out) const { return file.index.getLabel(out); }
  bool getRecLabelExtend(std::vector<const char*>& out) const;
  bool editRecLabel(unsigned n, const char* label);
  bool editRecLabelExtend(unsigned n, const char* label);
  const char* getRecFile(unsigned n, bool* binary) const { return file.index.getRecFile(n, binary); }
  bool setRecFile(unsigned n, const char* recFile, bool binary) { return file.index.setRecFile(n, recFile, binary); }
  bool compareRecFile(unsigned n, const char* recFile) const;
  void movePosSizeToRecSize() { file.recordCount = file.index.getRecPosSize(); }
  void callAtEndOfFirstParse();
  void createRecordOperation();
  bool quickOutputAppendRecord() const;
  // After the first parse: when the file ends in a record cut short (an append interrupted by a
  // kill or a full disk), takes that record out of the index and the record count and notes where
  // its text begins (incompleteTail); true when there was one. A failed open, seek or read of the
  // file throws FileCallFailure: a file that can not be read to its end is not cut.
  // The last record is cut short when the file ends before its end mark is met outside strings and
  // comments, by the reader's lexical rules: a string or comment still open at the end is cut too.
  bool dropIncompleteLastRecord();
  // Cuts the text file back in place so that it ends before record first (core number, 1 or more)
  // and the records from it on are gone from the index; the file is synced before this returns.
  // When a read or the cut fails: false with errno set, the file and the index as they were. When
  // only the sync (or close) after the cut fails: false with errno set, and the records are gone
  // from the index as from the file (the record count tells the two apart).
  bool cutRecordsFrom(unsigned first);
  // Whether cutRecordsFrom applies: a text file without divided records whose records are as read.
  bool canCutRecords() const;
  // Where the text of a record whose marker line begins at offset marker begins: the blank line
  // before the marker that the writer puts at the start of every record goes with it.
  std::int64_t recordTextFrom(std::int64_t marker) const;
  // The bytes of core record n as the file holds them: a text record from its begin marker to the
  // end of its end marker (so the same wherever it lies), a binary record its block. 1 when read, 0
  // when the file holds no such record as saved (divided records, unsaved edits), -1 (errno set)
  // when a read fails. A spaced text record takes in what lies between it and the record before
  // (the first record: the blank line before its marker), and after the file's last record what is
  // not line breaks: no byte outside the common part and its values goes uncounted.
  int savedRecordBytes(unsigned n, std::string& bytes, bool spaced = false) const;
  // The definitions of the file as it holds them: its text before the common part's values and,
  // with a binary part, that part's begin marker, header and name table (up to its first block).
  // What a save of new common values rewrites is left out. 1 when read, 0 when the file is not as
  // saved (divided records, unsaved edits), -1 (errno set) when a read fails.
  int savedDefinitionBytes(std::string& bytes) const;
  // The common part's values as the file holds them: its text from the line that begins them to
  // the first record or the binary part. 1, 0 or -1 as savedDefinitionBytes.
  int savedCommonBytes(std::string& bytes) const;
  // Where the bytes of core record n end as far as the index knows: the start of the record after
  // it, of the binary part, or the end of the file as last read; -1 when not known. A read of the
  // record asks the file for these bytes first.
  std::int64_t recordEnd(unsigned n) const;
  void event(CACHE_EVENT_DATA&) {}

  // Divided records.
  void setDividedRecord(bool on);
  bool isDividedRecord() const { return file.index.isDividedRecord(); }
  bool existDividedRecord() const { return file.index.existDividedRecord(); }
  bool existNondividedRecord() const { return file.index.existNondividedRecord(); }
  void setNondividedRecord() { file.index.setNondividedRecord(); }
  CacheDividedRecordOperation* makeDividedRecord(bool sameFile, const char* output);

  // Binary part.
  void startBinary() { file.index.binaryMode = true; }
  void clearBinary() { file.index.binaryMode = false; }
  bool isBinaryMode() const { return file.index.binaryMode; }
  void setBinaryStartRecord(unsigned n) { file.index.firstBinaryRecord = n; }
  unsigned getBinaryStartRecord() const { return file.index.firstBinaryRecord; }
  bool isBinaryRecord(unsigned n) const { return isBinaryMode() && n >= getBinaryStartRecord(); }
  void changeToBinaryMode();
  void beginBinary(std::int64_t offset) { file.index.setBeginBinaryPosition(offset); }
  std::int64_t beginBinaryPosition() const { return file.index.beginBinary; }
  void setBinaryInitialRecPos(std::int64_t offset) { file.index.setBinaryInitialPosition(offset); }
  std::int64_t getBinaryInitialRecPos() const { return file.index.firstBlock; }

  // Whole-state reset.
  void clearOperation(bool keepBinary);
  void clear(bool keepBinary);

  CacheRecordOperation* getRecordOperation() const { return edit_.get(); }
  REC_LABELPOS_DATA* getRecordIndex() { return &file.index; }
  unsigned getRecordCount() const { return file.recordCount; }
  void setRecordCount(unsigned n) { file.recordCount = n; }

  bool temporary;
  std::string temporaryPath;
  FileOperatingData file;
  unsigned endLine = 0;
  std::int64_t endOffset = 0;
  // Byte offset at which the text of a record cut short begins, -1 when the file has none. Appends
  // replace that text; a whole-file save leaves it out.
  std::int64_t incompleteTail = -1;
  // Byte offset of the line breaks after the last whole record's end line, -1 when there are none:
  // no record, but the place where an append's own line break goes, so that the file appended to is
  // the one written at once. Appends replace them; the file is not cut.
  std::int64_t blankTail = -1;
  // Where appends begin writing over the file's last bytes: a record cut short or blank lines; -1 at
  // the end.
  std::int64_t tailToReplace() const { return incompleteTail >= 0 ? incompleteTail : blankTail; }
  // The read of the whole file just made looked for a record cut short at its end itself (a read
  // again from the start, told so): the look is not made, nor told, a second time after it.
  bool incompleteTailChecked = false;
  // The structures the common part writes emptied ("x:{}", no value in the braces) where no array
  // holds them, by path: noted by the reader, anew at each whole read of the file.
  std::vector<std::string> emptiedStructures;
  // Those and the ones an array holds (an element, or a member of one), with their subscripts.
  std::vector<std::string> emptiedEntries;
  // The names the common part gives word items without quotes, which store nothing ("path:name").
  std::vector<std::string> bareWords;
  // The data file itself (not a file it includes) opens a definition, unit or link section.
  bool ownDefinitions = false;
  // Where the common part's top-level items were given as the file was read, by top-level name:
  // the place that gave each last (2k: the data file's own text after its k-th include; 2k - 1: its
  // k-th include, with all that one includes) and whether the data file's own text gave any of it.
  struct CommonPlace {
    int last = 0;
    bool own = false;
  };
  std::map<std::string, CommonPlace> commonPlaces;
  int commonIncludes = 0;  // the includes the data file's own text read before its first record
  // The top-level items of the common part put since the read, and the note of a put of path.
  std::set<std::string, std::less<>> commonPuts;
  void noteCommonPut(const char* path);
  // Notes that the read gave item top (a path) at the current place; fromInclude when an include gave it.
  void noteCommonItem(const char* top, bool fromInclude);
  // The part of the common part after include k (0 before the first) that a save writes item top
  // (a top-level name) in: an item an include gave last stays there unless it was put, or the data
  // file's own text gave part of it too; -1 when it is left to its include. An item the read did
  // not place is written last.
  int commonSegment(const std::string& top) const;
  // After a save that rewrote the common part: in pieces by commonSegment, a put included item now
  // stands in the data file's own text after its include; written whole, every item stands after
  // the last include. No item is put.
  void commonSaved(bool pieces);
  // The entries the common part writes at the array levels a read under limits passed over, by the
  // level's path as a data line names it with the level as "[]" ("a[2][]"): anew at each whole read.
  std::map<std::string, unsigned> writtenEntries;
  // The entries each instance of an outer level of an item read under limits holds, by the same
  // paths, its empty rows included (the store tells the length of an array's last level only).
  std::map<std::string, unsigned> heldEntries;
  // The most entries a row of the last level of such an item holds, by the item's path ("a[][]").
  std::map<std::string, unsigned> longestRows;
  // The reader met the end of the file in a block comment that the file itself opened: the text of
  // a file without records is then scanned for it, though it may end like a whole section.
  bool commentOpenAtEnd = false;

 private:
  // What the file holds before its first record, as savedDefinitionBytes reads it: text is the end
  // of its text part (the binary marker, or its size), common where the common part's values begin
  // (text when they are not there).
  struct SavedHead {
    std::string bytes;
    std::size_t text = 0;
    std::size_t common = 0;
  };
  // Definitions alone (text records): read up to where the common part's values begin, which a
  // long list among them would make the most of the head.
  int savedHead(SavedHead& saved, bool definitions = false) const;
  // Notes the file's time and size.
  void noteTime(const char* path);
  bool openOn(const char* path, fsshelter::FileStreamShelterMode mode, bool becomesDataFile, bool rewind);
  std::string saveAs_;
  std::unique_ptr<fsshelter::FileStreamShelter> stream_;
  // The stream is the data file's, opened for reading on the file with this device and inode.
  bool streamOnDataFile_ = false;
  std::uint64_t streamDevice_ = 0;
  std::uint64_t streamInode_ = 0;
  // The descriptor readDataBytes reads through, open on the file with this device and inode; -1
  // when none is.
  int blockFd_ = -1;
  // Opens blockFd_ on the data file unless it is open on the file noted with the time.
  bool openBlockFd();
  // Notes the file the kept bytes are read from (fd, info) from offset from, and whether they may
  // serve reads after the open.
  void noteKept(const struct stat& info, std::int64_t from, bool trusted);
  // The kept bytes, from offset keptFrom_ (-1: none), and the file they were read from.
  bool keptCurrent() const;
  // The last record of the index: where it begins (-1: none) and its label.
  struct LastRecord {
    std::int64_t at = -1;
    const char* label = nullptr;
  };
  LastRecord lastRecord() const;
  // How many bytes before known the check of the known part's end takes: up to kKnownEndBytes, and
  // a third of the last record (from head; -1 none) at most.
  static std::int64_t knownEndSpan(std::int64_t known, std::int64_t head);
  // Whether the kept bytes run from the file's start to known and their last knownEndSpan bytes
  // there, and the last record's label, are those fd holds now. end: those last bytes as just read
  // from fd; nullptr reads them.
  bool knownEndHolds(int fd, std::int64_t known, const LastRecord& last, const char* end = nullptr) const;
  // When fd's file is the kept one grown past them and (with checkEnd) the last bytes before
  // known (knownEndHolds) are still those kept: the kept bytes from known on are the file's
  // again, read from it. False when it is not; dropped when the read or the check fails. The read
  // again that keepAppended began takes up a growth since without the check: the look it holds
  // found the bytes before as they were.
  bool keepGrowth(int fd, std::int64_t known, bool checkEnd);
  std::string kept_;
  std::int64_t keptFrom_ = -1;
  // The file had not changed within the tick before the read: a later change shows in its times.
  bool keptTrusted_ = false;
  std::int64_t keptSize_ = -1;
  std::int64_t keptModifiedNs_ = 0;
  // The file's status-change time when the scan read it: a later rewrite with the size and the
  // modification time kept changes it all the same.
  std::int64_t keptStatusNs_ = -1;
  std::uint64_t keptDevice_ = 0;
  std::uint64_t keptInode_ = 0;
  std::uint64_t blockDevice_ = 0;
  std::uint64_t blockInode_ = 0;
  bool appendedKept_ = false;
  // holdShiftedIndex held the index for the next read; that read resumes without kept bytes.
  bool shiftHeld_ = false;
  bool resumesUnkept_ = false;
  // The held look (its serial) under which keepFileStart gave the bytes kept whole; 0 none. The
  // scans of that read take up a growth of the file since without another check of the bytes.
  std::uint64_t startLook_ = 0;
  IndexPlace textPlace_;
  IndexPlace binaryPlace_;
  // From keepAppended to the read again's scans: the end of the part of the file kept as it was,
  // and the index of its records, held while the read again clears the index; -1 nothing held.
  std::int64_t placesKnown_ = -1;
  RecordValues::Entries heldRecords_;
  std::shared_ptr<HeldLook> look_;
  std::unique_ptr<CacheRecordOperation> edit_;
  NullableText output_;
  NullableText lastOpened_;
};

// Takes the text of a record cut short, or the blank lines after the last record, off the end of
// the data file before records are appended there; unless the append is kept, the text is put back when this goes, so that a failed append
// leaves the file as it was.
class IncompleteTailCut {
 public:
  explicit IncompleteTailCut(FileStreamManager* stream);
  IncompleteTailCut(const IncompleteTailCut&) = delete;
  IncompleteTailCut& operator=(const IncompleteTailCut&) = delete;
  ~IncompleteTailCut();
  // False when the text could not be taken off.
  bool ok() const { return ok_; }
  void keep();

 private:
  FileStreamManager* stream_;
  std::int64_t at_;  // where the text taken off began
  std::string saved_;
  bool cut_ = false;
  bool ok_ = true;
};
