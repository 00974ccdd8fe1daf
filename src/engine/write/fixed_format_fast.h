// The fast fixed-decimal formatter, inline for the line writers. Everywhere
// else call formatFixed6 (fixed_format.h): the same formatter, out of line.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/place/wide_math.h"

namespace velstra2::detail {

// A finite double below 2^30 in magnitude is m / 2^k with m < 2^53 and
// 23 <= k, so the six decimals it prints are n = m * 10^6 / 2^k rounded to an
// integer: one 64 by 64 bit product into two words and shifts of 64-bit words,
// the bits the shift drops deciding the rounding, ties to even. n is below
// 2^50, and the text is its whole part n / 10^6, the point and the rest,
// written from a table of digit pairs. No floating-point step, no locale, no
// division but by constants.

static_assert(std::endian::native == std::endian::little, "the digit words are little-endian");

// The biased exponent of 2^30 (kShortFixedLimit), where the fast way ends.
constexpr std::uint32_t kShortFixedBiased = 1023 + 30;

// From k = 74 on (|v| < 2^-21) m * 10^6 < 2^73 is below half of 2^k for
// every m, so the value rounds to zero; k is held there, which keeps the
// shifts within a word.
constexpr int kFixedZeroShift = 74;

// 10^6 * 2^42, below 2^62: m times it is m * 10^6 exactly, its high word
// m * 10^6 / 2^22 below 2^51.
constexpr std::uint64_t kMillionHigh = std::uint64_t{1000000} << 42;

// "00" to "99", two bytes apiece.
inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

inline constexpr std::array<std::uint32_t, 10> kPow10Short = [] {
    std::array<std::uint32_t, 10> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
}();

// The two digits of i < 100 in the low 16 bits, the tens in the low byte.
inline std::uint64_t digitPair(std::uint32_t i) noexcept {
    std::uint16_t pair;
    std::memcpy(&pair, &kDigitPairs[2 * i], sizeof pair);
    return pair;
}

// The number of decimal digits of w (one for 0, counted as 1: no power of
// ten lies between an even number and the next). The estimate from the bit
// length, floor(bits * log10(2)) by 1233 / 4096, is the right count or one
// too many.
inline int decimalDigits(std::uint32_t w) noexcept {
    const std::uint32_t x = w | 1;
    const int estimate = ((32 - std::countl_zero(x)) * 1233) >> 12;
    return estimate + 1 - (x < kPow10Short[static_cast<std::size_t>(estimate)]);
}

// The six digits of w < 10^6, leading zeros included, as bytes 2 to 7 of a
// word, the highest digit lowest.
inline std::uint64_t sixDigitsHigh(std::uint32_t w) noexcept {
    const std::uint32_t d12 = w / 10000;
    const std::uint32_t d3to6 = w - d12 * 10000;
    const std::uint32_t d34 = d3to6 / 100;
    const std::uint32_t d56 = d3to6 - d34 * 100;
    return digitPair(d12) << 16 | digitPair(d34) << 32 | digitPair(d56) << 48;
}

// The eight digits of w < 10^8, likewise, as the bytes of one word.
inline std::uint64_t eightDigits(std::uint32_t w) noexcept {
    const std::uint32_t d12 = w / 1000000;
    return digitPair(d12) | sixDigitsHigh(w - d12 * 1000000);
}

// Magnitudes from 2^30 up, infinities and NaNs: formatFixed6Reference.
char* formatFixed6Slow(char* out, double v) noexcept;

inline char* formatFixed6Fast(char* out, double v) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const auto biased = static_cast<std::uint32_t>(bits >> 52) & 0x7FF;
    if (biased >= kShortFixedBiased) [[unlikely]]
        return formatFixed6Slow(out, v);
    // v = m / 2^k. Zeros and subnormals take the zero shift, where the
    // leading bit they lack makes no difference.
    const int k = std::min(1075 - static_cast<int>(biased), kFixedZeroShift);
    const std::uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull;
    // high and low hold m * 10^6 * 2^42 exactly, and n is that shifted right
    // by 64 + j, j = k - 22 (1 to 52): q = high >> j, plus one when the bits
    // dropped are more than one half, or one half and q is odd. Adding half of
    // the shift's unit to high rounds half up; taking one away when low is
    // zero and q even turns an exact half down and no other case (a rest
    // above one half in high alone still carries).
    const std::uint64_t high = mulHigh64(m, kMillionHigh);
    const std::uint64_t low = m * kMillionHigh;
    const int j = k - 22;
    const std::uint64_t q = high >> j;
    const std::uint64_t n =
        (high + (std::uint64_t{1} << (j - 1)) - static_cast<std::uint64_t>(low == 0 && (q & 1) == 0)) >> j;

    // The sign, unless the value rounded to zero.
    *out = '-';
    char* p = out + ((bits >> 63) & static_cast<std::uint64_t>(n != 0));
    const auto whole = static_cast<std::uint32_t>(n / 1000000);
    const auto fraction = static_cast<std::uint32_t>(n - std::uint64_t{whole} * 1000000);

    // The whole part: below 10^8 its digits are the low ones of eight, the
    // word shifted down past the leading zeros and stored whole (the point and
    // the decimals overwrite what lies past the digits). Above, the one or
    // two digits before the last eight come first.
    std::uint32_t lastEight = whole;
    int digits;
    if (whole >= 100000000) [[unlikely]] {
        const std::uint32_t head = whole / 100000000;
        lastEight = whole - head * 100000000;
        if (head >= 10) {
            std::memcpy(p, &kDigitPairs[2 * head], 2);
            p += 2;
        } else {
            *p++ = static_cast<char>('0' + head);
        }
        digits = 8;
    } else {
        digits = decimalDigits(whole);
    }
    const std::uint64_t eight = eightDigits(lastEight);
    const std::uint64_t lead = eight >> (8 * (8 - digits));
    std::memcpy(p, &lead, sizeof lead);
    p += digits;

    // The last whole digit again (the top byte of eight), the point and the
    // six decimals: the text's last eight bytes in one store.
    const std::uint64_t tail = (eight >> 56) | std::uint64_t{'.'} << 8 | sixDigitsHigh(fraction);
    std::memcpy(p - 1, &tail, sizeof tail);
    return p + 7;
}

}  // namespace velstra2::detail
