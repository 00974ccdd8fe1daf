// Numbers as the terrain editors' full line writes them: fixed notation with
// six decimals.
#pragma once

#include <cstddef>

namespace velstra2 {

// Longest text formatFixed6 writes for any double: a sign, the 309 whole
// digits of the largest double, the point and six decimals.
constexpr std::size_t kMaxFixedChars = 317;

// Magnitudes below 2^30 (1073741824, above 10^9), which covers every value a
// full line prints, are written by integer arithmetic alone and take at most
// kMaxShortFixedChars ("-1073741823.999999"); larger ones go the slow way,
// through std::to_chars.
constexpr double kShortFixedLimit = 1073741824.0;
constexpr std::size_t kMaxShortFixedChars = 18;

// Writes v in fixed notation with exactly six decimals, correctly rounded from
// its exact binary value with ties to even, as std::to_chars(...,
// std::chars_format::fixed, 6) does, with "." as the decimal point whatever
// the process locale is, "-" before a negative value and no sign on zero: a
// value that rounds to zero, -0.0 among them, is "0.000000". Returns the end
// of the text; no NUL. out needs kMaxFixedChars bytes, or kMaxShortFixedChars
// when |v| < kShortFixedLimit; no byte past the text is written. Infinities
// and NaNs, which no list prints, come out as to_chars writes them ("inf",
// "-inf", "nan", "-nan").
char* formatFixed6(char* out, double v) noexcept;

// The same text by way of std::to_chars: slow, plainly right, and what
// formatFixed6 is checked against; also its way for magnitudes from
// kShortFixedLimit up.
char* formatFixed6Reference(char* out, double v) noexcept;

}  // namespace velstra2
