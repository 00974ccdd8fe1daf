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
// 23 <= k: its whole part m >> k, and the rest f / 2^k, f the low k bits of
// m, whose six decimals are f * 10^6 / 2^k rounded to an integer (one 64 by
// 64 bit product into two words and shifts of 64-bit words, the bits the
// shift drops deciding the rounding, ties to even). The two parts are split
// into their digits apart, within 64-bit words, so that neither waits for
// the other. No floating-point step, no locale, no division but by
// constants.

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

// '0' in every byte of a word.
constexpr std::uint64_t kZeroDigits = 0x3030303030303030ull;

// The eight digits of w < 10^8, leading zeros included, as the values 0 to 9
// in the bytes of one word, the highest digit lowest. The digits are split
// apart in the lanes of the word, with no table: w into two halves of four
// digits (32-bit lanes), each into two pairs (16-bit lanes) and each pair into
// its two digits (bytes). x * 10486 >> 20 is x / 100 for x below 10^4, and
// x * 103 >> 10 is x / 10 for x below 100; no lane's product reaches the
// next lane, and the masks keep what the shifts bring down from it out.
inline std::uint64_t eightDigits(std::uint32_t w) noexcept {
    const std::uint64_t high = w / 10000;
    const std::uint64_t halves = high | (w - high * 10000) << 32;
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
    const std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
    return tens | (pairs - tens * 10) << 8;
}

// The parts of a finite double v below 2^30 in magnitude, from its bits:
// its sign, the whole part of |v| and the millionths of the rest rounded,
// which reach 10^6 where the rest rounds up into the whole part.
struct FixedParts {
    bool negative;
    std::uint32_t whole;
    std::uint32_t millionths;
};

inline FixedParts fixedParts(std::uint64_t bits) noexcept {
    const auto biased = static_cast<std::uint32_t>(bits >> 52) & 0x7FF;
    // |v| = m / 2^k. Zeros and subnormals take the zero shift, where the
    // leading bit they lack makes no difference.
    const int k = std::min(1075 - static_cast<int>(biased), kFixedZeroShift);
    const std::uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull;
    const bool belowOne = k >= 53;
    const std::uint64_t whole = belowOne ? 0 : m >> k;
    const std::uint64_t f = belowOne ? m : m & ((std::uint64_t{1} << k) - 1);
    // high and low hold f * 10^6 * 2^42 exactly, and the millionths are that
    // shifted right by 64 + j, j = k - 22 (1 to 52): q = high >> j, plus one
    // when the bits dropped are more than one half, or one half and q is odd
    // (the parity of the whole value's millionths, the whole part's being
    // even). Adding half of the shift's unit to high rounds half up; taking
    // one away when low is zero and q even turns an exact half down and no
    // other case (a rest above one half in high alone still carries).
    const std::uint64_t high = mulHigh64(f, kMillionHigh);
    const std::uint64_t low = f * kMillionHigh;
    const int j = k - 22;
    const std::uint64_t q = high >> j;
    const std::uint64_t millionths =
        (high + (std::uint64_t{1} << (j - 1)) - static_cast<std::uint64_t>(low == 0 && (q & 1) == 0)) >> j;
    return {(bits >> 63) != 0, static_cast<std::uint32_t>(whole), static_cast<std::uint32_t>(millionths)};
}

// The last digit of eight (digit values, the highest lowest), the point and
// the six decimals of millionths < 10^6 (the last six of its eight digits)
// at p - 1: the text's last eight bytes in one store. Returns the text's
// end.
inline char* writeFixedTail(char* p, std::uint64_t eight, std::uint32_t millionths) noexcept {
    const std::uint64_t tail = ((eight | kZeroDigits) >> 56) | std::uint64_t{'.'} << 8 |
                               ((eightDigits(millionths) | kZeroDigits) & ~std::uint64_t{0xFFFF});
    std::memcpy(p - 1, &tail, sizeof tail);
    return p + 7;
}

// The text of whole < 10^8 and millionths < 10^6 at p: the whole part's
// digits are the low ones of eight, the word shifted down past the leading
// zeros (the bytes of zero below the first digit that is not, the last digit
// kept) and stored whole (the point and the decimals overwrite what lies past
// the digits). Returns its end.
inline char* writeFixedText(char* p, std::uint32_t whole, std::uint32_t millionths) noexcept {
    const std::uint64_t eight = eightDigits(whole);
    const int zeros = std::countr_zero(eight | std::uint64_t{1} << 56) >> 3;
    const std::uint64_t lead = (eight | kZeroDigits) >> (8 * zeros);
    std::memcpy(p, &lead, sizeof lead);
    return writeFixedTail(p + (8 - zeros), eight, millionths);
}

// Magnitudes from 2^30 up, infinities and NaNs: formatFixed6Reference.
char* formatFixed6Slow(char* out, double v) noexcept;

// Magnitudes below 2^30 whose whole part, once the rest's rounding is
// carried into it, has nine or ten digits, or whose rest rounds up into it.
char* formatFixed6Long(char* out, FixedParts parts) noexcept;

inline char* formatFixed6Fast(char* out, double v) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((static_cast<std::uint32_t>(bits >> 52) & 0x7FF) >= kShortFixedBiased) [[unlikely]]
        return formatFixed6Slow(out, v);
    const FixedParts parts = fixedParts(bits);
    if (parts.whole >= 100000000 || parts.millionths == 1000000) [[unlikely]]
        return formatFixed6Long(out, parts);

    // The sign, unless the value rounded to zero.
    *out = '-';
    return writeFixedText(out + (parts.negative && (parts.whole | parts.millionths) != 0), parts.whole,
                          parts.millionths);
}

}  // namespace velstra2::detail
