// One-record reader: record head, data sections of named values with braces and brackets, link lines.
#include "zel/reader/record_parser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "zel/define/master_cache_maker.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/util/number_convert.h"
#include "zel/util/string_helpers.h"

using namespace zeltok;

int ZELRecordParser::next() {
  if (pushedBack_ == 0) return lexer_->yylex();
  const int t = pushedBack_;
  pushedBack_ = 0;
  return t;
}

// A token the data section's form does not allow: refused at its line with the grammar's words, so the
// record fails as the same text fails in the common part rather than ending with the values before it.
bool ZELRecordParser::syntaxError() {
  parser_->yyyyerror("parse error");
  success = false;
  return false;
}

bool ZELRecordParser::parseZEL() {
  if (lexer_ == nullptr || parser_ == nullptr) return false;
  int heads = 0;
  int goOn = 1;
  for (;;) {
    const int t = next();
    if (t == BEGIN_RECORD) {
      if (heads > 0 || goOn < 1) return success;
      ++heads;
      const int t2 = next();
      if (t2 <= 0) return success;
      if (lexer_->headRefusal() != nullptr) {
        // A head line the open refuses too (a file changed since it was read, say).
        parser_->yyyyerror(lexer_->headRefusal());
        success = false;
        return false;
      }
      if (t2 == RECORD_HEAD_END) {
        if (parser_->step_initialize() != 0) return parser_->ParserAction_PRS_FINISH() == 0;
        parser_->errorCode = parser_->fzel_begin_record(lexer_->getstring());
        if (parser_->ParserAction_ERROR_OP(parser_->errorCode) != 0) return false;
        goOn = parseBeginData();
        if (goOn < 0) return success;
      }
    } else if (t == END_RECORD) {
      return success;
    } else {
      if (parser_->errors.status() != 0) return false;
      if (t <= 0) return success;
    }
  }
}

int ZELRecordParser::parseBeginData() {
  for (;;) {
    const int t = next();
    switch (t) {
      case BEGIN_RECORD:
        parser_->yyyyerror("");
        return -1;
      case END_RECORD:
        return -99;
      case LINK_BEGIN:
        return parseLinkFile();
      case BEGIN_DATA:
        if (!parseIdentity1()) {
          success = false;
          return -1;
        }
        break;
      case BEGIN_DEF:
      case BEGIN_GLOBAL_DEF:
        return 1;
      default:
        // The end of the input is the caller's to judge; any other token has no place here.
        if (t <= 0) return 1;
        syntaxError();
        return -1;
    }
  }
}

bool ZELRecordParser::parseIdentity1() {
  int t = next();
  for (;;) {
    if (t == NAME) {
      parser_->typedName.clear();
      parser_->typedName.cat(lexer_->getname());
      const int t2 = next();
      if (t2 == LBRACKET) {
        if (next() != RBRACKET) return syntaxError();
        parser_->typedName.cat("[]");
        if (!parseIdentity2()) return false;
      } else if (t2 == DOT) {
        if (!appendPathPart()) return false;
        if (!parseIdentity2()) return false;
      } else if (t2 == COLON) {
        if (!parseData()) return false;
      } else if (t2 == END_DATA) {
        return true;
      } else {
        return syntaxError();
      }
      t = next();
      // A name given as the value may be a dotted chain, passed over as a whole.
      while (nameValue_ && t == DOT) {
        if (next() != NAME) return syntaxError();
        lexer_->getname();  // the lexer keeps each name until it is taken
        t = next();
      }
      // An item may end in one semicolon, as the full grammar allows.
      if (t == SEMICOLON) t = next();
      continue;
    }
    return t == END_DATA ? true : syntaxError();
  }
}

// ".name" after a dot of a data path.
bool ZELRecordParser::appendPathPart() {
  if (next() != NAME) return syntaxError();
  parser_->typedName.cat(".");
  parser_->typedName.cat(lexer_->getname());
  return true;
}

// The rest of a data path (further [] pairs and dotted parts of a structure member), then its colon.
bool ZELRecordParser::parseIdentity2() {
  int t;
  while ((t = next()) == LBRACKET || t == DOT) {
    if (t == DOT) {
      if (!appendPathPart()) return false;
      continue;
    }
    if (next() != RBRACKET) return syntaxError();
    parser_->typedName.cat("[]");
  }
  return t == COLON ? parseData() : syntaxError();
}

bool ZELRecordParser::parseData() {
  const char* name = parser_->typedName.get();
  parser_->defInfoResult = parser_->structRoot.findDefInfo(name);
  if (parser_->createEntityTree(nullptr) != 0) return false;
  if (parser_->defInfoResult == -999) {
    parser_->errorCode = 100;
    return false;
  }
  if (parser_->defInfoResult < 1) parser_->yyyyerror(parser_->makeErrorMessage("No data definition[%s]", name));
  nameValue_ = false;
  int bracket = 0;
  int brace = 0;
  bool negate = false;
  // As the grammar: a sign stands only before a number, and a comma only after a value.
  bool sign = false;
  bool afterValue = false;
  int t = next();
  if (t < LBRACE || t > STRING) return syntaxError();
  int before = 0;  // the token before t
  for (; t >= LBRACE && t <= STRING; before = t, t = next()) {
    // Values and cursor moves stop after the first counted error; the form is still followed.
    const bool live = parser_->errors.status() == 0;
    bool check = false;
    // The lexer holds a name until it is taken: taken here, once.
    std::string word;
    if (t == NAME) {
      word = lexer_->getname();
      if (UtilNumberConvert::NonFiniteReal(word.c_str(), lexer_->value.real)) {
        lexer_->value.kind = 2;
        lexer_->value.fault = 0;
        t = REAL;  // the writer's text of a non-finite real
      }
    }
    if (sign && t != INTEGER && t != REAL) return syntaxError();
    const bool signed_ = sign;
    sign = t == PLUS || t == MINUS;
    if (t == COMMA && !afterValue) return syntaxError();
    afterValue = t == INTEGER || t == REAL || t == STRING || t == NAME || t == RBRACKET || t == RBRACE;
    if (t == NAME) {
      // A name where no text item takes its value is refused as a number, named as written (a
      // dotted chain whole).
      if (live && !parser_->wordItemAhead()) {
        const int line = lexer_->get_line_no();
        std::string text = word;
        int ahead = next();
        for (; ahead == DOT; ahead = next()) {
          if (next() != NAME) return syntaxError();
          text += '.';
          text += lexer_->getname();
        }
        pushedBack_ = ahead;
        if (parser_->refuseNameAsNumber(text, line) != 0) return false;
        if (bracket == 0 && brace == 0) {
          parser_->structRoot.resetStructEntity();
          return true;
        }
        afterValue = true;
        continue;
      }
      // A plain name is a value the reader passes over; alone it is the whole item.
      if (bracket == 0 && brace == 0) {
        parser_->structRoot.resetStructEntity();
        nameValue_ = true;
        return true;
      }
      continue;
    }
    switch (t) {
      case INTEGER:
      case REAL:
      case STRING: {
        if (live) {
          DYYLVAL& v = lexer_->value;
          int valueClass = 100;
          if (t != STRING) parser_->signedNumber(v, t == REAL ? 10 : 1, signed_, negate);
          if (t == INTEGER) {
            if (negate) v.integer = -v.integer;
            valueClass = 1;
          } else if (t == REAL) {
            if (negate) v.real = -v.real;
            valueClass = 10;
          } else {
            parser_->valueText.set(lexer_->getstring());
            v.text = parser_->valueText.get();
            v.kind = 3;
          }
          parser_->actionResult = parser_->enterEntityData(v, valueClass, lexer_->get_line_no(), negate);
          if (parser_->actionResult < 0) return false;
          if (parser_->actionResult > 0) parser_->yyyyerror(parser_->entityDataReason);
        }
        negate = false;
        check = true;
        break;
      }
      case COMMA:
        negate = false;
        check = true;
        break;
      case MINUS:
        negate = true;
        break;
      case PLUS:
        break;
      case LBRACKET:
        ++bracket;
        if (live && parser_->enterLeftBracket()) parser_->yyyyerror("bracket error");
        break;
      case RBRACKET:
        if (--bracket < 0) return syntaxError();
        if (live && parser_->enterRghtBracket()) parser_->yyyyerror("bracket error");
        check = true;
        break;
      case LBRACE:
        ++brace;
        if (live && parser_->enterLeftCurly()) parser_->yyyyerror("bracket error");
        break;
      case RBRACE:
        if (--brace < 0) return syntaxError();
        if (live && before == LBRACE) parser_->noteEmptyCurly();
        if (live && parser_->enterRghtCurly()) parser_->yyyyerror("bracket error");
        check = true;
        break;
      default:
        t = 0;  // leave the loop
        break;
    }
    if (t == 0) break;
    if (check) {
      if (bracket == 0 && brace == 0) {
        parser_->structRoot.resetStructEntity();
        return true;
      }
      if (bracket < 0 || brace < 0) return syntaxError();
    }
  }
  parser_->structRoot.resetStructEntity();
  if (bracket == 0 && brace == 0) return syntaxError();
  parser_->yyyyerror("bracket error");
  success = false;
  return false;
}

int ZELRecordParser::parseLinkFile() {
  if (next() != LINK_END || lexer_->sizestring() == 0) return 1;
  const std::string name = lexer_->getstring();
  return parseLinkFileData(name.c_str());
}

int ZELRecordParser::parseLinkFileData(const char* name) {
  FileStreamManager* stream = parser_->maker ? parser_->maker->fileStream : nullptr;
  if (!makeRecordPath(stream, name, recordFile_)) {
    recordFile_.clear();
    parser_->yyyyerror("Can not make a record file name.\n");
    return 1;
  }
  const int r = lexer_->restart_in(recordFile_.c_str(), false);
  if (r == 0) {
    std::printf("File not found:%s.\n", name);
    std::string text = "File not found:";
    text += name;
    text += ".\n";
    parser_->yyyyerror(text.c_str());
    return 1;
  }
  if (r < 0) {
    std::string text = "duplication of include:";
    text += name;
    text += ".\n";
    parser_->yyyyerror(text.c_str());
    return 1;
  }
  parseBeginData();
  lexer_->restart_out();
  parser_->ParserAction_TDEF_RESET();
  parser_->structRoot.resetStructEntity();
  return 1;
}

bool ZELRecordParser::makeRecordPath(FileStreamManager* fileStream, const char* name, std::string& path) {
  if (fileStream == nullptr || name == nullptr) return false;
  path = name;
  if (std::strchr(name, '/') == nullptr) {
    std::string directory;
    fileStream->makeDataNamePath("directory", directory);
    std::string part;
    futl_filepart(directory.c_str(), part);
    path = part + "/" + name;
  }
  return true;
}
