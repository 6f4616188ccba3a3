// The unit registry of one open data file: every unit is a variable of the expression interpreter whose value
// holds the unit's dimension and factor to SI. Converts numbers between units through SI, answers dimension
// and equivalence questions, and keeps units defined from data-file values up to date.
#pragma once

#include <string>
#include <vector>

#include "zel/unit/simple_interpreter.h"
#include "zel/unit/unit_cache_access.h"
#include "zel/unit/unit_dictionary.h"

class UnitInterpreter : public SimplerInterpreter {
public:
    UnitInterpreter();
    ~UnitInterpreter() override;

    const char* who() const { return "unit"; }
    void initializeUnit();
    int builtinUnit();
    void setCache(UnitCacheAccess* cache);
    UnitCacheAccess* getCache() const { return cache_; }
    void cacheGetON();
    void cacheGetOFF();
    intParserDatabase* getDatabase() { return &interpreter_->database(); }
    int getSpecialName(std::vector<std::string>& names);
    UnitDictionary* getDictionary() { return &dictionary_; }

    void clearError();
    void simpleError();
    bool checkError();

    bool registUnit(const char* name, const char* factor, const char* definition, bool clearOnError);
    bool checkUnit(const char* factor, const char* definition);
    int existUnit(const char* unit);
    bool isBuiltinUnit(const char* unit, bool baseOnly);
    int replacePrefixUnit(const char* unit);

    int convValue(const char* from, double x, const char* to, double& out);
    int antiValue(const char* unit, double x, double& out);
    int calcValue(const char* unit, double x, double& out);
    int unitValue(const char* unit, DUSI_VALUE& out, bool unused = false);
    int reunit(const char* unit);
    float* getDimension(const char* unit);
    int findEquivalenceList(const char* unit, std::vector<std::string>& names);
    int equev(DUSI_VALUE* a, DUSI_VALUE* b);

    int beforeGetValue();
    int watchValue();
    int recalcValue();

    int checkValue();
    int checkRecalcList();

private:
    bool run(const std::string& text, bool clearOnError);
    bool defineUnit(const char* name, const std::string& bare, const char* definition, double factor,
                    const char* factorWritten, bool storeFactorText, bool factorDataDependent, bool clearOnError);
    double unitFactor(const char* unit, bool& ok);

    UnitDictionary dictionary_;
    float dimension_[DUSI_DIMENSIONS] = {};
    DUSI_VALUE work_;
    UnitCacheAccess* cache_ = nullptr;
    bool recalcPending_ = false;  // a watched value changed and the units are not yet derived again
};

// Reads one data-file value for a watch: 1 a number in *value, 2 a text in *text, 0 not found or not set,
// -1 unreadable.
int fzel_unit_get_zel_value(UnitCacheAccess* cache, const std::string& path, std::vector<unsigned>& index,
                            double* value, char** text);

// A unit name with one enclosing bracket pair and every blank removed: the key of a unit variable.
std::string funit_bare_name(const char* unit);
