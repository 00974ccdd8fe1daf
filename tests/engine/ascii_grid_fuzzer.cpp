// libFuzzer target: an ESRI ASCII grid's bytes through its reader, every row
// read and finish() called. Only a HeightmapError may come out, with a
// reason and no closing full stop; every height read is a finite number, or
// NaN where the grid has a NODATA value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/mask/ascii_grid.h"

using namespace velstra2;

namespace {

// Beyond this the run would be slow rather than wrong (a grid's numbers
// must be in its bytes, so a larger claim ends early anyway).
constexpr std::int64_t kMaxSamples = 1 << 18;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void checkReason(const HeightmapError& e) {
    const std::string reason = e.what();
    if (reason.empty() || reason.back() == '.') fail("refusal text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryBlock block(data, size);
    std::unique_ptr<HeightRowReader> rows;
    try {
        rows = openAsciiGrid(block);
    } catch (const HeightmapError& e) {
        checkReason(e);
        return 0;
    }
    const HeightmapInfo& info = rows->info();
    if (info.width < 1 || info.height < 1 || info.width > kMaxHeightmapSide || info.height > kMaxHeightmapSide)
        fail("grid size");
    if (!info.spacing || !((*info.spacing)[0] > 0) || !std::isfinite((*info.spacing)[0]) ||
        (*info.spacing)[0] != (*info.spacing)[1])
        fail("cell size");
    if (!info.lowerLeftCentre || !std::isfinite((*info.lowerLeftCentre)[0]) ||
        !std::isfinite((*info.lowerLeftCentre)[1]))
        fail("lower-left centre");
    if (info.width * info.height > kMaxSamples) return 0;

    std::vector<double> row(static_cast<std::size_t>(info.width));
    try {
        for (std::int64_t y = 0; y < info.height; ++y) {
            // A height left unwritten reads as NaN, which only NODATA may give.
            std::fill(row.begin(), row.end(), std::numeric_limits<double>::quiet_NaN());
            rows->readRow(row.data());
            for (double h : row)
                if (std::isnan(h) ? !info.nodata : !std::isfinite(h)) fail("a height that is no finite number");
        }
        rows->finish();
    } catch (const HeightmapError& e) {
        checkReason(e);
    }
    return 0;
}
