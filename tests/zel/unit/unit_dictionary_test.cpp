// The unit dictionary: built-in units, prefixes and prefixed forms.
#include <gtest/gtest.h>

#include "zel/unit/unit_dictionary.h"

namespace {

// The dictionary as the unit interpreter fills it at start-up.
UnitDictionary filled() {
    UnitDictionary d;
    // Both loops run before createBuilins, so the count checked below covers the inserted prefixes
    // as well as the units.
    for (int i = 0; i < fusi_builtin_prefix_size(); ++i) {
        UnitPrefix p{{fusi_builtin_prefix()[i].symbol, fusi_builtin_prefix()[i].name}, fusi_builtin_prefix()[i].factor};
        d.insertPrefix(p);
    }
    for (int i = 0; i < fusi_builtin_unit_size(); ++i) {
        const DUSI_BUILTIN_UNIT& row = fusi_builtin_unit()[i];
        UnitContent u;
        u.name = row.symbol;
        // The exponent4 entries go in first and the exponent5 entries after them, so dimension[0]
        // is exponent4[0]. The kg check below relies on that order.
        for (float e : row.exponent4) u.dimension.push_back(e);
        for (short e : row.exponent5) u.dimension.push_back(e);
        u.factor = row.factor;
        d.insertUnit(u);
    }
    // This has to be an EXPECT: a failing ASSERT expands to a plain return, which does not compile
    // in a function that returns a value.
    EXPECT_EQ(d.createBuilins(), 369);
    return d;
}

}  // namespace

TEST(UnitDictionary, BuiltinUnitsAndPrefixedForms) {
    UnitDictionary d = filled();
    ASSERT_NE(d.searchBuiltinUnit("kg"), nullptr);
    EXPECT_DOUBLE_EQ(d.searchBuiltinUnit("kg")->factor, 1.0);
    EXPECT_EQ(d.searchBuiltinUnit("kg")->dimension[0], 1.0f);
    EXPECT_DOUBLE_EQ(d.searchBuiltinUnit("mm")->factor, 0.001);
    // A prefix's symbol and its name can both stand before a unit's symbol, hence mm and kilom.
    // filled() stores a unit under its symbol alone, so meter and kilometer are unknown.
    EXPECT_DOUBLE_EQ(d.searchBuiltinUnit("kilom")->factor, 1000.0);
    EXPECT_EQ(d.searchBuiltinUnit("meter"), nullptr);
    EXPECT_EQ(d.searchBuiltinUnit("kilometer"), nullptr);

    UnitContent empty;
    // A unit without a name is refused with -1. Calling createBuilins a second time gives the same
    // 369, so repeating it does not add the forms again.
    EXPECT_EQ(d.insertUnit(empty), -1);
    EXPECT_EQ(d.createBuilins(), 369);
}

TEST(UnitDictionary, PrefixSplitting) {
    UnitDictionary d = filled();
    EXPECT_EQ(d.searchUnit("km"), nullptr);
    auto km = d.searchPrefixUnit("km");
    ASSERT_TRUE(km.first && km.second);
    EXPECT_EQ(km.first->names[0], "k");
    EXPECT_EQ(km.second->name, "m");
    // The text m is both a prefix and a unit. Taken whole it is the unit, so the prefix half of
    // the pair stays null; mm below needs both readings.
    auto m = d.searchPrefixUnit("m");
    EXPECT_EQ(m.first, nullptr);
    ASSERT_NE(m.second, nullptr);
    auto mm = d.searchPrefixUnit("mm");
    ASSERT_TRUE(mm.first && mm.second);
    EXPECT_EQ(mm.first->names[0], "m");

    std::string rest;
    // The longer prefix wins: dam could start with d, but da is taken and m is left. In dmol only
    // d fits, which leaves mol.
    ASSERT_NE(d.searchPrefix("dam", rest), nullptr);
    EXPECT_EQ(rest, "m");
    EXPECT_EQ(d.searchPrefix("dmol", rest)->names[0], "d");
    EXPECT_EQ(rest, "mol");

    UnitPrefixIterator one(&d);
    EXPECT_FALSE(one.begin("m"));
    UnitPrefixIterator it(&d);
    ASSERT_TRUE(it.begin("mmol"));
    std::string base;
    ASSERT_TRUE(it.next(base));
    EXPECT_EQ(base, "mol");
    EXPECT_EQ(it.getPrefix()->names[0], "m");
    while (it.next(base)) {
    }
    EXPECT_EQ(it.getPrefix(), nullptr);
}

TEST(UnitDictionary, NamesAndBrothers) {
    char buffer[8];
    struct Case {
        int i;
        const char* name;
    } cases[] = {{0, "m"}, {9, "Ym"}, {17, "Ysr"}, {188, "ysr"}};
    for (const auto& c : cases) {
        ASSERT_EQ(fusi_builtin_prefix_unit(c.i, buffer), 0);
        EXPECT_STREQ(buffer, c.name);
    }
    EXPECT_EQ(fusi_builtin_prefix_unit(189, buffer), -1);
    EXPECT_EQ(fusi_builtin_prefix_unit(-1, buffer), -1);

    UnitDictionary d = filled();
    auto g = d.getBuiltinBrothers("g", true, true);
    ASSERT_EQ(g.size(), 40u);
    EXPECT_EQ(g[0].name, "Yg");
    // The gram's own factor is 0.001, so yotta gives 1e24 * 0.001 = 1e21. By the same rule kg
    // comes to 1000 * 0.001 = 1, compared with a tolerance because the product may be rounded.
    EXPECT_DOUBLE_EQ(g[0].factor, 1e21);
    EXPECT_EQ(g[1].name, "yottag");
    bool sawKg = false;
    for (const auto& b : g)
        if (b.name == "kg") sawKg = std::abs(b.factor - 1.0) < 1e-12;
    EXPECT_TRUE(sawKg);
    EXPECT_EQ(d.getBuiltinBrothers("g", false, false).size(), 41u);
    // A form that already has a prefix gets no brothers.
    EXPECT_TRUE(d.getBuiltinBrothers("km", true, true).empty());
}
