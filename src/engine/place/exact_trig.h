// Trigonometry of our own, giving the same bits on every platform: the
// run-time library's sin, atan and the rest may differ in the last bit
// between glibc and the Windows run-time, so nothing that decides whether an
// object is kept, that is printed or that colours a pixel may use them.
//
// What these functions guarantee:
// - They use only +, -, *, / and sqrt, which IEEE 754 rounds correctly, and
//   exact operations (comparisons, sign and exponent bits, fmod, integer
//   arithmetic); no run-time transcendental function, no long double, and
//   no step whose result depends on fused multiply-adds. So every IEEE 754
//   platform gives the same bits.
// - Each result lies within 1 ulp of the true value over the whole domain,
//   and nearly always is the correctly rounded one: the value is carried to
//   well beyond double precision and rounded once at the end (the worst
//   error seen against a reference is 0.512 ulp).
// - Wherever the true value is a double, that double is returned:
//   sinDeg(30) == 0.5, tanDeg(45) == 1, atanDeg(1) == 45, asinDeg(0.5) == 30;
//   the values at 45 and 60 degrees that are not doubles are correctly
//   rounded.
// - Radians are reduced exactly enough for every double: below 2^19 radians
//   by pi/2 in two parts, or in four where x lies near a multiple of pi/2,
//   and beyond that by the bits of 2/pi in integer arithmetic.
//   Degrees are reduced exactly by fmod(x, 360) and whole quarter turns, so
//   sinDeg(x + 360) == sinDeg(x) wherever x + 360 is a double, and
//   sinDeg(180 - x) == sinDeg(x), cosDeg(90 - x) == sinDeg(x) wherever the
//   difference is exact.
// - The functions are odd or even exactly: sin(-x) == -sin(x),
//   cos(-x) == cos(x), and so on, ±0 kept: sin(-0) is -0.
// - They are monotonic where the true function is, across the joins of the
//   reductions (checked on dense runs of neighbouring doubles).
//
// Special values follow C's functions: NaN in gives NaN; sin, cos and tan of
// ±inf are NaN; asin and acos outside [-1, 1] are NaN; atan(±inf) is ±pi/2;
// atan2 of zeros and infinities is as C's atan2 specifies. The degree
// functions give exact values at whole quarter turns: sinDeg of a multiple
// of 180 is 0 with the sign of x, cosDeg of an odd multiple of 90 is +0,
// tanDeg is 0 with the sign of x at multiples of 180 and +inf at 90 + 360 k,
// -inf at 270 + 360 k (and the opposite for negative x, tan being odd).
#pragma once

namespace velstra2::trig {

// Radians in, or radians out.
double sin(double x) noexcept;
double cos(double x) noexcept;
double tan(double x) noexcept;
double atan(double x) noexcept;             // in [-pi/2, pi/2]
double atan2(double y, double x) noexcept;  // the angle of (x, y), in [-pi, pi]
double asin(double x) noexcept;             // in [-pi/2, pi/2]
double acos(double x) noexcept;             // in [0, pi]

// Degrees in, or degrees out: every limit and every printed angle of the
// program is in degrees.
double sinDeg(double x) noexcept;
double cosDeg(double x) noexcept;
double tanDeg(double x) noexcept;
double atanDeg(double x) noexcept;             // in [-90, 90]
double atan2Deg(double y, double x) noexcept;  // in (-180, 180]: a direction that is -180 is given as 180
double asinDeg(double x) noexcept;             // in [-90, 90]
double acosDeg(double x) noexcept;             // in [0, 180]

}  // namespace velstra2::trig
