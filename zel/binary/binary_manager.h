// Binary codec of one structure cache: keeps the header information and the name table across
// calls, so that a header read once governs the record blocks read after it and a file read can be
// written back with the same binary IDs. The structure-cache facade owns one and forwards to it.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zel/binary/binary_info.h"
#include "zel/binary/binary_read.h"

namespace CacheUtilCore {
class StructureCacheData;
class StructureCacheComponent;
}  // namespace CacheUtilCore

namespace binaryio {

class BinaryDataManager {
 public:
  explicit BinaryDataManager(CacheUtilCore::StructureCacheData* data);
  BinaryDataManager(const BinaryDataManager&) = delete;
  BinaryDataManager& operator=(const BinaryDataManager&) = delete;
  ~BinaryDataManager();

  // Forgets header information, name table, input key and error text; the open keys stay.
  void clearBinaryDataManager();
  // Drops what a header read left (a header cut short leaves part of its tables), so that the next
  // header written starts from the cache's own; a key given for the file stays.
  void forgetHeader();

  // Keys of keyed files.
  void setInputKey(const char* key);
  const char* getInputKey() const { return inputKey_ ? inputKey_->c_str() : nullptr; }
  void pushOpenKeys(std::map<std::string, int>* keys);
  std::map<std::string, int>* popOpenKeys();
  int getKeyCode() const;
  const char* getKeyWord() const;
  int getCodeFromKey(const char* word) const;

  void fullHeaderSize(unsigned& n) const { n += 23; }
  void setBigEndian();
  void setLittleEndian();
  void readyWrite();
  void readyRead();

  bool binaryWriteHeader(std::FILE* f);
  bool binaryWriteData(int record, const char* label, std::FILE* f);
  bool binaryWriteEmpty(int record, const char* label, std::FILE* f);

  bool binaryReadHeader(unsigned* length, int* shift, std::FILE* f);
  // Whether the name table read with the header names the cache's own items as its definitions
  // give them: every entry an item of the cache, once, of its type and its own array dimensions.
  // A table whose names are scrambled with a key not given is not compared (true).
  bool namesMatchDefinitions() const;
  void setBinaryInfo(BinaryDataInfo* other);
  // streamSize: the length of f when known (-2: looked at when needed).
  bool binaryReadData(int& kind, std::string& label, long long& size, int* shift, std::FILE* f,
                      long long streamSize = -2);
  bool binarySkipData(int& kind, std::string& label, long long& size, int* shift, std::FILE* f);
  // As binaryReadData, of one block held whole in bytes (BinaryDataRead::readHeldStep).
  bool binaryReadHeld(std::string_view bytes, int& kind, std::string& label, long long& size, bool& held);
  // The row lengths the definitions fix, which the framing check holds the records' rows to.
  void setDefinedRows(DefinedRows rows) { definedRows_ = std::move(rows); }
  // As binarySkipData, the block's framing checked on the way (BinaryDataRead::checkStep); f is
  // streamSize bytes long. whole: whether every byte the block's length gives is in f.
  bool binaryCheckData(int& kind, std::string& label, long long& size, int* shift, std::FILE* f,
                       long long streamSize, const unsigned char* ahead = nullptr, std::size_t aheadBytes = 0,
                       bool* whole = nullptr);
  // As binaryCheckData, of a block held whole in bytes of a file streamSize bytes long
  // (BinaryDataRead::checkHeldStep): false with no verdict, the stream's check then being the way.
  bool binaryCheckHeld(const unsigned char* bytes, std::size_t n, int& kind, std::string& label, long long& size,
                       long long streamSize);
  // Whether bytes (n of them) begin a block with a plain header, or the start of one, that runs on
  // past them but not past the rest bytes the file holds from their start.
  bool heldBlockGoesOn(const unsigned char* bytes, std::size_t n, long long rest) const;
  bool binaryReadSeries(int& kind, std::string& label, long long& size, std::FILE* f);
  void fullStepSize(const std::string& label, long long& size) const;

  bool binaryCopy(std::FILE* out, std::FILE* in, int* kind, std::string* label, long long* size);
  static bool binaryCopySpec(std::FILE* out, std::FILE* in, long long n, long long* total);

  const char* getReadError() const;
  void putErrorMessage(const char* text);
  void putErrorMessage(const std::string& text) { putErrorMessage(text.c_str()); }

  BinaryDataInfo* info() const { return info_.get(); }
  BinaryNameManager* names() const { return names_.get(); }

 private:
  CacheUtilCore::StructureCacheComponent* root_;
  std::unique_ptr<BinaryDataInfo> info_;
  std::unique_ptr<BinaryNameManager> names_;
  std::unique_ptr<std::string> inputKey_;
  std::unique_ptr<std::map<std::string, int>> openKeys_;
  std::unique_ptr<std::string> error_;
  BinaryDataRead::Runs heldRuns_;  // the run buffers of the reads of held blocks
  std::vector<BinaryDataRead::SectionPlan> plans_;  // the section plans of record reads, by binary ID
  std::vector<unsigned char> frameWindow_;  // the bytes of the block whose framing is checked
  DefinedRows definedRows_;                 // for the framing check
};

}  // namespace binaryio
