// One parse of a ZEL text file: the parser object owns the lexer, the header, attribute and KEY/ID
// objects, the entity tree and the diagnostics, and holds the working state that the grammar actions
// share. The actions themselves are members, spread over files by concern (definitions, data values,
// parse interface, record steps, messages).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stack>
#include <string>
#include <utility>
#include <vector>

#include "zel/define/define_set_table.h"
#include "zel/reader/entity_tree.h"
#include "zel/reader/parser_error.h"
#include "zel/reader/rec_position.h"
#include "zel/reader/zel_lexer.h"
#include "zel/util/kop_text.h"
#include "zel/util/number_convert.h"
#include "zel/util/recycle_string.h"

class AbstractReadZELRecord;
class MasterCacheMaker;
class ZELRecordParser;
class zelParserHeader;
class zelParserAttr;
class zelSearchDefs;

class zelParserClass : public zelParserDefineRows {
 public:
  zelParserClass(MasterCacheMaker* maker, EPARSE_TYPE mode);
  ~zelParserClass();
  zelParserClass(const zelParserClass&) = delete;
  zelParserClass& operator=(const zelParserClass&) = delete;

  // --- set-up and running ---------------------------------------------------------------------------
  int setOptions(unsigned recordNumber, REC_POSITION_DATA* position);
  int setOptions(char* label, REC_POSITION_DATA* position);
  void option();
  int lexer_initialize(REC_POSITION_DATA* position, char* label);
  int yyparse();
  int yyyylex(int* value);

  // --- services -------------------------------------------------------------------------------------
  int builtinType(const char* typeText);
  int checkClassPointing(E_DATA_TYPE type, const char* typeText);
  const char* makeErrorMessage(const char* format, const char* argument);
  void warn_mem_add(const char* text) { errors.setError(50, text); }
  void error_mem_add(const char* text) { errors.setError(4, text); }
  ParserErrorCache* get_error() { return &errors; }
  int getLine() const { return lexer ? lexer->get_line_no() : 0; }
  std::int64_t getLastPosition() { return lexer ? lexer->get_last_position() : 0; }
  int isDividedRecordFile() const;
  const char* getDividedRecordFile() const;
  const char* getPath() const;
  const char* getFile();
  int sizeStack() const { return static_cast<int>(declStack.size()); }
  const char* getNameTopStack() const { return declStack.empty() ? nullptr : declStack.back().name.c_str(); }
  zelParseDataType* getTypeTopStack() { return declStack.empty() ? nullptr : &declStack.back(); }
  void InitializeParse();
  void clearEveryFamily();
  void clearEveryData();
  int setDefUnit(const char* unit);

  // --- message builders -----------------------------------------------------------------------------
  void yyyywhere();
  void yyyyerror(const char* text);
  void yyyyAddError(const char* text);
  void yyyywarning(const char* text);
  void yyyymessage(const char* text) { error_mem_add(text); }
  void error_print(int code, const char* name, const char* data, int line);
  int error_eval_entity(const char* name, E_DATA_TYPE type, const char* data, int valueKind, int line);

  // --- definition actions ---------------------------------------------------------------------------
  int ParserAction_DEF_INIT_FAMILY() {
    rowCounter = 0;
    return 0;
  }
  void ParserAction_DEF_DECLARE();
  int declarator_IDENTIFIER_Action(bool withDimensions);
  int type_specifier_TYPE_Action(const char* text);
  int compound_data_specifier__type_specifier_extension_Action();
  int compound_data_specifier__struct_data_definition_list_Action();
  int ParserAction_DEF_TERMINAL();
  int ParserAction_DEF_OPERATION(const char* path, const char* typeText, int kind, CacheArrayIndexSize* shape);
  int ParserAction_DEF_CLEAR_FAMILY();
  int header_set_def();
  void ParserAction_POP_FREE() {
    declName = nullptr;
    declType = nullptr;
  }
  int ParserAction_IDENTIFIER_CHECK(const char*) { return 0; }
  bool ParserAction_ARRAY_DIMENSION(const char* text);
  long ParserAction_APPEND_UNIT(const char* text, bool whole);
  int ParserAction_DEFINE_UNIT();
  int ParserAction_DEFINE_CONSTANT();
  void ParserAction_TDEF_RESET();
  void ParserAction_STR_RESET();
  void ParserAction_TDEF_RESET_BACK();
  void ParserAction_TDEF_INIT();
  void ParserAction_TYPE_SELECT_RESET();
  static const char* ZBRCHAR() { return "[]"; }
  static const char* ZPTCHAR() { return "*"; }
  static const char* ZDTCHAR() { return "."; }
  static const char* ZSTCHAR() { return "~"; }

  // --- structure expansion --------------------------------------------------------------------------
  int expandStructure(const char* className, const char* instancePath, int& counter, int kind, int flag);
  int expandUnit(const DefineTable* classRoot, const DefineTable* member, const std::vector<std::string>& instanceUnits,
                 std::vector<std::string>& out);
  static int fzel_check_dataname(const char* path, const char* className);

  // --- data values ----------------------------------------------------------------------------------
  // Stores a value in the current item and moves on; above 0 when the value has no place there, with
  // the reason in entityDataReason. A refused value is named with its item and its text as written:
  // the token's (a text's in quotes), or asWritten, with a minus the grammar read apart when negated.
  int enterEntityData(DYYLVAL& value, int valueClass, int line, bool negated = false,
                      const char* asWritten = nullptr);
  void malformedIndex();
  const char* entityDataReason = "";
  std::string refusalText;  // the text entityDataReason points at for a refused value
  int createEntityTree(const char* name);
  int enterLeftCurly() { return entity_put_left_curly() < 0 ? 1 : 0; }
  int enterRghtCurly() { return entity_put_rght_curly() < 0 ? 1 : 0; }
  int enterLeftBracket() { return entity_put_left_bracket() < 0 ? 1 : 0; }
  int enterRghtBracket() { return entity_put_rght_bracket() < 0 ? 1 : 0; }
  int entity_put_left_curly();
  // Keeps the element of item named by its first `levels` own counters (and its enclosing
  // subscripts), written with no value below it; false when it lies past a fixed size (refused).
  bool keepElement(DzelEntityStructureData& item, int levels);
  int entity_put_rght_curly();
  int entity_put_left_bracket();
  int entity_put_rght_bracket();
  int entity_next_data();
  int entity_next_define();
  int entity_next_array_or_define();
  int entity_preset_data();
  std::vector<unsigned int>& fetcheArrayIndex(NumberLevelIndex& pool);
  // Gives each node of the item's tree the read limits that hold for it (none in a record).
  void applyReadLimits(DzelEntityStructureData& node, DzelEntityStructureData* owner);
  // True when the cursor of a node under read limits stands past one of them: its value is passed
  // over, and the entries the file writes at that level are noted.
  bool passedOver(const DzelEntityStructureData& node);
  // Notes the entries that the closing instance of `level` of an array item read under limits
  // holds: by the level's path (FileStreamManager::heldEntries), or for its last level the longest.
  void noteHeldEntries(const DzelEntityStructureData& node, int level);
  // Just after an array's opening bracket, with no token read ahead: the values of an item read
  // unread (ZelReadLimit::unread) are passed over up to the bracket that closes the array.
  void skimUnreadArray();
  // Just after the opening bracket of an array's last level, with no token read ahead: a row of
  // structures of real members in the writer's plain form is stored straight from the text, up to its
  // closing bracket, as the grammar would store it value by value. 1 when a value could not be stored;
  // any other text is left to the grammar.
  int readPlainRow();

  // --- parse interface ------------------------------------------------------------------------------
  int ParserAction_ERROR_OP(int code);
  static int fzel_return(int code) { return code != 0 ? 1 : 0; }
  int error_status() const { return errors.status(); }
  int beginParse();
  int ParserAction_PRS_BEGIN();
  int endOfParse(EPARSE_TYPE parseMode);
  int errorEndParse(EPARSE_TYPE parseMode);
  int ParserAction_PRS_FINISH();
  int fzel_begin_record(const char* label);
  int fzel_end_record(EPARSE_TYPE parseMode);
  int put_def(std::vector<DefineSetTable>& rows);
  // Definition files parsed once (shared_definitions.h): whether the parse of the included file
  // is being recorded, and the replay of a kept one in place of its parse.
  bool recordingSharedDefinitions() const;
  void putSharedDefinitions();
  std::shared_ptr<const ZelParsedDefinitions> sharedDefinitions;
  int registerData(int id, DYYLVAL& value);
  // An element of an array of structures written empty ("{}"): no value for its first member (first,
  // or that member's first down to a value), so that the array counts the element.
  int registerEmptyElement(DzelEntityStructureData* first);
  // False when index lies past a fixed size declared for one of the levels of definition id.
  bool withinFixedSizes(int id, const std::vector<unsigned int>& index);
  // Refuses a value (or an empty element) of definition id at index past a fixed size; gives 4.
  int refuseBeyondSize(int id, const std::vector<unsigned int>& index);

  // --- record steps ---------------------------------------------------------------------------------
  int step_initialize();
  int step_finalize();
  int readContinuous();
  int readBinary();
  int searchBoyerMoore();

  // --- grammar glue (one call per reduction that does more than one thing) ---------------------------
  // Results of the ZEL_STEP kind: 0 go on, 1 stop, 2 finish early with success. Negative results of the
  // ZEL_FATAL_IF kind stop the parse with code 100.
  int gramDeclarationEnd(bool isClass);
  int gramMemberEnd();
  void gramDimensionEmpty();
  void gramDimensionNumber();
  void gramDimensionName();
  void gramDimensionString();
  int gramTypeName();
  int gramTypeStar();
  void gramRefClass();
  void gramRefType();
  int gramRefEnd();
  int gramSelectType();
  int gramSelectEnd();
  void gramSelectText();
  void gramSelectKeyCheck();
  void gramSelectKeyClass();
  void gramUnitSpec();
  void gramHelpText();
  void gramTakeUnit();
  int gramUnitDefinition();
  int gramConstantDefinition();
  void gramDefineEnd();
  int gramRecordBegin();
  int gramRecordEnd();
  int gramBinary();
  int gramLinkLine();
  void gramDataPathName(bool withIndexes);
  void gramDataIndex();
  int gramDataItemOpen();
  void gramDataItemEnd();
  int gramValue(int valueClass, bool negate, bool signToken = false);
  int gramListValue(int valueClass, bool lookaheadFree);
  int gramPlainStruct();
  void gramReferenceOpen();
  int gramReferenceEnd();
  void gramReferencePart(int kind);
  void gramReferenceIndex();
  void gramIndexOrderPart(bool withIndexes);
  void refuseBracket();
  // "{}": the closing brace of a structure given no value, which is noted with the file where the
  // structure is no element of an array (an element so written counts, holding no value).
  void gramEmptyCurly();
  // Notes the structure of the brace pair just opened, and closed with nothing in it, as gramEmptyCurly
  // does before its close.
  void noteEmptyCurly();
  // A name without quotes given to an item that takes a word stores nothing; it is noted with the
  // file as "path:name".
  void noteBareWord();
  void gramCurly(bool open);
  void gramBracket(bool open);
  void gramTakeName();
  void gramChainName(bool first);
  // pathFollows: the name chain is followed by ":" or "[", so that it is the path of the next item.
  int gramNamedValue(int sign, bool pathFollows = false);
  bool wordItemAhead() const;
  void signedNumber(DYYLVAL& v, int valueClass, bool signToken, bool negate);
  int refuseNameAsNumber(const std::string& text, int line);
  int finishEarly();

  // --- members --------------------------------------------------------------------------------------
  ZELRecordParser* recordParser = nullptr;
  MasterCacheMaker* maker;
  unsigned wantedRecord = 0;
  zelParserHeader* header = nullptr;
  zelParserAttr* attr = nullptr;
  char* fileName = nullptr;
  zelSearchDefs* searchDefs = nullptr;
  int currentType = 0;
  zelFlexLexer* lexer = nullptr;
  DefineCheckCache checkCache;
  int defResult = 0;
  int actionResult = 0;
  int listDepth = 0;  // brackets and braces of the data value being read that are open
  int errorCode = 0;
  EPARSE_TYPE mode;
  int finalizedSteps = 0;
  int initializedSteps = -1;
  short stepMode = 0;
  char message[8192] = {};
  int defInfoResult = 0;
  bool indexRefused = false;  // the item's path held a malformed subscript, already refused
  // Elements of the fixed sizes declared so far for the declarator being read (saturated past the
  // largest element count an array can hold).
  std::uint64_t declaredElements = 1;
  // Per definition id, the fixed sizes of its levels (index position and size), found at its first
  // value; ids without any are marked so that their values pass with one look.
  std::vector<signed char> fixedSizesKnown;  // 0 not looked up, 1 none, 2 some
  std::map<int, std::vector<std::pair<unsigned int, unsigned int>>> fixedSizes;
  recycle_string defPath{64}, typedName{64}, nameBrackets{64}, bracketText{64}, valueText{64}, attrPath{64},
      attrSuffix{64}, listText{64};
  std::vector<std::string> helpTexts;
  recycle_string refTypeText{64};
  std::string chainText;  // a name chain given as a value, as written ("a", "a.b")
  int chainLine = 0;      // the line of its first name
  int itemLine = 0;       // the line of the data item being read (of its colon)
  bool valueAwaited = false;  // a data item's colon is read, its value not yet whole
  // Refuses the data item being read for a value it lacks, at the item's line.
  void refuseMissingValue();
  std::vector<zelParseDataType> declStack;
  std::vector<std::string> unitTexts;
  std::set<std::string> knownUnits;
  std::vector<CacheArrayIndexSize> shapeStack;
  std::vector<int> rowStack;
  const char* declName = nullptr;
  const char* declType = nullptr;
  int rowCounter = 0;
  kop_memtext lines{};
  ZEARRY_TEMPLATE_WRAPPER<DZEL_ATTRIBUTE> selectList;
  short inHeader = 0;
  short sectionKind = 0;
  short inDefSection = 0;
  short classFlag = 0;
  NumberLevelIndex indexPool{4};
  // Values stored so far, and the count at each open structure element: an element that closes
  // with none stored is still kept as an element of its array.
  unsigned long valuesStored = 0;
  std::vector<unsigned long> elementMarks;
  // The level last noted as passed over: its owner, the subscripts before it and its noted count.
  struct PassedLevel {
    const DzelEntityStructureData* owner = nullptr;
    std::vector<unsigned> prefix;
    unsigned* count = nullptr;
  } lastPassed;
  zelStructRoot structRoot;
  int searchLine = 0;
  std::string indexRefusal;  // why the record index refused the records (searchBoyerMoore -2)
  std::string indexRefusalNear;  // the text it refused them at, as the reader names it ("" for none)
  const char* wantedLabel = nullptr;
  int lastRecord = -9999;
  AbstractReadZELRecord* strategy = nullptr;
  UtilNumberConvert::NumberConverterProxy numberConverter;
  recycle_string diagText{64};
  int diagCount = 0;
  // Where the last error was told (file and line): a syntax error that follows it on the same line is
  // its consequence, and is not told.
  std::string lastErrorFile;
  int lastErrorLine = -1;
  bool followsLastError(int line);
  // The line an error message names: the lexer's, less the line break it has just counted.
  int whereLine() const;
  std::string unitMessage;
  ParserErrorCache errors;

 private:
  std::string pathName_;  // the data file's path as last asked for
};
