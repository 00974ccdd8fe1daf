// Positions as the lists print them: the spacing is kept between these.
#pragma once

namespace velstra2 {

// The value a coordinate's text stands for: the single-precision value
// rounded to six significant digits, as the lists print it. Distances are
// measured between these, so the lines as written keep the spacing.
double printedValue(float v) noexcept;

// Half the step between neighbouring texts of values up to `largest`: how
// far a printed coordinate may lie from its value.
double halfPrintStep(double largest) noexcept;

}  // namespace velstra2
