// Variables, watched data-file values and the recalculation list of the unit expression language.
#include "zel/unit/interp_database.h"

#include <climits>
#include <cstdio>

#include "zel/util/name_path.h"

namespace {

// Number of entries made at a time. Each entry is allocated on its own, so growing the list leaves
// pointers returned by find and getData valid.
constexpr int kGrowth = 512;

// Decides where the incoming number goes besides the plain copy made by the caller: into one of
// the two factors, or, with PDB_SET_ALL, the whole value is copied.
void set_option(DUSI_VALUE& target, DUSI_VALUE& value, ParserDatabaseSetOption option) {
    switch (option) {
        case PDB_SET_DEFINITION: target.definitionFactor = value.value; break;
        case PDB_SET_USER: target.userFactor = value.value; break;
        case PDB_SET_ALL: fusi_copy_value(target, value); break;
        default: break;
    }
}

// "mm" becomes "[mm]", text that already starts with a bracket is kept, and null gives "[]".
std::string bracketed(const char* text) {
    std::string s = text ? text : "";
    if (!s.empty() && s[0] == '[') return s;
    return "[" + s + "]";
}

}  // namespace

intParserDatabase::intParserDatabase() { grow(); }

intParserDatabase::~intParserDatabase() {
    for (auto& c : contents_) fusi_clear_value(c->value);
}

void intParserDatabase::grow() {
    for (int i = 0; i < kGrowth; ++i) {
        auto c = std::make_unique<ParserDatabaseContent>();
        fusi_init_value(c->value);
        contents_.push_back(std::move(c));
    }
}

int intParserDatabase::findIndex(const char* name) const {
    if (!name) return -1;
    auto it = names_.find(name);
    return it == names_.end() ? -1 : it->second;
}

// Copies the number out and returns the index. For an unknown name the result is -1 and value is
// left unchanged.
int intParserDatabase::find(const char* name, DUSI_VALUE& value) const {
    int index = findIndex(name);
    if (index >= 0) fusi_copy_number(value, contents_[index]->value);
    return index;
}

// Returns the stored value itself, not a copy, so a change made through the pointer changes the
// database.
DUSI_VALUE* intParserDatabase::find(const char* name) {
    int index = findIndex(name);
    return index < 0 ? nullptr : &contents_[index]->value;
}

DUSI_VALUE* intParserDatabase::getData(int index) {
    if (index < 0 || index >= getSize()) return nullptr;
    return &contents_[index]->value;
}

const char* intParserDatabase::getkey(int index) const {
    if (index < 0 || index >= getSize()) return nullptr;
    return contents_[index]->name.c_str();
}

// The option is applied after the number copy so that the factor it sets has the last word.
int intParserDatabase::set(int index, DUSI_VALUE& value, ParserDatabaseSetOption option) {
    if (index < 0 || index >= getSize()) return -1;
    DUSI_VALUE& target = contents_[index]->value;
    fusi_copy_number(target, value);
    set_option(target, value, option);
    return index;
}

// A known name is updated in place and keeps its index; a new one takes the next free entry. The
// first 512 names use indices 0 to 511, and the 513th makes the list grow.
int intParserDatabase::set(const char* name, DUSI_VALUE& value, ParserDatabaseSetOption option) {
    if (!name) return -1;
    int index = findIndex(name);
    if (index >= 0) return set(index, value, option);
    index = getSize();
    if (index >= static_cast<int>(contents_.size())) grow();
    ParserDatabaseContent& c = *contents_[index];
    c.name = name;
    fusi_copy_number(c.value, value);
    set_option(c.value, value, option);
    names_.emplace(c.name, index);
    return index;
}

// Derives a prefixed unit from its base. With a user factor of 2, a definition factor of 3 and a
// prefix of 1000, the value becomes 6000 and the definition factor 3000. If out is given, it
// receives the result too.
int intParserDatabase::setPrefixUnit(const char* name, const char* base, DUSI_VALUE* baseValue, double prefixFactor,
                                     DUSI_VALUE* out) {
    if (!name || !baseValue) return -1;
    DUSI_VALUE temporary;
    fusi_init_value(temporary);
    DUSI_VALUE& work = out ? *out : temporary;
    fusi_copy_number(work, *baseValue);
    fusi_dispatch_value(work, *baseValue);  // shared texts: the store below takes its own copies
    work.value = baseValue->userFactor * baseValue->definitionFactor * prefixFactor;
    work.definitionFactor = baseValue->definitionFactor * prefixFactor;
    work.defined = true;
    work.unitFlag = true;
    const bool dependent = baseValue->dataDependent;
    int index = set(name, work, PDB_SET_ALL);
    // A prefixed form of a data-dependent base goes on the recalculation list with its prefix and
    // base, so it can be derived again later.
    if (dependent) setRecalc(name, prefixFactor, base);
    return index;
}

// Name "km", factor 1000 and definition "m" are listed as "[km]", "1000" and "[m]". The %g format
// keeps six significant digits and writes a million as 1e+06.
int intParserDatabase::setRecalc(const char* name, double factor, const char* definition) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", factor);
    std::string unitName = bracketed(name), unitDefinition = bracketed(definition);
    return setRecalc(unitName.c_str(), buffer, unitDefinition.c_str());
}

// A name already listed has its entry overwritten in place, which also makes a deleted entry
// active again. The result is the length of the list, not the entry's position.
int intParserDatabase::setRecalc(const char* name, const char* factor, const char* definition) {
    std::string key = name ? name : "";
    auto it = recalcNames_.find(key);
    ParserDatabaseRecalc* entry;
    if (it != recalcNames_.end()) {
        entry = &recalcs_[it->second];
    } else {
        recalcs_.emplace_back();
        recalcNames_.emplace(key, static_cast<int>(recalcs_.size()) - 1);
        entry = &recalcs_.back();
    }
    entry->name = key;
    entry->factor = factor ? factor : "";
    entry->definition = definition ? definition : "";
    entry->active = !key.empty();
    return static_cast<int>(recalcs_.size());
}

// Only marks the entry inactive. Removing it would shift the later entries and break the positions
// held in recalcNames_.
int intParserDatabase::delRecalc(const char* name) {
    if (!name) return 0;
    auto it = recalcNames_.find(name);
    if (it == recalcNames_.end()) return 0;
    recalcs_[it->second].active = false;
    return 1;
}

void intParserDatabase::clearRecalc() {
    recalcs_.clear();
    recalcNames_.clear();
}

ParserDatabaseRecalc* intParserDatabase::getReculc(int index) {
    if (index < 0 || index >= sizeRecalc()) return nullptr;
    return &recalcs_[index];
}

// A text already watched keeps its watch and value. One that cannot be split into path and indices
// is not recorded, so getSpecialValue answers 0 for it.
void intParserDatabase::setSpecial(const char* text) {
    if (!text || specials_.count(text)) return;
    ParserDatabaseWatch watch;
    if (futl_get_array_index(text, watch.path, watch.indices, "{$}", false, UINT_MAX) < 0) return;
    watches_.push_back(watch);
    specials_.emplace(text, static_cast<int>(watches_.size()) - 1);
}

// value is 0.0 on failure as well, so only the result tells an unknown text from a watched value
// of zero.
int intParserDatabase::getSpecialValue(const char* text, double& value) const {
    value = 0.0;
    if (!text || !*text) return 0;
    auto it = specials_.find(text);
    if (it == specials_.end() || it->second < 0 || it->second >= static_cast<int>(watches_.size())) return 0;
    value = watches_[it->second].value;
    return 1;
}

ParserDatabaseWatch* intParserDatabase::getWatch(int index) {
    if (index < 0 || index >= sizeWatch()) return nullptr;
    return &watches_[index];
}

// With nothing watched it returns before the clear, and paths keeps its former content.
int intParserDatabase::getSpecial(std::vector<std::string>& paths) const {
    if (specials_.empty()) return 0;
    paths.clear();
    for (const auto& [text, index] : specials_) {
        if (index >= 0 && index < static_cast<int>(watches_.size())) paths.push_back(watches_[index].path);
    }
    return static_cast<int>(paths.size());
}

// Both go together, because specials_ holds positions in watches_.
void intParserDatabase::clearSpecial() {
    specials_.clear();
    watches_.clear();
}
