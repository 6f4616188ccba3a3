// What the parser does at the start and the end of each record by read mode, and the open-mode record
// index built by one pass of the line classifier instead of parsing every record.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/plain_scan.h"
#include "zel/reader/read_limits.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/stream/line_classifier.h"
#include "zel/util/checked_io.h"
#include "zel/util/number_convert.h"
#include "zel/util/scanner_failure.h"
#include "zel/util/string_helpers.h"

int zelParserClass::step_initialize() {
  int result = 0;
  if (stepMode == 0) {
    if (mode == 0) {
      const int searched = searchBoyerMoore();
      if (searched != 0) {
        errorCode = 4;
        std::string text;
        if (searched == -2) {
          text = "line " + std::to_string(searchLine) +
                 (indexRefusalNear.empty() ? "" : " near \"" + indexRefusalNear + "\"") + ": " + indexRefusal;
        } else {
          text = "Unexpected error occurred in searching records,line " + std::to_string(searchLine);
        }
        yyyyAddError(text.c_str());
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

namespace {

const char zel_text_in_record_refusal[] = "text in a record is neither a section, the record's data nor a comment";

// Builds the record index from the text after the common part, read with the line classifier: the
// same rules the text reader and the saving merge follow, so every record the reader takes is
// indexed (a head whose label block is malformed included, under the label the reader takes) and
// nothing in a string, a comment or a record label is taken for a record.
class RecordIndexScan {
 public:
  // afterSections: the text begins after a section's end mark (the common part's last).
  RecordIndexScan(FileStreamManager* stream, int base, bool afterSections)
      : stream_(stream), base_(base), sectionSeen_(afterSections) {}

  // Takes one token at byte offset at; false once the binary part begins.
  bool take(int code, const char* text, int length, std::int64_t at) {
    if (tailLine_ >= 0) keepTail(text, static_cast<std::size_t>(length));
    if (strayLine_ >= 0) {
      if (code == LTK_NEWLINE) return refuseStray();
      strayTail_.append(text, static_cast<std::size_t>(length));
    }
    if (code == LTK_NEWLINE) ++lines_;
    if (inHead_) return head(code, text, length);
    if (inLink_) {
      if (code == LTK_OTHER && text[0] == '"' && text[length - 1] == '}' && length > 1) {
        inLink_ = false;
        settle(link_.c_str());
      } else if (code != LTK_NEWLINE) {
        link_.append(text, static_cast<std::size_t>(length));
      }
      return true;
    }
    switch (code) {
      case LTK_LINK:
        if (pending_) {
          inLink_ = true;
          link_.clear();
        }
        return true;
      case LTK_RECORD_BEGIN:
        settle(nullptr);
        // Text before the mark on its line is the head's, passed over with it (a doubled backslash).
        if (tailLine_ == lines_) tailLine_ = -1;
        if (inRecord_) return refuse(lines_, "a record begins before the one above it ends");
        inRecord_ = begun_ = true;
        recordTextLine_ = -1;
        inHead_ = true;
        inLabel_ = false;
        inHeadComment_ = false;
        label_.clear();
        headText_.clear();
        headAt_ = at;
        headLine_ = lines_;
        return true;
      case LTK_RECORD_END:
        settle(nullptr);
        if (!inRecord_) return refuse(lines_, zel_end_outside_record_refusal);
        if (recordTextLine_ >= 0) return refuse(recordTextLine_, zel_text_in_record_refusal);
        inRecord_ = false;
        ++ended_;
        // Text passed over before the record, now whole: between records. Before a record cut short
        // it stays text after the last record.
        if (!refuseBetweenRecords()) return false;
        tailLine_ = -1;
        return true;
      case LTK_DEF_BEGIN:
      case LTK_DEF_LINE:
      case LTK_DATA_BEGIN:
      case LTK_DATA_LINE:
      case LTK_HEADER_BEGIN:
      case LTK_HEADER_END:
      case LTK_INCLUDE:
        settle(nullptr);
        if (!inRecord_) tailLine_ = -1;
        sectionSeen_ = true;
        // The reader takes sections before the first record (the common part) or inside one, never
        // between records; a header, a unit section or an include only before the first record.
        if (!inRecord_ && begun_) return refuse(lines_, zel_section_between_records_refusal);
        if (inRecord_ && code != LTK_DEF_BEGIN && code != LTK_DEF_LINE && code != LTK_DATA_BEGIN && code != LTK_DATA_LINE) {
          return refuseInRecord(code == LTK_INCLUDE ? "" : std::string(text, static_cast<std::size_t>(length)));
        }
        return true;
      case LTK_BINARY_BEGIN:
        settle(nullptr);
        if (tailLine_ == lines_) tailLine_ = -1;
        if (!refuseBetweenRecords()) return false;
        tailLine_ = -1;
        binaryAt_ = at + length + 1;
        return false;
      case LTK_WORD:
      case LTK_NUMBER:
      case LTK_OTHER:
        if (inRecord_ && code == LTK_OTHER && futl_begin_mark_length(std::string_view(text, static_cast<std::size_t>(length)),
                                                                     "unit") == static_cast<std::size_t>(length)) {
          return refuseInRecord(std::string(text, static_cast<std::size_t>(length)));
        }
        return inRecord_ ? path(code, text, length, at) : true;
      case LTK_NEWLINE:
      case LTK_BCOMMENT_BEGIN:
      case LTK_BCOMMENT_END:
      case LTK_LCOMMENT:
        return true;
      default:
        settle(nullptr);  // any other marker: the record is written inline
        return true;
    }
  }

  // At the end of the text: false when it ends in a head line that holds a mark after its label.
  bool endOfText() {
    if (tailLine_ >= 0 && !futl_cut_begin_mark(tailText_)) {
      return refuse(tailLine_, tailAfterRecord_ ? "text after the last record is neither a record, a binary part nor a comment"
                                                : zel_text_after_common_refusal);
    }
    if (strayLine_ >= 0 && (strayTail_.find('}') != std::string::npos ||
                            strayTail_.find_first_not_of("\\{ \t\rabcdefghijklmnopqrstuvwxyz_") != std::string::npos)) {
      return refuseStray();
    }
    return !inHead_ || inLabel_ || headEnds(lines_);
  }

  // Registers a record still waiting for its link line as written inline.
  void finish() {
    if (inHead_) {
      inHead_ = false;
      pending_ = true;
    }
    settle(nullptr);
  }

  unsigned records() const { return n_; }
  // Whether a line of plain text would change nothing but the line count: no record head or link
  // line waits for what follows it.
  bool quiet() const { return !inHead_ && !inLink_ && !pending_ && tailLine_ < 0; }
  // Whether a line the writer puts on every record gives the tokens the classifier would: anywhere
  // but on a head line or a link line (a record waiting for its link line takes a section mark as
  // the end of that wait, either way).
  bool takesWritten() const { return !inHead_ && !inLink_; }
  // Whether the scan stands between records with nothing waiting: a record the writer put whole
  // (see writtenRecord) may be taken at once.
  bool betweenRecords() const { return quiet() && !inRecord_ && strayLine_ < 0; }
  // Takes such a record, after blank empty lines: its head line at byte headAt with the label, a
  // data section of dataLines plain lines, its end mark. The index then stands as after the
  // record's tokens one by one.
  void writtenRecord(int blank, std::string_view label, std::int64_t headAt, int dataLines) {
    lines_ += blank;
    begun_ = true;
    label_.assign(label);
    headAt_ = headAt;
    headLine_ = lines_;
    pending_ = true;
    settle(nullptr);
    lines_ += dataLines + 4;  // the head line, the data section's marks and the record's end mark
    ++ended_;
  }
  // Goes on from a place between records that an earlier scan of the same text noted: records
  // records indexed before it, lines line breaks from the start.
  void resume(int lines, unsigned records) {
    lines_ = lines;
    n_ = records;
    begun_ = records > 0;
  }
  // The record end marks taken.
  unsigned ended() const { return ended_; }
  int lines() const { return lines_; }
  // Refuses a record's plain line whose data path holds a subscript (see path below).
  bool refuseSubscript(const std::string& subscripted) {
    refusalText_ = "No data definition[" + subscripted + "]";
    return refuse(lines_, refusalText_.c_str());
  }
  bool inRecord() const { return inRecord_; }
  // Refuses a record's plain line that gives the item of that path more values than a level holds.
  bool refuseBeyondSize(const std::string& item) {
    refusalText_ = "Data beyond the array size[" + item + "]";
    return refuse(lines_, refusalText_.c_str());
  }
  // Refuses a record's line that gives an item the definitions do not hold, a value of another kind or
  // a number its item can not hold (near: that value as written): the line taken last, or the one
  // above when its line break was taken too.
  bool refuseItem(const char* why, bool above = false, const std::string& near = "") {
    refusalText_ = why;
    refusedNear_ = near;
    return refuse(above ? lines_ - 1 : lines_, refusalText_.c_str());
  }
  // The same at the line that many line breaks after the start.
  bool refuseItemAt(int lines, const char* why, const std::string& near) {
    refusalText_ = why;
    refusedNear_ = near;
    return refuse(lines, refusalText_.c_str());
  }
  bool refuseNul() { return refuse(lines_, "a record holds a NUL byte"); }
  bool refuseLoneReturn() { return refuse(lines_, zel_lone_return_refusal); }
  // Notes a backslash in a record's section that starts no mark the section takes: the reader
  // refuses it there, so the records are refused at its line, unless the file ends on its line in
  // what a mark cut short holds (the tail of a record still being written, left out as such).
  void noteStray() {
    if (strayLine_ >= 0) return;
    strayLine_ = lines_;
    strayTail_.clear();
  }

  // Notes text that the reader passes over outside sections and records, taken as a token: text other
  // than blanks there, when no whole record follows it, is no part of the file the reader takes,
  // and the records are refused at its line at the end of the text, unless it is a record's or
  // binary part's begin mark cut short by the file's end (an append cut there).
  // A begin mark in a record that opens no section the reader knows (one misspelt, say) is refused
  // at once: the reader would pass over the mark and the section's values with it. False when refused.
  bool passedOver(const char* text, std::size_t n) {
    if (inRecord_ && !inHead_ && !inLink_) {
      // The mark comes in pieces: a backslash, then what follows it on its line up to a brace.
      if (n == 1 && text[0] == '\\') {
        markText_.assign(1, '\\');
        markLine_ = lines_;
      } else if (!markText_.empty() && markLine_ == lines_ && markText_.size() < 64) {
        markText_.append(text, n);
        if (text[n - 1] == '}' && unknownBeginMark(markText_)) {
          return refuse(lines_, zel_text_in_record_refusal);
        }
      }
      // Other text there (a value outside the record's data section, say) is refused once the record
      // ends whole: a record cut short by the file's end is left out, the mark it ends on with it.
      if (recordTextLine_ < 0 && !zel_backslashes_only(std::string_view(text, n))) recordTextLine_ = lines_;
      return true;
    }
    if (inRecord_ || inHead_ || inLink_ || tailLine_ >= 0) return true;
    const char* end = text + n;
    const char* first =
        std::find_if(text, end, [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v'; });
    if (first == end) return true;
    tailLine_ = lines_;
    tailAfterRecord_ = begun_;
    tailText_.clear();
    keepTail(first, static_cast<std::size_t>(end - first));
    return true;
  }
  // The same for text that take does not see (a plain line, a NUL byte and what follows it).
  bool passedOverUntaken(const char* text, std::size_t n) {
    if (tailLine_ < 0) return passedOver(text, n);
    keepTail(text, n);
    return true;
  }

  // Where the reader refuses the records: the 1-based line (0 when it takes them) and why.
  int refusedLine() const { return refusedLine_; }
  const char* refusal() const { return refusal_; }
  // The text the refusal names, as the reader's message shows it ("" for none).
  const std::string& refusedNear() const { return refusedNear_; }
  int line() const { return lines_ + base_; }
  std::int64_t binaryAt() const { return binaryAt_; }

 private:
  // The head line: quoted parts form the label without their carriage returns, which the reader drops
  // there; a line break outside the label ends it (the reader ends the head there too, after a line
  // comment as well).
  bool head(int code, const char* text, int length) {
    if (inHeadComment_) {
      // A block comment on the head line ends at its end mark, a line comment at the line break.
      if (code == LTK_BCOMMENT_END || code == LTK_NEWLINE) inHeadComment_ = false;
      if (code != LTK_NEWLINE) return true;
    }
    if (code == LTK_QUOTE || code == LTK_APOSTROPHE) {
      // The quote of a link line's mark is the mark's, not a label's.
      if (!inLabel_ && code == LTK_QUOTE && !headEnds(lines_, "\"")) return false;
      inLabel_ = !inLabel_;
      headText_ += '\n';  // no mark spans a label
    } else if (code == LTK_NEWLINE) {
      if (inLabel_) {
        // A label ends on its head line, as the reader refuses it: an open quote would take the
        // records after it for label text.
        return refuse(lines_ - 1, "a record label's quote is not closed on its line");
      }
      if (!headEnds(lines_ - 1)) return false;
      inHead_ = false;
      pending_ = true;
    } else if (inLabel_) {
      for (const char* c = text; c != text + length; ++c) {
        if (*c != '\r') label_ += *c;
      }
    } else if (code == LTK_BCOMMENT_BEGIN || code == LTK_LCOMMENT) {
      inHeadComment_ = true;
      headText_ += '\n';  // nor a comment
    } else {
      headText_.append(text, static_cast<std::size_t>(length));
    }
    return true;
  }

  // The reader passes over the rest of a head line after its label, and refuses a section, link or
  // record mark there, which would begin or end nothing: the head line on the given line ends here,
  // or the records are refused at the first such mark.
  bool headEnds(int line, const char* more = "") {
    const std::string text = headText_ + more;
    for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1)) {
      const std::size_t mark = futl_section_mark_length(std::string_view(text).substr(at));
      if (mark > 0) {
        refusedNear_ = text.substr(at, mark);
        return refuse(line, zel_head_mark_refusal(refusedNear_.c_str()));
      }
    }
    return true;
  }

  // Follows the data paths of a record's lines (names joined by ".", "[" and "]" with nothing
  // between): a subscript in one is refused here, at the open, as the reader refuses it in the
  // common part, and not only when a jump reads the record.
  bool path(int code, const char* text, int length, std::int64_t at) {
    const bool joined = at == pathEnd_;
    if (code == LTK_WORD) {
      if (!joined || !pathOpen_) path_.clear();
      path_.append(text, static_cast<std::size_t>(length));
      pathOpen_ = true;
    } else if (code == LTK_OTHER && length == 1 && (text[0] == '.' || text[0] == '[' || text[0] == ']') &&
               joined && pathOpen_) {
      path_ += text[0];
    } else if (code == LTK_NUMBER && joined && pathOpen_ && !path_.empty() && path_.back() == '[') {
      return refuseSubscript(path_ + std::string(text, static_cast<std::size_t>(length)) + "]");
    } else {
      pathOpen_ = false;
      return true;
    }
    pathEnd_ = at + length;
    return true;
  }

  // Whether text is a whole mark "\\begin{<word>}": one passed over opens no section the reader knows.
  static bool unknownBeginMark(std::string_view text) {
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}');
    if (text.empty() || text[0] != '\\' || open == std::string_view::npos || close != text.size() - 1 || close < open)
      return false;
    std::string_view word = text.substr(open + 1, close - open - 1);
    word.remove_prefix(std::min(word.find_first_not_of(" \t"), word.size()));
    word.remove_suffix(word.size() - std::min(word.find_last_not_of(" \t") + 1, word.size()));
    return !word.empty() && futl_begin_mark_length(text, word) == text.size();
  }

  // Text passed over after a record, or after the common part, that a whole record or the binary
  // part follows is no part of the file the reader takes, as after the last record. False when
  // refused.
  bool refuseBetweenRecords() {
    if (tailLine_ < 0 || zel_backslashes_only(tailText_)) return true;
    if (tailAfterRecord_) return refuse(tailLine_, zel_text_between_records_refusal);
    // Text before any section is no data file's, and a begin mark cut short is an append cut there:
    // the reader passes both over.
    if (!sectionSeen_ || zel_cut_mark_alone(tailText_)) return true;
    return refuse(tailLine_, zel_text_after_common_refusal);
  }

  // A section the reader takes only before the first record, met inside one.
  bool refuseInRecord(const std::string& near) {
    refusedNear_ = near;
    return refuse(lines_, "parse error");
  }

  // The text passed over from tailLine_ on, up to some bytes more than the longest mark it may be.
  void keepTail(const char* text, std::size_t n) {
    constexpr std::size_t kKept = 32;
    if (tailText_.size() < kKept) tailText_.append(text, std::min(n, kKept - tailText_.size()));
  }

  bool refuseStray() {
    refusedNear_.assign(1, '\\');
    return refuse(strayLine_, "parse error");
  }

  // Stops the scan at the text the reader refuses, on the line that many line breaks after the start.
  bool refuse(int lines, const char* why) {
    refusedLine_ = lines + base_;
    refusal_ = why;
    return false;
  }

  void settle(const char* file) {
    if (!pending_) return;
    pending_ = false;
    ++n_;
    const unsigned line = static_cast<unsigned>(headLine_ + base_);
    stream_->setRecInfo(n_, label_.c_str(), line, headAt_, file);
    if (file != nullptr) stream_->setDividedRecord(true);
    else stream_->setNondividedRecord();
  }

  FileStreamManager* stream_;
  int base_;
  unsigned n_ = 0;
  unsigned ended_ = 0;
  int lines_ = 0;
  bool inHead_ = false;
  bool inLabel_ = false;
  bool inHeadComment_ = false;  // in a comment on the head line
  std::string headText_;        // the head line's text outside its label and comments
  std::string refusedNear_;
  int strayLine_ = -1;     // the line breaks before a backslash noted by noteStray, -1 for none
  std::string strayTail_;  // the text after it on its line
  int tailLine_ = -1;      // the line breaks before text noted by passedOver, -1 for none
  bool tailAfterRecord_ = false;  // a record mark came before that text
  std::string tailText_;          // that text and what follows it (keepTail)
  std::string markText_;          // a record's text passed over from a backslash on, on line markLine_
  int markLine_ = -1;
  bool inRecord_ = false;  // between a record's begin and end marks
  int recordTextLine_ = -1;  // the line breaks before text passed over in the record, -1 for none
  bool begun_ = false;     // a record mark was met
  bool sectionSeen_;       // a section or include came before the text scanned
  int refusedLine_ = 0;
  const char* refusal_ = "";
  bool pending_ = false;  // a record whose head ended, waiting to learn whether a link line follows
  bool inLink_ = false;
  std::string label_;
  std::string link_;
  std::int64_t headAt_ = 0;
  int headLine_ = 0;
  std::int64_t binaryAt_ = -1;
  std::string path_;  // the data path being read, while pathOpen_
  bool pathOpen_ = false;
  std::int64_t pathEnd_ = -1;
  std::string refusalText_;
};

// Whether a piece of n bytes holds a carriage return that more text follows (a byte that is neither a
// carriage return nor a line feed), or one that ends a piece cut from a longer line. The reader refuses
// such a return outside strings; most pieces hold none, or only the return of a CR LF end.
bool mayHoldLoneReturn(const char* piece, std::size_t n, bool cut) {
  for (const char* c = static_cast<const char*>(std::memchr(piece, '\r', n)); c != nullptr;
       c = static_cast<const char*>(std::memchr(c + 1, '\r', static_cast<std::size_t>(piece + n - c - 1)))) {
    if (c + 1 == piece + n ? cut : c[1] != '\r' && c[1] != '\n') return true;
  }
  return false;
}

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The data path up to and with its first subscript on a line of plain text (no quote, comment or
// marker), or "" when it has none: a name, joined by "." and "[]" to names before it, right before
// "[" and a digit. Values hold no such text: a bracket there follows a bracket, a brace, a blank,
// a comma or the ":" of the path.
std::string subscriptedPath(const char* line, std::size_t n) {
  for (const char* b = static_cast<const char*>(std::memchr(line, '[', n)); b != nullptr && b + 1 < line + n;
       b = static_cast<const char*>(std::memchr(b + 1, '[', static_cast<std::size_t>(line + n - b - 1)))) {
    if (b == line || !nameChar(b[-1]) || !std::isdigit(static_cast<unsigned char>(b[1]))) continue;
    const char* from = b;
    while (from > line && (nameChar(from[-1]) || from[-1] == '.' || from[-1] == '[' || from[-1] == ']')) --from;
    if (!std::isalpha(static_cast<unsigned char>(*from)) && *from != '_') continue;
    const char* to = b + 1;
    while (to < line + n && std::isdigit(static_cast<unsigned char>(*to))) ++to;
    return std::string(from, to) + (to < line + n && *to == ']' ? "]" : "");
  }
  return {};
}

using plainscan::DoubtBits;
using plainscan::plainLinesEnd;
using plainscan::plainReals;

// A record as the writer puts it, whole in the bytes at p (n of them): empty lines, a head line with
// its label in double quotes, one data section of plain lines and the record's end mark, each line
// ended by a line feed. Plain lines hold no backslash, quote, comment mark, carriage return, NUL
// byte or subscripted path (those lines are left to the scan line by line, which refuses what the
// reader refuses at its line). length is 0 for any other text.
struct WrittenRecord {
  std::size_t length = 0;
  int blankLines = 0;
  std::size_t headAt = 0;
  std::string_view label;
  std::string_view lines;  // the data section's plain lines
  const DoubtBits* doubt = nullptr;  // their bytes no real holds (see plainLinesEnd)
  int dataLines = 0;
};


WrittenRecord writtenRecord(const char* p, std::size_t n, DoubtBits& doubt) {
  constexpr std::string_view kHead = "\\begin{record}{\"";
  constexpr std::string_view kData = "\"}\n\\begin{data}\n";
  constexpr std::string_view kEnd = "\\end{data}\n\\end{record}\n";
  WrittenRecord record;
  const std::string_view text(p, n);
  std::size_t at = 0;
  while (at < n && p[at] == '\n') ++at;
  if (text.substr(at, kHead.size()) != kHead) return record;
  const std::size_t label = at + kHead.size();
  const std::size_t labelEnd = text.find_first_of(std::string_view("\"\n\r\0", 4), label);
  if (labelEnd == std::string_view::npos || text.substr(labelEnd, kData.size()) != kData) return record;
  const std::size_t data = labelEnd + kData.size();
  const char* lines = p + data;
  int count = 0;
  const char* mark = plainLinesEnd(lines, p + n, count, doubt);
  if (mark == nullptr) return record;
  const std::size_t end = static_cast<std::size_t>(mark - p);
  if ((end > data && p[end - 1] != '\n') || text.substr(end, kEnd.size()) != kEnd) return record;
  const std::size_t size = end - data;
  record.length = end + kEnd.size();
  record.blankLines = static_cast<int>(at);
  record.headAt = at;
  record.label = text.substr(label, labelEnd - label);
  record.lines = std::string_view(lines, size);
  record.doubt = &doubt;
  record.dataLines = count;
  return record;
}

// Counts the values a record's lines give each item of a declared size, level by level, so that a
// row longer than its level's size is refused at the open, as the reader refuses it in the common
// part, and not only when a jump reads the record. Plain lines are counted by their bytes, other
// lines by their tokens (a string is one value, a comment none); a structure's braces count as one
// element, in which the rows of members of a declared size are counted member by member (a member
// structure is passed over whole, left to the read of the record), and a mark ends the count.
class FixedSizeCount {
 public:
  explicit FixedSizeCount(DefineCache* defs) {
    std::vector<DefineTable*> all;
    if (defs == nullptr || defs->get_all(all, FOPT_ANY_DEF) <= 0) return;
    for (const DefineTable* def : all) {
      if (def == nullptr || def->path == nullptr) continue;
      bool fixed = false;
      for (const DefineTable* t = def; t != nullptr && !fixed; t = t->parent) {
        for (unsigned i = 0; i < t->ownLevelCount() && !fixed; ++i) fixed = t->getSpecAsizeNumber(i) > 0;
      }
      if (!fixed) continue;
      // The sizes of the item's levels, the outermost (its structures') first; 0 for an open level.
      std::vector<unsigned> sizes;
      for (const DefineTable* t = def; t != nullptr; t = t->parent) {
        std::vector<unsigned> own(t->ownLevelCount());
        for (unsigned i = 0; i < own.size(); ++i) own[i] = t->getSpecAsizeNumber(i);
        sizes.insert(sizes.begin(), own.begin(), own.end());
      }
      sizes_.emplace(def->path, std::move(sizes));
    }
    // The members of each structure holding a member array of a declared size, in their order: the
    // values in its braces are counted member by member.
    for (const DefineTable* def : all) {
      if (def == nullptr || def->path == nullptr || def->children.empty()) continue;
      std::vector<Member> members;
      bool any = false;
      for (const DefineTable* child : def->children) {
        const auto found = child != nullptr && child->path != nullptr ? sizes_.find(child->path) : sizes_.end();
        Member m;
        if (found != sizes_.end() && child->ownLevelCount() > 0) {
          m.item = &*found;
          m.base = found->second.size() - child->ownLevelCount();
          any = true;
        }
        members.push_back(m);
      }
      if (any) members_.emplace(def->path, std::move(members));
    }
  }

  bool any() const { return !sizes_.empty(); }

  // Takes a plain line of a record: the path of the item it gives more values than a level holds,
  // or null.
  const std::string* line(const char* p, std::size_t n) {
    for (const char* c = p; c != p + n; ++c) {
      if (!inValue_) {
        if (*c == ':') {
          const auto found = sizes_.find(path_);
          item_ = found == sizes_.end() ? nullptr : &*found;
          inValue_ = true;
          started_ = inToken_ = false;
          braces_ = 0;
          counts_.clear();
        } else if (blank(*c)) {
          path_.clear();
        } else {
          path_ += *c;
        }
      } else if (braces_ > 0) {
        if (const std::string* over = inBraces(*c, c + 1 == p + n || blank(c[1])); over != nullptr) return over;
      } else if (inReference_) {
        inReference_ = *c != '>';
      } else if (counts_.empty()) {
        // The value itself: a row in brackets, or one value up to a blank.
        if (blank(*c)) {
          if (started_) endItem();
        } else if (*c == '[') {
          started_ = true;
          counts_.push_back(0);
        } else {
          started_ = true;
          if (*c == '{') openBraces();
        }
      } else if (*c == '[' || *c == '{' || *c == '<') {
        inToken_ = signed_ = false;
        if (!count()) return &item_->first;
        if (*c == '[') counts_.push_back(0);
        else if (*c == '{') openBraces();
        else inReference_ = true;
      } else if (*c == ']') {
        inToken_ = signed_ = false;
        counts_.pop_back();
        if (counts_.empty()) endItem();
      } else if (blank(*c) || *c == ',') {
        inToken_ = false;
      } else if (!inToken_) {
        inToken_ = true;
        // A sign written apart from its number makes one value with it.
        if (std::exchange(signed_, false)) continue;
        if (!count()) return &item_->first;
        signed_ = (*c == '+' || *c == '-') && (c + 1 == p + n || blank(c[1]));
      }
    }
    return nullptr;
  }

  // Takes a token of a line that is not plain: a string counts as one value from its opening quote, a
  // comment as nothing, and a mark ends what was being counted.
  const std::string* token(int code, const char* text, int length, bool inString) {
    if (comment_ != 0) {
      if (code != comment_) return nullptr;
      comment_ = 0;
      return code == LTK_NEWLINE ? line("\n", 1) : nullptr;
    }
    switch (code) {
      case LTK_QUOTE:
      case LTK_APOSTROPHE:
        return inString ? line("\"", 1) : nullptr;
      case LTK_BCOMMENT_BEGIN:
        comment_ = LTK_BCOMMENT_END;
        return nullptr;
      case LTK_LCOMMENT:
        comment_ = LTK_NEWLINE;
        return nullptr;
      case LTK_WORD:
      case LTK_NUMBER:
      case LTK_OTHER:
      case LTK_NEWLINE:
        return inString ? nullptr : line(text, static_cast<std::size_t>(length));
      default:
        reset();
        return nullptr;
    }
  }

  // A mark: what it follows is not counted further.
  void reset() {
    endItem();
    comment_ = 0;
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

  // One more element in the innermost open row: false when its level holds fewer.
  bool count() {
    const std::size_t level = counts_.size() - 1;
    ++counts_.back();
    return item_ == nullptr || level >= item_->second.size() || item_->second[level] == 0 ||
           counts_.back() <= item_->second[level];
  }

  // A member of a structure, and where its own levels begin among its item's sizes; a member of no
  // declared size has no item.
  struct Member {
    const std::pair<const std::string, std::vector<unsigned>>* item = nullptr;
    std::size_t base = 0;
  };

  // The braces of a structure of the item being read open: its members are counted when it has one
  // of a declared size.
  void openBraces() {
    braces_ = 1;
    const auto found = members_.find(path_);
    struct_ = found == members_.end() ? nullptr : &found->second;
    member_ = 0;
    skip_ = innerSkip_ = 0;
    inner_.clear();
    memberToken_ = memberSigned_ = false;
  }

  // Takes a byte in a structure's braces (last: no value byte follows it): the path of the member
  // whose row it makes longer than a level holds, or null.
  const std::string* inBraces(char c, bool last) {
    if (!inner_.empty()) {
      // A row of a member of a declared size, counted as the item's rows are.
      if (innerSkip_ > 0) {
        if (c == '{' || c == '<') ++innerSkip_;
        else if (c == '}' || c == '>') --innerSkip_;
        return nullptr;
      }
      if (c == ']') {
        inner_.pop_back();
        memberToken_ = memberSigned_ = false;
        return nullptr;
      }
      if (blank(c) || c == ',') {
        memberToken_ = false;
        return nullptr;
      }
      const bool open = c == '[' || c == '{' || c == '<';
      if (!open && memberToken_) return nullptr;
      memberToken_ = !open;
      if (!std::exchange(memberSigned_, false) || open) {
        const Member& m = (*struct_)[counted_];
        const std::size_t level = m.base + inner_.size() - 1;
        const std::vector<unsigned>& sizes = m.item->second;
        if (level < sizes.size() && sizes[level] != 0 && ++inner_.back() > sizes[level]) return &m.item->first;
      }
      memberSigned_ = (c == '+' || c == '-') && last;
      if (c == '[') inner_.push_back(0);
      else if (open) innerSkip_ = 1;
      return nullptr;
    }
    if (skip_ > 0) {
      // A member passed over whole: a nested structure, a row of no declared size.
      if (c == '{' || c == '[') ++skip_;
      else if (c == '}' || c == ']' || c == '>') --skip_;
      return nullptr;
    }
    if (blank(c) || c == ',') {
      memberToken_ = false;
      return nullptr;
    }
    if (c == '}') {
      braces_ = 0;
      return nullptr;
    }
    if (memberToken_) return nullptr;
    // A member's value begins (a sign apart from its number goes with it).
    if (std::exchange(memberSigned_, false)) {
      memberToken_ = true;
      return nullptr;
    }
    const std::size_t at = member_++;
    memberSigned_ = (c == '+' || c == '-') && last;
    memberToken_ = c != '[' && c != '{';
    if (c == '[' && struct_ != nullptr && at < struct_->size() && (*struct_)[at].item != nullptr) {
      counted_ = at;
      inner_.assign(1, 0);
    } else if (c == '[' || c == '{' || c == '<') {
      skip_ = 1;
    }
    return nullptr;
  }

  void endItem() {
    inValue_ = inReference_ = signed_ = false;
    path_.clear();
    counts_.clear();
    braces_ = 0;
  }

  std::unordered_map<std::string, std::vector<unsigned>> sizes_;  // by path, items of a declared size
  std::string path_;  // the path before the value, as the line writes it
  bool inValue_ = false;
  const std::pair<const std::string, std::vector<unsigned>>* item_ = nullptr;  // null: not counted
  std::vector<unsigned> counts_;  // the elements so far of each open row, the outermost first
  int braces_ = 0;                // the depth in a structure's braces
  std::unordered_map<std::string, std::vector<Member>> members_;  // by the structure's path
  const std::vector<Member>* struct_ = nullptr;  // the members of the structure in braces, when counted
  std::size_t member_ = 0;         // the members begun in its braces
  std::size_t counted_ = 0;        // the member whose row is counted
  std::vector<unsigned> inner_;    // its open rows' elements so far
  int skip_ = 0;                   // the depth in a member's value passed over whole
  int innerSkip_ = 0;              // the depth in an element of the counted row passed over
  bool memberToken_ = false;       // in a member's value, or a value of its row
  bool memberSigned_ = false;      // the last value was a sign alone
  bool started_ = false;          // the value has begun
  bool inToken_ = false;          // in a value of a row
  bool signed_ = false;           // the last value of a row was a sign alone
  bool inReference_ = false;      // in a reference's angle brackets
  int comment_ = 0;               // in a comment: the token that ends it
};

// The bytes of a data path.
struct PathChars {
  bool in[256] = {};
};
constexpr PathChars kPathChars = [] {
  PathChars t;
  for (int c = 0; c < 256; ++c) {
    t.in[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9') || c == '.' ||
              c == '[' || c == ']';
  }
  return t;
}();

// A set of bytes.
struct ByteSet {
  bool in[256] = {};
};
constexpr ByteSet byteSet(std::string_view bytes) {
  ByteSet t;
  for (const char c : bytes) t.in[static_cast<unsigned char>(c)] = true;
  return t;
}
// The bytes that end a plain value's token, and those that part reals.
constexpr ByteSet kTokenEnds = byteSet(" \t\n\r,[]{}\"'<;");
constexpr ByteSet kParting = byteSet(", \n\t{}[]");
constexpr ByteSet kBeforeSign = byteSet(", \n\t{}[]eE");

// The byte classes of a number item's values, and the states of a look at them.
enum ValueClass : unsigned char { cOther, cDigit, cSign, cPoint, cExponent, cBlank, cOpen, cClose, cQuote };
enum ValueState : unsigned char { sBetween, sSign, sApart, sDigits, sPoint, sLead, sFraction, sExponent, sExpSign, sExpDigits, sDoubt };
constexpr int kStates = sDoubt;
struct ValueTables {
  unsigned char classOf[256] = {};
  // The state after a byte of each class (up to cBlank), in a real item's values and a whole one's.
  unsigned char next[2][kStates][cBlank + 1] = {};
};
constexpr ValueTables kValueTables = [] {
  ValueTables t;
  for (int c = '0'; c <= '9'; ++c) t.classOf[c] = cDigit;
  t.classOf[static_cast<unsigned char>('+')] = t.classOf[static_cast<unsigned char>('-')] = cSign;
  t.classOf[static_cast<unsigned char>('.')] = cPoint;
  t.classOf[static_cast<unsigned char>('e')] = t.classOf[static_cast<unsigned char>('E')] = cExponent;
  // A semicolon may end an item.
  for (const char c : {' ', '\t', '\n', '\r', '\f', '\v', ',', ';'}) t.classOf[static_cast<unsigned char>(c)] = cBlank;
  t.classOf[static_cast<unsigned char>('[')] = cOpen;
  t.classOf[static_cast<unsigned char>(']')] = cClose;
  t.classOf[static_cast<unsigned char>('"')] = t.classOf[static_cast<unsigned char>('\'')] = cQuote;
  for (int whole = 0; whole < 2; ++whole) {
    auto& n = t.next[whole];
    for (auto& row : n) for (auto& to : row) to = sDoubt;
    n[sBetween][cDigit] = sDigits;
    n[sBetween][cSign] = sSign;
    n[sBetween][cBlank] = sBetween;
    n[sSign][cDigit] = n[sApart][cDigit] = sDigits;
    n[sSign][cBlank] = n[sApart][cBlank] = sApart;  // a sign apart from its number
    n[sDigits][cDigit] = sDigits;
    n[sDigits][cBlank] = sBetween;
    if (whole == 1) continue;  // a point or an exponent is looked at closely
    n[sBetween][cPoint] = n[sSign][cPoint] = n[sApart][cPoint] = sLead;
    n[sDigits][cPoint] = sPoint;
    n[sDigits][cExponent] = n[sPoint][cExponent] = n[sFraction][cExponent] = sExponent;
    n[sPoint][cDigit] = n[sLead][cDigit] = n[sFraction][cDigit] = sFraction;
    n[sFraction][cBlank] = sBetween;
    n[sExponent][cSign] = sExpSign;
    n[sExponent][cDigit] = n[sExpSign][cDigit] = n[sExpDigits][cDigit] = sExpDigits;
    n[sExpDigits][cBlank] = sBetween;
  }
  return t;
}();

// Looks at the items a record's data lines give, so that an item the definitions do not hold, a
// value of another kind than its item (a text where a number goes, a number where a text goes, a
// structure's braces for a plain item, a plain value for a structure), a number its item can not
// hold (malformed; a fraction, out of range or not finite for a whole-number item), values out of
// the shape of its definition (see shape) or no value at all is refused at the open, as the reader
// refuses it, and not only when a jump reads the record. The values of an item are followed up to
// the next item's name, and those of a row left open at the end of a line on the next line. Values
// it can not tell at a look (references, a value on the next line) pass.
class ItemKinds {
 public:
  explicit ItemKinds(DefineCache* defs) : defs_(defs) {
    std::vector<DefineTable*> all;
    if (defs == nullptr || defs->get_all(all, FOPT_ANY_DEF) <= 0) return;
    for (const DefineTable* def : all) {
      if (def == nullptr || def->path == nullptr) continue;
      // An item of the global definitions is passed over in a record, whatever its value.
      const Kind kind = def->flagCount >= 2 && def->flags[1] != 0 ? Any : kindOf(def->type);
      kinds_.emplace(def->path, Item{kind, static_cast<int>(def->type), kind == Structure && realsOnly(def),
                                     kind == Number && UtilNumberConvert::IsIntegerItem(def->type), def,
                                     levelsOf(def->path)});
    }
  }

  // Takes a line of a data section (a string given as a lone double quote, comments left out): the
  // reason for the first item it refuses, or null; near() names the value refused, if one is. With
  // cut, the text is the tail of a longer line: a name that reaches its start may be cut and is
  // passed, as are the values before it. With more, the line goes on past the text: a value that
  // reaches its end may be cut and is passed.
  // With doubt, the bits of the bytes no real holds (see plainLinesEnd): reals in none of them pass at
  // once.
  const char* line(const char* p, std::size_t n, bool cut = false, bool more = false,
                   const DoubtBits* doubt = nullptr) {
    const char* end = p + n;
    near_.clear();
    doubt_ = doubt;
    doubtBase_ = p;
    const char* colon = static_cast<const char*>(std::memchr(p, ':', n));
    // The name before a colon begins here.
    const char* from = colon == nullptr ? end : pathStart(p, colon);
    // An item given no value at the end of the text before: the next item's name, first here, leaves it
    // without one; a value here is its value.
    if (!emptyPath_.empty() && !blanksOnly(p, end)) {
      if (colon != nullptr && blanksOnly(p, from)) {
        emptyRefused_ = true;
        return sectionEnds();
      }
      passMark();
    }
    // The values before the first name go on with a row the line before left open.
    if (const Item open = std::exchange(open_, Item{}); open.kind != Any && !cut) {
      const std::string path = openPath_;
      if (const char* refused = values(open, path, p, from, end, more, openDepth_)) return refused;
    }
    while (colon != nullptr) {
      const char* v = colon + 1;
      const char* next = static_cast<const char*>(std::memchr(v, ':', static_cast<std::size_t>(end - v)));
      // The item's values end where the next item's name begins.
      const char* to = next == nullptr ? end : pathStart(v, next);
      const std::string_view path(from, static_cast<std::size_t>(colon - from));
      colon = next;
      from = to;
      if (cut && path.data() == p) continue;  // a name cut at the start of the text
      Item item;
      if (!recent(path, item)) {
        if (!wellFormed(path.data(), path.data() + path.size())) continue;  // else the reader refuses it as written
        item = lookUp(path);
      }
      if (item.kind == Unknown) {
        refusal_ = "No data definition[" + std::string(path) + "]";
        return refusal_.c_str();
      }
      if (item.kind == Any) continue;
      const char* first = v;
      while (first != to && (*first == ' ' || *first == '\t' || *first == '[')) ++first;
      if ((first == to || *first == '\n' || *first == '\r') && (to != end || !more) && blanksOnly(v, to)) {
        // An item given no value, which the reader refuses when the next item's name or the end of its
        // data section follows: a record's data section taken whole ends at the end of the text.
        emptyPath_.assign(path);
        if (to != end || doubt != nullptr) return sectionEnds();
        emptyNoted_ = true;
        continue;
      }
      if (first != to) {
        const bool text = *first == '"' || *first == '\'';
        const bool number = startsNumber(first, to);
        const bool braces = *first == '{';
        const bool refused = item.kind == Structure ? text || number
                             : item.kind == Number  ? text || braces
                                                    : number || braces;
        if (refused) return otherKind(path);
      }
      if (const char* refused = values(item, path, v, to, end, more, 0)) return refused;
    }
    return nullptr;
  }

  // Takes a token of a line that is not plain: the line's text in a data section, outside strings and
  // comments, is looked at when it ends.
  const char* token(int code, const char* text, int length, bool inData, bool inString) {
    switch (code) {
      case LTK_QUOTE:
      case LTK_APOSTROPHE:
        if (inString) text_ += '"';
        return nullptr;
      case LTK_WORD:
      case LTK_NUMBER:
      case LTK_OTHER:
        if (!inData) return nullptr;
        text_.append(text, static_cast<std::size_t>(length));
        return text_.size() < kHeldLine ? nullptr : keepTail();
      case LTK_NEWLINE:
        return endLine();
      case LTK_BCOMMENT_BEGIN:
      case LTK_BCOMMENT_END:
      case LTK_LCOMMENT:
        text_ += ' ';  // a comment parts what it stands between
        return nullptr;
      default:
        text_ += ' ';  // as does a mark, which no row goes on past
        open_ = Item{};
        passMark();
        return nullptr;
    }
  }

  // Ends the line taken token by token.
  const char* endLine() {
    const char* refused = text_.empty() ? nullptr : line(text_.data(), text_.size(), cut_);
    text_.clear();
    cut_ = false;
    return refused;
  }

  // The lines of a record taken whole were looked at: no row of theirs goes on.
  void endRecord() {
    open_ = Item{};
    emptyPath_.clear();
  }

  // Whether the last text looked at ended with an item given no value (once for each).
  bool takeEmptyNoted() { return std::exchange(emptyNoted_, false); }
  // Whether the last refusal is of the item given no value in a text before.
  bool takeEmptyRefused() { return std::exchange(emptyRefused_, false); }
  // A data section ends: the refusal of the item given no value right before it, or null.
  const char* sectionEnds() {
    if (emptyPath_.empty()) return nullptr;
    near_ = emptyPath_ + ":";
    refusal_ = emptyPath_ + " has no value";
    emptyPath_.clear();
    return refusal_.c_str();
  }
  // Any other mark: the item given no value before it is left to the reader.
  void passMark() { emptyPath_.clear(); }

  // The value the last refusal names ("" for none).
  const std::string& near() const { return near_; }

 private:
  // A long line is looked at as it comes, only its tail kept for the items that go on past it.
  static constexpr std::size_t kHeldLine = 65536;
  static constexpr std::size_t kKeptTail = 512;
  const char* keepTail() {
    const char* refused = line(text_.data(), text_.size(), cut_, true);
    text_.erase(0, text_.size() - kKeptTail);
    cut_ = true;
    return refused;
  }

  enum Kind { Any, Number, Text, Structure, Unknown };
  struct Item {
    Kind kind = Any;
    int type = 0;        // the item's data type
    bool reals = false;  // a structure whose members are all doubles, at any depth
    bool integer = false;  // a whole-number item
    const DefineTable* def = nullptr;  // its definition, for the shape of its values
    unsigned levels = 0;               // the rows its path opens ("[]" each)
  };

  static unsigned levelsOf(std::string_view path) {
    unsigned n = 0;
    for (std::size_t at = path.find("[]"); at != std::string_view::npos; at = path.find("[]", at + 2)) ++n;
    return n;
  }

  static bool realsOnly(const DefineTable* def) {
    if (def->children.empty()) return false;
    for (const DefineTable* child : def->children) {
      if (child == nullptr) return false;
      if (child->type == E_TYPE_STRUCT ? !realsOnly(child) : child->type != E_TYPE_DOUBLE) return false;
    }
    return true;
  }

  static bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
  static bool blanksOnly(const char* from, const char* to) {
    return std::all_of(from, to, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  }
  static bool pathChar(char c) { return kPathChars.in[static_cast<unsigned char>(c)]; }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // Whether the text at v (before to) begins with a number: a digit, or a sign or point before one.
  static bool startsNumber(const char* v, const char* to) {
    return digit(*v) || ((*v == '-' || *v == '+' || *v == '.') && v + 1 != to && digit(v[1]));
  }
  // Where the name that ends at `at` begins (not before from).
  static const char* pathStart(const char* from, const char* at) {
    while (at > from && pathChar(at[-1])) --at;
    return at;
  }

  // Whether [from, to) is a data path: names joined by "." and "[]".
  static bool wellFormed(const char* from, const char* to) {
    if (from == to || !nameStart(*from)) return false;
    for (const char* c = from + 1; c != to; ++c) {
      if (*c == '[' ? c + 1 == to || c[1] != ']' : *c == ']' ? c[-1] != '[' : *c == '.' && (c + 1 == to || !nameStart(c[1]))) {
        return false;
      }
    }
    return true;
  }

  const char* otherKind(std::string_view path) {
    refusal_ = "a value of another kind than its item[" + std::string(path) + "]";
    return refusal_.c_str();
  }

  // Looks at the values [v, to) of an item named path, depth rows open before them, in a line that
  // ends at end (and goes on past it with more). A row still open where the line ends goes on with
  // the next line's first values.
  [[gnu::always_inline]] const char* values(const Item& item, std::string_view path, const char* v, const char* to,
                                            const char* end, bool more, int depth) {
    const bool whole = !more || to != end;
    // Lines taken whole, whose rows are all closed at their end: reals in bytes a real holds pass.
    if (doubt_ != nullptr && (item.reals || (item.kind == Number && item.type == E_TYPE_DOUBLE)) && !doubtful(v, to)) {
      return nullptr;
    }
    // Numbers in the forms the writer puts them pass at once, the rest are looked at by their kind.
    // The values of an item begun here and ended on the line are held to the shape of its definition,
    // but for items of doubles alone, whose many values a second look would cost too much, and items
    // of any value.
    const bool begun = depth == 0;
    const bool plain = item.kind == Number && whole && plainNumbers(item, v, to, depth);
    const char* refused = plain ? nullptr : valuesByKind(item, path, v, to, whole, depth);
    if (refused == nullptr && !plain && begun && whole && item.def != nullptr && !item.reals && item.type != E_TYPE_DOUBLE &&
        item.type != E_TYPE_ANY) {
      refused = shape(item, path, v, to);
    }
    if (refused == nullptr && to == end && depth > 0) {
      open_ = item;
      openPath_.assign(path);
      openDepth_ = depth;
    }
    return refused;
  }

  // Digits and signs of a whole-number item, with no more digits than its range takes; reals of a
  // double item as plainReals takes them. depth takes the brackets' count when they are.
  static bool plainNumbers(const Item& item, const char* v, const char* to, int& depth) {
    return item.type == E_TYPE_DOUBLE ? plainReals(v, to, depth)
                                      : item.integer && plainWholes(v, to, item.type == E_TYPE_SHORT ? 4 : 9, item.levels, depth);
  }

  // Looks at the values [v, to) by the item's kind, depth rows open before them (after them on return).
  [[gnu::noinline]] const char* valuesByKind(Item item, std::string_view path, const char* v, const char* to, bool whole,
                                             int& depth) {
    return item.kind == Number ? numbers(item.type, path, v, to, whole, depth)
           : item.kind == Text && item.type == E_TYPE_STRING ? texts(path, v, to, depth)
           : item.reals ? structureReals(path, v, to, whole, depth)
                        : nullptr;
  }

  static const ValueTables& tables() { return kValueTables; }

  // Whether a byte of [v, to) is marked in doubt_, but for the signs and exponents of reals as the
  // writer puts them, each looked at where it stands as the bits of a word are taken, with no call.
  bool doubtful(const char* v, const char* to) const {
    const auto from = static_cast<std::size_t>(v - doubtBase_), end = static_cast<std::size_t>(to - doubtBase_);
    const std::vector<std::uint64_t>& bits = doubt_->words;
    if (from >= end || bits.empty() || (from >> 6) >= bits.size()) return false;
    const std::size_t first = from >> 6, final = (end - 1) >> 6, last = std::min(final, bits.size() - 1);
    const std::uint64_t head = ~0ull << (from & 63), tail = ~0ull >> (63 - ((end - 1) & 63));
    // Most items of a record stand in one word, most of them with no byte marked.
    if (first == final && (bits[first] & head & tail) == 0) return false;
    for (std::size_t w = first; w <= last; ++w) {
      std::uint64_t word = bits[w];
      if (w == first) word &= head;
      if (w == final) word &= tail;
      for (; word != 0; word &= word - 1) {
        if (!markOfReal(doubtBase_ + (w << 6) + std::countr_zero(word), v, to)) return true;
      }
    }
    return false;
  }

  // Whether the marked byte at m (in [v, to)) is a real's sign or exponent: a sign at v, after a
  // parting byte or an exponent's letter (which is looked at itself), before a digit or a point.
  [[gnu::always_inline]] static bool markOfReal(const char* m, const char* v, const char* to) {
    const char b = *m;
    if (b == '-' || b == '+') {
      return (m == v || kBeforeSign.in[static_cast<unsigned char>(m[-1])]) && m + 1 != to &&
             (digit(m[1]) || m[1] == '.');
    }
    return exponentEnd(m, v, to) != nullptr;
  }

  // The end of the exponent whose letter is at e (in [v, to)), as plainReals takes one: after a digit,
  // or a point after one; a sign and one or two digits, then a parting byte or to. Null for anything
  // else.
  [[gnu::always_inline]] static const char* exponentEnd(const char* e, const char* v, const char* to) {
    if ((*e != 'e' && *e != 'E') || e == v || !(digit(e[-1]) || (e[-1] == '.' && e - v >= 2 && digit(e[-2])))) return nullptr;
    const char* c = e + 1;
    if (c != to && (*c == '-' || *c == '+')) ++c;
    const char* digits = c;
    while (c != to && digit(*c) && c - digits < 3) ++c;
    if (c == digits || c - digits > 2) return nullptr;
    return c == to || partingByte(*c) ? c : nullptr;
  }

  static bool partingByte(char c) { return kParting.in[static_cast<unsigned char>(c)]; }

  // Looks at the values [v, to) of a number item of the type, depth rows open before them (the rows
  // open after them on return); whole: the last value ends at to. Those that plainNumbers passes are
  // not looked at here; the others are looked at value by value.
  const char* numbers(int type, std::string_view path, const char* v, const char* to, bool whole, int& depth) {
    const bool integer = UtilNumberConvert::IsIntegerItem(type);
    const ValueTables& t = tables();
    const auto& next = t.next[integer ? 1 : 0];
    const unsigned digits = integer ? (type == E_TYPE_SHORT ? 4 : 9) : ~0u;
    const unsigned exponent = type == E_TYPE_SINGLE || type == E_TYPE_FLOAT ? 1 : 2;
    const int depthBefore = depth;
    unsigned state = sBetween;
    for (const char* c = v; c != to;) {
      unsigned cls = t.classOf[static_cast<unsigned char>(*c)];
      if (cls == cDigit && state <= sApart) {
        // A number's digits and those after its point at once: most of the values.
        const char* from = c;
        c = skipDigits(c + 1, to);
        state = static_cast<unsigned>(c - from) > digits ? sDoubt : sDigits;
        if (state == sDoubt) break;
        if (!integer && c != to && *c == '.') {
          from = ++c;
          c = skipDigits(c, to);
          state = c == from ? sPoint : sFraction;
        }
        continue;
      }
      if (cls == cDigit) {
        // A run of digits at once, eight bytes at a time: most of the bytes.
        const char* from = c++;
        c = skipDigits(c, to);
        state = next[state][cDigit];
        const auto run = static_cast<unsigned>(c - from);
        if (run > (state == sExpDigits ? exponent : state == sDigits ? digits : ~0u)) state = sDoubt;
        if (state == sDoubt) break;
        continue;
      }
      if (cls >= cOpen) {
        if (cls == cQuote) return otherKind(path);
        depth += cls == cOpen ? 1 : -1;
        cls = cBlank;
      }
      state = next[state][cls];
      if (state == sDoubt) break;
      ++c;
    }
    const bool ends = state == sBetween || state == sApart || state == sDigits || state == sFraction || state == sExpDigits;
    if (state != sDoubt && (ends || !whole)) return nullptr;
    depth = depthBefore;
    return eachNumber(type, path, v, to, whole, depth);
  }

  // Whether the values [v, to) are whole numbers of at most digits digits each, a sign only right
  // before one, parted by blanks, commas, line breaks and brackets, in the shape of an item of that
  // many levels: a plain value, or rows of them nested to its levels (depth rows open before them,
  // after them on return), nothing after them. Most values of a whole-number item, which it holds as
  // they are.
  static bool plainWholes(const char* v, const char* to, unsigned digits, unsigned levels, int& depth) {
    unsigned run = 0;
    bool sign = false;
    int open = depth;
    const int leaf = static_cast<int>(levels);
    bool ended = false;  // the item's value is whole
    for (const char* c = v; c != to; ++c) {
      const char b = *c;
      if (digit(b)) {
        if (++run > digits) return false;
        sign = false;
      } else if (b == '-' || b == '+') {
        if (run != 0 || sign || ended || open != leaf) return false;
        sign = true;
      } else if (b == ' ' || b == ',' || b == '\n' || b == '\t' || b == '[' || b == ']') {
        if (sign) return false;
        // A value ends here: it stands where the item's values do.
        if (run != 0) {
          if (ended || open != leaf) return false;
          ended = leaf == 0;
        }
        run = 0;
        if (b == '[') {
          if (ended || open == leaf) return false;
          ++open;
        } else if (b == ']') {
          if (open == 0) return false;
          ended = --open == 0;
        }
      } else {
        return false;
      }
    }
    if (sign || (run != 0 && (ended || open != leaf))) return false;
    depth = open;
    return true;
  }

  // The end of the digits that begin at c (before to).
  static const char* skipDigits(const char* c, const char* to) {
    if constexpr (std::endian::native == std::endian::little) {
      for (std::uint64_t x = 0; to - c >= 8; c += 8) {
        std::memcpy(&x, c, 8);
        // A byte below '0' borrows, one above '9' carries into its high bit; the lowest such byte
        // (the first in the text) is the first that is no digit.
        const std::uint64_t other = ((x - 0x3030303030303030ull) | (x + 0x4646464646464646ull)) & 0x8080808080808080ull;
        if (other != 0) return c + (std::countr_zero(other) >> 3);
      }
    }
    while (c != to && digit(*c)) ++c;
    return c;
  }

  // Looks at the values [v, to) of a structure whose members are all doubles: its braces part them.
  const char* structureReals(std::string_view path, const char* v, const char* to, bool whole, int& depth) {
    if (whole && plainReals(v, to, depth)) return nullptr;
    return eachNumber(E_TYPE_DOUBLE, path, v, to, whole, depth, true);
  }

  // Looks at the values [v, to) of a number item one by one, as the reader takes them; with braces,
  // a structure's braces stand between them.
  const char* eachNumber(int type, std::string_view path, const char* v, const char* to, bool whole, int& depth,
                         bool braces = false) {
    char apart = 0;  // a sign written apart from its number, before it
    const char* apartAt = nullptr;  // where it stands
    for (const char* c = v; c != to;) {
      const unsigned cls = tables().classOf[static_cast<unsigned char>(*c)];
      if (cls == cBlank || cls == cOpen || cls == cClose || (braces && (*c == '{' || *c == '}'))) {
        if (cls == cOpen || cls == cClose) {
          depth += cls == cOpen ? 1 : -1;
          apart = 0;
        }
        ++c;
        continue;
      }
      if (cls == cQuote) return otherKind(path);
      if (*c == '<') {  // a reference
        const char* close = static_cast<const char*>(std::memchr(c, '>', static_cast<std::size_t>(to - c)));
        c = close == nullptr ? to : close + 1;
        apart = 0;
        continue;
      }
      // A number is written with digits, signs, points and letters, run together: any other text
      // (braces, a stray byte) is left to the reader, which refuses it as it stands.
      if (!numberChar(*c)) return nullptr;
      const char* from = c;
      // A sign after the first byte begins the next number, but in an exponent or after a sign
      // ("2.75-08e-16" is two, "1e+-5" one).
      while (c != to && numberChar(*c) &&
             (c == from || (*c != '-' && *c != '+') || c[-1] == 'e' || c[-1] == 'E' || c[-1] == '-' || c[-1] == '+')) {
        ++c;
      }
      if (c == to && !whole) break;
      const std::string_view written(from, static_cast<std::size_t>(c - from));
      if (written == "-" || written == "+") {
        if (apart != 0) return refuseNumber(path, std::string(1, apart) + std::string(written));
        apart = written[0];
        apartAt = from;
        continue;
      }
      std::string number(written);
      if (apart == '-') number.insert(0, 1, '-');
      const bool signedTwice = apart != 0 && (written[0] == '-' || written[0] == '+');
      apart = 0;
      // A sign glued to the number is named with it, as the reader reads them: one token.
      if (signedTwice || !holds(type, number)) {
        return refuseNumber(path, std::string(signedTwice && apartAt + 1 == from ? apartAt : from, c));
      }
    }
    return nullptr;
  }

  // Whether an item of the type holds the number as written.
  static bool holds(int type, const std::string& number) {
    bool isInteger = false;
    long long integer = 0;
    double real = 0.0;
    return UtilNumberConvert::ReadWholeNumber(number.c_str(), isInteger, integer, real) &&
           (isInteger ? UtilNumberConvert::IntegerItemHolds(type, integer)
                      : UtilNumberConvert::IsIntegerItem(type)
                            ? UtilNumberConvert::IntegerItemHoldsReal(type, real) && UtilNumberConvert::TextIsWhole(number.c_str())
                            : UtilNumberConvert::RealItemHolds(type, real));
  }

  // The shape of an item's values [v, to), begun and ended on the line, held to its definition as the
  // reader holds them: a structure's braces give at most one value per member, and none or all of
  // them; a row opens no more levels than the item has, and a value where a row of its own goes is
  // more than its item holds; a brace or a bracket for a plain value is a bracket error; no value
  // follows the item's own. The numbers of a structure's members are held to their types. A shape
  // the reader may take otherwise (a structure given for a row, fewer levels than the item's, a
  // reference, a member of any value) is left to it.
  enum Walked { kFits, kRefused, kUntold };
  [[gnu::noinline]] const char* shape(const Item& item, std::string_view path, const char* v, const char* to) {
    at_ = v;
    to_ = to;
    path_ = path;
    checkMembers_ = item.kind == Structure;
    Walked walked = element(item.def, item.levels, true);
    if (walked == kFits) walked = afterValue();
    return walked == kRefused ? refusal_.c_str() : nullptr;
  }

  static bool separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
  static bool tokenEnd(char c) { return kTokenEnds.in[static_cast<unsigned char>(c)]; }
  void skipSeparators() {
    while (at_ != to_ && separator(*at_)) ++at_;
  }
  Walked refuseAt(const char* from, std::size_t n, std::string why) {
    near_.assign(from, n);
    refusal_ = std::move(why);
    return kRefused;
  }
  Walked bracketError() { return refuseAt(at_, 1, std::string(path_) + ": bracket error"); }
  // A value where the shape of def has no room for it: the token at at_, named without its sign. The
  // reader holds it to def's kind first: a string for a number is a value of another kind. A bare
  // word, which the reader may take for no value, and a number for a text are left to it.
  Walked noRoom(const DefineTable* def) {
    const bool quoted = *at_ == '"' || *at_ == '\'';
    if (quoted && def != nullptr && kindOf(def->type) == Number) {
      near_.clear();
      otherKind(path_);
      return kRefused;
    }
    if (nameStart(*at_) || def == nullptr || kindOf(def->type) != (quoted ? Text : Number)) return kUntold;
    if (quoted) return refuseAt(at_, 1, "a value more than its item holds");
    const char* from = at_;
    while (at_ != to_ && !tokenEnd(*at_)) ++at_;
    if (at_ - from > 1 && (*from == '-' || *from == '+')) ++from;
    return refuseAt(from, static_cast<std::size_t>(at_ - from), "a value more than its item holds");
  }

  // One value of def, levels rows of it still to open; top: none of them is open yet.
  Walked element(const DefineTable* def, unsigned levels, bool top) {
    skipSeparators();
    if (at_ == to_ || def == nullptr || def->type == E_TYPE_ANY || *at_ == '<' || *at_ == ']' || *at_ == '}') return kUntold;
    const bool structure = def->type == E_TYPE_STRUCT;
    if (levels > 0) {
      if (*at_ == '{') return kUntold;
      if (*at_ != '[') return top ? noRoom(def) : scalar(def);
      ++at_;
      for (;;) {
        skipSeparators();
        if (at_ == to_) return kUntold;
        if (*at_ == ']') {
          ++at_;
          return kFits;
        }
        if (const Walked walked = element(def, levels - 1, false); walked != kFits) return walked;
      }
    }
    if (!structure) return *at_ == '[' || *at_ == '{' ? bracketError() : scalar(def);
    if (*at_ != '{') return kUntold;
    ++at_;
    for (std::size_t member = 0;; ++member) {
      skipSeparators();
      if (at_ == to_) return kUntold;
      if (*at_ == '}') {
        if (member > 0 && member < def->children.size()) return bracketError();
        ++at_;
        return kFits;
      }
      // A value past the last member is held to that member's kind.
      if (member == def->children.size()) {
        return *at_ == '[' || *at_ == '{' || *at_ == '<' || member == 0 ? kUntold : noRoom(def->children.back());
      }
      const DefineTable* child = def->children[member];
      if (child == nullptr) return kUntold;
      if (const Walked walked = element(child, child->ownLevelCount(), true); walked != kFits) return walked;
    }
  }

  // A plain value of def at at_: a number of a member is held to its type, as is a bare word given a
  // number member (the reader takes "inf" for one). Any other bare word is left to the reader, which
  // may take it for no value.
  Walked scalar(const DefineTable* def) {
    if (nameStart(*at_) && !(checkMembers_ && kindOf(def->type) == Number)) return kUntold;
    if (*at_ == '"' || *at_ == '\'') {
      ++at_;  // a string, given by its quote
      return kFits;
    }
    const char* from = at_;
    while (at_ != to_ && !tokenEnd(*at_)) ++at_;
    if (at_ - from == 1 && (*from == '-' || *from == '+')) {
      // A sign apart from its number makes one value with it.
      skipSeparators();
      while (at_ != to_ && !tokenEnd(*at_)) ++at_;
      return kFits;
    }
    if (checkMembers_ && kindOf(def->type) == Number && (startsNumber(from, at_) || nameStart(*from))) {
      const std::string number(from, at_);
      if (!holds(static_cast<int>(def->type), number)) {
        refuseNumber(path_, number);
        return kRefused;
      }
    }
    return kFits;
  }

  // After the item's value: a number (named by its sign when it has one), a string, a comma or a
  // bracket that closes nothing is a parse error.
  Walked afterValue() {
    while (at_ != to_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    if (at_ == to_) return kFits;
    if (*at_ == '"' || *at_ == '\'' || *at_ == ']' || *at_ == ',' || *at_ == '-' || *at_ == '+') {
      return refuseAt(at_, 1, "parse error");
    }
    if (!digit(*at_)) return kFits;
    const char* from = at_;
    while (at_ != to_ && (digit(*at_) || *at_ == '.')) ++at_;
    if (at_ != to_ && !separator(*at_)) return kUntold;
    return refuseAt(from, static_cast<std::size_t>(at_ - from), "parse error");
  }

  static bool numberChar(char c) { return nameStart(c) || digit(c) || c == '.' || c == '+' || c == '-'; }

  const char* refuseNumber(std::string_view path, std::string written) {
    near_ = std::move(written);
    refusal_ = "a number its item can not hold[" + std::string(path) + "]";
    return refusal_.c_str();
  }

  // Looks at the values [v, to) of a text item, depth rows open before them (after them on return):
  // a number among them is refused.
  const char* texts(std::string_view path, const char* v, const char* to, int& depth) {
    bool start = true;  // a value may begin here
    for (const char* c = v; c != to; ++c) {
      if (*c == '[' || *c == ']') depth += *c == '[' ? 1 : -1;
      if (start && startsNumber(c, to)) return otherKind(path);
      start = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == ',' || *c == '[' || *c == ']' || *c == '"';
    }
    return nullptr;
  }

  // The records of a file give the same few items over and over: a name met last answers at once.
  bool recent(std::string_view name, Item& item) const {
    for (const auto& [known, kept] : recent_) {
      if (known.size() == name.size() && sameBytes(known.data(), name.data(), name.size())) {
        item = kept;
        return true;
      }
    }
    return false;
  }

  // The names are short: compared in place, with no call.
  static bool sameBytes(const char* a, const char* b, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      if (a[k] != b[k]) return false;
    }
    return true;
  }

  // The kind and type of the item of that name.
  Item lookUp(std::string_view name) {
    name_.assign(name);
    Item item;
    if (const auto found = kinds_.find(name_); found != kinds_.end()) {
      item = found->second;
    } else {
      // A path through a named structure type: the reader's own look-up.
      DefineTable* def = nullptr;
      if (defs_ == nullptr || defs_->get_def(name_.c_str(), &def, static_cast<E_FUNCTION_OPTION>(0x10)) <= 0 ||
          def == nullptr) {
        return Item{Unknown};
      }
    }
    if (recent_.size() == kRecent) recent_.erase(recent_.begin());
    recent_.emplace_back(name_, item);
    return item;
  }

  static constexpr std::size_t kRecent = 8;

  static Kind kindOf(E_DATA_TYPE type) {
    switch (type) {
      case E_TYPE_SHORT: case E_TYPE_INT: case E_TYPE_LONG: case E_TYPE_ID: case E_TYPE_ID_REF: case E_TYPE_ARRAYSIZE:
      case E_TYPE_SINGLE: case E_TYPE_FLOAT: case E_TYPE_DOUBLE:
        return Number;
      case E_TYPE_STRING: case E_TYPE_ANY: case E_TYPE_KEY: case E_TYPE_KEY_REF: case E_TYPE_SELECT:
        return Text;
      case E_TYPE_STRUCT:
        return Structure;
      default:
        return Any;
    }
  }

  DefineCache* defs_;
  std::unordered_map<std::string, Item> kinds_;  // by path
  std::vector<std::pair<std::string, Item>> recent_;  // the names met last, the newest last
  std::string name_;
  std::string text_;  // the line taken token by token so far
  bool cut_ = false;  // text_ is the tail of its line
  Item open_;                // the item of a row left open at the end of the line before; Any for none
  std::string openPath_;     // its path as written
  int openDepth_ = 0;        // its rows open there
  std::string refusal_;
  std::string near_;
  const DoubtBits* doubt_ = nullptr;  // see line
  const char* doubtBase_ = nullptr;                    // the byte of its bit 0
  // The look at a shape (see shape): where it stands, where the values end, the item's path, and
  // whether the numbers of members are looked at there (an item of numbers had them looked at).
  const char* at_ = nullptr;
  const char* to_ = nullptr;
  std::string_view path_;
  bool checkMembers_ = false;
  // The path of an item given no value at the end of the texts looked at ("" for none), and whether
  // the last text noted one.
  std::string emptyPath_;
  bool emptyNoted_ = false;
  bool emptyRefused_ = false;
};

}  // namespace

int zelParserClass::searchBoyerMoore() {
  FileStreamManager* stream = maker ? maker->fileStream : nullptr;
  const char* path = getPath();
  if (stream == nullptr || path == nullptr || path[0] == '\0') return -1;
  // The scan starts at the byte right after the keyword that ended the text before the records, which
  // lies on the lexer's noted line, so the line breaks counted on top of that line give the 1-based
  // line of each record head (from the start of the file: line 1 plus the count).
  const std::int64_t from = lexer->startOffset() > 0 ? lexer->startOffset() - 1 : 0;
  const int base = lexer->startOffset() > 0 ? lexer->startLine() : 1;
  // The scan takes the bytes the open read first, and the file from where they end (or from its
  // start when they do not reach it, or are another file's), keeping what it reads.
  std::int64_t fileFrom = from;
  bool inKept = stream->keptBegin() == 0 && from <= stream->keptEnd();
  const bool past = !inKept || !stream->keptWhole();
  // A file that can not be opened, positioned or read ends the parse with the reason: records not
  // found that way would be taken for records the file does not hold.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(past ? fzel_fopen(path, "rb") : nullptr, &fzel_fclose);
  if (past && !in) throw ScannerFailure(std::strerror(errno));
  if (inKept && past && !stream->keepsFile(fileno(in.get()))) inKept = false;
  if (inKept) fileFrom = stream->keptEnd();
  if (past && fzel_fseek(in.get(), static_cast<off_t>(fileFrom), SEEK_SET) != 0) {
    throw ScannerFailure(std::strerror(errno));
  }
  RecordIndexScan scan(stream, base, from > 0);
  // A read of the definitions only reads no record: the items its records give are not looked at,
  // so definitions changed since the records were written are left to its caller to tell.
  const bool looks = !fzel_definitions_only();
  FixedSizeCount fixed(maker->defineCache);
  const bool counting = looks && fixed.any();  // no item of a declared size: no line is counted
  ItemKinds kinds(maker->defineCache);
  DoubtBits doubt;  // of the record in the writer's form looked at last
  // An item given no value is refused, at its line, when its data section ends right after it; any
  // other mark leaves it to the reader. False when refused.
  int emptyLine = 0;
  const auto endsEmptyItem = [&](int code) {
    if (code != LTK_DATA_END) {
      kinds.passMark();
      return true;
    }
    const char* why = kinds.sectionEnds();
    return why == nullptr || scan.refuseItemAt(emptyLine, why, kinds.near());
  };
  // A refusal of the look at items: at the line of the item given no value it names, or at the line
  // taken last (the one above when its line break was taken too).
  const auto refuseKind = [&](const char* why, bool above) {
    return kinds.takeEmptyRefused() ? scan.refuseItemAt(emptyLine, why, kinds.near()) : scan.refuseItem(why, above, kinds.near());
  };
  regexFlexLexer classifier;
  char buffer[kLinePiece];
  LinePieceReader pieces(in.get());
  std::int64_t at = from;
  // The read again of a file appended to goes on from the last place between records that the
  // scan before noted in the part of the file kept as it was.
  bool keep = past;
  if (const FileStreamManager::IndexPlace* place =
          past && !stream->resumesUnkept() ? nullptr : stream->resumeIndex(false, from, base)) {
    at = place->at;
    scan.resume(place->lines, place->records);
    // An index a save held moved to the file: the file is read from the place on when the bytes the
    // open read end before it, and those bytes stay all that is kept.
    if (past && (!inKept || at > stream->keptEnd())) {
      inKept = false;
      keep = false;
      if (fzel_fseek(in.get(), static_cast<off_t>(at), SEEK_SET) != 0) throw ScannerFailure(std::strerror(errno));
    }
  }
  if (inKept) {
    const std::string& kept = stream->keptBytes();
    pieces.startWith(kept.data() + at, kept.size() - static_cast<std::size_t>(at));
  } else if (keep) {
    stream->keepScan(fileno(in.get()), from);
  }
  if (keep) pieces.keepInto([stream](const char* bytes, std::size_t n) { stream->keepBytes(bytes, n); });
  stream->noteIndexPlace(false, from, base, at, scan.lines(), scan.records());
  unsigned placeEnded = scan.ended();
  bool binary = false;
  // A carriage return outside strings that ended the piece before, cut from its line: it is alone
  // when this piece goes on with the line's text.
  bool returnAtCut = false;
  for (bool more = true; !binary && more;) {
    // The first place between records after each record's end, with nothing carried over from the
    // text before it, is where a read again after an append may go on.
    if (scan.ended() != placeEnded && !returnAtCut && scan.betweenRecords() && classifier.atRest()) {
      placeEnded = scan.ended();
      stream->noteIndexPlace(false, from, base, at, scan.lines(), scan.records());
    }
    // A record as the writer puts it, whole in the block in hand, is taken at once: most records
    // of a file, whose lines would otherwise be copied and told apart one by one.
    if (!counting && !returnAtCut && scan.betweenRecords() && classifier.atRest()) {
      std::size_t held = 0;
      if (const char* bytes = pieces.inHand(held)) {
        const WrittenRecord record = writtenRecord(bytes, held, doubt);
        // A record whose lines give an item refused at a look is left to the line scan, which
        // refuses it at its line.
        kinds.endRecord();
        const bool taken =
            record.length > 0 &&
            (!looks || kinds.line(record.lines.data(), record.lines.size(), false, false, record.doubt) == nullptr);
        kinds.endRecord();
        if (taken) {
          scan.writtenRecord(record.blankLines, record.label, at + static_cast<std::int64_t>(record.headAt),
                             record.dataLines);
          pieces.skip(record.length);
          at += static_cast<std::int64_t>(record.length);
          continue;
        }
      }
    }
    // Of a piece holding a NUL byte the text before it is classified (the binary begin mark is
    // followed by one), and its line break counted. An empty last input returns a token held back.
    const std::size_t n = pieces.next(buffer);
    more = n > 0;
    if (std::exchange(returnAtCut, false) && more && buffer[0] != '\r' && buffer[0] != '\n') {
      scan.refuseLoneReturn();
      break;
    }
    // A line of values only (most of a record's lines) is counted, not classified: it holds no
    // carriage return alone.
    if (more && !pieces.cut() && scan.quiet() && classifier.plainLine(buffer, n)) {
      if (scan.inRecord() && !classifier.outsideSections()) {
        const std::string subscripted = subscriptedPath(buffer, n);
        if (!subscripted.empty() && !scan.refuseSubscript(subscripted)) break;
        if (counting) {
          if (const std::string* over = fixed.line(buffer, n); over != nullptr && !scan.refuseBeyondSize(*over)) break;
        }
        if (looks && classifier.inData()) {
          if (const char* why = kinds.line(buffer, n); why != nullptr && !refuseKind(why, false)) break;
          if (kinds.takeEmptyNoted()) emptyLine = scan.lines();
        }
      } else if (classifier.outsideSections() && !scan.passedOver(buffer, n - 1)) {
        break;
      }
      scan.take(LTK_NEWLINE, "\n", 1, at + static_cast<std::int64_t>(n) - 1);
      at += static_cast<std::int64_t>(n);
      continue;
    }
    // A line the writer puts on every record (a head, a mark alone) gives its known tokens; it holds
    // no carriage return.
    regexFlexLexer::LineToken tokens[regexFlexLexer::kWrittenTokens];
    if (const int count = more && !pieces.cut() && scan.takesWritten() ? classifier.writtenLine(buffer, n, tokens) : 0) {
      if (counting) fixed.reset();
      if (scan.inRecord() && !endsEmptyItem(tokens[0].code)) break;
      for (int t = 0; t < count && !binary; ++t) {
        const auto& token = tokens[t];
        binary = !scan.take(token.code, buffer + token.at, static_cast<int>(token.length),
                            at + static_cast<std::int64_t>(token.at));
      }
      if (binary) break;
      at += static_cast<std::int64_t>(n);
      continue;
    }
    // A carriage return alone on its line is refused where the reader refuses it: outside strings.
    // Pieces that may hold one are checked token by token.
    const bool lone = more && mayHoldLoneReturn(buffer, n, pieces.cut());
    classifier.LexerInputInitialize(buffer, pieces.cut());
    std::int64_t token = at - static_cast<std::int64_t>(classifier.carried());
    for (bool outside = classifier.outsideSections(); const int code = classifier.yylex();
         outside = classifier.outsideSections()) {
      // A backslash that starts no mark the section takes (a record's end mark on a \data line, say)
      // is text the reader refuses there: the record does not end at it.
      if (code == LTK_OTHER && classifier.length() == 1 && classifier.text()[0] == '\\' && classifier.inSection() &&
          scan.inRecord()) {
        scan.noteStray();
      }
      if ((lone && classifier.loneReturn() && !classifier.inString() && !scan.refuseLoneReturn()) ||
          !scan.take(code, classifier.text(), classifier.length(), token)) {
        binary = true;
        break;
      }
      // Text outside sections, as the reader passes it over (no mark that begins or ends one).
      if (outside && classifier.outsideSections() && (code == LTK_WORD || code == LTK_NUMBER || code == LTK_OTHER) &&
          !scan.passedOver(classifier.text(), static_cast<std::size_t>(classifier.length()))) {
        binary = true;
        break;
      }
      if (counting) {
        const std::string* over = fixed.token(code, classifier.text(), classifier.length(), classifier.inString());
        if (over != nullptr && scan.inRecord() && !scan.refuseBeyondSize(*over)) {
          binary = true;
          break;
        }
      }
      if (looks && scan.inRecord()) {
        if (code == LTK_DATA_END && !endsEmptyItem(code)) {
          binary = true;
          break;
        }
        const char* why = kinds.token(code, classifier.text(), classifier.length(), classifier.inData(), classifier.inString());
        if (why != nullptr && !refuseKind(why, code == LTK_NEWLINE)) {
          binary = true;
          break;
        }
        if (kinds.takeEmptyNoted()) emptyLine = scan.lines() - (code == LTK_NEWLINE ? 1 : 0);
      }
      token += classifier.length();
    }
    returnAtCut = !binary && lone && pieces.cut() && buffer[n - 1] == '\r' && !classifier.holding() &&
                  !classifier.inString();
    // A NUL byte in a record's text (its binary part begins before one): the reader refuses the
    // record at its line, so the open does, rather than the first jump to it.
    const bool holdsNul = !binary && more && std::strlen(buffer) != n;
    if (holdsNul && scan.inRecord() && !scan.refuseNul()) break;
    if (holdsNul && classifier.outsideSections()) {
      const std::size_t nul = std::strlen(buffer);
      if (!scan.passedOverUntaken(buffer + nul, n - nul)) break;
    }
    if (holdsNul && buffer[n - 1] == '\n') {
      scan.take(LTK_NEWLINE, "\n", 1, at + n - 1);
    }
    at += static_cast<std::int64_t>(n);
  }
  if (pieces.error() != 0) throw ScannerFailure(std::strerror(pieces.error()));
  if (!binary && scan.refusedLine() == 0) scan.endOfText();
  if (scan.refusedLine() > 0) {
    stream->noteIndexPlace(false, from, base, -1, 0, 0);
    searchLine = scan.refusedLine();
    indexRefusal = scan.refusal();
    indexRefusalNear = scan.refusedNear();
    return -2;
  }
  scan.finish();
  searchLine = scan.line();
  if (binary) {
    const unsigned n = scan.records();
    stream->beginBinary(scan.binaryAt());
    stream->setBinaryStartRecord(n + 1);
    lexer->setRecordNumber(static_cast<int>(n) - 1);
    return readBinary();
  }
  return 0;
}
