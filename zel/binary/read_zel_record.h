// The record-reading strategy through which a conversion drives the text reader. The base
// strategy is usable as it is: it is never alive, so the reader hands it nothing.
#pragma once

#include "zel/binary/binary_file_info.h"

class MasterCacheMaker;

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
