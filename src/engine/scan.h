// The scan order shared by the counting and the placing pass.
#pragma once

#include <algorithm>
#include <cstdint>

#include "mask.h"

namespace velstra2 {

// Walks the mask's W x W square in memory order and calls
// visit(value, column, rowNumber) for every pixel. Rows run from the top of
// the picture down while their row number counts down from W - 1, so the
// picture's top row lies at the largest y. A picture with fewer than W rows is
// scanned over the rows it has (row numbers still start at W - 1); rows below
// the first W are ignored.
template <class Visit>
void scanMask(const MaskView& mask, Channel channel, Visit&& visit) {
    const std::int64_t w = mask.width;
    const std::int64_t rows = std::min(w, mask.height);
    if (w <= 0 || rows <= 0 || mask.rgb == nullptr) return;
    const std::uint8_t* row = mask.rgb + static_cast<int>(channel);
    for (std::int64_t r = 0; r < rows; ++r, row += 3 * w) {
        const std::int64_t k = w - 1 - r;
        for (std::int64_t c = 0; c < w; ++c) visit(static_cast<int>(row[3 * c]), c, k);
    }
}

}  // namespace velstra2
