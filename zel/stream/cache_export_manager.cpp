// Export manager: current record to a file or its temporary record file, quick append, whole-file
// save with replacement of the data file, and the record pieces of the merge.
#include "zel/stream/cache_export_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "zel/binary/binary_output.h"
#include "zel/binary/binary_write.h"
#include "zel/define/data_attr.h"
#include "zel/define/define_table.h"
#include "zel/manager/cache_manager.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/stream/cache_output.h"
#include "zel/stream/divided_records.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/text_zel_output.h"
#include "zel/util/file_utility.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/checked_io.h"
#include "zel/util/durable_file.h"
#include "zel/util/huge_file.h"
#include "zel/util/string_helpers.h"

namespace {
// Copies move records of millions of values: large blocks keep the reads and writes few.
constexpr std::size_t kBlock = 1 << 18;
constexpr const char kNoTemporary[] = "No permission to write in or no temporary directory.\n";

bool isLineBreak(int c) { return c == '\n' || c == '\r'; }

// Whether the output written so far ends in three line breaks, where a part joined to it drops its
// leading one; `last` is the output's last byte (when it has one). -1 (errno set) when the output's
// end can not be read: the size says the bytes are there. The output is left at its end.
int endsInThreeBreaks(std::FILE* out, off_t& size, char& last) {
  if (std::fflush(out) != 0 || fzel_fseek(out, 0, SEEK_END) != 0) return -1;
  size = fzel_ftell(out);
  if (size < 0) return -1;
  if (size <= 2) {
    if (size > 0 && pread(fileno(out), &last, 1, size - 1) != 1) {
      if (errno == 0) errno = EIO;
      return -1;
    }
    return 0;
  }
  char tail[3];
  if (fzel_fseek(out, size - 3, SEEK_SET) != 0) return -1;
  if (fzel_fread(tail, 3, out) != 3) {
    if (!fzel_ferror(out)) errno = EIO;
    return -1;
  }
  if (fzel_fseek(out, 0, SEEK_END) != 0) return -1;
  last = tail[2];
  return isLineBreak(tail[0]) && isLineBreak(tail[1]) && isLineBreak(tail[2]) ? 1 : 0;
}

bool writeAll(std::FILE* out, const char* data, std::size_t n) { return std::fwrite(data, 1, n, out) == n; }

// Creates name exclusively with owner-only access; false when it exists or cannot be made.
bool createExclusive(const std::string& name) {
  const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

bool fcmgr_write_replacing(const char* named, const std::function<bool(const char*)>& write, bool& synced,
                           bool writerSyncs) {
  synced = false;
  if (named == nullptr) return false;
  // Through a link the new file replaces the link's target, beside which it is written.
  const std::string real = fzel_link_target(named);
  const char* target = real.c_str();
  std::string temporary;
  if (!fzel_create_scratch_file(target, temporary)) return false;
  if (!write(temporary.c_str())) {
    fzel_scratch_remove(temporary);
    return false;
  }
  struct stat info {};
  if (stat(target, &info) == 0) {
    chmod(temporary.c_str(), info.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
  }
  const bool replaced = writerSyncs ? fzel_replace_synced_file(temporary.c_str(), target, synced)
                                    : fzel_replace_file(temporary.c_str(), target, synced);
  fzel_scratch_forget(temporary);
  return replaced;
}

namespace {
// Whether the files at a and b hold the same bytes (or are one file).
bool sameContents(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  if (sa.st_size != sb.st_size) return false;
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = fa != nullptr ? std::fopen(b.c_str(), "rb") : nullptr;
  bool same = fa != nullptr && fb != nullptr;
  char ba[8192], bb[8192];
  while (same) {
    const std::size_t na = std::fread(ba, 1, sizeof ba, fa);
    const std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::memcmp(ba, bb, na) == 0 && !std::ferror(fa) && !std::ferror(fb);
    if (na == 0) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

// The first include the copy would read other than the data file reads it: the copy's file and the
// data file's (the data file's "" when the copy reads more files); false when they read the same.
bool includesDiffer(const std::vector<std::string>& original, const std::vector<std::string>& copy,
                    std::string& copyFile, std::string& originalFile) {
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (i >= original.size() || !sameContents(original[i], copy[i])) {
      copyFile = copy[i];
      originalFile = i < original.size() ? original[i] : "";
      return true;
    }
  }
  return false;
}

// A new data file that would not read replaces nothing: the save is refused, naming the file and
// the reader's reason. Only a merge that dropped old text outside whole records, or a copy into
// another folder (its includes are looked up there), can spoil a file that read, so only such a new
// file is read through. A copy whose includes (given those the data file read) would read other
// files than the data file's is refused too: it would not read what the data file reads.
bool newFileReads(bool commonEdited, const char* temporary, const char* target,
                  const std::vector<std::string>* includes = nullptr, const FileStreamManager* indexFrom = nullptr,
                  const RecordIndexShift* shift = nullptr) {
  std::string why;
  std::vector<std::string> read;
  if (commonEdited && fcmgr_file_reads(temporary, &why, includes != nullptr ? &read : nullptr, indexFrom, shift)) {
    std::string copyFile, originalFile;
    if (includes == nullptr || !includesDiffer(*includes, read, copyFile, originalFile)) return true;
    std::fprintf(stderr, "%s\n",
                 futl_file_message(target, "the copy would read its include " + copyFile +
                                               (originalFile.empty() ? "" : " in place of " + originalFile) +
                                               "; the file is left as it was.")
                     .c_str());
    errno = EINVAL;
    return false;
  }
  if (!commonEdited) return true;
  // A failed read of the new file fails the save with its reason; text that does not parse is named.
  if (errno != 0) return false;
  // The reader named the scratch file, which the user never sees.
  for (std::size_t at; (at = why.find(temporary)) != std::string::npos;) why.replace(at, std::strlen(temporary), target);
  std::fprintf(stderr, "%s\n",
               futl_file_message(target, "the saved text would not read (" + why + "); the file is left as it was.")
                   .c_str());
  // The caller tells the refusal from a save that went through by errno too.
  errno = EINVAL;
  return false;
}

// True when the copy at target lies in another folder than the data file and the data file
// includes files: a relative include would be looked up beside the copy.
bool includesMove(const FileStreamManager& fsm, const char* target) {
  if (fsm.sizeIncludeFile() == 0) return false;
  std::string absolute, dataDir, targetDir, name;
  futl_string_abspath(absolute, target);
  FileStreamManager::splitpath(fsm.getFile(), dataDir, name);
  FileStreamManager::splitpath(absolute.c_str(), targetDir, name);
  return FileStreamManager::pathCompare(dataDir.c_str(), targetDir.c_str()) != 0;
}
}  // namespace

// ---- CacheExportRecord ----

CacheEditedRecord* CacheExportRecord::getNextEdited() {
  if (edited_ == nullptr || editedCursor_ >= static_cast<int>(edited_->size())) return nullptr;
  return (*edited_)[static_cast<std::size_t>(editedCursor_++)];
}

CacheEditedRecord* CacheExportRecord::getPreviousEdited() {
  if (edited_ == nullptr || edited_->empty()) return nullptr;
  const int i = editedCursor_ > 0 ? editedCursor_ - 1 : 0;
  editedCursor_ = i + 1;
  return (*edited_)[static_cast<std::size_t>(i)];
}

CacheEditedRecord* CacheExportRecord::getAppend(int i) {
  if (appended_ == nullptr || i < 0 || i >= static_cast<int>(appended_->size())) return nullptr;
  return (*appended_)[static_cast<std::size_t>(i)];
}

CacheEditedRecord* CacheExportRecord::getNextAppend() {
  if (appended_ == nullptr || appendCursor_ >= static_cast<int>(appended_->size())) return nullptr;
  return (*appended_)[static_cast<std::size_t>(appendCursor_++)];
}

// ---- helpers ----

unsigned CacheExportManager::currentRecord() const { return events_ != nullptr ? events_->currentRecord : 0u; }

bool CacheExportManager::attributesEdited() const {
  if (attrs_ == nullptr) return false;
  for (const auto& entry : attrs_->sets) {
    if (entry.second && entry.second->edited != 0) return true;
  }
  return false;
}

bool CacheExportManager::isBinaryRecord(unsigned n) const { return fsm_->isBinaryRecord(n); }

bool CacheExportManager::needBinaryHeader(unsigned n) const {
  return isBinaryRecord(n) && (n == 0 || !isBinaryRecord(n - 1));
}

bool CacheExportManager::getNewName(unsigned n, std::string& out) {
  return fsm_->getRecordOperation()->newRecordFileName(fsm_->getFile(), n, out);
}

// ---- writing the current record ----

bool CacheExportManager::outputCurrentRecord(const char* path, short append, short kind) {
  if (path == nullptr || std::strcmp(path, fsm_->getFile()) == 0) return false;
  auto writeTo = [&](const char* file) {
    return outputCurrentRecMultiways(file, 0, append, kind, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  if (append > 0) return writeTo(path);
  // A file made of the one record replaces the old one whole.
  bool synced = false;
  return fcmgr_write_replacing(path, writeTo, synced) && synced;
}

bool CacheExportManager::outputCurrentRecMultiways(const char* path, short toTemporary, short append, short kind,
                                                   short type, short* kindOut, std::int64_t* start,
                                                   std::int64_t* end, unsigned* lines, std::string* recordFile) {
  if (kind == 0) kind = isBinaryRecord(currentRecord()) ? -1 : 1;
  if (kind >= 0) {
    if (kindOut != nullptr) *kindOut = 1;
    return outputCurrentTextRec(path, toTemporary, append, type, start, end, lines, recordFile);
  }
  if (kindOut != nullptr) *kindOut = -1;
  return outputCurrentBinaryRec(path, toTemporary, append, start, end);
}

// The file the current record goes to: the given path, or for the record's temporary file a fresh
// unregistered file. The record is registered with that file only once it has been written whole
// (finishTarget), so a failed write neither leaves an empty file standing for the record nor
// truncates the earlier temporary file that still holds its last kept edits.
bool CacheExportManager::outputTarget(const char* path, short toTemporary, std::string& target) {
  if (toTemporary != 0 && path == nullptr) {
    if (!getNewName(currentRecord(), target)) throw std::runtime_error(kNoTemporary);
    return true;
  }
  if (toTemporary != 0) {
    target = createOutputFileName(path);
    return true;
  }
  if (path == nullptr) return false;
  target = path;
  return true;
}

bool CacheExportManager::finishTarget(const char* path, short toTemporary, const std::string& target,
                                      bool written) {
  if (toTemporary == 0 || path != nullptr) return written;
  if (!written) {
    fzel_scratch_remove(target);
    return false;
  }
  const unsigned n = currentRecord();
  CacheRecordOperation* edit = fsm_->getRecordOperation();
  const bool edited = n == 0 ? edit->common != nullptr : (edit->work && edit->work->isEditedRecord(n - 1));
  const char* old = !edited ? nullptr : n == 0 ? edit->common->getFile() : edit->work->getEditedRecordFilePath(n - 1);
  const std::string previous = old != nullptr ? old : "";
  registerRecordFile(n, edited, target);
  if (!previous.empty() && previous != target) fzel_scratch_remove(previous);
  output_ = target;
  return true;
}

// Registers name as the temporary file of core record n: an unedited record becomes edited with
// its label, an edited one only has its file replaced.
void CacheExportManager::registerRecordFile(unsigned n, bool edited, const std::string& name) {
  CacheRecordOperation* edit = fsm_->getRecordOperation();
  if (n == 0) {
    edit->commonEntry()->setFile(name.c_str());
  } else if (!edited) {
    const char* found = nullptr;
    fsm_->getRecInfoExtend(n, &found);
    const NullableText label(found);
    edit->log()->setEditRecord(n - 1, label.get(), name.c_str());
  } else {
    edit->work->setEditedRecordFilePath(n - 1, name.c_str());
  }
}

bool CacheExportManager::outputCurrentTextRec(const char* path, short toTemporary, short append, short type,
                                              std::int64_t* start, std::int64_t* end, unsigned* lines,
                                              std::string* recordFile) {
  std::string target;
  if (!outputTarget(path, toTemporary, target)) return false;
  bool ok = false;
  {
    TextZelOutput text;
    if (text.open(target.c_str(), append > 0) != nullptr) {
      // A record whose offsets can not be told (a failed seek) could not be found again: its write
      // fails.
      ok = start == nullptr || (*start = text.tell()) >= 0;
      int written = 0;
      ok = ok && text.outputTextRecord(currentRecord(), nullptr, fsm_, defs_, sco_, nullptr, &written, type, recordFile);
      if (ok) {
        if (lines != nullptr) *lines = static_cast<unsigned>(written);
        ok = end == nullptr || (*end = text.tell()) >= 0;
      }
      ok = text.close() && ok;
    }
  }
  return finishTarget(path, toTemporary, target, ok);
}

bool CacheExportManager::outputCurrentBinaryRec(const char* path, short toTemporary, short append,
                                                std::int64_t* start, std::int64_t* end) {
  std::string target;
  if (!outputTarget(path, toTemporary, target)) return false;
  BinaryOutput binary;
  if (binary.open(target.c_str(), append != 0) == nullptr) return finishTarget(path, toTemporary, target, false);
  const unsigned n = currentRecord();
  std::string label;
  bool ok = true;
  if (n != 0) {
    const char* found = nullptr;
    ok = fsm_->getRecInfoExtend(n, &found);
    if (found != nullptr) label = found;
  }
  // The binary part begins before the file's first binary record.
  if (ok && toTemporary == 0 && (n == 0 || !isBinaryRecord(n - 1))) {
    ok = (append == 0 || binary.outLineEnd()) && binary.outBEGIN() && binary.outHEADER(sco_);
  }
  // As for a text record, offsets that can not be told fail the write.
  ok = ok && (start == nullptr || (*start = ftello(binary.getOutput())) >= 0);
  ok = ok && binary.outRECORD(n == 0 ? 0 : 1, n == 0 ? nullptr : label.c_str(), sco_);
  ok = ok && (end == nullptr || (*end = ftello(binary.getOutput())) >= 0);
  std::FILE* file = binary.getOutput();
  binary.resetOutput();
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  return finishTarget(path, toTemporary, target, closed && flushed && ok);
}

std::string& CacheExportManager::createOutputFileName(const char* path) {
  if (path != nullptr) {
    output_ = path;
    return output_;
  }
  const unsigned n = currentRecord();
  CacheRecordOperation* edit = fsm_->getRecordOperation();
  const bool edited = n == 0 ? edit->common != nullptr : (edit->work && edit->work->isEditedRecord(n - 1));
  if (edited) {
    const char* registered = n == 0 ? edit->common->getFile() : edit->work->getEditedRecordFilePath(n - 1);
    if (registered != nullptr) {
      output_ = registered;
      return output_;
    }
  }
  std::string name;
  if (!getNewName(n, name)) throw std::runtime_error(kNoTemporary);
  registerRecordFile(n, edited, name);
  output_ = name;
  return output_;
}

// ---- merge pieces ----

bool CacheExportManager::canWriteCommonFromCache() const { return currentRecord() == 0 && canWriteCommonPieces(); }

bool CacheExportManager::canWriteCommonPieces() const {
  // A binary file's common part in text is written as a text file's; a binary block holds it whole.
  return (!fsm_->isBinaryMode() || !fsm_->isBinaryRecord(0)) && !fsm_->isDividedRecord() &&
         !fsm_->existDividedRecord();
}

namespace {
// A writer of the common part's items that a save writes after include segment (and, with later,
// after the includes past it); every item with segment < 0.
void keepSegment(ZEL_WRITE_CLASS& writer, const FileStreamManager* fsm, int segment, bool later) {
  if (segment < 0) return;
  writer.keepFamilies([fsm, segment, later](const DefineTable* def) {
    const int at = fsm->commonSegment(def->path != nullptr ? def->path : "");
    return at == segment || (later && at > segment);
  });
}
}  // namespace

bool CacheExportManager::writesCommonPiece(int segment, bool later) {
  ZEL_WRITE_CLASS writer(fsm_, defs_, sco_);
  keepSegment(writer, fsm_, segment, later);
  return writer.writesAny(0);
}

bool CacheExportManager::writeCommonFromCache(std::FILE* out, const char* outPath, int segment, bool later) {
  if (out == nullptr || outPath == nullptr || !(segment >= 0 ? canWriteCommonPieces() : canWriteCommonFromCache()))
    return false;
  ZEL_WRITE_CLASS writer(fsm_, defs_, sco_);
  keepSegment(writer, fsm_, segment, later);
  // The part begins with a line break: where the output ends in three line breaks the join drops
  // it, which is the same as dropping the output's last one (a line feed) before the part.
  off_t size = 0;
  char last = 0;
  const int breaks = endsInThreeBreaks(out, size, last);
  if (breaks < 0) return false;
  if (breaks > 0 && (last != '\n' || ftruncate(fileno(out), size - 1) != 0)) return false;
  bool ok = false;
  {
    TextZelOutput text;
    if (text.open(outPath, true) != nullptr) {
      writer.setStream(text.getOutStream());
      ok = writer.outData(0, nullptr, nullptr, nullptr);
      ok = text.close() && ok;
    }
  }
  return ok && fzel_fseek(out, 0, SEEK_END) == 0;
}

bool CacheExportManager::copyOneTextFile(std::FILE* out, const char* source, std::int64_t* bytes, unsigned* lines,
                                         bool join, bool lineStart) {
  if (out == nullptr || source == nullptr) return false;
  std::FILE* in = fzel_fopen(source, "rb");
  if (in == nullptr) return false;
  // Every failed seek or read ends the copy: the output's position or the source's end would be
  // wrong, and the text written so far would lose its line or its closing brace.
  const auto fail = [in]() {
    const int error = errno;
    fzel_fclose(in);
    errno = error;
    return false;
  };
  bool dropLeading = false;
  if (join) {
    off_t size = 0;
    char last = 0;
    const int breaks = endsInThreeBreaks(out, size, last);
    if (breaks < 0) return fail();
    dropLeading = breaks > 0 || (lineStart && size > 0 && isLineBreak(last));
  }
  std::int64_t copied = 0;
  unsigned newlines = 0;
  bool ok = true;
  if (dropLeading) {
    for (int i = 0; i < 2; ++i) {
      const int c = fzel_fgetc(in);
      if (c == EOF) {
        if (fzel_ferror(in)) return fail();
        break;
      }
      if (!isLineBreak(c)) {
        std::ungetc(c, in);
        break;
      }
    }
  }
  std::vector<char> block(kBlock);
  char* const buffer = block.data();
  std::size_t n;
  while (ok && (n = fzel_fread(buffer, kBlock, in)) > 0) {
    ok = writeAll(out, buffer, n);
    copied += static_cast<std::int64_t>(n);
    // Lines are long (a row of a grid is one): jump from line break to line break.
    const char* const end = buffer + n;
    for (const char* p = buffer; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
      ++newlines;
    }
  }
  if (fzel_ferror(in)) return fail();
  fzel_fclose(in);
  if (bytes != nullptr) *bytes = copied;
  if (lines != nullptr) *lines = newlines;
  return ok;
}

bool CacheExportManager::copyOneBinaryFile(std::FILE* out, const char* source, std::int64_t* bytes) {
  if (out == nullptr || source == nullptr) return false;
  std::FILE* in = fzel_fopen(source, "rb");
  if (in == nullptr) return false;
  long long total = 0;
  const bool ok = binaryio::BinaryDataCopy::copyBinarySpec(out, in, -1, &total);
  fzel_fclose(in);
  if (bytes != nullptr) *bytes = total;
  return ok;
}

void CacheExportManager::outputEmptyTextRecord(std::FILE* out, const char* label) {
  std::fprintf(out, "\n\\begin{record}{\"%s\"}\n\\begin{data}\n\\end{data}\n\\end{record}\n",
               label != nullptr ? label : "");
}

bool CacheExportManager::outputDividedRecord(std::FILE* out, const char* label, const char* file,
                                             std::int64_t* bytes, unsigned* lines) {
  if (file == nullptr || out == nullptr) return false;
  const int n = std::fprintf(out, "\n\\begin{record}{\"%s\"}\n\\link{\"%s\"}\n\\end{record}\n",
                             label != nullptr ? label : "", file);
  if (n < 0) return false;
  if (bytes != nullptr) *bytes = n;
  if (lines != nullptr) *lines = 4;
  return true;
}

namespace {
// A binary output over the caller's stream that never closes it.
struct BorrowedOutput {
  explicit BorrowedOutput(std::FILE* out) { binary.setOutput(out); }
  ~BorrowedOutput() { binary.resetOutput(); }
  BinaryOutput binary;
};
}  // namespace

// The binary part in the new order: header and name table (copied, or written when the file had
// none), then every binary record up to the last original one from its old block, its temporary
// file or as an empty block, then the appended records.
bool CacheExportManager::transBinaryFile(std::FILE* out, unsigned& changed) {
  if (out == nullptr || !fsm_->isBinaryMode()) return false;
  // Without records in binary form there is no binary part: the file ends as before its first
  // binary append, and a binary part without blocks is only ever an append cut short.
  const unsigned last = fsm_->getRecordOperation()->currentCount();
  bool blocks = false;
  for (unsigned r = fsm_->getBinaryStartRecord(); r <= last && !blocks; ++r) blocks = isBinaryRecord(r);
  if (!blocks) {
    fsm_->beginBinary(-1);
    return true;
  }
  BorrowedOutput output(out);
  BinaryOutput& binary = output.binary;
  if (binary.openRead(fsm_->getFile()) == nullptr) return false;
  std::FILE* in = binary.getRead();
  if (!binary.outBEGIN()) return false;
  BinaryMoves& moves = binaryMoves_;
  moves = BinaryMoves{};
  if (fsm_->beginBinaryPosition() == -1) {
    moves.carries = false;
    fsm_->beginBinary(binary.tell());
    if (!binary.outHEADER(sco_)) return false;
  } else {
    if (!binary.seekRead(fsm_->beginBinaryPosition())) return false;
    if (!sco_->binaryCopy(out, in, nullptr, nullptr, nullptr)) return false;
    if (BinaryOutput::tell(in) != binary.tell()) {
      moves.carries = false;
      if (changed == 0) changed = 1;
    }
    if (!sco_->binaryCopy(out, in, nullptr, nullptr, nullptr)) return false;
  }
  CacheRecordOperation* edit = fsm_->getRecordOperation();
  CacheRecordWork* log = edit->work.get();
  const unsigned total = edit->currentCount();
  unsigned newStart = total + 1;
  if (log == nullptr) {
    newStart = edit->originalCount + 1;
  } else if (log->getStartNewRecord() != UINT_MAX) {
    newStart = log->getStartNewRecord() + 1;
  }
  // Copies the old block of original core record k to the output and indexes its new place.
  auto copyOriginal = [&](unsigned r, unsigned k) {
    if (k == 0) {
      const std::int64_t old = fsm_->getBinaryInitialRecPos();
      if (old < 0) return true;
      const std::int64_t now = binary.tell();
      if (!binary.seekRead(old) || !sco_->binaryCopy(out, in, nullptr, nullptr, nullptr)) return false;
      moves.initial = now;
      return true;
    }
    unsigned line = 0;
    std::int64_t offset = 0;
    if (!fsm_->getRecInfo(k, &line, &offset)) return false;
    const std::int64_t now = binary.tell();
    if (!binary.seekRead(offset) || !sco_->binaryCopy(out, in, nullptr, nullptr, nullptr)) return false;
    moves.records.emplace_back(k, now);
    if (k != r) {
      moves.carries = false;
      if (changed == 0) changed = 1;
    }
    return true;
  };
  // Original records that follow one another in the old file and in the new order are copied as
  // one run of bytes: all but the last straight from the old file, the last as a block, whose
  // length the block itself tells.
  struct Pending {
    unsigned r;
    unsigned k;
    std::int64_t offset;
  };
  std::vector<Pending> run;
  auto flushRun = [&]() {
    if (run.empty()) return true;
    const Pending end = run.back();
    if (run.size() > 1) {
      const std::int64_t now = binary.tell();
      const std::int64_t from = run.front().offset;
      if (now < 0 || !binary.seekRead(from) || !binary.extractCopy(end.offset - from)) return false;
      for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        moves.records.emplace_back(run[i].k, now + (run[i].offset - from));
        if (run[i].k != run[i].r) {
          moves.carries = false;
          if (changed == 0) changed = 1;
        }
      }
    }
    run.clear();
    return copyOriginal(end.r, end.k);
  };
  for (unsigned r = fsm_->getBinaryStartRecord(); r <= total && r < newStart; ++r) {
    if (!isBinaryRecord(r)) continue;
    int original = -1;
    bool edited = false;
    const char* file = nullptr;
    const char* label = nullptr;
    if (r == 0) {
      original = 0;
      edited = edit->common != nullptr;
      file = edited ? edit->common->getFile() : nullptr;
    } else if (log != nullptr) {
      const int k = log->getOriginalRecord(r - 1);
      original = k >= 0 ? k + 1 : -1;
      edited = log->isEditedRecord(r - 1);
      file = edited ? log->getEditedRecordFilePath(r - 1) : nullptr;
      label = log->getRecordLabel(r - 1);
    } else if (r <= edit->originalCount) {
      original = static_cast<int>(r);
    }
    if (!edited && original > 0) {
      unsigned line = 0;
      std::int64_t offset = 0;
      const unsigned k = static_cast<unsigned>(original);
      if (!fsm_->getRecInfo(k, &line, &offset)) return false;
      if (!run.empty() && (run.back().k + 1 != k || run.back().offset >= offset) && !flushRun()) return false;
      run.push_back({r, k, offset});
      continue;
    }
    if (!flushRun()) return false;
    if (edited || original < 0) {
      // A record written anew stands where the index has it only when it is the original one.
      const std::int64_t now = binary.tell();
      if (r == 0) {
        moves.initial = now;
      } else if (original == static_cast<int>(r)) {
        moves.records.emplace_back(r, now);
      } else {
        moves.carries = false;
      }
    }
    if (edited && file != nullptr) {
      // The edits live only in that file: when it cannot be copied the save fails rather than
      // putting the old block in their place.
      if (!copyOneBinaryFile(out, file, nullptr)) return false;
    } else if (edited || original < 0) {
      if (!binary.outEMPTY(r == 0 ? 0 : 1, label, sco_)) return false;
    } else if (!copyOriginal(r, static_cast<unsigned>(original))) {
      return false;
    }
  }
  if (!flushRun()) return false;
  if (newStart <= total || total != edit->originalCount) moves.carries = false;
  for (unsigned r = newStart; r <= total; ++r) {
    const char* file = log != nullptr ? log->getEditedRecordFilePath(r - 1) : nullptr;
    const char* label = log != nullptr ? log->getRecordLabel(r - 1) : nullptr;
    if (file != nullptr) {
      const std::int64_t now = binary.tell();
      if (!copyOneBinaryFile(out, file, nullptr)) return false;
      if (!fsm_->setRecInfo(r, label, 0, now, nullptr)) return false;
    } else if (!binary.outEMPTY(1, label, sco_)) {
      return false;
    }
  }
  return true;
}

bool CacheExportManager::extractOneRecord(std::FILE* out, unsigned n) {
  return isBinaryRecord(n) ? extractBinaryRecord(out, n) : extractTextRecord(out, n);
}

bool CacheExportManager::extractBinaryRecord(std::FILE* out, unsigned n) {
  if (out == nullptr) return false;
  unsigned line = 0;
  std::int64_t offset = 0;
  if (!fsm_->getRecInfo(n, &line, &offset)) return false;
  std::FILE* in = fzel_fopen(fsm_->getFile(), "rb");
  if (in == nullptr) return false;
  const bool ok = fzel_fseek(in, static_cast<off_t>(offset), SEEK_SET) == 0 &&
                  sco_->binaryCopy(out, in, nullptr, nullptr, nullptr);
  fzel_fclose(in);
  return ok;
}

bool CacheExportManager::extractTextRecord(std::FILE* out, unsigned n) {
  if (out == nullptr) return false;
  unsigned line = 0;
  std::int64_t offset = 0;
  if (!fsm_->getRecInfo(n, &line, &offset)) return false;
  if (offset < 1) {
    std::int64_t found = 0;
    if (!fcmgr_search_begin_record(fsm_->getFile(), found)) return false;
    offset = found > 0 ? found - 1 : found;
  }
  std::FILE* in = fzel_fopen(fsm_->getFile(), "rb");
  if (in == nullptr) return false;
  bool ok = fzel_fseek(in, static_cast<off_t>(offset), SEEK_SET) == 0;
  std::int64_t skipped = 0;
  int c = 0;
  while (ok && (c = fzel_fgetc(in)) != EOF) {
    ++skipped;
    if (c == '\n') break;
  }
  unsigned nextLine = 0;
  std::int64_t nextOffset = 0;
  std::vector<char> block(kBlock);
  char* const buffer = block.data();
  if (ok && fsm_->getRecInfo(n + 1, &nextLine, &nextOffset) && nextOffset > offset) {
    std::int64_t left = nextOffset - offset - skipped;
    while (ok && left > 0) {
      const std::size_t want = left < static_cast<std::int64_t>(kBlock) ? static_cast<std::size_t>(left) : kBlock;
      const std::size_t got = fzel_fread(buffer, want, in);
      if (got == 0) break;
      ok = writeAll(out, buffer, got);
      left -= static_cast<std::int64_t>(got);
    }
    while (ok && (c = fzel_fgetc(in)) != EOF) {
      ok = std::fputc(c, out) != EOF;
      if (isLineBreak(c)) break;
    }
  } else {
    std::size_t got;
    while (ok && (got = fzel_fread(buffer, kBlock, in)) > 0) ok = writeAll(out, buffer, got);
  }
  // A failed read is no end of the record.
  if (fzel_ferror(in)) ok = false;
  fzel_fclose(in);
  return ok && std::fputs("\n", out) != EOF;
}

// ---- saving ----

namespace {
// Ends the file at path with a line break where its last byte is none (fzel_end_last_line).
bool endLastLine(const char* path, bool& added) {
  std::FILE* file = fzel_fopen(path, "a+");
  if (file == nullptr) return false;
  bool ok = fzel_end_last_line(file, added);
  ok = std::fflush(file) == 0 && ok;
  // The first failure's error is the one told: a failed close after a sound flush tells its own.
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!ok) errno = error;
  return ok && closed;
}
}  // namespace

bool CacheExportManager::saveQuickCurrentRecord(const char* path) {
  quickSaveFailed_ = false;
  if (events_ != nullptr && (events_->commonChanged != 0 || events_->commonModified != 0)) return false;
  // Edited attribute sets (the header) need the whole-file save.
  if (attributesEdited()) return false;
  if (!fsm_->quickOutputAppendRecord()) return false;
  CacheRecordOperation* edit = fsm_->getRecordOperation();
  const unsigned current = currentRecord();
  if (current != edit->work->getRecordNumber()) return false;
  if (path != nullptr && FileStreamManager::pathCompare(path, fsm_->getFile()) != 0) return false;

  short kind = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  unsigned lines = 0;
  std::string recordFile;
  const std::string data = fsm_->getFile();
  IncompleteTailCut tail(fsm_);
  if (!tail.ok()) return false;
  struct stat before {};
  const bool sized = stat(data.c_str(), &before) == 0;
  // A text record begins on a line of its own, whatever the file ended with.
  bool broken = false;
  const bool text = !isBinaryRecord(current);
  // The record is on the disk before the save counts as done.
  if ((text && !endLastLine(data.c_str(), broken)) ||
      !outputCurrentRecMultiways(data.c_str(), 0, 1, 0, 2, &kind, &start, &end, &lines, &recordFile) ||
      !fzel_sync_path(data.c_str())) {
    // No half record stays behind: the file goes back to its old end.
    quickSaveFailed_ = true;
    const int error = errno;
    if (sized && truncate(data.c_str(), before.st_size) != 0) return false;
    errno = error;
    return false;
  }
  tail.keep();
  const char* found = nullptr;
  fsm_->getRecInfoExtend(current, &found);
  const NullableText label(found);
  edit->commit();
  unsigned startLine = 0;
  if (broken) ++fsm_->endLine;
  if (kind >= 0) {
    startLine = fsm_->endLine;
    fsm_->endLine += lines;
  }
  fsm_->endOffset = end;
  fsm_->setRecInfo(current, label.get(), startLine, start, recordFile.empty() ? nullptr : recordFile.c_str());
  return true;
}

namespace {
// The attribute sets marked edited; the merge clears the marks, and they are put back when the
// data file itself was not rewritten, so that a later save still writes the edits.
struct EditMarks {
  explicit EditMarks(DataAttrCache* attrs) {
    if (attrs != nullptr) attrs->getEdited(sets);
  }
  void restore() {
    for (DataAttrSet* set : sets) set->edited = 1;
  }
  std::vector<DataAttrSet*> sets;
};
}  // namespace

void CacheExportManager::commonCommitted(bool rewritten) {
  if (rewritten) fsm_->commonSaved(commonPieces);
}

bool CacheExportManager::transFile(const char* path, int& changed, bool sameFile, bool commit) {
  changed = 1;
  shifted = RecordIndexShift{};
  EditMarks marks(attrs_);
  const bool binary = fsm_->isBinaryMode();
  CacheRecordOperation* edit = fsm_->getRecordOperation();
  const bool rewritten = edit->common != nullptr;
  commonPieces = false;
  const std::string data = fsm_->getFile();
  const std::string real = fzel_link_target(data.c_str());
  if (path != nullptr) {
    int request = CACHE_OUTPUT_NAMED;
    std::string out;
    outputFilename(request, path, out);
    unsigned recordsChanged = 0;
    int edited = 0;
    bool synced = false;
    const bool moved = includesMove(*fsm_, path);
    const bool result = fcmgr_write_replacing(path, [&](const char* temporary) {
      bool common = false;
      return fcmgr_output_trans_files(temporary, path, this, sameFile, 0, binary, recordsChanged, edited, nullptr,
                                      &common) &&
             newFileReads(common || moved, temporary, path, moved ? &fsm_->includesRead() : nullptr);
    }, synced, true);
    if (result && commit) {
      takeBinaryMoves();
      commonCommitted(rewritten);
      edit->commit();
      changed = (recordsChanged != 0 || edited > 0) ? 1 : 0;
    } else {
      marks.restore();
    }
    // A file that replaced the target but whose folder could not be synced may not stay: that is
    // reported, though the edits count as saved.
    return result && synced;
  }
  if (fcache_file_access(data.c_str()) < 6) return false;
  carried = CarriedRecordIndex{};
  unsigned recordsChanged = edit->work ? static_cast<unsigned>(edit->work->sizeEditRecord()) : 0u;
  const bool attributes = attributesEdited();
  if (attributes) recordsChanged = 1;
  int edited = 0;
  // Appending in place leaves the rest of the file untouched, so edited attributes need the merge.
  const bool appendOnly = edit->isAppendOnly() && !attributes;
  bool result;
  std::string temporary;
  // Record files the new data file no longer links to: deleted once it has replaced the old one.
  std::unique_ptr<CacheDividedRecordOperation> obsolete;
  if (appendOnly) {
    changed = 0;
    result = fcmgr_output_append_files(data.c_str(), this);
    if (!result) return false;
  } else {
    // The new file is written beside the old one as a scratch entry, which a kill leaves for the
    // next process to take over; through a link, beside the link's target, which it replaces.
    if (!fzel_create_scratch_file(real.c_str(), temporary)) return false;
    if (recordsChanged == 0) changed = 0;
    bool common = false;
    result = fcmgr_output_trans_files(temporary.c_str(), data.c_str(), this, sameFile, 0, binary, recordsChanged,
                                      edited, &obsolete, &common) &&
             newFileReads(common, temporary.c_str(), fsm_->getUserFile(), nullptr, fsm_, &shifted);
    if (!result) {
      const int error = errno;
      fzel_scratch_remove(temporary);
      marks.restore();
      errno = error;
      return false;
    }
    if (recordsChanged != 0 || edited > 0) changed = 1;
  }
  if (commit) {
    bool synced = true;
    if (!appendOnly) {
      // The new file takes the old one's permission bits, then replaces it in one rename, so that
      // the data file exists, old or new, at every moment.
      struct stat info {};
      if (stat(data.c_str(), &info) == 0) chmod(temporary.c_str(), info.st_mode & 07777);
      // The merge synced the new file as it closed it.
      const bool replaced = fzel_replace_synced_file(temporary.c_str(), real.c_str(), synced);
      fzel_scratch_forget(temporary);
      if (!replaced) {
        marks.restore();
        return false;
      }
      fsm_->incompleteTail = -1;
      fsm_->blankTail = -1;
      if (obsolete) obsolete->deleteFiles();
      // The index carried over to the new file: nothing to read again.
      if (carried.record != 0) {
        takeCarriedIndex();
        changed = 0;
      }
      const bool binaryCarries = binary && binaryMoves_.carries && binaryMoves_.end >= 0;
      const std::int64_t binaryEnd = binaryMoves_.end;
      if (binaryCarries) fsm_->moveBinaryPlace(fsm_->endOffset, binaryEnd, binaryMoves_.initial);
      takeBinaryMoves();
      if (binaryCarries) {
        if (fsm_->endOffset > fsm_->beginBinaryPosition()) fsm_->endOffset = binaryEnd;
        changed = 0;
      }
      // Only the common part rewritten: the read again takes the index up moved, not scanned anew.
      if (changed != 0 && shifted.valid) fsm_->holdShiftedIndex(*fsm_, shifted);
    }
    commonCommitted(rewritten);
    edit->commit();
    if (!synced) return false;
  } else {
    if (!appendOnly) fzel_scratch_remove(temporary);
    marks.restore();
  }
  return result;
}

void CacheExportManager::takeBinaryMoves() {
  for (const auto& [record, offset] : binaryMoves_.records) {
    fsm_->changeRecInfo(record, false, false, true, nullptr, 0, offset);
  }
  if (binaryMoves_.initial != -2) fsm_->setBinaryInitialRecPos(binaryMoves_.initial);
  binaryMoves_.records.clear();
  binaryMoves_.initial = -2;
}

void CacheExportManager::takeCarriedIndex() {
  const unsigned count = fsm_->getRecordCount();
  const char* label = nullptr;
  fsm_->getRecInfoExtend(carried.record, &label);
  const NullableText kept(label);
  fsm_->changeRecInfo(carried.record, true, true, true, kept.get(), carried.line, carried.offset);
  for (unsigned n = carried.record + 1; n <= count; ++n) {
    unsigned line = 0;
    std::int64_t offset = 0;
    if (!fsm_->getRecInfo(n, &line, &offset)) continue;
    fsm_->changeRecInfo(n, false, true, true, nullptr, static_cast<unsigned>(line + carried.lineShift),
                        offset + carried.shift);
  }
  fsm_->endOffset = carried.end;
  fsm_->endLine = static_cast<unsigned>(fsm_->endLine + carried.lineShift);
  // A common-part save after this one moves the index from the scan's place: it must stand where
  // the new file has it.
  fsm_->moveTextPlace(carried.record, carried.shift, carried.lineShift);
  carried = CarriedRecordIndex{};
}

bool CacheExportManager::writeDefineFile(const char* path, bool withData) {
  if (path == nullptr) return false;
  int request = CACHE_OUTPUT_NAMED;
  std::string out;
  outputFilename(request, path, out);
  unsigned recordsChanged = 0;
  int edited = 0;
  EditMarks marks(attrs_);
  bool synced = false;
  const bool result = fcmgr_write_replacing(path, [&](const char* temporary) {
    return fcmgr_output_trans_files(temporary, path, this, false, withData ? 3 : 1, fsm_->isBinaryMode(),
                                    recordsChanged, edited);
  }, synced, true);
  marks.restore();
  return result && synced;
}

bool CacheExportManager::outputFilename(int& request, const char* name, std::string& out) {
  if (request == CACHE_OUTPUT_READY || request == CACHE_OUTPUT_BESIDE) {
    if (fcache_file_exist(name) != 1) {
      request = CACHE_OUTPUT_NOT_FOUND;
      return false;
    }
    if (!fnext_name(name, out)) return false;
    request = CACHE_OUTPUT_READY;
    return true;
  }
  if (request == CACHE_OUTPUT_NAMED) {
    out = name != nullptr ? name : "";
    request = fcache_file_exist(name) == 1 ? CACHE_OUTPUT_OVERWRITE : CACHE_OUTPUT_READY;
    return true;
  }
  return false;
}

// name + "~", "~~", ...: the first that does not exist is created exclusively with owner-only
// access, so that nobody else can slip a file or a link in under it.
bool CacheExportManager::fnext_name(const char* name, std::string& out) {
  if (name == nullptr) return false;
  std::string candidate = name;
  for (int i = 0; i < 256; ++i) {
    candidate += "~";
    if (createExclusive(candidate)) {
      out = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool CacheExportManager::fbackup_name(const char* path, std::string& out) {
  if (path == nullptr) return false;
  std::string dir;
  std::string name;
  FileStreamManager::splitpath(path, dir, name);
  name = "~" + name;
  FileStreamManager::makepath(dir.c_str(), name.c_str(), out);
  while (fcache_file_exist(out.c_str()) == 1) {
    name = "~" + name;
    FileStreamManager::makepath(dir.c_str(), name.c_str(), out);
  }
  return true;
}
