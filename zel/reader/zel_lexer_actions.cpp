// Actions of the text-form scanner rules: section keywords, numbers and names, strings, record heads and
// ends, include directives, comments.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "zel/reader/parser_error.h"
#include "zel/reader/read_limits.h"
#include "zel/reader/zel_lexer.h"
#include "zel/util/number_convert.h"
#include "zel/util/string_helpers.h"

using namespace zeltok;

DYYLVAL::~DYYLVAL() {
  delete[] array;
  array = nullptr;
}

// Number texts of the scanner are converted with std::from_chars when it takes the whole text; any
// other text (blanks, a sign, a hexadecimal form, a value out of range) goes to the C library's
// conversion, which gives the same value for every text both read.
namespace {

template <class T>
bool whole_text(const char* text, std::size_t length, T& value) {
  const char* end = text + length;
  T read{};
  const auto [stop, error] = std::from_chars(text, end, read);
  if (error != std::errc{} || stop != end || stop == text) return false;
  value = read;
  return true;
}

// A real of at most 15 digits with no exponent, such as the many "0.0" of a restart file: its digits
// as an integer and its power of ten are both exact doubles, so their quotient is the correctly rounded
// value, the one std::from_chars gives, found without the general conversion.
bool short_decimal(const char* text, std::size_t length, double& value) {
  // More than a sign, 15 digits and a point: rejected before the digits are walked.
  if (length - (text[0] == '-' ? 1 : 0) > 16) return false;
  if (length == 3 && text[0] == '0' && text[1] == '.' && text[2] == '0') {
    value = 0.0;  // the commonest value of all
    return true;
  }
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text;
  const bool minus = *p == '-';
  if (minus) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  int after = -1;  // digits after the point; -1 before it
  for (;; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<unsigned>(c - '0');
      if (after >= 0) ++after;
    } else if (c == '.' && after < 0) {
      after = 0;
    } else {
      break;
    }
  }
  if (*p != '\0' || count == 0) return false;
  const double magnitude = static_cast<double>(digits) / kPowers[after < 0 ? 0 : after];
  value = minus ? -magnitude : magnitude;
  return true;
}

}  // namespace

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Characters that no data-section rule takes into a number: the number's match ends before them.
bool ends_number(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '{' || c == '}' || c == '[' ||
         c == ']' || c == ';';
}

}  // namespace

std::size_t zel_plain_number(const char* text, bool& real) {
  if (text[0] == '0' && text[1] == '.' && text[2] == '0' && ends_number(text[3])) {
    real = true;  // 0.0, the commonest number of a restart file
    return 3;
  }
  const char* p = text;
  const bool minus = *p == '-';
  if (minus) ++p;
  if (!digit(*p)) return 0;
  while (digit(*p)) ++p;
  real = false;
  if (*p == '.') {
    real = true;
    for (++p; digit(*p);) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '-' || *e == '+') ++e;
    if (!digit(*e)) return 0;
    while (digit(*e)) ++e;
    p = e;
    real = true;
  }
  // A minus before an integer is a token of its own.
  if ((minus && !real) || !ends_number(*p)) return 0;
  return static_cast<std::size_t>(p - text);
}

// One pass over the text: from_chars finds the end of the number, and that end is the end of the
// plain form when a digit begins the number and a character that ends numbers follows it. The reading
// is the one DYYLVAL::setReal gives the same text.
std::size_t zel_plain_real(const char* text, const char* end, double& value) {
  const char* const first = text + (*text == '-' ? 1 : 0);
  if (first >= end || !digit(*first)) return 0;
  // A real has a point or an exponent after its leading digits; a whole number takes the integer path,
  // told before the conversion so that a list of integers is not read as doubles first.
  const char* q = first;
  while (q < end && digit(*q)) ++q;
  if (q == end || (*q != '.' && *q != 'e' && *q != 'E')) return 0;
  double read = 0.0;
  const auto [stop, error] = std::from_chars(text, end, read);
  if (error != std::errc{} || stop <= q || stop >= end || !ends_number(*stop)) return 0;
  value = read;
  return static_cast<std::size_t>(stop - text);
}

void DYYLVAL::setInteger(const char* digits, bool negate) {
  fault = 0;
  long read = 0;
  if (digits == nullptr || !whole_text(digits, std::strlen(digits), read))
    read = UtilNumberConvert::NumberConverter().convertLongInteger(digits);
  integer = read;
  if (negate) integer = -integer;
  kind = 1;
}

void DYYLVAL::setReal(const char* digits, bool negate) {
  setReal(digits, digits ? std::strlen(digits) : 0, negate);
}

void DYYLVAL::setReal(const char* digits, std::size_t length, bool negate) {
  fault = 0;
  if (digits == nullptr || (!short_decimal(digits, length, real) && !whole_text(digits, length, real))) {
    errno = 0;
    real = UtilNumberConvert::NumberConverter().convertDouble(digits);
    // Past the largest double, or a non-zero text that reads as 0: not the number written.
    if (errno == ERANGE && (std::isinf(real) || real == 0.0)) fault = kBeyondDouble;
  }
  if (negate) real = -real;
  kind = 2;
}

// A mark the open's record index refuses is one the grammar takes nowhere, so the parse fails at
// its token: the failure then says what the open says (a file read again whole, changed since).
void zelFlexLexer::noteMisplacedMark(const char* why) {
  if (currentStream != mainStream) return;
  misplacedWhy = why;
  misplacedLine = get_line_no();
  misplacedToken = tokensGiven + 1;
}

std::string zelFlexLexer::misplacedMarkRefusal() const {
  if (misplacedWhy == nullptr || misplacedToken != tokensGiven) return "";
  return "line " + std::to_string(misplacedLine) + ": " + misplacedWhy;
}

int zelFlexLexer::tokenBeginHeader() {
  if (recordCounter >= 0 && !inRecordText) noteMisplacedMark(zel_section_between_records_refusal);
  inHeader = true;
  ++headerSections;
  if (skipSections) {
    enter(ZelLexState::SkipHeader);
    return 0;
  }
  sectionKind = 0;
  lineForm = 0;
  return BEGIN_HEADER;
}

int zelFlexLexer::tokenBeginSection(ZelLexState to, short kind, int* counter, int token, ZelLexState skipTo,
                                    int form) {
  ++*counter;
  if (recordCounter >= 0 && !inRecordText) noteMisplacedMark(zel_section_between_records_refusal);
  if (to == ZelLexState::Def || to == ZelLexState::GlobalDef || to == ZelLexState::Unit) noteOwnDefinitions();
  lineForm = form;
  if (skipSections || (to == ZelLexState::Data && recordCounter < 0 && fzel_definitions_only())) {
    skipReturn = ZelLexState::Initial;
    enter(skipTo);
    return 0;
  }
  enter(to);
  sectionKind = kind;
  return token;
}

ZelLexState zelFlexLexer::sectionState() const {
  if (sectionKind == 2) return ZelLexState::Def;
  if (sectionKind == 3) return ZelLexState::GlobalDef;
  return ZelLexState::Data;
}

void zelFlexLexer::openComment(bool block) {
  commentReturn = current();
  commentLine = get_line_no();
  enter(block ? ZelLexState::BlockComment : ZelLexState::LineComment);
}

// The end of a file inside a comment. On a record head the head ends there, so that a cut record is
// left out as one cut short. A line comment ends its line: a \def or \data line ends with the file,
// and the scan goes on from where the comment began (an included file's end returns to the includer).
// A block comment left open in an included file would take the rest of the includer for comment text:
// it is refused on the line it begins; one open at the end of the data file itself is noted.
int zelFlexLexer::tokenCommentAtEnd() {
  const bool line = current() == ZelLexState::LineComment;
  if (commentReturn == ZelLexState::RecordHead) {
    closeComment();
    return tokenRecordHeadEnd();
  }
  if (line) {
    closeComment();
    if (lineForm && (commentReturn == ZelLexState::Def || commentReturn == ZelLexState::Data)) {
      lineForm = 0;
      enter(ZelLexState::Initial);
      return commentReturn == ZelLexState::Def ? END_DEF : END_DATA;
    }
    return tokenTornRecordEnd();
  }
  if (currentStream != mainStream) {
    if (errors != nullptr) {
      errors->setError(2, std::string(currentFile != nullptr ? currentFile : "") + ":line " +
                              std::to_string(commentLine) +
                              ": a comment begun here is not closed before the end of the included file.\n");
    }
    return 0;
  }
  noteCommentAtEnd();
  return tokenTornRecordEnd();
}

// Integers longer than nine characters that do not fit below 2147483647 are taken as reals.
bool zelFlexLexer::plainDataShortcutDefault = true;

int zelFlexLexer::tokenNumber(bool) { return numberToken(yytext, yyleng, value); }

// Digits run into letters or a point ("5abc", "0.05xyz", "1.5.2"): no number, refused where its
// value would be taken.
int zelFlexLexer::tokenMalformedNumber() {
  value.integer = 0;
  value.real = 0.0;
  value.kind = 1;
  value.fault = DYYLVAL::kMalformed;
  value.faultText.assign(yytext, static_cast<std::size_t>(yyleng));
  return INTEGER;
}

int zelFlexLexer::numberToken(const char* text, int length, DYYLVAL& into) {
  bool real = length > 10;
  if (length == 10) real = std::strtod(text, nullptr) > 2147483646.0;
  if (real) {
    into.setReal(text, false);
  } else {
    into.setInteger(text, false);
  }
  // A hexadecimal text reads as no value of its own: refused where a value is taken.
  if (length > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    into.fault = DYYLVAL::kMalformed;
    into.faultText.assign(text, static_cast<std::size_t>(length));
  }
  return real ? REAL : INTEGER;
}

// The length of a brace pair of plain numbers at open ('{'), with each number's text and reading in
// plainParts; 0, with the block untouched, for any other text.
std::size_t zelFlexLexer::plainStruct(char* open) {
  plainParts.clear();
  char* p = open + 1;
  for (;;) {
    bool real = false;
    const std::size_t length = zel_plain_number(p, real);
    if (length == 0 || (p[length] != ',' && p[length] != '}')) return 0;
    plainParts.push_back({p, static_cast<int>(length), real ? REAL : INTEGER, 0, 0, 0.0});
    p += length + 1;
    if (p[-1] == '}') break;
  }
  DYYLVAL read;
  for (std::size_t i = 0; i < plainParts.size(); ++i) {
    PlainPart& part = plainParts[i];
    part.text[part.length] = '\0';
    if (part.token == REAL) {
      read.setReal(part.text, static_cast<std::size_t>(part.length), false);
    } else {
      part.token = numberToken(part.text, part.length, read);
    }
    if (read.fault != 0) {
      // A number the reader refuses (beyond the range of a double) is left to the token rules,
      // which refuse it at its line: the block is put back as it was.
      for (std::size_t j = 0; j <= i; ++j) plainParts[j].text[plainParts[j].length] = ',';
      p[-1] = '}';
      return 0;
    }
    part.kind = read.kind;
    part.integer = read.integer;
    part.real = read.real;
  }
  return static_cast<std::size_t>(p - open);
}

int zelFlexLexer::showPlainStructPart(int i) {
  static char openText[] = "{";
  static char closeText[] = "}";
  const int n = plainStructSize();
  if (i < 0 || i >= n) {
    yytext = i < 0 ? openText : closeText;
    yyleng = 1;
    return i < 0 ? LBRACE : RBRACE;
  }
  const PlainPart& part = plainParts[static_cast<std::size_t>(i)];
  yytext = part.text;
  yyleng = part.length;
  // The conversion sets the kind and the field of its kind; the other field keeps what it held.
  value.kind = part.kind;
  if (part.kind == 2) {
    value.real = part.real;
  } else {
    value.integer = part.integer;
  }
  return part.token;
}

int zelFlexLexer::tokenName() {
  putname(yytext, 0);
  int second = 0;
  const int reserved = zel_reserve(yytext, &second);
  if (reserved) {
    reservedSecond = second;
    afterColon = false;
    return reserved;
  }
  if (!afterColon) afterName = true;
  afterColon = false;
  return NAME;
}

int zelFlexLexer::tokenBracket() {
  if (afterName) {
    putAnother(yytext + 1, 1);
    return INDEX_EXPRESSION;
  }
  lexemes.push(yytext, 0);
  return BRACKET_EXPRESSION;
}

void zelFlexLexer::capString() {
  stringCap_ = 0;
  if (current() != ZelLexState::Data || inHeader || recordCounter >= 0) return;
  for (const ZelReadLimit& limit : fzel_read_limits()) stringCap_ = std::max(stringCap_, limit.characters);
}

bool zelFlexLexer::stringFull() {
  if (stringCap_ == 0 || static_cast<std::size_t>(stringBuffer.length) < stringCap_) return false;
  stringCut_ = true;
  return true;
}

void zelFlexLexer::stringChar() {
  if (stringRestart) {
    resetstring();
    stringRestart = 0;
  }
  if (stringFull()) return;
  // A backslash before a double quote, an apostrophe or a backslash is the writer's escape: the
  // character after it alone is the value's. Any other backslash stays in the text, as it always has.
  if (yyleng == 2 && yytext[0] == '\\' && (yytext[1] == '"' || yytext[1] == '\'' || yytext[1] == '\\')) {
    stringBuffer.cat(yytext + 1);
    return;
  }
  yyyystrcat(&stringBuffer);
}

int zelFlexLexer::stringNewline() {
  linenopp();
  if (sectionKind == 2 || sectionKind == 3) {
    stringRestart = 1;
    return STRING_NEWLINE;
  }
  // A line break inside a value's string is part of the value, as the LF it is (a CRLF file reads
  // as its LF copy does).
  if (stringRestart) {
    resetstring();
    stringRestart = 0;
  }
  if (!stringFull()) stringBuffer.cat("\n");
  return 0;
}

void zelFlexLexer::nulInString() {
  if (errors == nullptr) return;
  errors->setError(2, std::string(currentFile != nullptr ? currentFile : "") + ":line " +
                          std::to_string(get_line_no()) + ": a quoted string holds a NUL byte.\n");
}

void zelFlexLexer::nulInRecord() {
  if (!inRecordText || errors == nullptr) return;
  errors->setError(2, std::string(currentFile != nullptr ? currentFile : "") + ":line " +
                          std::to_string(get_line_no()) + ": a record holds a NUL byte.\n");
}

void zelFlexLexer::loneCarriageReturn() {
  if (errors == nullptr || std::exchange(loneCarriageReturnNoted, true)) return;
  errors->setError(2, std::string(currentFile != nullptr ? currentFile : "") + ":line " +
                          std::to_string(get_line_no()) + ": " + zel_lone_return_refusal + ".\n");
}

int zelFlexLexer::tokenStringEnd() {
  if (stringRestart) {
    resetstring();
    stringRestart = 0;
  }
  enter(sectionState());
  return STRING;
}

int zelFlexLexer::tokenRecordHeadEnd() {
  linenopp();
  if (!skipRecords) {
    if (collectIndex) labelBuffer.set(stringBuffer.get());
    foundRecordFlag = true;
    enter(ZelLexState::Initial);
    return RECORD_HEAD_END;
  }
  labelBuffer.set(stringBuffer.get());
  if (wantedIndex >= 0 && wantedIndex == recordCounter) {
    foundRecordFlag = true;
    enter(ZelLexState::Initial);
  } else if (wantedLabel && std::strcmp(wantedLabel, stringBuffer.get()) == 0) {
    foundRecordFlag = true;
    found_label_process();
    enter(ZelLexState::Initial);
  } else {
    resetstring();
    inSkippedRecord = true;
    enter(ZelLexState::SkipRecord);
  }
  return RECORD_HEAD_END;
}

// The end of the file inside a record passed over by a re-read: the record was cut short (an append
// that was killed), and it is left out as the opening read leaves it out. The record is ended here
// without entering it in the index; 0 (the end) in any other case.
int zelFlexLexer::tokenTornRecordEnd() {
  if (mode != 1 || !inSkippedRecord || currentStream != mainStream) return 0;
  inSkippedRecord = false;
  endCollected = true;
  enter(ZelLexState::Initial);
  return END_RECORD;
}

// The line break of a record head inside its label's quotes: the head is refused on its line.
int zelFlexLexer::tokenOpenLabel() {
  linenopp();
  labelOpenAtLineEnd = true;
  enter(ZelLexState::Initial);
  return OPEN_LABEL;
}

int zelFlexLexer::tokenHeadMark() {
  headMark.assign(yytext, static_cast<std::size_t>(yyleng));
  return HEAD_MARK;
}

const char* zelFlexLexer::headRefusal() const {
  if (labelOpenAtLineEnd) return "a record label's quote is not closed on its line";
  if (!headMark.empty()) return zel_head_mark_refusal(headMark.c_str());
  return nullptr;
}

const char zel_lone_return_refusal[] = "a carriage return alone ends a line; lines end in LF or CR LF";
const char zel_section_between_records_refusal[] = "a section stands between records";
const char zel_end_outside_record_refusal[] = "a record end mark stands outside a record";
const char zel_text_between_records_refusal[] = "text between records is neither a record, a binary part nor a comment";
const char zel_text_after_common_refusal[] =
    "text after the common part is neither a section, a record, a binary part nor a comment";

bool zel_backslashes_only(std::string_view text) { return text.find_first_not_of("\\ \t\r\n") == std::string_view::npos; }

bool zel_cut_mark_alone(std::string_view text) {
  const std::size_t end = std::min(text.find('\n'), text.size());
  const std::size_t next = text.find_first_not_of(" \t\r\n", end);
  return (next == std::string_view::npos || text[next] == '\\') && futl_cut_begin_mark(text.substr(0, end), true);
}

const char* zel_head_mark_refusal(const char* mark) {
  if (mark != nullptr && futl_end_mark_length(mark, "record") > 0) {
    return "the record ends on its head line, whose text after the label is passed over: a record's end mark stands "
           "on a line of its own";
  }
  return "a mark stands on the record's head line after its label, where it is passed over: a section, link or "
         "record mark stands on a line of its own";
}

int zelFlexLexer::tokenRecordEnd() {
  if (collectIndex && !endCollected) {
    endCollected = true;
    extractFilePosition();
    collecting_info();
  }
  if (!inRecordText) noteMisplacedMark(zel_end_outside_record_refusal);
  inRecordText = false;
  inSkippedRecord = false;
  // Text passed over before this record, now whole, stood between records.
  if (recordTailLine >= 0 && betweenRecordsLine < 0 && !zel_backslashes_only(recordTail)) betweenRecordsLine = recordTailLine;
  recordTailLine = -1;
  readed_recordnopp();
  enter(ZelLexState::Initial);
  return END_RECORD;
}

void zelFlexLexer::setIncludeName() {
  std::free(includeName);
  std::string name(yytext + 1, static_cast<std::size_t>(yyleng) - 2);
  includeHasNul = name.find('\0') != std::string::npos;
  for (std::size_t at; (at = name.find('\0')) != std::string::npos;) name.replace(at, 1, "\\0");
  includeName = static_cast<char*>(std::malloc(name.size() + 1));
  if (includeName == nullptr) return;
  std::memcpy(includeName, name.c_str(), name.size() + 1);
  includeNamed = true;
}

bool zelFlexLexer::recordInInclude(const char* why) {
  if (currentStream == mainStream) return false;
  if (errors != nullptr) {
    errors->setError(2, std::string(currentFile != nullptr ? currentFile : "") + ":line " +
                            std::to_string(get_line_no()) + ": " + why + "\n");
  }
  return true;
}

void zelFlexLexer::reportInclude(const char* format) {
  if (errors == nullptr) return;
  const std::string name = includeName ? includeName : "";
  std::string text(std::strlen(format) + name.size() + 1, '\0');
  const int n = std::snprintf(text.data(), text.size(), format, name.c_str());
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  errors->setError(2, text);
}

// -1: go on scanning without a token.
int zelFlexLexer::tokenIncludeEnd() {
  enter(ZelLexState::Initial);
  if (!includeNamed || includeName == nullptr) return 1;
  includeNamed = false;
  if (includeHasNul) {
    // No file name holds a NUL byte: the name would be cut short and name another file.
    reportInclude("include file name holds a NUL byte:%s.\n");
    return -1;
  }
  if (includeKind == 0) {
    const int r = restart_in(includeName, true);
    if (r == 0) {
      reportInclude(includeWasDirectory ? "include file is a directory:%s.\n"
                    : includeWasSpecial ? "include file is not a regular file:%s.\n"
                                        : "file not found:%s.\n");
    }
    else if (r < 0) reportInclude("duplication of include:%s.\n");
    // A definition file parsed before ends at once: the grammar puts in the kept definitions.
    if (r > 0 && sharedInclude != nullptr) return END_OF_FILE_PART;
    return -1;
  }
  if (includeKind == 1) {
    if (include_in(includeName) < 0) {
      reportInclude("duplication of include:%s.\n");
      return 0;
    }
    return -1;
  }
  if (include_out(includeName) < 0) {
    reportInclude("Bad include structure:%s.\n");
    return 0;
  }
  return END_OF_FILE_PART;
}

// --- reserved words --------------------------------------------------------------------------------

namespace {

struct ReservedWord {
  const char* text;
  int token;
  int second;
};

const ReservedWord rsvtable[] = {
    {"*", 283, 0},      {"ID", 283, 0},      {"KEY", 283, 0},      {"arraysize", 283, 0}, {"double", 283, 0},
    {"float", 283, 0},  {"int", 283, 0},     {"long", 283, 0},     {"select", 284, 284},  {"series", 285, 285},
    {"short", 283, 0},  {"single", 283, 0},  {"string", 283, 0},   {"~", 283, 0},
};

const ReservedWord rsvpytable[] = {
    {"and", 1, 1},     {"assert", 1, 1}, {"break", 1, 1},  {"class", 0, 0},   {"continue", 1, 1}, {"def", 1, 1},
    {"del", 1, 1},     {"elif", 1, 1},   {"else", 1, 1},   {"except", 1, 1},  {"exec", 1, 1},     {"finally", 1, 1},
    {"for", 1, 1},     {"from", 1, 1},   {"global", 1, 1}, {"if", 1, 1},      {"import", 1, 1},   {"in", 1, 1},
    {"is", 1, 1},      {"lambda", 1, 1}, {"not", 1, 1},    {"or", 1, 1},      {"pass", 1, 1},     {"print", 1, 1},
    {"raise", 1, 1},   {"return", 1, 1}, {"try", 1, 1},    {"while", 1, 1},   {"zel", 1, 1},
};

const char* const rsvcptable[] = {
    "asm1",      "auto",      "bad_cast",  "bad_typeid",   "bool",     "break",        "case",
    "catch",     "char",      "class",     "const",        "const_cast", "continue",   "default",
    "delete",    "do",        "double",    "dynamic_cast", "else",     "enum",         "except",
    "explicit",  "extern",    "false",     "finally",      "float",    "for",          "friend",
    "goto",      "if",        "inline",    "int",          "long",     "mutable",      "namespace",
    "new",       "operator",  "private",   "protected",    "public",   "register",     "reinterpret_cast",
    "return",    "short",     "signed",    "sizeof",       "static",   "static_cast",  "struct",
    "switch",    "template",  "this",      "throw",        "true",     "try",          "type_info",
    "typedef",   "typeid",    "typename",  "union",        "unsigned", "using",        "virtual",
    "void",      "volatile",  "while",
};

template <class Entry, std::size_t N, class Key>
int binary_search(const Entry (&table)[N], const char* text, Key key) {
  if (text == nullptr) return -1;
  int low = 0;
  int high = static_cast<int>(N) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = std::strcmp(text, key(table[mid]));
    if (c == 0) return mid;
    if (c < 0) high = mid - 1;
    else low = mid + 1;
  }
  return -1;
}

}  // namespace

int zel_reserve(const char* text, int* second) {
  const int i = binary_search(rsvtable, text, [](const ReservedWord& w) { return w.text; });
  if (i < 0) return 0;
  if (second) *second = rsvtable[i].second;
  return rsvtable[i].token;
}

int zel_python_reserve(const char* text) {
  const int i = binary_search(rsvpytable, text, [](const ReservedWord& w) { return w.text; });
  return i < 0 ? 0 : rsvpytable[i].second;
}

int zel_ccompiler_reserve(const char* text) {
  const int i = binary_search(rsvcptable, text, [](const char* w) { return w; });
  if (i < 0) return 0;
  return std::strcmp(rsvcptable[i], "class") == 0 ? 0 : 1;
}
