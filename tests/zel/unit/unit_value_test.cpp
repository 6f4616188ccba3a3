// Unit values: dimension arithmetic, rationalisation and the number-theory helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "zel/unit/unit_value.h"

namespace {

DUSI_VALUE number(double x) {
    DUSI_VALUE v;
    fusi_init_value(v);
    v.defined = true;
    v.value = x;
    return v;
}

DUSI_VALUE unit(int base, double factor = 1.0) {
    DUSI_VALUE v = number(factor);
    v.hasDimension = true;
    // Only the numerator is set; the denominator keeps the value from fusi_init_value, so the
    // exponent reads 1/1.
    v.exponent[base].numerator = 1;
    return v;
}

}  // namespace

TEST(UnitValue, DimensionsCombineByOperator) {
    DUSI_VALUE m = unit(1), s = unit(2), r;
    fusi_init_value(r);
    ASSERT_TRUE(fusi_mul_value(m, m, r));
    EXPECT_EQ(r.exponent[1].numerator, 2);
    EXPECT_EQ(r.exponent[1].denominator, 1);

    ASSERT_TRUE(fusi_div_value(m, m, r));
    // The exponents cancel to 0, yet the result still counts as having a dimension. Code that
    // looks for a plain number cannot rely on the flag alone.
    EXPECT_TRUE(r.hasDimension);
    for (auto e : r.exponent) EXPECT_EQ(e.numerator, 0);

    EXPECT_FALSE(fusi_add_value(m, s, r));
    DUSI_VALUE two = number(2);
    // Adding metres to seconds fails, but a plain number may be added to a unit: 1 + 2 = 3, and
    // the result takes the unit's exponents.
    ASSERT_TRUE(fusi_add_value(m, two, r));
    EXPECT_DOUBLE_EQ(r.value, 3.0);
    EXPECT_EQ(r.exponent[1].numerator, 1);

    // A plain number divided by a unit inverts the unit's exponents.
    ASSERT_TRUE(fusi_div_value(two, s, r));
    EXPECT_EQ(r.exponent[2].numerator, -1);
}

TEST(UnitValue, DivisionByZeroFailsUnlessDataDependent) {
    // The result starts at 7 so that the check after the failed division can show it was left
    // untouched.
    DUSI_VALUE two = number(2), zero = number(0), r = number(7);
    EXPECT_FALSE(fusi_div_value(two, zero, r));
    EXPECT_DOUBLE_EQ(r.value, 7.0);
    zero.dataDependent = true;
    // With the flag set, the zero may stand for a value still to be read. The division then
    // succeeds with 0 and passes the flag on, which marks the result as one to derive again.
    ASSERT_TRUE(fusi_div_value(two, zero, r));
    EXPECT_TRUE(r.defined);
    EXPECT_DOUBLE_EQ(r.value, 0.0);
    EXPECT_TRUE(r.dataDependent);
}

TEST(UnitValue, Power) {
    DUSI_VALUE m = unit(1), half = number(0.5), r;
    fusi_init_value(r);
    ASSERT_TRUE(fusi_pow_value(m, half, r));
    EXPECT_EQ(r.exponent[1].numerator, 1);
    EXPECT_EQ(r.exponent[1].denominator, 2);

    DUSI_VALUE minus8 = number(-8), third = number(1.0 / 3.0), three = number(3);
    // A negative base has no real result for a fractional exponent such as 1/3 and fails, while
    // the whole exponent 3 gives -512.
    EXPECT_FALSE(fusi_pow_value(minus8, third, r));
    ASSERT_TRUE(fusi_pow_value(minus8, three, r));
    EXPECT_DOUBLE_EQ(r.value, -512.0);
    DUSI_VALUE zero = number(0), minus1 = number(-1);
    // Zero to a negative power succeeds with 0 instead of failing or giving infinity.
    ASSERT_TRUE(fusi_pow_value(zero, minus1, r));
    EXPECT_DOUBLE_EQ(r.value, 0.0);

    // An exponent that does not fit the 16-bit fields fails rather than wrapping.
    DUSI_VALUE huge = number(1e6);
    EXPECT_FALSE(fusi_pow_value(m, huge, r));
}

TEST(UnitValue, Rationalize) {
    // Values within about 1e-9 of a simple fraction snap to it: 2.000000001 becomes 2/1 and 1e-9
    // becomes 0/1. The sign is carried by the numerator. The pair 0/0 marks a value with no usable
    // fraction, here one that is too large or not a number.
    struct Case {
        double x;
        int numerator, denominator;
    } cases[] = {
        {1.0 / 3.0 + 5e-10, 1, 3}, {-1.5, -3, 2}, {2.000000001, 2, 1}, {1e-9, 0, 1},
        {0.75, 3, 4},              {-2.0, -2, 1}, {1e12, 0, 0},        {NAN, 0, 0},
    };
    for (const auto& c : cases) {
        DUSI_EXPONENT e = fusi_unpack_rational(fusi_rationalize(c.x));
        EXPECT_EQ(e.numerator, c.numerator) << c.x;
        EXPECT_EQ(e.denominator, c.denominator) << c.x;
    }
    // A zero denominator reads back as 0.0, so no division by zero takes place.
    EXPECT_DOUBLE_EQ(fusi_fractionalize(fusi_pack_rational(3, 0)), 0.0);
    EXPECT_DOUBLE_EQ(fusi_fractionalize(fusi_pack_rational(-3, 4)), -0.75);
}

TEST(UnitValue, DivisorsAndPrimes) {
    EXPECT_EQ(futil_gcmn_divisor(-4, 6), 2);
    // The sign is not normalised: two equal negative arguments give a negative divisor, while -4
    // and 6 give 2. A zero argument gives 0, not the other number.
    EXPECT_EQ(futil_gcmn_divisor(-4, -4), -4);
    EXPECT_EQ(futil_gcmn_divisor(0, 5), 0);
    EXPECT_EQ(futil_lcmn_multiple(4, 6), 12);
    EXPECT_EQ(futil_lcmn_multiple(0, 6), 0);
    EXPECT_TRUE(futil_check_irreducible(3, 4));
    EXPECT_FALSE(futil_check_irreducible(2, 4));

    // 1009 * 1013 has no divisor below 1009, so trial division that stops too early would take it
    // for a prime.
    for (int n : {1, 1001, 1009 * 1013, 0, -7}) EXPECT_FALSE(futil_check_prime_number(n)) << n;
    for (int n : {2, 997, 1009, 1103}) EXPECT_TRUE(futil_check_prime_number(n)) << n;

    std::vector<int> primes{42};
    EXPECT_EQ(futil_prime_number(-5, 10, primes), 4);
    EXPECT_EQ(primes, (std::vector<int>{2, 3, 5, 7}));
    // A successful call replaces the old content, here 42. An empty range, with its start above
    // its end, returns 0 and leaves the four earlier primes in place.
    EXPECT_EQ(futil_prime_number(20, 10, primes), 0);
    EXPECT_EQ(primes.size(), 4u);

    util_prime_number_iterator it;
    // begin() already returns the first prime, so four calls to next() give 3, 5, 7 and then -1
    // for the end of the range.
    std::vector<int> seen{it.begin(1, 10)};
    for (int i = 0; i < 4; ++i) seen.push_back(it.next());
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 5, 7, -1}));
}
