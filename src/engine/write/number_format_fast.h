// The fast number formatter, inline for the line writer (object_line.h).
// Everywhere else call formatNumber (number_format.h): the same formatter,
// out of line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/place/wide_math.h"

namespace velstra2::detail {

// The fast formatter works on the exact binary value. A finite float is
// m * 2^e with m < 2^24, so with E = floor(log10 v) the six digits are
// v * 10^(5 - E) rounded to an integer, and that product is exact in integers:
// for s = 5 - E >= 0 it is m * 5^s / 2^(-e - s), a multiplication and a shift
// (64 bits for every value from 1e-12 up, 128 bits below), and for s < 0
// (values from 1e6) a division by 10^-s. The remainder decides the rounding,
// ties to even, without any floating-point step.

using velstra2::u128;

constexpr int kMinBinaryExp = -149;  // 2^-149: the smallest subnormal
constexpr int kMaxBinaryExp = 127;

// floor(log10(2^b)) for every b a float's leading bit can have, found by
// exact integer comparison.
inline constexpr std::array<std::int8_t, kMaxBinaryExp - kMinBinaryExp + 1> kFloorLog10Pow2 = [] {
    std::array<std::int8_t, kMaxBinaryExp - kMinBinaryExp + 1> t{};
    for (int b = kMinBinaryExp; b <= kMaxBinaryExp; ++b) {
        int e = 0;
        if (b >= 0) {
            // the largest e with 10^e <= 2^b
            const u128 two = u128{1} << b;
            for (u128 p = 10; p <= two; p *= 10) {
                ++e;
                if (p > two / 10) break;
            }
        } else {
            // the largest e = -k with 10^-k <= 2^b, that is 2^(-b-k) <= 5^k
            int k = 0;
            for (u128 five = 1;; five *= 5, ++k) {
                const int sh = -b - k;
                if (sh <= 0 || (sh < 127 && five >= (u128{1} << sh))) break;
            }
            e = -k;
        }
        t[static_cast<std::size_t>(b - kMinBinaryExp)] = static_cast<std::int8_t>(e);
    }
    return t;
}();

constexpr int kMaxPow5 = 51;
inline constexpr std::array<u128, kMaxPow5 + 1> kPow5 = [] {
    std::array<u128, kMaxPow5 + 1> t{};
    t[0] = 1;
    for (int i = 1; i <= kMaxPow5; ++i) t[i] = t[i - 1] * 5;
    return t;
}();

static_assert(std::endian::native == std::endian::little, "the digit words are little-endian");

// 0..999 as three digit values, hundreds in the low byte.
inline constexpr std::array<std::uint32_t, 1000> kTripleValues = [] {
    std::array<std::uint32_t, 1000> t{};
    for (int i = 0; i < 1000; ++i) t[i] = static_cast<std::uint32_t>(i / 100 | (i / 10 % 10) << 8 | (i % 10) << 16);
    return t;
}();

// The fast path: normal floats whose leading bit is 2^-14 .. 2^18, that is
// from 6.1e-5 to below 524288. For each leading bit the decimal exponent has
// two candidates, the table's estimate and one more, the latter when the
// 24-bit mantissa reaches the threshold where the next power of ten lies.
// For each candidate, v * 10^(5 - exp10) is m * 5^s shifted right by 1..63
// bits with m * 5^s below 2^48.
constexpr int kFastMinLead = -14;
constexpr int kFastMaxLead = 18;
struct FastStep {
    std::uint64_t pow5;  // 5^s with s = 5 - exp10
    int shift;           // 23 - lead - s
    int exp10;
};
struct FastScale {
    std::uint32_t threshold;
    FastStep step[2];  // below and from the threshold
};
inline constexpr std::array<FastScale, kFastMaxLead - kFastMinLead + 1> kFastScale = [] {
    std::array<FastScale, kFastMaxLead - kFastMinLead + 1> t{};
    for (int lead = kFastMinLead; lead <= kFastMaxLead; ++lead) {
        const int estimate = kFloorLog10Pow2[static_cast<std::size_t>(lead - kMinBinaryExp)];
        const int next = estimate + 1;  // v = m * 2^(lead - 23) >= 10^next <=> m >= 10^next * 2^(23 - lead)
        const int sh = 23 - lead;
        u128 threshold;
        if (next >= 0) {
            threshold = u128{1} << sh;
            for (int i = 0; i < next; ++i) threshold *= 10;
        } else {
            u128 pow10 = 1;
            for (int i = 0; i < -next; ++i) pow10 *= 10;
            threshold = ((u128{1} << sh) + pow10 - 1) / pow10;
        }
        FastScale& f = t[static_cast<std::size_t>(lead - kFastMinLead)];
        f.threshold = threshold > 0x1000000 ? 0x1000000u : static_cast<std::uint32_t>(threshold);
        for (int i = 0; i < 2; ++i) {
            const int exp10 = estimate + i;
            const int s = 5 - exp10;
            // (from 2^18 up the next power of ten, 10^6, is beyond the range)
            f.step[i] = s < 0 ? f.step[0]
                              : FastStep{static_cast<std::uint64_t>(kPow5[static_cast<std::size_t>(s)]), sh - s, exp10};
        }
    }
    return t;
}();

// The six digits (100000..999999) as the bytes of one word, lowest byte
// first, and how many are left once trailing zeros go.
struct DigitBytes {
    std::uint64_t ascii;
    int count;
};
inline DigitBytes digitBytes(std::uint32_t digits) noexcept {
    const std::uint32_t hi = digits / 1000;
    const std::uint32_t lo = digits - hi * 1000;
    const std::uint64_t values = kTripleValues[hi] | std::uint64_t{kTripleValues[lo]} << 24;
    return {values + 0x303030303030ull, 6 - (std::countl_zero(values << 16) >> 3)};  // the first digit is never 0
}

// Fixed notation: the digits with the point after the first `whole` of them
// (wholeMask covers their bytes, point is '.' in the byte after), and neither
// trailing zeros nor a bare point.
inline char* writeFixed(char* p, DigitBytes d, int whole, std::uint64_t wholeMask, std::uint64_t point) noexcept {
    const std::uint64_t text = (d.ascii & wholeMask) | point | ((d.ascii & ~wholeMask) << 8);
    std::memcpy(p, &text, 8);
    return p + (d.count > whole ? d.count + 1 : whole);
}

// Appends the six digits (100000..999999) for the decimal exponent exp10 in
// "%g" form. Digits are handled as bytes of one 64-bit word, lowest byte
// first: the number of digits left once trailing zeros go is the number of
// non-zero bytes from the top, and the decimal point is inserted by shifting.
inline char* writeDigits(char* p, std::uint32_t digits, int exp10) noexcept {
    const auto [ascii, count] = digitBytes(digits);
    if (exp10 >= 0 && exp10 < 6) {
        const int whole = exp10 + 1;
        return writeFixed(p, {ascii, count}, whole, (std::uint64_t{1} << (8 * whole)) - 1,
                          std::uint64_t{'.'} << (8 * whole));
    }
    if (exp10 < 0 && exp10 >= -4) {
        std::memcpy(p, "0.000000", 8);
        p += 1 - exp10;  // past "0." and the zeros after it
        std::memcpy(p, &ascii, 8);
        return p + count;
    }
    const std::uint64_t text = (ascii & 0xFF) | (std::uint64_t{'.'} << 8) | ((ascii & ~std::uint64_t{0xFF}) << 8);
    std::memcpy(p, &text, 8);
    p += count == 1 ? 1 : count + 1;
    const int mag = exp10 < 0 ? -exp10 : exp10;
    p[0] = 'e';
    p[1] = exp10 < 0 ? '-' : '+';
    p[2] = '0';
    p[3] = static_cast<char>('0' + mag / 10);
    p[4] = static_cast<char>('0' + mag % 10);
    return p + 5;
}

// Positive values from 1 to below 2^19 -- nearly every coordinate -- are
// written in fixed notation, and everything the digits and the decimal point
// need is kept per leading bit and candidate exponent: the power of five, the
// rounding constant, and the masks that put the point after the whole part.
constexpr int kFixedLeads = 19;  // leading bits 2^0 .. 2^18
struct FixedStep {
    std::uint64_t pow5;
    std::uint64_t halfLess1;  // 2^(shift - 1) - 1
    std::uint64_t wholeMask;  // the bytes of the whole part's digits
    std::uint64_t point;      // '.' in the byte after them
    std::uint32_t shift;
    std::uint32_t whole;      // digits before the point: exp10 + 1
};
struct FixedScale {
    std::uint32_t threshold;
    FixedStep step[2];
};
inline constexpr std::array<FixedScale, kFixedLeads> kFixedScale = [] {
    std::array<FixedScale, kFixedLeads> t{};
    for (int lead = 0; lead < kFixedLeads; ++lead) {
        const FastScale& f = kFastScale[static_cast<std::size_t>(lead - kFastMinLead)];
        FixedScale& g = t[static_cast<std::size_t>(lead)];
        g.threshold = f.threshold;
        for (int i = 0; i < 2; ++i) {
            const FastStep& s = f.step[i];
            const int whole = s.exp10 + 1;
            g.step[i] = FixedStep{s.pow5, (std::uint64_t{1} << (s.shift - 1)) - 1,
                                  (std::uint64_t{1} << (8 * whole)) - 1, std::uint64_t{'.'} << (8 * whole),
                                  static_cast<std::uint32_t>(s.shift), static_cast<std::uint32_t>(whole)};
        }
    }
    return t;
}();

// Everything but the fast path: zeros, infinities, NaNs, and values below
// 6.1e-5 or from 524288 up.
char* formatNumberGeneral(char* out, float v) noexcept;

inline char* formatNumberFast(char* out, float v) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Negative values and those below 1 wrap past kFixedLeads here.
    const std::uint32_t fixedLead = (bits >> 23) - 127;
    if (fixedLead < kFixedLeads) [[likely]] {
        const std::uint32_t m = (bits & 0x7FFFFF) | 0x800000;
        const FixedScale& t = kFixedScale[fixedLead];
        const FixedStep& s = t.step[m >= t.threshold];
        const std::uint64_t scaled = m * s.pow5;
        const auto digits = static_cast<std::uint32_t>((scaled + s.halfLess1 + ((scaled >> s.shift) & 1)) >> s.shift);
        // Six nines rounding up to the next power of ten take the general
        // way below.
        if (digits != 1000000) [[likely]]
            return writeFixed(out, digitBytes(digits), static_cast<int>(s.whole), s.wholeMask, s.point);
    }
    const int lead = static_cast<int>((bits >> 23) & 0xFF) - 127;
    if (lead < kFastMinLead || lead > kFastMaxLead) return formatNumberGeneral(out, v);
    char* p = out;
    *p = '-';
    p += bits >> 31;
    // The decimal exponent is exact from the table, the scaled value fits
    // 64 bits, and adding half less one, plus one when the integer part is
    // odd, rounds the shift half to even.
    const std::uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    const FastScale& t = kFastScale[static_cast<std::size_t>(lead - kFastMinLead)];
    const FastStep& step = t.step[m >= t.threshold];
    int exp10 = step.exp10;
    const std::uint64_t scaled = m * step.pow5;
    const int k = step.shift;
    auto digits = static_cast<std::uint32_t>(
        (scaled + ((std::uint64_t{1} << (k - 1)) - 1) + ((scaled >> k) & 1)) >> k);
    if (digits == 1000000) {  // rounded up to the next power of ten
        digits = 100000;
        ++exp10;
    }
    return writeDigits(p, digits, exp10);
}

}  // namespace velstra2::detail
