#include "engine/write/keep_out_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace velstra2 {

namespace {

// A picture's pixels being drawn in: columns from the left, rows counted up
// from the bottom as the map's y runs.
struct Canvas {
    std::vector<std::uint8_t>& grey;
    std::int64_t size;
    std::uint8_t value;

    void plot(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        grey[static_cast<std::size_t>((size - 1 - y) * size + x)] = value;
    }
};

// The steps from pixel (x0, y0) to pixel (x1, y1), ends included, each the
// pixel nearest the line along its longer axis; dashed, only those whose
// place along that axis falls in a dash.
void drawLine(const Canvas& canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, bool dashed) {
    const std::int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool alongX = dx >= -dy;
    std::int64_t error = dx + dy;
    for (;;) {
        const std::int64_t along = alongX ? x0 : y0;
        if (!dashed || (along % kDashPeriod + kDashPeriod) % kDashPeriod < kDashOn) canvas.plot(x0, y0);
        if (x0 == x1 && y0 == y1) return;
        const std::int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// The segment between two places in pixels (continuous, y up), cut to the
// picture and a pixel beyond each edge (so that a line leaving the picture
// is drawn to its edge), then stepped between the pixels its ends lie in.
// Cutting first keeps every step on or next to the picture, however far the
// ends lie.
void drawSegment(const Canvas& canvas, double x0, double y0, double x1, double y1, bool dashed) {
    const double low = -1, high = static_cast<double>(canvas.size) + 1;
    const double dx = x1 - x0, dy = y1 - y0;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;  // ends beyond a double's range apart: nowhere near
    double t0 = 0, t1 = 1;
    // Liang and Barsky's cut: each edge moves the start or the end along it.
    const std::pair<double, double> edges[] = {{-dx, x0 - low}, {dx, high - x0}, {-dy, y0 - low}, {dy, high - y0}};
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0) return;
            continue;
        }
        const double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return;
    }
    const auto pixel = [&](double v) { return static_cast<std::int64_t>(std::floor(std::clamp(v, low, high))); };
    drawLine(canvas, pixel(x0 + t0 * dx), pixel(y0 + t0 * dy), pixel(x0 + t1 * dx), pixel(y0 + t1 * dy), dashed);
}

}  // namespace

void drawAreas(const std::vector<KeepArea>& areas, double landmass, double originEast, double originNorth, int size,
               std::vector<std::uint8_t>& grey) {
    if (size <= 0 || !(landmass > 0)) return;
    // A place's pixel coordinates: metres from the corner, size / landmass
    // pixels a metre (multiplied first and divided then, the same steps on
    // every platform).
    const double pixels = static_cast<double>(size);
    const auto u = [&](double x) { return (x - originEast) * pixels / landmass; };
    const auto v = [&](double y) { return (y - originNorth) * pixels / landmass; };
    for (const bool keepIns : {true, false}) {
        const Canvas canvas{grey, size, keepIns ? kKeepInGrey : kKeepOutGrey};
        for (const KeepArea& area : areas) {
            if (area.in != keepIns) continue;
            const KeepIndex& index = area.index;
            for (std::size_t i = 0; i < index.segmentCount(); ++i) {
                const auto [x0, y0, x1, y1] = index.segment(i);
                drawSegment(canvas, u(x0), v(y0), u(x1), v(y1), keepIns);
            }
            for (std::size_t i = 0; i < index.pointCount(); ++i) {
                const auto [x, y] = index.point(i);
                const double pu = u(x), pv = v(y);
                if (!(pu >= -2 && pv >= -2 && pu < pixels + 2 && pv < pixels + 2)) continue;
                const auto c = static_cast<std::int64_t>(std::floor(pu)), r = static_cast<std::int64_t>(std::floor(pv));
                canvas.plot(c, r);
                canvas.plot(c - 1, r);
                canvas.plot(c + 1, r);
                canvas.plot(c, r - 1);
                canvas.plot(c, r + 1);
            }
        }
    }
}

}  // namespace velstra2
