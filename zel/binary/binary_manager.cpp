// Binary codec of one structure cache: header information and name table kept across calls,
// headers and record blocks written, read, skipped and copied, read errors collected.
#include "zel/binary/binary_manager.h"

#include <map>
#include <set>

#include "zel/binary/binary_read.h"
#include "zel/binary/binary_write.h"
#include "zel/binary/binary_common.h"
#include "zel/structure/structure_cache_data.h"
#include "zel/structure/structure_component.h"

namespace binaryio {

BinaryDataManager::BinaryDataManager(CacheUtilCore::StructureCacheData* data)
    : root_(data ? data->getComponent(0) : nullptr) {}

BinaryDataManager::~BinaryDataManager() = default;

void BinaryDataManager::clearBinaryDataManager() {
  info_.reset();
  names_.reset();
  inputKey_.reset();
  error_.reset();
}

void BinaryDataManager::forgetHeader() {
  info_.reset();
  names_.reset();
}

void BinaryDataManager::setInputKey(const char* key) {
  if (!key || !*key) return;
  inputKey_ = std::make_unique<std::string>(key);
}

void BinaryDataManager::pushOpenKeys(std::map<std::string, int>* keys) { openKeys_.reset(keys); }

std::map<std::string, int>* BinaryDataManager::popOpenKeys() { return openKeys_.release(); }

int BinaryDataManager::getKeyCode() const { return info_ ? info_->getKeyCode() : 0; }

const char* BinaryDataManager::getKeyWord() const { return info_ ? info_->getOptionMessage(0) : nullptr; }

int BinaryDataManager::getCodeFromKey(const char* word) const {
  if (!openKeys_ || !word) return -1;
  auto it = openKeys_->find(word);
  return it == openKeys_->end() ? -1 : it->second;
}

void BinaryDataManager::setBigEndian() {
  if (info_) info_->setEndian('B');
}

void BinaryDataManager::setLittleEndian() {
  if (info_) info_->setEndian('L');
}

void BinaryDataManager::readyWrite() {
  if (!info_) info_ = std::make_unique<BinaryDataInfo>(this);
  // A read header's type table and binary IDs are kept; state prepared for a read that found no
  // header has neither, and writing with it would drop every value.
  if (info_->typeCount() == 0) info_->createDefaultType();
  if (!names_) names_ = std::make_unique<BinaryNameManager>(root_);
  if (names_->attributes().sizeAttribute() == 0) names_->createName(true);
}

void BinaryDataManager::readyRead() {
  if (!info_) info_ = std::make_unique<BinaryDataInfo>(this);
  if (!names_) {
    names_ = std::make_unique<BinaryNameManager>(root_);
    names_->createName(false);
  }
}

bool BinaryDataManager::binaryWriteHeader(std::FILE* f) {
  if (!info_ || !names_ || !f) return false;
  BinaryDataWrite w(f, info_.get(), names_.get(), root_);
  if (!w.writeKey(0)) return false;
  w.writeVersion();
  if (!w.writeChecker() || !w.writeEndian() || !w.writeInfo()) return false;
  return w.writeNameID();
}

bool BinaryDataManager::binaryWriteData(int record, const char* label, std::FILE* f) {
  if (!info_ || !names_ || !f) return false;
  BinaryDataWrite w(f, info_.get(), names_.get(), root_);
  return w.writeStep(record, label);
}

bool BinaryDataManager::binaryWriteEmpty(int record, const char* label, std::FILE* f) {
  if (!f) return false;
  BinaryDataWrite w(f, info_.get(), names_.get(), root_);
  return w.writeEmptyStep(record, label);
}

bool BinaryDataManager::binaryReadHeader(unsigned* /*length*/, int* shift, std::FILE* f) {
  if (!info_ || !names_ || !f) return false;
  BinaryDataRead r(f, info_.get(), names_.get(), root_);
  if (BinaryDataRead::searchKey(f, shift) != 0) return false;
  if (!r.readVersion()) return false;
  if (!r.checkBinaryByte()) {
    putErrorMessage(r.errorMessage());
    return false;
  }
  if (!r.readEndian() || !r.readInfo(info_.get())) return false;
  setBinaryInfo(nullptr);
  return r.readNameID(true);
}

bool BinaryDataManager::namesMatchDefinitions() const {
  if (!info_ || !names_) return false;
  if (info_->getKeyCode() <= 0 && checkBinaryChecker(info_->getChecker()) == 14) return true;
  const BinaryAttributeMap& table = names_->attributes();
  std::set<int> ids;
  std::map<const CacheUtilCore::StructureCacheComponent*, int> entries;  // entries per item
  bool stray = false;  // an entry of no item, or a second entry of one
  for (const int id : names_->tableRead()) {
    const BinaryDataAttribute* entry = table.getAttribute(id);
    // An ID twice: one entry took the other's place, and its item's sections go to the other item.
    if (!ids.insert(id).second || entry == nullptr || !entry->hasName) return false;
    const CacheUtilCore::StructureCacheComponent* item = names_->findComponentFromFullName(entry->name.c_str());
    const CacheUtilCore::StructureCacheAttribute* defined = item != nullptr ? item->attribute() : nullptr;
    if (defined == nullptr) {
      stray = true;
      continue;
    }
    if (++entries[item] > 1) stray = true;
    // An item of other type or shape than the definitions give it would take the wrong values.
    const bool valued = CacheUtilCore::entityType(defined->type);
    if (entry->dims != defined->ownArrayDimension ||
        (entry->type == 0 ? valued : !BinaryDataInfo::dataTypeNameComp(defined->type, info_->getTypeName(entry->type)))) {
      return false;
    }
  }
  // The table is written from every item of the cache. An item of the definitions without an entry
  // is one defined after the table was written, unless the table holds an entry of no item or a
  // second entry of one beside it: then a name in the table was changed, and that item's values
  // would be lost or go to another. (Entries of no item alone are items defined inside records,
  // which the definitions read here do not hold; a second entry alone is an old one kept.)
  if (!stray) return true;
  for (const auto& named : names_->componentNames()) {
    if (named.second != nullptr && named.second->identity() > 0 && entries.count(named.second) == 0) return false;
  }
  return true;
}

void BinaryDataManager::setBinaryInfo(BinaryDataInfo* other) {
  if (other) {
    if (info_) other->copyInfo(*info_);
    info_.reset(other);
  }
  if (!info_ || info_->messageLength[0] == 0 || !info_->getOptionMessage(0)) return;
  const std::string word = unscrambleText(info_->getOptionMessage(0), kKeyWordShift);
  info_->setOptionMessage(0, word.c_str());
  const int code = getCodeFromKey(word.c_str());
  const unsigned char* checker = info_->getChecker();
  if (code >= 0 && checkBinaryChecker(checker) == 14 && checkBinaryBit(checker[6])) info_->setKeyCode(code);
}

bool BinaryDataManager::binaryReadData(int& kind, std::string& label, long long& size, int* shift, std::FILE* f,
                                       long long streamSize) {
  if (!info_ || !f) return false;
  BinaryDataRead r(f, info_.get(), names_.get(), root_);
  if (streamSize != -2) r.knowSize(streamSize);
  r.usePlans(plans_);
  if (!r.readStep(kind, label, size, shift)) {
    putErrorMessage(r.errorMessage());
    return false;
  }
  fullStepSize(label, size);
  return true;
}

bool BinaryDataManager::binaryReadHeld(std::string_view bytes, int& kind, std::string& label, long long& size,
                                       bool& held) {
  held = false;
  if (!info_) return false;
  BinaryDataRead r(nullptr, info_.get(), names_.get(), root_);
  r.useRuns(heldRuns_);
  r.usePlans(plans_);
  if (!r.readHeldStep(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kind, label, size, held)) {
    if (held) putErrorMessage(r.errorMessage());
    return false;
  }
  fullStepSize(label, size);
  return true;
}

bool BinaryDataManager::binarySkipData(int& kind, std::string& label, long long& size, int* shift, std::FILE* f) {
  if (!info_ || !f) return false;
  BinaryDataRead r(f, info_.get(), names_.get(), root_);
  if (!r.skipStep(kind, label, size, shift)) return false;
  fullStepSize(label, size);
  return true;
}

bool BinaryDataManager::binaryCheckData(int& kind, std::string& label, long long& size, int* shift, std::FILE* f,
                                        long long streamSize, const unsigned char* ahead, std::size_t aheadBytes,
                                        bool* whole) {
  if (whole) *whole = false;
  if (!info_ || !f) return false;
  BinaryDataRead r(f, info_.get(), names_.get(), root_);
  r.knowSize(streamSize);
  r.knowDefinedRows(definedRows_.empty() ? nullptr : &definedRows_);
  const bool checked = r.checkStep(kind, label, size, shift, frameWindow_, ahead, aheadBytes);
  if (whole) *whole = r.wholeBlock();
  if (!checked) return false;
  fullStepSize(label, size);
  return true;
}

bool BinaryDataManager::binaryCheckHeld(const unsigned char* bytes, std::size_t n, int& kind, std::string& label,
                                        long long& size, long long streamSize) {
  if (!info_) return false;
  BinaryDataRead r(nullptr, info_.get(), names_.get(), root_);
  r.knowSize(streamSize);
  r.knowDefinedRows(definedRows_.empty() ? nullptr : &definedRows_);
  if (!r.checkHeldStep(bytes, n, kind, label, size)) return false;
  fullStepSize(label, size);
  return true;
}

bool BinaryDataManager::heldBlockGoesOn(const unsigned char* bytes, std::size_t n, long long rest) const {
  if (!info_ || rest <= static_cast<long long>(n)) return false;
  BinaryDataRead r(nullptr, info_.get(), names_.get(), root_);
  int kind = 0;
  std::string label;
  std::uint64_t length = 0;
  const std::size_t head = r.plainStepHeader(bytes, n, kind, label, length);
  // Key, label of up to 254 bytes, series list length and data length: a header cut by the end.
  constexpr std::size_t kLongestHead = 4 + 1 + 254 + 4 + 8;
  if (head == 0) return n < kLongestHead;
  return length <= static_cast<std::uint64_t>(rest) - head && head + length > n;
}

bool BinaryDataManager::binaryReadSeries(int& kind, std::string& label, long long& size, std::FILE* f) {
  if (!info_ || !f) return false;
  BinaryDataRead r(f, info_.get(), names_.get(), root_);
  if (!r.readSeries(kind, label, size)) return false;
  fullStepSize(label, size);
  return true;
}

void BinaryDataManager::fullStepSize(const std::string& /*label*/, long long& size) const {
  if (size >= 1) size += 16;
}

bool BinaryDataManager::binaryCopy(std::FILE* out, std::FILE* in, int* kind, std::string* label, long long* size) {
  if (!info_) return false;
  BinaryDataCopy copy(info_.get());
  if (!kind && !label && !size) return copy.copyBinaryFormat(out, in, nullptr);
  BinaryDataCopyRecordInterface record;
  record.kind = kind ? *kind : 0;
  if (!copy.copyBinaryFormat(out, in, &record)) return false;
  if (kind) *kind = record.kind;
  if (label) *label = record.label;
  if (size)
    *size = record.length < 1 ? 0
                              : record.length + lengthBinarySTRINGNL(static_cast<unsigned>(record.label.size())) + 16;
  return true;
}

bool BinaryDataManager::binaryCopySpec(std::FILE* out, std::FILE* in, long long n, long long* total) {
  return BinaryDataCopy::copyBinarySpec(out, in, n, total);
}

const char* BinaryDataManager::getReadError() const {
  return error_ && !error_->empty() ? error_->c_str() : nullptr;
}

void BinaryDataManager::putErrorMessage(const char* text) {
  if (!text || !*text) return;
  if (!error_) error_ = std::make_unique<std::string>();
  *error_ += text;
}

}  // namespace binaryio
