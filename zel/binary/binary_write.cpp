// Header, name-table and record-block writer of the binary form, and the block copier.
//
// Record block: key, STRINGNL label, UINT32 series length (0), UINT64 data length L, UINT32
// section count, then the sections; L = 4 + bytes of all sections, computed by a length pass over
// the same items the write pass visits.
#include "zel/binary/binary_write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zel/binary/binary_read.h"
#include "zel/section/cache_section.h"
#include "zel/structure/number_array_size.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"

namespace binaryio {

using CacheUtilCore::BaseDataType;
using CacheUtilCore::CacheSection;
using CacheUtilCore::StructureCacheComponent;

namespace {

bool readInteger(BaseDataType t, CacheSection* s, unsigned seq, int& v, bool& set) {
  CacheUtilCore::CoreCacheUnionType u{};
  set = false;
  if (!s->getData(seq, u, set)) return false;
  if (t == CacheUtilCore::BaseByte)
    v = u.byteValue;
  else if (t == CacheUtilCore::BaseShort)
    v = u.shortValue;
  else
    v = u.intValue;
  return true;
}

bool readReal(CacheSection* s, unsigned seq, double& v, bool& set) {
  CacheUtilCore::CoreCacheUnionType u{};
  set = false;
  if (!s->getData(seq, u, set)) return false;
  v = u.doubleValue;
  return true;
}

const char* readText(CacheSection* s, unsigned seq, bool& set) {
  CacheUtilCore::CoreCacheUnionType u{};
  u.stringValue = nullptr;
  set = false;
  if (!s->getData(seq, u, set) || !set) return nullptr;
  return u.stringValue;
}

// Own array levels of an array item, or null.
CacheUtilCore::AbstractCacheArraySizeVector* ownLevels(CacheSection* s) {
  if (!s->isPartArray()) return nullptr;
  CacheUtilCore::NumberArraySize* sizes = s->getArraySize();
  return sizes ? sizes->getSizeVector() : nullptr;
}

// The rows of a declared size of an array section's last level as the text form holds them: a row
// ends at its last place that holds a value, and the places of the size past it are no part of it,
// so that they read back unset. ends are the row ends to write; empty when every row is held whole
// (the section is written as it is kept).
void heldRowEnds(CacheSection* s, std::vector<unsigned>& ends) {
  ends.clear();
  CacheUtilCore::AbstractCacheArraySizeVector* levels = ownLevels(s);
  if (!levels || levels->size() == 0 || !s->isArray(-1)) return;
  CacheUtilCore::AbstractCacheArraySize* last = levels->at(levels->size() - 1);
  if (!last->hasNumberSize()) return;
  const std::vector<unsigned>& rows = last->entries();
  // Row ends that do not cover the values exactly are written as they are.
  if (rows.empty() || rows.back() != s->sequenceSize()) return;
  CacheUtilCore::CoreCacheUnionType u{};
  unsigned start = 0;
  unsigned held = 0;
  bool cut = false;
  for (std::size_t r = 0; r < rows.size(); start = rows[r], ++r) {
    unsigned end = rows[r];
    for (bool set = false; end > start && !(s->getData(end - 1, u, set) && set);) --end;
    if (end != rows[r] && !cut) {
      cut = true;
      ends.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(r));
    }
    held += end - start;
    if (cut) ends.push_back(held);
  }
}

// Calls f(seq) for each place of the section that is written: every one, or those of the held
// rows.
template <class F>
bool eachWritten(CacheSection* s, const std::vector<unsigned>& ends, F&& f) {
  if (ends.empty()) {
    for (unsigned i = 0, n = s->sequenceSize(); i < n; ++i)
      if (!f(i)) return false;
    return true;
  }
  const std::vector<unsigned>& rows = ownLevels(s)->at(ownLevels(s)->size() - 1)->entries();
  unsigned start = 0;
  unsigned heldStart = 0;
  for (std::size_t r = 0; r < rows.size(); start = rows[r], heldStart = ends[r], ++r) {
    for (unsigned i = 0; i < ends[r] - heldStart; ++i)
      if (!f(start + i)) return false;
  }
  return true;
}

}  // namespace

BinaryDataWrite::BinaryDataWrite(std::FILE* f, BinaryDataInfo* info, BinaryNameManager* names,
                                 StructureCacheComponent* root)
    : f_(f), info_(info), names_(names), root_(root) {
  if (info_) {
    io.swap = info_->needEndianSwap();
    if (info_->getKeyCode() > 0) io.setupCrypt(info_->getKeyCode());
  }
}

// --- header ---------------------------------------------------------------------------------

bool BinaryDataWrite::writeKey(int i) {
  const char* key = getKey(i);
  return key && f_ && std::fwrite(key, 1, 4, f_) == 4;
}

bool BinaryDataWrite::writeVersion() {
  if (!info_ || !f_) return false;
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", info_->version(0), info_->version(1), info_->version(2));
  return std::fwrite(text, 1, 8, f_) == 8;
}

bool BinaryDataWrite::writeChecker() {
  if (!info_ || !f_) return false;
  return std::fwrite(info_->getChecker(), 1, 8, f_) == 8;
}

bool BinaryDataWrite::writeEndian() {
  const unsigned char letter = info_ && info_->endian() == 'B' ? 'B' : 'L';
  return io.writeUCHAR(letter, f_);
}

bool BinaryDataWrite::writeInfo() {
  if (!info_) return false;
  const std::vector<const DataTypeInfo*> types = info_->types();
  if (!io.writeUCHAR(static_cast<unsigned char>(types.size()), f_)) return false;
  for (const DataTypeInfo* t : types) {
    if (!io.writeSTRINGL8(t->name.c_str(), f_)) return false;
    if (!io.writeUCHAR(static_cast<unsigned char>(t->id), f_)) return false;
    if (!io.writeUCHAR(static_cast<unsigned char>(t->bytes), f_)) return false;
  }
  const unsigned char options[4] = {static_cast<unsigned char>(info_->nullMarker ? 1 : 0), info_->reserved,
                                    info_->messageLength[0], info_->messageLength[1]};
  if (std::fwrite(options, 1, 4, f_) != 4) return false;
  return info_->wrietOptionMessage(0, f_) && info_->wrietOptionMessage(1, f_);
}

bool BinaryDataWrite::writeNameID() {
  if (!names_) return false;
  BinaryAttributeMap& map = names_->attributes();
  const unsigned n = map.sizeAttribute();
  if (n == 0) return true;
  if (!writeKey(1) || !io.writeUINT32(n, f_)) return false;
  for (unsigned i = 0; i < map.listSize(); ++i) {
    const BinaryDataAttribute* a = map.getAttributeAt(i);
    if (!a) continue;
    const std::size_t dot = a->name.rfind('.');
    const std::string part = dot == std::string::npos ? a->name : a->name.substr(dot + 1);
    // Every counted entry is written: one without a name part is the empty text alone, which is
    // all the reader takes for such an entry.
    if (!a->hasName || part.empty()) {
      if (!io.writeSTRINGNL("", f_)) return false;
      continue;
    }
    if (!io.writeSTRINGNL(part.c_str(), f_) || !io.writeINT32(a->id, f_) || !io.writeINT32(a->parent, f_) ||
        !io.writeUCHAR(a->type, f_) || !io.writeUCHAR(a->dims, f_))
      return false;
  }
  return true;
}

// --- record blocks ----------------------------------------------------------------------------

bool BinaryDataWrite::writeStep(int record, const char* label) {
  return writeStepHeader(record, label) && writeStepData(record);
}

bool BinaryDataWrite::writeStepHeader(int record, const char* label) {
  if (record < 1) {
    if (!writeKey(2) || !io.writeSTRINGNL("", f_)) return false;
  } else {
    if (!writeKey(3) || !io.writeSTRINGNL(label, f_)) return false;
  }
  return writeSeriesData();
}

bool BinaryDataWrite::writeSeriesData() {
  if (!io.writeUINT32(lengthSeries(), f_)) return false;
  return lengthSeries() == 0 || io.writeUINT32(0, f_);
}

bool BinaryDataWrite::writeStepData(int slot) {
  const std::int64_t total = length(slot);
  if (!io.writeUINT64(static_cast<std::uint64_t>(total), f_)) return false;
  if (!io.writeUINT32(sections_, f_)) return false;
  return writeSections(slot);
}

bool BinaryDataWrite::writeEmptyStep(int record, const char* label) {
  return writeStepHeader(record, label) && io.writeUINT64(4, f_) && io.writeUINT32(0, f_);
}

std::int64_t BinaryDataWrite::getByteMap(int id) const {
  auto it = byteMap_.find(id);
  return it == byteMap_.end() ? 0 : it->second;
}

namespace {

// Whether the part holds the array the item stands in (or the item is outside arrays): an array the
// part does not hold has no section in its block, so that a read of the block leaves it to the
// common part, and one it holds has its section even empty.
bool heldHere(StructureCacheComponent* item, unsigned slot) {
  StructureCacheComponent* array = StructureCacheOperation::arrayItem(item);
  return array == nullptr || StructureCacheOperation::storesAny(array, slot);
}

// Visits node and every item below it, each before its children and these in their order: the
// order of the sections in a block. No mirror of the tree is built, as the walk runs per record.
// A false from visit ends the walk, and is returned.
template <class F>
bool walkItems(StructureCacheComponent* node, F& visit) {
  if (!visit(node)) return false;
  for (int i = 0, n = node->sizeChildren(); i < n; ++i) {
    StructureCacheComponent* child = node->getChild(i);
    if (child && !walkItems(child, visit)) return false;
  }
  return true;
}

// The items of a top-level item in block order, the top itself left out when it has no identity.
template <class F>
bool eachItem(StructureCacheComponent* top, F&& visit) {
  if (!top) return true;
  if (top->identity() >= 1) return walkItems(top, visit);
  for (int i = 0, n = top->sizeChildren(); i < n; ++i) {
    StructureCacheComponent* child = top->getChild(i);
    if (child && !walkItems(child, visit)) return false;
  }
  return true;
}

}  // namespace

std::int64_t BinaryDataWrite::lengthSections(int slot) {
  sections_ = 0;
  std::int64_t total = 0;
  if (!root_) return 0;
  const int n = root_->sizeChildren();
  topFlags_.assign(static_cast<std::size_t>(n > 0 ? n : 0), false);
  for (int i = 0; i < n; ++i) {
    StructureCacheComponent* top = root_->getChild(i);
    const unsigned part = static_cast<unsigned>(slot);
    if (!top || (top->sequenceSize(part) == 0 && !StructureCacheOperation::holdsEmpty(top, part))) continue;
    topFlags_[static_cast<std::size_t>(i)] = true;
    eachItem(top, [&](StructureCacheComponent* item) {
      const std::int64_t len = heldHere(item, part) ? lengthSection(slot, item) : 0;
      if (len > 0) {
        total += len;
        setByteMap(item->identity(), total);
      }
      return true;
    });
  }
  return total;
}

StructureCacheComponent* BinaryDataWrite::firstUnsetPlace(StructureCacheComponent* root, unsigned slot,
                                                          unsigned& seq) {
  if (!root) return nullptr;
  std::vector<unsigned> ends;
  for (int i = 0; i < root->sizeChildren(); ++i) {
    StructureCacheComponent* top = root->getChild(i);
    if (!top || (top->sequenceSize(slot) == 0 && !StructureCacheOperation::holdsEmpty(top, slot))) continue;
    StructureCacheComponent* unset = nullptr;
    eachItem(top, [&](StructureCacheComponent* item) {
      if (!heldHere(item, slot)) return true;
      CacheSection* s = item->section(slot);
      const CacheUtilCore::StructureCacheAttribute* a = item->attribute();
      if (!s || !a || !CacheUtilCore::entityType(a->type) || !s->isArray(-1)) return true;
      heldRowEnds(s, ends);
      bool found = false;
      eachWritten(s, ends, [&](unsigned place) {
        CacheUtilCore::CoreCacheUnionType u{};
        bool set = false;
        found = !(s->getData(place, u, set) && set);
        if (found) seq = place;
        return !found;
      });
      if (found) unset = item;
      return !found;
    });
    if (unset) return unset;
  }
  return nullptr;
}

std::int64_t BinaryDataWrite::lengthSection(int slot, StructureCacheComponent* item) {
  CacheSection* s = item->section(static_cast<unsigned>(slot));
  const CacheUtilCore::StructureCacheAttribute* a = item->attribute();
  if (!s || !a || !info_) return 0;
  const int d = info_->getTypeByteFromBase(a->type);
  if (d < 0) return 0;
  if (s->isStructure() && !s->isPartArray()) return 0;
  ++sections_;
  std::int64_t len = 4;
  if (CacheUtilCore::AbstractCacheArraySizeVector* levels = ownLevels(s)) {
    for (unsigned k = 0; k < levels->size(); ++k) len += 4 * (static_cast<std::int64_t>(levels->at(k)->size()) + 1);
  }
  if (!CacheUtilCore::entityType(a->type)) return len;
  const bool marker = info_->nullMarker != 0;
  const bool text = CacheUtilCore::stringType(a->type);
  if (s->isArray(-1)) {
    heldRowEnds(s, heldEnds_);
    const unsigned n = heldEnds_.empty() ? s->sequenceSize() : heldEnds_.back();
    len += 4;
    if (text) {
      eachWritten(s, heldEnds_, [&](unsigned i) {
        bool set = false;
        len += lengthBinarySTRINGNL(readText(s, i, set));
        return true;
      });
    } else {
      len += static_cast<std::int64_t>(n) * (d + (marker ? 1 : 0));
    }
  } else if (text) {
    bool set = false;
    const char* t = readText(s, 0, set);
    len += 4 + (set ? lengthBinarySTRINGNL(t) : 0);
  } else {
    len += 4 + (s->sequenceSize() != 0 ? d + (marker ? 1 : 0) : 0);
  }
  return len;
}

bool BinaryDataWrite::writeSections(int slot) {
  if (!root_) return true;
  const int n = root_->sizeChildren();
  for (int i = 0; i < n && static_cast<std::size_t>(i) < topFlags_.size(); ++i) {
    if (!topFlags_[static_cast<std::size_t>(i)]) continue;
    const bool written = eachItem(root_->getChild(i), [&](StructureCacheComponent* item) {
      return !heldHere(item, static_cast<unsigned>(slot)) || writeSection(slot, item);
    });
    if (!written) return false;
  }
  return true;
}

bool BinaryDataWrite::writeSection(int slot, StructureCacheComponent* item) {
  CacheSection* s = item->section(static_cast<unsigned>(slot));
  const CacheUtilCore::StructureCacheAttribute* a = item->attribute();
  if (!s || !a || !info_ || !names_) return false;
  if (s->isStructure() && !s->isPartArray()) return true;
  if (info_->getTypeByteFromBase(a->type) < 0) return false;
  const int id = names_->getBinaryIDfromComponentID(item->identity());
  if (id == -1 || !io.writeINT32(id, f_)) return false;
  heldEnds_.clear();
  if (CacheUtilCore::AbstractCacheArraySizeVector* levels = ownLevels(s)) {
    if (CacheUtilCore::entityType(a->type)) heldRowEnds(s, heldEnds_);
    for (unsigned k = 0; k < levels->size(); ++k) {
      CacheUtilCore::AbstractCacheArraySize* level = levels->at(k);
      const bool held = k + 1 == levels->size() && !heldEnds_.empty();
      if (!io.writeUINT32(level->size(), f_)) return false;
      for (unsigned j = 0; j < level->size(); ++j)
        if (!io.writeUINT32(held ? heldEnds_[j] : level->entries()[j], f_)) return false;
    }
  }
  return writeValue(a->type, s);
}

bool BinaryDataWrite::writeNumber(BaseDataType type, int width, CacheSection* s, unsigned seq, bool marker) {
  if (binaryIntegerType(type)) {
    int v = 0;
    bool set = false;
    readInteger(type, s, seq, v, set);
    if (!set) v = 0;
    if (marker) io.writeUCHAR(set ? 1 : 0, f_);
    switch (width) {
      case 1: return io.writeUCHAR(static_cast<unsigned char>(v), f_);
      case 2: return io.writeINT16(static_cast<short>(v), f_);
      case 4: return io.writeINT32(v, f_);
      default: return false;
    }
  }
  double v = 0.0;
  bool set = false;
  readReal(s, seq, v, set);
  if (!set) v = 0.0;
  if (marker) io.writeUCHAR(set ? 1 : 0, f_);
  switch (width) {
    case 4: return io.writeREAL32(static_cast<float>(v), f_);
    case 8: return io.writeREAL64(v, f_);
    default: return false;
  }
}

bool BinaryDataWrite::writeValue(BaseDataType type, CacheSection* s) {
  if (!CacheUtilCore::entityType(type)) return true;
  const int d = info_->getTypeByteFromBase(type);
  const bool marker = info_->nullMarker != 0;
  const bool text = CacheUtilCore::stringType(type);
  const bool number = binaryIntegerType(type) || CacheUtilCore::realType(type);
  // A width the codec cannot write would leave a block whose length lies: refuse the block.
  if (number && (binaryIntegerType(type) ? (d != 1 && d != 2 && d != 4) : (d != 4 && d != 8))) return false;
  if (s->isArray(-1)) {
    // The held rows of the section, as writeSection found them for its levels.
    const unsigned n = heldEnds_.empty() ? s->sequenceSize() : heldEnds_.back();
    io.writeUINT32(n, f_);
    return eachWritten(s, heldEnds_, [&](unsigned i) {
      bool set = false;
      return text ? io.writeSTRINGNL(readText(s, i, set), f_) : writeNumber(type, d, s, i, marker);
    });
  }
  if (text) {
    bool set = false;
    const char* t = readText(s, 0, set);
    if (!set) return io.writeUINT32(0, f_);
    return io.writeUINT32(1, f_) && io.writeSTRINGNL(t, f_);
  }
  if (s->sequenceSize() == 0) return io.writeUINT32(0, f_);
  return io.writeUINT32(1, f_) && writeNumber(type, d, s, 0, marker);
}

// --- block copier -----------------------------------------------------------------------------

bool BinaryDataCopy::copyBinaryFormat(std::FILE* out, std::FILE* in, BinaryDataCopyRecordInterface* record) {
  if (!out || !in || !info_) return false;
  const int key = BinaryDataRead::searchKey(in, nullptr);
  switch (key) {
    case 0:
      return std::fwrite(getKey(0), 1, 4, out) == 4 && copyHeader(out, in);
    case 1:
      return std::fwrite(getKey(1), 1, 4, out) == 4 && copyNameType(out, in);
    case 2:
    case 3:
      if (std::fwrite(getKey(key), 1, 4, out) != 4) return false;
      if (record) record->kind = key == 2 ? 0 : 1;
      return copyRecord(out, in, record);
    case 99:
      return true;
    default:
      return false;
  }
}

bool BinaryDataCopy::copyHeader(std::FILE* out, std::FILE* in) {
  unsigned char head[17];
  if (std::fread(head, 1, 17, in) != 17 || std::fwrite(head, 1, 17, out) != 17) return false;
  return copyBinaryType(out, in);
}

bool BinaryDataCopy::copyBinaryType(std::FILE* out, std::FILE* in) {
  unsigned char count = 0;
  if (!info_->ReadUCHAR(count, in) || !info_->WriteUCHAR(count, out)) return false;
  for (unsigned i = 0; i < count; ++i) {
    // Type names are STRINGL8: a name of 255 bytes is one length byte and 255 bytes, not a chunk
    // that continues.
    unsigned char length = 0;
    if (!info_->ReadUCHAR(length, in) || !info_->WriteUCHAR(length, out)) return false;
    if (!copyBinarySpec(out, in, length, nullptr)) return false;
    unsigned char pair[2];
    if (std::fread(pair, 1, 2, in) != 2 || std::fwrite(pair, 1, 2, out) != 2) return false;
  }
  unsigned char options[4];
  if (std::fread(options, 1, 4, in) != 4 || std::fwrite(options, 1, 4, out) != 4) return false;
  // A present message is a STRINGL8: it is copied by its own length byte, as the reader takes it,
  // even where that disagrees with the option byte.
  for (int m = 2; m < 4; ++m) {
    if (options[m] == 0) continue;
    unsigned char length = 0;
    if (!info_->ReadUCHAR(length, in) || !info_->WriteUCHAR(length, out)) return false;
    if (!copyBinarySpec(out, in, length, nullptr)) return false;
  }
  return true;
}

bool BinaryDataCopy::copyNameType(std::FILE* out, std::FILE* in) {
  unsigned n = 0;
  if (!info_->ReadUINT32(n, in) || !info_->WriteUINT32(n, out)) return false;
  for (unsigned i = 0; i < n; ++i) {
    unsigned length = 0;
    if (!copyBinarySTRINGNL(out, in, &length)) return false;
    // An entry with an empty name has no fields after it.
    if (length != 0 && !copyBinarySpec(out, in, 10, nullptr)) return false;
  }
  return true;
}

bool BinaryDataCopy::copyRecord(std::FILE* out, std::FILE* in, BinaryDataCopyRecordInterface* record) {
  if (record) {
    BinaryInterface io;
    if (!io.readSTRINGNL(record->label, in)) return false;
    if (!BinaryInterface::writeSTRINGNL(static_cast<unsigned>(record->label.size()), record->label.c_str(), out,
                                        nullptr))
      return false;
  } else if (!copyBinarySTRINGNL(out, in, nullptr)) {
    return false;
  }
  unsigned series = 0;
  if (!info_->ReadUINT32(series, in) || !info_->WriteUINT32(series, out)) return false;
  if (series != 0 && !copyBinarySpec(out, in, series, nullptr)) return false;
  unsigned long long length = 0;
  if (!info_->ReadUINT64(length, in) || !info_->WriteUINT64(length, out)) return false;
  // A data length beyond what the input holds is a damaged block: refuse it before copying.
  const long long left = remainingBytes(in);
  if (length > static_cast<unsigned long long>(INT64_MAX) || (left >= 0 && static_cast<long long>(length) > left))
    return false;
  if (record) record->length = static_cast<long long>(length);
  return length == 0 || copyBinarySpec(out, in, static_cast<long long>(length), nullptr);
}

bool BinaryDataCopy::copyBinarySpec(std::FILE* out, std::FILE* in, long long n, long long* total) {
  if (!out || !in) return false;
  if (n == 0) return true;
  // Small copies (names, labels) take a buffer on the stack; runs of whole records one of up to a
  // MiB, so that a copy of many records costs few calls.
  constexpr std::size_t kSmall = 8192;
  constexpr std::size_t kLarge = 1 << 20;
  char small[kSmall];
  std::vector<char> large;
  const std::size_t want = n < 0 ? kLarge : static_cast<std::size_t>(std::min<long long>(n, kLarge));
  if (want > kSmall) large.resize(want);
  char* const buffer = want > kSmall ? large.data() : small;
  const std::size_t block = std::max(want, kSmall);
  if (n > 0) {
    for (long long left = n; left > 0;) {
      const std::size_t ask = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(block)));
      const std::size_t got = std::fread(buffer, 1, ask, in);
      if (got != ask || std::fwrite(buffer, 1, got, out) != got) return false;
      left -= static_cast<long long>(got);
    }
    return true;
  }
  long long copied = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, block, in);
    if (got > 0 && std::fwrite(buffer, 1, got, out) != got) return false;
    copied += static_cast<long long>(got);
    if (got < block) break;
  }
  if (total) *total = copied;
  return !std::ferror(in);
}

}  // namespace binaryio
