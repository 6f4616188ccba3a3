// Hand-over of finished steps of a conversion to its record strategy, and of the binary part of a file.
#include "zel/binary/read_zel_record.h"
#include "zel/reader/zel_parser_class.h"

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

// The binary part's reader is not part of the library yet: a file with a binary part cannot be read.
int zelParserClass::readBinary() { return -1; }
