// Whole-file merge: one pass over the old text file that copies it token by token, drops what was
// replaced, inserts temporary record files, link stubs of divided records and the rewritten header
// attributes, and appends new records; plus the append-only path and the record search.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "zel/binary/binary_output.h"
#include "zel/define/data_attr.h"
#include "zel/stream/cache_export_manager.h"
#include "zel/stream/cache_output.h"
#include "zel/stream/divided_records.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/line_classifier.h"
#include "zel/util/checked_io.h"
#include "zel/util/scanner_failure.h"
#include "zel/util/durable_file.h"
#include "zel/util/string_helpers.h"

namespace {
// Whether text ends with a mark as the reader takes it: the mark's length (futl_begin_mark_length or
// futl_end_mark_length) from its backslash is all that is left.
bool endsWithMark(std::string_view text, std::size_t (*markLength)(std::string_view, std::string_view),
                  std::string_view word) {
  const std::size_t at = text.rfind('\\');
  return at != std::string_view::npos && markLength(text.substr(at), word) == text.size() - at;
}

bool endsWithBinaryMark(std::string_view text) { return endsWithMark(text, futl_begin_mark_length, "binary"); }
bool endsWithRecordEnd(std::string_view text) { return endsWithMark(text, futl_end_mark_length, "record"); }

// Comment and string flags, in the order is_ignore reads them.
struct IgnoreFlags {
  int blockComment = 0;
  int lineComment = 0;
  int apostrophe = 0;
  int quote = 0;
};

enum IgnoreKind { IGNORE_COMMENT_END = 0, IGNORE_APOSTROPHE = 2, IGNORE_QUOTE = 3, IGNORE_ANY = 9 };

}  // namespace

bool is_ignore(const int* flags, int kind, const int* current) {
  const bool comment = flags[0] != 0 || flags[1] != 0;
  if (kind == IGNORE_ANY || current == nullptr) return comment || flags[2] != 0 || flags[3] != 0;
  if (kind == IGNORE_COMMENT_END) return flags[1] != 0 || flags[2] != 0 || flags[3] != 0;
  if (kind == IGNORE_APOSTROPHE) return comment || flags[3] != 0;
  if (kind == IGNORE_QUOTE) return comment || flags[2] != 0;
  return false;
}

int WriteError(regexFlexLexer* scanner, std::FILE* input, std::FILE* output) {
  delete scanner;
  if (input != nullptr) std::fclose(input);
  if (output != nullptr) std::fclose(output);
  return 0;
}

const char* fcmgr_get_virtual_record(unsigned& i, unsigned& j, unsigned a, unsigned b,
                                     const std::vector<const char*>& list) {
  if (i < a && i < list.size()) return list[i++];
  if (j < b && j < list.size()) return list[j++];
  return nullptr;
}

namespace {

// One merge pass and its state.
class Merge {
 public:
  Merge(CacheExportManager* em, unsigned char mode, bool binaryMode)
      : em_(em), fsm_(em->getFileStream()), edit_(fsm_->getRecordOperation()), log_(edit_->work.get()),
        mode_(mode), binaryMode_(binaryMode) {}
  ~Merge() {
    delete scanner_;
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
  }

  bool run(const char* output, const char* target, bool sameFile, unsigned& recordsChanged, int& attributesEdited,
           std::unique_ptr<CacheDividedRecordOperation>* obsolete);
  bool commonEdited() const { return commonEdited_; }

 private:
  bool lineLoop();
  bool handle(int token, bool& endLoop);
  bool recordBegin(bool& endLoop);
  bool finish();
  // The binary part in the new order (CacheExportManager::transBinaryFile), then the output closed.
  bool finishBinary();
  // Whether a record of the new order is held in binary form.
  bool holdsBinaryRecords() const {
    for (unsigned r = fsm_->getBinaryStartRecord(); r <= newCount_; ++r) {
      if (em_->isBinaryRecord(r)) return true;
    }
    return false;
  }
  bool closeOutput();
  bool writeToken() {
    const std::size_t n = static_cast<std::size_t>(scanner_->length());
    if (copy_ == 0 || std::fwrite(scanner_->text(), 1, n, out_) != n) return false;
    if (n != 0) breakRun_ = 0;
    return true;
  }
  bool notIgnored() const { return !is_ignore(flagArray(), IGNORE_ANY, nullptr); }
  const int* flagArray() const {
    flagsCopy_[0] = flags_.blockComment;
    flagsCopy_[1] = flags_.lineComment;
    flagsCopy_[2] = flags_.apostrophe;
    flagsCopy_[3] = flags_.quote;
    return flagsCopy_;
  }
  bool writeHeld() {
    if (!scanner_->holding()) return true;
    const std::string held = scanner_->takeHeld();
    return !(fastCopy_ || copy_ != 0) || std::fwrite(held.data(), 1, held.size(), out_) == held.size();
  }
  void dropRestOfLine(int after) {
    copy_ = 0;
    pending_ = true;
    copyAfter_ = after;
  }
  // Status of core record r in the new order: 'O' original (k its original core number), 'I' inserted.
  char statusOf(unsigned r, unsigned& k) const;
  // The first core record from which every record to the end of the file is an original one in its
  // place, unedited and not divided, with nothing added after it; -1 when there is none.
  long long untouchedTail() const;
  // Finds where the records before the first changed one end, for copyHead: the start of the line
  // after the end mark of the record before it, when only blanks follow that mark on its line.
  void planHeadCopy();
  // Copies the records before the first changed one as they stand, once a record before them has
  // ended and the classifier is at rest between lines: nothing in them needs classing, and the
  // classifier is at rest again where they end. False when the copy fails.
  bool copyHead(LinePieceReader& pieces);
  bool writeStub(unsigned r);
  // A record's temporary file into the output; inPlace: in the place of the original record, whose
  // text began where the output stands, so that the blank line the writer puts before a record is
  // not added to what stood before it.
  bool copyTemporary(const char* file, bool inPlace = false);
  // The edited common part still to be written: its temporary file, or the cache.
  bool commonFile() const {
    return !commonWritten_ && !segmentWritten_ && edit_->common &&
           (em_->commonFromCache() || edit_->common->getFile() != nullptr);
  }
  // Writes the edited common part; in pieces, the current one (last: and all after it).
  bool copyCommon(bool last = true);
  // What is left of the edited common part, where the common part ends.
  bool finishCommon();
  bool copyCommonInPlace();
  // An include after the edited common part written in place would give its items again, over
  // the edits: the part is taken back out of the output, the text copied after it kept, and written
  // once more past the include.
  bool takeBackCommon();
  // Whether the data file's record index can carry over to the new file: a text file whose one
  // edited record is replaced in place, every other record copied as it stands.
  bool indexCarries() const;
  // Finds the replaced record's new head in the written file and notes how the index carries over
  // (CacheExportManager::carried); nothing is noted when the new text is not as expected.
  void carryIndex();
  // Whether only the common part was rewritten and every record of the data file copied after it
  // as it stood, none added, deleted or moved.
  bool onlyCommonRewritten() const;
  // Notes how the index moves to the written text file (CacheExportManager::shifted) when the
  // records' first and last bytes stand where the size of the rewritten common part puts them.
  void shiftIndex();
  // The same for a binary part whose common block was written anew and every block after it placed
  // by the copy as it stood: the blocks move by the size the common block gained.
  void shiftBinaryIndex();

  CacheExportManager* em_;
  FileStreamManager* fsm_;
  CacheRecordOperation* edit_;
  CacheRecordWork* log_;
  unsigned char mode_;
  bool binaryMode_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  regexFlexLexer* scanner_ = nullptr;
  std::unique_ptr<CacheDividedRecordOperation> plan_;
  std::unique_ptr<CacheDividedRecordOperation>* obsolete_ = nullptr;  // where the plan goes undeleted
  bool recordFileFailed_ = false;  // a divided record's file could not be written
  DataAttrSet* headerSet_ = nullptr;

  int copy_ = 1;
  bool pending_ = false;
  int copyAfter_ = 1;
  int replacing_ = 0;
  int header_ = 0;
  int record_ = 0;
  int structure_ = 0;
  int data_ = 0;
  int defLine_ = 0;
  int dataLine_ = 0;
  IgnoreFlags flags_;
  mutable int flagsCopy_[4] = {};
  unsigned recordsRead_ = 0;
  int outPos_ = 0;
  long long firstChanged_ = -1;
  long long untouchedFrom_ = -1;  // past the end of the record before it, the rest is copied as it is
  std::int64_t headTo_ = -1;  // byte offset where the records copied by copyHead end; -1 none
  unsigned headRecord_ = 0;  // the last record copied by copyHead
  long long firstNew_ = -1;
  unsigned newCount_ = 0;
  bool headerWritten_ = false;
  bool binaryReached_ = false;
  bool fastCopy_ = false;
  bool commonWritten_ = false;  // the edited common part is in the output
  // With includes in the data file's own text, the edited common part goes in pieces, each after
  // the include whose items it holds (FileStreamManager::commonSegment), an included item left to
  // its include unless put: segment_ counts the includes passed, segmentWritten_ tells that the
  // current piece is written.
  bool segmented_ = false;
  int segment_ = 0;
  bool segmentWritten_ = false;
  // Where the common part written in place of a data block begins (the output's end before it, -1
  // none) and ends, and the last bytes before it, of which the join may drop line breaks.
  off_t commonFrom_ = -1;
  off_t commonTo_ = -1;
  std::string commonJoin_;
  const char* output_ = nullptr;  // the output's path
  std::int64_t left_ = -1;  // bytes of the data file still to read; -1 all
  // The line breaks that the output ends with, counted while copied from the data file, and whether
  // the first of them left a \def or \data line open (a later one ends that line).
  int breakRun_ = 0;
  bool runOpensLine_ = false;
  bool commonEdited_ = false;  // text of the old file outside whole records was dropped or cut
  std::int64_t inputEnd_ = -1;  // the bytes of the data file read, once read to its end
};

// Cuts the output written so far back to its last keep line breaks (LF or CR LF) where it ends in
// blank lines.
bool dropTrailingBlankLines(std::FILE* out, int keep) {
  if (std::fflush(out) != 0) return false;
  off_t end = fzel_ftell(out);
  constexpr off_t kWindow = 4096;
  char tail[kWindow];
  for (bool more = true; more && end > 0;) {
    const off_t from = end > kWindow ? end - kWindow : 0;
    const std::size_t n = static_cast<std::size_t>(end - from);
    // A failed seek or read of what was written ends the save: it is no end of blank lines.
    if (fzel_fseek(out, from, SEEK_SET) != 0 || fzel_fread(tail, n, out) != n) return false;
    // The starts of the line breaks the output ends in, the last first.
    std::vector<std::size_t> breaks;
    for (std::size_t at = n; at > 0 && tail[at - 1] == '\n';) {
      at -= at >= 2 && tail[at - 2] == '\r' ? 2 : 1;
      breaks.push_back(at);
    }
    const std::size_t kept = static_cast<std::size_t>(keep);
    // A run that fills the window may go on before it: it is looked at again once cut.
    more = from > 0 && !breaks.empty() && breaks.back() == 0;
    if (breaks.size() <= kept) break;
    const off_t cut = from + static_cast<off_t>(breaks[breaks.size() - 1 - kept]);
    more = more && cut < end;
    end = cut;
  }
  return end >= 0 && ftruncate(fileno(out), end) == 0 && fzel_fseek(out, end, SEEK_SET) == 0;
}

char Merge::statusOf(unsigned r, unsigned& k) const {
  if (r == 0) {
    k = 0;
    return 'O';
  }
  if (log_ != nullptr) {
    const char status = log_->getStatus(r - 1);
    if (status == 'O') k = static_cast<unsigned>(log_->getOriginalRecord(r - 1)) + 1;
    return status;
  }
  if (r <= edit_->originalCount) {
    k = r;
    return 'O';
  }
  return 0;
}

long long Merge::untouchedTail() const {
  if (binaryMode_ || (firstNew_ != -1 && firstNew_ <= newCount_) || newCount_ == 0) return -1;
  unsigned r = newCount_;
  for (unsigned original = edit_->originalCount; r > 0 && original > 0; --r, --original) {
    unsigned k = 0;
    if (statusOf(r, k) != 'O' || k != original || (log_ != nullptr && log_->isEditedRecord(r - 1)) ||
        (plan_ && plan_->getDivideRecord(r) != nullptr))
      break;
  }
  return r < newCount_ ? static_cast<long long>(r) + 1 : -1;
}

void Merge::planHeadCopy() {
  // A rewritten header is written at the first record's head, and its data blocks are dropped where
  // they stand: that needs every token classed.
  if (binaryMode_ || headerSet_ != nullptr || fastCopy_ || firstChanged_ < 3) return;
  const unsigned first = static_cast<unsigned>(firstChanged_);
  unsigned line = 0;
  std::int64_t at = 0;  // the first changed record's place: its begin mark, or the end of the mark before
  if (!fsm_->getRecInfo(first, &line, &at) || at < 1) return;
  constexpr std::int64_t kSpan = 256;
  const std::int64_t from = std::max<std::int64_t>(0, at - kSpan);
  char text[2 * kSpan];
  const ssize_t got = pread(fileno(in_), text, sizeof text, static_cast<off_t>(from));
  const std::int64_t mark = at - from;  // the place in text
  if (got <= mark) return;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  if (futl_begin_mark_length(std::string_view(text + mark, static_cast<std::size_t>(got - mark)), "record") > 0) {
    // A begin mark with only blanks before it on its line: the copy ends at that line's start.
    std::int64_t i = mark;
    while (i > 0 && blank(text[i - 1])) --i;
    if (i == 0 || text[i - 1] != '\n') return;
    headTo_ = from + i;
  } else if (endsWithRecordEnd(std::string_view(text, static_cast<std::size_t>(mark)))) {
    // An end mark with only blanks after it on its line: the copy ends at the next line's start.
    std::int64_t i = mark;
    while (i < got && blank(text[i])) ++i;
    if (i == got || text[i] != '\n') return;
    headTo_ = from + i + 1;
  } else {
    return;
  }
  headRecord_ = first - 1;
}

bool Merge::copyHead(LinePieceReader& pieces) {
  if (recordsRead_ == 0 || recordsRead_ >= headRecord_ || record_ != 0 || copy_ == 0 || pending_ ||
      replacing_ != 0 || fastCopy_ || !notIgnored() || !scanner_->atRest()) {
    return true;
  }
  const std::int64_t end = headTo_;
  headTo_ = -1;
  const std::int64_t at = pieces.position();
  if (at < 0 || at >= end) return true;
  if (!pieces.copyTo(out_, end - at)) {
    if (pieces.error() != 0) errno = pieces.error();
    return false;
  }
  if (left_ >= 0) left_ -= end - at;
  recordsRead_ = headRecord_;
  outPos_ = static_cast<int>(headRecord_);
  // The copy ends with the line break after an end mark.
  breakRun_ = 1;
  runOpensLine_ = false;
  defLine_ = 0;
  dataLine_ = 0;
  return true;
}

bool Merge::writeStub(unsigned r) {
  CacheDivideRecordData* entry = plan_ ? plan_->getDivideRecord(r) : nullptr;
  if (entry == nullptr) return false;
  breakRun_ = 0;
  const char* label = nullptr;
  fsm_->getRecInfoExtend(r, &label);
  // A link whose record file could not be written would lose the record: the save fails at its end.
  if (!em_->outputDividedRecord(out_, label, entry->getFileName(), nullptr, nullptr) ||
      !plan_->executeFileOperation(r)) {
    recordFileFailed_ = true;
  }
  return true;
}

bool Merge::copyTemporary(const char* file, bool inPlace) {
  breakRun_ = 0;
  return em_->copyOneTextFile(out_, file, nullptr, nullptr, true, inPlace);
}

// The edited common part in the place of the old data block, so that what follows the block stays
// after it. The written part begins with the blank line that the writer puts before its data
// block: a blank line already written before the old block is that line, and is not doubled.
bool Merge::copyCommonInPlace() {
  if (segmented_ && !em_->writesCommonPiece(segment_, false)) {
    segmentWritten_ = true;
    return true;
  }
  if (std::fflush(out_) != 0) return false;
  const off_t end = fzel_ftell(out_);
  if (end < 0) return false;
  char two[2];
  commonJoin_.clear();
  if (end >= 2) {
    if (fzel_fseek(out_, end - 2, SEEK_SET) != 0 || fzel_fread(two, 2, out_) != 2) return false;
    commonJoin_.assign(two, 2);
    if (two[0] == '\n' && two[1] == '\n' && ftruncate(fileno(out_), end - 1) != 0) return false;
  }
  if (fzel_fseek(out_, 0, SEEK_END) != 0 || !copyCommon(false) || std::fflush(out_) != 0) return false;
  commonFrom_ = end;
  commonTo_ = fzel_ftell(out_);
  return commonTo_ >= 0;
}

bool Merge::takeBackCommon() {
  if (std::fflush(out_) != 0) return false;
  const off_t end = fzel_ftell(out_);
  if (end < commonTo_) return false;
  std::string after(static_cast<std::size_t>(end - commonTo_), '\0');
  if (fzel_fseek(out_, commonTo_, SEEK_SET) != 0 || fzel_fread(after.data(), after.size(), out_) != after.size())
    return false;
  // The join dropped at most two line breaks (one for the leading blank line, one where three
  // ended the output), both among the last two bytes.
  const off_t keep = commonFrom_ - static_cast<off_t>(commonJoin_.size());
  if (ftruncate(fileno(out_), keep) != 0 || fzel_fseek(out_, 0, SEEK_END) != 0) return false;
  after.insert(0, commonJoin_);
  if (std::fwrite(after.data(), 1, after.size(), out_) != after.size()) return false;
  commonWritten_ = false;
  commonFrom_ = -1;
  return true;
}

bool Merge::copyCommon(bool last) {
  if (segmented_) {
    segmentWritten_ = true;
    commonWritten_ = last;
    if (!em_->writesCommonPiece(segment_, last)) return true;
    breakRun_ = 0;
    return em_->writeCommonFromCache(out_, output_, segment_, last);
  }
  breakRun_ = 0;
  const bool copied = em_->commonFromCache() ? em_->writeCommonFromCache(out_, output_)
                                              : copyTemporary(edit_->common->getFile());
  commonWritten_ = copied;
  return copied;
}

bool Merge::finishCommon() {
  if (!segmented_) return !commonFile() || copyCommon();
  if (commonWritten_ || !edit_->common) return true;
  // Items placed past the includes met (none when the read and this pass count the same) go here.
  if (segmentWritten_) ++segment_;
  return copyCommon(true);
}

bool Merge::indexCarries() const {
  return mode_ == 0 && !binaryMode_ && !binaryReached_ && headerSet_ == nullptr && !commonEdited_ && !plan_ &&
         edit_->common == nullptr && log_ != nullptr && !log_->isRecordChanged() && log_->sizeEditRecord() == 1 &&
         log_->getLowestEditedPosition() >= 0 && newCount_ == edit_->originalCount &&
         fsm_->getRecordCount() == newCount_ && fsm_->tailToReplace() < 0 && inputEnd_ > 0 &&
         !fsm_->isDividedRecord() && !fsm_->existDividedRecord();
}

namespace {
// The bytes [from, to) of the file at path, fewer where it ends first; false when it can not be read.
bool readSpan(const char* path, std::int64_t from, std::int64_t to, std::string& out) {
  out.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, to - from)), '\0');
  std::FILE* in = fzel_fopen(path, "rb");
  if (in == nullptr) return false;
  const ssize_t got = out.empty() ? 0 : pread(fileno(in), out.data(), out.size(), static_cast<off_t>(from));
  fzel_fclose(in);
  if (got < 0) return false;
  out.resize(static_cast<std::size_t>(got));
  return true;
}

std::int64_t lineBreaks(std::string_view text, std::size_t from, std::size_t to) {
  return std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                    '\n');
}
}  // namespace

void Merge::carryIndex() {
  const unsigned r = static_cast<unsigned>(log_->getLowestEditedPosition()) + 1;
  if (log_->getEditedRecordFilePath(r - 1) == nullptr) return;
  unsigned line = 0;
  unsigned nextLine = 0;
  std::int64_t from = 0;
  std::int64_t next = inputEnd_;
  if (!fsm_->getRecInfo(r, &line, &from) || from <= 0 || (r < newCount_ && !fsm_->getRecInfo(r + 1, &nextLine, &next)) ||
      next <= from || next > inputEnd_) {
    return;
  }
  struct stat info {};
  if (stat(output_, &info) != 0) return;
  // Before the record the new file is the old one; after it, the old one's tail as it stood.
  const std::int64_t size = static_cast<std::int64_t>(info.st_size);
  const std::int64_t shift = size - inputEnd_;
  const std::int64_t newNext = next + shift;
  constexpr std::string_view kBegin = "\\begin{record}";
  std::string now;
  std::string before;
  if (newNext <= from || !readSpan(output_, from, newNext + static_cast<std::int64_t>(kBegin.size()), now) ||
      !readSpan(fsm_->getFile(), from, next, before)) {
    return;
  }
  // The record written in place of the old one: blank lines, then its head.
  std::size_t head = 0;
  while (head < now.size() && std::strchr(" \t\r\n", now[head]) != nullptr) ++head;
  const std::size_t length = static_cast<std::size_t>(newNext - from);
  if (head >= length || now.compare(head, kBegin.size(), kBegin) != 0) return;
  if (r < newCount_ && now.compare(length, kBegin.size(), kBegin) != 0) return;
  if (r == newCount_ && now.size() != length) return;
  CarriedRecordIndex& carried = em_->carried;
  carried.record = r;
  carried.offset = from + static_cast<std::int64_t>(head);
  carried.line = static_cast<unsigned>(line + lineBreaks(now, 0, head));
  carried.shift = shift;
  carried.lineShift = lineBreaks(now, 0, length) - lineBreaks(before, 0, before.size());
  carried.end = size;
}

bool Merge::onlyCommonRewritten() const {
  return mode_ == 0 && headerSet_ == nullptr && !plan_ && edit_->common != nullptr &&
         (log_ == nullptr || (!log_->isEdited() && !log_->isRecordChanged() && log_->sizeEditRecord() == 0)) &&
         newCount_ > 0 && newCount_ == edit_->originalCount && fsm_->getRecordCount() == newCount_ &&
         fsm_->tailToReplace() < 0 && !fsm_->isDividedRecord() && !fsm_->existDividedRecord();
}

void Merge::shiftIndex() {
  unsigned line = 0;
  std::int64_t first = 0;
  struct stat info {};
  if (binaryMode_ || binaryReached_ || inputEnd_ <= 0 || !onlyCommonRewritten() ||
      !fsm_->getRecInfo(1, &line, &first) || first <= 0 || first >= inputEnd_ || stat(output_, &info) != 0) {
    return;
  }
  const std::int64_t shift = static_cast<std::int64_t>(info.st_size) - inputEnd_;
  if (first + shift <= 0) return;
  // The data file's bytes as the open kept them where they serve, else read from it.
  const auto readData = [this](std::int64_t from, std::int64_t to, std::string& out) {
    if (const char* kept = fsm_->keptDataBytes(from, to)) {
      out.assign(kept, static_cast<std::size_t>(to - from));
      return true;
    }
    return readSpan(fsm_->getFile(), from, to, out);
  };
  std::string before;
  std::string now;
  if (!readData(0, first, before) || !readSpan(output_, 0, first + shift, now) ||
      static_cast<std::int64_t>(before.size()) != first || static_cast<std::int64_t>(now.size()) != first + shift) {
    return;
  }
  const std::int64_t lineShift = lineBreaks(now, 0, now.size()) - lineBreaks(before, 0, before.size());
  // The records were copied from the data file as bytes: where their first and last bytes stand in
  // both files tells that the copy put them after the new common part.
  constexpr std::int64_t kSpan = 4096;
  for (const std::int64_t at : {first, std::max(first, inputEnd_ - kSpan)}) {
    const std::int64_t to = std::min(at + kSpan, inputEnd_);
    if (!readData(at, to, before) || !readSpan(output_, at + shift, to + shift, now) ||
        before.empty() || before != now) {
      return;
    }
  }
  em_->shifted = RecordIndexShift{true, false, shift, lineShift};
}

void Merge::shiftBinaryIndex() {
  unsigned line = 0;
  std::int64_t first = 0;
  struct stat before {};
  struct stat now {};
  if (commonEdited_ || fsm_->incompleteTail >= 0 || fsm_->getBinaryStartRecord() > 1 || !em_->isBinaryRecord(0) ||
      !onlyCommonRewritten() || !fsm_->getRecInfo(1, &line, &first) || stat(fsm_->getFile(), &before) != 0 ||
      stat(output_, &now) != 0) {
    return;
  }
  const auto& placed = em_->binaryMoves().records;
  const auto one = std::find_if(placed.begin(), placed.end(), [](const auto& moved) { return moved.first == 1; });
  if (one == placed.end()) return;
  const std::int64_t shift = one->second - first;
  if (static_cast<std::int64_t>(now.st_size) - shift != static_cast<std::int64_t>(before.st_size)) return;
  em_->shifted = RecordIndexShift{true, true, shift, 0};
}

bool Merge::run(const char* output, const char* target, bool sameFile, unsigned& recordsChanged,
                int& attributesEdited, std::unique_ptr<CacheDividedRecordOperation>* obsolete) {
  obsolete_ = obsolete;
  const char* dataPath = fsm_->getFile();
  if (output == nullptr || dataPath[0] == 0) return false;
  out_ = fzel_fopen(output, "w+");
  if (out_ == nullptr) return false;
  output_ = output;
  in_ = fzel_fopen(dataPath, "r");
  if (in_ == nullptr) return false;
  // A record cut short at the end of the data file is left out of the new file.
  left_ = fsm_->tailToReplace();

  attributesEdited = 0;
  DataAttrCache* attrs = em_->getAttrCache();
  if (attrs != nullptr) {
    std::vector<DataAttrSet*> edited;
    if (attrs->getEdited(edited) > 0) {
      for (DataAttrSet* set : edited) {
        if (set->name == "header") headerSet_ = set;
      }
      attrs->clearEdited();
      attributesEdited = 1;
    }
  }
  recordsChanged = 0;
  if (log_ != nullptr && (log_->isEdited() || (log_->isRecordChanged() && !log_->isAppendOnly()))) recordsChanged = 1;
  newCount_ = edit_->currentCount();

  if (mode_ == 0) {
    if (log_ != nullptr) {
      const unsigned startNew = log_->getStartNewRecord();
      firstNew_ = startNew == UINT_MAX ? -1 : static_cast<long long>(startNew) + 1;
    } else {
      firstNew_ = static_cast<long long>(edit_->originalCount) + 1;
    }
    if (edit_->common) {
      firstChanged_ = 0;
    } else if (log_ != nullptr) {
      const unsigned start = log_->getStartChangeRecord();
      firstChanged_ = start == UINT_MAX ? -1 : static_cast<long long>(start) + 1;
    } else {
      firstChanged_ = static_cast<long long>(edit_->originalCount) + 1;
    }
    if (recordsChanged == 0 && firstChanged_ == 0 && newCount_ > 0) recordsChanged = 1;
    if (attributesEdited == 0) fastCopy_ = edit_->isAppendOnly();
    plan_.reset(fsm_->makeDividedRecord(sameFile, target));
    if (plan_ && plan_->isLinkFileWithDirectory() && firstChanged_ != -1 &&
        plan_->getStartLinkFileWithDirectory() < firstChanged_) {
      firstChanged_ = plan_->getStartLinkFileWithDirectory();
    }
    // An edited common part is written before the first record: the records after it may be
    // copied as they stand too, unless a rewritten header's data blocks are to be dropped.
    if ((firstChanged_ > 0 || (firstChanged_ == 0 && headerSet_ == nullptr)) &&
        !(plan_ && plan_->isLinkFileWithDirectory()))
      untouchedFrom_ = untouchedTail();
    planHeadCopy();
  } else {
    firstChanged_ = mode_ == 1 ? 0 : -1;
    fastCopy_ = false;
  }
  commonEdited_ = mode_ != 0 || attributesEdited != 0;
  // Its temporary file, written with a record shown, holds the part whole: the pieces come from the cache.
  segmented_ = mode_ == 0 && fsm_->commonIncludes > 0 &&
               (em_->commonFromCache() || (edit_->common && em_->canWriteCommonPieces()));
  em_->commonPieces = segmented_;
  scanner_ = new regexFlexLexer(nullptr, nullptr);
  if (!lineLoop()) return false;
  return finish();
}

bool Merge::lineLoop() {
  char buffer[kLinePiece];
  LinePieceReader pieces(in_);
  for (bool more = true; more;) {
    if (headTo_ >= 0 && !copyHead(pieces)) return false;
    if (fastCopy_ && !binaryMode_) {
      // Nothing left to class: the rest of the data file is copied as it stands, in blocks, after
      // a token held back.
      if (!writeHeld()) return false;
      if (!pieces.copyTo(out_, left_)) {
        if (pieces.error() != 0) errno = pieces.error();
        return false;
      }
      break;
    }
    std::size_t n = pieces.next(buffer);
    if (n == 0 && pieces.error() != 0) break;  // a failed read is no end of the data file
    bool cut = pieces.cut();
    if (std::ferror(out_)) return false;  // the save ends at its first failed write
    if (left_ >= 0) {
      if (static_cast<std::int64_t>(n) >= left_) {
        n = static_cast<std::size_t>(left_);
        buffer[n] = 0;
        cut = false;
      }
      left_ -= static_cast<std::int64_t>(n);
    }
    // After the last piece an empty input returns the token the classifier still holds back.
    more = n > 0;
    if (binaryMode_) fastCopy_ = false;
    // A piece holding a NUL byte cannot be classified; it is ordinary text and copied as it is,
    // except the binary begin mark, whose NUL follows it: the text before the NUL is classified, so
    // that the binary part is written anew with the edited binary records.
    const std::size_t text = std::strlen(buffer);
    const bool binaryMark = binaryMode_ && text != n && endsWithBinaryMark(std::string_view(buffer, text));
    if (!binaryMark && ((fastCopy_ && !binaryMode_) || text != n)) {
      // A piece copied as it is: a token held back before it goes first.
      if (!writeHeld()) return false;
      if ((fastCopy_ || copy_ != 0) && std::fwrite(buffer, 1, n, out_) != n) return false;
      continue;
    }
    scanner_->LexerInputInitialize(buffer, cut);
    int token;
    while ((token = scanner_->yylex()) != 0) {
      bool endLoop = false;
      if (!handle(token, endLoop)) return false;
      if (endLoop) {
        scanner_->reflesh();
        return true;
      }
    }
  }
  // A failed read is no end of the data file: the save ends without replacing it.
  if (pieces.error() != 0) {
    errno = pieces.error();
    return false;
  }
  inputEnd_ = pieces.position();
  return true;
}

bool Merge::handle(int token, bool& endLoop) {
  const bool free = notIgnored();
  switch (token) {
    case LTK_HEADER_BEGIN:
      if (free) header_ = 1;
      break;
    case LTK_HEADER_END:
      if (free) {
        header_ = 0;
        if (headerSet_ != nullptr && !headerWritten_) {
          CacheOutputFormat format;
          format.outATTR(headerSet_, out_, 0, false);
          headerWritten_ = true;
        }
      }
      break;
    case LTK_RECORD_BEGIN:
      if (free) return recordBegin(endLoop);
      break;
    case LTK_RECORD_END:
      if (free) {
        record_ = 0;
        if (replacing_ != 0) {
          replacing_ = 0;
          dropRestOfLine(1);
        }
        if (firstChanged_ == -1 && (firstNew_ == -1 || firstNew_ <= outPos_)) fastCopy_ = true;
        // Past the last change the records are copied as they stand: their lines need no classing.
        if (untouchedFrom_ > 0 && outPos_ >= untouchedFrom_ && copy_ != 0 && !pending_) fastCopy_ = true;
      }
      break;
    case LTK_BCOMMENT_BEGIN:
      if (free) flags_.blockComment = 1;
      break;
    case LTK_BCOMMENT_END:
      if (!is_ignore(flagArray(), IGNORE_COMMENT_END, &flags_.blockComment)) flags_.blockComment = 0;
      break;
    case LTK_LCOMMENT:
      if (free) flags_.lineComment = 1;
      break;
    case LTK_STRUCT_BEGIN:
    case LTK_COMPONENT_BEGIN:
    case LTK_DEF_BEGIN:
      if (free) structure_ = 1;
      break;
    case LTK_STRUCT_END:
    case LTK_COMPONENT_END:
    case LTK_DEF_END:
      if (free) structure_ = 0;
      break;
    case LTK_DEF_LINE:
      if (free) defLine_ = 1;
      break;
    case LTK_DATA_BEGIN:
      if (free) {
        data_ = 1;
        // The old data block of a rewritten header, or of an edited common part, is dropped; the
        // edited common part takes its place.
        if ((header_ && headerSet_ != nullptr) || (!header_ && recordsRead_ == 0 && firstChanged_ == 0)) {
          if (!header_ && commonFile() && mode_ == 0 && !copyCommonInPlace()) return false;
          copy_ = 0;
          commonEdited_ = true;
        }
      }
      break;
    case LTK_DATA_END:
      if (free) {
        data_ = 0;
        if ((header_ && headerSet_ != nullptr) || (!header_ && recordsRead_ == 0 && firstChanged_ == 0)) {
          dropRestOfLine(1);
        }
      }
      break;
    case LTK_INCLUDE:
      if (free && segmented_ && recordsRead_ == 0 && !header_) {
        // The piece of the items given before the include goes before it.
        if (firstChanged_ == 0 && commonFile() && !copyCommon(false)) return false;
        ++segment_;
        segmentWritten_ = false;
        break;
      }
      if (free && commonWritten_ && commonFrom_ >= 0 && recordsRead_ == 0 && !takeBackCommon()) return false;
      break;
    case LTK_DATA_LINE:
      if (free) {
        dataLine_ = 1;
        if ((header_ && headerSet_ != nullptr) || (!header_ && outPos_ == 0 && firstChanged_ == 0)) {
          dropRestOfLine(1);
          commonEdited_ = true;
        }
      }
      break;
    // The classifier returns quotes only where they open or close a string or a record label.
    case LTK_APOSTROPHE: {
      const bool ignored = flags_.apostrophe == 0 ? !free
                                                  : is_ignore(flagArray(), IGNORE_APOSTROPHE, &flags_.apostrophe);
      if (!ignored) flags_.apostrophe = flags_.apostrophe == 0 ? 1 : 0;
      break;
    }
    case LTK_QUOTE: {
      const bool ignored = flags_.quote == 0 ? !free : is_ignore(flagArray(), IGNORE_QUOTE, &flags_.quote);
      if (!ignored) flags_.quote = flags_.quote == 0 ? 1 : 0;
      break;
    }
    case LTK_NEWLINE: {
      // A line break that leaves a \def or \data line open (after a line comment, or inside a string
      // or block comment) does not end the line: a drop of its rest goes on to the line's end.
      const bool lineGoesOn = scanner_->lineFormOpen();
      flags_.lineComment = 0;
      if (!lineGoesOn) {
        defLine_ = 0;
        dataLine_ = 0;
      }
      if (copy_ != 0) {
        const int run = breakRun_;
        if (!writeToken()) return false;
        breakRun_ = run + 1;
        if (run == 0) runOpensLine_ = lineGoesOn;
      }
      if (pending_ && !lineGoesOn) {
        copy_ = copyAfter_;
        pending_ = false;
      }
      return true;
    }
    case LTK_BINARY_BEGIN:
      if (binaryMode_) {
        binaryReached_ = true;
        endLoop = true;
        return true;
      }
      break;
    default:
      break;
  }
  if (copy_ != 0 && !writeToken()) return false;
  return true;
}

bool Merge::recordBegin(bool& endLoop) {
  if (headerSet_ != nullptr && !headerWritten_) {
    breakRun_ = 0;
    CacheOutputFormat format;
    format.outATTR(headerSet_, out_, 0, true);
    headerWritten_ = true;
  }
  if (mode_ == 1 || mode_ == 3) {
    endLoop = true;
    return true;
  }
  if (recordsRead_ == 0 && firstChanged_ == 0 && !finishCommon()) return false;
  replacing_ = 0;
  record_ = 1;
  ++outPos_;
  ++recordsRead_;
  if (firstChanged_ == -1 || firstChanged_ > static_cast<long long>(recordsRead_)) {
    copy_ = 1;
  } else {
    unsigned k = 0;
    const char status = statusOf(static_cast<unsigned>(outPos_), k);
    if (status == 'O') {
      if (k < recordsRead_) {
        std::fprintf(stderr, "WARNING:SKIP RECORD:[%d]\n", static_cast<int>(k));
        copy_ = 1;
      } else if (k > recordsRead_) {
        copy_ = 0;
        --outPos_;
      } else if (writeStub(static_cast<unsigned>(outPos_))) {
        copy_ = 0;
        replacing_ = 1;
      } else if (log_ != nullptr && log_->isEditedRecord(static_cast<unsigned>(outPos_) - 1) &&
                 log_->getEditedRecordFilePath(static_cast<unsigned>(outPos_) - 1) != nullptr) {
        if (!copyTemporary(log_->getEditedRecordFilePath(static_cast<unsigned>(outPos_) - 1), true)) return false;
        copy_ = 0;
        replacing_ = 1;
      } else {
        copy_ = 1;
      }
    } else {
      // Inserted records are written in order until the next original one.
      while (static_cast<unsigned>(outPos_) <= newCount_) {
        const unsigned r = static_cast<unsigned>(outPos_);
        if (statusOf(r, k) == 'O') break;
        if (!writeStub(r)) {
          const char* file = log_ != nullptr ? log_->getEditedRecordFilePath(r - 1) : nullptr;
          if (file != nullptr) {
            if (!copyTemporary(file)) return false;
          } else {
            em_->outputEmptyTextRecord(out_, log_ != nullptr ? log_->getRecordLabel(r - 1) : nullptr);
          }
        }
        ++outPos_;
      }
      if (static_cast<unsigned>(outPos_) <= newCount_) {
        const unsigned r = static_cast<unsigned>(outPos_);
        if (k == recordsRead_) {
          const char* file = log_ != nullptr && log_->isEditedRecord(r - 1) ? log_->getEditedRecordFilePath(r - 1)
                                                                             : nullptr;
          if (writeStub(r)) {
            copy_ = 0;
            replacing_ = 1;
          } else if (file != nullptr) {
            if (!copyTemporary(file, true)) return false;
            copy_ = 0;
            replacing_ = 1;
          } else {
            copy_ = 1;
          }
        } else {
          copy_ = 0;
          if (k > recordsRead_) --outPos_;
        }
      }
    }
  }
  if (static_cast<unsigned>(outPos_) > newCount_) {
    // The records from here on are deleted ones at the end of the file: the blank line that the
    // writer puts before a record goes with them, so that the file ends as after its last append
    // and the next append does not leave two blank lines. A blank line that ends a \def or \data
    // line continued by a line comment belongs to the common part and stays.
    commonEdited_ = true;
    if (!dropTrailingBlankLines(out_, breakRun_ > 0 && runOpensLine_ ? 2 : 1)) return false;
    endLoop = true;
    firstChanged_ = -1;
    firstNew_ = outPos_;
    return true;
  }
  if (copy_ != 0 && !writeToken()) return false;
  return true;
}

bool Merge::finishBinary() {
  unsigned changed = 0;
  const bool result = em_->transBinaryFile(out_, changed);
  if (!closeOutput() || !result || recordFileFailed_) return false;
  // The text before the binary part copied as it stood and every binary record in its place: the
  // index the blocks were placed by is the new file's.
  CacheExportManager::BinaryMoves& moves = em_->binaryMoves();
  struct stat info {};
  const bool lowestBinary = log_ != nullptr && log_->getLowestEditedPosition() >= 0 &&
                            static_cast<unsigned>(log_->getLowestEditedPosition()) + 1 >= fsm_->getBinaryStartRecord();
  const bool placed = moves.carries;
  moves.carries = moves.carries && mode_ == 0 && headerSet_ == nullptr && !commonEdited_ && !plan_ &&
                  edit_->common == nullptr && lowestBinary && !log_->isRecordChanged() &&
                  newCount_ == edit_->originalCount && fsm_->getRecordCount() == newCount_ &&
                  fsm_->incompleteTail < 0 && !fsm_->isDividedRecord() && !fsm_->existDividedRecord() &&
                  stat(output_, &info) == 0;
  if (moves.carries) moves.end = static_cast<std::int64_t>(info.st_size);
  if (placed) shiftBinaryIndex();
  return true;
}

bool Merge::closeOutput() {
  // The output is to replace a data file: it is on the disk before that happens.
  const bool ok = !std::ferror(out_) && fzel_sync_stream(out_);
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  return ok && closed;
}

bool Merge::finish() {
  delete scanner_;
  scanner_ = nullptr;
  std::fclose(in_);
  in_ = nullptr;
  if (headerSet_ != nullptr && !headerWritten_) {
    CacheOutputFormat format;
    format.outATTR(headerSet_, out_, 0, true);
    headerWritten_ = true;
  }
  if (mode_ == 1 || mode_ == 3) return closeOutput();
  if (binaryMode_ && em_->isBinaryRecord(0)) return finishBinary();
  if (recordsRead_ == 0 && firstChanged_ == 0 && !finishCommon()) return false;
  if (binaryReached_) return finishBinary();
  if (firstNew_ != -1) {
    // The first text record added begins on a line of its own, whatever the old file ended with.
    bool broken = false;
    if (!(binaryMode_ && em_->isBinaryRecord(static_cast<unsigned>(firstNew_))) &&
        !fzel_end_last_line(out_, broken)) {
      return false;
    }
    if (broken) ++fsm_->endLine;
    for (unsigned r = static_cast<unsigned>(firstNew_); r <= newCount_; ++r) {
      if (std::ferror(out_)) return false;
      if (binaryMode_ && em_->isBinaryRecord(r)) return finishBinary();
      const std::int64_t offset = std::fflush(out_) == 0 ? static_cast<std::int64_t>(fzel_ftell(out_)) : -1;
      if (offset < 0) return false;
      std::int64_t bytes = 0;
      unsigned lines = 0;
      CacheDivideRecordData* entry = plan_ ? plan_->getDivideRecord(r) : nullptr;
      const char* label = (r > 0 && log_ != nullptr) ? log_->getRecordLabel(r - 1) : nullptr;
      if (entry != nullptr) {
        if (!em_->outputDividedRecord(out_, label, entry->getFileName(), &bytes, &lines) ||
            !plan_->executeFileOperation(r)) {
          return false;
        }
      } else {
        const char* file = edit_->getEditedRecordFilePath(r);
        if (file != nullptr) {
          if (!em_->copyOneTextFile(out_, file, &bytes, &lines, true)) return false;
        } else if (r > 0) {
          // A new record that was never written out is saved empty rather than failing the save.
          em_->outputEmptyTextRecord(out_, label);
          const off_t end = std::fflush(out_) == 0 ? fzel_ftell(out_) : -1;
          if (end < 0) return false;
          bytes = static_cast<std::int64_t>(end) - offset;
          lines = 5;
        }
      }
      if (!fsm_->appendRecInfo(r, label, fsm_->endLine, offset, lines, bytes,
                               entry != nullptr ? entry->getFileName() : nullptr)) {
        return false;
      }
    }
  }
  // Records of the binary part that the pass never reached (text past which it could not read, such
  // as a stray NUL byte before the binary marker) would be missing from the new file: it replaces
  // nothing.
  if (binaryMode_ && mode_ == 0 && holdsBinaryRecords()) {
    std::fprintf(stderr, "%s\n",
                 futl_file_message(fsm_->getUserFile(), "the saved file would lose the records of its binary part "
                                                        "(its text is damaged); the file is left as it was.")
                     .c_str());
    closeOutput();
    errno = EINVAL;
    return false;
  }
  if (!closeOutput() || recordFileFailed_) return false;
  if (indexCarries()) carryIndex();
  shiftIndex();
  if (plan_) {
    if (!plan_->executeRemainingFileOperation()) return false;
    if (obsolete_ != nullptr) {
      *obsolete_ = std::move(plan_);
    } else {
      plan_->deleteFiles();
    }
  }
  return true;
}

}  // namespace

bool fcmgr_output_trans_files(const char* output, const char* target, CacheExportManager* export_manager,
                              bool sameFile, unsigned char mode, bool binaryMode, unsigned& recordsChanged,
                              int& attributesEdited, std::unique_ptr<CacheDividedRecordOperation>* obsolete,
                              bool* commonEdited) {
  if (export_manager == nullptr) return false;
  Merge merge(export_manager, mode, binaryMode);
  bool result = false;
  try {
    result = merge.run(output, target, sameFile, recordsChanged, attributesEdited, obsolete);
  } catch (const ScannerFailure&) {
    result = false;  // a line the classifier cannot take fails the save like a write error
  }
  if (commonEdited != nullptr) *commonEdited = merge.commonEdited();
  return result;
}

bool fcmgr_output_append_files(const char* path, CacheExportManager* export_manager) {
  if (path == nullptr || export_manager == nullptr) return false;
  FileStreamManager* fsm = export_manager->getFileStream();
  CacheRecordOperation* edit = fsm->getRecordOperation();
  CacheRecordWork* log = edit->work.get();
  std::FILE* out = fzel_fopen(path, "a+");
  if (out == nullptr) return false;
  unsigned from;
  if (log != nullptr) {
    const unsigned startNew = log->getStartNewRecord();
    if (startNew == UINT_MAX) return std::fclose(out) == 0;
    from = startNew + 1;
  } else {
    from = edit->originalCount + 1;
  }
  const unsigned to = edit->currentCount();
  if (from > to) return std::fclose(out) == 0;
  std::unique_ptr<CacheDividedRecordOperation> plan(fsm->makeDividedRecord(true, path));
  IncompleteTailCut tail(fsm);
  if (!tail.ok()) {
    std::fclose(out);
    return false;
  }
  const off_t originalSize = fzel_fseek(out, 0, SEEK_END) == 0 ? fzel_ftell(out) : -1;
  if (originalSize < 0) {
    const int error = errno;
    std::fclose(out);
    errno = error;
    return false;
  }
  // A failed append takes the file back to its old end, so that no half record stays behind.
  auto fail = [&]() {
    const int error = errno;
    std::fflush(out);
    if (originalSize >= 0 && ftruncate(fileno(out), originalSize) != 0) std::clearerr(out);
    std::fclose(out);
    errno = error;
    return false;
  };
  // The first text record appended begins on a line of its own, as after the file's own writer.
  bool broken = false;
  if (!export_manager->isBinaryRecord(from) && !fzel_end_last_line(out, broken)) return fail();
  if (broken) ++fsm->endLine;
  for (unsigned r = from; r <= to; ++r) {
    if (std::ferror(out)) return fail();  // the append ends at its first failed write
    // Each record is indexed where it starts: a position that can not be told fails the append.
    const std::int64_t offset = fzel_fseek(out, 0, SEEK_END) == 0 ? static_cast<std::int64_t>(fzel_ftell(out)) : -1;
    if (offset < 0) return fail();
    if (export_manager->isBinaryRecord(r)) {
      if (export_manager->needBinaryHeader(r)) {
        BinaryOutput binary;
        binary.setOutput(out);
        const bool header =
            binary.outLineEnd() && binary.outBEGIN() && binary.outHEADER(export_manager->getStructureCache());
        binary.resetOutput();
        if (!header || fzel_fseek(out, 0, SEEK_END) != 0) return fail();
      }
      const std::int64_t blockAt = static_cast<std::int64_t>(fzel_ftell(out));
      if (blockAt < 0) return fail();
      const char* file = edit->getEditedRecordFilePath(r);
      const char* label = (r > 0 && log != nullptr) ? log->getRecordLabel(r - 1) : nullptr;
      if (file != nullptr) {
        if (!export_manager->copyOneBinaryFile(out, file, nullptr)) return fail();
      } else {
        // A new record that was never written out is saved empty rather than failing every save.
        BinaryOutput binary;
        binary.setOutput(out);
        const bool empty = binary.outEMPTY(1, label, export_manager->getStructureCache());
        binary.resetOutput();
        if (!empty) return fail();
      }
      if (!fsm->setRecInfo(r, label, 0, blockAt, nullptr)) {
        return fail();
      }
      continue;
    }
    std::int64_t bytes = 0;
    unsigned lines = 0;
    const char* label = (r > 0 && log != nullptr) ? log->getRecordLabel(r - 1) : nullptr;
    CacheDivideRecordData* entry = plan ? plan->getDivideRecord(r) : nullptr;
    if (entry != nullptr) {
      if (!export_manager->outputDividedRecord(out, label, entry->getFileName(), &bytes, &lines)) return fail();
      if (!plan->executeFileOperation(r)) return fail();
    } else if (const char* file = edit->getEditedRecordFilePath(r)) {
      if (!export_manager->copyOneTextFile(out, file, &bytes, &lines, true)) return fail();
    } else if (r > 0) {
      // A new record that was never written out is saved empty rather than lost.
      export_manager->outputEmptyTextRecord(out, label);
      const off_t end = std::fflush(out) == 0 ? fzel_ftell(out) : -1;
      if (end < 0) return fail();
      bytes = static_cast<std::int64_t>(end) - offset;
      lines = 5;
    } else {
      continue;
    }
    if (!fsm->appendRecInfo(r, label, fsm->endLine, offset, lines, bytes,
                            entry != nullptr ? entry->getFileName() : nullptr)) {
      return fail();
    }
  }
  // Appended records are on the disk before the save counts as done.
  const off_t end = fzel_ftell(out);
  if (end < 0) return fail();
  const bool appended = end != originalSize;
  if (std::fflush(out) != 0 || std::ferror(out) || (appended && !fzel_sync_stream(out))) return fail();
  if (std::fclose(out) != 0) return false;
  tail.keep();
  if (plan) {
    if (!plan->executeRemainingFileOperation()) return false;
    plan->deleteFiles();
  }
  return true;
}

namespace {

// The comment and string state of a pass over a file that looks for record markers only.
class MarkerScan {
 public:
  // Takes one token of the classifier; returns it when it is a record or binary marker outside
  // comments and strings, the begin or end mark of a block comment, or a quote that opens or closes
  // a string (inString() then tells which), 0 otherwise.
  int feed(int token) {
    const bool free = !is_ignore(flags_, IGNORE_ANY, nullptr);
    switch (token) {
      case LTK_RECORD_BEGIN:
      case LTK_RECORD_END:
        return free ? token : 0;
      case LTK_BINARY_BEGIN:
        return token;
      case LTK_BCOMMENT_BEGIN:
        if (!free) break;
        flags_[0] = 1;
        return token;
      case LTK_BCOMMENT_END:
        if (is_ignore(flags_, IGNORE_COMMENT_END, &flags_[0])) break;
        flags_[0] = 0;
        return token;
      case LTK_LCOMMENT:
        if (free) flags_[1] = 1;
        break;
      case LTK_APOSTROPHE:
      case LTK_QUOTE: {
        const int which = token == LTK_APOSTROPHE ? 2 : 3;
        const bool ignored =
            flags_[which] == 0 ? !free
                               : is_ignore(flags_, which == 2 ? IGNORE_APOSTROPHE : IGNORE_QUOTE, &flags_[which]);
        if (ignored) break;
        flags_[which] = flags_[which] == 0 ? 1 : 0;
        return token;
      }
      case LTK_NEWLINE:
        flags_[1] = 0;
        break;
      default:
        break;
    }
    return 0;
  }
  bool inString() const { return flags_[2] != 0 || flags_[3] != 0; }

 private:
  int flags_[4] = {0, 0, 0, 0};  // block comment, line comment, apostrophe, quote
};

// Takes no note of strings.
struct IgnoreStrings {
  void operator()(std::int64_t, bool) const {}
};

// Calls marker(token, lineStart, at) for every record or binary marker and block comment mark from
// the file's position on, lineStart being the byte offset of the line that holds it and at its own,
// and strings(at, opens) for every quote that opens or closes a string, until marker returns false,
// the file ends or a piece would start at offset until or later. Pieces of a line that hold a NUL
// byte are not classified.
template <class Marker, class Strings = IgnoreStrings>
void scanMarkers(std::FILE* in, Marker marker, Strings strings = {},
                 std::int64_t until = std::numeric_limits<std::int64_t>::max()) {
  regexFlexLexer scanner(nullptr, nullptr);
  MarkerScan scan;
  char buffer[kLinePiece];
  LinePieceReader pieces(in);
  std::int64_t lineStart = pieces.position();
  for (bool more = true; more;) {
    const std::int64_t pieceStart = pieces.position();
    if (pieceStart < 0) fzel_throw_failure();
    if (pieceStart >= until) return;
    const std::size_t n = pieces.next(buffer);
    // A failed read is not the end of the file.
    if (n == 0 && pieces.error() != 0) throw FileCallFailure(pieces.error());
    more = n > 0;  // an empty last input returns the token the classifier still holds back
    if (std::strlen(buffer) == n) {
      scanner.LexerInputInitialize(buffer, pieces.cut());
      std::int64_t at = pieceStart - static_cast<std::int64_t>(scanner.carried());
      int token;
      while ((token = scanner.yylex()) != 0) {
        const int found = scan.feed(token);
        if (found == LTK_QUOTE || found == LTK_APOSTROPHE) {
          strings(at, scan.inString());
        } else if (found != 0 && !marker(found, lineStart, at)) {
          scanner.reflesh();
          return;
        }
        at += scanner.length();
      }
    }
    if (more && buffer[n - 1] == '\n') lineStart = pieceStart + static_cast<std::int64_t>(n);
  }
}

}  // namespace

bool fcmgr_search_begin_record(const char* path, std::int64_t& offset) {
  if (path == nullptr) return false;
  std::FILE* in = fzel_fopen(path, "r");
  if (in == nullptr) return false;
  bool found = false;
  try {
    scanMarkers(in, [&](int token, std::int64_t lineStart, std::int64_t) {
      if (token == LTK_RECORD_END || token == LTK_BCOMMENT_BEGIN || token == LTK_BCOMMENT_END) return true;
      if (token != LTK_RECORD_BEGIN) return false;
      offset = lineStart;
      found = true;
      return false;
    });
  } catch (const ScannerFailure&) {
    found = false;  // a line the classifier cannot take: no record head found
  } catch (const FileCallFailure&) {
    fzel_fclose(in);
    throw;
  }
  fzel_fclose(in);
  return found;
}

namespace {

// Whether the text from byte offset from on holds a record's begin mark and, after it, an end mark,
// as they read there outside every section: whole records.
bool holdsWholeRecords(std::FILE* in, std::int64_t from) {
  if (fzel_fseek(in, static_cast<off_t>(from), SEEK_SET) != 0) fzel_throw_failure();
  bool begun = false, whole = false;
  try {
    scanMarkers(in, [&](int token, std::int64_t, std::int64_t) {
      if (token == LTK_BINARY_BEGIN) return false;
      if (token == LTK_RECORD_BEGIN) begun = true;
      whole = begun && token == LTK_RECORD_END;
      return !whole;
    });
  } catch (const ScannerFailure&) {
    return false;  // no text the classifier takes: no records either
  }
  return whole;
}

// Refuses the file (TextRefusal) on the line of byte offset at, where what begins that is not closed
// and holds whole records.
[[noreturn]] void refuseOpenText(std::FILE* in, std::int64_t at, const std::string& what) {
  if (fzel_fseek(in, 0, SEEK_SET) != 0) fzel_throw_failure();
  long line = 1;
  for (std::int64_t i = 0; i < at; ++i) {
    const int c = fzel_fgetc(in);
    if (c == EOF) fzel_throw_failure();
    line += c == '\n';
  }
  throw TextRefusal("line " + std::to_string(line) + ": " + what +
                    " begun here is not closed, and the records after it would be read as its text");
}

// Refuses the file (TextRefusal) when the block comment that begins at byte offset comment and is
// still open at the file's end holds whole records: records a writer wrote, which a cut at the
// comment (or at the record it stands in) would take off the file.
void refuseCommentOverRecords(std::FILE* in, std::int64_t comment) {
  if (holdsWholeRecords(in, comment + 2)) refuseOpenText(in, comment, "a block comment");
}

// Refuses the file (TextRefusal) when the record whose begin mark is at byte offset begin, open at
// the file's end, has a string that takes in the record's end mark (as the string's text reads
// without it) and whole records after it: a string left open, whose end quote is then any later one,
// so that the string open at the end may be another. Each string's own text is read once; those
// that hold an end mark are read on to the end, until one holds whole records.
void refuseStringOverRecords(std::FILE* in, std::int64_t begin) {
  if (fzel_fseek(in, static_cast<off_t>(begin), SEEK_SET) != 0) fzel_throw_failure();
  std::vector<std::pair<std::int64_t, std::int64_t>> strings;  // quotes that open and close (-1: none)
  try {
    scanMarkers(
        in, [](int, std::int64_t, std::int64_t) { return true; },
        [&](std::int64_t at, bool opens) {
          if (opens) {
            strings.emplace_back(at, -1);
          } else {
            strings.back().second = at;
          }
        });
  } catch (const ScannerFailure&) {
    return;
  }
  for (const auto& [open, close] : strings) {
    if (fzel_fseek(in, static_cast<off_t>(open + 1), SEEK_SET) != 0) fzel_throw_failure();
    const std::int64_t end = close >= 0 ? close : std::numeric_limits<std::int64_t>::max();
    bool ends = false;
    try {
      scanMarkers(
          in,
          [&](int token, std::int64_t, std::int64_t at) {
            ends = at < end && token == LTK_RECORD_END;
            return at < end && !ends;
          },
          IgnoreStrings{}, end);
    } catch (const ScannerFailure&) {
      ends = false;
    }
    if (ends && holdsWholeRecords(in, open + 1)) refuseOpenText(in, open, "a string");
  }
}

}  // namespace

bool fcmgr_search_incomplete_record(const char* path, std::int64_t from, std::int64_t& cut, bool& complete,
                                    const std::string* bytes) {
  if (path == nullptr) return false;
  // Whether the file ends in a record cut short must be known: a failed open, seek or read throws.
  std::FILE* in = bytes != nullptr ? fmemopen(const_cast<char*>(bytes->data()), bytes->size(), "r") : fzel_fopen(path, "r");
  if (in == nullptr) fzel_throw_failure();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, &fzel_fclose);
  // The scan reads in large blocks of its own; a buffer would make the seek read the file from the
  // buffer's boundary before from.
  std::setvbuf(in, nullptr, _IONBF, 0);
  if (fzel_fseek(in, static_cast<off_t>(from), SEEK_SET) != 0) fzel_throw_failure();
  bool open = false;
  bool binary = false;
  complete = false;
  std::int64_t begin = -1;
  std::int64_t comment = -1;  // a block comment open between records: where it begins
  std::int64_t inner = -1;    // one open in the record that is open
  bool quoted = false;        // a string opened in the record that is open
  const auto noteString = [&](std::int64_t, bool opens) { quoted = quoted || (open && opens); };
  try {
    scanMarkers(in, [&](int token, std::int64_t, std::int64_t at) {
      if (token == LTK_BINARY_BEGIN) {
        binary = true;
        return false;
      }
      if (token == LTK_BCOMMENT_BEGIN || token == LTK_BCOMMENT_END) {
        comment = token == LTK_BCOMMENT_BEGIN && !open ? at : -1;
        inner = token == LTK_BCOMMENT_BEGIN && open ? at : -1;
        return true;
      }
      if (token == LTK_RECORD_BEGIN) {
        if (open) {
          // A record without end that another one follows is no record cut short at the end.
          open = false;
          return false;
        }
        open = true;
        begin = at;
        inner = -1;
        quoted = false;
      } else if (open) {
        open = false;
        complete = true;
      }
      return true;
    }, noteString);
  } catch (const ScannerFailure&) {
    open = false;  // a line the classifier cannot take: no record cut short found
  }
  // A comment still open at the end would take in what is appended: it is cut off like a record,
  // unless it holds whole records (in a record cut short, after its own end mark), which the cut
  // would take off the file.
  const bool torn = (open || comment >= 0) && !binary;
  if (torn && (open ? inner : comment) >= 0) refuseCommentOverRecords(in, open ? inner : comment);
  // So is a string left open in the record, which takes in what follows up to some later quote.
  if (torn && open && quoted) refuseStringOverRecords(in, begin);
  if (torn) {
    // The cut begins at the mark that opens the record or comment; only blanks before it on its line,
    // and the blank line that the writer puts before a record, go with it. Other text before it on
    // its line (a comment's end, the end mark of the record before) stays whole.
    cut = open ? begin : comment;
    char one = 0;
    std::int64_t line = cut;
    for (; line > 0; --line) {
      if (fzel_fseek(in, static_cast<off_t>(line - 1), SEEK_SET) != 0 || fzel_fread(&one, 1, in) != 1)
        fzel_throw_failure();
      if (one != ' ' && one != '\t') break;
    }
    if (line == 0 || one == '\n') {
      // Blank lines before the mark go too, LF or CRLF ones, up to the line break that ends the line
      // before them.
      cut = line;
      char three[3] = {0, 0, 0};
      while (cut >= 2) {
        const std::int64_t back = std::min<std::int64_t>(cut, 3);
        if (fzel_fseek(in, static_cast<off_t>(cut - back), SEEK_SET) != 0 ||
            fzel_fread(three, static_cast<std::size_t>(back), in) != static_cast<std::size_t>(back))
          fzel_throw_failure();
        const std::string_view before(three, static_cast<std::size_t>(back));
        if (before.ends_with("\n\n")) {
          --cut;
        } else if (before == "\n\r\n") {
          cut -= 2;
        } else {
          break;
        }
      }
    }
  }
  return torn;
}
