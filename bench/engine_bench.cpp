// Engine benchmarks: the number formatter, the fixed-decimal formatter, one
// object line, the placing pass and the counting pass next to a plain sum over
// the same bytes.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/place/generator.h"
#include "engine/place/placing.h"
#include "engine/write/fixed_format.h"
#include "engine/write/line_pass.h"
#include "engine/write/number_format.h"
#include "engine/write/object_line.h"
#include "engine/write/parallel_pass.h"

#include "masks.h"

using namespace velstra2;

namespace {

// The values a list really prints: coordinates on a 2048 m landmass and a
// 500000 m one, and directions, in the proportions of a line.
const std::vector<float>& lineValues() {
    static const std::vector<float> values = [] {
        std::vector<float> v;
        CrtRand rand;
        for (int i = 0; i < 3 * 4096; ++i) {
            const int r1 = rand.next(), r2 = rand.next(), r3 = rand.next();
            const float square = (i & 1) ? 1.0f : 244.140625f;  // 2048/2048, 500000/2048
            const float x0 = static_cast<float>(r3 % 2048) * square;
            const Placement o = placeObject(r1, r2, r3, static_cast<int>(square), x0, x0);
            v.push_back(o.x);
            v.push_back(o.y);
            v.push_back(o.direction);
        }
        return v;
    }();
    return values;
}

// One number formatted a turn, the values taken in their order.
template <class Value, class Format>
void formatLoop(benchmark::State& state, const std::vector<Value>& values, Format format) {
    char buf[kMaxFixedChars];
    std::size_t i = 0;
    for (auto _ : state) {
        char* end = format(buf, values[i]);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
        if (++i == values.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatNumber(benchmark::State& state) { formatLoop(state, lineValues(), formatNumber); }
BENCHMARK(BM_FormatNumber);

void BM_FormatNumberReference(benchmark::State& state) { formatLoop(state, lineValues(), formatNumberReference); }
BENCHMARK(BM_FormatNumberReference);

// The values a full line prints, in its proportions: positions (floats on a
// 20480 m landmass widened and put on a map origin), an elevation, the
// direction, a tilt, a scale and a zero.
const std::vector<double>& fullLineValues() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> position(0.0f, 20480.0f), elevation(-50.0f, 1500.0f),
            direction(-180.0f, 180.0f), tilt(-5.0f, 5.0f), scale(0.5f, 2.0f);
        for (int i = 0; i < 4096; ++i) {
            v.push_back(200000.0 + position(gen));
            v.push_back(1000000.0 + position(gen));
            v.push_back(elevation(gen));
            v.push_back(direction(gen));
            v.push_back(tilt(gen));
            v.push_back(scale(gen));
            v.push_back(0.0);
        }
        return v;
    }();
    return values;
}

void BM_FormatFixed6(benchmark::State& state) { formatLoop(state, fullLineValues(), formatFixed6); }
BENCHMARK(BM_FormatFixed6);

// std::to_chars fixed with six decimals (the reference, less its zero rule)...
void BM_FormatFixed6ToChars(benchmark::State& state) {
    formatLoop(state, fullLineValues(), [](char* out, double v) {
        return std::to_chars(out, out + kMaxFixedChars, v, std::chars_format::fixed, 6).ptr;
    });
}
BENCHMARK(BM_FormatFixed6ToChars);

// ... and the C library's printf "%.6f".
void BM_FormatFixed6Snprintf(benchmark::State& state) {
    formatLoop(state, fullLineValues(),
               [](char* out, double v) { return out + std::snprintf(out, kMaxFixedChars, "%.6f", v); });
}
BENCHMARK(BM_FormatFixed6Snprintf);

void BM_ObjectLine(benchmark::State& state) {
    const auto& values = lineValues();
    std::string line;
    line.reserve(128);
    std::size_t i = 0;
    for (auto _ : state) {
        line.clear();
        appendObjectLine(line, "tree", values[i], values[i + 1], values[i + 2]);
        benchmark::DoNotOptimize(line.data());
        i += 3;
        if (i == values.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectLine);

// Counts the bytes it is given and keeps nothing.
struct DiscardSink final : LineSink, BlockSink {
    std::size_t bytes = 0;
    bool put(std::string_view line) override {
        bytes += line.size();
        return true;
    }
    bool putBlock(std::string_view lines, std::int64_t) override {
        bytes += lines.size();
        return true;
    }
};

// A placing pass over a 1024 x 1024 white mask at density 1 (1,048,576 lines).
template <class Place>
void placingLoop(benchmark::State& state, Place place) {
    const int w = 1024;
    const auto rgb = bench::whiteMask(w);
    const MaskView mask{rgb.data(), w, w};
    for (auto _ : state) {
        CrtRand rand;
        DiscardSink sink;
        benchmark::DoNotOptimize(place(mask, squareSize(w, w), rand, sink).written);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetItemsProcessed(state.iterations() * w * w);
}

void BM_PlacingPass(benchmark::State& state) {
    placingLoop(state, [](const MaskView& mask, float square, CrtRand& rand, DiscardSink& sink) {
        return placeObjects(mask, Channel::Red, 1, square, "tree", rand, sink);
    });
}
BENCHMARK(BM_PlacingPass)->Unit(benchmark::kMillisecond);

// The same lines from the parallel pass on 1 and 2 threads (real time: the
// work is spread over threads).
void BM_PlacingPassParallel(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    placingLoop(state, [threads](const MaskView& mask, float square, CrtRand& rand, DiscardSink& sink) {
        return placeObjectsParallel(mask, Channel::Red, 1, square, "tree", rand, sink, threads);
    });
}
BENCHMARK(BM_PlacingPassParallel)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& patternMask8k() {
    static const auto rgb = bench::patternMask(8192);
    return rgb;
}

// The counting pass over the 8192 x 8192 pattern mask at density 3 ...
void BM_CountObjects(benchmark::State& state) {
    const auto& rgb = patternMask8k();
    const MaskView mask{rgb.data(), 8192, 8192};
    for (auto _ : state) benchmark::DoNotOptimize(countObjects(mask, Channel::Red, 3));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rgb.size()));
}
BENCHMARK(BM_CountObjects)->Unit(benchmark::kMillisecond);

// ... and the floor it is held to: a plain sum of the same channel bytes.
void BM_PlainChannelSum(benchmark::State& state) {
    const auto& rgb = patternMask8k();
    for (auto _ : state) {
        const std::uint8_t* p = rgb.data();
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) sum += p[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rgb.size()));
}
BENCHMARK(BM_PlainChannelSum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
