// Line classifier of the whole-file merge and the record search: cuts the lines of a text data file
// into tokens, telling section and record markers, comment marks, quotes and line breaks apart from
// ordinary words, numbers and other text. It reads with the text reader's rules and keeps the
// reader's place (section, string, record head, comment) from one line to the next, so a marker,
// quote or comment mark is returned only where the reader takes it as one. Each line is handed over
// with LexerInputInitialize.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "zel/util/scanner_failure.h"

#ifndef ZEL_REGYY_SCANNER
#undef yyFlexLexer
#define yyFlexLexer regyyFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

// Token codes.
enum E_LINE_TOKEN : int {
  LTK_END = 0,
  LTK_WORD = 1000,
  LTK_NUMBER = 1001,
  LTK_OTHER = 10000,
  LTK_HEADER_BEGIN = 10001,
  LTK_HEADER_END = 10002,
  LTK_RECORD_BEGIN = 10003,
  LTK_RECORD_END = 10004,
  LTK_BCOMMENT_BEGIN = 10005,
  LTK_BCOMMENT_END = 10006,
  LTK_LCOMMENT = 10007,
  LTK_STRUCT_BEGIN = 10008,
  LTK_STRUCT_END = 10009,
  LTK_COMPONENT_BEGIN = 10010,
  LTK_COMPONENT_END = 10011,
  LTK_DEF_BEGIN = 10012,
  LTK_DEF_END = 10013,
  LTK_DEF_LINE = 10014,
  LTK_DATA_BEGIN = 10015,
  LTK_DATA_END = 10016,
  LTK_DATA_LINE = 10017,
  LTK_INCLUDE = 10018,
  LTK_INDEXORDER = 10019,
  LTK_APOSTROPHE = 10020,
  LTK_QUOTE = 10021,
  LTK_LINK = 10022,  // \link{" of a divided record's link line
  LTK_COMMON_BEGIN = 10031,
  LTK_COMMON_END = 10032,
  LTK_NEWLINE = 10256,
  LTK_BINARY_BEGIN = 21000
};

// Lines are handed to the classifier in pieces of at most kLinePiece - 1 bytes.
constexpr std::size_t kLinePiece = 8192;

// Reads a text file in pieces of lines: a piece ends after a line feed, or holds up to kLinePiece - 1
// bytes of a longer line. A long line is never cut inside a marker: a piece whose last kLinePieceTail
// bytes hold a run of backslashes, slashes, asterisks or quotes ends before the first such run (or
// else before the last backslash there that a word follows), and the rest comes first in the next
// piece. The classifier holds back a token cut at the end of a piece (cut() tells it).
// The file is read a block at a time, by one checked read per block whose failure is told apart
// from the end of the file once per block; the stream's own position is then ahead of the pieces.
class LinePieceReader {
 public:
  static constexpr std::size_t kLinePieceTail = 256;
  static constexpr std::size_t kReadBlock = 65536;
  // Reads from in; a null in reads nothing but the bytes startWith gives.
  explicit LinePieceReader(std::FILE* in) : in_(in) {}
  // The n bytes at bytes (borrowed) come first, then the file from where it stands.
  void startWith(const char* bytes, std::size_t n) {
    given_ = bytes;
    givenLeft_ = n;
  }
  // Reads the next piece into buffer (kLinePiece bytes), NUL-terminated; returns its length (0 at
  // the end of the file, and on a failed read, whose errno error() then tells).
  std::size_t next(char* buffer);
  int error() const { return error_; }
  // Byte offset in the file of the next piece; -1 when it can not be told (not for bytes given).
  std::int64_t position() const;
  // True when the last piece was cut from a line that goes on in the next piece.
  bool cut() const { return cut_; }
  // The bytes in hand that the next piece would start with, up to the end of their block (n of
  // them), for a caller that takes whole lines from them at once; null when a piece is carried
  // over or nothing is left.
  const char* inHand(std::size_t& n) {
    n = 0;
    if (carried_ > 0 || (begin_ == end_ && !fill())) return nullptr;
    n = end_ - begin_;
    return data_ + begin_;
  }
  // Passes over n bytes of those in hand, taken by the caller.
  void skip(std::size_t n) {
    begin_ += n;
    cut_ = false;
  }
  // Hands every block read from the file, in order, to keep as well.
  void keepInto(std::function<void(const char*, std::size_t)> keep) { keep_ = std::move(keep); }
  // Writes the next n bytes (every byte left when n < 0) to out as they stand, past the pieces: those
  // in hand first, then the file in large blocks. False on a failed write, and on a failed read
  // (error() then tells) or a file that ends before n bytes (EIO).
  bool copyTo(std::FILE* out, std::int64_t n);

 private:
  // The next block of the file into block_: false, with nothing read, at the end of the file or
  // after a failed read (error_ then holds its errno).
  bool fill();

  std::FILE* in_;
  std::unique_ptr<char[]> block_;
  const char* data_ = nullptr;       // the block in hand: block_, or a part of the bytes given
  std::size_t begin_ = 0, end_ = 0;  // the bytes of data_ not yet handed out
  const char* given_ = nullptr;      // the bytes given not yet in hand
  std::size_t givenLeft_ = 0;
  bool ended_ = false;
  char carry_[kLinePieceTail];
  std::size_t carried_ = 0;
  int error_ = 0;
  bool cut_ = false;
  std::function<void(const char*, std::size_t)> keep_;
};

class regexFlexLexer : public regyyFlexLexer {
 public:
  regexFlexLexer(std::istream* in = nullptr, std::ostream* out = nullptr);
  ~regexFlexLexer() override = default;
  // The next token of the current line; 0 when the line is used up.
  int yylex() override;
  // Makes line (borrowed, NUL-terminated) the input, after the token held back from the piece
  // before. With cut, the line goes on in the next piece: a token that reaches its end is held back
  // and comes first in the next input, so the next piece is scanned exactly as if the line were whole.
  // A last empty input without cut returns the token still held.
  void LexerInputInitialize(const char* line, bool cut = false);
  // Bytes at the start of the current input that were held back from the piece before.
  std::size_t carried() const { return carried_; }
  // Takes the token held back, for a caller that goes on with the text without scanning it.
  std::string takeHeld();
  bool holding() const { return !held_.empty(); }
  // Drops whatever the current buffer still holds.
  void reflesh();
  const char* text() const { return YYText(); }
  int length() const { return YYLeng(); }
  // True while a \def or \data line is open: after a line break, when that break did not end the line
  // (the break of a line comment, or one inside a string or block comment of the line).
  bool lineFormOpen() const;
  // True inside a definition, global definition or data section, outside its strings and comments.
  bool inSection() const;
  // True outside every section, record head, string, comment and include or link name: where the
  // reader passes text over.
  bool outsideSections() const;
  // True inside a data section, outside its strings and comments.
  bool inData() const;
  // True inside a quoted string of a definition, global definition or data section.
  bool inString() const;
  // True when the token just returned holds a carriage return that a byte of its line follows
  // (neither a carriage return nor a line feed); one at the end of the input is not judged.
  bool loneReturn() const;
  // True between lines outside every section, string and comment, with nothing held back: the state
  // the classifier is in at the start of any line that follows a record's end mark and blanks.
  bool atRest() const;
  // True when line (n bytes, ending in a line break, then a NUL) would be classified as words, numbers, other
  // text and its line break only, leaving the classifier as it was: a whole line, outside strings,
  // comments and line forms, without backslashes, quotes, comment marks or a carriage return but
  // that of a CR LF end. A caller that needs only
  // the line breaks may count this one and pass the line over.
  bool plainLine(const char* line, std::size_t n) const;
  // A token of a line taken without the scanner: its code and its place in the line.
  struct LineToken {
    int code;
    std::size_t at, length;
  };
  static constexpr int kWrittenTokens = 7;
  // The tokens of line (n bytes) when it is a whole line as the writer puts them on every record: a
  // record's head with its label in double quotes (and no carriage return), or a record's end mark
  // or a data section's begin or end mark alone. They are the ones yylex would give, and the
  // classifier is left as yylex would leave it; 0, the classifier as it was, for any other line.
  int writtenLine(const char* line, std::size_t n, LineToken (&tokens)[kWrittenTokens]);

 protected:
  int LexerInput(char* buffer, int max) override;
  // Fatal scanner errors end the merge or search that drives the classifier, never the process.
  void LexerError(const char* message) override { throw ScannerFailure(message); }

 private:
  void enter(int state);
  // Enters a definition, global definition or data section; a line form ends at the line break.
  void openSection(int state, bool lineForm);
  void endLineForm();
  // Enters a comment that returns to the present state at its end.
  void openComment(int state);
  // At the end of a cut input, holds the token just matched back; true when it did.
  bool holdCutToken();

  static constexpr int kHoldLimit = 256;  // longer tokens are runs of text, safe to split
  const char* line_ = nullptr;
  std::string joined_;  // the held token and the next piece
  std::string held_;
  std::size_t carried_ = 0;
  bool cut_ = false;
  bool lineStart_ = true;  // the next input starts a line
  int position_ = 0;
  int section_ = 0;      // the section a string returns to
  int back_ = 0;         // the state a comment returns to
  bool lineForm_ = false;  // the section is a \def or \data line
};
