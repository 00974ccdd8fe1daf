// Numbers as the object lists write them.
#pragma once

#include <cstddef>

namespace velstra2 {

// Longest text formatNumber writes ("-1.17549e-038" has 13 characters).
constexpr std::size_t kMaxNumberChars = 16;

// Writes v, widened to double, as printf "%g" does with precision 6 (six
// significant digits, correctly rounded, ties to even; exponent form below
// 1e-4 and from 1e6; trailing zeros dropped) with two differences that the
// list format fixes: the exponent always has three digits ("3.05185e-005")
// and the decimal point is "." whatever the process locale is.
// Returns the end of the text; out needs kMaxNumberChars bytes, all of which
// may be overwritten. No NUL.
char* formatNumber(char* out, float v) noexcept;

// The same text by way of std::to_chars: slow, plainly right, and what
// formatNumber is checked against.
char* formatNumberReference(char* out, float v) noexcept;

}  // namespace velstra2
