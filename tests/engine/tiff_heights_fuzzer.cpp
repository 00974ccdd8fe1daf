// libFuzzer target: a TIFF's bytes through the TIFF heightmap reader, every
// row read and finish() called. A HeightmapError is an answer; anything
// else thrown, a crash, or a row that breaks what the reader promises (a
// height left unwritten, NaN without a no-data value, an integer sample
// outside its range, what the file says of itself out of bounds) is a
// finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/mask/tiff_heights.h"

using namespace velstra2;

namespace {

// Beyond this many samples a run would be slow rather than wrong.
constexpr std::int64_t kMaxSamples = std::int64_t{1} << 22;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A height no sample can give: a NaN of its own bits.
constexpr std::uint64_t kUnwritten = 0x7ff4'dead'beef'0001;

bool unwritten(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kUnwritten;
}

void checkInfo(const HeightmapInfo& info) {
    if (info.format != "TIFF" && info.format != "BigTIFF") fail("format");
    if (info.samples != "32-bit float" && info.samples != "16-bit signed" && info.samples != "16-bit unsigned")
        fail("samples");
    if (info.width < 1 || info.height < 1 || info.width > kMaxHeightmapSide || info.height > kMaxHeightmapSide)
        fail("size");
    if (info.spacing && !((*info.spacing)[0] > 0 && (*info.spacing)[1] > 0 && std::isfinite((*info.spacing)[0]) &&
                          std::isfinite((*info.spacing)[1])))
        fail("spacing");
    if (info.lowerLeftCentre && !(std::isfinite((*info.lowerLeftCentre)[0]) &&
                                  std::isfinite((*info.lowerLeftCentre)[1])))
        fail("lower-left centre");
    if (info.lowerLeftCentre && !info.spacing) fail("a centre without a spacing");
}

void checkHeight(const HeightmapInfo& info, double v) {
    if (unwritten(v)) fail("a height left unwritten");
    if (std::isnan(v)) {
        if (!info.nodata) fail("NaN without a no-data value");
        return;
    }
    if (!std::isfinite(v)) fail("an infinite height");
    if (info.samples == "32-bit float") return;
    const double low = info.samples == "16-bit signed" ? -32768 : 0;
    const double high = info.samples == "16-bit signed" ? 32767 : 65535;
    if (v != std::floor(v) || v < low || v > high) fail("an integer sample out of its range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryBlock source(data, size);
    std::unique_ptr<HeightRowReader> rows;
    try {
        rows = openTiffHeights(source);
        const HeightmapInfo& info = rows->info();
        checkInfo(info);
        if (info.width * info.height > kMaxSamples) return 0;
        std::vector<double> row(static_cast<std::size_t>(info.width));
        for (std::int64_t y = 0; y < info.height; ++y) {
            double mark = 0;
            std::memcpy(&mark, &kUnwritten, sizeof mark);
            std::fill(row.begin(), row.end(), mark);
            rows->readRow(row.data());
            for (double v : row) checkHeight(info, v);
        }
        rows->finish();
    } catch (const HeightmapError& e) {
        const std::string reason = e.what();
        if (reason.empty() || reason.back() == '.') fail("refusal text");
    }
    return 0;
}
