// Our trigonometry (place/exact_trig) against the run-time library's, one
// call at a time over 4096 arguments from each function's usual range; the
// degree functions against the run-time's in radians with the conversion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "engine/place/exact_trig.h"

namespace {

namespace trig = velstra2::trig;

// Pi / 180, and below it 180 / pi, as hexadecimal literals that fix each double bit for bit, with
// no decimal rounding.
constexpr double kRadiansPerDegree = 0x1.1df46a2529d39p-6;
constexpr double kDegreesPerRadian = 0x1.ca5dc1a63c1f8p+5;

// The generator restarts from the same seed on each call, so both halves of a pair get the same
// arguments for the same range.
std::vector<double> arguments(double lo, double hi) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(4096);
    for (double& x : v) x = u(gen);
    return v;
}

void unary(benchmark::State& state, double (*f)(double), double lo, double hi) {
    const std::vector<double> xs = arguments(lo, hi);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(xs[i]));
        // Wraps without a division: 4095 + 1 = 4096, and 4096 & 4095 = 0. The mask fits only a
        // power of two and must stay one less than the vector's size in arguments().
        i = (i + 1) & 4095;
    }
    // One call an iteration, so the items per second reported are calls per second.
    state.SetItemsProcessed(state.iterations());
}

void binary(benchmark::State& state, double (*f)(double, double)) {
    const std::vector<double> ys = arguments(-10.0, 10.0), xs = arguments(-7.0, 7.0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(ys[i], xs[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

// The std functions are overloaded; these wrappers give each a single plain signature that can be
// passed as f.
double runtimeSin(double x) { return std::sin(x); }
double runtimeCos(double x) { return std::cos(x); }
double runtimeTan(double x) { return std::tan(x); }
double runtimeAtan(double x) { return std::atan(x); }
double runtimeAtan2(double y, double x) { return std::atan2(y, x); }
double runtimeAsin(double x) { return std::asin(x); }
double runtimeAcos(double x) { return std::acos(x); }
// The conversion sits inside the timed call: before the function here, on the result for the
// inverse ones.
double runtimeSinDeg(double x) { return std::sin(x * kRadiansPerDegree); }
double runtimeCosDeg(double x) { return std::cos(x * kRadiansPerDegree); }
double runtimeTanDeg(double x) { return std::tan(x * kRadiansPerDegree); }
double runtimeAtanDeg(double x) { return std::atan(x) * kDegreesPerRadian; }
double runtimeAtan2Deg(double y, double x) { return std::atan2(y, x) * kDegreesPerRadian; }
double runtimeAsinDeg(double x) { return std::asin(x) * kDegreesPerRadian; }
double runtimeAcosDeg(double x) { return std::acos(x) * kDegreesPerRadian; }

}  // namespace

// Each function of ours beside the run-time's.
#define UNARY_PAIR(name, ours, runtime, lo, hi)                \
    BENCHMARK_CAPTURE(unary, name##_ours, ours, lo, hi);       \
    BENCHMARK_CAPTURE(unary, name##_runtime, runtime, lo, hi)
// The last line has no semicolon, as the use supplies it.
#define BINARY_PAIR(name, ours, runtime)             \
    BENCHMARK_CAPTURE(binary, name##_ours, ours);    \
    BENCHMARK_CAPTURE(binary, name##_runtime, runtime)

UNARY_PAIR(sin, trig::sin, runtimeSin, -10.0, 10.0);
// Up to about 159000 turns from zero, against under two for the pair above, so reducing large
// arguments is timed too.
UNARY_PAIR(sin_large, trig::sin, runtimeSin, -1e6, 1e6);
UNARY_PAIR(cos, trig::cos, runtimeCos, -10.0, 10.0);
UNARY_PAIR(tan, trig::tan, runtimeTan, -10.0, 10.0);
UNARY_PAIR(atan, trig::atan, runtimeAtan, -10.0, 10.0);
BINARY_PAIR(atan2, trig::atan2, runtimeAtan2);
// The whole domain of asin and acos; beyond it std::asin gives NaN.
UNARY_PAIR(asin, trig::asin, runtimeAsin, -1.0, 1.0);
UNARY_PAIR(acos, trig::acos, runtimeAcos, -1.0, 1.0);
UNARY_PAIR(sinDeg, trig::sinDeg, runtimeSinDeg, -360.0, 360.0);
UNARY_PAIR(cosDeg, trig::cosDeg, runtimeCosDeg, -360.0, 360.0);
// Stops one degree short of the poles at -90 and 90.
UNARY_PAIR(tanDeg, trig::tanDeg, runtimeTanDeg, -89.0, 89.0);
UNARY_PAIR(atanDeg, trig::atanDeg, runtimeAtanDeg, -10.0, 10.0);
BINARY_PAIR(atan2Deg, trig::atan2Deg, runtimeAtan2Deg);
UNARY_PAIR(asinDeg, trig::asinDeg, runtimeAsinDeg, -1.0, 1.0);
UNARY_PAIR(acosDeg, trig::acosDeg, runtimeAcosDeg, -1.0, 1.0);

// Supplies main(), which runs the benchmarks registered above during static initialisation.
BENCHMARK_MAIN();
