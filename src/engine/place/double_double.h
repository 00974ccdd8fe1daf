// Exact steps of double arithmetic: a sum or a product of two doubles as
// an unevaluated sum hi + lo of two doubles, with no rounding lost. The
// functions of our own that give the same bits on every platform
// (exact_trig, exact_exp) carry their values through them. Products are
// made exact by Dekker's splitting rather than by a fused multiply-add, so
// the same bits come out whether the machine has one or not.
#pragma once

namespace velstra2::dd {

struct Dd {
    double hi, lo;
};

// a + b exactly, as s + e.
inline Dd twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly when |a| >= |b| (or a is 0): hi is a + b rounded.
inline Dd fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a as two halves of 26 bits each, for |a| < 2^995.
inline Dd split(double a) {
    const double t = 0x1.0000002p27 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b exactly, as p + e (Dekker), when the error term does not underflow.
inline Dd twoProd(double a, double b) {
    const double p = a * b;
    const Dd x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

}  // namespace velstra2::dd
