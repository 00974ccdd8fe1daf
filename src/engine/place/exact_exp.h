// The exponential and the natural logarithm of our own, giving the same
// bits on every platform: the run-time library's exp and log may differ in
// the last bit between glibc and the Windows run-time, so nothing that
// decides where an object lands, whether it is kept or how many a clump
// holds may use them.
//
// What these functions guarantee:
// - They use only +, -, *, / and exact operations (comparisons, the sign
//   and exponent bits, integer arithmetic); no run-time transcendental
//   function, no long double, no step whose result depends on fused
//   multiply-adds. So every IEEE 754 platform gives the same bits.
// - Each result lies within 1 ulp of the true value over the whole domain
//   (the reduction to a small argument is exact, the series carried past
//   double precision, and the last step adds a small correction to the
//   leading part, as fdlibm's functions do).
// - exp(0) == 1, log(1) == 0; exp is monotonic and log is monotonic.
//
// Special values follow C's functions: NaN in gives NaN; exp(-inf) is 0,
// exp(inf) is inf, exp overflows to inf above about 709.78 and underflows
// through the subnormals to 0 below about -745.13; log(0) is -inf, log of a
// negative number is NaN, log(inf) is inf.
#pragma once

namespace velstra2::exact {

double exp(double x) noexcept;
double log(double x) noexcept;

}  // namespace velstra2::exact
