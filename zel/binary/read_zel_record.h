// The record-reading strategy through which a conversion drives the text reader, and where one
// binary record of a data file lies. The base strategy is usable as it is: it is never alive, so
// the reader hands it nothing.
#pragma once

class MasterCacheMaker;

// Where a binary record lies: the file, the record (0 = the common part) and its byte position.
struct BinaryFileInfo {
  const char* file = nullptr;
  unsigned record = 0;
  long long position = 0;
};

class AbstractReadZELRecord {
 public:
  virtual ~AbstractReadZELRecord() = default;

  virtual bool needlessText() { return false; }
  virtual bool appendDestination() { return false; }
  virtual bool alive() { return false; }
  virtual void terminate() {}
  virtual void revive() {}
  virtual int getConvertType() { return 0; }
  virtual int getOperationRecordNumber() { return 0; }
  virtual bool operationNonrecordText() { return true; }
  virtual bool operatedCommon() { return true; }
  virtual bool operationDefine() { return true; }
  virtual bool operationCommon() { return true; }
  virtual bool operationRecord(int) { return true; }
  virtual bool operationNextRecord() { return true; }
  virtual MasterCacheMaker* getMaker() { return nullptr; }
  virtual const char* getStringData() { return nullptr; }
  virtual void closeStream() {}
  virtual bool operationFlag() { return false; }
};
