#include "engine/place/keep_out.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velstra2 {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The most cells a grid takes: a keep-out spread thin over a large map
// gets cells wider than its reach rather than more memory.
constexpr double kMostCells = double(1 << 22);

// Which side of the line through a and b the point c lies on (twice the
// signed area of the triangle).
double orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether the segments c-p and a-b cross (each end on its own side of the
// other's line, a point on a line counting as below it).
bool crosses(double cx, double cy, double px, double py, double ax, double ay, double bx, double by) {
    const bool s1 = orient(ax, ay, bx, by, cx, cy) > 0, s2 = orient(ax, ay, bx, by, px, py) > 0;
    if (s1 == s2) return false;
    const bool s3 = orient(cx, cy, px, py, ax, ay) > 0, s4 = orient(cx, cy, px, py, bx, by) > 0;
    return s3 != s4;
}

}  // namespace

double segmentDistance2(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
    return ex * ex + ey * ey;
}

std::size_t KeepShapes::segments() const {
    std::size_t n = 0;
    for (const Part& p : parts) {
        if (p.x.size() < 2) continue;
        n += p.x.size() - 1;
        if (p.ring && (p.x.front() != p.x.back() || p.y.front() != p.y.back())) ++n;
    }
    return n;
}

std::optional<std::array<double, 4>> KeepShapes::extent() const {
    double west = kInf, south = kInf, east = -kInf, north = -kInf;
    const auto extend = [&](double x, double y) {
        west = std::min(west, x);
        east = std::max(east, x);
        south = std::min(south, y);
        north = std::max(north, y);
    };
    for (const Part& p : parts)
        for (std::size_t i = 0, n = std::min(p.x.size(), p.y.size()); i < n; ++i) extend(p.x[i], p.y[i]);
    for (std::size_t i = 0, n = std::min(pointX.size(), pointY.size()); i < n; ++i) extend(pointX[i], pointY[i]);
    if (!(west <= east)) return std::nullopt;
    return std::array<double, 4>{west, south, east, north};
}

KeepIndex::KeepIndex(const KeepShapes& shapes, double reach) : reach_(reach) {
    // The segments (a part of one point is a point).
    const auto halfOf = [&](std::uint32_t shape) { return shape < shapes.halfWidth.size() ? shapes.halfWidth[shape] : 0.0; };
    std::vector<std::uint32_t> segShape;
    for (const KeepShapes::Part& p : shapes.parts) {
        const std::size_t n = std::min(p.x.size(), p.y.size());
        if (n == 1) {
            points_.push_back(Point{p.x[0], p.y[0], halfOf(p.shape)});
            continue;
        }
        const auto add = [&](std::size_t i, std::size_t j) {
            segs_.push_back(Segment{p.x[i], p.y[i], p.x[j], p.y[j], halfOf(p.shape)});
            segRing_.push_back(p.ring ? 1 : 0);
            segShape.push_back(p.shape);
        };
        for (std::size_t i = 0; i + 1 < n; ++i) add(i, i + 1);
        if (p.ring && n > 2 && (p.x[0] != p.x[n - 1] || p.y[0] != p.y[n - 1])) add(n - 1, 0);
        anyRing_ = anyRing_ || (p.ring && n > 2);
    }
    for (std::size_t i = 0; i < shapes.pointX.size(); ++i) {
        points_.push_back(
            Point{shapes.pointX[i], shapes.pointY[i], halfOf(i < shapes.pointShape.size() ? shapes.pointShape[i] : 0)});
    }
    const std::optional<std::array<double, 4>> box = shapes.extent();
    if (empty() || !box) return;
    const double minX = (*box)[0], minY = (*box)[1], maxX = (*box)[2], maxY = (*box)[3];
    // A distance's rounding is a few units in the last place of the
    // coordinates it is worked out from, far below a millionth of them.
    slack_ = 1e-9 * (1 + std::max({std::abs(minX), std::abs(maxX), std::abs(minY), std::abs(maxY)}));

    // Cells at least as wide as the reach and the widest half-width, so
    // that whatever comes within reach of a place lies within reach of a
    // cell next to the place's.
    double widest = 0;
    for (const Segment& g : segs_) widest = std::max(widest, g.half);
    for (const Point& q : points_) widest = std::max(widest, q.half);
    const double span = reach + widest;
    const double width = maxX - minX + 2 * span + 1e-9, height = maxY - minY + 2 * span + 1e-9;
    cell_ = std::max({span, std::sqrt(width * height / kMostCells), 1e-6 * std::max(width, height), 1e-9});
    x0_ = minX - span - cell_;
    y0_ = minY - span - cell_;
    columns_ = static_cast<std::int64_t>(std::ceil((width + 2 * cell_) / cell_)) + 1;  // the extent, a cell to spare each side
    rows_ = static_cast<std::int64_t>(std::ceil((height + 2 * cell_) / cell_)) + 1;
    const std::int64_t cells = columns_ * rows_;

    // Each item in the cells it passes through and their neighbours: twice,
    // once to count, once to place.
    const auto columnOf = [&](double x) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x - x0_) / cell_)), 0, columns_ - 1);
    };
    const auto rowOf = [&](double y) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((y - y0_) / cell_)), 0, rows_ - 1);
    };
    // The cells a segment passes through, row by row: in each row band, the
    // columns between the segment's x where it enters and leaves the band.
    const auto eachCellOf = [&](std::size_t s, auto&& visit) {
        const double ax = segs_[s].x0, ay = segs_[s].y0, bx = segs_[s].x1, by = segs_[s].y1;
        const std::int64_t r0 = rowOf(std::min(ay, by)), r1 = rowOf(std::max(ay, by));
        for (std::int64_t r = r0; r <= r1; ++r) {
            double lo = ax, hi = bx;
            if (ay != by) {
                const double yLow = y0_ + static_cast<double>(r) * cell_, yHigh = yLow + cell_;
                const double t0 = std::clamp((yLow - ay) / (by - ay), 0.0, 1.0), t1 = std::clamp((yHigh - ay) / (by - ay), 0.0, 1.0);
                lo = ax + (bx - ax) * t0;
                hi = ax + (bx - ax) * t1;
            }
            const std::int64_t c0 = columnOf(std::min(lo, hi)), c1 = columnOf(std::max(lo, hi));
            for (std::int64_t c = c0; c <= c1; ++c) visit(r * columns_ + c);
        }
    };
    const auto around = [&](std::int64_t at, auto&& visit) {
        const std::int64_t r = at / columns_, c = at % columns_;
        for (std::int64_t rr = std::max<std::int64_t>(r - 1, 0); rr <= std::min(r + 1, rows_ - 1); ++rr)
            for (std::int64_t cc = std::max<std::int64_t>(c - 1, 0); cc <= std::min(c + 1, columns_ - 1); ++cc)
                visit(rr * columns_ + cc);
    };
    // A segment's neighbourhood, each cell once (the cells it passes through
    // are marked in `seen` by the segment's number).
    std::vector<std::uint32_t> seen(static_cast<std::size_t>(cells), UINT32_MAX);
    const auto eachNearCellOf = [&](std::uint32_t item, std::size_t s, auto&& visit) {
        eachCellOf(s, [&](std::int64_t at) {
            around(at, [&](std::int64_t near) {
                if (seen[static_cast<std::size_t>(near)] == item) return;
                seen[static_cast<std::size_t>(near)] = item;
                visit(near);
            });
        });
    };
    const std::uint32_t segments = static_cast<std::uint32_t>(segs_.size());
    cellStart_.assign(static_cast<std::size_t>(cells) + 1, 0);
    ringStart_.assign(static_cast<std::size_t>(cells) + 1, 0);
    for (std::uint32_t s = 0; s < segments; ++s) {
        eachNearCellOf(s, s, [&](std::int64_t at) { ++cellStart_[static_cast<std::size_t>(at) + 1]; });
        if (segRing_[s]) eachCellOf(s, [&](std::int64_t at) { ++ringStart_[static_cast<std::size_t>(at) + 1]; });
    }
    for (std::uint32_t i = 0; i < points_.size(); ++i)
        around(rowOf(points_[i].y) * columns_ + columnOf(points_[i].x),
               [&](std::int64_t at) { ++cellStart_[static_cast<std::size_t>(at) + 1]; });
    for (std::size_t k = 1; k < cellStart_.size(); ++k) {
        cellStart_[k] += cellStart_[k - 1];
        ringStart_[k] += ringStart_[k - 1];
    }
    cellItems_.resize(cellStart_.back());
    ringItems_.resize(ringStart_.back());
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1), ringFill(ringStart_.begin(), ringStart_.end() - 1);
    std::fill(seen.begin(), seen.end(), UINT32_MAX);
    for (std::uint32_t s = 0; s < segments; ++s) {
        eachNearCellOf(s, s, [&](std::int64_t at) { cellItems_[fill[static_cast<std::size_t>(at)]++] = s; });
        if (segRing_[s]) eachCellOf(s, [&](std::int64_t at) { ringItems_[ringFill[static_cast<std::size_t>(at)]++] = s; });
    }
    for (std::uint32_t i = 0; i < points_.size(); ++i)
        around(rowOf(points_[i].y) * columns_ + columnOf(points_[i].x),
               [&](std::int64_t at) { cellItems_[fill[static_cast<std::size_t>(at)]++] = segments + i; });
    segShape_ = std::move(segShape);
    if (!anyRing_) return;

    // The shapes each cell's centre lies inside of, walking each row from
    // the west, where the first centre lies outside every shape: a centre
    // lies inside the shapes its western neighbour does, each turned by
    // every ring edge that crosses the step between them (all of them pass
    // through one of the two cells). The step is judged as a place is
    // (insideAt, the same crossings from a centre), so that a centre on an
    // edge, or an edge through a corner of a step, is taken the same way by
    // both.
    centreStart_.assign(static_cast<std::size_t>(cells) + 1, 0);
    std::vector<std::uint32_t> odd;  // the shapes the walk is inside of
    std::vector<std::size_t> stepOf(segments, SIZE_MAX);  // the step (its cell) that judged the edge last
    for (std::int64_t r = 0; r < rows_; ++r) {
        odd.clear();
        for (std::int64_t c = 0; c < columns_; ++c) {
            const std::size_t at = static_cast<std::size_t>(r * columns_ + c);
            if (c > 0) {
                const auto [wx, wy] = centreOf(at - 1);
                const auto [cx, cy] = centreOf(at);
                for (const std::size_t cell : {at - 1, at})
                    for (std::uint32_t i = ringStart_[cell]; i < ringStart_[cell + 1]; ++i) {
                        const std::uint32_t e = ringItems_[i];
                        if (stepOf[e] == at) continue;
                        stepOf[e] = at;
                        const Segment& g = segs_[e];
                        if (!crosses(wx, wy, cx, cy, g.x0, g.y0, g.x1, g.y1)) continue;
                        const auto found = std::find(odd.begin(), odd.end(), segShape_[e]);
                        if (found == odd.end()) odd.push_back(segShape_[e]);
                        else odd.erase(found);
                    }
            }
            centreShapes_.insert(centreShapes_.end(), odd.begin(), odd.end());
            centreStart_[at + 1] = static_cast<std::uint32_t>(centreShapes_.size());
        }
    }
}

std::array<double, 2> KeepIndex::centreOf(std::size_t cell) const {
    const auto r = static_cast<std::int64_t>(cell) / columns_, c = static_cast<std::int64_t>(cell) % columns_;
    return {x0_ + (static_cast<double>(c) + 0.5) * cell_, y0_ + (static_cast<double>(r) + 0.5) * cell_};
}

std::int64_t KeepIndex::cellOf(double x, double y) const {
    const double u = (x - x0_) / cell_, v = (y - y0_) / cell_;
    if (!(u >= 0 && v >= 0 && u < static_cast<double>(columns_) && v < static_cast<double>(rows_))) return -1;
    // The whole part of a number at least 0 is its floor, which std::floor
    // works out in a long sequence on x86-64 without SSE4.1.
    return static_cast<std::int64_t>(v) * columns_ + static_cast<std::int64_t>(u);
}

bool KeepIndex::insideAt(double x, double y, std::int64_t cell) const {
    const auto at = static_cast<std::size_t>(cell);
    // The shapes the centre lies inside, each turned by every ring edge of
    // it between the centre and the place (all of them pass through the
    // cell).
    std::uint32_t small[8];
    std::vector<std::uint32_t> many;
    std::size_t n = 0;
    bool big = false;
    const auto toggle = [&](std::uint32_t shape) {
        if (!big) {
            for (std::size_t i = 0; i < n; ++i)
                if (small[i] == shape) {
                    small[i] = small[--n];
                    return;
                }
            if (n < 8) {
                small[n++] = shape;
                return;
            }
            many.assign(small, small + n);
            big = true;
        }
        const auto it = std::find(many.begin(), many.end(), shape);
        if (it == many.end()) many.push_back(shape);
        else many.erase(it);
    };
    for (std::uint32_t i = centreStart_[at]; i < centreStart_[at + 1]; ++i) toggle(centreShapes_[i]);
    const auto [cx, cy] = centreOf(at);
    for (std::uint32_t i = ringStart_[at]; i < ringStart_[at + 1]; ++i) {
        const std::uint32_t s = ringItems_[i];
        const Segment& g = segs_[s];
        if (crosses(cx, cy, x, y, g.x0, g.y0, g.x1, g.y1)) toggle(segShape_[s]);
    }
    return big ? !many.empty() : n > 0;
}

KeepDistance KeepIndex::distanceAt(double x, double y, double limit, double enough) const {
    KeepDistance out{std::min(limit, reach_), false};
    if (empty()) {
        out.distance = kInf;
        return out;
    }
    const std::int64_t cell = cellOf(x, y);
    if (cell < 0) return out;
    const auto at = static_cast<std::size_t>(cell);
    const std::uint32_t segments = static_cast<std::uint32_t>(segs_.size());
    double best = out.distance;
    for (std::uint32_t i = cellStart_[at]; i < cellStart_[at + 1]; ++i) {
        const std::uint32_t item = cellItems_[i];
        double d2, half;
        if (item < segments) {
            const Segment& g = segs_[item];
            // Nearer than the best only where sqrt(d2) - half < best: not
            // where the segment's box lies farther (most of a cell's
            // segments), which takes no division.
            const double bound = best + g.half + slack_;
            const double gapX = std::max(std::min(g.x0, g.x1) - x, x - std::max(g.x0, g.x1));
            const double gapY = std::max(std::min(g.y0, g.y1) - y, y - std::max(g.y0, g.y1));
            if (gapX > bound || gapY > bound) continue;
            d2 = segmentDistance2(x, y, g.x0, g.y0, g.x1, g.y1);
            half = g.half;
        } else {
            const Point& q = points_[item - segments];
            const double dx = q.x - x, dy = q.y - y;
            d2 = dx * dx + dy * dy;
            half = q.half;
        }
        const double bound = best + half;
        if (bound > 0 && d2 < bound * bound) {
            best = std::sqrt(d2) - half;
            if (best < enough) return KeepDistance{best, false};
        }
    }
    out.distance = best;
    out.inside = anyRing_ && insideAt(x, y, cell);
    return out;
}

std::size_t KeepIndex::bytes() const {
    const auto of = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    return of(segs_) + of(segRing_) + of(segShape_) + of(points_) + of(cellStart_) + of(cellItems_) +
           of(ringStart_) + of(ringItems_) + of(centreStart_) + of(centreShapes_);
}

}  // namespace velstra2
