// Definition-section actions: each top-level declaration becomes a family of definition rows (the item,
// each structure level, each member, the copied members of class instances) handed to the cache builder
// at its end; unit-section lines go to the attribute setter; resets between items.
#include <cstdlib>
#include <limits>
#include <new>
#include <cstring>
#include <string>

#include "zel/define/define_cache.h"
#include "zel/define/master_cache_maker.h"
#include "zel/reader/parser_header_attr.h"
#include "zel/reader/shared_definitions.h"
#include "zel/reader/zel_parser_class.h"
#include "zel/util/fzel_path.h"
#include "zel/util/kop_text.h"
#include "zel/util/name_path.h"
#include "zel/util/string_helpers.h"

namespace {

// Removes the last dotted part of a path text. An edit that found no memory fails the read: the
// definitions after it would be filed under the wrong path.
void erase_last_part(recycle_string& path) {
  // The cut is made in a writable, zero-terminated copy, because fkop_erase_struct_name edits its
  // argument in place; the shortened text is then set back into the path.
  std::string copy = path.get();
  std::vector<char> buffer(copy.begin(), copy.end());
  buffer.push_back('\0');
  if (fkop_erase_struct_name(buffer.data()) == nullptr) throw std::bad_alloc();
  path.set(buffer.data());
}

}  // namespace

// Pushes the declared name with an empty type. The empty type is a marker: if it is still empty
// when declarator_IDENTIFIER_Action meets the next name, that name is the first member of a
// structure in braces. The shape is pushed alongside, and currentShape is emptied so that the next
// declarator does not inherit these sizes.
void zelParserClass::ParserAction_DEF_DECLARE() {
  declStack.push_back(zelParseDataType{typedName.get(), ""});
  shapeStack.push_back(currentShape);
  currentShape.sized = 0;
  currentShape.redimension(0, false, false);
}

// Takes the declarator's name and appends its brackets. At this point the top of declStack is the
// enclosing declaration, not this name, which is how a structure opened by a brace gets its own
// row before the rows of its members.
int zelParserClass::declarator_IDENTIFIER_Action(bool withDimensions) {
  typedName.set(lexer->getname());
  // Sizes whose elements an array cannot count are refused rather than cut to what fits.
  if (declaredElements > std::numeric_limits<unsigned int>::max()) {
    yyyyerror(makeErrorMessage("Array size is too large[%s]", typedName.get()));
  }
  // Back to 1 before the next declarator, so that the sizes of one do not count against another.
  declaredElements = 1;
  if (withDimensions) {
    if (ParserAction_ARRAY_DIMENSION(nameBrackets.get())) yyyyerror("array is limited in dimension 1");
    typedName.cat(nameBrackets.get());
    ParserAction_TDEF_RESET_BACK();
  }
  // An empty type means that no row has been made for the enclosing structure. Filling it in here
  // keeps the second and later members from making that row again.
  if (!declStack.empty() && declStack.back().typeName.empty()) {
    // First member of a structure in braces: the structure's own row is made now.
    declStack.back().typeName.assign(1, ZSTCHAR()[0]);
    // declName points into the string held by the stack entry, so it is good only while that entry
    // stays in place with its name unchanged.
    declName = declStack.back().name.c_str();
    declType = ZSTCHAR();
    CacheArrayIndexSize* shape = shapeStack.empty() ? nullptr : &shapeStack.back();
    // The structure's name stays on defPath while its members are read, which nests their paths
    // under it; the action for the closing brace takes it off again.
    if (defPath.length > 0) defPath.cat(ZDTCHAR());
    defPath.cat(declName);
    defResult = builtinType(declType);
    if (defResult < 0) {
      yyyyerror("type specification error");
    } else {
      // On success, defResult - 1 is kept as the structure's index in presets, so that help texts
      // and units written after the closing brace can find the row.
      defResult = ParserAction_DEF_OPERATION(defPath.get(), declType, sectionKind, shape);
      if (defResult == -10) yyyyerror("definition duplication error");
      else if (defResult == -15) yyyyerror("array specification error");
      else if (defResult < 0) return -99;
      else rowStack.push_back(defResult - 1);
    }
    ParserAction_POP_FREE();
  }
  return 0;
}

// Completes the entry pushed by ParserAction_DEF_DECLARE. Once its type is filled, the next
// declarator no longer takes the entry for an opened structure.
int zelParserClass::type_specifier_TYPE_Action(const char* text) {
  if (declStack.empty()) return -1;
  declStack.back().typeName = text ? text : "";
  return 0;
}

// Finishes one declared item by lengthening defPath with its name, making its rows and shortening
// the path again. The rows depend on the type: an instance of a named structure also gets copied
// members, a structure just closed only receives its late texts, and the rest get a single row. A
// return of -99 leaves before the path is restored.
int zelParserClass::compound_data_specifier__type_specifier_extension_Action() {
  if (declStack.empty()) return -99;
  const std::string name = declStack.back().name;
  const std::string type = declStack.back().typeName;
  declName = declStack.back().name.c_str();
  declType = declStack.back().typeName.c_str();
  CacheArrayIndexSize* shape = shapeStack.empty() ? nullptr : &shapeStack.back();
  if (defPath.length > 0) defPath.cat(ZDTCHAR());
  defPath.cat(name.c_str());
  // Negative is a refused type, 0 a name to be looked up as a structure, and positive a type that
  // needs no expansion.
  defResult = builtinType(type.c_str());
  if (defResult < 0) {
    yyyyerror("type specification error");
  } else if (defResult == 0) {
    if (fzel_check_dataname(defPath.get(), type.c_str()) == 1) yyyyerror("Illegal data/type name");
    defResult = ParserAction_DEF_OPERATION(defPath.get(), type.c_str(), sectionKind, shape);
    if (defResult == -10) {
      yyyyerror("definition duplication error");
    } else if (defResult == -15) {
      yyyyerror("array specification error");
    } else if (defResult < 0) {
      return -99;
    }
    const std::string instancePath = defPath.get();
    // The instance's own row comes first, then the members copied under its path. A positive
    // result means the structure name is unknown and is reported; a negative one ends the action.
    actionResult = expandStructure(type.c_str(), instancePath.c_str(), rowCounter, sectionKind, classFlag);
    if (actionResult > 0) yyyyerror(("No data type[" + type + "]").c_str());
    else if (actionResult < 0) return -99;
  } else if (currentType == 21 && !rowStack.empty()) {
    // Help strings and units after a closing brace belong to the structure closed by it.
    const int row = rowStack.back();
    // The bounds test also covers an index of -1, which is stored when the row's result was 0.
    if (row >= 0 && row < static_cast<int>(presets.size())) {
      if (!helpTexts.empty()) presets[static_cast<std::size_t>(row)].help = helpTexts;
      if (!unitTexts.empty()) presets[static_cast<std::size_t>(row)].units = unitTexts;
    }
    // Structures close in the reverse order of opening, so popping leaves the enclosing
    // structure's row on top.
    rowStack.pop_back();
  } else {
    defResult = ParserAction_DEF_OPERATION(defPath.get(), type.c_str(), sectionKind, shape);
    if (defResult == -10) yyyyerror("definition duplication error");
    else if (defResult == -15) yyyyerror("array specification error");
    else if (defResult < 0) return -99;
  }
  ParserAction_POP_FREE();
  // Restores the path of the enclosing level for the next sibling: after member b of a, "a.b"
  // becomes "a" again.
  erase_last_part(defPath);
  return 0;
}

// Runs when the member list of a structure ends, and removes from defPath the name that
// declarator_IDENTIFIER_Action added at the first member.
int zelParserClass::compound_data_specifier__struct_data_definition_list_Action() {
  if (!declStack.empty()) {
    declName = declStack.back().name.c_str();
    declType = declStack.back().typeName.c_str();
  }
  ParserAction_POP_FREE();
  erase_last_part(defPath);
  return 0;
}

int zelParserClass::ParserAction_DEF_TERMINAL() {
  if (!shapeStack.empty()) shapeStack.pop_back();
  if (!declStack.empty()) declStack.pop_back();
  clearEveryData();
  return 0;
}

// Files one row under its full path, unless currentType is 20, after refusing a path already
// declared with -10. The path is entered before the row is made, so it stays taken even if
// addDefPreset fails. A duplicate uses up no row number.
int zelParserClass::ParserAction_DEF_OPERATION(const char* path, const char* typeText, int kind,
                                               CacheArrayIndexSize* shape) {
  if (currentType != 20) {
    if (checkCache.find(path) > 0) return -10;
    checkCache.insert(path, 0);
    if (recordingSharedDefinitions()) lexer->recording->declared.emplace_back(path);
  }
  ++rowCounter;
  std::string type = typeText ? typeText : "";
  return addDefPreset(rowCounter, path, type.data(), nullptr, kind, classFlag, helpTexts, unitTexts, shape);
}

// Ends a top-level declaration by handing over the whole family at once. In the header the rows go
// to header_set_def and reach neither the recording nor put_def; an empty family gives 0 there and
// falls through to the common way.
int zelParserClass::ParserAction_DEF_CLEAR_FAMILY() {
  if (inHeader) {
    errorCode = 0;
    const int r = header_set_def();
    if (r < 0) {
      errorCode = 4;
      yyyyerror("no supported type in header");
      return 0;
    }
    if (r > 0) {
      cleanDefPreset();
      return ParserAction_ERROR_OP(errorCode);
    }
  }
  // The recording gets the rows as they stood before put_def, even when put_def then fails.
  if (recordingSharedDefinitions()) lexer->recording->families.push_back(presets);
  errorCode = put_def(presets);
  if (errorCode == 0) {
    // Units are looked at only once the family is stored; an unknown one gives a warning and
    // leaves the definitions in place.
    for (const DefineSetTable& row : presets)
      for (const std::string& unit : row.units)
        if (!setDefUnit(unit.c_str())) yyyywarning(("Cannot recognize as a unit:[" + unit + "]").c_str());
  }
  cleanDefPreset();
  return ParserAction_ERROR_OP(errorCode);
}

// Accepts rows of type 8 only and returns how many were set. It stops at the first refused row,
// and rows set before that one stay in the header.
int zelParserClass::header_set_def() {
  if (presets.empty()) return 0;
  for (const DefineSetTable& row : presets) {
    if (row.type != 8) return -1;
    std::string path = row.path;
    if (header->setInfoDef(static_cast<E_DATA_TYPE>(8), path.data()) < 0) return -1;
  }
  return static_cast<int>(presets.size());
}

// True means too many: 255 bracket pairs pass, 256 do not.
bool zelParserClass::ParserAction_ARRAY_DIMENSION(const char* text) {
  return futl_count_all_array_bracket(text) > 255;
}

// With whole false, a text that starts with a bracket loses its first and last characters, so
// "[cm]" is stored as "cm"; with whole true it stays "[cm]". The copy comes from the C heap, hence
// std::free.
long zelParserClass::ParserAction_APPEND_UNIT(const char* text, bool whole) {
  if (text == nullptr) return 0;
  char* copy = futl_ignore_space_strdup(text);
  if (copy == nullptr) return 0;
  std::string unit = copy;
  std::free(copy);
  if (!whole && !unit.empty() && unit[0] == '[') {
    unit.erase(0, 1);
    if (!unit.empty()) unit.pop_back();
  }
  unitTexts.push_back(unit);
  return 0;
}

// The number of collected texts picks the setter, and texts past the third are ignored. With two
// texts, the last argument false marks a unit where ParserAction_DEFINE_CONSTANT passes true. The
// list is emptied afterwards so that the next line starts afresh.
int zelParserClass::ParserAction_DEFINE_UNIT() {
  unitMessage.clear();
  int r;
  const std::size_t n = unitTexts.size();
  if (n == 0) return -1;
  if (n == 1) r = attr->setUnitDef(unitTexts[0].c_str(), unitMessage);
  else if (n == 2) r = attr->setUnitDef(unitTexts[0].c_str(), unitTexts[1].c_str(), unitMessage, false);
  else r = attr->setUnitDef(unitTexts[0].c_str(), unitTexts[1].c_str(), unitTexts[2].c_str(), unitMessage);
  if (unitMessage.size() > 4) yyyywarning(unitMessage.c_str());
  unitTexts.clear();
  return r;
}

// Needs a name and at least one more text. Unlike a unit line, a negative result is reported as an
// error here and a positive one as a warning.
int zelParserClass::ParserAction_DEFINE_CONSTANT() {
  const std::size_t n = unitTexts.size();
  if (n < 2) return -1;
  int r;
  if (n == 2) r = attr->setUnitDef(unitTexts[0].c_str(), unitTexts[1].c_str(), unitMessage, true);
  else r = attr->setUnitDef(unitTexts[0].c_str(), unitTexts[1].c_str(), unitTexts[2].c_str(), unitMessage);
  unitTexts.clear();
  if (r < 0) yyyyerror(("unit error:" + unitMessage).c_str());
  else if (r > 0) yyyywarning(("The unit expression is wrong:" + unitMessage).c_str());
  return r;
}

void zelParserClass::ParserAction_STR_RESET() {
  for (recycle_string* t : {&defPath, &typedName, &nameBrackets, &bracketText, &valueText, &attrPath, &attrSuffix,
                            &listText})
    t->clear();
  helpTexts.clear();
}

void zelParserClass::ParserAction_TDEF_RESET() {
  defInfoResult = 0;
  ParserAction_STR_RESET();
  clearEveryFamily();
  cleanDefPreset();
  kop_memtext_clear(&lines);
  selectList.clearObjects();
}

// Clears just the bracket and suffix texts. declarator_IDENTIFIER_Action calls it after the
// brackets were appended to typedName, so the name and defPath must survive.
void zelParserClass::ParserAction_TDEF_RESET_BACK() {
  nameBrackets.clear();
  attrSuffix.clear();
}

// Unlike ParserAction_TDEF_RESET, this leaves the path and name texts alone and prepares the
// presets with initDefPreset.
void zelParserClass::ParserAction_TDEF_INIT() {
  clearEveryFamily();
  initDefPreset();
  kop_memtext_clear(&lines);
  selectList.clearObjects();
}

// Touches the attribute side only; defPath and the collected rows stay as they are.
void zelParserClass::ParserAction_TYPE_SELECT_RESET() {
  attrPath.clear();
  attrSuffix.clear();
  listText.clear();
  selectList.clearObjects();
}
