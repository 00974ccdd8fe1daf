#include "engine/place/exact_exp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/place/double_double.h"

// Both functions reduce the argument exactly (by a multiple of ln 2, split
// into a head of 32 bits whose multiples by any exponent are exact and a
// tail; or to a mantissa and an exponent), carry the leading terms of the
// series as an unevaluated sum of two doubles (double_double.h), add the
// rest of the series (a hundredth of the result or less) in double, and
// round once at the end: the error is that last rounding's and a hundredth
// of an ulp or so beside it, so nearly every result is the correctly
// rounded one. The series are the Taylor series themselves, carried until
// the next term lies below 2^-60 of the result, their coefficients exact
// quotients rounded once at compile time.

namespace velstra2::exact {
namespace {

using dd::Dd;
using dd::twoProd;
using dd::twoSum;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ln 2 = kLn2Hi + kLn2Lo to about 2^-86: the head has 32 significant bits.
constexpr double kLn2Hi = 0x1.62e42feep-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

// 2^n exactly, for -1022 <= n <= 1023.
inline double pow2(int n) { return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

// exp(r) = 1 + r + r^2 / 2 + r^3 (E0 + E1 r + ...), E_n = 1 / (n + 3)!:
// over |r| <= ln 2 / 2 the term after E11 is below 2^-60.
constexpr double kE[] = {1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040, 1.0 / 40320, 1.0 / 362880,
                         1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800, 1.0 / 87178291200};

// log(1 + f) = 2 atanh(s) with s = f / (2 + f) = 2s + 2s (L0 s^2 + L1 s^4
// + ...), L_n = 1 / (2n + 3). With 1 + f within [sqrt(1/2), sqrt(2)],
// |s| <= 0.1716 and the term after L10 is below 2^-60 of the sum.
constexpr double kL[] = {1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13,
                         1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};

}  // namespace

double exp(double x) noexcept {
    if (std::isnan(x)) return x;
    // Beyond these exp(x) rounds to inf, or below half the least subnormal.
    if (x > 0x1.62e42fefa39efp+9) return kInfinity;
    if (x < -0x1.74910d52d3051p+9) return 0;
    if (std::abs(x) < 0x1p-54) return 1 + x;  // the series past 1 + x lies below a quarter of an ulp
    // x = k ln 2 + r, |r| <= ln 2 / 2 or a little more (k may be off by one).
    int k = 0;
    Dd r{x, 0};
    if (std::abs(x) > 0.5 * kLn2Hi) {
        k = static_cast<int>(x * kInvLn2 + (x < 0 ? -0.5 : 0.5));
        const double hi = x - k * kLn2Hi;  // exact: k * kLn2Hi has at most 43 bits, and x is near it
        r = twoSum(hi, -(k * kLn2Lo));
    }
    double poly = kE[11];
    for (int i = 10; i >= 0; --i) poly = kE[i] + r.hi * poly;
    const Dd square = twoProd(r.hi, r.hi);
    const double rest = r.hi * square.hi * poly;
    // 1 + r + r^2 / 2 as two doubles, and everything smaller added to the low one.
    const Dd a = twoSum(1, r.hi);
    const Dd b = twoSum(a.hi, 0.5 * square.hi);
    const double y = b.hi + (((b.lo + a.lo) + (r.lo + r.hi * r.lo + 0.5 * square.lo)) + rest);
    if (k > 1023) return y * 2 * pow2(1023);
    if (k >= -1022) return y * pow2(k);
    return (y * pow2(k + 1000)) * pow2(-1000);  // subnormal: scaled exactly, then rounded by the last product
}

double log(double x) noexcept {
    if (std::isnan(x) || x == kInfinity) return x;
    if (x == 0) return -kInfinity;
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    int k = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal: made normal exactly
        x *= 0x1p54;
        k = -54;
    }
    const auto bits = std::bit_cast<std::uint64_t>(x);
    k += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    // x = 2^k m, m within [sqrt(1/2), sqrt(2)].
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | (std::uint64_t{1023} << 52));
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        ++k;
    }
    const double f = m - 1;  // exact
    if (f == 0) return k * kLn2Hi + k * kLn2Lo;
    // s = f / (2 + f) as two doubles: the quotient and what it leaves.
    const Dd d = twoSum(2, f);
    const double q = f / d.hi;
    const Dd p = twoProd(q, d.hi);
    const double sLow = (((f - p.hi) - p.lo) - q * d.lo) / d.hi;
    const double z = q * q;
    double poly = kL[10];
    for (int i = 9; i >= 0; --i) poly = kL[i] + z * poly;
    const double rest = 2 * q * (z * poly);
    // k ln 2 + 2s as two doubles, and everything smaller added to the low one.
    const Dd a = twoSum(k * kLn2Hi, 2 * q);
    return a.hi + ((a.lo + (2 * sLow + k * kLn2Lo)) + rest);
}

}  // namespace velstra2::exact
