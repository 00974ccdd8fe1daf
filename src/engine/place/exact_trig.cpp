#include "engine/place/exact_trig.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/place/double_double.h"
#include "engine/place/wide_math.h"

// Every value is carried as an unevaluated sum hi + lo of two doubles (about
// 106 bits) through the steps where a rounding would show, and rounded once
// at the end. Products are made exact by Dekker's splitting rather than by a
// fused multiply-add, so the same bits come out whether the machine has one
// or not. The constants were computed to 1,600 bits and rounded to nearest.

namespace velstra2::trig {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Exact steps and sums of two doubles (double_double.h), and those built on
// them here.

using dd::Dd;
using dd::fastTwoSum;
using dd::twoProd;
using dd::twoSum;

inline Dd mul(Dd a, Dd b) {
    const Dd p = twoProd(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// n / d, given inverse, 1 / d.hi rounded: q may be off by an ulp, which the
// rest then makes good.
inline Dd div(Dd n, Dd d, double inverse) {
    const double q = n.hi * inverse;
    const Dd p = twoProd(q, d.hi);
    const double rest = (((n.hi - p.hi) - p.lo) + n.lo) - q * d.lo;  // n.hi - p.hi is exact: they are that close
    return {q, rest * inverse};  // lo may reach an ulp or two of hi
}

// a - b for a > b >= 0 with a at least twice b: no digits cancel.
inline Dd minus(Dd a, Dd b) {
    const Dd s = twoSum(a.hi, -b.hi);
    return fastTwoSum(s.hi, (s.lo + a.lo) - b.lo);
}

// 2^n exactly, for -1022 <= n <= 1023.
inline double pow2(int n) { return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52); }

// v * 2^n for normal v of moderate size: exact while the result is normal,
// rounded once where it is subnormal.
double timesPow2(double v, int n) {
    while (n > 1000) v *= pow2(1000), n -= 1000;
    while (n < -900) v *= pow2(-900), n += 900;
    return v * pow2(n);
}

// (v.hi + v.lo) * 2^-n rounded once, for v.hi > 0 of moderate size and
// n >= 0: where the result is subnormal, v.hi alone would round first and
// v.lo could then not move it.
double scaledDown(Dd v, int n) {
    const double s = timesPow2(v.hi, -n);
    if (s > 0x1p-1022) return s;
    const double rest = (v.hi - timesPow2(s, n)) + v.lo;  // what the rounding of v.hi left, and v.lo
    const double half = timesPow2(1.0, n - 1075);         // half a subnormal step, scaled up
    if (rest > half) return s + 0x1p-1074;
    if (rest < -half) return s - 0x1p-1074;
    return s;
}

// floor(log2(a)) for finite a > 0, subnormals included.
int exponentOf(double a) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52);
    if (biased != 0) return biased - 1023;
    return -1011 - std::countl_zero(bits);  // subnormal: 2^-1074 times the fraction bits
}

// ---------------------------------------------------------------------------
// Constants.

constexpr Dd kPio2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr Dd kPi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr Dd kPiOver180 = {0x1.1df46a2529d39p-6, 0x1.5c1d8becdd291p-62};
constexpr Dd k180OverPi = {0x1.ca5dc1a63c1f8p+5, -0x1.1e7ab456405f9p-49};
constexpr double kPio4 = 0x1.921fb54442d18p-1;
constexpr double k3Pio4 = 0x1.2d97c7f3321d2p+1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// pi/2 in four parts: the first three of at most 33 bits, so that k times
// each is exact for k < 2^20, and the rest rounded (off by 2^-160).
constexpr double kPio2Part1 = 0x1.921fb544p+0;
constexpr double kPio2Part2 = 0x1.0b4611a6p-34;
constexpr double kPio2Part3 = 0x1.3198a2ep-69;
constexpr double kPio2Part4 = 0x1.b839a252049c1p-104;
constexpr double kPio2Tail1 = 0x1.0b4611a626331p-34;  // pi/2 - part 1, rounded (off by 2^-88)

// Below this the four-part pi/2 reduces exactly enough: the quarter turns
// then number below 2^19, and the nearest any double of the range comes to
// a multiple of pi/2 is 2^-60.5 (at 0x1.6c6cbc45dc8dep+5).
constexpr double kMediumLimit = 0x1p19;

// The bits of 2/pi after the point, most significant first: bit 1 is the
// top bit of the first word. The largest double needs them from bit 970 on,
// and 192 more.
constexpr std::uint64_t kTwoOverPiBits[19] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561, 0xB7246E3A424DD2E0,
    0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484, 0xE99C7026B45F7E41, 0x3991D639835339F4,
    0x9C845F8BBDF9283B, 0x1FF897FFDE05980F, 0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D,
    0x7527BAC7EBE5F17B, 0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB,
};

// atan(j / 16) for j = 1 ... 16.
constexpr Dd kAtanOfSixteenths[16] = {
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60}, {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},  {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57}, {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56}, {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56}, {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},  {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},  {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56}, {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// ---------------------------------------------------------------------------
// Reducing an angle to a quarter turn and a rest of at most about pi/4.

struct Reduced {
    unsigned quadrant;  // x = quadrant * pi/2 + r, modulo 2 pi
    Dd r;
};

// Cody and Waite's reduction, for pi/4 < x < 2^19. Mostly pi/2 in two parts
// is enough: its error, k 2^-86.5, then lies below 2^-66 of the rest. Where
// the rest is smaller than that allows, x lies near a multiple of pi/2, and
// all four parts are taken.
Reduced reduceMedium(double x) {
    const double k = static_cast<double>(static_cast<int>(x * kTwoOverPi + 0.5));
    const unsigned quadrant = static_cast<unsigned>(k) & 3u;
    const double t1 = x - k * kPio2Part1;  // exact: both are multiples of x's last bit, the result no larger than x
    const double w = k * kPio2Tail1;
    const double y = t1 - w;
    if (std::fabs(y) >= k * 0x1p-20) return {quadrant, {y, (t1 - y) - w}};
    const Dd t2 = twoSum(t1, -(k * kPio2Part2));  // the products are exact
    const Dd t3 = twoSum(t2.hi, -(k * kPio2Part3));
    const double rest = (t2.lo + t3.lo) - k * kPio2Part4;
    return {quadrant, fastTwoSum(t3.hi, rest)};
}

// The 64 bits of 2/pi from bit i on (bit 1 is the first after the point,
// those before it are 0); i > -64.
std::uint64_t twoOverPiBitsFrom(int i) {
    const int g = i - 1;
    if (g < 0) return kTwoOverPiBits[0] >> -g;
    const int w = g >> 6, s = g & 63;
    if (s == 0) return kTwoOverPiBits[w];
    return (kTwoOverPiBits[w] << s) | (kTwoOverPiBits[w + 1] >> (64 - s));
}

// Payne and Hanek's reduction, for finite x >= 2^19: x = m 2^e with an
// integer m of 53 bits, and x * 2/pi modulo 4 is m times the 192 bits of
// 2/pi that start where their products stop being multiples of 4. What is
// left out beyond them weighs less than 2^-137 of a quarter turn; the
// nearest any double comes to a multiple of pi/2 is about 2^-61.
Reduced reduceLarge(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int e = static_cast<int>(bits >> 52) - 1075;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int first = e - 1;  // bit first of 2/pi weighs 2 in m * 2^e * 2/pi
    const std::uint64_t w0 = twoOverPiBitsFrom(first), w1 = twoOverPiBitsFrom(first + 64),
                        w2 = twoOverPiBitsFrom(first + 128);

    // m * (w0 w1 w2) modulo 2^192, in units of 2^-190 quarter turns.
    std::uint64_t low = m * w2;
    std::uint64_t mid = m * w1;
    const std::uint64_t midCarry = mulHigh64(m, w2);
    mid += midCarry;
    std::uint64_t top = m * w0 + mulHigh64(m, w1) + (mid < midCarry ? 1 : 0);

    unsigned quadrant = static_cast<unsigned>(top >> 62);
    top &= (std::uint64_t{1} << 62) - 1;
    bool negative = false;
    if (top >> 61) {  // half a quarter or more: the next quarter, less its complement
        quadrant = (quadrant + 1) & 3u;
        negative = true;
        low = ~low;
        mid = ~mid;
        top = ~top & ((std::uint64_t{1} << 62) - 1);
        if (++low == 0 && ++mid == 0) ++top;
    }

    // The fraction f = (top mid low) 2^-190 shifted left until its top bit
    // is set, then taken as hi + lo.
    int shift = 0;
    for (int i = 0; i < 2 && top == 0; ++i) {  // f is at least 2^-62: never more than once
        top = mid, mid = low, low = 0;
        shift += 64;
    }
    const int lz = std::countl_zero(top);
    if (lz != 0) {
        top = (top << lz) | (mid >> (64 - lz));
        mid = (mid << lz) | (low >> (64 - lz));
        shift += lz;
    }
    const double fHi = static_cast<double>(top >> 11) * pow2(-51 - shift);
    const double fLo = static_cast<double>(static_cast<std::int64_t>(((top & 0x7FF) << 52) | (mid >> 12))) *
                       pow2(-114 - shift);
    const Dd p = twoProd(fHi, kPio2.hi);
    Dd r = fastTwoSum(p.hi, p.lo + (fHi * kPio2.lo + fLo * kPio2.hi));
    if (negative) r = {-r.hi, -r.lo};
    return {quadrant, r};
}

// For finite x >= 0.
Reduced reduceRadians(double x) {
    if (x <= kPio4) return {0, {x, 0.0}};
    return x < kMediumLimit ? reduceMedium(x) : reduceLarge(x);
}

// For finite x >= 0: the quadrant and the rest in degrees, in [-45, 45).
// Every step is exact.
struct ReducedDegrees {
    unsigned quadrant;
    double r;
};

ReducedDegrees reduceDegrees(double x) {
    const double d = x < 360.0 ? x : std::fmod(x, 360.0);
    int k = static_cast<int>(d * 0x1.6c16c16c16c17p-7 + 0.5);  // d / 90 to the nearest: any near one will do
    double r = d - 90.0 * k;  // exact: a multiple of d's last bit, no larger than d
    if (r >= 45.0) {
        r -= 90.0;
        ++k;
    } else if (r < -45.0) {
        r += 90.0;
        --k;
    }
    return {static_cast<unsigned>(k) & 3u, r};
}

// r degrees in radians; |r| >= 2^-900, so that no part underflows.
Dd radiansOf(double r) {
    const Dd p = twoProd(r, kPiOver180.hi);
    return fastTwoSum(p.hi, p.lo + r * kPiOver180.lo);
}

// Tiny angles: x > 0 degrees in radians, rounded once, for x < 2^-900
// (whose sine and tangent are the angle itself to far more than double
// precision).
double tinyRadiansOf(double x) { return scaledDown(radiansOf(x * pow2(200)), 200); }

// t radians in degrees, rounded once, for t.hi >= 0.
double degreesOf(Dd t) {
    if (t.hi < 0x1p-900) return scaledDown(mul({t.hi * pow2(200), t.lo * pow2(200)}, k180OverPi), 200);
    return mul(t, k180OverPi).hi;
}

// ---------------------------------------------------------------------------
// sin and cos of a rest |r| <= pi/4 (a little more is fine): Taylor series
// to r^17 and r^18, whose next terms lie below 2^-63 of the value. The
// leading terms (r - r^3/6, and 1 - r^2/2 + r^4/24) are carried in two
// doubles; what follows them is below 1/300 of the value and is summed in
// plain doubles. The powers of r are made exact cheaply from r cut to its
// 13 leading bits, whose square, cube and fourth power fit a double.

// h with its significand cut to the 13 leading bits, toward zero.
inline double top13Bits(double h) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(h) & 0xFFFFFF0000000000);
}

struct Powers {
    double h, lo;  // r = h + lo
    double z;      // h^2, rounded
    double hh, hl;  // h = hh + hl, hh of 13 bits
    double z0, z1;  // h^2 = z0 + z1: z0 = hh^2 exactly, z1 within 2^-53 of its own size
};

inline Powers powersOf(Dd r) {
    const double h = r.hi, hh = top13Bits(h), hl = h - hh;
    const double z0 = hh * hh;
    return {h, r.lo, h * h, hh, hl, z0, hl * (h + hh)};
}

// Estrin's scheme for c0 + c1 z + ... + c6 z^6.
inline double poly7(double z, double c0, double c1, double c2, double c3, double c4, double c5, double c6) {
    const double z2 = z * z, z4 = z2 * z2;
    return ((c0 + c1 * z) + z2 * (c2 + c3 * z)) + z4 * ((c4 + c5 * z) + z2 * c6);
}

inline Dd sinKernel(Dd r) {
    if (std::fabs(r.hi) < 0x1p-200) return r;  // r^3 is far below r's last bit
    const Powers p = powersOf(r);
    // h^3 = c0 + c1, c0 exact; c0 / 6 = q + rho / 6, with rho = c0 - 6 q exact
    // (each subtraction takes away less than half and more than a third).
    const double c0 = p.z0 * p.hh;
    const double c1 = p.hl * ((p.z + p.h * p.hh) + p.z0);
    const double q = c0 * 0x1.5555555555555p-3;
    const double rho = (c0 - 4.0 * q) - 2.0 * q;
    const double thirdLo = (rho + c1) * 0x1.5555555555555p-3;  // h^3 / 6 - q
    const double tail = (p.z * p.h) * (p.z * poly7(p.z, 0x1.1111111111111p-7, -0x1.a01a01a01a01ap-13,
                                                   0x1.71de3a556c734p-19, -0x1.ae64567f544e4p-26,
                                                   0x1.6124613a86d09p-33, -0x1.ae7f3e733b81fp-41,
                                                   0x1.952c77030ad4ap-49));  // h^5 / 120 - h^7 / 5040 ...
    const double fromLo = p.lo * (1.0 - p.z * (0.5 - p.z * 0x1.5555555555555p-5));  // lo cos(h)
    const Dd s = fastTwoSum(p.h, -q);
    return fastTwoSum(s.hi, ((s.lo - thirdLo) + tail) + fromLo);
}

inline Dd cosKernel(Dd r) {
    if (std::fabs(r.hi) < 0x1p-200) return {1.0, 0.0};
    const Powers p = powersOf(r);
    // h^4 = f0 + f1, f0 exact; f0 / 24 = q + rho / 24 as in sinKernel.
    const double f0 = p.z0 * p.z0;
    const double f1 = p.z1 * (2.0 * p.z0 + p.z1);
    const double q = f0 * 0x1.5555555555555p-5;
    const double rho = (f0 - 16.0 * q) - 8.0 * q;
    const double fourthLo = (rho + f1) * 0x1.5555555555555p-5;  // h^4 / 24 - q
    const double tail = ((p.z * p.z) * p.z) * poly7(p.z, -0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16,
                                                    -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29,
                                                    -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45,
                                                    -0x1.6827863b97d97p-53);  // -h^6 / 720 + h^8 / 40320 ...
    const double fromLo = p.lo * (p.h * (1.0 - p.z * 0x1.5555555555555p-3));  // lo sin(h)
    const Dd s = fastTwoSum(1.0, -0.5 * p.z0);
    const Dd t = fastTwoSum(s.hi, q);
    return fastTwoSum(t.hi, ((((s.lo + t.lo) - 0.5 * p.z1) + fourthLo) + tail) - fromLo);
}

double sinOf(unsigned quadrant, Dd r) {
    const double v = (quadrant & 1) ? cosKernel(r).hi : sinKernel(r).hi;
    return (quadrant & 2) ? -v : v;
}

double cosOf(unsigned quadrant, Dd r) {
    const double v = (quadrant & 1) ? sinKernel(r).hi : cosKernel(r).hi;
    return ((quadrant + 1) & 2) ? -v : v;
}

double tanOf(unsigned quadrant, Dd r) {
    const Dd s = sinKernel(r), c = cosKernel(r);
    const Dd t = (quadrant & 1) ? div(c, s, 1.0 / s.hi) : div(s, c, 1.0 / c.hi);
    return (quadrant & 1) ? -(t.hi + t.lo) : t.hi + t.lo;
}

// ---------------------------------------------------------------------------
// Angles from ratios.

// atan(a / b) for 0 <= a <= b (a little more is fine), given inverse, 1 / b.hi
// rounded; or, when complement is set, pi/2 less that. u = a / b moves to
// the nearest sixteenth c, atan(u) = atan(c) + atan(t) with
// t = (a - c b) / (b + c a), and t, at most 1/32, goes into the series to
// t^13, whose next term lies below 2^-70 of it. The products by c, of 5
// bits, are made exact from the 13 leading bits of a and b and the rest:
// one division, as for u itself.
inline Dd atanOfRatio(Dd a, Dd b, double inverse, bool complement) {
    const int j = static_cast<int>(a.hi * inverse * 16.0 + 0.5);
    Dd t, base = {0.0, 0.0};
    if (j == 0) {
        t = div(a, b, inverse);
    } else {
        const double c = j * 0.0625;
        const double ah = top13Bits(a.hi), bh = top13Bits(b.hi);
        // a - c b: a.hi - c bh is exact (within a factor 2 of each other), c (b.hi - bh) too.
        const Dd n = twoSum(a.hi - c * bh, -(c * (b.hi - bh)));
        // b + c a, as exactly: the part from the lower bits of a is no longer small.
        const Dd d = twoSum(b.hi, c * ah);
        const Dd den = fastTwoSum(d.hi, ((d.lo + c * (a.hi - ah)) + b.lo) + c * a.lo);
        t = div({n.hi, n.lo + (a.lo - c * b.lo)}, den, 1.0 / den.hi);
        base = kAtanOfSixteenths[j - 1];
    }
    if (complement) base = minus(kPio2, base);  // beside t's division, not after it
    const double z = t.hi * t.hi, z2 = z * z;
    const double p = ((-0x1.5555555555555p-2 + z * 0x1.999999999999ap-3) +
                      z2 * (-0x1.2492492492492p-3 + z * 0x1.c71c71c71c71cp-4)) +
                     (z2 * z2) * (-0x1.745d1745d1746p-4 + z * 0x1.3b13b13b13b14p-4);
    const double tail = t.hi * (z * p);  // atan(t.hi) - t.hi
    const double tLo = t.lo * (1.0 - z);
    const Dd s = twoSum(base.hi, complement ? -t.hi : t.hi);
    return fastTwoSum(s.hi, (s.lo + base.lo) + (complement ? -(tLo + tail) : tLo + tail));
}

// atan(a / b) in [0, pi/2], for a, b >= 0 not both 0, of moderate size
// (neither above 2^900 nor below 2^-900 unless 0).
inline Dd angleOf(double a, double b) {
    return a <= b ? atanOfRatio({a, 0.0}, {b, 0.0}, 1.0 / b, false) : atanOfRatio({b, 0.0}, {a, 0.0}, 1.0 / a, true);
}

// atan(x) for x >= 0 of moderate size.
inline Dd atanOf(double x) {
    if (x <= 1.0) return atanOfRatio({x, 0.0}, {1.0, 0.0}, 1.0, false);
    return atanOfRatio({1.0, 0.0}, {x, 0.0}, 1.0 / x, true);
}

// sqrt(1 - x^2) for 0 <= x <= 1, and 1 over its high part.
struct Root {
    Dd s;
    double inverse;
};

inline Root cosOfAsin(double x) {
    if (x == 1.0) return {{0.0, 0.0}, kInfinity};
    const Dd p = twoProd(x, x);
    const Dd s = twoSum(1.0, -p.hi);
    const Dd w = fastTwoSum(s.hi, s.lo - p.lo);  // 1 - x^2 exactly
    const double h = std::sqrt(w.hi), inverse = 1.0 / h;
    const Dd hh = twoProd(h, h);
    return {{h, (((w.hi - hh.hi) - hh.lo) + w.lo) * (0.5 * inverse)}, inverse};
}

// asin(x) and acos(x) in [0, pi/2] for 0 <= x <= 1 (x >= 2^-500 for asin),
// as the angle of (sqrt(1 - x^2), x).
inline Dd arcsine(double x) {
    const Root r = cosOfAsin(x);
    return x <= r.s.hi ? atanOfRatio({x, 0.0}, r.s, r.inverse, false) : atanOfRatio(r.s, {x, 0.0}, 1.0 / x, true);
}

inline Dd arccosine(double x) {
    const Root r = cosOfAsin(x);
    return r.s.hi <= x ? atanOfRatio(r.s, {x, 0.0}, 1.0 / x, false) : atanOfRatio({x, 0.0}, r.s, r.inverse, true);
}

// The angle of (x, y) for x, y finite and nonzero, in [0, pi], as atan2 of
// |y| and x; or, when the angle is below 2^-59 and x > 0, `small` is set and
// the angle is small * 2^smallExponent (|y| / |x| to full precision).
struct Angle {
    Dd v;
    bool isSmall;
    Dd small;
    int smallExponent;
};

Angle angleOfPoint(double y, double x) {
    const double a = std::fabs(y), b = std::fabs(x);
    const int ea = exponentOf(a), eb = exponentOf(b);
    Dd v;
    if (ea - eb > 60) {
        v = fastTwoSum(kPio2.hi, kPio2.lo - b / a);
    } else if (eb - ea > 60) {
        if (!std::signbit(x)) {
            const Dd ma = {timesPow2(a, -ea), 0.0}, mb = {timesPow2(b, -eb), 0.0};
            return {{0.0, 0.0}, true, div(ma, mb, 1.0 / mb.hi), ea - eb};
        }
        v = {a / b, 0.0};  // far below pi's last bit
    } else {
        const int scale = -(ea > eb ? ea : eb);
        v = angleOf(timesPow2(a, scale), timesPow2(b, scale));
    }
    if (std::signbit(x)) v = minus(kPi, v);
    return {v, false, {0.0, 0.0}, 0};
}

// sinDeg and tanDeg, odd functions: of(quadrant, rest) for the rest in
// radians, atQuarters at whole quarter turns.
template <double (*of)(unsigned, Dd)>
double oddInDegrees(double x, const double (&atQuarters)[4]) {
    const double ax = std::fabs(x);
    if (!(ax < kInfinity)) return x - x;  // NaN for NaN and for ±inf
    double v;
    if (ax < 0x1p-900) {
        v = tinyRadiansOf(ax);
    } else {
        const ReducedDegrees red = reduceDegrees(ax);
        v = red.r == 0.0 ? atQuarters[red.quadrant] : of(red.quadrant, radiansOf(red.r));
    }
    return std::signbit(x) ? -v : v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Radians.

double sin(double x) noexcept {
    const double ax = std::fabs(x);
    if (!(ax < kInfinity)) return x - x;  // NaN for NaN and for ±inf
    if (ax < 0x1p-27) return x;           // x^3 / 6 is below half of x's last bit
    const Reduced red = reduceRadians(ax);
    const double v = sinOf(red.quadrant, red.r);
    return std::signbit(x) ? -v : v;
}

double cos(double x) noexcept {
    const double ax = std::fabs(x);
    if (!(ax < kInfinity)) return x - x;
    if (ax < 0x1p-27) return 1.0;
    const Reduced red = reduceRadians(ax);
    return cosOf(red.quadrant, red.r);
}

double tan(double x) noexcept {
    const double ax = std::fabs(x);
    if (!(ax < kInfinity)) return x - x;
    if (ax < 0x1p-27) return x;
    const Reduced red = reduceRadians(ax);
    const double v = tanOf(red.quadrant, red.r);
    return std::signbit(x) ? -v : v;
}

double atan(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax != ax) return x + x;
    if (ax < 0x1p-27) return x;                            // x^3 / 3 is below half of x's last bit
    if (ax > 0x1p60) return std::copysign(kPio2.hi, x);  // 1/x is below half of pi/2's last bit
    return std::copysign(atanOf(ax).hi, x);
}

double atan2(double y, double x) noexcept {
    if (x != x || y != y) return x + y;
    const double a = std::fabs(y), b = std::fabs(x);
    double v;  // in [0, pi]
    if (a == 0.0) {
        v = std::signbit(x) ? kPi.hi : 0.0;
    } else if (b == kInfinity) {
        v = a == kInfinity ? (std::signbit(x) ? k3Pio4 : kPio4) : (std::signbit(x) ? kPi.hi : 0.0);
    } else if (a == kInfinity || b == 0.0) {
        v = kPio2.hi;
    } else {
        const Angle t = angleOfPoint(y, x);
        v = t.isSmall ? a / b : t.v.hi;
    }
    return std::copysign(v, y);
}

double asin(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax != ax) return x + x;
    if (ax > 1.0) return (x - x) / (x - x);  // NaN
    if (ax < 0x1p-27) return x;              // x^3 / 6 is below half of x's last bit
    return std::copysign(arcsine(ax).hi, x);
}

double acos(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax != ax) return x + x;
    if (ax > 1.0) return (x - x) / (x - x);
    const Dd v = arccosine(ax);
    return x < 0 ? minus(kPi, v).hi : v.hi;
}

// ---------------------------------------------------------------------------
// Degrees.

double sinDeg(double x) noexcept {
    constexpr double kAtQuarters[4] = {0.0, 1.0, 0.0, -1.0};
    return oddInDegrees<sinOf>(x, kAtQuarters);
}

double cosDeg(double x) noexcept {
    const double ax = std::fabs(x);
    if (!(ax < kInfinity)) return x - x;
    if (ax < 0x1p-900) return 1.0;
    const ReducedDegrees red = reduceDegrees(ax);
    constexpr double kAtQuarters[4] = {1.0, 0.0, -1.0, 0.0};
    return red.r == 0.0 ? kAtQuarters[red.quadrant] : cosOf(red.quadrant, radiansOf(red.r));
}

double tanDeg(double x) noexcept {
    constexpr double kAtQuarters[4] = {0.0, kInfinity, 0.0, -kInfinity};  // the poles as approached from below
    return oddInDegrees<tanOf>(x, kAtQuarters);
}

double atanDeg(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax != ax) return x + x;
    if (ax > 0x1p60) return std::copysign(90.0, x);
    const Dd t = ax < 0x1p-500 ? Dd{ax, 0.0} : atanOf(ax);
    return std::copysign(degreesOf(t), x);
}

double atan2Deg(double y, double x) noexcept {
    if (x != x || y != y) return x + y;
    const double a = std::fabs(y), b = std::fabs(x);
    double v;  // in [0, 180]
    if (a == 0.0) {
        v = std::signbit(x) ? 180.0 : 0.0;
    } else if (b == kInfinity) {
        v = a == kInfinity ? (std::signbit(x) ? 135.0 : 45.0) : (std::signbit(x) ? 180.0 : 0.0);
    } else if (a == kInfinity || b == 0.0) {
        v = 90.0;
    } else {
        const Angle t = angleOfPoint(y, x);
        v = t.isSmall ? scaledDown(mul(t.small, k180OverPi), -t.smallExponent) : degreesOf(t.v);
    }
    // -180 and 180 are the same direction: it is given as 180.
    return (std::signbit(y) && v != 180.0) ? -v : v;
}

double asinDeg(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax != ax) return x + x;
    if (ax > 1.0) return (x - x) / (x - x);
    const Dd t = ax < 0x1p-500 ? Dd{ax, 0.0} : arcsine(ax);
    return std::copysign(degreesOf(t), x);
}

double acosDeg(double x) noexcept {
    const double ax = std::fabs(x);
    if (ax != ax) return x + x;
    if (ax > 1.0) return (x - x) / (x - x);
    const Dd v = arccosine(ax);
    return degreesOf(x < 0 ? minus(kPi, v) : v);
}

}  // namespace velstra2::trig
