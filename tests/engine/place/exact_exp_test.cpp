#include "engine/place/exact_exp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ulp_error.h"

namespace exact = velstra2::exact;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string hex(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

TEST(ExactExp, SpecialValuesAndEnds) {
    EXPECT_EQ(exact::exp(0.0), 1.0);
    EXPECT_EQ(exact::exp(-0.0), 1.0);
    EXPECT_EQ(exact::exp(-kInf), 0.0);
    EXPECT_EQ(exact::exp(kInf), kInf);
    EXPECT_TRUE(std::isnan(exact::exp(kNaN)));
    EXPECT_EQ(exact::exp(710.0), kInf);
    EXPECT_EQ(exact::exp(-746.0), 0.0);
    EXPECT_GT(exact::exp(709.78), 1e308);
    EXPECT_LT(exact::exp(709.78), kInf);
    // Through the subnormals: 2^-1074 is the least, 2^-1070 exactly.
    EXPECT_EQ(exact::exp(-1070 * 0.6931471805599453), 0x1p-1070);
    EXPECT_EQ(exact::exp(-745.1), 0x1p-1074);

    EXPECT_EQ(exact::log(1.0), 0.0);
    EXPECT_EQ(exact::log(0.0), -kInf);
    EXPECT_EQ(exact::log(-0.0), -kInf);
    EXPECT_EQ(exact::log(kInf), kInf);
    EXPECT_TRUE(std::isnan(exact::log(-1.0)));
    EXPECT_TRUE(std::isnan(exact::log(-kInf)));
    EXPECT_TRUE(std::isnan(exact::log(kNaN)));
    // ln 2 and the least subnormal's logarithm, correctly rounded.
    EXPECT_EQ(exact::log(2.0), 0x1.62e42fefa39efp-1) << hex(exact::log(2.0));
    EXPECT_EQ(exact::log(0x1p-1074), -0x1.74385446d71c3p+9) << hex(exact::log(0x1p-1074));
}

// Whether f never steps back over the 4000 doubles around `centre`.
void expectRising(const char* name, double (*f)(double), double centre, double floor) {
    double x = centre;
    for (int i = 0; i < 2000; ++i) x = std::nextafter(x, floor);
    double before = f(x);
    for (int i = 0; i < 4000; ++i) {
        x = std::nextafter(x, kInf);
        const double v = f(x);
        ASSERT_LE(before, v) << name << " at " << hex(x);
        before = v;
    }
}

// Each function never steps back over a dense run of neighbouring doubles,
// across the joins of the reduction (half-integer multiples of ln 2 for
// exp, sqrt(2) times powers of two for log).
TEST(ExactExp, Monotonic) {
    for (const double centre : {0.5 * 0.6931471805599453, 1.5 * 0.6931471805599453, -0.5 * 0.6931471805599453,
                                -8.0, 0x1p-54, 20.5 * 0.6931471805599453})
        expectRising("exp", exact::exp, centre, -kInf);
    for (const double centre : {0x1.6a09e667f3bcdp+0, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp+40, 1.0,
                                0x1p-1022, 0x1p-1030})
        expectRising("log", exact::log, centre, 0.0);
}

// Each undoes the other to within a few ulp wherever the result is normal.
TEST(ExactExp, EachUndoesTheOther) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> wide(-700.0, 700.0);
    for (int i = 0; i < 100000; ++i) {
        const double x = wide(gen);
        const double back = exact::log(exact::exp(x));
        // exp's 1 ulp becomes an absolute error of 2^-53 in log.
        EXPECT_NEAR(back, x, 4 * std::abs(x) * 0x1p-53 + 0x1p-52) << hex(x);
    }
}

// ---------------------------------------------------------------------------
// Accuracy against glibc's long double functions (64-bit significands, so
// their own error is far below a double's last bit), on x86-64 Linux only.

#if defined(__GLIBC__) && defined(__x86_64__)

using Long = long double;

using velstra2::test::ulpError;

struct Worst {
    double error = 0, at = 0;
    long over = 0, count = 0;  // not correctly rounded, of how many
    void add(double e, double x) {
        ++count;
        if (e > 0.5 + 1e-3) ++over;
        if (e > error) error = e, at = x;
    }
};

TEST(ExactExp, WithinOneUlp) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Worst e, l;
    const auto expAt = [&](double x) { e.add(ulpError(exact::exp(x), expl(static_cast<Long>(x))), x); };
    const auto logAt = [&](double x) { l.add(ulpError(exact::log(x), logl(static_cast<Long>(x))), x); };
    for (int i = 0; i < 200000; ++i) {
        expAt(-745 + 1454 * unit(gen));                    // the whole range
        expAt(-70 * unit(gen));                           // where the counts of clumps are worked out
        expAt(std::ldexp(unit(gen) - 0.5, -(i % 40)));    // near 0
        logAt(std::ldexp(1 + unit(gen), -1074 + static_cast<int>(unit(gen) * 2098)));  // every exponent
        logAt(unit(gen));                                 // where the Gaussian draws are
        logAt(1 + std::ldexp(unit(gen) - 0.5, -(i % 50)));  // near 1
    }
    RecordProperty("exp_worst_ulp", std::to_string(e.error));
    RecordProperty("log_worst_ulp", std::to_string(l.error));
    RecordProperty("exp_not_rounded", std::to_string(e.over) + "/" + std::to_string(e.count));
    RecordProperty("log_not_rounded", std::to_string(l.over) + "/" + std::to_string(l.count));
    EXPECT_LT(e.error, 1.0) << "exp is off by " << e.error << " ulp at " << hex(e.at);
    EXPECT_LT(l.error, 1.0) << "log is off by " << l.error << " ulp at " << hex(l.at);
    // Nearly always the correctly rounded value.
    EXPECT_LT(e.over, e.count / 100);
    EXPECT_LT(l.over, l.count / 100);
}

#endif

}  // namespace
