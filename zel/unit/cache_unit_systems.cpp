// Unit systems of the unit service (switching definitions to a system's units and back) and the user unit
// definitions of a file's attribute set "unit".
#include <cstdio>
#include <cstring>

#include "zel/define/data_attr.h"
#include "zel/define/define_table.h"
#include "zel/unit/cache_unit_interface.h"
#include "zel/util/file_utility.h"
#include "zel/util/name_path.h"
#include "zel/util/string_helpers.h"

// Builds a unit-system reader on demand, loads it with the get_si text, and uses it to give
// definitions the use units of a named system. setUnitSys first lets calcUnitSysDim work out the
// dimensions of the system's units through the interpreter, then picks a unit for each definition
// by dimension. The funit_utl functions keep user units in two places, the attribute set "unit"
// and the interpreter; a new one is recorded in the set only after the interpreter has accepted
// it. calcUnitSysDim consults the same set, so that a system does not redefine a user's unit.
void CacheUnitInterface::checkselfUsys() {
    if (!systemReader) initializeUsys();
}

// An error in the get_si text is only printed; the reader stays in place and is handed out by
// usys().
void CacheUnitInterface::initializeUsys() {
    systemReader.reset();
    systemReader = std::make_unique<UnitSystemReader>();
    // A reader that does not identify itself with "us" is left unfilled, and usys() answers null
    // for it.
    if (std::strncmp(systemReader->who(), "us", 2) != 0) return;
    systemReader->parse(UnitSystemReader::get_si());
    if (systemReader->error() >= 1) std::printf("%s\n", systemReader->get().c_str());
}

void CacheUnitInterface::clearUnitSys() { systemReader.reset(); }

UnitSystemReader* CacheUnitInterface::usys() {
    checkselfUsys();
    if (!systemReader || std::strncmp(systemReader->who(), "us", 2) != 0) return nullptr;
    return systemReader.get();
}

// Only stores the path, and only if the file exists; the content is read by readUnitSysFile.
int CacheUnitInterface::setUnitSysFile(const char* path) {
    if (!path || fcache_file_exist(path) != 1) return 0;
    UnitSystemReader* reader = usys();
    if (!reader) return 0;
    reader->setFile(path);
    return 1;
}

// Reads the file named by setUnitSysFile. Both input and parse report success as 0, while this
// method reports it as 1.
int CacheUnitInterface::readUnitSysFile(std::string& message) {
    UnitSystemReader* reader = usys();
    if (!reader) return 0;
    if (reader->input(reader->getFile().c_str()) != 0) return 0;
    int r = reader->parse();
    // Tested apart from the parse result, so the caller can receive a message together with a
    // success.
    if (reader->error() > 0) message = reader->get();
    reader->close();
    if (r == 0) return 1;
    // Reset after the message has been fetched, so that the failure does not carry over to the
    // reader's next use.
    reader->errorReset();
    return 0;
}

// "default" goes in ahead of the reader's own names because setUnitSys accepts it without any such
// system being in the reader. The count includes it.
int CacheUnitInterface::getUnitSysList(std::vector<std::string>& names) {
    UnitSystemReader* reader = usys();
    if (!reader) return 0;
    names.clear();
    names.push_back("default");
    reader->getList(names);
    return static_cast<int>(names.size());
}

// Switches the use units of the given definitions to a system. A null name means the same as
// "default" and returns each definition that has a dimension to its default unit.
int CacheUnitInterface::setUnitSys(const char* name, std::vector<DefineTable*>& defs, std::string& message) {
    if (!serviceOK) {
        message = "Unit conversion service cannot be offered.";
        return 0;
    }
    if (!name || std::strcmp(name, "default") == 0) {
        for (DefineTable* def : defs)
            if (def && def->dimension) def->setUnitDefault();
        unitSystem = "default";
        return 1;
    }
    UnitSystemReader* reader = usys();
    if (!reader) return 0;
    // Has to come before the matching, which looks only at units marked as dimensioned. If it
    // fails, no definition has been changed yet.
    if (!calcUnitSysDim(name, message)) return 0;
    UnitSystemData* system = reader->getUnitSys(name);
    if (!system) return 0;
    for (DefineTable* def : defs) {
        if (!def || !def->dimension) continue;
        const UnitDefine* match = nullptr;
        // The first unit of the system with the right dimension wins, so the order of units in the
        // system decides between several that fit.
        for (auto& u : system->units) {
            if (u.dimensioned && def->compUnitDim(u.dimension)) {
                match = &u;
                break;
            }
        }
        if (match) {
            def->setUnit(match->name.c_str(), false);
            continue;
        }
        // No single unit fits, so a name is asked for from the dimension itself. If that is null
        // or empty too, the definition keeps its present use unit and the switch still succeeds.
        const char* composed = system->getUnitName(def->dimension);
        if (composed && *composed) def->setUnit(composed, false);
    }
    unitSystem = name;
    return 1;
}

// Fills in the missing dimensions of a system's units. They are stored in the reader's own data,
// so a later call can return early once each bracketed unit has one.
int CacheUnitInterface::calcUnitSysDim(const char* name, std::string& message) {
    UnitSystemReader* reader = usys();
    if (!reader) return 0;
    UnitSystemData* system = reader->getUnitSys(name);
    if (!system) {
        message = "No unit system name.";
        return 0;
    }
    bool needed = false;
    // Only bracketed units trigger the work, but once it is triggered the loop below also handles
    // the unbracketed ones.
    for (const auto& u : system->units)
        if (u.bracket && u.dimension.empty()) needed = true;
    if (!needed) return 1;
    UnitInterpreter* interp = unit();
    if (!interp) return 0;
    std::vector<DataAttrContent*> userUnits;
    if (DataAttrSet* set = unitAttrSet()) userUnits = set->get();
    for (auto& u : system->units) {
        if (!u.dimension.empty() || u.texts.empty()) continue;
        const std::string& written = u.texts[0];
        // The user's unit wins: the system's is not registered, and if it has no dimension yet,
        // setUnitSys will not match it.
        if (funit_utl_compare_unit_name(written.c_str(), userUnits)) {
            message += "Since the following unit has been used:" + written + ",it does not include in the unit system.\n";
            continue;
        }
        // texts holds the written name, the factor and the definition in this order; a trailing
        // part that is absent is passed as null.
        const char* factor = u.texts.size() > 1 ? u.texts[1].c_str() : nullptr;
        const char* definition = u.texts.size() > 2 ? u.texts[2].c_str() : nullptr;
        bool ok = interp->registUnit(written.c_str(), factor, definition, false);
        std::string s = funit_bare_name(written.c_str());
        if (s.empty()) continue;
        float* d = interp->getDimension(s.c_str());
        // A failed registration ends the call in any case. A missing dimension does so only for a
        // bracketed unit; an unbracketed one is skipped.
        if (!ok || (u.bracket && !d)) {
            interp->clearError();
            // Replaces the message, so warnings collected in earlier rounds are lost when the call
            // fails.
            message = "Error: near " + s;
            return 0;
        }
        if (!d) continue;
        bool any = false;
        for (int i = 0; i < 9; ++i)
            if (d[i] != 0.0f) any = true;
        // One nonzero exponent is enough. With all nine at zero the unit stays without a dimension
        // and is not offered to definitions.
        if (any) {
            u.dimensioned = true;
            u.dimension.assign(d, d + 9);
        }
    }
    return 1;
}

namespace {

// Turns an empty text into null, the form in which the unit calls take an absent factor or
// definition.
const char* empty_to_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

bool counts_as_definition(const DataAttrContent* entry) { return entry->strSize() >= 1 || entry->isContent(); }

// Searches the map directly, so asking for definitions does not add a set to a file that has none.
DataAttrSet* existing_unit_set(DataAttrCache* attrs) {
    if (!attrs) return nullptr;
    auto it = attrs->sets.find("unit");
    return it == attrs->sets.end() ? nullptr : it->second.get();
}

}  // namespace

// Name "[inch]", factor "25.4" and definition "[mm]" give a row with key "[inch]", value "[mm]"
// and "25.4" as its first string. Without a factor the row has no strings, so code reading it back
// checks strSize first.
int funit_utl_regist_unit_definitions(DataAttrCache* attrs, CacheUnitInterface* iface, const char* name,
                                      const char* factor, const char* definition) {
    if (!attrs || !iface || !name) return 0;
    AttrSetTable row;
    row.group = 1;
    row.key = name;
    row.value = definition ? definition : "";
    if (factor) row.strs.push_back(factor);
    int r = iface->enterUnit(name, factor, definition);
    if (r) attrs->put("unit", row, ATTR_HOLD_APPEND);
    return r;
}

DataAttrContent* funit_utl_find_definition(DataAttrCache* attrs, const char* name) {
    if (!attrs || !name) return nullptr;
    DataAttrSet* set = attrs->dataset("unit", ATTR_HOLD_ONE);
    if (!set) return nullptr;
    for (DataAttrContent* entry : set->get())
        if (entry && entry->key() && std::strcmp(entry->key(), name) == 0) return entry;
    return nullptr;
}

// Changes a definition, or adds it if the name is new. The trial by tryUnit comes first, so a
// refused text leaves both the attribute set and the interpreter as they were.
int funit_utl_set_definition(DataAttrCache* attrs, CacheUnitInterface* iface, CacheUnitContent& unit,
                             bool keepDefinition) {
    if (!attrs || !iface || unit.name.empty()) return 0;
    DataAttrContent* entry = funit_utl_find_definition(attrs, unit.name.c_str());
    const char* factor = empty_to_null(unit.factor);
    // Also writes the kept definition into the caller's unit. It must run before the pointer to
    // that string is taken on the next line, since the assignment may move the text.
    if (keepDefinition && entry && entry->get()) unit.definition = entry->get();
    const char* definition = empty_to_null(unit.definition);
    if (!iface->tryUnit(factor, definition)) return 0;
    if (!entry) return funit_utl_regist_unit_definitions(attrs, iface, unit.name.c_str(), factor, definition);
    if (factor && entry->strSize() >= 1) entry->strSet(0, factor);
    if (definition) entry->edit(nullptr, definition);
    return iface->enterUnit(unit.name.c_str(), factor, definition);
}

int funit_utl_get_definitions(DataAttrCache* attrs, std::vector<CacheUnitContent>& list) {
    list.clear();
    DataAttrSet* set = existing_unit_set(attrs);
    if (!set) return 0;
    for (DataAttrContent* entry : set->get()) {
        if (!entry) continue;
        const char* key = entry->key() ? entry->key() : "";
        // An entry without strings or content is still listed if its key starts with a bracket.
        // funit_utl_get_definition is stricter and passes over such an entry.
        if (!counts_as_definition(entry) && key[0] != '[') continue;
        CacheUnitContent c;
        c.name = key;
        c.factor = (entry->strSize() >= 1 && entry->strGet(0)) ? entry->strGet(0) : "";
        c.definition = entry->get() ? entry->get() : "";
        list.push_back(c);
    }
    return static_cast<int>(list.size());
}

// Fills the flag, factor and definition but not the name, and changes unit only when an entry is
// found.
int funit_utl_get_definition(DataAttrCache* attrs, const char* name, CacheUnitContent& unit) {
    if (!name) return 0;
    DataAttrSet* set = existing_unit_set(attrs);
    if (!set) return 0;
    for (DataAttrContent* entry : set->get()) {
        if (!entry || !entry->key() || std::strcmp(entry->key(), name) != 0 || !counts_as_definition(entry)) continue;
        unit.flag = false;
        unit.factor = (entry->strSize() >= 1 && entry->strGet(0)) ? entry->strGet(0) : "";
        unit.definition = entry->get() ? entry->get() : "";
        return 1;
    }
    return 0;
}

int funit_utl_compare_unit_name(const char* name, std::vector<DataAttrContent*>& entries) {
    if (!name) return 0;
    for (DataAttrContent* entry : entries)
        if (entry && futl_string_compare(entry->key(), name, "[]", true) == 0) return 1;
    return 0;
}

// A definition that passes the bracket checks is really entered in the interpreter, and a failure
// there during a parse puts the service out of order. The attribute set is not touched.
int funit_utl_test_unit_definition(CacheUnitInterface* iface, const char* name, const char* factor,
                                   const char* definition) {
    if (!iface || !name || !*name) return 0;
    if (futl_check_bracket_couple(name) > 1) return 0;
    if (definition && futl_check_bracket_couple(definition) > 1) return 0;
    return iface->enterUnit(name, factor, definition);
}

// Splits the text at '[' into factor and definition; a part that comes out empty is passed on as
// null.
int funit_utl_test_unit_definition(CacheUnitInterface* iface, const char* name, const char* text) {
    std::string factor, definition;
    futl_split_string('[', text, factor, definition, true, true, false, false);
    return funit_utl_test_unit_definition(iface, name, empty_to_null(factor), empty_to_null(definition));
}

int funit_utl_set_definitions(DataAttrCache*, CacheUnitInterface*, std::vector<CacheUnitContent>&) { return 0; }

int funit_utl_cmp_definitions(DataAttrCache*, std::vector<CacheUnitContent>&) { return 0; }
