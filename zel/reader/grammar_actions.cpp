// Reductions of the grammar that do more than one call: each reads the token texts it needs from the lexer
// and works on the parser object's state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "zel/define/master_cache_maker.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/reader/record_parser.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/util/fzel_path.h"
#include "zel/util/number_convert.h"

namespace {

std::string decimal(std::int64_t n) { return std::to_string(n); }

// "[n]" for an index number.
std::string bracketed(std::int64_t n) {
  std::string text = "[";
  text += decimal(n);
  text += "]";
  return text;
}

// The place of a refused value whose token the grammar has read past: "line <n> near "<text>": ".
std::string placed(int line, const std::string& text) {
  return "line " + std::to_string(line) + " near \"" + text + "\": ";
}

}  // namespace

int zelParserClass::finishEarly() { return ParserAction_PRS_FINISH() == 0 ? 2 : 1; }

void zelParserClass::gramTakeName() { lexer->getname(); }

void zelParserClass::gramChainName(bool first) {
  const char* name = lexer->getname();
  if (first) {
    chainText.clear();
    chainLine = lexer->get_line_no();
  } else {
    chainText += '.';
  }
  if (name != nullptr) chainText += name;
}

// Whether the value read next goes to an item that takes a word (a text, an ID, a key, ...): the item
// the data cursor stands on. A word given to any other item (a number, a structure, or past the last
// value an item holds) is refused.
bool zelParserClass::wordItemAhead() const {
  if (inHeader) return true;
  const DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur == nullptr) return true;
  if (structRoot.disregardData) return false;
  const int type = cur->entityType;
  return type >= E_TYPE_STRING && type <= E_TYPE_SELECT;
}

// A number after a sign token: one that carries a sign of its own too ("- -0.05", "+-0.05") is no
// number as written, and is refused as a malformed one; a malformed number keeps its "+".
void zelParserClass::signedNumber(DYYLVAL& v, int valueClass, bool signToken, bool negate) {
  if (!signToken) return;
  if (v.fault == DYYLVAL::kMalformed) {
    if (!negate) {
      std::string text(1, '+');
      text += v.faultText;
      v.faultText.swap(text);
    }
    return;
  }
  if (valueClass != 10 || !std::signbit(v.real)) return;
  v.fault = DYYLVAL::kMalformed;
  v.faultText.assign(1, negate ? '-' : '+');
  v.faultText += lexer->getText();
}

// Refuses a name given where no item takes a word, as a malformed number named as written (or, where a
// structure goes, as a word there), at its line.
int zelParserClass::refuseNameAsNumber(const std::string& text, int line) {
  const DzelEntityStructureData* cur = structRoot.currentEntity;
  if (cur != nullptr && !structRoot.disregardData &&
      (cur->entityType == E_TYPE_USER || cur->entityType == E_TYPE_STRUCT)) {
    // Where a structure goes: named after it, as the definition names it.
    yyyyAddError((placed(line, text) + cur->entityName + ":" + text + " is a word where a structure goes").c_str());
    return 0;
  }
  lexer->value.fault = DYYLVAL::kMalformed;
  lexer->value.faultText = text;
  actionResult = enterEntityData(lexer->value, 10, line, false, text.c_str());
  if (actionResult > 0) yyyyAddError((placed(line, text) + entityDataReason).c_str());
  return actionResult < 0 ? 1 : 0;
}

void zelParserClass::refuseMissingValue() {
  const std::string path = typedName.get() != nullptr ? typedName.get() : "";
  yyyyAddError((placed(itemLine, path + ":") + path + " has no value").c_str());
}

// A name given as a value: "inf", "infinity" or "nan" (any case, with an optional sign) is that real, the
// writer's text of a non-finite value. Any other name without a sign is ignored where an item takes a
// word, and elsewhere refused as a malformed number, named as written; with a sign it is a parse error.
int zelParserClass::gramNamedValue(int sign, bool pathFollows) {
  // A name chain followed by ":" (or a subscript) outside a list is the path of the next item: the item
  // before it was left without a value ("DX:" at the end of its line). It is refused at its own line.
  if (sign == 0 && pathFollows && listDepth == 0 && !inHeader) {
    if (error_status() != 0) return 0;
    refuseMissingValue();
    return 0;
  }
  // A chain of more than one name is no non-finite real: its dot is in its text.
  const char* name = sign != 0 ? lexer->getname() : chainText.c_str();
  double real = 0.0;
  if (!UtilNumberConvert::NonFiniteReal(name, real)) {
    if (sign == 0 && error_status() != 0) return 0;
    if (sign == 0 && wordItemAhead()) {
      noteBareWord();
      return 0;
    }
    if (sign == 0) return refuseNameAsNumber(chainText, chainLine);
    yyyyerror("parse error");
    return 1;
  }
  if (sign != 0) {
    lexer->value.real = real;
    lexer->value.kind = 2;
    lexer->value.fault = 0;
    return gramValue(10, sign < 0);
  }
  // A name alone is taken after the next token has been read: a refusal names the name's own line, and
  // the scanner's value now belongs to that next token, so the name's real is entered from a value of
  // its own.
  if (error_status() != 0) return 0;
  DYYLVAL named;
  named.kind = 2;
  named.real = real;
  actionResult = enterEntityData(named, 10, chainLine, false, chainText.c_str());
  if (actionResult > 0) {
    yyyyAddError((placed(chainLine, chainText) + entityDataReason).c_str());
  }
  return actionResult < 0 ? 1 : 0;
}

// --- declarations --------------------------------------------------------------------------------------

int zelParserClass::gramDeclarationEnd(bool isClass) {
  if (ParserAction_DEF_TERMINAL() != 0) return 1;
  if (isClass) classFlag = 0;
  return ParserAction_DEF_CLEAR_FAMILY() != 0 ? 1 : 0;
}

int zelParserClass::gramMemberEnd() {
  if (compound_data_specifier__type_specifier_extension_Action() < 0) {
    errorCode = 100;
    return 1;
  }
  return ParserAction_DEF_TERMINAL() != 0 ? 1 : 0;
}

void zelParserClass::gramDimensionEmpty() {
  nameBrackets.cat(ZBRCHAR());
  setArrayNon();
}

void zelParserClass::gramDimensionNumber() {
  bracketText.set(ZBRCHAR());
  const std::uint64_t size = lexer->value.integer < 0 ? 0 : static_cast<std::uint64_t>(lexer->value.integer);
  constexpr std::uint64_t kMost = std::numeric_limits<unsigned int>::max();
  declaredElements = size > kMost || declaredElements * size > kMost ? kMost + 1 : declaredElements * size;
  setArrayNumber(static_cast<long>(std::min(size, kMost)));
  nameBrackets.cat(bracketText.get());
}

void zelParserClass::gramDimensionName() {
  bracketText.set(ZBRCHAR());
  if (!setArrayString(lexer->getAnother())) yyyyerror("Cannot use an array name to specify the array size.");
  nameBrackets.cat(bracketText.get());
}

void zelParserClass::gramDimensionString() {
  bracketText.set(ZBRCHAR());
  nameBrackets.cat(bracketText.get());
  yyyyerror("index error");
}

// --- types ---------------------------------------------------------------------------------------------

int zelParserClass::gramTypeName() {
  const std::string name = lexer->getname();
  if (type_specifier_TYPE_Action(name.c_str()) < 0) {
    yyyyerror(name.c_str());
    return -1;
  }
  return 0;
}

int zelParserClass::gramTypeStar() {
  if (type_specifier_TYPE_Action(ZPTCHAR()) < 0) {
    yyyyerror(ZPTCHAR());
    return -1;
  }
  // The value store keeps no pointer values, so a pointer item of the data part could never hold
  // what the file gives it. Refuse it here, at its own line and by its full name, instead of when
  // the whole definition block is handed to the cache. Header items keep their values as texts.
  if (inHeader == 0) {
    std::string item = defPath.length > 0 ? std::string(defPath.get()) + ZDTCHAR() : std::string();
    item += getNameTopStack();
    yyyyerror(makeErrorMessage("Data definition cannot be stored[%s]", item.c_str()));
    return -1;
  }
  return 0;
}

void zelParserClass::gramRefClass() {
  refTypeText.set("<");
  refTypeText.cat(lexer->getname());
  refTypeText.cat(",");
}

void zelParserClass::gramRefType() {
  const std::string name = lexer->getname();
  const int t = fcmgr_type_name2etype(name.c_str());
  if (t != 10 && t != 12) yyyyerror("KEY/ID error");
  refTypeText.cat(name.c_str());
  refTypeText.cat(">");
}

int zelParserClass::gramRefEnd() {
  const std::string text = refTypeText.get();
  if (type_specifier_TYPE_Action(text.c_str()) < 0) {
    yyyyerror(text.c_str());
    return -1;
  }
  return 0;
}

int zelParserClass::gramSelectType() { return gramTypeName(); }

int zelParserClass::gramSelectEnd() {
  refTypeText.clear();
  declName = getNameTopStack();
  if (defPath.length > 0) {
    refTypeText.set(defPath.get());
    refTypeText.cat(".");
  }
  if (declName) refTypeText.cat(declName);
  message[0] = '\0';
  if (refTypeText.length < static_cast<int>(sizeof message)) fzel_get_struct_part_name(refTypeText.get(), 1, message);
  if (message[0] != '\0') {
    errorCode = attr->setSelect(message, refTypeText.get(), selectList, this);
    if (ParserAction_ERROR_OP(errorCode) == 1) {
      yyyyerror(attrPath.get());
      return 1;
    }
  }
  ParserAction_TYPE_SELECT_RESET();
  return 0;
}

void zelParserClass::gramSelectText() {
  if (lexer->sizestring() > 0) selectList.add(new DZEL_ATTRIBUTE{0, lexer->getstring()});
}

void zelParserClass::gramSelectKeyCheck() {
  const std::string name = lexer->getname();
  if (name != "KEY") yyyyerror("select definition error");
}

void zelParserClass::gramSelectKeyClass() { selectList.add(new DZEL_ATTRIBUTE{1, lexer->getname()}); }

void zelParserClass::gramUnitSpec() {
  ParserAction_APPEND_UNIT(lexer->lexemes.front(), false);
  lexer->lexemes.pop();
}

void zelParserClass::gramHelpText() { helpTexts.emplace_back(lexer->getstring()); }

void zelParserClass::gramDefineEnd() {
  ParserAction_TDEF_INIT();
  sectionKind = 0;
  inDefSection = 0;
}

// --- unit section --------------------------------------------------------------------------------------

void zelParserClass::gramTakeUnit() {
  ParserAction_APPEND_UNIT(lexer->lexemes.front(), true);
  lexer->lexemes.pop();
}

int zelParserClass::gramUnitDefinition() {
  const int r = ParserAction_DEFINE_UNIT();
  if (r < 0) {
    yyyyerror("unit error.");
    errorCode = 100;
    return 1;
  }
  if (r > 0) yyyywarning("The unit expression is wrong");
  return 0;
}

int zelParserClass::gramConstantDefinition() {
  gramTakeUnit();
  if (ParserAction_DEFINE_CONSTANT() < 0) {
    errorCode = 100;
    return 1;
  }
  return 0;
}

// --- records -------------------------------------------------------------------------------------------

int zelParserClass::gramRecordBegin() {
  if (step_initialize() != 0) return finishEarly();
  errorCode = fzel_begin_record(lexer->getstring());
  return ParserAction_ERROR_OP(errorCode) == 1 ? 1 : 0;
}

int zelParserClass::gramRecordEnd() {
  errorCode = fzel_end_record(mode);
  if (ParserAction_ERROR_OP(errorCode) == 1) return 1;
  if (step_finalize() != 0) {
    // A conversion step that failed must not end the parse as a success.
    if (stepMode == 3) return 1;
    return finishEarly();
  }
  return 0;
}

int zelParserClass::gramBinary() {
  // Text after the common part before the binary part is refused before the part is read.
  if (const int line = lexer->beforeRecordsRefusedLine(); line > 0) {
    errorCode = 4;
    yyyyAddError(("line " + std::to_string(line) + ": " + zel_text_after_common_refusal).c_str());
    return 1;
  }
  errorCode = readBinary();
  if (ParserAction_ERROR_OP(errorCode) == 1) return 1;
  return finishEarly();
}

int zelParserClass::gramLinkLine() {
  ZELRecordParser reader(lexer, this);
  reader.success = true;
  const std::string name = lexer->getstring();
  reader.parseLinkFileData(name.c_str());
  if (!reader.success) {
    errorCode = 50;
    return 1;
  }
  return 0;
}

// --- data sections -------------------------------------------------------------------------------------

void zelParserClass::gramDataPathName(bool withIndexes) {
  typedName.cat(lexer->getname());
  if (withIndexes) {
    typedName.cat(nameBrackets.get());
    // Each part of a path carries only its own brackets.
    nameBrackets.clear();
  }
}

// Refuses a malformed number as a subscript, named as written with the path it stands in (the parts
// before it and the name it follows, which the lexer still holds): the grammar has read the next token.
void zelParserClass::malformedIndex() {
  if (lexer->value.fault == 0) return;
  lexer->value.fault = 0;
  indexRefused = true;
  const char* name = lexer->peekname();
  std::string path = typedName.get() != nullptr ? typedName.get() : "";
  path += name != nullptr ? name : "";
  path += nameBrackets.get() != nullptr ? nameBrackets.get() : "";
  path += "[" + lexer->value.faultText + "]";
  yyyyAddError((placed(lexer->get_line_no(), lexer->value.faultText) + "the subscript of " + path +
                " is a malformed number").c_str());
}

void zelParserClass::gramDataIndex() {
  malformedIndex();
  bracketText.set(bracketed(lexer->value.integer).c_str());
  nameBrackets.cat(bracketText.get());
}

int zelParserClass::gramDataItemOpen() {
  actionResult = 0;
  itemLine = whereLine();
  valueAwaited = true;
  listDepth = 0;
  // A path refused for its subscript is not looked up as well: one line per fault.
  const bool refused = indexRefused;
  indexRefused = false;
  if (inHeader) actionResult = header->setInfoEnt(typedName.get(), nullptr);
  if (!inHeader || actionResult <= 0) {
    defInfoResult = structRoot.findDefInfo(typedName.get());
    createEntityTree(nullptr);
    if (defInfoResult == -999) {
      errorCode = 100;
      return 1;
    }
    if (defInfoResult <= 0 && !refused) yyyyerror(makeErrorMessage("No data definition[%s]", typedName.get()));
    if (defInfoResult > 0) lexer->noteCommonItem(typedName.get());
  }
  return 0;
}

void zelParserClass::gramDataItemEnd() {
  valueAwaited = false;
  if (inHeader) {
    actionResult = header->setInfoEnt(typedName.get(), valueText.get());
    if (actionResult <= 0) yyyyerror(makeErrorMessage("No data definition[%s]", typedName.get()));
  }
  ParserAction_TDEF_RESET();
  structRoot.resetStructEntity();
}

int zelParserClass::gramValue(int valueClass, bool negate, bool signToken) {
  if (error_status() != 0) return 0;
  DYYLVAL& v = lexer->value;
  if (valueClass != 100) signedNumber(v, valueClass, signToken, negate);
  if (valueClass == 100) {
    valueText.set(lexer->getstring());
    v.text = valueText.get();
    v.kind = 3;
  } else if (negate) {
    if (valueClass == 10) v.real = -v.real;
    else v.integer = -v.integer;
  }
  actionResult = enterEntityData(v, valueClass, lexer->get_line_no(), negate);
  if (actionResult > 0) yyyyerror(entityDataReason);
  return actionResult < 0 ? 1 : 0;
}

// A plain number; inside a list, with no token read ahead, the plain numbers after it on its line each
// with a comma before them are taken here too, with the actions the grammar would run for each ", number",
// which spares the parser's table walk for each value of a long list.
int zelParserClass::gramListValue(int valueClass, bool lookaheadFree) {
  int result = gramValue(valueClass, false);
  if (!lookaheadFree || listDepth <= 0) return result;
  while (result == 0 && error_status() == 0) {
    const int token = lexer->plainListNumber();
    if (token < 0) break;
    result = gramValue(token == zeltok::REAL ? 10 : 1, false);
  }
  return result;
}

// A brace pair of plain numbers read as one token: the actions of "{", each number and "}" in the order the
// grammar takes them, with the lexer showing each part as it would after reading that part alone.
int zelParserClass::gramPlainStruct() {
  lexer->showPlainStructPart(-1);
  gramCurly(true);
  const int n = lexer->plainStructSize();
  for (int i = 0; i < n; ++i) {
    const int token = lexer->showPlainStructPart(i);
    if (gramValue(token == zeltok::REAL ? 10 : 1, false) == 1) return 1;
  }
  lexer->showPlainStructPart(n);
  gramCurly(false);
  return 0;
}

void zelParserClass::gramReferenceOpen() {
  valueText.clear();
  nameBrackets.clear();
  if (inHeader) valueText.set("<");
}

int zelParserClass::gramReferenceEnd() {
  if (error_status() != 0) return 0;
  if (inHeader) valueText.cat(">");
  DYYLVAL& v = lexer->value;
  v.text = valueText.get();
  v.kind = 3;
  std::string written(1, '<');
  written.append(v.text != nullptr ? v.text : "").append(1, '>');
  actionResult = enterEntityData(v, 100, lexer->get_line_no(), false, inHeader ? nullptr : written.c_str());
  if (actionResult > 0) yyyyerror(entityDataReason);
  return actionResult < 0 ? 1 : 0;
}

void zelParserClass::gramReferencePart(int kind) {
  if (kind == 1) {
    malformedIndex();
    valueText.cat(decimal(lexer->value.integer).c_str());
    return;
  }
  valueText.cat(lexer->getname());
  if (kind == 2) {
    valueText.cat(nameBrackets.get());
    nameBrackets.clear();
  }
}

void zelParserClass::gramReferenceIndex() {
  malformedIndex();
  bracketText.set(bracketed(lexer->value.integer).c_str());
  nameBrackets.cat(bracketText.get());
  bracketText.clear();
}

void zelParserClass::gramIndexOrderPart(bool withIndexes) {
  typedName.cat(lexer->getname());
  if (withIndexes) {
    typedName.cat(nameBrackets.get());
    ParserAction_TDEF_RESET_BACK();
  }
}

// A brace or bracket that the item's definition has no place for, named with the item as its data
// line names it.
void zelParserClass::refuseBracket() {
  const char* item = typedName.get();
  if (inHeader || item == nullptr || item[0] == '\0') return yyyyerror("bracket error");
  std::string text = item;
  text += ": bracket error";
  yyyyerror(text.c_str());
}

void zelParserClass::gramCurly(bool open) {
  if (error_status() != 0) return;
  if ((open ? enterLeftCurly() : enterRghtCurly()) != 0) refuseBracket();
}

void zelParserClass::gramBracket(bool open) {
  if (error_status() != 0) return;
  if ((open ? enterLeftBracket() : enterRghtBracket()) != 0) refuseBracket();
}
