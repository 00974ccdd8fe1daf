// The counting pass: how many objects a channel yields.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mask/raster.h"

namespace velstra2 {

// Total of objectsPerPixel(v, density) over the mask's W x W square in the
// shared scan order. Counted in 64 bits, so no mask overflows it.
std::int64_t countObjects(const MaskView& mask, Channel channel, int density) noexcept;

// The same total row by row: one entry per row of the scan (scanRowCount),
// top row of the picture first.
std::vector<std::int64_t> countObjectsPerRow(const MaskView& mask, Channel channel, int density);

}  // namespace velstra2
