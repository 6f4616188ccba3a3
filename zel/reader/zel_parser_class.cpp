// Parser object of one parse: construction on the cache builder, read-mode options, the lexer glue and the
// small services that the grammar actions share.
#include "zel/reader/zel_parser_class.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "zel/define/define_cache.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/reader/record_parser.h"
#include "zel/reader/search_defs.h"
#include "zel/reader/shared_definitions.h"
#include "zel/stream/file_stream_manager.h"
#include "zel/util/kop_text.h"
#include "zel/util/string_helpers.h"

// The generated grammar (zel_grammar.y).
int zyyparse(zelParserClass* parser);

// The maker may be null, or may have no file stream yet: the search definitions and the lexer are
// then built on null pointers. The lexer takes the stream that is current at this moment, so the
// maker's file stream has to be set up before the parser object.
zelParserClass::zelParserClass(MasterCacheMaker* maker_, EPARSE_TYPE mode_) : maker(maker_), mode(mode_) {
  structRoot.setObj(maker, this);
  searchDefs = new zelSearchDefs(maker ? maker->defineCache : nullptr);
  header = new zelParserHeader(maker);
  attr = new zelParserAttr(maker);
  initDefPreset();
  kop_memtext_init(&lines);
  selectList.clearObjects();
  InitializeParse();
  std::istream* in = nullptr;
  if (maker && maker->fileStream) in = maker->fileStream->getStream();
  lexer = new zelFlexLexer(in, nullptr);
}

zelParserClass::~zelParserClass() {
  // The record parser was given this object and its lexer, so it goes first and the lexer last.
  delete recordParser;
  delete header;
  delete attr;
  delete searchDefs;
  std::free(fileName);
  clearEveryFamily();
  cleanDefPreset();
  kop_memtext_clear(&lines);
  delete lexer;
}

int zelParserClass::setOptions(unsigned recordNumber, REC_POSITION_DATA* position) {
  wantedRecord = recordNumber;
  wantedLabel = nullptr;
  option();
  return lexer_initialize(position, nullptr);
}

// The wanted record number is left as it was and still reaches the lexer next to the label,
// whereas the overload by number clears the label.
int zelParserClass::setOptions(char* label, REC_POSITION_DATA* position) {
  wantedLabel = label;
  option();
  return lexer_initialize(position, label);
}

void zelParserClass::option() {
  switch (mode) {
    case 0: case 1: case 6: stepMode = 0; break;
    case 2: stepMode = 2; break;
    case 3: stepMode = 3; break;
    case 4: stepMode = 4; break;
    // Any other mode keeps the step mode already held, which is 0 in a new object.
    default: break;
  }
}

int zelParserClass::lexer_initialize(REC_POSITION_DATA* position, char* label) {
  FileStreamManager* stream = maker ? maker->fileStream : nullptr;
  // A record parser is made only for mode 2 with a stored position and a record that the stream
  // does not report as binary. Once made it is kept, and yyparse then uses it instead of the
  // grammar.
  if (mode == 2 && position && stream && !stream->isBinaryRecord(wantedRecord) && recordParser == nullptr)
    recordParser = new ZELRecordParser(lexer, this);
  const char* path = getPath();
  lexer->set_file(path);
  lexer->set_path(path);
  return lexer->setOptions(&errors, stream, mode, wantedRecord, position, label);
}

int zelParserClass::yyparse() {
  // parseZEL gives true on success, so its result is turned round to match zyyparse, where 0 is
  // success.
  if (mode == 2 && recordParser) return recordParser->parseZEL() ? 0 : 1;
  return zyyparse(this);
}

int zelParserClass::yyyylex(int*) {
  // Only the grammar takes a brace pair of plain numbers as one token.
  struct PlainStructs {
    zelFlexLexer* lexer;
    // Set and cleared by a guard object, so the flag is off again whichever return is taken.
    explicit PlainStructs(zelFlexLexer* l) : lexer(l) { lexer->plainStructs = true; }
    ~PlainStructs() { lexer->plainStructs = false; }
  } plain(lexer);
  // A kept definition file's include ended at once; its definitions go in before the next token,
  // as its parse would have put them (the parse has begun by then).
  if (sharedDefinitions != nullptr) putSharedDefinitions();
  const int t = lexer->yylex();
  // Held until the next call, because the token just read belongs before these definitions and the
  // grammar must get it first.
  if (lexer->sharedInclude != nullptr) sharedDefinitions = std::move(lexer->sharedInclude);
  if (t != 0) ++lexer->tokensGiven;
  // An include left inside a section is refused at its own end, named by the include's line.
  if (t == 0 && !lexer->openAtIncludeEnd()) {
    // Text passed over at the end of an included file is refused there, before its parse is kept.
    if (lexer->restart_num() >= 1) lexer->noteTextOutsideSections(ZelLexState::Initial);
    std::unique_ptr<ZelParsedDefinitions> parsed;
    // Only the end of the recorded file itself closes the recording. With recordingLevel 1, an
    // include nested at level 2 ends with restart_num 2 and leaves the recording running.
    if (lexer->recording != nullptr && lexer->restart_num() == lexer->recordingLevel) {
      parsed = std::move(lexer->recording);
      // A parse that said anything (a warning as well) is not kept: a replay would not say it.
      if (errors.size() != lexer->recordingMessages || error_status() != 0) parsed.reset();
    }
    // When an enclosing file remains, the grammar gets a token of its own for the end of the part;
    // otherwise the 0 goes through and ends the whole parse.
    if (lexer->restart_out() >= 1) {
      if (parsed != nullptr) {
        // Shaping comes first, since sharing gives the object away.
        fzel_shape_definitions(*parsed);
        fzel_share_definitions(std::move(parsed));
      }
      return zeltok::END_OF_FILE_PART;
    }
  }
  return t;
}

bool zelParserClass::recordingSharedDefinitions() const {
  return lexer->recording != nullptr && lexer->restart_num() == lexer->recordingLevel;
}

void zelParserClass::putSharedDefinitions() {
  // The move empties the member, so the next token does not replay the same definitions, while the
  // local pointer keeps them alive through the loops.
  const std::shared_ptr<const ZelParsedDefinitions> parsed = std::move(sharedDefinitions);
  // Hashes are used only when there is one for each declared path, as both lists are read with the
  // same index.
  const bool hashed = parsed->declaredHashes.size() == parsed->declared.size();
  for (std::size_t k = 0; k < parsed->declared.size(); ++k) {
    const char* path = parsed->declared[k].c_str();
    if (hashed) checkCache.insert(path, parsed->declaredHashes[k], 0);
    else checkCache.insert(path, 0);
  }
  for (const std::vector<DefineSetTable>& family : parsed->families) {
    // Copied, because the kept definitions are const and may be shared, while the action works on
    // the parser's own rows. A nonzero result leaves out the remaining families.
    presets = family;
    if (ParserAction_DEF_CLEAR_FAMILY() != 0) return;
  }
}

// Gives -1 for a refused type, 0 for code 20 and 1 for any other accepted one. The code stays in
// currentType even when the type is refused.
int zelParserClass::builtinType(const char* typeText) {
  currentType = fcmgr_type_name2etype(typeText);
  if (currentType == 1) return -1;
  if (currentType == 20) return 0;
  return checkClassPointing(static_cast<E_DATA_TYPE>(currentType), typeText) == 1 ? 1 : -1;
}

// Only types 11 and 13 name a class that must already be defined; others pass at once. A text
// without a class name gives -1 silently, an unknown class gives -1 with an error.
int zelParserClass::checkClassPointing(E_DATA_TYPE type, const char* typeText) {
  if (type != 11 && type != 13) return 1;
  std::vector<char> className(std::strlen(typeText) + 1, '\0');
  fcmgr_get_keyindex_class(typeText, className.data());
  if (className[0] == '\0') return -1;
  DefineTable* def = nullptr;
  if (maker == nullptr || maker->defineCache == nullptr ||
      maker->defineCache->get_def(className.data(), &def, 16) <= 0 || def == nullptr) {
    yyyyerror("class name was not found");
    return -1;
  }
  return 1;
}

// The text lives in the shared message buffer, so the next call overwrites it. Longer texts are
// cut to 8191 characters and the closing zero.
const char* zelParserClass::makeErrorMessage(const char* format, const char* argument) {
  message[0] = '\0';
  if (format == nullptr) return message;
  std::snprintf(message, sizeof message, format, argument ? argument : "");
  return message;
}

int zelParserClass::isDividedRecordFile() const { return recordParser && recordParser->isRecordFile() ? 1 : 0; }

const char* zelParserClass::getDividedRecordFile() const {
  return recordParser && recordParser->isRecordFile() ? recordParser->getRecordFile() : nullptr;
}

const char* zelParserClass::getPath() const {
  if (maker == nullptr || maker->fileStream == nullptr) return nullptr;
  return maker->fileStream->getFile();
}

const char* zelParserClass::getFile() {
  const char* path = getPath();
  if (path == nullptr || path[0] == '\0') return nullptr;
  // Either part of the split fits in a buffer as long as the whole path: a path of 11 characters
  // gives 12 bytes.
  const std::size_t n = std::strlen(path) + 1;
  std::vector<char> dir(n);
  std::free(fileName);
  fileName = static_cast<char*>(std::malloc(n));
  if (fileName == nullptr) return nullptr;
  kop_divide_dir_file(path, dir.data(), fileName);
  // The object keeps ownership; the pointer holds until the next call that finds a path, or until
  // destruction.
  return fileName;
}

void zelParserClass::InitializeParse() {
  for (recycle_string* t : {&defPath, &typedName, &nameBrackets, &bracketText, &valueText}) t->clear();
  message[0] = '\0';
  declName = nullptr;
  declType = nullptr;
  rowCounter = 0;
  actionResult = 0;
  defInfoResult = 0;
  inHeader = 0;
  sectionKind = 0;
  inDefSection = 0;
  classFlag = 0;
  currentType = 0;
}

void zelParserClass::clearEveryFamily() {
  declStack.clear();
  unitTexts.clear();
  rowStack.clear();
}

void zelParserClass::clearEveryData() {
  helpTexts.clear();
  unitTexts.clear();
}

int zelParserClass::setDefUnit(const char* unit) {
  if (unit == nullptr) return 1;
  // A unit already in the set returns 1 without a second check. A new one such as "mm" is only
  // noted, while "kg/m" has an operator and goes to setUnitDef, whose failure gives 0 with the
  // reason in unitMessage.
  if (!knownUnits.insert(unit).second) return 1;
  if (futl_find_character(unit, "*/^+-") && attr->setUnitDef(unit, unitMessage) != 0) return 0;
  return 1;
}
