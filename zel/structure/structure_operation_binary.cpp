// The facade's binary form and keys: every request goes to the cache's binary codec, which is
// prepared for writing before writes and copies and for reading before reads.
#include "zel/binary/binary_manager.h"
#include "zel/structure/structure_operation.h"

// Passes each request on and settles what a caller gets when no codec is held: setters do nothing,
// and the other calls that need one answer false, null or zero. The ready call stands directly
// before the work, so one object can switch between writing and reading from call to call without
// the caller announcing it. Only binaryCopySpec needs no codec, because it calls a static function
// of the binary manager.
void StructureCacheOperation::setInputKey(const char* key) {
  if (binary_ && key) binary_->setInputKey(key);
}

void StructureCacheOperation::pushOpenKeys(std::map<std::string, int>* keys) {
  if (binary_ && keys) binary_->pushOpenKeys(keys);
}

const char* StructureCacheOperation::getKeyWord() const { return binary_ ? binary_->getKeyWord() : nullptr; }

int StructureCacheOperation::getKeyCode() const { return binary_ ? binary_->getKeyCode() : 0; }

void StructureCacheOperation::setBigEndian() {
  if (!binary_) return;
  binary_->readyWrite();
  binary_->setBigEndian();
}

void StructureCacheOperation::setLittleEndian() {
  if (!binary_) return;
  binary_->readyWrite();
  binary_->setLittleEndian();
}

bool StructureCacheOperation::writeBinaryHeader(std::FILE* f) {
  if (!binary_) return false;
  binary_->readyWrite();
  return binary_->binaryWriteHeader(f);
}

// With empty set, only the record number and label go to the codec's empty-record writer;
// otherwise the record's data is written.
bool StructureCacheOperation::writeBinaryData(int record, const char* label, std::FILE* f, bool empty) {
  if (!binary_) return false;
  binary_->readyWrite();
  return empty ? binary_->binaryWriteEmpty(record, label, f) : binary_->binaryWriteData(record, label, f);
}

bool StructureCacheOperation::readBinaryHeader(unsigned* size, int* shift, std::FILE* f) {
  if (!binary_) return false;
  binary_->readyRead();
  // No size is asked of the read itself. It is fetched from the codec afterwards, so a failed read
  // leaves the caller's size as it was.
  if (!binary_->binaryReadHeader(nullptr, shift, f)) return false;
  if (size) {
    *size = 0;
    binary_->fullHeaderSize(*size);
  }
  return true;
}

bool StructureCacheOperation::readBinaryData(int& kind, std::string& label, long long& length, int* shift,
                                             std::FILE* f, long long streamSize) {
  if (!binary_) return false;
  binary_->readyRead();
  return binary_->binaryReadData(kind, label, length, shift, f, streamSize);
}

// held is set to false before the codec check, so the caller finds a defined value even when false
// is returned. The kind and label found in the bytes are local and are dropped.
bool StructureCacheOperation::readBinaryHeld(std::string_view bytes, bool& held) {
  held = false;
  if (!binary_) return false;
  binary_->readyRead();
  int kind = 0;
  std::string label;
  long long size = 0;
  // As a stream read: a block that loads nothing is no success.
  return binary_->binaryReadHeld(bytes, kind, label, size, held) && size > 0;
}

bool StructureCacheOperation::skipBinaryData(int& kind, std::string& label, long long& length, int* shift,
                                             std::FILE* f) {
  if (!binary_) return false;
  binary_->readyRead();
  return binary_->binarySkipData(kind, label, length, shift, f);
}

bool StructureCacheOperation::readBinarySeries(int& kind, std::string& label, long long& length, std::FILE* f) {
  if (!binary_) return false;
  binary_->readyRead();
  return binary_->binaryReadSeries(kind, label, length, f);
}

// A copy reads from one stream and writes to the other, yet the codec is prepared for writing
// only.
bool StructureCacheOperation::binaryCopy(std::FILE* out, std::FILE* in, int* kind, std::string* label,
                                         long long* length) {
  if (!binary_) return false;
  binary_->readyWrite();
  return binary_->binaryCopy(out, in, kind, label, length);
}

bool StructureCacheOperation::binaryCopySpec(std::FILE* out, std::FILE* in, long long count, long long* copied) {
  return binaryio::BinaryDataManager::binaryCopySpec(out, in, count, copied);
}

const char* StructureCacheOperation::getBinaryReadError() const {
  return binary_ ? binary_->getReadError() : nullptr;
}
