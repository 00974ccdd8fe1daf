#include "engine/write/number_format.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "engine/write/number_format_fast.h"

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

namespace detail {

namespace {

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

// Six digits and the decimal exponent of any finite v > 0 = m * 2^e.
std::uint32_t sixDigits(std::uint32_t m, int e, int& exp10) noexcept {
    const int lead = e + 31 - std::countl_zero(m);  // v lies in [2^lead, 2^(lead+1))
    exp10 = kFloorLog10Pow2[static_cast<std::size_t>(lead - kMinBinaryExp)];
    // The estimate of the decimal exponent is exact or one low, in which case
    // there are seven digits and the last one joins the fraction.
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
    return digits;
}

}  // namespace

char* formatNumberGeneral(char* out, float v) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF) return formatNumberReference(out, v);  // inf, nan
    char* p = out;
    *p = '-';
    p += bits >> 31;
    if (biased == 0 && fraction == 0) {
        *p = '0';
        return p + 1;
    }
    const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000);
    const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    int exp10;
    std::uint32_t digits = sixDigits(m, e, exp10);
    if (digits == 1000000) {  // rounded up to the next power of ten
        digits = 100000;
        ++exp10;
    }
    return writeDigits(p, digits, exp10);
}

}  // namespace detail

char* formatNumber(char* out, float v) noexcept { return detail::formatNumberFast(out, v); }

}  // namespace velstra2
