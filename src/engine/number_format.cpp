#include "number_format.h"

#include <charconv>
#include <cstring>

namespace velstra2 {

char* formatNumber(char* out, float v) noexcept {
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

}  // namespace velstra2
