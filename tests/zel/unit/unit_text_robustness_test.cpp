// Random texts through the unit interpreter and the unit-system reader: no crash, and every failure leaves
// both ready for the next good text.
#include <gtest/gtest.h>

#include <random>

#include "zel/unit/unit_interpreter.h"
#include "zel/unit/usys_reader.h"

namespace {

std::string random_text(std::mt19937& gen, const std::string& alphabet, int maxLength) {
    // Both bounds of this distribution are inclusive, hence the size minus one. The alphabet must
    // not be empty, or the upper bound would fall below the lower one.
    std::uniform_int_distribution<int> length(0, maxLength), pick(0, static_cast<int>(alphabet.size()) - 1);
    std::string s;
    for (int n = length(gen); n > 0; --n) s += alphabet[pick(gen)];
    return s;
}

}  // namespace

TEST(UnitTextRobustness, RandomUnitDefinitions) {
    UnitInterpreter units;
    units.initializeUnit();
    ASSERT_EQ(units.builtinUnit(), 1);
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 gen(12345);
    const std::string alphabet = "[]{}()$.*/^+-=;,\"#%_ \n0123456789eEmskgAKxyz";
    for (int i = 0; i < 3000; ++i) {
        std::string factor = random_text(gen, alphabet, 12), definition = random_text(gen, alphabet, 16);
        // The result is ignored because a random text may happen to be valid. An empty text is
        // passed as null, so absent factors and definitions are covered too, and the last flag
        // alternates between rounds.
        units.registUnit("[r]", factor.empty() ? nullptr : factor.c_str(),
                         definition.empty() ? nullptr : definition.c_str(), (i % 2) == 0);
        // A message left by a failed definition makes later queries fail, so it is cleared before
        // the conversion is checked.
        units.clearError();
        double out = 0;
        ASSERT_EQ(units.convValue("km", 1, "m", out), 1) << "after factor '" << factor << "' definition '" << definition << "'";
        ASSERT_DOUBLE_EQ(out, 1000);
    }
    // A top of -1 means an empty stack: no failed text has left operands behind.
    EXPECT_EQ(units.interpreter()->stack().top, -1);
}

TEST(UnitTextRobustness, RandomUnitSystemTexts) {
    UnitSystemReader reader;
    std::mt19937 gen(54321);
    const std::string alphabet = "\\{}[]\"=/*+-^() \t\nbeginendunit_systemSIkgm3e8c$.";
    const std::string good = "\\begin{unit_system}{\"G\"}\n[m]\n[km]=1000[m]\n\\end{unit_system}\n";
    for (int i = 0; i < 1000; ++i) {
        std::string text = random_text(gen, alphabet, 60);
        // Every third text gets a valid opening, so that the random part reaches the rules for the
        // body of a system.
        if (i % 3 == 0) text = "\\begin{unit_system}{\"R\"}\n" + text;
        testing::internal::CaptureStdout();
        reader.parse(text.c_str());
        // Each round stores G again under the same name. It replaces the previous one, so the
        // count below stays at two.
        int result = reader.parse(good.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0) << "after '" << text << "'";
        ASSERT_EQ(reader.getUnitSys("G")->units.size(), 2u);
        reader.errorReset();
    }
}
