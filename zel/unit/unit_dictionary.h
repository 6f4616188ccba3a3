// The unit dictionary: the nine SI base units, the twenty SI prefixes, and every prefixed form of a base unit,
// with their dimensions (nine float exponents) and factors to SI.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct DUSI_BUILTIN_UNIT {
    const char* symbol;
    const char* name;
    const char* alias;
    float exponent4[4];  // kg m s A
    short exponent5[5];  // K mol cd rad sr
    double factor;
};

struct DUSI_BUILTIN_PREFIX {
    const char* symbol;
    const char* name;
    short power;
    double factor;
};

int fusi_builtin_unit_size();
const DUSI_BUILTIN_UNIT* fusi_builtin_unit();
int fusi_builtin_prefix_size();
const DUSI_BUILTIN_PREFIX* fusi_builtin_prefix();
int fusi_builtin_prefix_unit_size();
// Writes the i-th built-in unit name (at most 5 characters and the terminator) into buffer.
int fusi_builtin_prefix_unit(int i, char* buffer);

struct UnitContent {
    std::string name;
    std::vector<float> dimension;
    double factor = 1.0;
};

struct UnitPrefix {
    std::vector<std::string> names;  // symbol, then long name
    double factor = 1.0;
};

struct UnitPrefixFactor {
    std::string name;
    double factor = 1.0;
};

class UnitDictionary {
public:
    int insertUnit(UnitContent& unit);
    int insertPrefix(UnitPrefix& prefix);
    int createBuilins();
    UnitContent* searchUnit(const std::string& name);
    UnitContent* searchBuiltinUnit(const std::string& name);
    UnitPrefix* searchPrefix(const std::string& name, std::string& rest);
    std::pair<UnitPrefix*, UnitContent*> searchPrefixUnit(const std::string& name);
    std::vector<UnitPrefixFactor> getBuiltinBrothers(const std::string& name, bool withFactor, bool withoutSelf);

    std::vector<UnitPrefix>* prefixes() { return &prefixes_; }

private:
    std::map<std::string, UnitContent> baseUnits_;
    std::map<std::string, UnitContent> builtinUnits_;
    std::vector<UnitPrefix> prefixes_;
};

// Walks every prefix name (prefixes in order, symbol before long name) that a text starts with.
class UnitPrefixIterator {
public:
    explicit UnitPrefixIterator(UnitDictionary* dictionary);
    bool begin(const std::string& name);
    bool next(std::string& base);
    UnitPrefix* getPrefix();

private:
    std::size_t prefixIndex_ = 0;
    std::size_t nameIndex_ = 0;
    std::string text_;
    std::vector<UnitPrefix>* prefixes_;
    std::string matched_;
    std::size_t matchedLength_ = 0;
};
