// Unit registry and conversions through SI on top of the expression interpreter.
#include "zel/unit/unit_interpreter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/define/define_cache.h"
#include "zel/define/define_table.h"
#include "zel/util/string_helpers.h"

namespace {

struct BuiltinDefinition {
    const char* name;
    const char* factor;
    const char* definition;
    int flag;
};

// Units every file knows, registered in this order; a row defined as itself takes its value from the
// dictionary or from the expression in its brackets.
const BuiltinDefinition s_builtin_unit[] = {
    {"[pg]", nullptr, "[pg]", 1},       {"[ng]", nullptr, "[ng]", 1},       {"[ug]", nullptr, "[ug]", 1},
    {"[mg]", nullptr, "[mg]", 1},       {"[g]", nullptr, "[g]", 1},         {"[kg]", nullptr, "[kg]", 1},
    {"[nm]", nullptr, "[nm]", 1},       {"[um]", nullptr, "[um]", 1},       {"[mm]", nullptr, "[mm]", 1},
    {"[cm]", nullptr, "[cm]", 1},       {"[m]", nullptr, "[m]", 1},         {"[ps]", nullptr, "[ps]", 1},
    {"[ns]", nullptr, "[ns]", 1},       {"[ms]", nullptr, "[ms]", 1},       {"[s]", nullptr, "[s]", 1},
    {"[mA]", nullptr, "[mA]", 1},       {"[A]", nullptr, "[A]", 1},         {"[K]", nullptr, "[K]", 1},
    {"[mol]", nullptr, "[mol]", 1},     {"[cd]", nullptr, "[cd]", 1},       {"[rad]", nullptr, "[rad]", 1},
    {"[degree]", "3.1415926535897932385/180", "[rad]", 1},
    {"[sr]", nullptr, "[sr]", 1},       {"[Hz]", nullptr, "[1/s]", 1},      {"[N]", nullptr, "[kg*m/s^2]", 1},
    {"[dyn]", "1e-5", "[N]", 1},        {"[Pa]", nullptr, "[N/m^2]", 1},    {"[J]", nullptr, "[N*m]", 1},
    {"[erg]", "1e-7", "[J]", 1},        {"[W]", nullptr, "[J/s]", 1},       {"[C]", nullptr, "[A*s]", 1},
    {"[V]", nullptr, "[W/A]", 1},       {"[F]", nullptr, "[C/V]", 1},       {"[ohm]", nullptr, "[V/A]", 1},
    {"[S]", nullptr, "[A/V]", 1},       {"[Wb]", nullptr, "[V*s]", 1},      {"[cm^2]", nullptr, "[cm^2]", 1},
    {"[m^2]", nullptr, "[m^2]", 1},     {"[cm^3]", nullptr, "[cm^3]", 1},   {"[m^3]", nullptr, "[m^3]", 1},
    {"[cm/s]", nullptr, "[cm/s]", 1},   {"[m/s]", nullptr, "[m/s]", 1},     {"[cm/s^2]", nullptr, "[cm/s^2]", 1},
    {"[m/s^2]", nullptr, "[m/s^2]", 1}, {"[1/cm]", nullptr, "[1/cm]", 1},   {"[1/m]", nullptr, "[1/m]", 1},
    {"[g/cm^3]", nullptr, "[g/cm^3]", 1}, {"[g/m^3]", nullptr, "[g/m^3]", 1}, {"[cm^3/g]", nullptr, "[cm^3/g]", 1},
    {"[m^3/kg]", nullptr, "[m^3/kg]", 1}, {"[]", "", "[];", 0},
};
constexpr int kBuiltinDefinitions = 50;

char* dup_text(const char* s) { return s ? strdup(s) : nullptr; }

// A unit name, factor or definition is one expression. A statement separator, a string or a brace outside a
// special symbol {$path} would let the text run statements of its own (such as reading standard input).
bool single_expression(const char* text) {
    if (!text) return true;
    for (const char* p = text; *p; ++p) {
        if (*p == ';' || *p == '"' || *p == '}') return false;
        if (*p != '{') continue;
        const char* q = p + 1;
        while (*q == ' ' || *q == '\t') ++q;
        if (*q != '$') return false;
        const char* close = std::strchr(q, '}');
        if (!close) return false;
        for (const char* r = q; r < close; ++r)
            if (*r == ';' || *r == '"' || *r == '{') return false;
        p = close;
    }
    return true;
}

}  // namespace

std::string funit_bare_name(const char* unit) {
    if (!unit) return std::string();
    return futl_remove_bracket(unit, true, nullptr);
}

UnitInterpreter::UnitInterpreter() { fusi_init_value(work_); }

// The work value only shares texts owned by database variables: nothing of its own to release.
UnitInterpreter::~UnitInterpreter() = default;

void UnitInterpreter::initializeUnit() {
    for (int i = 0; i < fusi_builtin_prefix_size(); ++i) {
        const DUSI_BUILTIN_PREFIX& row = fusi_builtin_prefix()[i];
        UnitPrefix prefix{{row.symbol, row.name}, row.factor};
        dictionary_.insertPrefix(prefix);
    }
    for (int i = 0; i < fusi_builtin_unit_size(); ++i) {
        const DUSI_BUILTIN_UNIT& row = fusi_builtin_unit()[i];
        UnitContent unit;
        unit.name = row.symbol;
        for (float e : row.exponent4) unit.dimension.push_back(e);
        for (short e : row.exponent5) unit.dimension.push_back(static_cast<float>(e));
        unit.factor = row.factor;
        dictionary_.insertUnit(unit);
    }
    dictionary_.createBuilins();
    interpreter_->lexer()->setDictionary(&dictionary_);
    // Messages of unit definitions are kept for the caller rather than printed.
    simpleError();
}

int UnitInterpreter::builtinUnit() {
    for (int i = 0; i < kBuiltinDefinitions; ++i) {
        const BuiltinDefinition& row = s_builtin_unit[i];
        if (!registUnit(row.name, row.factor, row.definition, false)) {
            std::printf("Erorr in %s\n", row.name);
            return 0;
        }
    }
    return 1;
}

void UnitInterpreter::setCache(UnitCacheAccess* cache) {
    cache_ = cache;
    interpreter_->lexer()->setCache(cache);
}

void UnitInterpreter::cacheGetON() { interpreter_->lexer()->setCacheGet(true); }
void UnitInterpreter::cacheGetOFF() { interpreter_->lexer()->setCacheGet(false); }

int UnitInterpreter::getSpecialName(std::vector<std::string>& names) { return getDatabase()->getSpecial(names); }

void UnitInterpreter::clearError() { interpreter_->messages()->clearMessage(); }

void UnitInterpreter::simpleError() {
    interpreter_->messages()->switch_output(nullptr);
    interpreter_->messages()->setSimple(1);
}

bool UnitInterpreter::checkError() { return error() < 1; }

bool UnitInterpreter::run(const std::string& text, bool clearOnError) {
    // Every unit text starts in normal mode: a bad text that ended inside a unit bracket, a string or a
    // comment must not swallow the next definition.
    interpreter_->lexer()->resetMode();
    int result = exec(text.c_str());
    bool ok = result != 0 && error() == 0;
    if (!ok && clearOnError) clearError();
    return ok;
}

bool UnitInterpreter::defineUnit(const char* name, const std::string& bare, const char* definition, double factor,
                                 const char* factorWritten, bool storeFactorText, bool factorDataDependent,
                                 bool clearOnError) {
    if (!run(std::string("[") + name + "]=" + definition + ";", clearOnError)) return false;
    DUSI_VALUE* u = getDatabase()->find(bare.c_str());
    if (!u) return false;
    u->definitionFactor = u->value;
    std::free(u->definitionText);
    u->definitionText = dup_text(definition);
    u->userFactor = factor;
    u->value *= factor;
    u->defined = true;
    if (storeFactorText && factorWritten) {
        std::free(u->factorText);
        u->factorText = dup_text(factorWritten);
        if (std::strchr(factorWritten, '$')) u->dataDependent = true;
    }
    if (u->dataDependent || factorDataDependent)
        getDatabase()->setRecalc(name, factorWritten, definition);
    else
        getDatabase()->delRecalc(name);
    return true;
}

bool UnitInterpreter::registUnit(const char* name, const char* factor, const char* definition, bool clearOnError) {
    if (!name) return true;
    if (!single_expression(name) || !single_expression(factor) || !single_expression(definition)) return false;
    if (factor && !definition) {
        const char* p = factor;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '[' || *p == ']') {
            definition = factor;
            factor = nullptr;
        }
    }
    const std::string bare = funit_bare_name(name);
    intParserDatabase* db = getDatabase();
    if (factor && definition) {
        if (!run(std::string("#work=") + factor + ";", clearOnError)) return false;
        DUSI_VALUE* w = db->find("#work");
        if (!w) return false;
        const double f = w->value;
        const bool dependent = w->dataDependent;
        return defineUnit(name, bare, definition, f, factor, futl_isnot_number(factor) != 0, dependent, clearOnError);
    }
    if (definition) return defineUnit(name, bare, definition, 1.0, nullptr, false, false, clearOnError);
    if (factor) {
        if (!run(std::string(name) + "=" + factor + ";", clearOnError)) return false;
        DUSI_VALUE* v = db->find(bare.c_str());
        if (!v) return false;
        // The number is the unit's factor to SI: the factor parts follow it (a variable made by the unit
        // bracket has 0 there), and a number read from the data file is derived again when it changes.
        v->userFactor = 1.0;
        v->definitionFactor = v->value;
        if (v->dataDependent)
            db->setRecalc(name, factor, nullptr);
        else
            db->delRecalc(name);
        return true;
    }
    DUSI_VALUE* v = db->find(bare.c_str());
    if (v && !v->dataDependent) return true;
    if (!run(std::string("[") + name + "]=" + name + ";", clearOnError)) return false;
    v = db->find(bare.c_str());
    if (!v) return false;
    v->definitionFactor = v->value;
    if (v->dataDependent)
        db->setRecalc(name, static_cast<const char*>(nullptr), nullptr);
    else
        db->delRecalc(name);
    return true;
}

bool UnitInterpreter::checkUnit(const char* factor, const char* definition) {
    if (DUSI_VALUE* trial = getDatabase()->find("#unit")) {
        fusi_clear_value(*trial);
        fusi_init_value(*trial);
    }
    return registUnit("#unit", factor, definition, true);
}

int UnitInterpreter::existUnit(const char* unit) {
    std::string bare = funit_bare_name(unit);
    if (bare.empty()) return 0;
    // A name that a failed text left behind has no value: no unit.
    DUSI_VALUE* v = getDatabase()->find(bare.c_str());
    return (v && v->defined) ? 1 : 0;
}

bool UnitInterpreter::isBuiltinUnit(const char* unit, bool baseOnly) {
    if (!unit || !*unit) return false;
    std::string bare = funit_bare_name(unit);
    return baseOnly ? dictionary_.searchUnit(bare) != nullptr : dictionary_.searchBuiltinUnit(bare) != nullptr;
}

int UnitInterpreter::replacePrefixUnit(const char* unit) {
    std::string bare = funit_bare_name(unit);
    if (bare.empty()) return 0;
    // The base variable's number already holds the base unit's own factor (0.001 for the gram): each
    // prefixed form takes the prefix factor alone, as the lexer does when it first derives one.
    std::vector<UnitPrefixFactor> list = dictionary_.getBuiltinBrothers(bare, false, true);
    if (list.size() < 2) return 0;
    intParserDatabase* db = getDatabase();
    for (const auto& entry : list) {
        if (db->findIndex(entry.name.c_str()) < 0) continue;
        DUSI_VALUE* base = db->find(bare.c_str());
        if (!base) continue;
        DUSI_VALUE fresh;
        fusi_init_value(fresh);
        db->setPrefixUnit(entry.name.c_str(), bare.c_str(), base, entry.factor, &fresh);
    }
    return 1;
}

int UnitInterpreter::unitValue(const char* unit, DUSI_VALUE& out, bool) {
    if (!unit || error() > 0) return 0;
    intParserDatabase* db = getDatabase();
    int index = db->findIndex(unit);
    if (index < 0) {
        reunit(unit);
        index = db->findIndex(unit);
        if (index < 0) return 0;
    }
    DUSI_VALUE* v = db->getData(index);
    // A name that an earlier failed text left behind has no value: it is no unit.
    if (!v || !v->defined) return 0;
    fusi_copy_number(out, *v);
    fusi_dispatch_value(out, *v);
    return 1;
}

int UnitInterpreter::reunit(const char* unit) {
    if (!unit) return 0;
    if (!std::strpbrk(unit, "^*/+-(){$}")) return interpreter_->lexer()->lookupUnitSymbol(unit, false) >= 0 ? 1 : 0;
    std::string name = std::string("[") + unit + "]";
    return registUnit(name.c_str(), nullptr, nullptr, false) ? 1 : 0;
}

double UnitInterpreter::unitFactor(const char* unit, bool& ok) {
    ok = unitValue(unit, work_) != 0;
    return ok ? work_.userFactor * work_.definitionFactor : 0.0;
}

int UnitInterpreter::antiValue(const char* unit, double x, double& out) {
    out = x;
    bool ok = false;
    double f = unitFactor(unit, ok);
    if (!ok) return 0;
    if (f != 0.0) out = x * f;
    return 1;
}

int UnitInterpreter::calcValue(const char* unit, double x, double& out) {
    out = x;
    bool ok = false;
    double f = unitFactor(unit, ok);
    if (!ok) return 0;
    if (f != 0.0) out = x / f;
    return 1;
}

int UnitInterpreter::convValue(const char* from, double x, const char* to, double& out) {
    out = x;
    if (error() > 0) return 0;
    if (!beforeGetValue()) return 0;
    double si = x;
    if (!antiValue(from, x, si)) return 0;
    if (!calcValue(to, si, out)) {
        out = x;
        return 0;
    }
    return 1;
}

float* UnitInterpreter::getDimension(const char* unit) {
    if (error() > 0 || !unitValue(unit, work_)) return nullptr;
    for (int i = 0; i < DUSI_DIMENSIONS; ++i) {
        const DUSI_EXPONENT& e = work_.exponent[i];
        dimension_[i] = e.denominator == 0 ? 0.0f : static_cast<float>(e.numerator) / static_cast<float>(e.denominator);
    }
    return dimension_;
}

int UnitInterpreter::equev(DUSI_VALUE* a, DUSI_VALUE* b) {
    for (int i = 0; i < DUSI_DIMENSIONS; ++i) {
        if (a->exponent[i].numerator != b->exponent[i].numerator ||
            a->exponent[i].denominator != b->exponent[i].denominator)
            return 0;
    }
    return 1;
}

int UnitInterpreter::findEquivalenceList(const char* unit, std::vector<std::string>& names) {
    intParserDatabase* db = getDatabase();
    DUSI_VALUE* u = unit ? db->find(unit) : nullptr;
    if (!u) return 0;
    names.clear();
    for (int i = 0; i < db->getSize(); ++i) {
        DUSI_VALUE* v = db->getData(i);
        if (v->unitFlag && v->defined && equev(v, u)) names.push_back(db->getkey(i));
    }
    return static_cast<int>(names.size());
}

int UnitInterpreter::beforeGetValue() {
    int w = watchValue();
    if (w < 0) return 0;
    // A change seen by an earlier call whose conversion failed still has to reach the units.
    if (w == 1 || recalcPending_) {
        if (!recalcValue()) return 0;
        recalcPending_ = false;
    }
    return 1;
}

// Any value that cannot be read fails the call (the units would be derived from a stale value); a change
// is remembered until the units have been derived again.
int UnitInterpreter::watchValue() {
    intParserDatabase* db = getDatabase();
    bool failed = false, changed = false;
    for (int i = 0; i < db->sizeWatch(); ++i) {
        ParserDatabaseWatch* watch = db->getWatch(i);
        if (watch->path.empty()) continue;
        double v = 0.0;
        char* text = nullptr;
        if (fzel_unit_get_zel_value(cache_, watch->path, watch->indices, &v, &text) != 1) {
            failed = true;
        } else if (v != watch->value) {
            watch->value = v;
            changed = true;
        }
    }
    if (changed) recalcPending_ = true;
    return failed ? -1 : (changed ? 1 : 0);
}

int UnitInterpreter::recalcValue() {
    intParserDatabase* db = getDatabase();
    for (int i = 0; i < db->sizeRecalc(); ++i) {
        // Copies: a definition run may add entries and move the list.
        ParserDatabaseRecalc entry = *db->getReculc(i);
        if (!entry.active) continue;
        const char* factor = entry.factor.empty() ? nullptr : entry.factor.c_str();
        const char* definition = entry.definition.empty() ? nullptr : entry.definition.c_str();
        if (!registUnit(entry.name.c_str(), factor, definition, true)) return 0;
    }
    return 1;
}

int UnitInterpreter::checkValue() {
    intParserDatabase* db = getDatabase();
    for (int i = 0; i < db->getSize(); ++i) {
        DUSI_VALUE* v = db->getData(i);
        std::printf("%s:[%g]:[%g]:[", db->getkey(i), v->value, v->userFactor * v->definitionFactor);
        for (const auto& e : v->exponent) {
            double x = e.denominator == 0 ? 0.0 : static_cast<double>(e.numerator) / e.denominator;
            std::printf("%g,", x);
        }
        std::printf("(%d,%d,%d)]\n", v->hasDimension ? 1 : 0, v->unitFlag ? 1 : 0, v->dataDependent ? 1 : 0);
    }
    return db->getSize();
}

int UnitInterpreter::checkRecalcList() {
    intParserDatabase* db = getDatabase();
    for (int i = 0; i < db->sizeRecalc(); ++i) {
        ParserDatabaseRecalc* entry = db->getReculc(i);
        std::printf("%s:", entry->name.c_str());
        if (!entry->factor.empty()) std::printf("%s:", entry->factor.c_str());
        if (!entry->definition.empty()) std::printf("%s", entry->definition.c_str());
        std::printf("\n");
    }
    return db->sizeRecalc();
}

int fzel_unit_get_zel_value(UnitCacheAccess* cache, const std::string& path, std::vector<unsigned>& index,
                            double* value, char** text) {
    *value = 0.0;
    *text = nullptr;
    if (!cache) {
        std::printf("CacheManager pointer is NULL in watchValue().\n");
        return -1;
    }
    DefineCache* defs = cache->getDefineCache();
    if (!defs) return -1;
    DefineTable* def = nullptr;
    if (defs->get_def(path.c_str(), &def, FOPT_VALUE_DEF) <= 0 || !def) return 0;
    CacheUtilCore::CoreCacheUnionType u{};
    bool set = false;
    if (!cache->getDataIndexNoType(def->id, index, u, set, 4) || !set) return 0;
    switch (def->type) {
        case E_TYPE_SHORT:
            *value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(u.intValue) & 0xffffu));
            return 1;
        case E_TYPE_INT:
        case E_TYPE_LONG:
        case E_TYPE_ID:
        case E_TYPE_ID_REF:
        case E_TYPE_ARRAYSIZE: *value = u.intValue; return 1;
        case E_TYPE_SINGLE:
        case E_TYPE_FLOAT:
        case E_TYPE_DOUBLE: *value = u.doubleValue; return 1;
        case E_TYPE_KEY:
        case E_TYPE_KEY_REF:
        case E_TYPE_SELECT: *text = u.stringValue; return 2;
        default: return -1;
    }
}
