// What the spaced scatter's tests measure of the objects it places: their
// positions as printed, nearest neighbours, the directions to them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/place/spaced.h"
#include "engine/write/number_format.h"

namespace velstra2::test {

constexpr double kPi = 3.14159265358979323846;
constexpr double kChi35 = 66.62;  // 36 cells, exceeded by uniform counts with probability 0.001

struct Point {
    double x, y;
    std::uint32_t list;
};

// A coordinate as a reader of the list gets it: its text, parsed.
inline double asPrinted(float v) {
    char buf[kMaxNumberChars + 1];
    *formatNumber(buf, v) = '\0';
    return std::strtod(buf, nullptr);
}

struct Placed {
    SpacedResult result;
    std::vector<Point> points;  // as printed
    std::vector<Point> exact;   // the single-precision positions themselves
    std::vector<SpacedObject> objects;
};

inline Placed place(const SpacedRun& run, std::uint64_t seed) {
    Placed p;
    EvenRand rand(seed);
    p.result = placeSpaced(run, rand, [&](const std::vector<SpacedObject>& objects, std::int64_t) {
        for (const SpacedObject& o : objects) {
            p.points.push_back(Point{asPrinted(o.at.x), asPrinted(o.at.y), o.list});
            p.exact.push_back(Point{o.at.x, o.at.y, o.list});
        }
        p.objects.insert(p.objects.end(), objects.begin(), objects.end());
        return true;
    });
    return p;
}

inline std::vector<std::uint8_t> filled(int width, std::uint8_t value) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * width * kBytesPerPixel, value);
}

// Points by cells `cell` wide, to find neighbours.
class PointGrid {
public:
    PointGrid(const std::vector<Point>& pts, double landmass, double cell)
        : pts_(pts), cell_(cell), n_(static_cast<std::int64_t>(landmass / cell) + 1),
          cells_(static_cast<std::size_t>(n_ * n_)) {
        for (std::size_t i = 0; i < pts.size(); ++i) cells_[index(column(pts[i].x), column(pts[i].y))].push_back(i);
    }

    // The nearest other point within `reach` cells, and its distance.
    std::pair<std::int64_t, double> nearest(std::size_t i, std::int64_t reach) const {
        std::pair<std::int64_t, double> best{-1, 1e300};
        const std::int64_t cx = column(pts_[i].x), cy = column(pts_[i].y);
        for (std::int64_t y = std::max<std::int64_t>(0, cy - reach); y <= std::min(n_ - 1, cy + reach); ++y) {
            for (std::int64_t x = std::max<std::int64_t>(0, cx - reach); x <= std::min(n_ - 1, cx + reach); ++x) {
                for (std::size_t j : cells_[index(x, y)]) {
                    if (j == i) continue;
                    const double d = std::hypot(pts_[j].x - pts_[i].x, pts_[j].y - pts_[i].y);
                    if (d < best.second) best = {static_cast<std::int64_t>(j), d};
                }
            }
        }
        return best;
    }
    // Calls visit(j) for every other point within `reach` cells.
    template <class Visit>
    void forEachWithin(std::size_t i, std::int64_t reach, Visit&& visit) const {
        const std::int64_t cx = column(pts_[i].x), cy = column(pts_[i].y);
        for (std::int64_t y = std::max<std::int64_t>(0, cy - reach); y <= std::min(n_ - 1, cy + reach); ++y)
            for (std::int64_t x = std::max<std::int64_t>(0, cx - reach); x <= std::min(n_ - 1, cx + reach); ++x)
                for (std::size_t j : cells_[index(x, y)])
                    if (j != i) visit(j);
    }
    double cell() const { return cell_; }

private:
    std::int64_t column(double v) const { return std::clamp<std::int64_t>(static_cast<std::int64_t>(v / cell_), 0, n_ - 1); }
    std::size_t index(std::int64_t x, std::int64_t y) const { return static_cast<std::size_t>(y * n_ + x); }
    const std::vector<Point>& pts_;
    double cell_;
    std::int64_t n_;
    std::vector<std::vector<std::size_t>> cells_;
};

struct Isotropy {
    double chiDirections = 0;
    double correlationXY = 0;      // of the objects' positions
    double correlationOffset = 0;  // of the offsets to the nearest neighbour
    std::int64_t counted = 0;
};

inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ++n;
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    return (n * sab - sa * sb) / std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
}

// Nearest-neighbour directions over 36 cells, of the points nearer to
// their neighbour than to the landmass's edge (the edge would bend them).
inline Isotropy isotropy(const std::vector<Point>& pts, double landmass, double cell) {
    const PointGrid grid(pts, landmass, cell);
    std::vector<double> bins(36, 0), xs, ys, dxs, dys;
    Isotropy iso;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        xs.push_back(pts[i].x);
        ys.push_back(pts[i].y);
        // Within two cells, the nearest point is certain up to two cells away.
        const auto [j, d] = grid.nearest(i, 2);
        if (j < 0 || d > 2 * cell) continue;
        const double edge = std::min({pts[i].x, pts[i].y, landmass - pts[i].x, landmass - pts[i].y});
        if (d >= edge) continue;
        const Point& o = pts[static_cast<std::size_t>(j)];
        const double a = std::atan2(o.y - pts[i].y, o.x - pts[i].x);
        bins[std::min<std::size_t>(35, static_cast<std::size_t>((a + kPi) / (2 * kPi) * 36))] += 1;
        dxs.push_back(o.x - pts[i].x);
        dys.push_back(o.y - pts[i].y);
        ++iso.counted;
    }
    const double expected = static_cast<double>(iso.counted) / 36;
    for (double b : bins) iso.chiDirections += (b - expected) * (b - expected) / expected;
    iso.correlationXY = correlation(xs, ys);
    iso.correlationOffset = correlation(dxs, dys);
    return iso;
}

// The smallest distance between two points, when below `cell`; otherwise
// at least `cell`.
inline double closest(const std::vector<Point>& pts, double landmass, double cell) {
    const PointGrid grid(pts, landmass, cell);
    double d = 1e300;
    for (std::size_t i = 0; i < pts.size(); ++i) d = std::min(d, grid.nearest(i, 1).second);
    return d;
}

}  // namespace velstra2::test
