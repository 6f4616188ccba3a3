// Conversion strategy: leading text copied with the thin copy, the common part and the records
// from the first converted one on written as binary blocks through the binary output file.
#include "zel/binary/convert_read_record.h"

#include <cstdio>

#include "zel/binary/binary_info.h"
#include "zel/binary/binary_manager.h"
#include "zel/binary/binary_output.h"
#include "zel/binary/binary_write.h"
#include "zel/manager/cache_manager.h"
#include "zel/binary/thincopy_data.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/section/cache_section.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_component.h"
#include "zel/structure/structure_operation.h"

namespace {

// The first structure below node (outside arrays) that the slot was given emptied ("s:{}"), or null.
CacheUtilCore::StructureCacheComponent* firstEmptied(CacheUtilCore::StructureCacheComponent* node, unsigned slot) {
  for (int i = 0, n = node != nullptr ? node->sizeChildren() : 0; i < n; ++i) {
    CacheUtilCore::StructureCacheComponent* child = node->getChild(i);
    if (child == nullptr) continue;
    const CacheUtilCore::CacheSection* s = child->section(slot);
    if (s != nullptr && s->emptied()) return child;
    if (CacheUtilCore::StructureCacheComponent* below = firstEmptied(child, slot)) return below;
  }
  return nullptr;
}

}  // namespace

ConvertBinaryReadZELRecord::~ConvertBinaryReadZELRecord() { closeStream(); }

void ConvertBinaryReadZELRecord::terminate() {
  closeStream();
  alive_ = false;
}

void ConvertBinaryReadZELRecord::closeStream() {
  // Buffered writes fail late: the output counts as written only once it has been flushed.
  std::FILE* out = binary_ ? binary_->getOutput() : nullptr;
  if (out && (std::fflush(out) != 0 || std::ferror(out))) writeFailed_ = true;
  binary_.reset();
}

bool ConvertBinaryReadZELRecord::operationDefine() {
  if (needlessText_) return true;
  if (!alive_ || textCopied_) return true;
  FileStreamManager* fsm = maker_ ? maker_->fileStream : nullptr;
  if (!fsm || output_.empty() || !fsm->getFile() || !*fsm->getFile()) return false;
  textCopied_ = true;
  const unsigned shift = maker_->controller ? static_cast<unsigned>(maker_->controller->recordShift) : 1u;
  // Unsigned on purpose: "every record stays text" is the largest record, whose limit is the largest int.
  const int limit = static_cast<int>(record_ - shift);
  bool common = false;
  const bool ok = thincopyData::copyZELInto(fsm->getFile(), output_.c_str(), limit, common);
  common_ = common;
  return ok;
}

bool ConvertBinaryReadZELRecord::readyBinary(bool markStream) {
  if (!binary_) {
    binary_ = std::make_unique<BinaryOutput>();
    if (!binary_->open(output_.c_str(), true)) {
      binary_.reset();
      return false;
    }
  }
  if (begun_) return true;
  // The copied text may end in a line comment without its newline, which would take the mark in.
  if (!binary_->outLineEnd() || !binary_->outBEGIN() || !binary_->outHEADER(maker_->operation)) return false;
  begun_ = true;
  if (markStream) maker_->fileStream->startBinary();
  return true;
}

bool ConvertBinaryReadZELRecord::operationCommon() {
  if (needlessText_ || !alive_) return true;
  if (!maker_ || !maker_->fileStream || !maker_->operation || output_.empty()) return false;
  // Without a common data part, or when converting from a later record, the common part stayed in the text.
  if (!common_ || record_ != 0) return true;
  if (!blockKeeps(0) || !readyBinary(false)) return false;
  return binary_->outRECORD(0, nullptr, maker_->operation);
}

bool ConvertBinaryReadZELRecord::operationRecord(int n) {
  if (!alive_) return true;
  if (!maker_) return false;
  FileStreamManager* fsm = maker_->fileStream;
  if (!fsm || !maker_->operation || output_.empty()) return false;
  if (n < 1) return true;
  // Records before the first converted one stayed in the copied text.
  if (static_cast<unsigned>(n) + 1u <= record_) return true;
  if (!readyBinary(true)) return false;
  const char* label = nullptr;
  unsigned line = 0;
  std::int64_t offset = 0;
  if (!fsm->getRecInfo(static_cast<unsigned>(n), &label, &line, &offset)) return false;
  if (!blockKeeps(1)) return false;
  return binary_->outRECORD(1, label, maker_->operation);
}

bool ConvertBinaryReadZELRecord::blockKeeps(unsigned slot) {
  CacheUtilCore::StructureCacheData* data = maker_->operation->getCacheData();
  CacheUtilCore::StructureCacheComponent* root = data != nullptr ? data->getComponent(0) : nullptr;
  // A block has no mark for a structure given emptied: a record's members would read the common
  // part's values, and the common part's would read as not given.
  if (slot == 0 && !maker_->fileStream->emptiedStructures.empty()) {
    unsetPlace_ = maker_->fileStream->emptiedStructures.front();
    return false;
  }
  if (CacheUtilCore::StructureCacheComponent* emptied = slot != 0 ? firstEmptied(root, slot) : nullptr) {
    unsetPlace_ = fcmgr_subscripted_place(emptied, slot, 0);
    return false;
  }
  // A block without present marks would write a default for an unset place.
  binaryio::BinaryDataManager* codec = maker_->operation->getBinaryDataManager();
  if (codec == nullptr || codec->info() == nullptr || codec->info()->nullMarker == 0) {
    unsigned seq = 0;
    if (CacheUtilCore::StructureCacheComponent* item = binaryio::BinaryDataWrite::firstUnsetPlace(root, slot, seq)) {
      unsetPlace_ = fcmgr_subscripted_place(item, slot, seq);
      return false;
    }
  }
  return true;
}

bool ConvertBinaryReadZELRecord::operationNextRecord() {
  if (!maker_) return false;
  maker_->clearCache(1, false);
  return true;
}

ConvertBinaryReadZELRecord* ConvertBinaryReadZELRecord::create(MasterCacheMaker* maker, unsigned record,
                                                               const char* out, int type) {
  auto* strategy = new ConvertBinaryReadZELRecord();
  strategy->maker_ = maker;
  strategy->record_ = record;
  strategy->output_ = out ? out : "";
  strategy->type_ = type;
  return strategy;
}

ConvertBinaryReadZELRecord* ConvertBinaryReadZELRecord::create(MasterCacheMaker* maker, const char* dataFile,
                                                               int type) {
  if (!maker || !maker->fileStream) return nullptr;
  auto* strategy = new ConvertBinaryReadZELRecord();
  strategy->maker_ = maker;
  strategy->record_ = 0;
  strategy->needlessText_ = true;
  strategy->appendDestination_ = true;
  strategy->type_ = type;
  strategy->begun_ = maker->fileStream->isBinaryMode();
  strategy->output_ = dataFile ? dataFile : "";
  return strategy;
}
