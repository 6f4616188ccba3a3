// Lexer of the ZEL text form: start-state rules (zel_lexer.l) over the data file and the files it includes,
// include levels with their file names and line numbers, record selection and the registration of record
// positions in the file stream's record index. Token texts go to the text channels below, numbers to `value`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#ifndef ZEL_ZYY_SCANNER
#undef yyFlexLexer
#define yyFlexLexer zyyFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "zel/reader/kop_stack.h"
#include "zel/reader/text_stack.h"
#include "zel/reader/zel_tokens.h"
#include "zel/util/recycle_string.h"
#include "zel/util/scanner_failure.h"

class FileStreamManager;
class ParserErrorCache;
struct REC_POSITION_DATA;
struct ZelParsedDefinitions;

// Read modes: 0 open, 1 reload and read the wanted record, 2 one record from its stored position,
// 3 conversion, 4 header, units and definitions only, 6 an edited record from its temporary file.
typedef int EPARSE_TYPE;

// Scanner states named independently of the generated numbering.
enum class ZelLexState {
  Initial, Def, GlobalDef, Data, IndexList, RecordHead, RecordLabel, Unit, UnitValue, SqString, DqString,
  IncludeName, LinkName, SkipRecord, SkipDef, SkipData, SkipHeader, SkipUnit, BlockComment, LineComment,
  SkipSqString, SkipDqString, SkimValue
};

// The length of the number token at text in a data section when the scanner's longest match is plainly
// that number: digits with an optional fraction and exponent, a minus only before a real, and ended by a
// blank, a line end, a comma, a brace or a bracket; real tells a real from an integer. 0 for any other
// text, which the scanner's tables then read.
std::size_t zel_plain_number(const char* text, bool& real);
// The length of a plain number at text, read no further than end, that is a real std::from_chars reads
// within range, with that reading in value; 0 for any other text, which zel_plain_number then reads.
std::size_t zel_plain_real(const char* text, const char* end, double& value);
// Why a record's head line that holds the given section, link or record mark after its label is
// refused (the reader passes the rest of a head line over, so the mark would begin or end nothing).
const char* zel_head_mark_refusal(const char* mark);
// Why a carriage return that more text follows on its line, outside a string, is refused.
extern const char zel_lone_return_refusal[];
// Why a section after the first record and outside any record, and a record end mark outside a
// record, are refused.
extern const char zel_section_between_records_refusal[];
extern const char zel_end_outside_record_refusal[];
// Why text passed over between records, or between the last record and the binary part, is refused.
extern const char zel_text_between_records_refusal[];
// Why text passed over after the common part, before the first record, the binary part or the end, is
// refused.
extern const char zel_text_after_common_refusal[];
// Whether text passed over between records holds backslashes and blanks alone: what a save leaves of
// a record head's doubled backslash when it writes that record again after it. It is not refused.
bool zel_backslashes_only(std::string_view text);
// Whether text passed over after the common part, up to the record or binary mark that follows it,
// is a section's or record's begin mark cut short on a line of its own: what an append of the first
// record keeps of an append cut there (the reader passes it over). It is not refused.
bool zel_cut_mark_alone(std::string_view text);

class zelFlexLexer : public zyyFlexLexer {
 public:
  explicit zelFlexLexer(std::istream* in = nullptr, std::ostream* out = nullptr);
  ~zelFlexLexer() override;
  zelFlexLexer(const zelFlexLexer&) = delete;
  zelFlexLexer& operator=(const zelFlexLexer&) = delete;

  int yylex() override;
  // Why the last seek to a stored record position failed (a failed read or seek of the file), or
  // empty.
  std::string readFailure;
  // An included file that was found but could not be opened: the failed parse names it.
  std::string failedInclude;

  // --- setup --------------------------------------------------------------------------------------
  void init_variables();
  void record_skip_initialize();
  void block_counter_initialize();
  int setOptions(ParserErrorCache* errors, FileStreamManager* fileStream, EPARSE_TYPE mode, unsigned record,
                 REC_POSITION_DATA* position, const char* label);
  void set_file(const char* name);
  void set_path(const char* path);
  const char* get_file() const { return mainFile; }
  const char* get_curfile() const { return currentFile; }
  // An included file ended inside a section, string or comment: its end is no end of the include.
  bool openAtIncludeEnd() const { return currentStream != mainStream && current() != ZelLexState::Initial; }
  int restart_num() const { return levelCount; }
  // The data of the common part now read comes from an included file, not the data file's own text.
  bool readingInclude() const { return currentStream != mainStream; }
  // Notes an item of the common part given here with the file stream (where it was given).
  void noteCommonItem(const char* path);
  int get_line_no() const { return yylineno - lineOffset; }
  void linenopp() { ++yylineno; }
  void step(int n) { wantedIndex = n - 1; }
  void label(const char* text) { wantedLabel = text; }
  bool foundRecord() const { return foundRecordFlag; }
  void skipRecord() { skipRecords = true; }
  void collectionRecordInfo() { collectIndex = true; }
  // Kept for callers that hand them over; the reader does not read them back.
  void get_parser_status(int status) { parserStatus = status; }
  void LexerInputInitialize(const char* text) { inputText = text; }
  bool eof() const;
  std::int64_t get_last_position();
  void clean_variables();
  void restart_clean();
  void forgetTokenText();

  // --- include levels -----------------------------------------------------------------------------
  int restart_in(const char* name, bool registerName);
  bool takeSharedDefinitions(const char* found);
  int search_restart_path(const char* name, recycle_string* directory, recycle_string* found);
  bool file_exist(const char* path);
  int restart_out();
  int include_in(const char* name);
  int include_out(const char* name);

  // --- records and positions ----------------------------------------------------------------------
  void recordnopp();
  void readed_recordnopp() {
    if (foundRecordFlag) ++recordsRead;
  }
  void found_label_process() { recordArgument = recordCounter < 0 ? 0u : static_cast<unsigned>(recordCounter + 1); }
  void extractFilePosition();
  std::int64_t calcFilePosition();
  void collecting_info();
  void pickFirstRecordPosition();
  void noteRecordHead();
  // True, with the error noted (why: the message after the file and line), for a record or the
  // binary part met inside an included file: the record index holds only records of the data file,
  // so such records would be neither counted nor read.
  bool recordInInclude(const char* why);
  void setBinaryInfo();

  // --- text channels ------------------------------------------------------------------------------
  char* yyyystrinit(recycle_string* text);
  char* yyyystrcat(recycle_string* text);
  char* getstring() { return stringBuffer.get(); }
  int sizestring() const { return stringBuffer.length; }
  void resetstring() {
    yyyystrinit(&stringBuffer);
    stringCut_ = false;
  }
  // The most characters a string of the common part's values is held for under the read limits
  // (0: no cap), and whether the string just read was cut there.
  std::size_t stringCap() const { return stringCap_; }
  bool stringCut() const { return stringCut_; }
  void cutstring(int n);
  void putAnother(const char* text, int cut);
  const char* getAnother() { return otherName.get(); }
  void putname(const char* text, int cut);
  char* getname();
  // The name getname would give next, left for it to take; null when there is none.
  const char* peekname() { return names.count > 0 ? names.front() : nullptr; }
  const char* getText() const { return yytext; }
  int getLength() const { return yyleng; }

  // --- state read by the parser -------------------------------------------------------------------
  int recordNumber() const { return recordCounter; }
  void setRecordNumber(int n) { recordCounter = n; }
  int recordsReadCount() const { return recordsRead; }
  unsigned recordArg() const { return recordArgument; }
  // A record found outside the text (in the binary part) by its label.
  void setRecordArg(unsigned n) { recordArgument = n; }
  int dataCount() const { return dataSections; }
  int startLine() const { return startLineNo; }
  // The line of text passed over after the common part that no section, record or binary part
  // follows and that is no begin mark cut short (see passOver); 0 for none.
  int commonTailRefusedLine() const;
  // Text passed over before the first record in any file read (before or between sections, in the
  // data file or an included one) holds no value the reader takes: the section, include or record
  // that follows it (next), or the end of the included file (Initial), refuses the file at its line.
  void noteTextOutsideSections(ZelLexState next);
  // The same for text passed over after the last record that is no record's begin mark cut short.
  int recordTailRefusedLine() const;
  // The first line of text passed over between records (see passOver); 0 for none.
  int betweenRecordsRefusedLine() const { return betweenRecordsLine > 0 ? betweenRecordsLine : 0; }
  // The line of text passed over after the common part that the first record or the binary part
  // followed; 0 for none.
  int beforeRecordsRefusedLine() const { return beforeRecordsLine > 0 ? beforeRecordsLine : 0; }
  std::int64_t startOffset() const { return startByte; }
  const char* recordLabel() { return labelBuffer.get(); }
  // Whether a record label's quote was left open at its line's end (the OPEN_LABEL token).
  bool labelOpen() const { return labelOpenAtLineEnd; }
  // Why the records are refused at a token no rule takes on a record's head line (an open label's
  // quote, a mark after the label); null for any other token.
  const char* headRefusal() const;
  // Why the records are refused at the token just given when it is a mark of the data file's own
  // text that stands where the reader takes none (a section between records, a record end mark
  // outside a record), as "line N: why" in the words of the open's record index; "" for any other.
  std::string misplacedMarkRefusal() const;
  short sectionKindMark() const { return sectionKind; }

  // --- definition files parsed once (shared_definitions.h) -----------------------------------------
  // The tokens handed to the grammar so far (its token source counts them): an include before any
  // is the first thing its data file reads.
  long tokensGiven = 0;
  // The kept parse that the include just read stands for: its file is not read, the include ends at
  // once, and the grammar puts the kept definitions into the caches.
  std::shared_ptr<const ZelParsedDefinitions> sharedInclude;
  // The parse of the included file being read (at include level recordingLevel), kept at its end
  // when nothing was said about it; null when it can not be kept.
  std::unique_ptr<ZelParsedDefinitions> recording;
  int recordingLevel = 0;
  std::size_t recordingMessages = 0;

  DYYLVAL value;
  UtilYYTextStack lexemes{32};
  int reservedSecond = 0;
  // Off, every token of a data section is matched by the scanner's tables alone, as in every lexer made
  // while plainDataShortcutDefault is off (the tests compare the readings both ways).
  bool plainDataShortcut = plainDataShortcutDefault;
  static bool plainDataShortcutDefault;
  // On (the grammar's token source sets it), a brace pair of plain numbers in a data section, such as
  // "{0.5,-1e-3,7}", is read as one PLAIN_STRUCT token with the text "{". showPlainStructPart(i) then shows
  // each part as the tables would have left it after reading that part alone: -1 the opening brace,
  // 0 .. plainStructSize() - 1 the numbers (text and value; their token is returned), then the closing
  // brace.
  bool plainStructs = false;
  int plainStructSize() const { return static_cast<int>(plainParts.size()); }
  int showPlainStructPart(int i);
  // The next number of a list after a comma on the same line, as if the comma and that number were read
  // alone: its token (the number's text and value shown), or -1 with nothing read.
  int plainListNumber();  // defined beside the rules
  // A row of brace pairs of plain reals at the scan position, each of members numbers, up to the row's
  // closing bracket on the same line ("{r,r}{r,r}]"; blanks or a comma may stand between pairs, blanks
  // after a comma): the readings in order in values, and true with the scan position left at the
  // bracket (takePlainRow then moves there); false for any other text, with nothing moved.
  bool plainRow(std::size_t members, std::vector<double>& values);  // defined beside the rules
  void takePlainRow();  // defined beside the rules
  // Called just after the opening bracket of a data value, with no token read ahead: the value's text up
  // to its closing bracket is passed over unread, so that the next token is that bracket and the value
  // reads as written empty ("[]").
  void skimValue() {
    skimDepth = 1;
    enter(ZelLexState::SkimValue);
  }

 protected:
  // Fatal scanner errors (an input that cannot be read) end the parse (ZELParser reports them with the
  // file), never the process.
  void LexerError(const char* message) override { throw ScannerFailure(message); }
  // A failed read of the file ends the parse with the reason; only a read of nothing is its end.
  int LexerInput(char* buffer, int size) override;

 private:
  // Rule actions (zel_lexer_actions.cpp); each returns a token or 0 for "no token".
  void enter(ZelLexState s);  // defined beside the rules
  ZelLexState current() const;
  void* currentBuffer();      // the buffer being scanned
  int tokenBeginHeader();
  void setIncludeName();
  void switchToBuffer(void* buffer);
  // A buffer of bytes (the block size when 0) on in.
  void* makeBuffer(std::istream* in, int bytes = 0);
  // Before the first read: a main buffer of at least bytes (the block size when 0) in place of the
  // one made with the scanner.
  void resizeMainBuffer(int bytes);
  // The scanner starts on a buffer this large, which a record read on its own keeps when its record
  // fits in it with room to spare: a buffer of the block size, made and freed at each jump, costs
  // more than the read of a small record (its free sorts the allocator's small blocks each time).
  static constexpr int kRecordBuffer = 16384;
  void dropBuffer(void* buffer);
  // File-stream calls, kept in one place (lexer_file_stream.cpp).
  void registerRecord(unsigned record, const char* label, unsigned line, std::int64_t offset);
  void registerInclude(const char* name);
  // A definition, unit or link section begins: in the data file itself, its definitions are more
  // than its includes give.
  void noteOwnDefinitions();
  void noteIncludeRead(const char* found);
  void registerBinary(std::int64_t offset, unsigned firstRecord);
  // Notes a block comment open at the end of the data file itself (not of a file it includes).
  void noteCommentAtEnd();
  // Notes the byte just matched, passed over outside sections: before the first record, text other
  // than blanks that no section, record or binary part follows is refused at the end of the text
  // (the record index scan does so after the records).
  void passOver();
  int tokenTornRecordEnd();
  int tokenOpenLabel();
  int tokenHeadMark();
  bool seekPosition(REC_POSITION_DATA* position);
  int tokenBeginSection(ZelLexState to, short kind, int* counter, int token, ZelLexState skipTo, int lineForm);
  // Enters a definition or data section of a skipped record (a line form with form 1).
  void skipSection(ZelLexState to, int form) {
    lineForm = form;
    skipReturn = ZelLexState::SkipRecord;
    enter(to);
  }
  int tokenRecordHeadEnd();
  int tokenRecordEnd();
  int tokenIncludeEnd();
  int tokenNumber(bool byLength);
  int tokenMalformedNumber();
  // The token and value of an integer text as the integer rule reads it.
  static int numberToken(const char* text, int length, DYYLVAL& into);
  int plainDataToken();  // defined beside the rules
  void takePlainText(char* p, std::size_t length);  // defined beside the rules
  void skimRun();                                     // defined beside the rules
  void skipStringRun();                               // defined beside the rules
  std::size_t plainStruct(char* open);
  int tokenName();
  int tokenBracket();
  int tokenStringEnd();
  void stringChar();
  // Sets the cap of the string that begins: in the common part's values, the largest of the read
  // limits' characters.
  void capString();
  // Whether the string is held full: the characters after the cap are passed over.
  bool stringFull();
  int stringNewline();
  // Notes a NUL byte met in a quoted string as the file's error at its line.
  void nulInString();
  // A NUL byte in a record's text, outside its strings: refused at its line, as the open does.
  void nulInRecord();
  // A carriage return outside strings that more text follows on its line: the file is refused there.
  void loneCarriageReturn();
  bool loneCarriageReturnNoted = false;
  ZelLexState sectionState() const;
  void openComment(bool block);
  void closeComment() { enter(commentReturn); }
  // The end of a file inside a comment (see the definition).
  int tokenCommentAtEnd();
  void reportInclude(const char* format);

  // The numbers of the last PLAIN_STRUCT: each text, ended in place by '\0' where its comma or closing brace
  // stood in the scanned block (the scanner never reads that part of the block again), and its reading.
  struct PlainPart {
    char* text;
    int length;
    int token;
    int kind;
    std::int64_t integer;
    double real;
  };
  std::vector<PlainPart> plainParts;
  char* plainRowEnd = nullptr;  // the closing bracket of the row plainRow read

  int parserStatus = 0;
  const char* inputText = nullptr;

  // marks
  short sectionKind = 0;
  int lineForm = 0;
  bool afterName = false;
  bool afterColon = false;
  short stringRestart = 0;
  std::size_t stringCap_ = 0;
  bool stringCut_ = false;
  short indexOpenToken = 280;
  short indexListFlag = 0;
  bool inHeader = false;
  int commonTailLine = -1;  // the line of text passed over after the common part's sections, -1 for none
  bool sectionBegun = false;  // a section, record head or include began: text before none is no data file's
  std::string commonTail;   // that text and what follows it, up to some bytes (passOver)
  int recordTailLine = -1;  // the same after a record, up to the next record's end
  std::string recordTail;
  int betweenRecordsLine = -1;  // the first such line that another record or the binary part followed
  int beforeRecordsLine = -1;   // a commonTailLine that the first record or the binary part followed
  int gapLine = -1;  // text passed over before the first record (noteTextOutsideSections), -1 for none
  std::string gapFile;
  std::string gapText;
  // Notes text passed over after the common part as refused when the first record's head or the
  // binary part begins after it, on a later line (text before the mark on its line is the mark's).
  void noteTextBeforeRecords();
  short includeKind = 0;
  char* includeName = nullptr;  // malloc'd; a NUL byte of the directive shows as \0
  bool includeNamed = false;
  bool includeHasNul = false;        // the directive's name holds a NUL byte
  bool includeWasDirectory = false;  // the last include search met only directories
  bool includeWasSpecial = false;    // ... or a pipe, device or socket, which is not opened
  ZelLexState commentReturn = ZelLexState::Initial;
  int commentLine = 0;  // the line the open comment began on
  // Where a skipped definition or data section ends: between sections, or in a skipped record; and
  // the skipped section a skipped string returns to.
  ZelLexState skipReturn = ZelLexState::Initial;
  ZelLexState skipStringReturn = ZelLexState::SkipData;
  int skimDepth = 0;  // the brackets open in a value passed over unread
  int headerSections = 0, unitSections = 0, defSections = 0, globalDefSections = 0, dataSections = 0;

  // input
  FileStreamManager* fileStream = nullptr;
  EPARSE_TYPE mode = 0;
  unsigned recordArgument = 0;
  ParserErrorCache* errors = nullptr;
  const char* mainFile = nullptr;
  const char* currentFile = nullptr;
  recycle_string directory{32};
  int lineOffset = 0;
  std::istream* mainStream = nullptr;
  std::istream* currentStream = nullptr;
  std::ostream* outStream = nullptr;
  void* mainBuffer = nullptr;
  int levelCount = 0;
  kop_cell_list levels{};

  // records
  int recordCounter = -1;
  int recordsRead = 0;
  int wantedIndex = -9999;
  const char* wantedLabel = nullptr;
  bool skipRecords = false, foundRecordFlag = false, collectIndex = false, endCollected = false,
       skipSections = false;
  bool labelOpenAtLineEnd = false;
  std::string headMark;  // the mark met on a record's head line after its label
  bool inSkippedRecord = false;  // between a skipped record's head and its end mark
  bool inRecordText = false;     // between a record's head mark and its end mark
  // The last misplaced mark scanned: why it is refused, its line and the number of its token.
  const char* misplacedWhy = nullptr;
  int misplacedLine = 0;
  long misplacedToken = -1;
  void noteMisplacedMark(const char* why);
  recycle_string labelBuffer{32};
  int heldChars = 0;
  std::int64_t heldStart = 0;  // scan pointer - buffer start
  std::int64_t lastStreamPosition = 0;
  std::int64_t startByte = 0;
  // A record read from its stored position reads the data file from readAt up to readUntil (the
  // record's text) in one piece, and past it in small ones; -1: no bound.
  std::int64_t readAt = 0;
  std::int64_t readUntil = -1;
  // The record's bytes from readAt, read before the lexer was made, and how many it has taken.
  const std::string* preloaded = nullptr;
  std::size_t preloadedAt = 0;
  int startLineNo = 0;

  // text channels
  recycle_string stringBuffer{128};
  recycle_string otherName{32};
  UtilYYTextStack names{128};
};
