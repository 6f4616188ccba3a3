// Unit values: a number with nine rational dimension exponents, the unit's factor parts and the texts it was
// defined from; arithmetic that combines numbers and dimensions, and the rationalisation of exponents.
#pragma once

#include <cstdint>
#include <vector>

// One exponent packed into 32 bits: numerator in the low 16 bits, denominator in the high 16 bits.
// A denominator of 0 marks a failed exponent.
typedef std::int32_t dusi_rational_num;

struct DUSI_EXPONENT {
    std::int16_t numerator;
    std::int16_t denominator;
};

// Number of base quantities: kg, m, s, A, K, mol, cd, rad, sr (in this order everywhere).
constexpr int DUSI_DIMENSIONS = 9;

struct DUSI_VALUE {
    bool defined;        // computed or assigned
    bool reserved;       // copied with the flags, never set or tested
    bool hasDimension;   // a unit or computed from one
    bool unitFlag;       // a unit symbol
    bool dataDependent;  // depends on values read from the open data file
    DUSI_EXPONENT exponent[DUSI_DIMENSIONS];
    double value;             // the number; for a unit its factor to SI
    double userFactor;        // factor written before the definition
    double definitionFactor;  // SI value of the definition
    char* factorText;         // owned (malloc), kept only when the factor is not a plain number
    char* definitionText;     // owned (malloc)
};

inline dusi_rational_num fusi_pack_rational(int numerator, int denominator) {
    return static_cast<dusi_rational_num>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(denominator)) << 16) |
                                          static_cast<std::uint16_t>(numerator));
}
inline DUSI_EXPONENT fusi_unpack_rational(dusi_rational_num n) {
    DUSI_EXPONENT e;
    e.numerator = static_cast<std::int16_t>(static_cast<std::uint32_t>(n) & 0xffffu);
    e.denominator = static_cast<std::int16_t>((static_cast<std::uint32_t>(n) >> 16) & 0xffffu);
    return e;
}

int fusi_init_value(DUSI_VALUE& v);
void fusi_clear_value(DUSI_VALUE& v);
void fusi_copy_value(DUSI_VALUE& dst, DUSI_VALUE& src);
void fusi_dispatch_value(DUSI_VALUE& dst, DUSI_VALUE& src);
// Copies the five flags, the number and the exponents (what a stack slot or a store carries).
void fusi_copy_number(DUSI_VALUE& dst, const DUSI_VALUE& src);

bool fusi_comp_udim(DUSI_VALUE& a, DUSI_VALUE& b);
bool fusi_cal_udim(char op, DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
bool fusi_add_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
bool fusi_sub_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
bool fusi_mul_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
bool fusi_div_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);
bool fusi_pow_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r);

bool fusi_dbl_equal(double a, double b);
bool fusi_dbl_value_equal(double a, double b);
bool fusi_dbl_integer(double x);
dusi_rational_num fusi_rationalize(double x);
double fusi_fractionalize(dusi_rational_num n);

// Number theory beside the rationalisation.
struct UTIL_FRACTIONAL_NUMBER {
    int numerator;
    int denominator;
};
struct UITL_RATIONALIZE_CONDITION {
    int depth;
    double tolerance;
};

bool futil_rationalize(double x, int& numerator, int& denominator, int depth, double tolerance);
int rationalization(double y, int level, UTIL_FRACTIONAL_NUMBER* out, UITL_RATIONALIZE_CONDITION* cond);
int futil_gcmn_divisor(int a, int b);
int futil_lcmn_multiple(int a, int b);
bool futil_check_irreducible(int a, int b);
bool futil_check_prime_number(int n);
int futil_prime_number(int from, int to, std::vector<int>& primes);

extern const int sbltin_prime_number[168];

class util_prime_number_iterator {
public:
    util_prime_number_iterator() = default;
    virtual ~util_prime_number_iterator() = default;
    virtual int begin(int from, int limit);
    virtual int next();
    virtual int loop();

private:
    int candidate_ = 1;
    int limit_ = -1;
};
