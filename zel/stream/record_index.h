// Record index of an open data file: per record its start line, byte offset, label and (for a
// divided record) the file that holds its text, plus the facts about the file's binary part. For
// streaming conversions the index can switch to a small window of the last records seen.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zel/stream/nullable_text.h"
#include "zel/stream/sorted_vector.h"

// How the index of a data file moves to the file a save wrote in its place when only the text
// before the records (or the common part's block) was rewritten and every record after it was
// copied as it stood: text records by bytes and lines, the blocks after the common part by bytes
// (their entries are placed already).
struct RecordIndexShift {
  bool valid = false;
  bool binary = false;
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
};

// One entry of the full index; the record number is the key.
class REC_INFORMATION_DATA {
 public:
  explicit REC_INFORMATION_DATA(unsigned n = 0) : number_(n) {}
  void setRecordNo(unsigned n) { number_ = n; }
  unsigned getRecordNo() const { return number_; }
  void setLine(unsigned line) { line_ = line; }
  unsigned getLine() const { return line_; }
  void setPosition(std::int64_t offset) { offset_ = offset; }
  std::int64_t getPosition() const { return offset_; }
  void setLabel(const char* label) { label_.set(label); }
  const char* getLabel() const { return label_.get(); }
  void setFile(const char* file) { file_.set(file); }
  const char* getFile() const { return file_.get(); }
  void setRecFileBinary(bool binary) { binary_ = binary; }
  bool getRecFileBinary() const { return binary_; }

 private:
  unsigned number_;
  unsigned line_ = 0;
  std::int64_t offset_ = 0;
  NullableText label_;
  NullableText file_;
  bool binary_ = false;
};

// The full index.
class RecordValues {
 public:
  struct CompareRecNumber {
    static unsigned key(const REC_INFORMATION_DATA& e) { return e.getRecordNo(); }
  };
  struct EqualRecLabel {
    explicit EqualRecLabel(const char* text) : wanted(text) {}
    bool operator()(const REC_INFORMATION_DATA& e) const;
    NullableText wanted;
  };
  using Entries = util_sorted::util_sorted_vector<REC_INFORMATION_DATA, CompareRecNumber, EqualRecLabel>;

  bool setRecordValue(unsigned n, const char* label, unsigned line, std::int64_t offset, const char* file,
                      bool binary, int unused = 0);
  bool changeRecordValue(unsigned n, bool setLabel, bool setLine, bool setOffset, const char* label,
                         unsigned line, std::int64_t offset);
  bool searchRecordValue(const char* label, unsigned& n, unsigned& line, std::int64_t& offset) const;
  bool getRecordValue(unsigned n, unsigned& line, std::int64_t& offset, const char** label) const;
  const char* getRecordLabel(unsigned n) const;
  bool getAllLabel(std::vector<const char*>& out) const;
  bool setRecordFile(unsigned n, const char* file, bool binary);
  const char* getRecordFile(unsigned n, bool* binary) const;
  void clearRecordValue();

  Entries entries;
  bool divided = false;
  bool existDivided = false;
  bool existNondivided = false;
};

// The window of the last n records seen.
class TemporaryRecordValues {
 public:
  struct Temporary {
    unsigned number = 0;
    std::string label;
    unsigned line = 0;
    std::int64_t offset = 0;
    std::string file;
  };
  explicit TemporaryRecordValues(int n) : slots(n < 1 ? 1 : n) {}
  bool setRecordValue(unsigned n, const char* label, unsigned line, std::int64_t offset, const char* file,
                      int unused = 0);
  bool searchRecordValue(const char* label, unsigned& n, unsigned& line, std::int64_t& offset) const;
  bool getRecordValue(unsigned n, unsigned& line, std::int64_t& offset, const char** label) const;
  const char* getRecordLabel(unsigned n) const;
  const char* getRecordFile(unsigned n) const;
  bool getAllLabel(std::vector<const char*>&) const { return false; }
  void clearRecordValue();

  int newest = -1;
  std::uint64_t seen = 0;
  std::vector<Temporary> slots;

 private:
  const Temporary* findNumber(unsigned n) const;
};

// The index as the file stream manager holds it.
class REC_LABELPOS_DATA {
 public:
  REC_LABELPOS_DATA() = default;
  ~REC_LABELPOS_DATA() { clearRec(false); }
  REC_LABELPOS_DATA(const REC_LABELPOS_DATA&) = delete;
  REC_LABELPOS_DATA& operator=(const REC_LABELPOS_DATA&) = delete;

  bool setRec(unsigned n, const char* label, unsigned line, std::int64_t offset, const char* file, bool binary,
              int unused = 0);
  bool changeRecValue(unsigned n, bool setLabel, bool setLine, bool setOffset, const char* label, unsigned line,
                      std::int64_t offset);
  bool searchRec(const char* label, unsigned& n, unsigned& line, std::int64_t& offset) const;
  bool getRec(unsigned n, unsigned& line, std::int64_t& offset, const char** label) const;
  const char* getLabel(unsigned n) const;
  bool getLabel(std::vector<const char*>& out) const;
  bool setRecFile(unsigned n, const char* file, bool binary) { return full.setRecordFile(n, file, binary); }
  const char* getRecFile(unsigned n, bool* binary) const { return full.getRecordFile(n, binary); }
  std::size_t sizeRecord() const { return full.entries.size(); }
  unsigned getRecPosSize() const;
  bool isDividedRecord() const { return full.divided; }
  void setDividedRecord(bool on) { full.divided = on; }
  bool existDividedRecord() const { return full.existDivided; }
  bool existNondividedRecord() const { return full.existNondivided; }
  void setNondividedRecord() { full.existNondivided = true; }
  void useTemporary(int n);
  void uselessTemporary() { window.reset(); }
  bool isTemporary() const { return window != nullptr; }
  void clearRec(bool keepBinary);
  // Removes entry n of the full index; false when there is none.
  bool dropRec(unsigned n);
  void setBeginBinaryPosition(std::int64_t offset) {
    binaryMode = true;
    beginBinary = offset;
  }
  void setBinaryInitialPosition(std::int64_t offset) { firstBlock = offset; }

  RecordValues full;
  std::unique_ptr<TemporaryRecordValues> window;
  bool binaryMode = false;
  // The binary mode was asked for (new records written binary), not read from the file: a read
  // again keeps it. One read from the file is the file's again only when its scan finds a binary part.
  bool binaryAsked = false;
  unsigned firstBinaryRecord = 0;
  std::int64_t beginBinary = -1;
  std::int64_t firstBlock = -1;
};
