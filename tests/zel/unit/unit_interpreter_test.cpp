// The unit interpreter: registry of built-in and user units, conversions through SI, data-file values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/unit/unit_interpreter.h"

namespace {

// An open file as the unit service sees it: definitions plus one value per definition id.
class FakeFile : public UnitCacheAccess {
public:
    explicit FakeFile(std::vector<std::pair<std::string, std::string>> rows) {
        std::vector<DefineSetTable> set;
        for (auto& [path, type] : rows) {
            DefineSetTable r;
            r.path = path;
            r.typeName = type;
            r.type = fcmgr_type_name2etype(type.c_str());
            r.flags = {0, 0};
            set.push_back(r);
        }
        std::vector<DefineTable*> list;
        cache.push_backs(set, list);
    }
    DefineCache* getDefineCache() override { return &cache; }
    bool getDataIndexNoType(int id, const std::vector<unsigned int>&, CacheUtilCore::CoreCacheUnionType& value,
                            bool& set, E_FUNCTION_OPTION) override {
        auto it = values.find(id);
        set = it != values.end();
        if (set) value.doubleValue = it->second;
        return true;
    }
    int id(const char* path) {
        DefineTable* d = nullptr;
        cache.get_def(path, &d, FOPT_VALUE_DEF);
        return d ? d->id : -1;
    }

    DefineCache cache;
    std::map<int, double> values;
};

class Units : public ::testing::Test {
protected:
    void SetUp() override {
        units.initializeUnit();
        ASSERT_EQ(units.builtinUnit(), 1);
    }
    double conv(const char* from, double x, const char* to, int expected = 1) {
        double out = -1;
        EXPECT_EQ(units.convValue(from, x, to, out), expected) << from << " -> " << to;
        return out;
    }
    UnitInterpreter units;
};

}  // namespace

TEST_F(Units, ConversionsThroughSI) {
    struct Case {
        const char* from;
        const char* to;
        double expected;
    } cases[] = {
        {"km", "m", 1000},           {"degree", "rad", M_PI / 180}, {"erg", "J", 1e-7},
        {"m", "s", 1},  // dimensions are not compared
        {"kg", "g", 1000},           {"dyn", "N", 1e-5},          {"cm/s", "m/s", 0.01},
        {"mm/s", "m/s", 0.001},      {"kilom", "mm", 1e6},        {"Pa", "N/m^2", 1},
    };
    for (const auto& c : cases) EXPECT_NEAR(conv(c.from, 1, c.to), c.expected, 1e-12 * std::fabs(c.expected)) << c.from;
    // A compound unit met for the first time is registered under its own text.
    EXPECT_GE(units.getDatabase()->findIndex("mm/s"), 0);
    EXPECT_EQ(conv("nonsense", 5, "m", 0), 5);
    EXPECT_EQ(conv("m", 5, "nonsense", 0), 5);
}

TEST_F(Units, RegisteringUserUnits) {
    ASSERT_TRUE(units.registUnit("[u]", "1.5", "[m]", false));
    DUSI_VALUE* u = units.getDatabase()->find("u");
    ASSERT_NE(u, nullptr);
    EXPECT_DOUBLE_EQ(u->userFactor, 1.5);
    EXPECT_DOUBLE_EQ(u->definitionFactor, 1);
    EXPECT_DOUBLE_EQ(u->value, 1.5);
    EXPECT_EQ(u->factorText, nullptr);
    EXPECT_STREQ(u->definitionText, "[m]");
    EXPECT_EQ(units.getDatabase()->sizeRecalc(), 0);
    EXPECT_DOUBLE_EQ(conv("u", 2, "mm"), 3000);

    ASSERT_TRUE(units.registUnit("[x]", "2.5", nullptr, false));
    EXPECT_DOUBLE_EQ(units.getDatabase()->find("x")->value, 2.5);
    EXPECT_DOUBLE_EQ(conv("x", 2, "m"), 5);  // a unit given by a number alone converts by that number
    ASSERT_TRUE(units.registUnit("[y]", "[m]", nullptr, false));  // taken as the definition
    EXPECT_STREQ(units.getDatabase()->find("y")->definitionText, "[m]");

    // Mixed dimensions fail without a message; a syntax error leaves its message until it is cleared,
    // and meanwhile queries fail.
    EXPECT_FALSE(units.registUnit("[mixed]", nullptr, "[m+s]", false));
    EXPECT_TRUE(units.checkError());
    EXPECT_FALSE(units.registUnit("[bad]", nullptr, "[m*]", false));
    EXPECT_FALSE(units.checkError());
    EXPECT_EQ(units.get(), "near \";\": parse error\n");
    EXPECT_EQ(conv("km", 1, "m", 0), 1);
    EXPECT_EQ(units.getDimension("m"), nullptr);
    units.clearError();
    EXPECT_EQ(conv("km", 1, "m"), 1000);

    // The trial unit clears its own messages.
    EXPECT_FALSE(units.checkUnit(nullptr, "[m*]"));
    EXPECT_TRUE(units.checkError());
    EXPECT_TRUE(units.checkUnit("2", "[m]"));
}

TEST_F(Units, QueriesOnTheRegistry) {
    float* n = units.getDimension("N");
    ASSERT_NE(n, nullptr);
    std::vector<float> dim(n, n + 9);
    EXPECT_EQ(dim, (std::vector<float>{1, 1, -2, 0, 0, 0, 0, 0, 0}));

    EXPECT_FALSE(units.isBuiltinUnit("[ km ]", true));
    EXPECT_TRUE(units.isBuiltinUnit("[ km ]", false));
    EXPECT_TRUE(units.isBuiltinUnit("[g]", true));
    EXPECT_EQ(units.existUnit("[ m / s ]"), 1);
    EXPECT_EQ(units.existUnit("[]"), 0);

    conv("km", 1, "m");
    std::vector<std::string> same{"stale"};
    EXPECT_EQ(units.findEquivalenceList("nothing", same), 0);
    EXPECT_EQ(same.size(), 1u);
    ASSERT_GT(units.findEquivalenceList("m", same), 3);
    for (const char* name : {"m", "cm", "mm", "km"})
        EXPECT_NE(std::find(same.begin(), same.end(), name), same.end()) << name;
    EXPECT_EQ(std::find(same.begin(), same.end(), "s"), same.end());

    // A name that a failed definition left behind has no value: it is no unit, not even a dimensionless one.
    EXPECT_FALSE(units.registUnit("[bad]", nullptr, "[m*]", true));
    ASSERT_TRUE(units.registUnit("[pct]", "0.01", nullptr, false));
    EXPECT_EQ(units.existUnit("[bad]"), 0);
    EXPECT_EQ(units.existUnit("[pct]"), 1);
    ASSERT_GE(units.findEquivalenceList("pct", same), 1);
    EXPECT_EQ(std::find(same.begin(), same.end(), "bad"), same.end());
}

TEST_F(Units, RedefinedBaseUnitUpdatesItsPrefixedForms) {
    // Each base unit redefined as two of itself: its prefixed forms follow. The gram's own factor (0.001)
    // is in its number already and must not be applied a second time.
    struct Case {
        const char* base;
        const char* prefixed;
        double expected;
    } cases[] = {{"m", "km", 2000}, {"g", "kg", 2}, {"g", "mg", 2e-6}};
    for (const auto& c : cases) {
        conv(c.prefixed, 1, c.base);
        std::string name = std::string("[") + c.base + "]";
        ASSERT_TRUE(units.registUnit(name.c_str(), "2", name.c_str(), false)) << c.base;
        EXPECT_EQ(units.replacePrefixUnit(name.c_str()), 1);
        EXPECT_NEAR(units.getDatabase()->find(c.prefixed)->value, c.expected, 1e-12 * c.expected) << c.prefixed;
        ASSERT_TRUE(units.registUnit(name.c_str(), "0.5", name.c_str(), false));  // back to the built-in size
        units.replacePrefixUnit(name.c_str());
    }
    EXPECT_DOUBLE_EQ(conv("kg", 1, "g"), 1000);
    EXPECT_EQ(units.replacePrefixUnit("[km]"), 0);
}

TEST_F(Units, DataFileValuesAreWatched) {
    FakeFile file({{"a", "~"}, {"a.b", "double"}});
    file.values[file.id("a.b")] = 3;
    units.setCache(&file);
    units.cacheGetON();
    ASSERT_TRUE(units.registUnit("[w]", "2*{$a.b}", "[m]", false));
    DUSI_VALUE* w = units.getDatabase()->find("w");
    EXPECT_STREQ(w->factorText, "2*{$a.b}");
    EXPECT_TRUE(w->dataDependent);
    EXPECT_EQ(units.getDatabase()->sizeRecalc(), 1);
    std::vector<std::string> names;
    EXPECT_EQ(units.getSpecialName(names), 1);
    EXPECT_EQ(names[0], "a.b");

    EXPECT_DOUBLE_EQ(conv("w", 1, "m"), 6);
    file.values[file.id("a.b")] = 5;
    EXPECT_DOUBLE_EQ(conv("w", 1, "m"), 10);

    // A value that cannot be read stops conversions.
    file.values.clear();
    EXPECT_DOUBLE_EQ(conv("w", 1, "m", 0), 1);

    double v = 0;
    char* text = nullptr;
    std::vector<unsigned> none;
    EXPECT_EQ(fzel_unit_get_zel_value(&file, "missing", none, &v, &text), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fzel_unit_get_zel_value(nullptr, "a.b", none, &v, &text), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CacheManager pointer is NULL in watchValue().\n");
}

TEST_F(Units, UnitsEnteredBeforeTheirDataFileValuesAreRead) {
    // While a file is parsed its values are not read yet: a data-file value counts as 0 then, and every
    // unit built on one must be derived again once the value is known.
    FakeFile file({{"a", "~"}, {"a.b", "double"}});
    units.setCache(&file);
    struct Case {
        const char* name;
        const char* factor;
        const char* definition;
        double per4, per8;  // factor to metres with a.b = 4 and with a.b = 8
    } cases[] = {
        {"[p]", "1/{$a.b}", "[m]", 0.25, 0.125},   // a zero divisor that depends on the file is no error
        {"[q]", nullptr, "[{$a.b}*m]", 4, 8},      // a data-file value inside the definition
        {"[r]", "{$a.b}", "[km]", 4000, 8000},
        {"[t]", nullptr, "[2^{$a.b}*m]", 16, 256},  // as an exponent of a plain number
        {"[y]", "3*{$a.b}", nullptr, 12, 24},       // a unit given by a number alone
    };
    for (const auto& c : cases) ASSERT_TRUE(units.registUnit(c.name, c.factor, c.definition, false)) << c.name;
    units.cacheGetON();
    for (double ab : {4.0, 8.0}) {
        file.values[file.id("a.b")] = ab;
        for (const auto& c : cases)
            EXPECT_DOUBLE_EQ(conv(funit_bare_name(c.name).c_str(), 1, "m"), ab == 4.0 ? c.per4 : c.per8) << c.name;
    }
}

TEST_F(Units, UnreadableDataFileValueFailsConversionsUntilReadAgain) {
    FakeFile file({{"a", "~"}, {"a.b", "double"}, {"a.c", "double"}});
    const int b = file.id("a.b"), c = file.id("a.c");
    file.values = {{b, 3}, {c, 5}};
    units.setCache(&file);
    units.cacheGetON();
    ASSERT_TRUE(units.registUnit("[w]", "2*{$a.b}", "[m]", false));
    ASSERT_TRUE(units.registUnit("[x]", "{$a.c}", "[m]", false));
    EXPECT_DOUBLE_EQ(conv("w", 1, "m"), 6);

    // One value changes while the other cannot be read, in either order of the two: the conversion fails,
    // and once both are readable the change is not lost.
    struct Step {
        double b;  // < 0: not readable
        double c;
        int result;
        double w;
    } steps[] = {{4, -1, 0, 1}, {4, 5, 1, 8}, {-1, 7, 0, 1}, {4, 7, 1, 8}};
    for (const auto& s : steps) {
        file.values.clear();
        if (s.b >= 0) file.values[b] = s.b;
        if (s.c >= 0) file.values[c] = s.c;
        EXPECT_DOUBLE_EQ(conv("w", 1, "m", s.result), s.w) << s.b << " " << s.c;
    }
    EXPECT_DOUBLE_EQ(conv("x", 1, "m"), 7);
}

TEST_F(Units, BadTextDoesNotSpoilTheNextDefinition) {
    for (const char* bad : {"[m;", "\"open", "/* open"}) {
        EXPECT_FALSE(units.registUnit("[bad]", nullptr, bad, true)) << bad;
        ASSERT_TRUE(units.registUnit("[good]", "3", "[m]", false)) << bad;
        EXPECT_DOUBLE_EQ(conv("good", 1, "m"), 3) << bad;
        EXPECT_TRUE(units.checkError()) << bad;
    }
}

TEST_F(Units, TextsRunNoStatementsOfTheirOwn) {
    // Each would otherwise read standard input or redefine another unit.
    struct Case {
        const char* name;
        const char* factor;
        const char* definition;
    } cases[] = {
        {"[r]", nullptr, "[m]; get(x)"}, {"[r]", "1 } get(x)", "[m]"}, {"[r]", "2", "[m]; [m]=3"},
        {"[r]=1; get(x); [q]", nullptr, "[m]"}, {"[r]", "{ get(x) }", "[m]"}, {"[r]", "\"x\"", "[m]"},
    };
    for (const auto& c : cases) EXPECT_FALSE(units.registUnit(c.name, c.factor, c.definition, false)) << c.definition;
    EXPECT_DOUBLE_EQ(conv("km", 1, "m"), 1000);
    EXPECT_TRUE(units.registUnit("[r]", "2*{ $a.b }", "[m]", false));
}
