// Reading every row of a mask file as the batch tool's passes read it, for
// the loading benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/mask/mask_file.h"
#include "timing.h"

namespace velstra2::bench {

// openMaskRows, every row into one row buffer, then finish(); a byte of
// each row is summed so that no row is optimised away.
inline std::uint64_t readEveryRow(const char* path) {
    const std::unique_ptr<MaskRowReader> rows = openMaskRows(path);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width()) * kBytesPerPixel);
    std::uint64_t sum = 0;
    for (std::int64_t y = 0; y < rows->height(); ++y) {
        rows->readRow(row.data());
        sum += row[static_cast<std::size_t>(y) % row.size()];
    }
    rows->finish();
    return sum;
}

// The median of the pair ratios a / b, each pair timed back to back (the
// order swapped every other pair), runs pairs; the medians of each alone
// are put in aSeconds and bSeconds.
template <class A, class B>
double pairedRatio(int runs, A&& a, B&& b, double& aSeconds, double& bSeconds) {
    std::vector<double> as, bs, ratios;
    for (int i = 0; i < runs; ++i) {
        double ta = 0, tb = 0;
        if (i % 2 == 0) {
            ta = medianOf(1, a);
            tb = medianOf(1, b);
        } else {
            tb = medianOf(1, b);
            ta = medianOf(1, a);
        }
        as.push_back(ta);
        bs.push_back(tb);
        ratios.push_back(ta / tb);
    }
    aSeconds = median(as);
    bSeconds = median(bs);
    return median(ratios);
}

}  // namespace velstra2::bench
