// How far a double is from a true value, in units of the last place of the
// true value, for tests that hold our own functions to glibc's long double
// ones (64-bit significands, so their own error is far below a double's last
// bit). On x86-64 Linux only, where long double is that precise.
#pragma once

#if defined(__GLIBC__) && defined(__x86_64__)

#include <cmath>
#include <limits>

namespace velstra2::test {

inline double ulpError(double got, long double ref) {
    if (!std::isfinite(got))
        return static_cast<long double>(got) == ref ? 0.0 : std::numeric_limits<double>::infinity();
    const long double a = fabsl(ref);
    int e;
    frexpl(a, &e);
    const long double ulp = a < 0x1p-1022L ? 0x1p-1074L : ldexpl(1.0L, e - 53);
    return static_cast<double>(fabsl(static_cast<long double>(got) - ref) / ulp);
}

}  // namespace velstra2::test

#endif
