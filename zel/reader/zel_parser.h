// Entry point of the text-form reader: opens a data file (everything before the first record is read and
// the records are indexed), reads one record by number or label, reads the whole file for a conversion,
// or reads only header, units and definitions; decides how the wanted record is reached (edited copy,
// binary part, stored position, or a reload when the file changed on disk) and turns the parse's
// diagnostics into one result and one message text.
#pragma once

#include <string>

#include "zel/binary/binary_file_info.h"
#include "zel/binary/read_zel_record.h"
#include "zel/reader/rec_position.h"
#include "zel/reader/zel_lexer.h"

class MasterCacheMaker;

class ZELParser {
 public:
  ZELParser() = default;
  explicit ZELParser(MasterCacheMaker* maker) : maker_(maker) {}
  ~ZELParser() { maker_ = nullptr; }
  ZELParser(const ZELParser&) = delete;
  ZELParser& operator=(const ZELParser&) = delete;

  // 0 or -1; *message is null or a malloc'd text that the caller frees.
  int read_zel_file(unsigned record, char** message, int flag);
  int read_zel_file(const char* label, char** message, int flag);
  int read_zel_file(AbstractReadZELRecord* strategy, char** message);
  int read_zel_file(EPARSE_TYPE mode, char** message);
  // Result code: 0 success, 2 cannot open, 4 binary error or stopped parse, 5 record not indexed, 50 errors
  // counted, 101 no file stream or no set-up, or the code of the last diagnostic of a stopped parse.
  int read_zel_spec(EPARSE_TYPE mode, unsigned record, const char* label, char** message);
  int file_check() const;
  // True when the manager filled by this reader holds changes not yet saved.
  bool holdsUnsavedChanges() const;
  // Reads one binary record; on failure, why holds the reason of a failed call of the system (or
  // stays empty). A record of the data file whose end the index knows (fromDataFile) is read
  // through the file stream's kept descriptor, its block's bytes only.
  bool parseBinaryRecord(BinaryFileInfo& info, std::string& message, std::string& why, bool fromDataFile = false);

  const char* name = "ZELParser";
  // When set, a read that succeeds with nothing to say leaves *message null: no allocation per
  // record read for a caller that takes an empty message as none.
  bool silentSuccess = false;

 private:
  void setRecords(unsigned n);

  MasterCacheMaker* maker_ = nullptr;
  // The record slot was emptied for the next read_zel_spec, which takes the mark.
  bool recordEmptied_ = false;
  // The read is the read again of the record held (a jump to it): its bytes come from the file
  // unless those kept were read once the file had settled.
  bool heldAgain_ = false;
  AbstractReadZELRecord* strategy_ = nullptr;
  REC_POSITION_DATA position_{};
};
