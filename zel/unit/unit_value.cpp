// Unit value arithmetic: numbers with rational dimension exponents, and the continued-fraction
// rationalisation that turns a computed exponent back into a small fraction.
#include "zel/unit/unit_value.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

char* dup_text(const char* s) { return s ? strdup(s) : nullptr; }

// Largest magnitude that the continued fraction may truncate to int without overflow.
constexpr double kIntLimit = 2147483000.0;

}  // namespace

int fusi_init_value(DUSI_VALUE& v) {
    v.defined = v.reserved = v.hasDimension = v.unitFlag = v.dataDependent = false;
    for (auto& e : v.exponent) {
        e.numerator = 0;
        e.denominator = 1;
    }
    v.value = 0.0;
    v.userFactor = 1.0;
    v.definitionFactor = 1.0;
    v.factorText = nullptr;
    v.definitionText = nullptr;
    return 1;
}

void fusi_clear_value(DUSI_VALUE& v) {
    std::free(v.factorText);
    std::free(v.definitionText);
    v.factorText = nullptr;
    v.definitionText = nullptr;
}

void fusi_copy_value(DUSI_VALUE& dst, DUSI_VALUE& src) {
    dst.userFactor = src.userFactor;
    dst.definitionFactor = src.definitionFactor;
    // Copy before releasing: the two values may share their texts.
    char* factor = dup_text(src.factorText);
    char* definition = dup_text(src.definitionText);
    fusi_clear_value(dst);
    dst.factorText = factor;
    dst.definitionText = definition;
}

void fusi_dispatch_value(DUSI_VALUE& dst, DUSI_VALUE& src) {
    dst.userFactor = src.userFactor;
    dst.definitionFactor = src.definitionFactor;
    dst.factorText = src.factorText;
    dst.definitionText = src.definitionText;
}

void fusi_copy_number(DUSI_VALUE& dst, const DUSI_VALUE& src) {
    dst.defined = src.defined;
    dst.reserved = src.reserved;
    dst.hasDimension = src.hasDimension;
    dst.unitFlag = src.unitFlag;
    dst.dataDependent = src.dataDependent;
    for (int i = 0; i < DUSI_DIMENSIONS; ++i) dst.exponent[i] = src.exponent[i];
    dst.value = src.value;
}

bool fusi_dbl_equal(double a, double b) { return std::fabs(a - b) < 1e-8; }

bool fusi_dbl_value_equal(double a, double b) { return std::fabs(a - b) < 1e-300; }

bool fusi_dbl_integer(double x) {
    double ax = std::fabs(x);
    if (std::isnan(ax)) return false;
    // Every double this large is integral, and truncating it to 64 bits would overflow.
    if (ax >= 9.0e18) return true;
    return fusi_dbl_equal(ax - static_cast<double>(static_cast<long long>(ax)), 0.0);
}

double fusi_fractionalize(dusi_rational_num n) {
    DUSI_EXPONENT e = fusi_unpack_rational(n);
    if (e.denominator == 0) return 0.0;
    return static_cast<double>(e.numerator) / static_cast<double>(e.denominator);
}

dusi_rational_num fusi_rationalize(double x) {
    if (fusi_dbl_equal(x, 0.0)) return fusi_pack_rational(0, 1);
    int num = 0, den = 0;
    if (fusi_dbl_integer(x)) {
        if (std::fabs(x) > kIntLimit) return fusi_pack_rational(0, 0);
        num = static_cast<int>(x);
        den = 1;
    } else if (!futil_rationalize(x, num, den, 14, 1e-6)) {
        return fusi_pack_rational(0, 0);
    }
    // An exponent that does not fit the 16-bit fields would come out as a different fraction: fail instead.
    if (num < INT16_MIN || num > INT16_MAX || den < INT16_MIN || den > INT16_MAX) return fusi_pack_rational(0, 0);
    return fusi_pack_rational(num, den);
}

namespace {

double exponent_quotient(const DUSI_EXPONENT& e) {
    return static_cast<double>(e.numerator) / static_cast<double>(e.denominator);
}

}  // namespace

bool fusi_comp_udim(DUSI_VALUE& a, DUSI_VALUE& b) {
    for (int i = 0; i < DUSI_DIMENSIONS; ++i) {
        if (a.exponent[i].denominator == 0 || b.exponent[i].denominator == 0) continue;
        if (!fusi_dbl_equal(exponent_quotient(a.exponent[i]), exponent_quotient(b.exponent[i]))) return false;
    }
    return true;
}

bool fusi_cal_udim(char op, DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    const bool aDim = a.hasDimension, bDim = b.hasDimension;
    const double power = b.value;
    if (a.dataDependent || b.dataDependent) r.dataDependent = true;
    for (int i = 0; i < DUSI_DIMENSIONS; ++i) {
        dusi_rational_num packed;
        if (op == '^') {
            if (a.exponent[i].denominator == 0) continue;
            packed = fusi_rationalize(exponent_quotient(a.exponent[i]) * power);
        } else if (aDim && bDim) {
            if (a.exponent[i].denominator == 0 || b.exponent[i].denominator == 0) continue;
            double x = exponent_quotient(a.exponent[i]);
            double y = exponent_quotient(b.exponent[i]);
            double z;
            switch (op) {
                case '*': z = x + y; break;
                case '/': z = x - y; break;
                default:
                    if (!fusi_dbl_equal(x, y)) return false;
                    z = x;
                    break;
            }
            packed = fusi_rationalize(z);
        } else if (aDim) {
            r.exponent[i] = a.exponent[i];
            continue;
        } else if (bDim) {
            DUSI_EXPONENT e = b.exponent[i];
            if (op == '/') e.numerator = static_cast<std::int16_t>(-e.numerator);
            r.exponent[i] = e;
            continue;
        } else {
            r.exponent[i].numerator = 0;
            r.exponent[i].denominator = 1;
            continue;
        }
        DUSI_EXPONENT e = fusi_unpack_rational(packed);
        if (e.denominator == 0) return false;
        r.exponent[i] = e;
    }
    r.hasDimension = (op == '^') ? true : (aDim || bDim);
    return true;
}

namespace {

bool arith(char op, DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    if (!a.defined || !b.defined) return false;
    const double x = a.value, y = b.value;
    const bool divisorDataDependent = b.dataDependent;
    if (!fusi_cal_udim(op, a, b, r)) return false;
    r.defined = true;
    switch (op) {
        case '+': r.value = x + y; break;
        case '-': r.value = x - y; break;
        case '*': r.value = x * y; break;
        case '/':
            if (fusi_dbl_value_equal(y, 0.0)) {
                if (!divisorDataDependent) return false;
                r.value = 0.0;
            } else {
                r.value = x / y;
            }
            break;
        default: break;
    }
    return true;
}

}  // namespace

bool fusi_add_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return arith('+', a, b, r); }
bool fusi_sub_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return arith('-', a, b, r); }
bool fusi_mul_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return arith('*', a, b, r); }
bool fusi_div_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) { return arith('/', a, b, r); }

bool fusi_pow_value(DUSI_VALUE& a, DUSI_VALUE& b, DUSI_VALUE& r) {
    if (!a.defined || !b.defined) return false;
    const double x = a.value, y = b.value;
    if (a.hasDimension && !fusi_cal_udim('^', a, b, r)) return false;
    // A dimensionless base skips the dimension step, which is where the data-file mark is passed on.
    if (a.dataDependent || b.dataDependent) r.dataDependent = true;
    r.defined = true;
    if (x < 0.0 && !fusi_dbl_integer(y)) return false;
    if (fusi_dbl_value_equal(x, 0.0)) {
        r.value = 0.0;
    } else {
        r.value = std::pow(x, y);
    }
    return true;
}

int rationalization(double y, int level, UTIL_FRACTIONAL_NUMBER* out, UITL_RATIONALIZE_CONDITION* cond) {
    const double tol = cond->tolerance;
    out->denominator = 1;
    if (tol >= y) {
        out->numerator = 0;
        return 1;
    }
    if (!(y < kIntLimit)) return 0;  // too large (or NaN) for an int partial quotient
    int a = (y >= 1.0) ? static_cast<int>(y + tol) : 0;
    double f = y - a;
    if (tol >= f || level >= cond->depth) {
        out->numerator = a;
        return 1;
    }
    UTIL_FRACTIONAL_NUMBER inner{0, 1};
    if (rationalization(1.0 / f, level + 1, &inner, cond) <= 0) return 0;
    long long num = static_cast<long long>(a) * inner.numerator + inner.denominator;
    if (num > INT_MAX || num < INT_MIN) return 0;
    out->numerator = static_cast<int>(num);
    out->denominator = inner.numerator;
    return 1;
}

bool futil_rationalize(double x, int& numerator, int& denominator, int depth, double tolerance) {
    double d = std::fabs(x);
    if (std::isnan(d)) return false;
    if (tolerance >= d) {
        numerator = 0;
        denominator = 1;
        return true;
    }
    UITL_RATIONALIZE_CONDITION cond{depth < 1 ? 1 : depth, tolerance};
    if (cond.tolerance < 0.0) {
        cond.tolerance = 1e-10;
        if (cond.tolerance >= d) {
            numerator = 0;
            denominator = 1;
            return true;
        }
    }
    if (!(d < kIntLimit)) return false;
    const int sign = x < 0.0 ? -1 : 1;
    int p = (d >= 1.0) ? static_cast<int>(d + cond.tolerance) : 0;
    double f = d - p;
    if (cond.tolerance >= f) {
        numerator = sign * p;
        denominator = 1;
        return true;
    }
    UTIL_FRACTIONAL_NUMBER inner{0, 1};
    if (rationalization(1.0 / f, 1, &inner, &cond) <= 0 || inner.numerator == 0) return false;
    long long num = static_cast<long long>(p) * inner.numerator + inner.denominator;
    if (num > INT_MAX) return false;
    numerator = sign * static_cast<int>(num);
    denominator = inner.numerator;
    return true;
}

int futil_gcmn_divisor(int a, int b) {
    if (a == 0 || b == 0) return 0;
    if (a == b) return a;
    long long x = std::llabs(a), y = std::llabs(b);
    while (y != 0) {
        long long t = x % y;
        x = y;
        y = t;
    }
    return static_cast<int>(x);
}

int futil_lcmn_multiple(int a, int b) {
    int g = futil_gcmn_divisor(a, b);
    if (g == 0) return 0;
    // Formed in 64 bits so that a product beyond int does not overflow.
    long long m = std::llabs(static_cast<long long>(a) * b / g);
    return static_cast<int>(m);
}

bool futil_check_irreducible(int a, int b) { return a != 0 && b != 0 && futil_gcmn_divisor(a, b) == 1; }

const int sbltin_prime_number[168] = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,
    79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181,
    191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283, 293, 307,
    311, 313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383, 389, 397, 401, 409, 419, 421, 431, 433,
    439, 443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503, 509, 521, 523, 541, 547, 557, 563, 569, 571,
    577, 587, 593, 599, 601, 607, 613, 617, 619, 631, 641, 643, 647, 653, 659, 661, 673, 677, 683, 691, 701,
    709, 719, 727, 733, 739, 743, 751, 757, 761, 769, 773, 787, 797, 809, 811, 821, 823, 827, 829, 839, 853,
    857, 859, 863, 877, 881, 883, 887, 907, 911, 919, 929, 937, 941, 947, 953, 967, 971, 977, 983, 991, 997};

bool futil_check_prime_number(int n) {
    if (n <= 1) return false;
    if (n <= 1008) {
        for (int p : sbltin_prime_number) {
            if (p == n) return true;
            if (p > n) break;
        }
        return false;
    }
    static const int kNext[16] = {1009, 1013, 1019, 1021, 1031, 1033, 1039, 1049,
                                  1051, 1061, 1063, 1069, 1087, 1091, 1093, 1097};
    for (int p : kNext)
        if (p == n) return true;
    for (int p : sbltin_prime_number)
        if (n % p == 0) return false;
    long long last = (static_cast<long long>(n) + 996) / 997;
    for (long long k = 1009; k <= last; ++k)
        if (n % k == 0) return false;
    return true;
}

int futil_prime_number(int from, int to, std::vector<int>& primes) {
    int start = from < 0 ? 0 : from;
    if (start > to) return 0;
    primes.clear();
    for (long long n = start; n <= to; ++n)
        if (futil_check_prime_number(static_cast<int>(n))) primes.push_back(static_cast<int>(n));
    return static_cast<int>(primes.size());
}

int util_prime_number_iterator::begin(int from, int limit) {
    limit_ = limit;
    candidate_ = from < 2 ? 1 : from;
    return loop();
}

int util_prime_number_iterator::next() { return loop(); }

int util_prime_number_iterator::loop() {
    long long p = candidate_;
    while (p <= INT_MAX && !futil_check_prime_number(static_cast<int>(p))) ++p;
    if (p > INT_MAX) return -1;
    if (limit_ > 0 && limit_ < p) return -1;
    candidate_ = static_cast<int>(p == INT_MAX ? p : p + 1);
    return static_cast<int>(p);
}
