// The scan order shared by the counting and the placing pass.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/mask/mask_rows.h"
#include "engine/mask/raster.h"

namespace velstra2 {

// How many rows the scan visits: the mask's W x W square, cut to the rows the
// picture has. In a raster the scanned pixels are the first
// scanRowCount * W pixels of the data, one block with no gaps.
inline std::int64_t scanRowCount(const MaskView& mask) noexcept {
    if (mask.width <= 0 || (mask.rgb == nullptr && mask.rows == nullptr)) return 0;
    return std::max<std::int64_t>(0, std::min(mask.width, mask.height));
}

// Walks rows [firstRow, endRow) of the scan in memory order and calls
// visit(value, column, rowNumber) for every pixel until visit returns false.
// Rows run from the top of the picture down while their row number counts
// down from W - 1, so the picture's top row lies at the largest y.
// Returns false when visit stopped the walk.
template <class Visit>
bool scanRows(const MaskView& mask, Channel channel, std::int64_t firstRow, std::int64_t endRow, Visit&& visit) {
    const std::int64_t w = mask.width;
    endRow = std::min(endRow, scanRowCount(mask));
    if (firstRow >= endRow) return true;
    for (std::int64_t r = firstRow; r < endRow; ++r) {
        const std::uint8_t* row = maskRow(mask, r) + static_cast<int>(channel);
        const std::int64_t k = w - 1 - r;
        for (std::int64_t c = 0; c < w; ++c)
            if (!visit(static_cast<int>(row[kBytesPerPixel * c]), c, k)) return false;
    }
    return true;
}

// Walks the whole scan: every pixel of the mask's W x W square (cut to the
// rows the picture has; rows below the first W are ignored), in the order of
// scanRows, calling visit(value, column, rowNumber).
template <class Visit>
void scanMask(const MaskView& mask, Channel channel, Visit&& visit) {
    scanRows(mask, channel, 0, scanRowCount(mask), [&](int v, std::int64_t c, std::int64_t k) {
        visit(v, c, k);
        return true;
    });
}

}  // namespace velstra2
