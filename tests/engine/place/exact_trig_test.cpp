/*
 * Checks the functions of velstra2::trig, in radians and in degrees, from several sides: expected
 * bit patterns, exact values, square roots decided in integers, symmetries, C's special cases,
 * monotonic runs of neighbouring doubles and, where glibc's 80-bit long double is at hand, the
 * distance to its results. The tables name a one-argument function by a string, which unary()
 * turns into a pointer; atan2 and atan2Deg are called directly. Results are mostly compared as
 * bits, so that the sign of a zero counts. In the accuracy tests draw() and neighbours() supply
 * arguments, ulpError() measures each result, Worst gathers the errors and kBound limits them.
 * Each test seeds its own generator with a fixed number, so no test depends on another having run.
 */
#include "engine/place/exact_trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ulp_error.h"

#include "engine/place/wide_math.h"

namespace trig = velstra2::trig;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// pi and its fractions, correctly rounded.
constexpr double kPi = 0x1.921fb54442d18p+1;
// Halving a double changes only its exponent, so pi, pi/2 and pi/4 share one significand, and each
// is correctly rounded if pi is. 3 pi/4 needs digits of its own.
constexpr double kPio2 = 0x1.921fb54442d18p+0;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
constexpr double k3Pio4 = 0x1.2d97c7f3321d2p+1;

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// Comparing integers tells 0.0 from -0.0, which == on doubles takes as equal; the odd functions
// and atan2 are tested on just that sign.
std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// Hexadecimal floating point shows each bit of the significand, so a failing value can be pasted
// back into a table unchanged. The longest finite output, such as -0x1.fffffffffffffp+1023, has 24
// characters and fits the buffer with room to spare.
std::string hex(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Bits compared, the values shown.
#define EXPECT_SAME_BITS(got, expected) \
    EXPECT_EQ(bitsOf(got), bitsOf(expected)) << hex(got) << " instead of " << hex(expected) << ": "

// The functions by name, for tables.
struct Named {
    const char* name;
    Unary f;
};
// A name used in a test's table must stand here, spelled the same way, or unary() reports a
// failure. The two-argument functions have another signature and are left out.
const Named kUnary[] = {
    {"sin", trig::sin},       {"cos", trig::cos},       {"tan", trig::tan},       {"atan", trig::atan},
    {"asin", trig::asin},     {"acos", trig::acos},     {"sinDeg", trig::sinDeg}, {"cosDeg", trig::cosDeg},
    {"tanDeg", trig::tanDeg}, {"atanDeg", trig::atanDeg}, {"asinDeg", trig::asinDeg}, {"acosDeg", trig::acosDeg},
};

Unary unary(const std::string& name) {
    for (const Named& n : kUnary)
        if (name == n.name) return n.f;
    // ADD_FAILURE marks the test as failed but lets it go on, so a valid pointer must still come
    // back: the caller calls it at once. The value of sin that follows means nothing then.
    ADD_FAILURE() << "no function " << name;
    return trig::sin;
}

// Whether v > 0 is sqrt(n / d) correctly rounded, decided in integers:
// with v = M 2^E, (M - 1/2) 2^E < sqrt(n / d) < (M + 1/2) 2^E.
bool isRoundedSqrt(double v, unsigned n, unsigned d) {
    // For sqrt(1/2), about 0.7071, frexp gives m = 0.7071 and e = 0, so M = m 2^53 lies between
    // 2^52 and 2^53 and E = -53. For sqrt(3), about 1.732, m = 0.866 and e = 1, so E = -52.
    int e;
    const double m = std::frexp(v, &e);  // v = m 2^e, 0.5 <= m < 1
    // Exact: a normal double has 53 significant bits, so m 2^53 is a whole number and the cast
    // drops nothing.
    const auto M = static_cast<std::uint64_t>(std::ldexp(m, 53));
    const int E = e - 53;
    // At M = 2^52, a power of two, the doubles below v lie half as far apart as those above, so
    // the symmetric bounds of half a unit would be wrong. The limits on E keep the shift below
    // between 100 and 112 bits, where 4 n still fits in 128 bits for the small n of the tables.
    if (M == (std::uint64_t{1} << 52) || E > -50 || E < -56) return false;  // not a value this check is for
    // (2M -+ 1)^2 2^(2E) d  <  4 n  <=>  (2M -+ 1)^2 d  <  4 n 2^(-2E)
    const velstra2::u128 below = static_cast<velstra2::u128>(2 * M - 1) * (2 * M - 1) * d;
    // 2M + 1 is below 2^54, so its square is below 2^108 and leaves room in 128 bits for a factor
    // d of at most 4. The cast must come first: in 64 bits the product would wrap round.
    const velstra2::u128 above = static_cast<velstra2::u128>(2 * M + 1) * (2 * M + 1) * d;
    // With sqrt(1/2), E = -53 and the target is 4 shifted by 106, which is 2^108; (2M)^2 d comes
    // to about 4 * 0.5 * 2^106 * 2, the same 2^108, and the two bounds must enclose it.
    const velstra2::u128 target = static_cast<velstra2::u128>(4 * n) << (-2 * E);
    return below < target && target < above;
}

// n doubles on either side of x, in order.
std::vector<double> neighbours(double x, int n) {
    // The result has 2n + 1 values in rising order with x in the middle, at index n. The monotonic
    // tests rely on that order, since they compare each value with the one before it.
    std::vector<double> v(2 * n + 1);
    v[n] = x;
    for (int i = 1; i <= n; ++i) {
        // Each step starts from the value just found, so the spacing follows the doubles
        // themselves: above 1.0 the steps are 2^-52, below it 2^-53.
        v[n + i] = std::nextafter(v[n + i - 1], kInf);
        v[n - i] = std::nextafter(v[n - i + 1], -kInf);
    }
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// The same bits on every platform: results of every path, computed here and
// checked in, so that the Windows build run under Wine shows its bits are
// these.

TEST(ExactTrig, GoldenBitsAreTheSameOnEveryPlatform) {
    struct Case {
        const char* function;
        double x;
        double expected;
    };
    // Every path of each function: small and large rests, both reductions of
    // radians, the whole-turn reduction of degrees, tiny and subnormal results.
    const Case cases[] = {
        {"sin", 0x1p-1, 0x1.eaee8744b05fp-2},
        {"sin", 0x1p+1, 0x1.d18f6ead1b446p-1},
        {"sin", -0x1.8p+1, -0x1.210386db6d55bp-3},
        {"sin", 0x1.6c6cbc45dc8dep+5, 0x1p+0},
        {"sin", 0x1.86ap+16, 0x1.24daa9c527e96p-5},
        {"sin", 0x1p+19, 0x1.57481ec90fde3p-3},
        {"sin", 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1},
        {"sin", 0x1.6ac5b262ca1ffp+849, 0x1p+0},
        {"sin", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
        {"sin", 0x1.8p-26, 0x1.7ffffffffffffp-26},
        {"cos", 0x1p-1, 0x1.c1528065b7d5p-1},
        {"cos", -0x1p+1, -0x1.aa22657537205p-2},
        {"cos", 0x1.6c6cbc45dc8dep+5, -0x1.6d61b58c99c43p-61},
        {"cos", 0x1.39c6fd67805a7p+18, -0x1.988efe18ff83fp-55},
        {"cos", 0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1},
        {"cos", 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
        {"tan", 0x1.6666666666666p-1, 0x1.af406c2fc78aep-1},
        {"tan", -0x1.8p+0, -0x1.c33ed50b88777p+3},
        {"tan", 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53},
        {"tan", 0x1.0f0cf064dd592p+73, -0x1.a0f79c1b6b257p+0},
        {"tan", 0x1.81cd6c8b43958p+13, -0x1.fba5836323a4ep-1},
        {"atan", 0x1.3333333333333p-2, 0x1.2a73a661eaf06p-2},
        {"atan", -0x1.ccccccccccccdp-1, -0x1.77338a80603bep-1},
        {"atan", 0x1.b333333333333p+0, 0x1.0a00a3bce369fp+0},
        {"atan", 0x1.2a05f2p+33, 0x1.921fb543d4dep+0},
        {"atan", 0x1.8p-20, 0x1.7ffffffffeep-20},
        {"asin", 0x1.3333333333333p-2, 0x1.380159e14f6ffp-2},
        {"asin", -0x1.8p-1, -0x1.b235315c680dcp-1},
        {"asin", 0x1.ffffde7210be9p-1, 0x1.91c306b2c13adp+0},
        {"asin", 0x1.8p-20, 0x1.80000000009p-20},
        {"acos", 0x1.3333333333333p-2, 0x1.441f5ecbeef59p+0},
        {"acos", -0x1.8p-1, 0x1.359d26f93b6c3p+1},
        {"acos", 0x1.ffffde7210be9p-1, 0x1.72ba46065af16p-10},
        {"acos", -0x1.ffffde7210be9p-1, 0x1.91f15dfb82062p+1},
        {"sinDeg", 0x1.4p+3, 0x1.63a1a7e0b738ap-3},
        {"sinDeg", -0x1.67fdf3b645a1dp+5, -0x1.6a08484bb5f49p-1},
        {"sinDeg", 0x1.0f0cf064dd592p+73, -0x1.f838b8c811c17p-1},
        {"sinDeg", 0x1.e240c9fbe76c9p+16, -0x1.9393c3aa77f72p-2},
        {"sinDeg", 0x1p-1000, 0x1.1df46a2529d39p-1006},
        {"sinDeg", 0x0.0000000006p-1022, 0x0.00000000001adp-1022},
        {"cosDeg", 0x1.4p+3, 0x1.f838b8c811c17p-1},
        {"cosDeg", 0x1.67ffe5c91d14ep+6, 0x1.d4821ce92d6c3p-20},
        {"cosDeg", -0x1.0f0cf064dd592p+73, 0x1.63a1a7e0b738ap-3},
        {"cosDeg", 0x1p-1000, 0x1p+0},
        {"tanDeg", 0x1.4p+3, 0x1.691e1ebc5cbbcp-3},
        {"tanDeg", 0x1.679999999999ap+6, 0x1.1e7a85f79a0cdp+9},
        {"tanDeg", -0x1.0a66666666666p+5, -0x1.5052361766d1p-1},
        {"tanDeg", 0x1.0f0cf064dd592p+73, -0x1.6af648056a136p+2},
        {"atanDeg", 0x1.3333333333333p-2, 0x1.0b301ab8ceb4fp+4},
        {"atanDeg", -0x1.2a05f2p+33, -0x1.67ffffff9d911p+6},
        {"atanDeg", 0x1p-1020, 0x1.ca5dc1a63c1f8p-1015},
        {"atanDeg", 0x1.ep+2, 0x1.499f15cf0c774p+6},
        {"asinDeg", 0x1.3333333333333p-2, 0x1.175257a72ef0fp+4},
        {"asinDeg", -0x1.fff2e48e8a71ep-1, -0x1.64c242f6264bfp+6},
        {"asinDeg", 0x1p-1000, 0x1.ca5dc1a63c1f8p-995},
        {"acosDeg", 0x1.3333333333333p-2, 0x1.222b6a163443cp+6},
        {"acosDeg", -0x1.fff2e48e8a71ep-1, 0x1.6661217b1326p+7},
    };
    // A single last bit is enough to fail. For instance sin(1.5 * 2^-26) is less than its argument
    // by x^3 / 6 = 0.5625 * 2^-78, a little over half of the last place, 2^-78, so the table
    // expects the double just below x and not x itself.
    for (const Case& c : cases)
        EXPECT_SAME_BITS(unary(c.function)(c.x), c.expected) << c.function << "(" << hex(c.x) << ")";

    struct Case2 {
        const char* function;
        double y, x;
        double expected;
    };
    // Ratios near 1, beyond 2^60 either way, subnormal angles, every quadrant.
    const Case2 cases2[] = {
        {"atan2", 0x1p+0, 0x1p+1, 0x1.dac670561bb4fp-2},
        {"atan2", -0x1.8p+1, -0x1p+2, -0x1.3fc176b7a856p+1},
        {"atan2", 0x1.87e92154ef7acp-665, 0x1.249ad2594c37dp+332, 0x1.56e1fc2f8f359p-997},
        {"atan2", 0x1.4p+2, -0x1.56e1fc2f8f359p-997, 0x1.921fb54442d18p+0},
        {"atan2", -0x1.7e43c8800759cp+996, 0x1p+1, -0x1.921fb54442d18p+0},
        {"atan2", 0x0.000000000001p-1022, -0x1.8p+1, 0x1.921fb54442d18p+1},
        {"atan2Deg", 0x1p+0, 0x1p+1, 0x1.a90a731a61dc4p+4},
        {"atan2Deg", -0x1.8p+1, -0x1p+2, -0x1.1e429cc698771p+7},
        {"atan2Deg", 0x0.012688b70e62bp-1022, 0x1p+0, 0x0.41eb8ebed213bp-1022},
        {"atan2Deg", 0x1p+0, -0x1.5af1d78b58c4p+66, 0x1.68p+7},
        {"atan2Deg", -0x1p+1, 0x1p-1, -0x1.2fdae2fe0a3fap+6},
    };
    for (const Case2& c : cases2) {
        // A name other than "atan2" means atan2Deg here; unlike unary(), this choice reports no
        // misspelled name.
        const Binary f = std::string(c.function) == "atan2" ? trig::atan2 : trig::atan2Deg;
        EXPECT_SAME_BITS(f(c.y, c.x), c.expected) << c.function << "(" << hex(c.y) << ", " << hex(c.x) << ")";
    }
}

// ---------------------------------------------------------------------------
// Exact values.

TEST(ExactTrig, DegreesAreExactWhereTheValueIsADouble) {
    struct Case {
        const char* function;
        double x;
        double expected;
    };
    // The signs of zeros and poles are part of what is expected. sinDeg and tanDeg are odd, so
    // -180 gives -0.0, while cosDeg gives +0.0 at 90, -90 and 270 alike. tanDeg is +inf at 90 and
    // -inf at 270, and 450 = 360 + 90 is +inf again. Large angles must be reduced without
    // rounding: 45 * 2^60 is 360 * 2^57, a whole number of turns, so its sine is 0 and its cosine
    // 1.
    const Case cases[] = {
        {"sinDeg", 0.0, 0.0},       {"sinDeg", 30.0, 0.5},      {"sinDeg", 90.0, 1.0},      {"sinDeg", 150.0, 0.5},
        {"sinDeg", 180.0, 0.0},     {"sinDeg", -180.0, -0.0},   {"sinDeg", 210.0, -0.5},    {"sinDeg", 270.0, -1.0},
        {"sinDeg", 360.0, 0.0},     {"sinDeg", -30.0, -0.5},    {"sinDeg", -90.0, -1.0},    {"sinDeg", 540.0, 0.0},
        {"sinDeg", 30.0 + 360.0 * 0x1p40, 0.5},                 {"sinDeg", 45.0 * 0x1p60, 0.0},
        {"sinDeg", 1e300, 0.0},     {"cosDeg", 1e300, 1.0},  // 1e300 is a whole number of turns
        {"cosDeg", 0.0, 1.0},       {"cosDeg", 60.0, 0.5},      {"cosDeg", 90.0, 0.0},      {"cosDeg", -90.0, 0.0},
        {"cosDeg", 120.0, -0.5},    {"cosDeg", 180.0, -1.0},    {"cosDeg", 240.0, -0.5},    {"cosDeg", 270.0, 0.0},
        {"cosDeg", 300.0, 0.5},     {"cosDeg", -60.0, 0.5},     {"cosDeg", 45.0 * 0x1p60, 1.0},
        {"tanDeg", 0.0, 0.0},       {"tanDeg", 45.0, 1.0},      {"tanDeg", -45.0, -1.0},    {"tanDeg", 135.0, -1.0},
        {"tanDeg", 225.0, 1.0},     {"tanDeg", 90.0, kInf},     {"tanDeg", -90.0, -kInf},   {"tanDeg", 270.0, -kInf},
        {"tanDeg", -270.0, kInf},   {"tanDeg", 450.0, kInf},    {"tanDeg", 180.0, 0.0},     {"tanDeg", -180.0, -0.0},
        {"atanDeg", 1.0, 45.0},     {"atanDeg", -1.0, -45.0},   {"atanDeg", kInf, 90.0},    {"atanDeg", -kInf, -90.0},
        {"atanDeg", 0x1p80, 90.0},  {"atanDeg", 0.0, 0.0},
        {"asinDeg", 0.5, 30.0},     {"asinDeg", -0.5, -30.0},   {"asinDeg", 1.0, 90.0},     {"asinDeg", -1.0, -90.0},
        {"acosDeg", 0.5, 60.0},     {"acosDeg", -0.5, 120.0},   {"acosDeg", 1.0, 0.0},      {"acosDeg", -1.0, 180.0},
        {"acosDeg", 0.0, 90.0},     {"acosDeg", -0.0, 90.0},
        {"sin", 0.0, 0.0},          {"cos", 0.0, 1.0},          {"atan", 0.0, 0.0},         {"acos", 1.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_SAME_BITS(unary(c.function)(c.x), c.expected) << c.function << "(" << hex(c.x) << ")";

    struct Case2 {
        double y, x;
        double expected;
    };
    // atan2Deg gives directions above -180 and up to 180, so straight back is 180 whatever the
    // sign of y, even for y = -0.0. Both zeros negative also count as straight back.
    const Case2 cases2[] = {
        {1.0, 1.0, 45.0},   {1.0, -1.0, 135.0},  {-1.0, -1.0, -135.0}, {-1.0, 1.0, -45.0}, {0.0, -1.0, 180.0},
        {-0.0, -1.0, 180.0}, {-0.0, -0.0, 180.0}, {1.0, 0.0, 90.0},     {-1.0, 0.0, -90.0}, {3.0, 3.0, 45.0},
        {-1e-300, -1.0, 180.0},  // rounds to -180, the same direction
    };
    for (const Case2& c : cases2)
        EXPECT_SAME_BITS(trig::atan2Deg(c.y, c.x), c.expected) << "atan2Deg(" << c.y << ", " << c.x << ")";
}

TEST(ExactTrig, DegreesAreCorrectlyRoundedAtTheOtherWholeAngles) {
    struct Case {
        const char* function;
        double x;
        // Example: cosDeg(150) is -sqrt(3)/2, written as n = 3, d = 4 and negative = true. The
        // values are irrational, so no expected double could be exact; the check asks for the
        // nearest one instead.
        unsigned n, d;  // the value is sqrt(n / d)
        bool negative;
    };
    const Case cases[] = {
        {"sinDeg", 45.0, 1, 2, false},   {"cosDeg", 45.0, 1, 2, false},   {"sinDeg", 135.0, 1, 2, false},
        {"cosDeg", 135.0, 1, 2, true},   {"sinDeg", -45.0, 1, 2, true},   {"cosDeg", 315.0, 1, 2, false},
        {"sinDeg", 60.0, 3, 4, false},   {"cosDeg", 30.0, 3, 4, false},   {"sinDeg", 120.0, 3, 4, false},
        {"cosDeg", 150.0, 3, 4, true},   {"sinDeg", 300.0, 3, 4, true},   {"cosDeg", -30.0, 3, 4, false},
        {"tanDeg", 60.0, 3, 1, false},   {"tanDeg", 30.0, 1, 3, false},   {"tanDeg", 120.0, 3, 1, true},
        {"tanDeg", 150.0, 1, 3, true},   {"tanDeg", 240.0, 3, 1, false},  {"tanDeg", -30.0, 1, 3, true},
    };
    for (const Case& c : cases) {
        const double v = unary(c.function)(c.x);
        // The sign is checked apart, because isRoundedSqrt works on positive values and would
        // reject a negative v through the cast to an unsigned M.
        EXPECT_EQ(std::signbit(v), c.negative) << c.function << "(" << c.x << ")";
        EXPECT_TRUE(isRoundedSqrt(std::fabs(v), c.n, c.d))
            << c.function << "(" << c.x << ") = " << hex(v) << " is not sqrt(" << c.n << "/" << c.d << ") rounded";
    }
}

// ---------------------------------------------------------------------------
// Identities that the exact reductions promise, bit for bit.

TEST(ExactTrig, OddAndEvenExactly) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Magnitudes run from 2^-40 to the top of the double range, so the symmetry is tried on
    // arguments that need no reduction and on those of huge size.
    std::uniform_int_distribution<int> exponent(-40, 1023);
    const char* odd[] = {"sin", "tan", "atan", "asin", "sinDeg", "tanDeg", "atanDeg", "asinDeg"};
    const char* even[] = {"cos", "cosDeg"};
    for (int i = 0; i < 20000; ++i) {
        const double wide = std::ldexp(1.0 + unit(gen), exponent(gen));
        const double narrow = unit(gen);  // for asin and asinDeg
        for (const char* name : odd) {
            const std::string n = name;
            // The prefix test catches asin and asinDeg, which are NaN beyond 1 and so need the
            // draw from 0 to 1. "atan" does not start with "asin", so atan and atanDeg take the
            // wide argument like the others.
            const double x = n.rfind("asin", 0) == 0 ? narrow : wide;
            ASSERT_EQ(bitsOf(unary(n)(-x)), bitsOf(-unary(n)(x))) << name << "(" << hex(x) << ")";
        }
        for (const char* name : even) ASSERT_EQ(bitsOf(unary(name)(-wide)), bitsOf(unary(name)(wide))) << name;
        // Shifting y's exponent by -500 puts y between about 2^-540 and 2^524 while x runs from
        // 2^-40 up to 2^1024, so y / x is often extremely small and sometimes extremely large. x
        // changes sign with i, which brings in both the right and the left half plane.
        const double y = std::ldexp(1.0 + unit(gen), exponent(gen) - 500), x = (i & 1 ? -1 : 1) * wide;
        ASSERT_EQ(bitsOf(trig::atan2(-y, x)), bitsOf(-trig::atan2(y, x))) << hex(y) << ", " << hex(x);
        const double d = trig::atan2Deg(y, x);
        // 180 has no mirror image: -180 is given as 180 too, so negating y leaves the result as it
        // is. This comes up often, since with x negative and y far smaller the angle rounds to
        // 180.
        if (d != 180.0) {
            ASSERT_EQ(bitsOf(trig::atan2Deg(-y, x)), bitsOf(-d)) << hex(y) << ", " << hex(x);
        }
    }
}

TEST(ExactTrig, DegreesRepeatAndReflectExactly) {
    // Angles of 20 bits after the point, so that every sum below is exact.
    std::mt19937_64 gen(12);
    // The draw excludes 0 and 360 themselves, so x lies strictly between them in steps of 2^-20.
    std::uniform_int_distribution<std::int64_t> steps(1, 360 * (std::int64_t{1} << 20) - 1);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::ldexp(static_cast<double>(steps(gen)), -20);
        const double s = trig::sinDeg(x), c = trig::cosDeg(x), t = trig::tanDeg(x);
        // The largest sum, 360 + 360000, is below 2^19; with 20 bits after the point it needs at
        // most 39 of a double's 53 bits. The negative counts of turns carry x below zero, so the
        // repetition is checked across the sign as well.
        for (const double turns : {1.0, 2.0, -1.0, -3.0, 1000.0}) {
            ASSERT_EQ(bitsOf(trig::sinDeg(x + 360.0 * turns)), bitsOf(s)) << x << " + " << turns << " turns";
            ASSERT_EQ(bitsOf(trig::cosDeg(x + 360.0 * turns)), bitsOf(c)) << x << " + " << turns << " turns";
        }
        // Example with x = 30: the sines of 150 and 30, the cosine of 60 and the sine of 30, the
        // sine of 120 and the cosine of 30, and the cosine of 210 and minus the cosine of 30 must
        // agree to the last bit. That holds only if both sides reduce to the same rest.
        ASSERT_EQ(bitsOf(trig::sinDeg(180.0 - x)), bitsOf(s)) << x;
        ASSERT_EQ(bitsOf(trig::cosDeg(90.0 - x)), bitsOf(s)) << x;
        ASSERT_EQ(bitsOf(trig::sinDeg(x + 90.0)), bitsOf(c)) << x;
        ASSERT_EQ(bitsOf(trig::cosDeg(x + 180.0)), bitsOf(-c)) << x;
        // tanDeg repeats after half a turn except at its poles, where the sign changes: 90 gives
        // +inf but 270 gives -inf. Multiples of 90 are therefore passed over.
        if (std::fmod(x, 90.0) != 0.0) {
            ASSERT_EQ(bitsOf(trig::tanDeg(x + 180.0)), bitsOf(t)) << x;
        }
    }
}

// ---------------------------------------------------------------------------
// Special values.

TEST(ExactTrig, SpecialValuesFollowC) {
    for (const Named& n : kUnary) {
        EXPECT_TRUE(std::isnan(n.f(kNaN))) << n.name;
        EXPECT_TRUE(std::isnan(n.f(-kNaN))) << n.name;
    }
    // An infinite angle has no direction, so there is no value to return but NaN.
    for (const char* name : {"sin", "cos", "tan", "sinDeg", "cosDeg", "tanDeg"}) {
        EXPECT_TRUE(std::isnan(unary(name)(kInf))) << name;
        EXPECT_TRUE(std::isnan(unary(name)(-kInf))) << name;
    }
    // The first two arguments are the doubles next to 1 and -1 on the outside, at a distance of
    // 2^-52, so the domain has to end exactly at 1.
    for (const char* name : {"asin", "acos", "asinDeg", "acosDeg"})
        for (const double x : {1.0000000000000002, -1.0000000000000002, 2.0, -kInf, kInf})
            EXPECT_TRUE(std::isnan(unary(name)(x))) << name << "(" << x << ")";
    // Zeros keep their sign where the function is odd; tiny values are their own sine.
    for (const char* name : {"sin", "tan", "atan", "asin", "sinDeg", "tanDeg", "atanDeg", "asinDeg"}) {
        EXPECT_EQ(bitsOf(unary(name)(0.0)), bitsOf(0.0)) << name;
        EXPECT_EQ(bitsOf(unary(name)(-0.0)), bitsOf(-0.0)) << name;
    }
    // These differ from x by about x^3 / 6 or x^3 / 3. At 2^-30 that is a relative difference near
    // 2^-62, far below half of the last place, so the nearest double is x itself. The degree
    // functions are left out because they scale their argument or result by pi / 180 or its
    // inverse.
    for (const char* name : {"sin", "tan", "atan", "asin"})
        for (const double x : {0x1p-1074, -0x1p-1074, 0x1.8p-1030, 0x1p-30})
            EXPECT_EQ(bitsOf(unary(name)(x)), bitsOf(x)) << name << "(" << hex(x) << ")";
    EXPECT_EQ(trig::cos(-0.0), 1.0);
    EXPECT_EQ(trig::cosDeg(-0.0), 1.0);
    EXPECT_EQ(trig::atan(kInf), kPio2);
    EXPECT_EQ(trig::atan(-kInf), -kPio2);
    EXPECT_EQ(trig::acos(-1.0), kPi);
    EXPECT_EQ(trig::asin(1.0), kPio2);
    EXPECT_EQ(trig::acos(0.0), kPio2);

    // atan2 as C specifies it, and its degrees.
    struct Case {
        double y, x, radians, degrees;
    };
    // Radians and degrees part only on the negative x axis: (-0.0, -2.0) gives -pi but 180, and so
    // does (-2.0, -inf). With two infinities the result is a diagonal, as if both had grown at the
    // same rate.
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0},        {-0.0, 0.0, -0.0, -0.0},        {0.0, -0.0, kPi, 180.0},
        {-0.0, -0.0, -kPi, 180.0},   {0.0, -2.0, kPi, 180.0},        {-0.0, -2.0, -kPi, 180.0},
        {0.0, 2.0, 0.0, 0.0},        {-0.0, 2.0, -0.0, -0.0},        {-2.0, 0.0, -kPio2, -90.0},
        {-2.0, -0.0, -kPio2, -90.0}, {2.0, 0.0, kPio2, 90.0},        {2.0, -0.0, kPio2, 90.0},
        {2.0, -kInf, kPi, 180.0},    {-2.0, -kInf, -kPi, 180.0},     {2.0, kInf, 0.0, 0.0},
        {-2.0, kInf, -0.0, -0.0},    {kInf, 2.0, kPio2, 90.0},       {-kInf, -2.0, -kPio2, -90.0},
        {kInf, -kInf, k3Pio4, 135.0}, {-kInf, -kInf, -k3Pio4, -135.0}, {kInf, kInf, kPio4, 45.0},
        {-kInf, kInf, -kPio4, -45.0},
    };
    for (const Case& c : cases) {
        EXPECT_SAME_BITS(trig::atan2(c.y, c.x), c.radians) << "atan2(" << c.y << ", " << c.x << ")";
        EXPECT_SAME_BITS(trig::atan2Deg(c.y, c.x), c.degrees) << "atan2Deg(" << c.y << ", " << c.x << ")";
    }
    // NaN is tried in either place, beside an ordinary number, a zero, an infinity and another
    // NaN; none of these may hide it.
    for (const double v : {kNaN, 1.0, kInf, 0.0}) {
        EXPECT_TRUE(std::isnan(trig::atan2(kNaN, v)));
        EXPECT_TRUE(std::isnan(trig::atan2(v, kNaN)));
        EXPECT_TRUE(std::isnan(trig::atan2Deg(kNaN, v)));
        EXPECT_TRUE(std::isnan(trig::atan2Deg(v, kNaN)));
    }
}

// ---------------------------------------------------------------------------
// Monotonic where the function is: dense runs of neighbouring doubles across
// the joins of the reductions (where one formula hands over to another).

TEST(ExactTrig, MonotonicAcrossTheJoins) {
    struct Case {
        const char* function;
        double at;
        int direction;  // +1 rising, -1 falling
    };
    const double sqrtHalf = std::sqrt(0.5);
    std::vector<Case> cases = {
        {"sin", kPio4, 1},        {"sin", 3 * kPio4, -1},  {"sin", 0x1p-27, 1},     {"sin", 5 * kPio4, -1},
        {"cos", kPio4, -1},       {"cos", 3 * kPio4, -1},  {"cos", kPio2, -1},      {"cos", 0x1p-27, -1},
        {"cos", 0x1.6c6cbc45dc8dep+5, -1},  // the double nearest to a multiple of pi/2 below 2^19
        {"tan", kPio4, 1},        {"tan", 3 * kPio4, 1},   {"tan", 0x1p-27, 1},
        {"atan", 1.0, 1},         {"atan", 0x1p-27, 1},    {"atan", 0x1p60, 1},     {"atan", 0x1p-500, 1},
        {"asin", sqrtHalf, 1},    {"asin", 0x1p-27, 1},    {"asin", 0.5, 1},
        {"acos", sqrtHalf, -1},   {"acos", 0.5, -1},       {"acos", 0x1p-27, -1},
        {"sinDeg", 45.0, 1},      {"sinDeg", 135.0, -1},   {"sinDeg", 360.0, 1},    {"sinDeg", 0x1p-900, 1},
        {"sinDeg", 225.0, -1},    {"sinDeg", 315.0, 1},
        {"cosDeg", 45.0, -1},     {"cosDeg", 90.0, -1},    {"cosDeg", 135.0, -1},   {"cosDeg", 270.0, 1},
        {"tanDeg", 45.0, 1},      {"tanDeg", 135.0, 1},    {"tanDeg", 0x1p-900, 1},
        {"atanDeg", 1.0, 1},      {"atanDeg", 0x1p60, 1},  {"atanDeg", 0x1p-500, 1},
        {"asinDeg", sqrtHalf, 1}, {"acosDeg", sqrtHalf, -1},
    };
    // atan's sixteenths hand over halfway between them, for u and for 1/u.
    for (int j = 0; j < 16; ++j) {
        // Halfway between j/16 and (j + 1)/16 is (2j + 1)/32: for j = 3, 7/32 lies between 3/16
        // and 4/16. The next case takes the reciprocal, 32/7.
        cases.push_back({"atan", (2 * j + 1) / 32.0, 1});
        cases.push_back({"atan", 32.0 / (2 * j + 1), 1});
        cases.push_back({"atanDeg", (2 * j + 1) / 32.0, 1});
        const double u = (2 * j + 1) / 32.0;  // asin's ratio x / sqrt(1 - x^2) there
        // With x = u / sqrt(1 + u^2), 1 - x^2 is 1 / (1 + u^2), so x / sqrt(1 - x^2) comes back to
        // u. Rounding may move x by a few last places, which the run of 4000 doubles on each side
        // easily covers.
        cases.push_back({"asin", u / std::sqrt(1 + u * u), 1});
        cases.push_back({"acos", u / std::sqrt(1 + u * u), -1});
    }
    for (const Case& c : cases) {
        const Unary f = unary(c.function);
        const std::vector<double> xs = neighbours(c.at, 4000);
        // 8001 doubles give 8000 neighbouring pairs. Equal results are allowed, since two
        // neighbouring arguments often round to the same value; a NaN on either side fails, as no
        // comparison with it is true.
        for (std::size_t i = 1; i < xs.size(); ++i) {
            const double a = f(xs[i - 1]), b = f(xs[i]);
            ASSERT_TRUE(c.direction > 0 ? a <= b : a >= b)
                << c.function << " turns between " << hex(xs[i - 1]) << " (" << hex(a) << ") and " << hex(xs[i]) << " ("
                << hex(b) << ")";
        }
    }
    // Just below pi/2 and 90 degrees tan rises to the pole; near 1 asin and acos
    // reach their ends.
    const struct {
        const char* function;
        double from;
        int direction;
    } ends[] = {{"tan", kPio2, 1}, {"tanDeg", 90.0, 1}, {"asin", 1.0, 1}, {"acos", 1.0, -1}, {"asinDeg", 1.0, 1},
                {"acosDeg", 1.0, -1}};
    for (const auto& e : ends) {
        const Unary f = unary(e.function);
        // The walk starts at the end itself and only goes down, as asin and acos are NaN above 1
        // and the tangent changes sign past its pole. tanDeg(90) is +inf, so the first finite
        // value is below it. The double kPio2 is slightly less than pi/2, so tan is still positive
        // and finite there.
        double x = e.from, previous = f(x);
        for (int i = 0; i < 8000; ++i) {
            x = std::nextafter(x, -kInf);
            const double v = f(x);
            // direction is meant for growing x, but x shrinks here, so the comparisons are the
            // reverse of those above: a rising function may not exceed its previous value.
            ASSERT_TRUE(e.direction > 0 ? v <= previous : v >= previous) << e.function << " at " << hex(x);
            previous = v;
        }
    }
    // atan2 along y at x = 1 (through the diagonal) and x = -1.
    for (const double x : {1.0, -1.0}) {
        const std::vector<double> ys = neighbours(1.0, 4000);
        for (std::size_t i = 1; i < ys.size(); ++i) {
            // At x = 1 the angle passes through 45 degrees and grows with y; at x = -1 it passes
            // through 135 degrees and falls as y grows. Both times |y| = |x| at the middle of the
            // run.
            ASSERT_TRUE(x > 0 ? trig::atan2(ys[i - 1], x) <= trig::atan2(ys[i], x)
                              : trig::atan2(ys[i - 1], x) >= trig::atan2(ys[i], x))
                << hex(ys[i]) << ", " << x;
            ASSERT_TRUE(x > 0 ? trig::atan2Deg(ys[i - 1], x) <= trig::atan2Deg(ys[i], x)
                              : trig::atan2Deg(ys[i - 1], x) >= trig::atan2Deg(ys[i], x))
                << hex(ys[i]) << ", " << x;
        }
    }
}

// ---------------------------------------------------------------------------
// Accuracy against glibc's long double functions (64-bit significands, so
// their own error is far below a double's last bit), on x86-64 Linux only.

#if defined(__GLIBC__) && defined(__x86_64__)

namespace {

using Long = long double;
const Long kPiL = 3.141592653589793238462643383279502884L;

using velstra2::test::ulpError;

// Degrees reduced exactly to a quarter turn and a rest in [-45, 45].
struct QuarterTurns {
    int quadrant;
    Long radians;
};
QuarterTurns quarterTurns(double x) {
    // fmodl is exact, and taking the magnitude first leaves the sign to the callers: the sine and
    // tangent put it back, the cosine doesn't need it.
    const Long d = fmodl(fabsl(static_cast<Long>(x)), 360.0L);
    // Rounds to the nearest quarter turn. For 200 degrees, 200/90 + 0.5 = 2.72 gives k = 2 and a
    // rest of 20. For 350, k = 4 and the rest is -10; the mask with 3 then makes the quadrant 0.
    const Long k = floorl(d / 90.0L + 0.5L);
    return {static_cast<int>(k) & 3, (d - 90.0L * k) * kPiL / 180.0L};
}
Long refSinDeg(double x) {
    const QuarterTurns q = quarterTurns(x);
    // The quadrants 0 to 3 give sin, cos, -sin and -cos of the rest: the low bit picks the
    // function, the next one the sign. 200 degrees is quadrant 2 with rest 20, so the result is
    // -sin(20 degrees).
    const Long v = (q.quadrant & 1) ? cosl(q.radians) : sinl(q.radians);
    return ((q.quadrant & 2) ? -v : v) * (x < 0 ? -1 : 1);
}
Long refCosDeg(double x) {
    const QuarterTurns q = quarterTurns(x);
    // The quadrants 0 to 3 give cos, -sin, -cos and sin of the rest. 120 degrees is quadrant 1
    // with rest 30, so the result is -sin(30 degrees) = -0.5.
    const Long v = (q.quadrant & 1) ? -sinl(q.radians) : cosl(q.radians);
    return (q.quadrant & 2) ? -v : v;
}
Long refTanDeg(double x) {
    const QuarterTurns q = quarterTurns(x);
    const Long pole = (q.quadrant & 2) ? -kInf : kInf;  // +inf at 90 degrees, as it is approached from below
    // In the odd quadrants the tangent is -1/tan of the rest. A rest of exactly zero there is a
    // pole and is answered apart, because the division would take the sign of its infinity from
    // the zero and not from the quadrant.
    const Long v = (q.quadrant & 1) ? (q.radians == 0 ? pole : -1.0L / tanl(q.radians)) : tanl(q.radians);
    return v * (x < 0 ? -1 : 1);
}

// Where to draw arguments from.
struct Range {
    enum Kind { kUniform, kLog, kNearOne } kind;
    double lo, hi;  // the interval, or the range of binary exponents
};

double draw(const Range& r, std::mt19937_64& gen) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Drawn for every kind, though kUniform has its sign from the interval and doesn't use it.
    const double sign = unit(gen) < 0.5 ? -1.0 : 1.0;
    switch (r.kind) {
        case Range::kUniform: return r.lo + (r.hi - r.lo) * unit(gen);
        // The exponent is a whole number from lo to hi - 1, so every binade is about equally
        // likely. A range of -1074 to 1024 thus reaches from the least subnormal to the largest
        // binade without overflowing.
        case Range::kLog: return sign * std::ldexp(1.0 + unit(gen), static_cast<int>(std::floor(r.lo + (r.hi - r.lo) * unit(gen))));
        case Range::kNearOne:
            // With exponents from -53 to -2, as the callers' -53 to -1 gives, the distance from 1
            // runs from about 2^-53 up to 1/2. This is where asin and acos are steepest, and a
            // uniform draw would seldom come so close to the end.
            return sign * (1.0 - std::ldexp(1.0 + unit(gen), static_cast<int>(std::floor(r.lo + (r.hi - r.lo) * unit(gen)))));
    }
    return 0.0;
}

struct Worst {
    // at and at2 are the arguments of the largest error, in the order of the call: for atan2 they
    // are y and x.
    double error = 0.0, at = 0.0, at2 = 0.0;
    long over = 0, count = 0;  // how many were not correctly rounded, of how many
    void add(double e, double x, double x2 = 0.0) {
        ++count;
        if (e > 0.5 + 1e-3) ++over;  // the reference's own error is far below 1e-3 of an ulp
        if (e > error) error = e, at = x, at2 = x2;
    }
};

// The bound that every result keeps: within 1 ulp, and nearly always
// correctly rounded.
constexpr double kBound = 0.52;

// Compares f with ref on 100000 draws from each range and on 33 doubles around each hard argument,
// then reports the worst one. A single result over the bound fails the test.
void expectAccurate(const char* name, Unary f, Long (*ref)(double), const std::vector<Range>& ranges,
                    const std::vector<double>& hard = {}) {
    std::mt19937_64 gen(7);
    Worst w;
    for (const Range& r : ranges)
        for (int i = 0; i < 100000; ++i) {
            const double x = draw(r, gen);
            w.add(ulpError(f(x), ref(x)), x);
        }
    for (const double h : hard)
        for (const double x : neighbours(h, 16)) w.add(ulpError(f(x), ref(x)), x);
    testing::Test::RecordProperty(std::string(name) + "_worst_ulp", std::to_string(w.error));
    testing::Test::RecordProperty(std::string(name) + "_not_rounded", std::to_string(w.over) + "/" + std::to_string(w.count));
    // A correctly rounded result is off by up to 0.5 ulp from rounding alone, so 0.52 leaves a
    // function about 0.02 ulp for errors of its own before the final rounding.
    EXPECT_LT(w.error, kBound) << name << " is off by " << w.error << " ulp at " << hex(w.at) << "; " << w.over << " of "
                               << w.count << " not correctly rounded";
}

// Doubles nearest to multiples of pi/2 (found by a search over every
// multiple below 2^19, and the nearest of all doubles), and their multiples
// by powers of two.
const std::vector<double> kNearQuarterTurns = {
    0x1.6c6cbc45dc8dep+5, 0x1.6c6cbc45dc8dep+6, 0x1.6c6cbc45dc8dep+11, 0x1.39c6fd67805a7p+18,
    0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 0x1.67e57cdd4dc54p+15, 0x1.6ac5b262ca1ffp+849,
    0x1.921fb54442d18p+2, 0x1.2d97c7f3321d2p+2, 0x1p19,               0x1.fffffffffffe0p+1023,
};

}  // namespace

TEST(ExactTrigAccuracy, RadiansAgainstLongDouble) {
    const std::vector<Range> angles = {
        {Range::kUniform, -7.0, 7.0}, {Range::kUniform, -600000.0, 600000.0}, {Range::kLog, -30, 1024}};
    // The long double functions take a long double, so a lambda without captures wraps each one to
    // fit the pointer type that takes a double.
    expectAccurate("sin", trig::sin, [](double x) { return sinl(x); }, angles, kNearQuarterTurns);
    expectAccurate("cos", trig::cos, [](double x) { return cosl(x); }, angles, kNearQuarterTurns);
    expectAccurate("tan", trig::tan, [](double x) { return tanl(x); }, angles, kNearQuarterTurns);
    const std::vector<Range> slopes = {{Range::kUniform, -3.0, 3.0}, {Range::kLog, -1074, 1024}};
    expectAccurate("atan", trig::atan, [](double x) { return atanl(x); }, slopes);
    // The logarithmic range stops at exponent -1 and the draws near one subtract from 1, so the
    // arguments stay in the domain of asin and acos.
    const std::vector<Range> ratios = {
        {Range::kUniform, -1.0, 1.0}, {Range::kLog, -1074, 0}, {Range::kNearOne, -53, -1}};
    expectAccurate("asin", trig::asin, [](double x) { return asinl(x); }, ratios);
    expectAccurate("acos", trig::acos, [](double x) { return acosl(x); }, ratios);
}

TEST(ExactTrigAccuracy, DegreesAgainstLongDouble) {
    const std::vector<Range> angles = {{Range::kUniform, -720.0, 720.0}, {Range::kLog, -1074, 1024}};
    // Whole quarter turns and a little: where the rest cancels most.
    std::vector<double> near;
    // 2^-40 is a multiple of the spacing of doubles even at 720, which is 2^-43, so each sum is
    // exact. For k = 6 to 8 in size, the 16 neighbours on either side reach 2^-39 away and so
    // cross the whole quarter turn itself.
    for (int k = -8; k <= 8; ++k) near.push_back(90.0 * k + 0x1p-40);
    expectAccurate("sinDeg", trig::sinDeg, refSinDeg, angles, near);
    expectAccurate("cosDeg", trig::cosDeg, refCosDeg, angles, near);
    expectAccurate("tanDeg", trig::tanDeg, refTanDeg, angles, near);
    expectAccurate("atanDeg", trig::atanDeg, [](double x) { return atanl(x) * 180.0L / kPiL; },
                   {{Range::kUniform, -3.0, 3.0}, {Range::kLog, -1074, 1024}});
    const std::vector<Range> ratios = {
        {Range::kUniform, -1.0, 1.0}, {Range::kLog, -1074, 0}, {Range::kNearOne, -53, -1}};
    expectAccurate("asinDeg", trig::asinDeg, [](double x) { return asinl(x) * 180.0L / kPiL; }, ratios);
    expectAccurate("acosDeg", trig::acosDeg, [](double x) { return acosl(x) * 180.0L / kPiL; }, ratios);
}

TEST(ExactTrigAccuracy, Atan2AgainstLongDouble) {
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    Worst radians, degrees;
    for (int i = 0; i < 200000; ++i) {
        // Half of them near each other in size, half of any sizes at all.
        const bool wide = i & 1;
        // The wide draws take both exponents from the whole range, so the quotient y / x can
        // itself overflow or underflow although the angle is well defined.
        const double y = wide ? std::ldexp(unit(gen), exponent(gen)) : 10 * unit(gen);
        const double x = wide ? std::ldexp(unit(gen), exponent(gen)) : 10 * unit(gen);
        const Long ref = atan2l(y, x);
        radians.add(ulpError(trig::atan2(y, x), ref), y, x);
        const double d = trig::atan2Deg(y, x);
        // Example of the turn added below: if the reference lies just above -180 and the result is
        // 180, they are the same direction but 360 apart as numbers. Adding 360 brings the
        // reference next to 180, and only the true rounding error is counted.
        const Long refDegrees = ref * 180.0L / kPiL;
        // A direction just above -180 that rounds to -180 is given as 180.
        degrees.add(ulpError(d, d == 180.0 && refDegrees < 0 ? refDegrees + 360.0L : refDegrees), y, x);
    }
    RecordProperty("atan2_worst_ulp", std::to_string(radians.error));
    RecordProperty("atan2Deg_worst_ulp", std::to_string(degrees.error));
    EXPECT_LT(radians.error, kBound) << "atan2(" << hex(radians.at) << ", " << hex(radians.at2) << ")";
    EXPECT_LT(degrees.error, kBound) << "atan2Deg(" << hex(degrees.at) << ", " << hex(degrees.at2) << ")";
}

#endif
