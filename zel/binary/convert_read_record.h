// The record-reading strategy of conversions: while the text reader parses the input, copies the
// text that stays text (up to the first record to convert) and writes the common part and the
// later records as binary blocks; in its append form it writes every record of a text file as a
// binary block at the end of a data file.
#pragma once

#include <memory>
#include <string>

#include "zel/binary/read_zel_record.h"

class BinaryOutput;

class ConvertBinaryReadZELRecord : public AbstractReadZELRecord {
 public:
  ConvertBinaryReadZELRecord() = default;
  ConvertBinaryReadZELRecord(const ConvertBinaryReadZELRecord&) = delete;
  ConvertBinaryReadZELRecord& operator=(const ConvertBinaryReadZELRecord&) = delete;
  ~ConvertBinaryReadZELRecord() override;

  bool needlessText() override { return needlessText_; }
  bool appendDestination() override { return appendDestination_; }
  bool alive() override { return alive_; }
  void terminate() override;
  void revive() override { alive_ = true; }
  int getConvertType() override { return type_; }
  int getOperationRecordNumber() override { return static_cast<int>(record_); }
  bool operationNonrecordText() override { return true; }
  bool operatedCommon() override { return common_; }
  bool operationDefine() override;
  bool operationCommon() override;
  bool operationRecord(int n) override;
  bool operationNextRecord() override;
  MasterCacheMaker* getMaker() override { return maker_; }
  const char* getStringData() override { return output_.c_str(); }
  void closeStream() override;
  bool operationFlag() override { return begun_; }
  // Whether a write of the binary output failed (known once the output is closed).
  bool writeFailed() const { return writeFailed_; }
  // The place (path with subscripts) of the common part or a record that holds no value where its
  // binary block would write one, or that was given emptied; the conversion stops there. Empty when none.
  const std::string& unsetPlace() const { return unsetPlace_; }

  // Conversion form: records from `record` (core numbering) on are written in binary form to out.
  static ConvertBinaryReadZELRecord* create(MasterCacheMaker* maker, unsigned record, const char* out, int type);
  // Append form: every record goes in binary form to the end of dataFile; null when the sink has
  // no file stream.
  static ConvertBinaryReadZELRecord* create(MasterCacheMaker* maker, const char* dataFile, int type);

 private:
  // Opens the binary output for appending and starts the binary part when it has not begun.
  bool readyBinary(bool markStream);
  // Whether a binary block of the slot's part (0 the common part, 1 the record) reads back as given;
  // else notes the place in unsetPlace_.
  bool blockKeeps(unsigned slot);

  bool needlessText_ = false;
  bool appendDestination_ = false;
  bool common_ = false;
  bool textCopied_ = false;
  bool begun_ = false;
  bool alive_ = true;
  bool writeFailed_ = false;
  unsigned record_ = 1;
  int type_ = 0;
  std::string output_;
  std::string unsetPlace_;
  std::unique_ptr<BinaryOutput> binary_;
  MasterCacheMaker* maker_ = nullptr;
};
