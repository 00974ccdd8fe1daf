#include "engine/place/printed.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace velstra2 {

namespace {

// Powers of ten from 10^-45 to 10^50, index e + 45: the decimal exponents
// of a positive float below a million, and the scales that bring six digits
// of one before the point.
constexpr int kLowestPower = -45;
constexpr int kPowers = 96;
const std::array<double, kPowers>& powersOfTen() {
    static const std::array<double, kPowers> table = [] {
        std::array<double, kPowers> t{};
        // Each the double nearest 10^e, read from its text by the standard
        // library's own code (compiled into the program on every platform),
        // not by the run-time's pow, whose last bit may differ between them.
        for (int i = 0; i < kPowers; ++i) {
            const std::string text = "1e" + std::to_string(i + kLowestPower);
            std::from_chars(text.data(), text.data() + text.size(), t[static_cast<std::size_t>(i)]);
        }
        return t;
    }();
    return table;
}

// The decimal exponent of a > 0: 10^e <= a < 10^(e + 1).
int decimalExponent(double a) noexcept {
    if (a >= 1 && a < 1e6) return (a >= 1e3) ? (a >= 1e5 ? 5 : a >= 1e4 ? 4 : 3) : (a >= 1e2 ? 2 : a >= 10 ? 1 : 0);
    const auto& p = powersOfTen();
    int e2 = 0;
    std::frexp(a, &e2);  // a in [2^(e2 - 1), 2^e2)
    int e = static_cast<int>(std::floor((e2 - 1) * 0.30102999566398120));
    e = std::clamp(e, kLowestPower, 5);
    while (e > kLowestPower && a < p[static_cast<std::size_t>(e - kLowestPower)]) --e;
    while (e < 5 && a >= p[static_cast<std::size_t>(e + 1 - kLowestPower)]) ++e;
    return e;
}

// x rounded to a whole number, ties to even, for 0 <= x < 2^52: what
// std::nearbyint gives in the default rounding mode, without the call.
double wholeNearest(double x) noexcept {
    volatile double big = 0x1.0p52;  // kept from being folded away
    const double b = big;
    return (x + b) - b;
}

}  // namespace

double halfPrintStep(double largest) noexcept {
    if (!(largest > 0)) return 0.0;
    const int e = std::max(decimalExponent(largest) - 5, kLowestPower);
    return 0.5 * powersOfTen()[static_cast<std::size_t>(e - kLowestPower)];
}

double printedValue(float v) noexcept {
    const double d = v;
    if (d == 0 || !std::isfinite(d)) return d;
    const double a = std::fabs(d);
    const int e = decimalExponent(a);
    double r;
    if (e <= 5) {
        const double scale = powersOfTen()[static_cast<std::size_t>(5 - e - kLowestPower)];
        r = wholeNearest(a * scale) / scale;  // below 10^6
    } else {
        const double scale = powersOfTen()[static_cast<std::size_t>(e - 5 - kLowestPower)];
        r = wholeNearest(a / scale) * scale;
    }
    return d < 0 ? -r : r;
}

}  // namespace velstra2
