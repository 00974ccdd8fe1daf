/*
 * Refuses heightmaps by their size alone, the side limit first: 2000000 x 3 is reported as too
 * large, not as not square, while 1048576 x 1048576 passes.
 */
#include "engine/mask/height_rows.h"

#include <string>

namespace velstra2 {

void checkHeightmapSize(std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " samples";
    if (width > kMaxHeightmapSide || height > kMaxHeightmapSide)
        throw HeightmapError("the heightmap is " + size + ", more than " + std::to_string(kMaxHeightmapSide) +
                             " a side");
    if (width != height) throw HeightmapError("the heightmap is " + size + "; it must be square");
}

}  // namespace velstra2
