// What the parser does at the start and the end of each record by read mode, and the open-mode record
// index built by a fast text search instead of parsing every record.
#include <cstdio>
#include <string>

#include "zel/define/master_cache_maker.h"
#include "zel/reader/record_search.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/stream/file_stream_manager.h"

int zelParserClass::step_initialize() {
  int result = 0;
  if (stepMode == 0) {
    if (mode == 0) {
      if (searchBoyerMoore() != 0) {
        errorCode = 4;
        char text[96];
        std::snprintf(text, sizeof text, "Unexpected error occurred in searching records,line %d", searchLine);
        yyyyAddError(text);
      }
      result = 1;
    }
  } else if (stepMode == 2) {
    result = lexer->recordsReadCount() > 0 ? 1 : 0;
  }
  ++initializedSteps;
  return result;
}

int zelParserClass::step_finalize() {
  int result = 0;
  if (stepMode == 2) result = lexer->recordsReadCount() > 0 ? 1 : 0;
  else if (stepMode == 3) result = readContinuous();
  ++finalizedSteps;
  return result;
}

int zelParserClass::searchBoyerMoore() {
  FileStreamManager* stream = maker ? maker->fileStream : nullptr;
  const char* path = getPath();
  if (stream == nullptr || path == nullptr || path[0] == '\0') return -1;
  UGZ_FILE file(std::fopen(path, "rb"));
  if (file.file == nullptr) return -1;
  auto* tracker = new ZelBMComment;
  BMSearch search(tracker);
  DBMPattern pattern("\\begin");
  // The search starts at the byte right after the keyword that ended the text before the records, which
  // lies on the lexer's noted line, so the tracker's newline count on top of that line gives the 1-based
  // line of each match (from the start of the file: line 1 plus the count).
  const std::int64_t from = lexer->startOffset() > 0 ? lexer->startOffset() - 1 : 0;
  const int base = lexer->startOffset() > 0 ? lexer->startLine() : 1;
  unsigned n = 0;
  bool binary = false;
  long binaryAt = 0;
  ZelBMRecord probe;
  for (bool found = search.BMMatch(&file, pattern, static_cast<long>(from)); found;
       found = search.BMMatch(&file, pattern, -1)) {
    const long p = static_cast<long>(pattern.position);
    const int kind = probe.searchRecord(&file, p + 6);
    if (kind == 0 || kind == 1) {
      ++n;
      const std::string label = probe.getKeyLabel();
      searchLine = static_cast<int>(tracker->getLineNumber()) + base;
      if (probe.searchLink(&file, p + 6) == 22) {
        stream->setRecInfo(n, label.c_str(), static_cast<unsigned>(searchLine), p, probe.getRecFile());
        stream->setDividedRecord(true);
      } else {
        stream->setRecInfo(n, label.c_str(), static_cast<unsigned>(searchLine), p, nullptr);
        stream->setNondividedRecord();
      }
    } else if (kind == -1 && probe.binaryFound) {
      binary = true;
      binaryAt = p + 6 + probe.scanOffset + 1;
      break;
    }
  }
  searchLine = static_cast<int>(tracker->getLineNumber()) + base;
  if (binary) {
    stream->beginBinary(binaryAt);
    stream->setBinaryStartRecord(n + 1);
    lexer->setRecordNumber(static_cast<int>(n) - 1);
    return readBinary();
  }
  return 0;
}
