// Built-in units and SI prefixes, and the dictionary that combines them into prefixed units.
#include "zel/unit/unit_dictionary.h"

#include <cstring>

namespace {

// Holds the tables of base units and prefixes and resolves unit names with or without a prefix. A
// dictionary starts empty: units and prefixes are inserted first, then createBuilins multiplies
// them out into a second map and has to run again after later insertions. searchUnit and
// searchPrefix use the inserted units, searchBuiltinUnit the multiplied-out map.
// UnitPrefixIterator only strips prefixes and leaves looking up the rest to its caller.
const DUSI_BUILTIN_UNIT builtin_unit[9] = {
    {"m", "meter", "metre", {0, 1, 0, 0}, {0, 0, 0, 0, 0}, 1.0},
    {"g", "gram", "", {1, 0, 0, 0}, {0, 0, 0, 0, 0}, 0.001},
    {"s", "second", "", {0, 0, 1, 0}, {0, 0, 0, 0, 0}, 1.0},
    {"A", "ampere", "", {0, 0, 0, 1}, {0, 0, 0, 0, 0}, 1.0},
    {"K", "kelvin", "", {0, 0, 0, 0}, {1, 0, 0, 0, 0}, 1.0},
    {"mol", "mole", "", {0, 0, 0, 0}, {0, 1, 0, 0, 0}, 1.0},
    {"cd", "candela", "", {0, 0, 0, 0}, {0, 0, 1, 0, 0}, 1.0},
    {"rad", "radian", "", {0, 0, 0, 0}, {0, 0, 0, 1, 0}, 1.0},
    {"sr", "steradian", "", {0, 0, 0, 0}, {0, 0, 0, 0, 1}, 1.0},
};

// The row order sets the numbering in fusi_builtin_prefix_unit, and the sizes 20 and 189 are
// written out separately below, so a new row must change them too.
const DUSI_BUILTIN_PREFIX builtin_prefix[20] = {
    {"Y", "yotta", 24, 1e24},  {"Z", "zetta", 21, 1e21}, {"E", "exa", 18, 1e18},   {"P", "peta", 15, 1e15},
    {"T", "tera", 12, 1e12},   {"G", "giga", 9, 1e9},    {"M", "mega", 6, 1e6},    {"k", "kilo", 3, 1e3},
    {"h", "hecto", 2, 1e2},    {"da", "deka", 1, 1e1},   {"d", "deci", -1, 1e-1},  {"c", "centi", -2, 1e-2},
    {"m", "milli", -3, 1e-3},  {"u", "micro", -6, 1e-6}, {"n", "nano", -9, 1e-9},  {"p", "pico", -12, 1e-12},
    {"f", "femto", -15, 1e-15}, {"a", "atto", -18, 1e-18}, {"z", "zepto", -21, 1e-21}, {"y", "yocto", -24, 1e-24},
};

// The text must be longer than the head, so that something is left for the unit: "mm" starts with
// the prefix "m", but "m" alone does not.
bool starts_with(const std::string& text, const std::string& head) {
    return text.size() > head.size() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

int fusi_builtin_unit_size() { return 9; }
const DUSI_BUILTIN_UNIT* fusi_builtin_unit() { return builtin_unit; }
int fusi_builtin_prefix_size() { return 20; }
const DUSI_BUILTIN_PREFIX* fusi_builtin_prefix() { return builtin_prefix; }
// Nine bare units and nine for each of the 20 prefixes: 9 * 21 = 189.
int fusi_builtin_prefix_unit_size() { return 189; }

// Indexes 0 to 8 are the bare units, then come nine per prefix: 73 gives p = 8 and u = 1, which is
// prefix row 7 and unit row 1, "kg". The buffer needs six bytes, as for "damol".
int fusi_builtin_prefix_unit(int i, char* buffer) {
    if (i < 0 || i >= 189 || !buffer) return -1;
    int p = i / 9, u = i % 9;
    if (i < 9) {
        std::strcpy(buffer, builtin_unit[i].symbol);
    } else {
        std::strcpy(buffer, builtin_prefix[p - 1].symbol);
        std::strcat(buffer, builtin_unit[u].symbol);
    }
    return 0;
}

// Returns the number of units. A name already present keeps its first entry, and the count does
// not change.
int UnitDictionary::insertUnit(UnitContent& unit) {
    if (unit.name.empty()) return -1;
    baseUnits_.emplace(unit.name, unit);
    return static_cast<int>(baseUnits_.size());
}

// Inserting may move the stored prefixes, so pointers from searchPrefix must not be kept across
// it.
int UnitDictionary::insertPrefix(UnitPrefix& prefix) {
    if (prefix.names.empty() || prefix.names[0].empty()) return -1;
    prefixes_.push_back(prefix);
    return static_cast<int>(prefixes_.size());
}

int UnitDictionary::createBuilins() {
    builtinUnits_ = baseUnits_;
    for (const auto& [unitName, unit] : baseUnits_) {
        for (const auto& prefix : prefixes_) {
            for (const auto& prefixName : prefix.names) {
                if (prefixName.empty()) continue;
                UnitContent c;
                c.name = prefixName + unitName;
                c.dimension = unit.dimension;
                // For kilo and gram this is 1000 * 0.001 = 1, so "kg" comes out as the SI unit of
                // mass.
                c.factor = prefix.factor * unit.factor;
                // The first entry of a name wins, and the bare units are already in the map, so no
                // prefixed form can replace one.
                builtinUnits_.emplace(c.name, c);
            }
        }
    }
    return static_cast<int>(builtinUnits_.size());
}

UnitContent* UnitDictionary::searchUnit(const std::string& name) {
    auto it = baseUnits_.find(name);
    return it == baseUnits_.end() ? nullptr : &it->second;
}

UnitContent* UnitDictionary::searchBuiltinUnit(const std::string& name) {
    auto it = builtinUnits_.find(name);
    return it == builtinUnits_.end() ? nullptr : &it->second;
}

// Goes on until the remainder is a base unit. With the table's prefixes and the unit "m", "decim"
// first loses "d", leaving the unknown "ecim", then "deci", leaving "m". When null is returned,
// rest may still hold a failed remainder.
UnitPrefix* UnitDictionary::searchPrefix(const std::string& name, std::string& rest) {
    for (auto& prefix : prefixes_) {
        for (const auto& prefixName : prefix.names) {
            if (prefixName.empty() || !starts_with(name, prefixName)) continue;
            rest = name.substr(prefixName.size());
            if (searchUnit(rest)) return &prefix;
        }
    }
    return nullptr;
}

// The whole name is tried first, so a base unit is never split. A null prefix marks a bare unit,
// two nulls an unknown name.
std::pair<UnitPrefix*, UnitContent*> UnitDictionary::searchPrefixUnit(const std::string& name) {
    if (UnitContent* unit = searchUnit(name)) return {nullptr, unit};
    std::string rest;
    if (UnitPrefix* prefix = searchPrefix(name, rest)) return {prefix, searchUnit(rest)};
    return {nullptr, nullptr};
}

// The name must be a base unit that createBuilins has already copied; for "km" the list is empty.
// Both symbol and long name are listed, so "m" gives 41 entries with itself. With factors "kg"
// gets 1000 * 0.001 = 1, without them 1000.
std::vector<UnitPrefixFactor> UnitDictionary::getBuiltinBrothers(const std::string& name, bool withFactor,
                                                                  bool withoutSelf) {
    std::vector<UnitPrefixFactor> list;
    if (!searchBuiltinUnit(name)) return list;
    UnitContent* base = searchUnit(name);
    if (!base) return list;
    double f = withFactor ? base->factor : 1.0;
    if (!withoutSelf) list.push_back({name, f});
    for (const auto& row : builtin_prefix) {
        list.push_back({std::string(row.symbol) + name, row.factor * f});
        list.push_back({std::string(row.name) + name, row.factor * f});
    }
    return list;
}

UnitPrefixIterator::UnitPrefixIterator(UnitDictionary* dictionary)
    : prefixes_(dictionary ? dictionary->prefixes() : nullptr) {}

// Names of one character are refused, as they cannot hold both a prefix and a unit. The walk is
// not set back to its start, so each text needs its own iterator.
bool UnitPrefixIterator::begin(const std::string& name) {
    if (name.size() <= 1) return false;
    text_ = name;
    return true;
}

bool UnitPrefixIterator::next(std::string& base) {
    if (!prefixes_) return false;
    while (prefixIndex_ < prefixes_->size()) {
        const auto& names = (*prefixes_)[prefixIndex_].names;
        if (nameIndex_ >= names.size()) {
            ++prefixIndex_;
            nameIndex_ = 0;
            continue;
        }
        // The name index moves on before a match is returned, so the next call tries the following
        // name, while prefixIndex_ stays on the match for getPrefix. For "decim" the table's
        // prefixes yield "ecim", then "m", then false.
        const std::string& candidate = names[nameIndex_++];
        if (!candidate.empty() && starts_with(text_, candidate)) {
            matched_ = candidate;
            matchedLength_ = candidate.size();
            base = text_.substr(candidate.size());
            return true;
        }
    }
    return false;
}

// Gives the matching prefix only after next has returned true; once next has returned false the
// result is null.
UnitPrefix* UnitPrefixIterator::getPrefix() {
    if (!prefixes_ || prefixIndex_ >= prefixes_->size()) return nullptr;
    return &(*prefixes_)[prefixIndex_];
}
