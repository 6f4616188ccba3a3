// Writer of the binary form: the header block, the name table and one record block per slot of
// the structure cache, with block lengths computed before anything is written; and the block
// copier, which moves blocks between files without decoding their values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "zel/binary/binary_common.h"
#include "zel/binary/binary_info.h"

namespace CacheUtilCore {
class CacheSection;
class StructureCacheComponent;
}  // namespace CacheUtilCore

namespace binaryio {

class BinaryDataWrite {
 public:
  BinaryDataWrite(std::FILE* f, BinaryDataInfo* info, BinaryNameManager* names,
                  CacheUtilCore::StructureCacheComponent* root);

  // Header block.
  bool writeKey(int i);
  bool writeVersion();
  bool writeChecker();
  bool writeEndian();
  bool writeInfo();
  bool writeNameID();

  // Record blocks: a record below 1 writes "COMN", otherwise "STEP" with the label.
  bool writeStep(int record, const char* label);
  bool writeStepHeader(int record, const char* label);
  bool writeSeriesData();
  unsigned lengthSeries() const { return 0; }
  bool writeStepData(int slot);
  bool writeEmptyStep(int record, const char* label);

  std::int64_t length(int slot) { return lengthSections(slot) + 4; }
  std::int64_t lengthSections(int slot);
  std::int64_t lengthSection(int slot, CacheUtilCore::StructureCacheComponent* item);
  bool writeSections(int slot);
  bool writeSection(int slot, CacheUtilCore::StructureCacheComponent* item);
  bool writeValue(CacheUtilCore::BaseDataType type, CacheUtilCore::CacheSection* section);

  void setByteMap(int id, std::int64_t total) { byteMap_.emplace(id, total); }
  std::int64_t getByteMap(int id) const;
  unsigned sectionCount() const { return sections_; }

  BinaryInterface io;

  // The first place that a block of slot, written without present marks, would write as a value
  // while it holds none (the item, and the place's number in its section in seq); null when none.
  static CacheUtilCore::StructureCacheComponent* firstUnsetPlace(CacheUtilCore::StructureCacheComponent* root,
                                                                 unsigned slot, unsigned& seq);

 private:
  bool writeNumber(CacheUtilCore::BaseDataType type, int width, CacheUtilCore::CacheSection* section,
                   unsigned seq, bool marker);

  std::FILE* f_;
  BinaryDataInfo* info_;
  BinaryNameManager* names_;
  CacheUtilCore::StructureCacheComponent* root_;
  unsigned sections_ = 0;
  std::map<int, std::int64_t> byteMap_;
  std::vector<bool> topFlags_;
  // Row ends of the section being measured or written where its rows are held shorter than kept.
  std::vector<unsigned> heldEnds_;
};

// What a block copy reports.
struct BinaryDataCopyRecordInterface {
  int kind = 0;  // 0 "COMN", 1 "STEP"
  std::string label;
  long long length = 0;
};

class BinaryDataCopy {
 public:
  explicit BinaryDataCopy(BinaryDataInfo* info) : info_(info) {}

  bool copyBinaryFormat(std::FILE* out, std::FILE* in, BinaryDataCopyRecordInterface* record);
  bool copyHeader(std::FILE* out, std::FILE* in);
  bool copyBinaryType(std::FILE* out, std::FILE* in);
  bool copyNameType(std::FILE* out, std::FILE* in);
  bool copyRecord(std::FILE* out, std::FILE* in, BinaryDataCopyRecordInterface* record);
  static bool copyBinarySpec(std::FILE* out, std::FILE* in, long long n, long long* total);

 private:
  BinaryDataInfo* info_;
};

}  // namespace binaryio
