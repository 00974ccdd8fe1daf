#include "counting.h"

#include <array>

#include "density.h"
#include "scan.h"

namespace velstra2 {

std::int64_t countObjects(const MaskView& mask, Channel channel, int density) noexcept {
    // A histogram of the channel, then the rule once per value: the sweep
    // itself does no arithmetic beyond an increment.
    std::array<std::int64_t, 256> histogram{};
    scanMask(mask, channel, [&](int v, std::int64_t, std::int64_t) { ++histogram[v]; });
    std::int64_t total = 0;
    for (int v = 0; v < 256; ++v) total += histogram[v] * objectsPerPixel(v, density);
    return total;
}

}  // namespace velstra2
