// Divided records: each record's text in a file of its own, in the directory named after the output
// file followed by ".directory". Naming of the record files, and the plan a save follows to bring
// them in line with the new order of records (copies, moves, and files to delete afterwards).
#pragma once
#include <string>
#include <vector>

#include "zel/stream/sorted_vector.h"

class CacheRecordOperation;
class REC_LABELPOS_DATA;

// "rec%08d.zp" for clash counter 0 or 1, then letter suffixes A, B, C, ... (digits of i-2 as A-J).
void fcache_record_divide_filename(std::string& out, unsigned r, int i);
// The first candidate name (of 1000) for record r; with check, the first one not readable in dir.
bool fcache_make_record_divide_filename(std::string& name, const char* dir, unsigned r, bool check);
// base + "." + ext (base alone without ext); false for a null or empty base.
bool fcache_make_output_directory(const char* base, const char* ext, std::string& out);

// One planned record file.
class CacheDivideRecordData {
 public:
  CacheDivideRecordData(unsigned r, const char* source, const char* name, const char* label, bool move)
      : move_(move), number_(r), source_(source), name_(name), label_(label != nullptr ? label : "") {}
  unsigned getRecordNo() const { return number_; }
  const char* getSourceFilePath() const { return source_.c_str(); }
  void setSourceFilePath(const char* path) { source_ = path != nullptr ? path : ""; }
  const char* getFileName() const { return name_.c_str(); }
  void setFileName(const char* name) { name_ = name != nullptr ? name : ""; }
  const char* getLabel() const { return label_.c_str(); }
  void setLabel(const char* label) { label_ = label != nullptr ? label : ""; }
  bool isMoveFile() const { return move_; }
  void setMoveFile(bool move) { move_ = move; }
  bool isExecuted() const { return executed_; }
  void setExecuted(bool executed) { executed_ = executed; }

 private:
  bool move_;
  bool executed_ = false;
  unsigned number_;
  std::string source_;
  std::string name_;
  std::string label_;
};

// The plan of one save.
class CacheDividedRecordOperation {
 public:
  struct CompareRecordNumber {
    static unsigned key(const CacheDivideRecordData& e) { return e.getRecordNo(); }
  };
  struct EqualLabel {
    explicit EqualLabel(const char* text) : wanted(text != nullptr ? text : "") {}
    bool operator()(const CacheDivideRecordData& e) const { return wanted == e.getLabel(); }
    std::string wanted;
  };
  using Plan = util_sorted::util_sorted_vector<CacheDivideRecordData, CompareRecordNumber, EqualLabel>;

  CacheDividedRecordOperation(CacheRecordOperation* edit, REC_LABELPOS_DATA* index) : edit_(edit), index_(index) {}
  CacheDividedRecordOperation(const CacheDividedRecordOperation&) = delete;
  CacheDividedRecordOperation& operator=(const CacheDividedRecordOperation&) = delete;

  void setSourceOutputFile(bool same, const char* source, const char* output);
  void setOutputDirectoryPath(const char* path);
  void makeDivideRecordData();
  void addDivideFile(unsigned r, const char* source, const char* name, const char* label, bool move);
  void addDeleteFilePath(const char* path);
  bool makeSourceFilePath(const char* recordFile, std::string& out) const;
  bool getFilePath(std::string& out, const char* name, const char* delimiter) const;
  bool getDirectoryFile(std::string& out, const char* name, const char* delimiter) const;
  CacheDivideRecordData* getDivideRecord(unsigned r) const;
  int startDevidedRecord() const;
  std::size_t sizeDividedRecord() const { return plan_.size(); }
  std::size_t sizeDeleteFile() const { return deletes_.size(); }
  bool isLinkFileWithDirectory() const { return firstDirectoryLink_ != -1; }
  int getStartLinkFileWithDirectory() const { return firstDirectoryLink_; }
  void setRecordLinkFileWithDirectory(unsigned r);
  bool executeFileOperation(unsigned r);
  bool executeRemainingFileOperation();
  bool executeOperation(CacheDivideRecordData* entry);
  bool deleteFiles();
  const std::string& outputDirectoryPath() const { return directoryPath_; }
  const std::vector<std::string>& deleteList() const { return deletes_; }

 private:
  bool newName(unsigned r, std::string& name);
  bool sameFile_ = false;
  int firstDirectoryLink_ = -1;
  std::string source_;
  std::string output_;
  std::string directoryPath_;
  std::string directoryName_;
  Plan plan_;
  std::vector<std::string> deletes_;
  CacheRecordOperation* edit_;
  REC_LABELPOS_DATA* index_;
};
