#include "engine/write/fixed_format.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "engine/write/fixed_format_fast.h"

namespace velstra2 {

char* formatFixed6Reference(char* out, double v) noexcept {
    // to_chars never looks at the locale. It writes into a buffer of its own
    // first, so that nothing past the text is touched.
    char buf[kMaxFixedChars];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    const char* text = buf;
    auto len = static_cast<std::size_t>(res.ptr - buf);
    // A negative value that rounds to zero loses its sign.
    constexpr char kNegativeZero[] = "-0.000000";
    if (len == sizeof kNegativeZero - 1 && std::memcmp(buf, kNegativeZero, len) == 0) {
        ++text;
        --len;
    }
    std::memcpy(out, text, len);
    return out + len;
}

static_assert(kShortFixedLimit == static_cast<double>(std::uint64_t{1} << (detail::kShortFixedBiased - 1023)));

char* detail::formatFixed6Slow(char* out, double v) noexcept { return formatFixed6Reference(out, v); }

char* detail::formatFixed6Long(char* out, FixedParts parts) noexcept {
    std::uint32_t whole = parts.whole, millionths = parts.millionths;
    if (millionths == 1000000) {
        ++whole;
        millionths = 0;
    }
    // Not zero, so it keeps its sign.
    *out = '-';
    char* p = out + parts.negative;
    if (whole < 100000000) return writeFixedText(p, whole, millionths);
    // The one or two digits before the last eight, then those eight whole.
    const std::uint32_t head = whole / 100000000;
    if (head >= 10) {
        std::memcpy(p, &kDigitPairs[2 * head], 2);
        p += 2;
    } else {
        *p++ = static_cast<char>('0' + head);
    }
    const std::uint64_t eight = eightDigits(whole - head * 100000000);
    const std::uint64_t text = eight | kZeroDigits;
    std::memcpy(p, &text, sizeof text);
    return writeFixedTail(p + 8, eight, millionths);
}

char* formatFixed6(char* out, double v) noexcept { return detail::formatFixed6Fast(out, v); }

}  // namespace velstra2
