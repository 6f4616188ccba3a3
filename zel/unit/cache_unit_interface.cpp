// Conversions between definition units and use units, unit queries, and the reader's unit checks.
#include "zel/unit/cache_unit_interface.h"

#include <cstring>

#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/util/string_helpers.h"

namespace {

// Clears the errors that one query raises itself: a bad unit text is that query's failure and must not fail
// every later conversion of the file (whose values would then pass unconverted). An error pending before
// the query stays.
class QueryErrors {
public:
    // A null interpreter makes clean_ false, and that keeps the destructor from following the null
    // pointer.
    explicit QueryErrors(UnitInterpreter* u) : u_(u), clean_(u && u->error() == 0) {}
    ~QueryErrors() {
        if (clean_ && u_->error() != 0) u_->clearError();
    }
    QueryErrors(const QueryErrors&) = delete;
    QueryErrors& operator=(const QueryErrors&) = delete;

private:
    UnitInterpreter* u_;
    bool clean_;
};

}  // namespace

CacheUnitInterface::CacheUnitInterface() = default;

CacheUnitInterface::CacheUnitInterface(UnitCacheAccess* cacheManager, DataAttrCache* attributes)
    : manager(cacheManager), attrs(attributes) {}

CacheUnitInterface::~CacheUnitInterface() = default;

void CacheUnitInterface::checkselfUnit() {
    if (!interpreter) initializeUnit();
}

// Starts from nothing: units entered earlier are gone afterwards. The built-in units are entered
// before the cache manager is attached, and without a manager the interpreter works on its own.
void CacheUnitInterface::initializeUnit() {
    interpreter.reset();
    interpreter = std::make_unique<UnitInterpreter>();
    interpreter->initializeUnit();
    interpreter->builtinUnit();
    if (manager) interpreter->setCache(manager);
}

void CacheUnitInterface::clearUnit() { interpreter.reset(); }

// Null also when an interpreter exists but does not identify itself with "un", so callers test the
// result although checkselfUnit has just run.
UnitInterpreter* CacheUnitInterface::unit() {
    checkselfUnit();
    if (!interpreter || std::strncmp(interpreter->who(), "un", 2) != 0) return nullptr;
    return interpreter.get();
}

// Looks at the member rather than calling unit(), so asking about errors never creates an
// interpreter; with none there is no error.
bool CacheUnitInterface::errorPending() { return interpreter && interpreter->error() != 0; }

void CacheUnitInterface::debugPrint() {
    if (UnitInterpreter* u = unit()) {
        u->checkValue();
        u->checkRecalcList();
    }
}

// The units are compared as text. Two spellings of one unit therefore count as different and still
// go through the interpreter.
bool CacheUnitInterface::convertsValues(const DefineTable* def) const {
    if (!serviceOK || !valueChange || !def) return false;
    if (def->defUnits.empty() || def->useUnits.empty()) return false;
    const char* from = def->defUnit();
    const char* to = def->useUnit();
    return from && to && std::strcmp(from, to) != 0;
}

// out starts as x, so the early returns hand the value back unchanged. With conversion switched
// off or nothing to convert that counts as success (1); a missing definition or interpreter gives
// 0.
int CacheUnitInterface::convValueByUnit(DefineTable* def, double x, double& out, short direction) {
    out = x;
    if (!serviceOK || !valueChange) return 1;
    if (!def) return 0;
    if (!convertsValues(def)) return 1;
    const char* from = def->defUnit();
    const char* to = def->useUnit();
    UnitInterpreter* u = unit();
    if (!u) return 0;
    QueryErrors own(u);
    u->cacheGetON();
    // With definition unit m and use unit mm, direction 0 asks for m to mm, and any other
    // direction asks for mm to m.
    return direction == 0 ? u->convValue(from, x, to, out) : u->convValue(to, x, from, out);
}

int CacheUnitInterface::convValueByUnit(const char* unit1, double x, const char* unit2, double& out,
                                        short direction) {
    out = x;
    // Unlike the overload for definitions, a service that is out of order is a failure here, while
    // switched-off value conversion is still a success.
    if (!serviceOK) return 0;
    if (!valueChange) return 1;
    UnitInterpreter* u = unit();
    if (!u) return 0;
    QueryErrors own(u);
    u->cacheGetON();
    return direction == 0 ? u->convValue(unit1, x, unit2, out) : u->convValue(unit2, x, unit1, out);
}

int CacheUnitInterface::siValue(const char*, double x, double& out) {
    out = x;
    return 1;
}

float* CacheUnitInterface::getUnitDimension(const char* text) {
    if (!text) return nullptr;
    UnitInterpreter* u = unit();
    if (!u) return nullptr;
    QueryErrors own(u);
    return u->getDimension(text);
}

int CacheUnitInterface::exchangeableUnit(const char* text, float* dim) {
    if (!text || !dim) return 0;
    float* d = getUnitDimension(text);
    return (d && UnitSystemData::equalUnitDim(d, dim)) ? 1 : 0;
}

// -1 means the question could not be asked, and the list then keeps its old content; it is cleared
// only once an interpreter is at hand.
int CacheUnitInterface::getUnitList(const char* text, std::vector<std::string>& list) {
    if (!text) return -1;
    UnitInterpreter* u = unit();
    if (!u) return -1;
    list.clear();
    return u->findEquivalenceList(text, list);
}

// The checks below answer failure while an earlier error is pending: answering success would let an
// unchecked unit definition through.
int CacheUnitInterface::existUnit(const char* text) {
    if (!text) return 0;
    UnitInterpreter* u = unit();
    if (!u || errorPending()) return 0;
    return u->existUnit(text);
}

// More than a query: a match also has the prefixed forms replaced. The message is appended to, not
// overwritten, and may be null.
int CacheUnitInterface::isBuiltinUnit(const char* text, std::string* message) {
    if (!text) return 0;
    UnitInterpreter* u = unit();
    if (!u || errorPending()) return 0;
    bool builtin = u->isBuiltinUnit(text, true);
    if (builtin) {
        if (message) *message += std::string("The base unit") + text + " is overwritten by the user unit";
        u->replacePrefixUnit(text);
    }
    return builtin ? 1 : 0;
}

// Either text may be null, but not both. Nothing is entered under a name here, so
// funit_utl_set_definition can use it as a trial before it changes anything.
int CacheUnitInterface::tryUnit(const char* factor, const char* definition) {
    if (!factor && !definition) return 0;
    UnitInterpreter* u = unit();
    if (!u || errorPending()) return 0;
    return u->checkUnit(factor, definition) ? 1 : 0;
}

int CacheUnitInterface::enterUnit(const char* name, const char* factor, const char* definition) {
    if (!name) return 0;
    UnitInterpreter* u = unit();
    if (!u) return 0;
    if (errorPending() || !u->registUnit(name, factor, definition, false)) {
        // During a parse, one definition that cannot be entered takes the whole unit service of
        // the file out of order. Outside a parse this call has no effect.
        parseSetSelf(false);
        return 0;
    }
    if (u->error() != 0) return 0;
    // A user unit that replaces a base unit: the prefixed forms in use are derived again from it (the
    // reader's built-in check runs before the unit is entered, so it still saw the old one).
    if (u->isBuiltinUnit(name, true)) u->replacePrefixUnit(name);
    return 1;
}

// "mm" becomes "[mm]", "[mm]" stays as it is, and null or empty text becomes "[]".
std::string CacheUnitInterface::define_unit(const char* text) {
    std::string s = text ? text : "";
    if (!s.empty() && s[0] == '[') return s;
    return "[" + s + "]";
}

// The way back: "[mm]" becomes "mm", and text that does not start with a bracket is returned
// untouched. A lone "[" gives an empty string, hence the second empty check before back().
std::string CacheUnitInterface::data_unit(const char* text) {
    std::string s = text ? text : "";
    if (s.empty() || s[0] != '[') return s;
    s.erase(0, 1);
    if (!s.empty() && s.back() == ']') s.pop_back();
    return s;
}

// Changes one definition's unit after removing spaces from the text. As a definition unit it
// brings its own dimension along; as a use unit it has to fit the dimension the definition already
// has.
int CacheUnitInterface::changeDefUnit(DefineTable* def, const char* text, bool asDefinition) {
    if (!serviceOK || !def || !text) return 0;
    UnitInterpreter* u = unit();
    if (!u || errorPending()) return 0;
    std::string s;
    futl_remove_space(text, s);
    // Blank text asks for no change and is a success, not an error.
    if (s.empty()) return 1;
    float* d = u->getDimension(s.c_str());
    if (!d) {
        // The error is cleared so that this one bad text does not make the later checks, which
        // refuse while an error is pending, fail as well.
        u->clearError();
        return 0;
    }
    if (asDefinition) {
        def->setUnitDim(d);
        def->setUnit(s.c_str(), true);
        return 1;
    }
    // Without a dimension there is nothing to compare the new use unit with, so it is refused.
    if (!def->dimension) return 0;
    if (!def->compUnitDim(d)) {
        u->clearError();
        return 0;
    }
    def->setUnit(s.c_str(), false);
    return 1;
}

// Gives the use unit to those definitions whose dimension it fits. Definitions that are null, have
// no dimension or do not fit are passed over, and the result is still 1.
int CacheUnitInterface::changeAllDefUnit(const char* text, std::vector<DefineTable*>& defs) {
    std::string s;
    if (text) futl_remove_space(text, s);
    if (defs.empty() || s.empty()) return 1;
    UnitInterpreter* u = unit();
    if (!u || errorPending()) return 0;
    float* d = u->getDimension(s.c_str());
    if (!d) {
        u->clearError();
        return 0;
    }
    bool dimensionless = true;
    for (int i = 0; i < 9; ++i)
        if (d[i] != 0.0f) dimensionless = false;
    // A unit whose nine exponents are all zero changes no definition, though the call succeeds.
    if (dimensionless) return 1;
    for (DefineTable* def : defs)
        if (def && def->dimension && def->compUnitDim(d)) def->setUnit(s.c_str(), false);
    return 1;
}

// Each parse begins with the service in order again, whatever an earlier parse left behind.
void CacheUnitInterface::parseStartUnit() {
    serviceOK = true;
    parsing = true;
}

// Within a parse the first false sticks: once serviceOK is false, a later true no longer gets
// through the condition.
void CacheUnitInterface::parseSetSelf(bool ok) {
    if (parsing && serviceOK) serviceOK = ok;
}

// Closes a parse by checking that each data-file name used in unit texts has a definition. The
// loop goes on after a miss, so the message gets one line per missing name, and any miss puts the
// service out of order.
bool CacheUnitInterface::parseEndUnit(std::string& message) {
    parsing = false;
    if (!manager) return serviceOK;
    // No unit text of the file was read: an interpreter made now would hold the built-in units
    // alone, which name no item of the file. It is made when a conversion first needs it.
    if (!interpreter) return serviceOK;
    std::vector<std::string> names;
    getUsedZEL(names);
    DefineCache* defs = manager->getDefineCache();
    for (const auto& name : names) {
        if (name.empty()) continue;
        DefineTable* def = nullptr;
        if (!defs || defs->get_def(name.c_str(), &def, FOPT_VALUE_DEF) <= 0 || !def) {
            serviceOK = false;
            message += "No zel variable required for unit conversions:" + name + "\n";
        }
    }
    return serviceOK;
}

// Goes through unit() and so creates an interpreter if there is none, which is why parseEndUnit
// tests for one before calling this.
int CacheUnitInterface::getUsedZEL(std::vector<std::string>& names) {
    UnitInterpreter* u = unit();
    if (!u) return 0;
    u->getSpecialName(names);
    return 1;
}

DataAttrSet* CacheUnitInterface::unitAttrSet() { return attrs ? attrs->dataset("unit", ATTR_HOLD_ONE) : nullptr; }
