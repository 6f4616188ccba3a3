// Hand-over of finished steps of a conversion to its record strategy, and of the binary part of a file.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "zel/binary/binary_input.h"
#include "zel/binary/binary_manager.h"
#include "zel/binary/read_zel_record.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/checked_io.h"

int zelParserClass::readContinuous() {
  if (strategy == nullptr || !strategy->alive()) return 0;
  const int r = lexer->recordNumber();
  if (r == lastRecord) return 0;
  bool failed = false;
  if (r < 0) {
    failed = !strategy->operationDefine() || !strategy->operationCommon();
    if (strategy->needlessText()) {
      if (lexer->dataCount() > 0) strategy->operationNonrecordText();
      if (!strategy->operationNextRecord()) failed = true;
    }
  } else if (r == 0) {
    const bool define = strategy->operationDefine();
    const bool common = strategy->operationCommon();
    const bool record = strategy->operationRecord(1);
    const bool next = strategy->operationNextRecord();
    failed = !(define && common && record && next);
  } else {
    failed = !strategy->operationRecord(r + 1) || !strategy->operationNextRecord();
  }
  lastRecord = r;
  return failed ? 1 : 0;
}

namespace {

// The binary reader's collected error text, added as one error of the parse; a part that does not
// read as the binary form without a text of its own is collapsed (the parse would end without a
// word of why).
void addBinaryError(zelParserClass& parser, StructureCacheOperation* operation) {
  const char* text = operation ? operation->getBinaryReadError() : nullptr;
  parser.yyyyAddError(text && text[0] ? text : "Binary data is collapsed");
}

// The row lengths the definitions fix for the own levels of each item that has a fixed one.
binaryio::DefinedRows definedRows(DefineCache* defs) {
  binaryio::DefinedRows rows;
  std::vector<DefineTable*> all;
  if (defs == nullptr || defs->get_all(all, FOPT_ANY_DEF) <= 0) return rows;
  for (const DefineTable* def : all) {
    if (def == nullptr || def->path == nullptr) continue;
    std::vector<unsigned> sizes(def->ownLevelCount());
    bool fixed = false;
    for (unsigned i = 0; i < sizes.size(); ++i) fixed = (sizes[i] = def->getSpecAsizeNumber(i)) > 0 || fixed;
    if (fixed) rows.emplace(def->path, std::move(sizes));
  }
  return rows;
}

}  // namespace

int zelParserClass::readBinary() {
  if (errors.status() != 0) return -1;
  FileStreamManager* stream = maker ? maker->fileStream : nullptr;
  StructureCacheOperation* operation = maker ? maker->operation : nullptr;
  if (stream == nullptr || operation == nullptr) return -1;
  BinaryInput input;
  if (strategy) input.setRecorder(strategy);
  else input.keepFor(stream);
  if (input.open(getPath()) == nullptr) {
    // A file that can not be opened says nothing of its text: the failed call is its reason.
    const int error = errno != 0 ? errno : EIO;
    fzel_note_failure(error);
    yyyyAddError((std::string("Can not open the file: ") + std::strerror(error)).c_str());
    return -1;
  }

  // The open's check of the blocks holds their rows to the sizes the definitions fix.
  if (binaryio::BinaryDataManager* binary = operation->getBinaryDataManager()) {
    binary->setDefinedRows(definedRows(maker->defineCache));
  }
  bool hasCommon = false;
  if (!input.eof()) {
    unsigned lastRead = 0;
    const int r = lexer->recordNumber();
    const int result = input.readBinaryInitial(static_cast<unsigned>(r + 1), stream, operation, lastRead, hasCommon,
                                               wantedLabel, mode == 4);
    if (input.failedWrite() != 0) {
      const std::string text = std::string("Can not write the converted data: ") + std::strerror(input.failedWrite());
      yyyyAddError(text.c_str());
      return -1;
    }
    if (result == BinaryInput::InitialLaterBlockFailed) {
      const std::string text = "Binary data after the " + std::to_string(lastRead) + "-th record are collapsed.\n";
      yyyywarning(text.c_str());
    } else if (result == BinaryInput::InitialStreamError) {
      // A failed read or seek: nothing of what follows is known, so nothing is taken for all there is.
      const std::string text = std::string("Unexpected binary data error: ") + std::strerror(input.failedCall());
      yyyyAddError(text.c_str());
      return -1;
    } else if (result == BinaryInput::InitialDamagedBlock &&
               (operation->getBinaryReadError() == nullptr || operation->getBinaryReadError()[0] == '\0')) {
      // A damaged block after records that read: named by the records before it.
      yyyyAddError(("Binary data after the " + std::to_string(lastRead) + "-th record are collapsed").c_str());
      return -1;
    } else if (result != BinaryInput::InitialDone) {
      addBinaryError(*this, operation);
      return -1;
    }
  }
  if (mode == 4) return 0;

  if (hasCommon && !input.readBinaryRecord(0u, stream, operation)) {
    addBinaryError(*this, operation);
    return -1;
  }
  if (mode == 1) {
    if (wantedLabel) {
      const unsigned found = input.getWantedRecord();
      if (found == 0) return 5;
      if (!input.readBinaryRecord(found, stream, operation)) return -1;
      // The driver takes the loaded record's number from the lexer.
      lexer->setRecordArg(found);
    } else if (wantedRecord > 0 && stream->isBinaryRecord(wantedRecord)) {
      if (!input.readBinaryRecord(wantedRecord, stream, operation)) return -1;
    }
  }
  return 0;
}
