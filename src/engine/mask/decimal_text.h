// Numbers in text files (heightmap grids, object lists): decimal text to the
// nearest double, and a piece of text as a message may show it.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace velstra2 {

enum class Decimal { Number, NotNumber, OutOfRange };

// A decimal number, with an optional sign ('+' too) and exponent, to the
// nearest double, as std::from_chars reads it: all of `text` or it is no
// number. from_chars also reads "inf", "infinity" and "nan", which the
// caller refuses where it wants finite numbers; a number beyond a double's
// range either way (1e400, 1e-400) is OutOfRange.
inline Decimal parseDecimal(std::string_view text, double& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (e - b > 1 && *b == '+' && ((b[1] >= '0' && b[1] <= '9') || b[1] == '.')) ++b;
    const std::from_chars_result r = std::from_chars(b, e, value);
    if (r.ptr != e) return Decimal::NotNumber;
    if (r.ec == std::errc::result_out_of_range) return Decimal::OutOfRange;
    return r.ec == std::errc{} ? Decimal::Number : Decimal::NotNumber;
}

// The text in double quotes as a message may show it: printable ASCII as it
// is, any other byte as '?', and past `longest` bytes cut with "...".
inline std::string shownText(std::string_view text, std::size_t longest = 64) {
    std::string s = "\"";
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) s += text[i] >= ' ' && text[i] <= '~' ? text[i] : '?';
    return s + (text.size() > longest ? "...\"" : "\"");
}

}  // namespace velstra2
