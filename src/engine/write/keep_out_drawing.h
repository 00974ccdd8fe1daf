// The keep-outs and keep-ins as a picture shows them under the objects:
// lines a pixel thin in grey, stepped in whole pixels (Bresenham's way), so
// that the pictures of every platform are the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/place/keep_out.h"

namespace velstra2 {

// The grey of keep-outs' lines and points, and of keep-ins' outlines, which
// are dashed: kDashOn pixels drawn of every kDashPeriod along the line's
// longer axis, counted from the picture's edge, so that a dash lies where
// it lies whatever the segments an outline is made of.
constexpr std::uint8_t kKeepOutGrey = 192;
constexpr std::uint8_t kKeepInGrey = 192;
constexpr int kDashPeriod = 6;
constexpr int kDashOn = 4;

// Draws every area's segments and points into `grey`, size x size bytes,
// rows from the top, over a landmass of `landmass` metres whose south-west
// corner lies at (originEast, originNorth) of the areas' coordinates: a
// segment as the pixels between the pixels its ends lie in, a point as a
// cross of five pixels round its own. Keep-ins first, keep-outs over them.
// Pixels nothing is drawn in are left as they are; what lies off the
// picture is left out.
void drawAreas(const std::vector<KeepArea>& areas, double landmass, double originEast, double originNorth, int size,
               std::vector<std::uint8_t>& grey);

}  // namespace velstra2
