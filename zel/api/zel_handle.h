// The open data file under one ZELManager: owns the file's CacheManager, opens and parses the file,
// chooses the binary or divided-record mode from the file name, keeps the record cursor, the record
// label and the six header texts, moves between records and names new ones. Failures of the layers
// below leave as KSException (2001 user error, 3 internal error) or as ZELhandle::ZELhandleException
// for calls on a closed handle and stream or temporary-file failures.
#pragma once

#include <cstdint>
#include <exception>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

class CacheManager;
class ZEL_WRITE_CLASS;
class KSSteamDataFormat;
class KSSteamDataController;
class BinaryConvert;

// A text written count times.
struct TAB {
  std::string text;
  unsigned int count = 0;
};
std::ostream& operator<<(std::ostream& out, const TAB& tab);

class ZELhandle {
 public:
  class ZELhandleException : public std::exception {
   public:
    explicit ZELhandleException(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

   private:
    std::string text_;
  };

  ZELhandle();
  ZELhandle(const std::string& file, int record);
  ZELhandle(const std::string& file, const std::string& label);
  virtual ~ZELhandle();
  ZELhandle(const ZELhandle&) = delete;
  ZELhandle& operator=(const ZELhandle&) = delete;

  void init();
  bool open(const std::string& file, int record);
  bool open(const std::string& file, const std::string& label);
  // Opens the contents of scratch, a temporary file beside file, as the new file file: the cache
  // manager saves them under file at the first save and then deletes scratch (deleted too when the
  // handle closes unsaved), so that file stays as it is until a complete new one replaces it.
  bool openNew(const std::string& file, const std::string& scratch);
  void close();
  void clear();
  int addRefference();
  int removeRefference();
  bool isOpen() const { return opened; }

  int getCurrentRecord() const { return currentRecord; }
  int getTotalRecord() const { return static_cast<int>(recordCount); }
  bool inRecord() const { return inRecordFlag; }
  const std::string& getZELname() const { return fileName; }
  const std::string& getRecordName();
  // Sets the current record's label; a label that cannot be written in a record head (see
  // checkRecordName) throws before anything changes.
  void setRecordName(const std::string& label);
  // Throws a user error naming label when a saved file could not read it back.
  static void checkRecordName(const std::string& label);
  void setStepName(const std::string& label) { recordLabel = label; }
  const std::string& getBufferName() const;
  const std::string& getRecordFilePath() const { return recordFilePath; }
  bool isBinaryMode() const;
  bool isDivideMode() const;
  static bool copyFile(const std::string& first, const std::string& second);

  bool jumpRecord(int record);
  bool jumpRecord(const std::string& label);
  // Name of a new record: base (or the current label before its first "#"), "#", record count.
  const char* makeRecordName(const char* base);

  void getHeader();
  void setHeader();

  bool hasBinaryZELextention() const;
  bool hasDivideZELextention() const;
  bool setBinaryMode();
  bool setDivideMode();
  void setBufferName();
  void makeBufferFile();

  // Streaming writer: newRecord, any number of outRowData into a stream of the caller's on
  // getBufferName(), endRecord. Records of a binary file pass through the buffer file and are
  // converted into the file at endRecord.
  const char* newRecord(const char* base);
  void outRowData(std::ofstream* stream, const char* name);
  void endRecord();
  bool outputDivideRecordFile() const;
  bool writeLinkLine(std::ofstream& stream);

  bool getIdList(const std::string& className, std::vector<int>& ids) const;
  bool getKeyList(const std::string& className, std::vector<std::string>& keys) const;
  const std::string& getLocation(const std::string& className, int id);
  const std::string& getLocation(const std::string& className, const std::string& key);

  // Members, read and written directly by ZELManager.
  CacheManager* cacheManager = nullptr;
  ZEL_WRITE_CLASS* writer = nullptr;
  KSSteamDataFormat* streamFormat = nullptr;  // owned by the data controller once handed to it
  KSSteamDataController* dataController = nullptr;
  std::string fileName;
  std::string scratchName;  // see openNew; empty otherwise
  std::string recordLabel;
  int currentRecord = -1;
  bool opened = false;
  std::uint64_t recordCount = 0;
  bool inRecordFlag = false;
  int referenceCount = 0;
  std::string EngineType;
  std::string EngineVersion;
  std::string IOType;
  std::string ProjectName;
  std::string Comment;
  std::string Action;
  bool headerChanged = false;
  int binary = 0;
  std::string bufferName;
  std::string recordFilePath;
  BinaryConvert* converter = nullptr;

  // Reads the file again when it changed on disk (CacheManager::refreshChangedFile); a reader
  // message clears the handle and becomes a user error, as for a record read.
  void refreshOrThrow();

 private:
  void parse();
  void renew();
  // Reads a record by number or label; a read the reader refuses throws with its message. Over
  // unsaved changes the record shown before is read again and the handle stays open, so that no
  // change is lost; otherwise (or when that read fails too) the handle is closed first.
  void readRecordOrThrow(bool byLabel, int record, const std::string& label, bool unsaved);
  // Refuses a jump to public record (or label, when given) that would read over unsaved changes.
  void refuseReadOverEdits(int record, const char* label, bool unsaved);
  // Deletes the streaming writer's parts and the converter.
  void releaseWriter();
  // The binary converter of the streaming writer: prepared on the data file before a record is
  // collected in the buffer file, then run over the buffer file to append the record.
  void prepareConverter();
  void convertBuffer();
  void dropConverter();
};
