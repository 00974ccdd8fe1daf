// The distance from a position to the nearest square that asks for
// nothing, the long way, for the tests of the edges: every square within
// the distance's reach of the position's own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/count/density.h"
#include "engine/place/placing.h"

namespace velstra2::test {

// A mask of w x h pixels (red read at `density`; the rows of a picture
// shorter than it is wide ask for nothing) on squares of `square`: the
// distance from (x, y) to the nearest empty square's nearest point (and to
// the landmass's border, with `border`), or `cap` where none is nearer.
inline double edgeLongWay(const std::vector<std::uint8_t>& rgb, int w, int h, int density, float square, bool border,
                          double cap, float x, float y) {
    const double px = x, py = y;
    double best = cap * cap;
    const int m = static_cast<int>(std::ceil(cap / square)) + 2;
    const int c0 = static_cast<int>(px / square), k0 = static_cast<int>(py / square);
    for (int k = std::max(0, k0 - m); k <= std::min(w - 1, k0 + m); ++k)
        for (int c = std::max(0, c0 - m); c <= std::min(w - 1, c0 + m); ++c) {
            const int r = w - 1 - k;
            const int v = r < h ? rgb[(static_cast<std::size_t>(r) * w + c) * 3] : 0;
            if (objectsPerPixel(v, density) > 0) continue;
            const double x0 = squareCorner(c, square), x1 = squareCorner(c + 1, square);
            const double y0 = squareCorner(k, square), y1 = squareCorner(k + 1, square);
            const double dx = std::max({0.0, x0 - px, px - x1}), dy = std::max({0.0, y0 - py, py - y1});
            best = std::min(best, dx * dx + dy * dy);
        }
    if (border) {
        const double edge = squareCorner(w, square);
        best = std::min({best, px * px, py * py, (edge - px) * (edge - px), (edge - py) * (edge - py)});
    }
    return best < cap * cap ? std::sqrt(best) : cap;
}

}  // namespace velstra2::test
