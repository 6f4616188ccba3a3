// The unit service of a file: definition conversions, use-unit changes, unit systems, user definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "tests/scratch_folder.h"
#include "zel/define/data_attr.h"
#include "zel/define/define_cache.h"
#include "zel/define/define_set_table.h"
#include "zel/define/define_table.h"
#include "zel/unit/cache_unit_interface.h"

namespace {

// A definition whose values are stored in `unit`; its dimension is that of the unit.
std::unique_ptr<DefineTable> definition(CacheUnitInterface& iface, const char* unit) {
    auto def = std::make_unique<DefineTable>();
    if (unit) {
        EXPECT_EQ(iface.changeDefUnit(def.get(), unit, true), 1) << unit;
    }
    return def;
}

// A file with no definitions: unit expressions that read data-file values find nothing.
class EmptyFile : public UnitCacheAccess {
public:
    DefineCache* getDefineCache() override { return &cache; }
    bool getDataIndexNoType(int, const std::vector<unsigned int>&, CacheUtilCore::CoreCacheUnionType&, bool& set,
                            E_FUNCTION_OPTION) override {
        set = false;
        return false;
    }
    DefineCache cache;
};

std::vector<float> dim(std::initializer_list<float> v) { return std::vector<float>(v); }

}  // namespace

TEST(CacheUnitInterface, DefinitionConversions) {
    CacheUnitInterface iface;
    DefineTable same;
    same.setDefaultUnit({"m"});
    double out = 0;
    EXPECT_EQ(iface.convValueByUnit(&same, 2.5, out, 0), 1);
    EXPECT_EQ(out, 2.5);
    EXPECT_FALSE(iface.convertsValues(&same));
    EXPECT_FALSE(iface.hasInterpreter());  // nothing to convert: no interpreter made

    auto km = definition(iface, "km");
    // The last argument picks the side to change: true sets the unit the values are stored in, as
    // the helper above does, and false the unit they are shown in. Blanks around the text are
    // dropped.
    ASSERT_EQ(iface.changeDefUnit(km.get(), " m ", false), 1);
    EXPECT_STREQ(km->useUnit(), "m");
    EXPECT_TRUE(iface.convertsValues(km.get()));
    EXPECT_FALSE(iface.convertsValues(nullptr));
    // Direction 0 goes from the stored unit to the use unit, 2 km to 2000 m, and direction 1 goes
    // back, 2000 m to 2 km. A null definition gives 0, not a pass-through.
    EXPECT_EQ(iface.convValueByUnit(km.get(), 2, out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 2000);
    EXPECT_EQ(iface.convValueByUnit(km.get(), 2000, out, 1), 1);
    EXPECT_DOUBLE_EQ(out, 2);
    EXPECT_EQ(iface.convValueByUnit(nullptr, 3, out, 0), 0);

    // While value changes are off, both forms of conversion copy the value and still answer 1. The
    // units stay set, and the named form converts again as soon as changes are switched on.
    iface.valueChangeOFF();
    EXPECT_FALSE(iface.convertsValues(km.get()));
    EXPECT_EQ(iface.convValueByUnit(km.get(), 2, out, 0), 1);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(iface.convValueByUnit("km", 2, "m", out, 0), 1);
    EXPECT_EQ(out, 2);
    iface.valueChangeON();
    EXPECT_EQ(iface.convValueByUnit("km", 2, "m", out, 1), 1);
    EXPECT_DOUBLE_EQ(out, 0.002);
}

// A unit factor may refer to a value in the data file. Here the lookup finds none, which turns up
// when the unit block is closed and not when the unit is entered. From then on the service stays
// off until a new block is started.
TEST(CacheUnitInterface, MissingDataFileValueSwitchesTheServiceOff) {
    EmptyFile file;
    DataAttrCache attrs;
    CacheUnitInterface iface(&file, &attrs);
    auto km = definition(iface, "km");
    km->setUnit("m", false);
    iface.parseStartUnit();
    EXPECT_EQ(iface.enterUnit("[w]", "2*{$a.b}", "[m]"), 1);
    std::string message;
    EXPECT_FALSE(iface.parseEndUnit(message));
    EXPECT_EQ(message, "No zel variable required for unit conversions:a.b\n");

    double out = 0;
    // With the service off the two conversions differ: the one by definition passes the value
    // through and answers 1, so the caller still gets the stored number, while the one by unit
    // names answers 0. Unit changes are refused as well, even to the use unit the definition
    // already has.
    EXPECT_EQ(iface.convValueByUnit(km.get(), 2, out, 0), 1);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(iface.convValueByUnit("km", 2, "m", out, 0), 0);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(iface.changeDefUnit(km.get(), "m", false), 0);
    std::vector<DefineTable*> defs{km.get()};
    EXPECT_EQ(iface.setUnitSys("SI", defs, message), 0);
    EXPECT_EQ(message, "Unit conversion service cannot be offered.");
    iface.parseStartUnit();
    EXPECT_TRUE(iface.serviceOK);
}

TEST(CacheUnitInterface, BadUnitTextInAQueryDoesNotFailLaterConversions) {
    CacheUnitInterface iface;
    auto km = definition(iface, "km");
    km->setUnit("m", false);
    // Shared by the queries and the checks after them. A named conversion that fails still writes
    // its input to out: out is 0 before the first query and 2000 before the second, so finding 3
    // afterwards shows that it was written.
    double out = 0;
    // Each query fails on its own bad text, and the conversions after it still convert.
    struct Case {
        const char* label;
        std::function<bool()> failsOnBadText;
    } cases[] = {
        {"named conversion", [&] { return iface.convValueByUnit("m*", 3, "m", out, 0) == 0 && out == 3; }},
        {"named conversion back", [&] { return iface.convValueByUnit("m", 3, "(m", out, 1) == 0 && out == 3; }},
        {"dimension", [&] { return iface.getUnitDimension("m*") == nullptr; }},
        {"same dimension", [&] { float d[9] = {}; return iface.exchangeableUnit("m+", d) == 0; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.failsOnBadText()) << c.label;
        EXPECT_EQ(iface.convValueByUnit(km.get(), 2, out, 0), 1) << c.label;
        EXPECT_DOUBLE_EQ(out, 2000) << c.label;
        EXPECT_EQ(iface.convValueByUnit("km", 2, "m", out, 0), 1) << c.label;
        EXPECT_DOUBLE_EQ(out, 2000) << c.label;
    }
}

// A power whose exponent does not fit an exponent's fields has no dimension: a use unit with it is
// refused, asked once or twice, and values keep converting to the use unit there was.
TEST(CacheUnitInterface, PowersPastTheExponentFieldsAreRefused) {
    CacheUnitInterface iface;
    auto km = definition(iface, "km");
    ASSERT_EQ(iface.changeDefUnit(km.get(), "m", false), 1);
    // The exponents sit where a narrowing could go unnoticed. 32768 and -32769 are one past a
    // signed 16-bit field; 65537 cut to 16 bits and 4294967297 cut to 32 bits would both become 1
    // and pass as plain m. 1/99999 has the large number in the denominator, the longest one
    // exceeds 64 bits, and in (m^2)^20000 both exponents fit but their product, 40000, does not.
    for (const char* unit : {"m^99999", "m^32768", "m^65537", "m^-32769", "m^4294967297", "m^(1/99999)",
                             "m^100000000000000000000", "(m^2)^20000"}) {
        // The second round asks for a unit the interface has already refused once; it must not be
        // taken as known by then.
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(iface.changeDefUnit(km.get(), unit, false), 0) << unit;
            EXPECT_STREQ(km->useUnit(), "m") << unit;
        }
    }
    double out = 0;
    EXPECT_EQ(iface.convValueByUnit(km.get(), 2.5, out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 2500);
    EXPECT_EQ(iface.changeDefUnit(km.get(), "m^3/m^2", false), 1);  // exponents that fit
}

TEST(CacheUnitInterface, UseUnitChanges) {
    CacheUnitInterface iface;
    auto speed = definition(iface, "m/s");
    EXPECT_EQ(iface.changeDefUnit(speed.get(), "k m\t/ s", false), 1);
    EXPECT_STREQ(speed->useUnit(), "km/s");
    EXPECT_EQ(iface.changeDefUnit(speed.get(), "kg", false), 0);  // another dimension
    EXPECT_STREQ(speed->useUnit(), "km/s");
    EXPECT_STREQ(speed->defUnit(), "m/s");
    EXPECT_EQ(iface.changeDefUnit(speed.get(), "[nonsense*", false), 0);
    EXPECT_EQ(iface.changeDefUnit(speed.get(), "cm/s", false), 1);  // the error above was cleared

    auto length = definition(iface, "m");
    std::vector<DefineTable*> defs{speed.get(), length.get(), nullptr};
    // The change reaches the definitions whose dimension matches the given unit: length goes to
    // mm, speed keeps cm/s, and the null entry is passed over.
    EXPECT_EQ(iface.changeAllDefUnit("mm", defs), 1);
    EXPECT_STREQ(length->useUnit(), "mm");
    EXPECT_STREQ(speed->useUnit(), "cm/s");
    EXPECT_EQ(iface.changeAllDefUnit("m/m", defs), 1);  // dimensionless: nothing changes
    EXPECT_STREQ(length->useUnit(), "mm");

    EXPECT_EQ(CacheUnitInterface::data_unit("[m/s]"), "m/s");
    EXPECT_EQ(CacheUnitInterface::data_unit("[m"), "m");
    EXPECT_EQ(CacheUnitInterface::data_unit("m"), "m");
    EXPECT_EQ(CacheUnitInterface::define_unit("m"), "[m]");
    EXPECT_EQ(CacheUnitInterface::define_unit("[m]"), "[m]");

    std::vector<std::string> list{"keep"};
    EXPECT_EQ(iface.getUnitList(nullptr, list), -1);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_GT(iface.getUnitList("m", list), 1);
    // Nine exponents, one for each base quantity; the second is that of the metre. The comparison
    // looks at dimension and not at scale, which is why km matches.
    float metre[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(iface.exchangeableUnit("km", metre), 1);
    EXPECT_EQ(iface.exchangeableUnit("s", metre), 0);
}

TEST(CacheUnitInterface, ReaderChecks) {
    CacheUnitInterface iface;
    std::string message;
    EXPECT_EQ(iface.isBuiltinUnit("[g]", &message), 1);
    EXPECT_EQ(iface.isBuiltinUnit("[g]", &message), 1);
    // The text is appended to what the string holds, without a separator, so two calls leave it
    // twice; a caller that wants one message has to clear the string.
    EXPECT_EQ(message, "The base unit[g] is overwritten by the user unitThe base unit[g] is overwritten by the user unit");
    // The reader asks before it enters the user's unit; the prefixed forms follow the new gram once entered.
    double out = 0;
    // N serves as a yardstick: its factor does not follow the user's gram, so the result going
    // from 1 to 2 shows the change in kg alone. The named conversion answers 1 here although mass
    // and force differ in dimension.
    EXPECT_EQ(iface.convValueByUnit("kg", 1, "N", out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 1);
    ASSERT_EQ(iface.enterUnit("[g]", "2", "[g]"), 1);
    EXPECT_EQ(iface.convValueByUnit("kg", 1, "N", out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 2);
    EXPECT_EQ(iface.isBuiltinUnit("[km]", &message), 0);
    EXPECT_EQ(iface.existUnit("[ m / s ]"), 1);
    EXPECT_EQ(iface.tryUnit("2", "[m]"), 1);
    EXPECT_EQ(iface.tryUnit(nullptr, nullptr), 0);

    // A failed unit leaves an error pending: no check may then answer success.
    iface.parseStartUnit();
    EXPECT_EQ(iface.enterUnit("[bad]", nullptr, "[m*]"), 0);
    EXPECT_FALSE(iface.serviceOK);
    // This text is good in itself and is refused because of the error before it. So are the checks
    // that follow, which answered 1 to the same or similar input earlier in this test.
    EXPECT_EQ(iface.enterUnit("[good]", nullptr, "[m]"), 0);
    EXPECT_EQ(iface.tryUnit("2", "[m]"), 0);
    EXPECT_EQ(iface.existUnit("[m]"), 0);
    EXPECT_EQ(iface.isBuiltinUnit("[g]", nullptr), 0);
}

TEST(CacheUnitInterface, SwitchingToUnitSystemsAndBack) {
    DataAttrCache attrs;
    CacheUnitInterface iface(nullptr, &attrs);
    std::vector<std::string> names;
    EXPECT_EQ(iface.getUnitSysList(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "SI"}));

    auto force = definition(iface, "dyn");
    auto viscosity = definition(iface, "g/cm/s");
    auto density = definition(iface, "g/cm^3");
    auto power = definition(iface, "erg/s/K");
    DefineTable plain;  // no dimension: left alone
    plain.setDefaultUnit({"x"});
    std::vector<DefineTable*> defs{force.get(), viscosity.get(), density.get(), power.get(), &plain, nullptr};
    std::string message;
    // The new names are found by dimension, not from the old text: g/cm/s is kg^1 m^-1 s^-1 and
    // becomes Pa*s, erg/s/K is energy per time and kelvin and becomes W/K. Density has no
    // composite unit that fits, so base units are strung together.
    ASSERT_EQ(iface.setUnitSys("SI", defs, message), 1);
    EXPECT_EQ(iface.unitSystem, "SI");
    EXPECT_STREQ(force->useUnit(), "N");
    EXPECT_STREQ(viscosity->useUnit(), "Pa*s");
    EXPECT_STREQ(density->useUnit(), "kg/m^3");
    EXPECT_STREQ(power->useUnit(), "W/K");
    EXPECT_STREQ(plain.useUnit(), "x");
    double out = 0;
    // 1 g/cm^3 is 0.001 kg in 0.000001 m^3, that is 1000 kg/m^3.
    EXPECT_EQ(iface.convValueByUnit(density.get(), 1, out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 1000);

    ASSERT_EQ(iface.setUnitSys("default", defs, message), 1);
    EXPECT_STREQ(force->useUnit(), "dyn");
    EXPECT_STREQ(density->useUnit(), "g/cm^3");
    EXPECT_EQ(iface.unitSystem, "default");
    EXPECT_EQ(iface.setUnitSys(nullptr, defs, message), 1);

    EXPECT_EQ(iface.setUnitSys("Nope", defs, message), 0);
    EXPECT_EQ(message, "No unit system name.");
}

TEST(CacheUnitInterface, NamesInTheSiSystem) {
    CacheUnitInterface iface;
    std::string message;
    ASSERT_EQ(iface.calcUnitSysDim("SI", message), 1);
    UnitSystemData* si = iface.usys()->getUnitSys("SI");
    ASSERT_NE(si, nullptr);
    si->checkBase();
    EXPECT_EQ(si->baseIndices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(si->compositeIndices, (std::vector<int>{10, 10, 11, 12, 13, 14, 15}));
    struct Case {
        // Exponents of kg, m, s, A, K and so on. {1, 2, -3, -2} is kg*m^2/s^3/A^2, a watt per
        // ampere squared; {0, -2, 1, 1} holds s*A, a coulomb, per square metre. A name is a chain
        // read from left to right, so in 1/kg/m^2*s^4*A^2 the last two factors have positive
        // exponents.
        std::vector<float> d;
        const char* name;
    } cases[] = {
        {dim({1, 2, -2}), "J"},          {dim({1, 2, -3, -1}), "V"},     {dim({1, 2, -3, -2}), "W/A^2"},
        {dim({1, -1, -3}), "Pa/s"},      {dim({1, -1, -1}), "Pa*s"},     {dim({1, 1, -3}), "N/s"},
        {dim({1, 0, -2}), "N/m"},        {dim({1, 1, -3, 0, -1}), "N/s/K"}, {dim({0, 0, -1}), "1/s"},
        {dim({0, 1, -1}), "m/s"},        {dim({0, 2, -1}), "m^2/s"},     {dim({1, -3}), "kg/m^3"},
        {dim({0, 2, -2, 0, -1}), "m^2/s^2/K"}, {dim({-1, -2, 4, 2}), "1/kg/m^2*s^4*A^2"},
        {dim({0, -2, 1, 1}), "1/m^2*C"}, {dim({0, 0, 1, 1, 1}), "C*K"},  {dim({0, 0.5f}), "m^0.5"},
        {dim({}), ""},
    };
    for (auto& c : cases) {
        c.d.resize(9, 0.0f);
        EXPECT_STREQ(si->getUnitName(c.d.data()), c.name);
    }
    float a[9] = {0}, b[9] = {0};
    // Exponents are compared with a tolerance that lies between these two differences: 0.00005
    // counts as equal, 0.0002 does not.
    b[3] = 5e-5f;
    EXPECT_EQ(UnitSystemData::equalUnitDim(a, b), 1);
    b[3] = 2e-4f;
    EXPECT_EQ(UnitSystemData::equalUnitDim(a, b), 0);
    EXPECT_EQ(UnitSystemData::equalUnitDim(a, nullptr), 0);

    // Without a unit for a base quantity, its base unit name is written.
    UnitSystemData empty;
    float kgm[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_STREQ(empty.getUnitName(kgm), "kg*m");
}

TEST(CacheUnitInterface, UnitSystemFiles) {
    DataAttrCache attrs;
    CacheUnitInterface iface(nullptr, &attrs);
    EXPECT_EQ(iface.setUnitSysFile("/nonexistent/cgs.usys"), 0);

    std::string path = (testscratch::Process_folder() / "cache_unit_cgs.usys").string();
    {
        std::ofstream f(path);
        f << "\\begin{unit_system}{\"CGS\"}\n[g]\n[cm]\n[s]\n[dyn]=1e-5[N]\n[erg]\n\\end{unit_system}\n";
    }
    ASSERT_EQ(iface.setUnitSysFile(path.c_str()), 1);
    std::string message;
    ASSERT_EQ(iface.readUnitSysFile(message), 1);
    std::vector<std::string> names;
    EXPECT_EQ(iface.getUnitSysList(names), 3);

    // The file defines its own "erg": the system's one is skipped, and the switch still succeeds.
    ASSERT_EQ(funit_utl_regist_unit_definitions(&attrs, &iface, "[erg]", "2e-7", "[J]"), 1);
    auto force = definition(iface, "N");
    auto energy = definition(iface, "J");
    std::vector<DefineTable*> defs{force.get(), energy.get()};
    message.clear();
    ASSERT_EQ(iface.setUnitSys("CGS", defs, message), 1);
    EXPECT_EQ(message, "Since the following unit has been used:[erg],it does not include in the unit system.\n");
    EXPECT_STREQ(force->useUnit(), "dyn");
    // With erg skipped, energy has no unit of its own in this system and is put together from
    // those that remain: 1 erg is 1 dyn*cm.
    EXPECT_STREQ(energy->useUnit(), "dyn*cm");
    double out = 0;
    EXPECT_EQ(iface.convValueByUnit(force.get(), 1, out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 1e5);

    // A bad file fails, and a good file read after it is read as usual.
    std::string bad = (testscratch::Process_folder() / "cache_unit_bad.usys").string();
    {
        std::ofstream f(bad);
        f << "\\begin{unit_system}{\"Bad\"}\n[a]=";
    }
    ASSERT_EQ(iface.setUnitSysFile(bad.c_str()), 1);
    // The parser reports to standard output, so the capture has to begin before the read; fetching
    // the captured text also ends it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(iface.readUnitSysFile(message), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("parse error"), std::string::npos);
    ASSERT_EQ(iface.setUnitSysFile(path.c_str()), 1);
    EXPECT_EQ(iface.readUnitSysFile(message), 1);
    std::remove(path.c_str());
    std::remove(bad.c_str());
}

TEST(CacheUnitInterface, UserUnitDefinitions) {
    DataAttrCache attrs;
    CacheUnitInterface iface(nullptr, &attrs);
    CacheUnitContent u;
    u.name = "[mile]";
    u.factor = "1609.344";
    u.definition = "[m]";
    // One call serves both sides: it adds an entry to the unit set of the attributes and enters
    // the unit in the interface, so mile converts at once.
    ASSERT_EQ(funit_utl_set_definition(&attrs, &iface, u, false), 1);
    ASSERT_EQ(attrs.sets["unit"]->get().size(), 1u);
    double out = 0;
    EXPECT_EQ(iface.convValueByUnit("mile", 1, "km", out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 1.609344);

    u.factor = "1852";
    ASSERT_EQ(funit_utl_set_definition(&attrs, &iface, u, true), 1);  // edited in place
    ASSERT_EQ(attrs.sets["unit"]->get().size(), 1u);
    EXPECT_STREQ(attrs.sets["unit"]->get()[0]->strGet(0), "1852");
    EXPECT_EQ(iface.convValueByUnit("mile", 1, "m", out, 0), 1);
    EXPECT_DOUBLE_EQ(out, 1852);
    u.definition = "[m*]";
    EXPECT_EQ(funit_utl_set_definition(&attrs, &iface, u, false), 0);  // refused before anything changes
    EXPECT_STREQ(attrs.sets["unit"]->get()[0]->get(), "[m]");

    // An entry with a bracketed key but neither factor nor definition is listed, not found by name.
    attrs.put("unit", AttrSetTable{1, "[bare]", "", {}, {}}, ATTR_HOLD_APPEND);
    std::vector<CacheUnitContent> list;
    // Listing is wider than finding: the bare entry is counted and returned, in order of entry,
    // but the lookup by name answers 0 for it.
    EXPECT_EQ(funit_utl_get_definitions(&attrs, list), 2);
    EXPECT_EQ(list[0].name, "[mile]");
    EXPECT_EQ(list[0].factor, "1852");
    EXPECT_EQ(list[1].name, "[bare]");
    CacheUnitContent found;
    EXPECT_EQ(funit_utl_get_definition(&attrs, "[bare]", found), 0);
    EXPECT_EQ(funit_utl_get_definition(&attrs, "[mile]", found), 1);
    EXPECT_EQ(found.definition, "[m]");

    // The text is split into factor and definition, 1000 and [m], and the unit stays in the
    // database under its name without brackets. A lone number has no definition to store. Doubled
    // brackets and an empty name are refused.
    EXPECT_EQ(funit_utl_test_unit_definition(&iface, "[k2]", "1000[m]"), 1);
    EXPECT_DOUBLE_EQ(iface.unit()->getDatabase()->find("k2")->userFactor, 1000);
    EXPECT_EQ(funit_utl_test_unit_definition(&iface, "[k3]", "1000"), 1);
    EXPECT_EQ(iface.unit()->getDatabase()->find("k3")->definitionText, nullptr);
    EXPECT_EQ(funit_utl_test_unit_definition(&iface, "[[k4]]", "1000[m]"), 0);
    EXPECT_EQ(funit_utl_test_unit_definition(&iface, "", "1000[m]"), 0);

    std::vector<DataAttrContent*> entries = attrs.sets["unit"]->get();
    // Blanks and outer brackets do not count in the comparison, not even a bracket turned the
    // wrong way; what has to agree is the name between them.
    EXPECT_EQ(funit_utl_compare_unit_name("[ mile ]", entries), 1);
    EXPECT_EQ(funit_utl_compare_unit_name("]mile]", entries), 1);
    EXPECT_EQ(funit_utl_compare_unit_name("[yard]", entries), 0);
}
