#include "number_format.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace velstra2 {

char* formatNumberReference(char* out, float v) noexcept {
    // to_chars never looks at the locale; it gives "%g" with at least two
    // exponent digits, which is widened to three here.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                                   std::chars_format::general, 6);
    const std::size_t len = static_cast<std::size_t>(res.ptr - buf);
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', len));
    if (e == nullptr) {
        std::memcpy(out, buf, len);
        return out + len;
    }
    // buf holds mantissa 'e' sign digits; digits has 2 or 3 characters.
    const std::size_t head = static_cast<std::size_t>(e - buf) + 2;  // through the sign
    std::memcpy(out, buf, head);
    out += head;
    const std::size_t digits = len - head;
    for (std::size_t i = digits; i < 3; ++i) *out++ = '0';
    std::memcpy(out, buf + head, digits);
    return out + digits;
}

// The fast formatter works on the exact binary value. A finite float is
// m * 2^e with m < 2^24, so with E = floor(log10 v) the six digits are
// v * 10^(5 - E) rounded to an integer, and that product is exact in integers:
// for s = 5 - E >= 0 it is m * 5^s / 2^(-e - s), a multiplication and a shift
// (64 bits for every value from 1e-12 up, 128 bits below), and for s < 0
// (values from 1e6) a division by 10^-s. The remainder decides the rounding,
// ties to even, without any floating-point step.

namespace {

using u128 = unsigned __int128;

constexpr int kMinBinaryExp = -149;  // 2^-149: the smallest subnormal
constexpr int kMaxBinaryExp = 127;

// floor(log10(2^b)) for every b a float's leading bit can have, found by
// exact integer comparison.
constexpr std::array<std::int8_t, kMaxBinaryExp - kMinBinaryExp + 1> kFloorLog10Pow2 = [] {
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
constexpr std::array<u128, kMaxPow5 + 1> kPow5 = [] {
    std::array<u128, kMaxPow5 + 1> t{};
    t[0] = 1;
    for (int i = 1; i <= kMaxPow5; ++i) t[i] = t[i - 1] * 5;
    return t;
}();

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

u128 pow10Wide(int n) {
    u128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The integer part of the scaled value and how its fraction compares with
// zero and one half.
struct Scaled {
    std::uint64_t whole;
    bool fractionZero;
    int halfCmp;  // -1, 0, +1: fraction below, at, above one half
};

template <class U>
Scaled shiftDown(U p, int k) {
    if (k == 0) return {static_cast<std::uint64_t>(p), true, -1};
    const U rem = p & ((U{1} << k) - 1);
    const U half = U{1} << (k - 1);
    return {static_cast<std::uint64_t>(p >> k), rem == 0, rem < half ? -1 : (rem == half ? 0 : 1)};
}

// floor and fraction of m * 2^e * 10^s.
Scaled scale(std::uint32_t m, int e, int s) {
    if (s >= 0) {
        const int k = -e - s;  // never negative for six-digit results
        if (s <= 17 && k < 64) return shiftDown<std::uint64_t>(m * static_cast<std::uint64_t>(kPow5[s]), k);
        return shiftDown<u128>(u128{m} * kPow5[s], k);
    }
    const u128 num = u128{m} << (e > 0 ? e : 0);
    const u128 den = pow10Wide(-s) << (e < 0 ? -e : 0);
    const u128 whole = num / den;
    const u128 rem = num - whole * den;
    const u128 twice = rem * 2;
    return {static_cast<std::uint64_t>(whole), rem == 0, twice < den ? -1 : (twice == den ? 0 : 1)};
}

}  // namespace

char* formatNumber(char* out, float v) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF) return formatNumberReference(out, v);  // inf, nan
    char* p = out;
    if (bits >> 31) *p++ = '-';
    if (biased == 0 && fraction == 0) {
        *p = '0';
        return p + 1;
    }
    const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000);
    const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    const int lead = e + 31 - __builtin_clz(m);  // v lies in [2^lead, 2^(lead+1))
    int exp10 = kFloorLog10Pow2[static_cast<std::size_t>(lead - kMinBinaryExp)];

    // Six digits: the estimate of the decimal exponent is exact or one low,
    // in which case there are seven and the last one joins the fraction.
    const Scaled sc = scale(m, e, 5 - exp10);
    std::uint32_t digits;
    int halfCmp;
    if (sc.whole >= 1000000) {
        const int last = static_cast<int>(sc.whole % 10);
        digits = static_cast<std::uint32_t>(sc.whole / 10);
        halfCmp = last < 5 ? -1 : (last > 5 ? 1 : (sc.fractionZero ? 0 : 1));
        ++exp10;
    } else {
        digits = static_cast<std::uint32_t>(sc.whole);
        halfCmp = sc.halfCmp;
    }
    if (halfCmp > 0 || (halfCmp == 0 && (digits & 1))) ++digits;
    if (digits == 1000000) {
        digits = 100000;
        ++exp10;
    }

    char d[6];
    std::memcpy(d, kPairs + 2 * (digits / 10000), 2);
    std::memcpy(d + 2, kPairs + 2 * (digits / 100 % 100), 2);
    std::memcpy(d + 4, kPairs + 2 * (digits % 100), 2);
    int count = 6;  // significant digits left once trailing zeros go
    while (d[count - 1] == '0') --count;

    if (exp10 >= -4 && exp10 < 6) {
        if (exp10 >= 0) {
            const int whole = exp10 + 1;
            std::memcpy(p, d, 6);
            if (count <= whole) return p + whole;
            std::memcpy(p + whole + 1, d + whole, 6 - whole);
            p[whole] = '.';
            return p + count + 1;
        }
        std::memcpy(p, "0.0000", 6);
        p += 1 - exp10;  // past "0." and the zeros after it
        std::memcpy(p, d, 6);
        return p + count;
    }
    p[0] = d[0];
    p[1] = '.';
    std::memcpy(p + 2, d + 1, 5);
    p += count == 1 ? 1 : count + 1;
    const int mag = exp10 < 0 ? -exp10 : exp10;
    p[0] = 'e';
    p[1] = exp10 < 0 ? '-' : '+';
    p[2] = '0';
    std::memcpy(p + 3, kPairs + 2 * mag, 2);
    return p + 5;
}

}  // namespace velstra2
