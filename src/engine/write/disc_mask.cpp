#include "engine/write/disc_mask.h"

#include <algorithm>

namespace velstra2 {

std::optional<DiscMask> discMaskOf(double spacing, int size, int landmass) {
    // Diameter spacing x size / landmass pixels, radius twice that in
    // quarters: about 2 sqrt(2) size for a spacing of the landmass's
    // diagonal, and held to 16 size, four times the picture's width,
    // beyond which no disc covers more.
    const double quarters = 2.0 * spacing * size / landmass;
    if (!(quarters >= 3.5)) return std::nullopt;
    DiscMask disc;
    disc.quarterRadius = static_cast<int>(std::min(quarters, 16.0 * size) + 0.5);
    const std::int64_t q2 = static_cast<std::int64_t>(disc.quarterRadius) * disc.quarterRadius;
    const int reach = disc.quarterRadius / 4 + 1;
    const auto inside = [&](int dx, int dy) {
        const std::int64_t x = 4 * dx + 1, y = 4 * dy + 1;
        return x * x + y * y <= q2;
    };
    for (int dy = -reach; dy <= reach; ++dy) {
        DiscMask::Row row;
        row.dy = dy;
        int dx = -reach;
        while (dx <= reach && !inside(dx, dy)) ++dx;
        if (dx > reach) continue;
        row.from = dx;
        while (dx <= reach && inside(dx, dy)) ++dx;
        row.to = dx - 1;
        disc.rows.push_back(row);
    }
    // A pixel is inside when the rows above and below cover its column too.
    for (std::size_t i = 0; i < disc.rows.size(); ++i) {
        DiscMask::Row& row = disc.rows[i];
        if (i == 0 || i + 1 == disc.rows.size()) continue;
        const DiscMask::Row& up = disc.rows[i - 1];
        const DiscMask::Row& down = disc.rows[i + 1];
        row.innerFrom = std::max({row.from + 1, up.from, down.from});
        row.innerTo = std::min({row.to - 1, up.to, down.to});
    }
    return disc;
}

}  // namespace velstra2
