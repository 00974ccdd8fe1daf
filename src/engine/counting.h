// The counting pass: how many objects a channel yields.
#pragma once

#include <cstdint>

#include "mask.h"

namespace velstra2 {

// Total of objectsPerPixel(v, density) over the mask's W x W square in the
// shared scan order. Counted in 64 bits, so no mask overflows it.
std::int64_t countObjects(const MaskView& mask, Channel channel, int density) noexcept;

}  // namespace velstra2
