// Read driver of the text form.
#include "zel/reader/zel_parser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "zel/binary/binary_input.h"
#include "zel/define/master_cache_maker.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_manager.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/reader/plain_record.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/record_edit_log.h"
#include "zel/structure/structure_operation.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/util/checked_io.h"
#include "zel/util/file_utility.h"
#include "zel/util/held_warnings.h"
#include "zel/util/scanner_failure.h"
#include "zel/util/string_helpers.h"

namespace {

char* heap_copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The first line of text the reader passed over before the first record or the binary part, between
// records or (with afterLast) after the last record, as the open's record index refuses it, and why;
// 0 for none.
int passedOverLine(const zelFlexLexer& lexer, bool afterLast, const char*& why) {
  if (const int line = lexer.beforeRecordsRefusedLine(); line > 0) {
    why = zel_text_after_common_refusal;
    return line;
  }
  if (const int line = lexer.betweenRecordsRefusedLine(); line > 0) {
    why = zel_text_between_records_refusal;
    return line;
  }
  why = "text after the last record is neither a record, a binary part nor a comment";
  return afterLast ? lexer.recordTailRefusedLine() : 0;
}

}  // namespace

bool ZELParser::holdsUnsavedChanges() const {
  CacheEventController* c = maker_ ? maker_->controller : nullptr;
  return c != nullptr && c->owner != nullptr && c->owner->dataChanged();
}

int ZELParser::file_check() const { return maker_ && maker_->fileStream ? 0 : 101; }

void ZELParser::setRecords(unsigned n) {
  CacheEventController* c = maker_ ? maker_->controller : nullptr;
  if (c == nullptr) return;
  c->currentRecord = n;
  c->loadedRecord = n;
  if (n != 0) c->lastRecord = n;
}

int ZELParser::read_zel_file(unsigned record, char** message, int flag) {
  *message = nullptr;
  CacheEventController* c = maker_ ? maker_->controller : nullptr;
  if (flag <= 0 && c && c->loadedRecord >= 0 && (record == c->loadedRecord || record == 0)) {
    c->currentRecord = record;
    return 0;
  }
  EPARSE_TYPE mode = 0;
  if (record > 0) {
    if (maker_) maker_->clearCache(1, false);
    recordEmptied_ = maker_ != nullptr;
    mode = flag == 1 ? 1 : 2;
    heldAgain_ = flag == 2 && c != nullptr && record == c->loadedRecord;
  }
  return read_zel_spec(mode, record, nullptr, message) == 0 ? 0 : -1;
}

int ZELParser::read_zel_file(const char* label, char** message, int flag) {
  *message = nullptr;
  if (flag == 0 && maker_ && maker_->fileStream) {
    unsigned record = 0, line = 0;
    std::int64_t offset = 0;
    if (!maker_->fileStream->getRecInfo(label, &record, &line, &offset)) return -1;
    if (CacheEventController* c = maker_->controller) {
      c->labelCacheValid = 1;
      c->cachedRecord = record;
      c->cachedStartLine = line;
      c->cachedOffset = offset;
      if (c->loadedRecord >= 0 && (record == c->loadedRecord || record == 0)) {
        c->currentRecord = record;
        return 0;
      }
    }
  }
  if (maker_) maker_->clearCache(1, false);
  recordEmptied_ = maker_ != nullptr;
  return read_zel_spec(flag == 0 ? 2 : 1, 0, label, message) == 0 ? 0 : -1;
}

int ZELParser::read_zel_file(AbstractReadZELRecord* strategy, char** message) {
  *message = nullptr;
  if (strategy == nullptr) return -1;
  strategy_ = strategy;
  return read_zel_spec(3, 0, nullptr, message) == 0 ? 0 : -1;
}

int ZELParser::read_zel_file(EPARSE_TYPE mode, char** message) {
  *message = nullptr;
  return read_zel_spec(mode, 0, nullptr, message) == 0 ? 0 : -1;
}

bool ZELParser::parseBinaryRecord(BinaryFileInfo& info, std::string& message, std::string& why, bool fromDataFile) {
  BinaryInput input;
  why.clear();
  if (maker_ == nullptr) return false;
  errno = 0;
  std::string block;
  const bool held = fromDataFile && maker_->fileStream != nullptr && info.record != 0 && info.end > info.position;
  // The block's bytes as the open kept them where they serve, else read from the file.
  std::string_view bytes;
  if (held) {
    const char* kept = maker_->fileStream->keptDataBytes(info.position, info.end, !heldAgain_);
    if (kept == nullptr && !maker_->fileStream->readDataBytes(info.position, info.end, block, !heldAgain_)) {
      why = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    bytes = kept != nullptr ? std::string_view(kept, static_cast<std::size_t>(info.end - info.position)) : block;
  }
  fzel_clear_noted_failure();
  maker_->beginParseUnconditional();
  // A block held in memory is decoded in place; only one that does not begin with its key (the
  // stream read finds a shifted one) is read through a stream over its bytes.
  bool inPlace = false;
  bool read = held && maker_->operation != nullptr && maker_->operation->readBinaryHeld(bytes, inPlace);
  if (!inPlace) {
    if (held && block.empty()) block.assign(bytes);
    if (held ? input.openBlock(block, info.position) == nullptr
             : input.open(info.file, info.end > info.position ? info.end - info.position : 0) == nullptr) {
      why = std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    read = input.readBinaryRecord(info, maker_->fileStream, maker_->operation);
  }
  if (read && !maker_->endParseUnconditional(message)) message += "\n";
  if (!read) {
    // A block that reads short or wrong without a failed call is damaged (or cut short).
    const int error = input.failedCall() != 0 ? input.failedCall() : fzel_noted_failure();
    why = error != 0 ? std::strerror(error) : "the file is damaged";
  }
  return read;
}

namespace {

// "binary read error." for a binary record that could not be read, with the reason of a failed call.
std::string binary_read_error(const char* file, const std::string& why) {
  return futl_file_message(file, "binary read error." + (why.empty() ? std::string() : " " + why) + "\n");
}

}  // namespace

int ZELParser::read_zel_spec(EPARSE_TYPE mode, unsigned record, const char* label, char** message) {
  // Told once: the mark holds for this read alone.
  const bool emptied = recordEmptied_;
  recordEmptied_ = false;
  if (maker_ == nullptr || maker_->fileStream == nullptr) return 101;
  FileStreamManager* stream = maker_->fileStream;
  *message = nullptr;
  std::string text;
  unsigned requested = label ? 999u : record;
  unsigned toRead = record;
  std::string editedPath;
  std::string labelText = label ? label : "";
  std::string recordBytes;  // a record read on its own: its text, read whole
  position_.bytes = nullptr;
  bool haveLabel = label != nullptr;

  // Step 3: a file with edits reads an edited record from its temporary copy.
  CacheRecordOperation* edits = stream->getRecordOperation();
  CacheRecordWork* work = edits ? edits->work.get() : nullptr;
  const bool edited = edits && (edits->common || (work && work->isChanged()));
  if (mode == 2 && edited) {
    if (haveLabel) {
      unsigned position = 0;
      const bool found = work && work->findRecordFromLabel(label, position);
      if (found) {
        const unsigned p = position + 1;
        const char* path = work->isEditedRecord(position) ? work->getEditedRecordFilePath(position) : nullptr;
        if (path && path[0]) {
          requested = toRead = p;
          editedPath = path;
        } else if (work->getStatus(position) == 'O') {
          requested = p;
          toRead = static_cast<unsigned>(work->getOriginalRecord(position) + 1);
          haveLabel = false;
        }
      }
    } else if (record == 0) {
      const char* path = edits->common ? edits->common->getFile() : nullptr;
      if (path && path[0]) editedPath = path;
    } else if (work) {
      const unsigned position = record - 1;
      const char* path = work->isEditedRecord(position) ? work->getEditedRecordFilePath(position) : nullptr;
      if (path && path[0]) {
        editedPath = path;
      } else if (work->getStatus(position) != 'O') {
        // An inserted record without a file yet is an empty record.
        setRecords(record);
        *message = heap_copy("");
        return 0;
      } else {
        toRead = static_cast<unsigned>(work->getOriginalRecord(position) + 1);
      }
    }
  }

  bool parseTemp = false;
  if (!editedPath.empty()) {
    // Step 4.
    if (!FileStreamManager::exfile(editedPath.c_str())) {
      // The copy is gone: an original record is read from its place in the data file, a record that
      // exists only as an edit is empty.
      editedPath.clear();
      const unsigned position = toRead > 0 ? toRead - 1 : 0;
      if (toRead > 0 && work) {
        if (work->getStatus(position) != 'O') {
          setRecords(requested);
          *message = heap_copy("");
          return 0;
        }
        toRead = static_cast<unsigned>(work->getOriginalRecord(position) + 1);
      }
    } else if (stream->isBinaryRecord(toRead)) {
      BinaryFileInfo info{editedPath.c_str(), toRead, 0};
      std::string why;
      if (!parseBinaryRecord(info, text, why)) {
        *message = heap_copy(binary_read_error(editedPath.c_str(), why));
        return 4;
      }
      setRecords(requested);
      return 0;
    } else {
      mode = 6;
      if (!stream->openTempFile(editedPath.c_str(), 12)) {
        *message = heap_copy(futl_file_message(editedPath.c_str(), "Can not open."));
        return 2;
      }
      parseTemp = true;
    }
  }

  if (!parseTemp) {
    // Step 5. A file whose time or size changed is read again from its start, which empties the caches.
    // While they hold unsaved changes it is not: a file of the same size (touched, copied by a
    // backup tool) is read by the index held; another text is refused, the changes kept.
    const bool moved = stream->changedOnDisk();
    const bool held = moved && holdsUnsavedChanges();
    if (held && stream->sizeChanged()) {
      *message = heap_copy(futl_file_message(stream->getUserFile(), kNotReadOverEdits));
      return 2;
    }
    if (moved && !held) {
      stream->setFileTime();
      maker_->reloadClear(record);
      // A file another process appended to is indexed as the open indexes it, which goes on from
      // where the index of the part kept as it was ends, and so is one this process saved with its
      // index held moved to it; any other change is read again whole.
      if (mode != 0 || record != 0 || haveLabel || (!stream->appendedKept() && !stream->holdsShiftedIndex())) {
        mode = 1;
      }
    } else if (mode == 1) {
      // A reload reads the definitions again: they must not land on top of the ones already held.
      maker_->reloadClear(record);
    } else if (mode == 2) {
      bool found;
      if (haveLabel) {
        unsigned n = 0;
        found = stream->getRecInfo(labelText.c_str(), &n, &position_.line, &position_.offset);
        // The record found for the label is the one now loaded (not a placeholder number).
        if (found) requested = toRead = n;
      } else {
        found = stream->getRecInfo(toRead, &position_.line, &position_.offset);
      }
      position_.end = found ? stream->recordEnd(toRead) : -1;
      if (!found) {
        *message = heap_copy(futl_file_message(stream->getUserFile(), "Step designation error.\n"));
        return 5;
      }
      if (stream->isBinaryRecord(toRead)) {
        BinaryFileInfo info{stream->getFile(), toRead, position_.offset, position_.end};
        std::string why;
        if (!parseBinaryRecord(info, text, why, true)) {
          *message = heap_copy(binary_read_error(stream->getUserFile(), why));
          return 4;
        }
        setRecords(requested);
        return 0;
      }
      // A record of plain lines is read from its bytes alone, in one read; any other goes on to the
      // full parse below.
      position_.bytes = nullptr;
      if (ZELPlainRecord::enabled && position_.end > position_.offset) {
        // The record's bytes as the open kept them where they serve, else read from the file.
        const char* kept = stream->keptDataBytes(position_.offset, position_.end, !heldAgain_);
        if (kept == nullptr && !stream->readDataBytes(position_.offset, position_.end, recordBytes, !heldAgain_)) {
          // A record that can not be read is the file's failure, as the full parse tells it.
          const int error = errno != 0 ? errno : EIO;
          *message = heap_copy(futl_file_message(stream->getUserFile(), std::strerror(error)));
          errno = error;
          return 101;
        }
        const std::string_view bytes =
            kept != nullptr ? std::string_view(kept, static_cast<std::size_t>(position_.end - position_.offset))
                            : std::string_view(recordBytes);
        if (ZELPlainRecord::read(maker_, bytes, emptied)) {
          setRecords(requested);
          *message = heap_copy("");
          return 0;
        }
        // The full parse takes the bytes read: the record is read from the file once.
        if (kept != nullptr) recordBytes.assign(bytes);
        position_.bytes = &recordBytes;
      }
    }
    // Step 6.
    if (!stream->holdsDataFile() && fcache_directory(stream->getFile()) > 0) {
      *message = heap_copy(std::string("data file is a directory:") + stream->getFile() + ".\n");
      return 2;
    }
    errno = 0;
    // A record read on its own is placed by the lexer: the kept stream is not rewound first.
    if (!stream->openFile(nullptr, 12, mode != 2)) {
      *message = heap_copy(futl_file_message(stream->getUserFile(), "Can not open."));
      return 2;
    }
    // A file that exists but fails to open (no descriptor left, no permission) would read as empty.
    if (!stream->good()) {
      const int error = errno != 0 ? errno : EIO;
      stream->closeFile();
      *message = heap_copy(futl_file_message(stream->getUserFile(), std::string("Can not open. ") + std::strerror(error)));
      fzel_note_failure(error);
      errno = error;
      return 2;
    }
  }

  // Step 7.
  int result = 0;
  {
    zelParserClass parser(maker_, mode);
    std::vector<char> labelBuffer(labelText.begin(), labelText.end());
    labelBuffer.push_back('\0');
    int setup = 0;
    const char* failure = nullptr;
    switch (mode) {
      case 0:
      case 1:
        setup = haveLabel ? parser.setOptions(labelBuffer.data(), nullptr) : parser.setOptions(toRead, nullptr);
        failure = "No needed object.";
        break;
      case 2:
        setup = parser.setOptions(toRead, &position_);
        failure = "Record number error.";
        break;
      case 3:
        parser.strategy = strategy_;
        setup = parser.setOptions(toRead, nullptr);
        failure = "Record number error.";
        break;
      case 4:
        setup = parser.setOptions(0u, nullptr);
        failure = "No needed object.";
        break;
      case 6:
        setup = parser.setOptions(toRead, nullptr);
        failure = "Record number error.";
        break;
      default:
        stream->closeFile();
        return 101;
    }
    if (setup != 0) {
      // A record start that could not be read is the file's failure, not a wrong record number.
      const std::string why = parser.lexer->readFailure.empty() ? std::string(failure) : parser.lexer->readFailure;
      *message = heap_copy(futl_file_message(parseTemp ? editedPath.c_str() : stream->getUserFile(), why.c_str()));
      stream->closeFile();
      return 101;
    }
    if (mode == 6) {
      parser.lexer->setRecordNumber(static_cast<int>(toRead) - 1);
    } else {
      parser.header->createHeaderInAttr();
      if (maker_->unitInterface) maker_->unitInterface->parseStartUnit();
    }

    // Step 8.
    ParserErrorCache& errors = parser.errors;
    int parsed = 1;
    try {
      parsed = parser.yyparse();
    } catch (const ScannerFailure& scanFailure) {
      // A file that cannot be read ends the parse with its name, never the process: an include that
      // did not open, or the file being read (the data file under its user's name, not a scratch copy).
      const char* file = parser.lexer->get_curfile();
      if (!parser.lexer->failedInclude.empty()) {
        file = parser.lexer->failedInclude.c_str();
      } else if (file == nullptr || file == parser.lexer->get_file()) {
        file = parseTemp ? editedPath.c_str() : stream->getUserFile();
      }
      errors.setError(2, futl_file_message(file, scanFailure.what()) + "\n");
    }
    bool finalCheck = true;
    if (parsed == 0) {
      if ((mode == 0 || mode == 1 || mode == 3) && maker_->unitInterface) {
        // The unit service names each missing data-file value in the read's own message.
        if (!maker_->unitInterface->parseEndUnit(text)) text += "Unit conversion service cannot be offered.\n";
      }
      unsigned n = requested;
      if (mode == 0 || mode == 1) {
        std::int64_t end = 0;
        try {
          end = parser.getLastPosition();
        } catch (const ScannerFailure& seekFailure) {
          *message = heap_copy(futl_file_message(stream->getUserFile(), seekFailure.what()));
          stream->closeFile();
          return 2;
        }
        stream->endOffset = end;
        stream->endLine = static_cast<unsigned>(parser.searchLine > 0 ? parser.searchLine : parser.getLine());
        n = parser.lexer->recordArg();
        stream->incompleteTailChecked = false;
        // Text after the common part of a file without records (the record index refuses it after records).
        if (const int line = n == 0 ? parser.lexer->commonTailRefusedLine() : 0; line > 0) {
          *message = heap_copy(futl_file_message(stream->getUserFile(), "line " + std::to_string(line) + ": " +
                                                                            zel_text_after_common_refusal + ".\n"));
          stream->closeFile();
          return 2;
        }
        // Text before the first record or the binary part, between records or after the last one, in
        // a file read again whole: refused as the open's record index refuses it.
        const char* why = nullptr;
        if (const int line = passedOverLine(*parser.lexer, true, why); line > 0) {
          parser.yyyyAddError(("line " + std::to_string(line) + ": " + why).c_str());
          *message = heap_copy(text + errors.getMessage(""));
          stream->closeFile();
          return errors.lastError() != 0 ? errors.lastError() : 4;
        }
        if (mode == 1) {
          // A re-read from the start finds a record cut short at the end as the opening read does:
          // it is left out, and the next append goes in its place.
          try {
            if (stream->dropIncompleteLastRecord())
              fzel_warn(std::string("WARNING: ") + stream->getFile() + " ends in an incomplete record; it is left out.");
            stream->incompleteTailChecked = true;
          } catch (const FileCallFailure& readFailure) {
            *message = heap_copy(futl_file_message(stream->getUserFile(), readFailure.what()));
            errno = readFailure.error;
            stream->closeFile();
            return 2;
          } catch (const TextRefusal& refusal) {
            *message = heap_copy(futl_file_message(stream->getUserFile(), refusal.what()));
            stream->closeFile();
            return 2;
          }
        }
      }
      // A conversion refuses the text between the parts of the file as the open does (a record cut
      // short after the last one is refused on its own).
      const char* why = nullptr;
      if (const int line = mode == 3 ? passedOverLine(*parser.lexer, false, why) : 0; line > 0) {
        parser.yyyyAddError(("line " + std::to_string(line) + ": " + why).c_str());
        *message = heap_copy(text + errors.getMessage(""));
        stream->closeFile();
        return errors.lastError() != 0 ? errors.lastError() : 4;
      }
      setRecords(n);
    } else if (parsed > 0) {
      text += errors.getMessage("");
      result = errors.lastError();
      if (errors.size() == 0) {
        result = 4;
        text += "\n" + futl_file_message(parseTemp ? editedPath.c_str() : stream->getUserFile(),
                                          "An unrecognized error occurred in the ZEL file.\n");
      }
      setRecords(parser.lexer->recordArg());
      finalCheck = false;
    }
    if (finalCheck) {
      // Step 9.
      if (errors.status() != 0) {
        text += errors.getMessage("");
        result = 50;
      } else {
        result = 0;
        if (errors.size() > 0) text += errors.getMessage("");
      }
    }
  }
  // Steps 10 and 11.
  *message = silentSuccess && result == 0 && text.empty() ? nullptr : heap_copy(text);
  stream->closeFile();
  return result;
}
