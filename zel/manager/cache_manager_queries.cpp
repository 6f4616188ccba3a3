// Header texts, the "show" and "select" attribute sets, the unit service, ID and KEY lookups, the
// uniqueness check, definition queries and the graphic map calls of the cache manager.
#include <cstring>

#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/define/virtual_cache.h"
#include "zel/manager/cache_event_controller.h"
#include "zel/manager/cache_graphic_map.h"
#include "zel/manager/cache_manager.h"
#include "zel/structure/structure_group.h"
#include "zel/structure/structure_operation.h"
#include "zel/util/name_path.h"
#include "zel/util/string_helpers.h"

namespace {

// The order is shared with the local arrays in getHeader and setHeader: index k pairs a key with
// the caller's k-th argument, so a key moved here has to move in both arrays too.
const char* const kHeaderKeys[6] = {"EngineType", "EngineVersion", "IOType", "ProjectName", "Comment", "Action"};
// Static storage, so the pointer getHeader hands out for a missing text stays valid after the call
// returns.
const char kEmptyText[1] = {'\0'};

}  // namespace

// --- Header and attribute sets ----------------------------------------------------------------

bool CacheManager::getHeader(const char** engineType, const char** engineVersion, const char** ioType,
                             const char** projectName, const char** comment, const char** action) {
  return fcmgr_guarded("getHeader", [&] {
    const char** out[6] = {engineType, engineVersion, ioType, projectName, comment, action};
    for (int k = 0; k < 6; ++k) {
      // A null output pointer means the caller does not want that text; the others are still
      // filled.
      if (out[k] == nullptr) continue;
      std::vector<DataAttrContent*> list;
      attrCache_->get("header", kHeaderKeys[k], list);
      // When a key has several entries the first one counts. A missing key and an entry without
      // text both end as the empty text, so a requested output is never set to null, and the call
      // still returns true.
      const char* value = !list.empty() ? list.front()->get() : nullptr;
      *out[k] = value != nullptr ? value : kEmptyText;
    }
    return true;
  });
}

// Unlike the six-text form, this one tells an absent key from an empty one: absent gives false,
// while an entry without text gives true and an empty value. The value is cleared first, so no old
// text survives a failure.
bool CacheManager::getHeader(const char* key, std::string& value) {
  return fcmgr_guarded("getHeader", [&] {
    value.clear();
    std::vector<DataAttrContent*> list;
    if (key == nullptr || attrCache_->get("header", key, list) <= 0 || list.empty()) return false;
    if (list.front()->get() != nullptr) value = list.front()->get();
    return true;
  });
}

// Changes header texts that already exist and adds none: a key not found in the set is passed over
// and the result is still true. Only a missing set gives false.
bool CacheManager::setHeader(const char* engineType, const char* engineVersion, const char* ioType,
                             const char* projectName, const char* comment, const char* action) {
  return fcmgr_guarded("setHeader", [&] {
    DataAttrSet* set = attrCache_->dataset("header", ATTR_HOLD_APPEND);
    if (set == nullptr) return false;
    const char* texts[6] = {engineType, engineVersion, ioType, projectName, comment, action};
    for (int k = 0; k < 6; ++k) {
      // Null leaves the stored text as it is; an empty string is not null and is written like any
      // other text.
      if (texts[k] == nullptr) continue;
      std::vector<DataAttrContent*> found;
      if (set->find(kHeaderKeys[k], found) >= 1) set->put(kHeaderKeys[k], texts[k], 0);
    }
    return true;
  });
}

// The caller receives pointers to the set's entries, not copies of them. On failure the list is
// left empty.
bool CacheManager::getShowAll(std::vector<DataAttrContent*>& entries) {
  return fcmgr_guarded("getShowAll", [&] {
    entries.clear();
    DataAttrSet* set = attrCache_->dataset("show", ATTR_HOLD_APPEND);
    if (set == nullptr) return false;
    entries = set->get();
    return true;
  });
}

bool CacheManager::getSelectList(const char* name, std::vector<std::string>& values, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getSelectList", [&] { return getSelectList(this, name, values, option); });
}

// Flattens the "select" entries of a name into one list of choices. An item is either a literal
// text or the name of a class whose keys are put in its place, so the result depends on the data
// held at the time of the call.
bool CacheManager::getSelectList(CacheManager* manager, const char* name, std::vector<std::string>& values,
                                 E_FUNCTION_OPTION option) {
  std::vector<DataAttrContent*> entries;
  // These checks come before the clear, so a false return leaves the caller's previous values
  // untouched.
  if (manager == nullptr || name == nullptr || manager->attrCache_->getContent("select", name, entries) <= 0)
    return false;
  values.clear();
  for (DataAttrContent* e : entries) {
    int n = e->strSize();
    // When integers accompany the strings, only positions that have both are used: 3 strings with
    // 2 integers give n = 2 and the third string is left out. With no integers at all, all 3
    // strings are used.
    if (e->intSize() > 0 && e->intSize() < n) n = e->intSize();
    for (int i = 0; i < n; ++i) {
      const char* s = e->strGet(i);
      if (s == nullptr) continue;
      // The integer 1 marks the string as a class name. Strings "none" and "MAT" with integers 0
      // and 1, where MAT holds the keys "steel" and "wood", give none, steel, wood. A class
      // without keys adds nothing.
      if (e->intSize() > 0 && e->intGet(i) == 1) {
        std::vector<std::string> keys;
        manager->getKeyList(s, keys, option);
        values.insert(values.end(), keys.begin(), keys.end());
      } else {
        values.emplace_back(s);
      }
    }
  }
  return true;
}

// --- Units -----------------------------------------------------------------------------------

void CacheManager::valueByUnitOFF() { unit_->valueChangeOFF(); }
void CacheManager::valueByUnitON() { unit_->valueChangeON(); }

// Zero and negative results of the unit service both count as not converted.
bool CacheManager::convertValueByUnit(DefineTable* def, double value, double& result, short direction) {
  return unit_->convValueByUnit(def, value, result, direction) > 0;
}

bool CacheManager::convertValueByUnit(const char* from, double value, const char* to, double& result,
                                      short direction) {
  return fcmgr_guarded("convertValueByUnit",
                       [&] { return unit_->convValueByUnit(from, value, to, result, direction) > 0; });
}

// Finds the definition behind a path that may carry array indexes. They are removed first because
// the elements of an array share one definition; plain receives the shortened path, or stays empty
// for a null path.
DefineTable* CacheManager::unitDef(const char* path, std::string& plain) {
  plain.clear();
  if (path == nullptr) return nullptr;
  futl_ignore_array_index(path, plain);
  return valueDef(plain.c_str(), 0);
}

bool CacheManager::changeUnit(const char* path, const char* unit, bool asDefinition) {
  return fcmgr_guarded("changeUnit", [&] {
    if (unit == nullptr || unit[0] == '\0') return false;
    std::string plain;
    DefineTable* def = unitDef(path, plain);
    if (def == nullptr) {
      DefineTable* virt = nullptr;
      // A path known only to the sheet counts as success although no unit is changed; virt serves
      // just to make the lookup. A path unknown to both gives false.
      return path != nullptr && sheet_->get_def(path, &virt, FOPT_ANY_DEF) != 0;
    }
    // A definition that is not a leaf is refused.
    if (!def->leaf()) return false;
    std::vector<std::string> groups;
    // The count decides how the text is read: negative is an error, 0 means no bracketed groups
    // and the text is used as it stands, and a positive count replaces it with the first group.
    const int count = futl_get_bracket_string(unit, groups, true);
    if (count < 0) return false;
    std::string chosen = unit;
    if (count > 0) {
      for (std::string& g : groups)
        if (!g.empty()) g = CacheUnitInterface::data_unit(g.c_str());
      chosen = groups.front();
    }
    // With asDefinition the flag is passed on untouched; only a positive result counts as a
    // change.
    return unit_->changeDefUnit(def, chosen.c_str(), asDefinition) > 0;
  });
}

bool CacheManager::getUnitList(const char* path, std::vector<std::string>& units) {
  return fcmgr_guarded("getUnitList", [&] {
    std::string plain;
    DefineTable* def = unitDef(path, plain);
    if (def == nullptr) {
      DefineTable* virt = nullptr;
      // As in changeUnit, a path found only in the sheet succeeds, and units is left as the caller
      // passed it.
      return path != nullptr && sheet_->get_def(path, &virt, FOPT_ANY_DEF) != 0;
    }
    const char* use = def->getUnit(0);
    if (use == nullptr) return false;
    // Zero is accepted here, so true does not promise that a unit was found.
    return unit_->getUnitList(use, units) >= 0;
  });
}

bool CacheManager::getUnitDefault(const char* path, std::vector<std::string>& units) {
  return fcmgr_guarded("getUnitDefault", [&] {
    std::string plain;
    DefineTable* def = unitDef(path, plain);
    if (def == nullptr || def->defUnits.empty()) return false;
    // The units are appended without clearing the caller's list. Null slots are dropped, so
    // positions can shift: "mm", null, "kg" adds two entries, with "kg" second.
    for (const char* u : def->defUnits)
      if (u != nullptr) units.emplace_back(u);
    return true;
  });
}

bool CacheManager::setHelpMessage(const char* path, const char* text) {
  return fcmgr_guarded("setHelpMessage", [&] {
    std::string plain;
    DefineTable* def = unitDef(path, plain);
    if (def == nullptr) return false;
    // A null text becomes an empty one, which replaces the former help.
    def->setHelp(text != nullptr ? text : "");
    return true;
  });
}

bool CacheManager::changeAllDefUnit(const char* unit) {
  return fcmgr_guarded("changeAllDefUnit", [&] {
    // Nothing to change is a success here, while changeUnit refuses an empty unit. The same holds
    // below when there are no value definitions.
    if (unit == nullptr || unit[0] == '\0') return true;
    std::vector<DefineTable*> defs;
    if (defineCache_->get_all(defs, FOPT_VALUE_NO_CLASS) <= 0) return true;
    return unit_->changeAllDefUnit(unit, defs) != 0;
  });
}

bool CacheManager::setSystemOfUnitFile(const char* file, std::string& message) {
  return fcmgr_guarded("setSystemOfUnitFile", [&] {
    if (file == nullptr || file[0] == '\0') return false;
    // The file must be set before it can be read. If the reading then fails, this method does not
    // put the former file back; message is passed only to the reading step, so a failure here
    // leaves it unchanged.
    if (unit_->setUnitSysFile(file) == 0) return false;
    return unit_->readUnitSysFile(message) == 1;
  });
}

bool CacheManager::getSystemOfUnitList(std::vector<std::string>& names) {
  return fcmgr_guarded("getSystemOfUnitList", [&] {
    unit_->getUnitSysList(names);
    return true;
  });
}

bool CacheManager::getSystemOfUnit(std::string& name) {
  return fcmgr_guarded("getSystemOfUnit", [&] {
    name = unit_->unitSystem;
    return true;
  });
}

bool CacheManager::setSystemOfUnit(const char* name, std::string& message) {
  return fcmgr_guarded("setSystemOfUnit", [&] {
    // An empty name and a null one are treated alike from here on.
    if (name != nullptr && name[0] == '\0') name = nullptr;
    std::vector<DefineTable*> defs;
    // Without value definitions the call succeeds before it reaches the unit service, so the name
    // is not handed over.
    if (defineCache_->get_all(defs, FOPT_VALUE_NO_CLASS) <= 0) return true;
    return unit_->setUnitSys(name, defs, message) != 0;
  });
}

bool CacheManager::getUnitContent(std::vector<CacheUnitContent>& units) {
  return fcmgr_guarded("getUnitContent", [&] { return funit_utl_get_definitions(attrCache_, units) >= 0; });
}

bool CacheManager::setUnitContent(std::vector<CacheUnitContent>&, std::string&) { return true; }

// The three texts are input and output: on success they come back in the form that was stored, and
// on failure they keep what the caller passed.
bool CacheManager::setUnitDefinition(std::string& name, std::string& factor, std::string& definition, bool keep) {
  return fcmgr_guarded("setUnitDef", [&] {
    CacheUnitContent content;
    futl_untrimstring("[", "]", name.c_str(), content.name, true);
    // A name enclosed in brackets has at least those two characters, so anything shorter is
    // refused.
    if (content.name.size() < 2) return false;
    if (!factor.empty()) futl_remove_space(factor, content.factor);
    // An empty definition is not sent through the bracket helper, so it remains empty instead of
    // gaining brackets.
    if (!definition.empty()) futl_untrimstring("[", "]", definition.c_str(), content.definition, true);
    if (funit_utl_set_definition(attrCache_, unit_, content, keep) != 1) return false;
    name = content.name;
    factor = content.factor;
    definition = content.definition;
    return true;
  });
}

bool CacheManager::getUnitDefinition(const char* name, std::string& factor, std::string& definition) {
  return fcmgr_guarded("getUnitDef", [&] {
    CacheUnitContent content;
    if (name == nullptr || funit_utl_get_definition(attrCache_, name, content) != 1) return false;
    factor = content.factor;
    definition = content.definition;
    return true;
  });
}

// --- ID and KEY --------------------------------------------------------------------------------

bool CacheManager::getIDList(const char* className, std::vector<int>& ids, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getIDList", [&] {
    ids.clear();
    if (className == nullptr) return false;
    // The ID and KEY lookups and checkDup all make this call before they ask the store; a new
    // lookup should keep that order.
    setCurrentRecordOperation();
    return store_->getCacheData()->getValues(static_cast<int>(currentSlot()), className, ids,
                                             fcmgr_section_priority(option));
  });
}

bool CacheManager::getKeyList(const char* className, std::vector<std::string>& keys, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getKeyList", [&] {
    keys.clear();
    if (className == nullptr) return false;
    setCurrentRecordOperation();
    // Same steps as getIDList; the type of the list selects whether the store returns strings or
    // integers.
    return store_->getCacheData()->getValues(static_cast<int>(currentSlot()), className, keys,
                                             fcmgr_section_priority(option));
  });
}

namespace {

// The path and index of a found group member.
template <class Search>
bool locate(CacheManager& manager, const char** path, std::vector<unsigned int>& index, Search search) {
  int id = 0;
  unsigned int sequence = 0;
  int slot = 0;
  // The search fills id, sequence and slot by reference. Passing it in lets the key and the
  // integer lookup share the steps that turn such a hit into a path and an index.
  if (!search(id, sequence, slot)) return false;
  DefineTable* def = nullptr;
  if (manager.getDefineCache()->get_def(id, &def) == 0 || def == nullptr) return false;
  // The pointer is taken from the definition without a copy. It is set before the index is worked
  // out, so it may be filled even when the result is false.
  if (path != nullptr) *path = def->path;
  // The slot reported by the search is used, not the current one, so the sequence is resolved
  // where the member was found.
  return manager.getStructureCache()->sequenceToIndex(id, sequence, index, slot);
}

}  // namespace

bool CacheManager::getKeyLocation(const char* className, const char* key, const char** path, Index& index,
                                  E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getKeyLocation", [&] {
    if (className == nullptr || key == nullptr) return false;
    setCurrentRecordOperation();
    return locate(*this, path, index, [&](int& id, unsigned int& sequence, int& slot) {
      return store_->getCacheData()->search(static_cast<int>(currentSlot()), std::string(className), key, id,
                                            sequence, fcmgr_section_priority(option), &slot);
    });
  });
}

bool CacheManager::getIDLocation(const char* className, int value, const char** path, Index& index,
                                 E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getIDLocation", [&] {
    if (className == nullptr) return false;
    setCurrentRecordOperation();
    return locate(*this, path, index, [&](int& id, unsigned int& sequence, int& slot) {
      return store_->getCacheData()->search(static_cast<int>(currentSlot()), std::string(className), value, id,
                                            sequence, fcmgr_section_priority(option), &slot);
    });
  });
}

bool CacheManager::getINDEXData() { return false; }
bool CacheManager::getKEYData() { return false; }
bool CacheManager::checkRef(const char*, std::string&) { return false; }

bool CacheManager::checkDup(const char* path, std::string& message) {
  return fcmgr_guarded("checkDup", [&] {
    // A null or empty path keeps this initial id and skips the lookup; a path that is given but
    // unknown makes the check fail without a message.
    int id = -99;
    if (path != nullptr && path[0] != '\0') {
      DefineTable* def = valueDef(path, 0);
      if (def == nullptr) return false;
      id = def->id;
    }
    setCurrentRecordOperation();
    CacheUtilCore::StructureCacheData* data = store_->getCacheData();
    const bool ok = data->checkUniqueness(static_cast<int>(currentSlot()), id);
    // The message is written only when the check failed and recorded errors; otherwise the
    // caller's text stays as it was.
    if (ok || data->errorUniquenessSize() == 0) return ok;
    message = "Data overlaps.\n";
    for (unsigned int i = 0; i < data->errorUniquenessSize(); ++i) {
      const auto* error = data->errorUniquenessGet(static_cast<int>(i));
      DefineTable* first = nullptr;
      // An error whose first definition can not be found gets no line, since both the path and the
      // type needed to read the value come from it.
      if (error == nullptr || defineCache_->get_def(error->firstId, &first) == 0 || first == nullptr) continue;
      std::string value;
      char buffer[64];
      // The type of the first definition tells which member of error->value to read. Other types
      // are skipped, so the message can consist of its heading alone.
      if (fcmgr_integer_datatype(first->type)) {
        value = CacheUtilCore::convertString(error->value.intValue, buffer);
      } else if (fcmgr_real_datatype(first->type)) {
        value = CacheUtilCore::convertString(error->value.realValue, buffer);
      } else if (fcmgr_character_datatype(first->type)) {
        value = error->value.stringValue != nullptr ? error->value.stringValue : "";
      } else {
        continue;
      }
      message += "In ";
      message += first->path;
      DefineTable* second = nullptr;
      // Equal ids mean the clash lies within one definition, which is then named once. Two
      // definitions a.id and b.id sharing 7 give "In a.id and b.id : value 7".
      if (error->secondId != error->firstId && defineCache_->get_def(error->secondId, &second) != 0 &&
          second != nullptr) {
        message += " and ";
        message += second->path;
      }
      message += " : value ";
      message += value;
      message += "\n";
    }
    return ok;
  });
}

// --- Definitions ---------------------------------------------------------------------------------

bool CacheManager::getDef(const char* path, DefineTable** def, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getDef", [&] { return path != nullptr && defineCache_->get_def(path, def, option) != 0; });
}

// Returns 0 for the empty path and -1 for a null or unknown one, so callers must test for a
// negative result, not for zero.
int CacheManager::getDefID(const char* path, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getDefID", [&] {
    if (path == nullptr) return -1;
    if (path[0] == '\0') return 0;
    DefineTable* def = nullptr;
    if (defineCache_->get_def(path, &def, option) == 0 || def == nullptr) return -1;
    return def->id;
  });
}

bool CacheManager::getDefAll(std::vector<DefineTable*>& defs, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getDefAll", [&] {
    // The count is ignored: an empty result is still a success.
    defineCache_->get_all(defs, option);
    return true;
  });
}

// Replaces children with the sheet's definitions followed by those of the define cache. The option
// narrows only the second group, and a child present in both is listed twice.
bool CacheManager::getDefChild(const char* path, std::vector<DefineTable*>& children, E_FUNCTION_OPTION option) {
  return fcmgr_guarded("getDefChild", [&] {
    std::vector<DefineTable*> virt;
    sheet_->get_child(path, virt, FOPT_ANY_DEF);
    std::vector<DefineTable*> real;
    defineCache_->get_child(path, real, option);
    children = virt;
    children.insert(children.end(), real.begin(), real.end());
    return true;
  });
}

// --- Graphic map -----------------------------------------------------------------------------------

CacheGraphicSetGroup* CacheManager::graphicMap(const std::vector<int>& first, const std::vector<int>& second) {
  return fcmgr_guarded("graphicMap", [&] { return graphicMap_->define(first, second); });
}

int CacheManager::graphicGetDataPath(int gid, std::vector<std::string>& paths, Index& records) {
  return fcmgr_guarded("graphicGetDataPath", [&] { return graphicMap_->getDataPath(gid, paths, records, true); });
}

int CacheManager::graphicGetDataPath(int gid, std::vector<std::string>& paths, std::vector<int>& records) {
  return fcmgr_guarded("graphicGetDataPath", [&] {
    Index core;
    const int n = graphicMap_->getDataPath(gid, paths, core, true);
    // Below 1 the caller's records are left untouched, so the return value has to be checked
    // before they are used.
    if (n >= 1) {
      records.resize(core.size());
      // This overload converts the map's record numbers with user_record; the Index overload hands
      // them out unconverted.
      for (std::size_t i = 0; i < core.size(); ++i) records[i] = static_cast<int>(user_record(core[i]));
    }
    return n;
  });
}

void CacheManager::graphicClear() {
  fcmgr_guarded("graphicClear", [&] { graphicMap_->clear(); });
}

int CacheManager::searchGID(int defId, const Index& sequences, int record, std::vector<int>& gids) {
  return fcmgr_guarded("searchGID", [&] { return graphicMap_->searchGID(defId, sequences, record, gids); });
}
