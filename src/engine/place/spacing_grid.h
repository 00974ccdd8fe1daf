// Where kept objects are looked up: a grid of a band and the strip above it
// that its tries can reach, and rows of a layer's objects kept for the
// layers of smaller spacing that come after it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/place/printed.h"

namespace velstra2 {

// One distance that printed positions must keep, with the bounds that spare
// working out printed values: two positions further apart than the distance
// and what printing can move them are far enough, two nearer than the
// distance less that are too near; only between these are the printed
// values compared.
struct KeptDistance {
    double spacing2 = 0, far2 = 0, near2 = 0, reach = 0;

    // `moved`: how far printing moves a position at most along an axis.
    static KeptDistance of(double spacing, double moved) {
        // Each of the two positions moves up to `moved` on both axes: their
        // distance by up to 2 sqrt(2) moved; a little more for rounding.
        const double margin = margin_(spacing, moved);
        KeptDistance d;
        d.spacing2 = spacing * spacing;
        d.far2 = (spacing + margin) * (spacing + margin);
        d.near2 = spacing > margin ? (spacing - margin) * (spacing - margin) : 0.0;
        d.reach = (spacing + margin) * (1 + 1e-9);  // a little more: no cell missed by rounding
        return d;
    }
    static double margin_(double spacing, double moved) { return 3 * moved + 1e-9 * spacing; }

    // Within this of an object a place is too near it whatever printing
    // does to either.
    double surelyNear() const { return near2 > 0 ? std::sqrt(near2) * (1 - 1e-12) : 0.0; }

    // Whether (ox, oy) stands too near (x, y) once both are printed;
    // printedX/Y are worked out at the first pair that needs them.
    struct Probe {
        float x, y;
        double qx, qy;
        double printedX = 0, printedY = 0;
        bool printed = false;
        explicit Probe(float px, float py) : x(px), y(py), qx(px), qy(py) {}
    };
    bool tooNear(Probe& p, float ox, float oy) const noexcept {
        const double dx = ox - p.qx, dy = oy - p.qy;
        const double d2 = dx * dx + dy * dy;
        if (d2 >= far2) return false;
        if (d2 < near2) return true;
        if (!p.printed) {
            p.printedX = printedValue(p.x);
            p.printedY = printedValue(p.y);
            p.printed = true;
        }
        const double ex = printedValue(ox) - p.printedX, ey = printedValue(oy) - p.printedY;
        return ex * ex + ey * ey < spacing2;
    }
};

namespace grid_detail {

constexpr int kInCell = 7;

// Seven positions in a cache line, more in a chain.
struct alignas(64) Cell {
    float x[kInCell];
    float y[kInCell];
    std::int32_t count = 0;
    std::int32_t more = -1;
};

struct More {
    float x, y;
    std::int32_t next;
};

inline void add(Cell& c, std::vector<More>& more, float x, float y) {
    if (c.count < kInCell) {
        c.x[c.count] = x;
        c.y[c.count] = y;
    } else {
        more.push_back(More{x, y, c.more});
        c.more = static_cast<std::int32_t>(more.size() - 1);
    }
    ++c.count;
}

template <class Near>
bool anyIn(const Cell& c, const std::vector<More>& more, Near&& near) {
    const int inside = std::min(c.count, kInCell);
    for (int k = 0; k < inside; ++k)
        if (near(c.x[k], c.y[k])) return true;
    for (std::int32_t p = c.more; p >= 0; p = more[static_cast<std::size_t>(p)].next) {
        const More& m = more[static_cast<std::size_t>(p)];
        if (near(m.x, m.y)) return true;
    }
    return false;
}

}  // namespace grid_detail

// The objects kept of a band and the strip above it that can still hold a
// neighbour, in cells at least the spacing wide.
class SpacingGrid {
public:
    // About `cells` cells (fewer when the spacing is wider), at most
    // kMaxCells; `moved` is how far printing moves a position at most along
    // an axis.
    void reset(double xLow, double xHigh, double yLow, double yHigh, double spacing, double moved, double cells) {
        const double width = std::max(xHigh - xLow, 0.0), height = std::max(yHigh - yLow, 0.0);
        const double margin = KeptDistance::margin_(spacing, moved);
        cells = std::clamp(cells, 1.0, kMaxCells);
        cell_ = std::max({spacing + margin, std::sqrt(width * height / cells), width / cells, height / cells, 1e-30});
        perCell_ = 1 / cell_;
        xLow_ = xLow;
        yLow_ = yLow;
        nx_ = static_cast<std::int64_t>(width / cell_) + 1;
        ny_ = static_cast<std::int64_t>(height / cell_) + 1;
        cells_.assign(static_cast<std::size_t>(nx_ * ny_), grid_detail::Cell{});
        more_.clear();
        own_ = KeptDistance::of(spacing, moved);
    }

    // Whether no object kept lies closer to (x, y) than the spacing, as
    // both are printed. Only the cells the disk around (x, y) reaches are
    // looked at: with cells much wider than the spacing, mostly one.
    bool free(float x, float y) const noexcept {
        KeptDistance::Probe p(x, y);
        const double reach = own_.reach;
        const std::int64_t i0 = column(p.qx - reach), i1 = column(p.qx + reach);
        const std::int64_t j1 = row(p.qy + reach);
        for (std::int64_t j = row(p.qy - reach); j <= j1; ++j) {
            const grid_detail::Cell* r = cells_.data() + j * nx_;
            for (std::int64_t i = i0; i <= i1; ++i)
                if (grid_detail::anyIn(r[i], more_, [&](float ox, float oy) { return own_.tooNear(p, ox, oy); }))
                    return false;
        }
        return true;
    }

    void keep(float x, float y) {
        grid_detail::add(cells_[static_cast<std::size_t>(row(y) * nx_ + column(x))], more_, x, y);
    }

    const KeptDistance& distance() const { return own_; }

    // Fetches the cell of (x, y): those beside it that a look-up reaches
    // mostly share its rows.
    void prefetch(float x, float y) const noexcept {
#if defined(__GNUC__)
        __builtin_prefetch(cells_.data() + row(y) * nx_ + column(x));
#else
        (void)x;
        (void)y;
#endif
    }

    // The points kept whose y lies below `below` (the rows of cells up to
    // its own only).
    template <class Visit>
    void forEachBelow(double below, Visit&& visit) const {
        const std::size_t end = static_cast<std::size_t>((row(below) + 1) * nx_);
        for (std::size_t i = 0; i < end; ++i) {
            const grid_detail::Cell& c = cells_[i];
            for (int k = 0; k < std::min(c.count, grid_detail::kInCell); ++k)
                if (c.y[k] < below) visit(c.x[k], c.y[k]);
        }
        for (const grid_detail::More& m : more_)
            if (m.y < below) visit(m.x, m.y);
    }

private:
    // Cells of the grid at most (its cells are at least the spacing).
    static constexpr double kMaxCells = 1 << 20;

    // Any mapping that grows with x serves, so a product in place of a
    // quotient.
    std::int64_t column(double x) const noexcept {
        const double c = (x - xLow_) * perCell_;
        return c <= 0 ? 0 : std::min(static_cast<std::int64_t>(c), nx_ - 1);
    }
    std::int64_t row(double y) const noexcept {
        const double r = (y - yLow_) * perCell_;
        return r <= 0 ? 0 : std::min(static_cast<std::int64_t>(r), ny_ - 1);
    }

    double cell_ = 1, perCell_ = 1, xLow_ = 0, yLow_ = 0;
    KeptDistance own_;
    std::int64_t nx_ = 1, ny_ = 1;
    std::vector<grid_detail::Cell> cells_;
    std::vector<grid_detail::More> more_;
};

// Where a try cannot succeed: the ground of a band in square cells, a bit
// each, set where every point of the cell lies too near an object kept.
// A place in such a cell needs no look-up.
class Coverage {
public:
    // Cells `cell` wide over [x0, x1) x [y0, y1); tries land only inside
    // [0, land) on both axes.
    void reset(double x0, double x1, double y0, double y1, double cell, double land) {
        cell_ = cell;
        per_ = 1 / cell;
        x0_ = x0;
        y0_ = y0;
        land_ = land;
        nx_ = static_cast<std::int64_t>((x1 - x0) * per_) + 1;
        ny_ = static_cast<std::int64_t>((y1 - y0) * per_) + 1;
        words_ = (nx_ + 63) / 64;
        bits_.assign(static_cast<std::size_t>(words_ * ny_), 0);
    }

    // Marks the cells that lie wholly within r of (x, y).
    void mark(double x, double y, double r) {
        if (!(r > 0)) return;
        const std::int64_t j0 = std::max<std::int64_t>(0, rowOf(y - r)), j1 = std::min(ny_ - 1, rowOf(y + r));
        const double r2 = r * r, xs = (x - x0_) * per_;
        for (std::int64_t j = j0; j <= j1; ++j) {
            // The cell's rows as a look-up finds them, a little wider for
            // rounding.
            const double low = y0_ + (static_cast<double>(j) - kEdge) * cell_;
            const double high = y0_ + (static_cast<double>(j) + 1 + kEdge) * cell_;
            const double dy = std::max(y - low, high - y);
            if (dy >= r) continue;
            const double half = std::sqrt(r2 - dy * dy) * per_;
            const std::int64_t i0 = ceilOf(xs - half + kEdge), i1 = floorOf(xs + half - kEdge) - 1;
            setRange(j, std::max<std::int64_t>(i0, 0), std::min(i1, nx_ - 1));
        }
    }

    // What a look-up reads, copied out so that a loop of look-ups keeps it
    // at hand while cells are marked (the bits stay where they are).
    struct View {
        double x0, y0, per;
        std::int64_t nx, ny, words;
        const std::uint64_t* bits;
        bool covered(float x, float y) const noexcept {
            const double cx = (static_cast<double>(x) - x0) * per, cy = (static_cast<double>(y) - y0) * per;
            if (!(cx >= 0 && cy >= 0)) return false;
            const auto i = static_cast<std::int64_t>(cx), j = static_cast<std::int64_t>(cy);
            if (i >= nx || j >= ny) return false;
            return (bits[static_cast<std::size_t>(j * words + (i >> 6))] >> (i & 63)) & 1u;
        }
    };
    View view() const noexcept { return View{x0_, y0_, per_, nx_, ny_, words_, bits_.data()}; }

    bool covered(float x, float y) const noexcept { return view().covered(x, y); }

private:
    // How much of a cell's width rounding may move a place across its edge,
    // at the most: a mark leaves it out.
    static constexpr double kEdge = 1e-6;

    // floor and ceil of values well within 64 bits, without a call.
    static std::int64_t floorOf(double v) noexcept {
        const auto i = static_cast<std::int64_t>(v);
        return i - (v < static_cast<double>(i));
    }
    static std::int64_t ceilOf(double v) noexcept {
        const auto i = static_cast<std::int64_t>(v);
        return i + (v > static_cast<double>(i));
    }
    std::int64_t rowOf(double y) const noexcept { return floorOf((y - y0_) * per_); }

    void setRange(std::int64_t j, std::int64_t i0, std::int64_t i1) {
        if (i0 > i1) return;
        std::uint64_t* row = bits_.data() + j * words_;
        const std::int64_t w0 = i0 >> 6, w1 = i1 >> 6;
        const std::uint64_t first = ~std::uint64_t{0} << (i0 & 63), last = ~std::uint64_t{0} >> (63 - (i1 & 63));
        if (w0 == w1) {
            row[w0] |= first & last;
            return;
        }
        row[w0] |= first;
        for (std::int64_t w = w0 + 1; w < w1; ++w) row[w] = ~std::uint64_t{0};
        row[w1] |= last;
    }

    bool allSet(std::int64_t j, std::int64_t i0, std::int64_t i1) const noexcept {
        const std::uint64_t* row = bits_.data() + j * words_;
        const std::int64_t w0 = i0 >> 6, w1 = i1 >> 6;
        const std::uint64_t first = ~std::uint64_t{0} << (i0 & 63), last = ~std::uint64_t{0} >> (63 - (i1 & 63));
        if (w0 == w1) return (row[w0] & first & last) == (first & last);
        if ((row[w0] & first) != first || (row[w1] & last) != last) return false;
        for (std::int64_t w = w0 + 1; w < w1; ++w)
            if (row[w] != ~std::uint64_t{0}) return false;
        return true;
    }

    double cell_ = 1, per_ = 1, x0_ = 0, y0_ = 0, land_ = 0;
    std::int64_t nx_ = 1, ny_ = 1, words_ = 1;
    std::vector<std::uint64_t> bits_;
};

// The objects of one layer, kept for the layers of smaller spacing that are
// tried after it: each try of one of its bands adds its objects as a batch,
// in cells `cell` wide (at least the largest distance looked up), and a
// batch is dropped once no later layer can reach it any more.
class LayerObjects {
public:
    LayerObjects(double width, double cell)
        : cell_(std::max(cell, width / 65536.0)), perCell_(1 / cell_),
          nx_(static_cast<std::int64_t>(width / cell_) + 1) {}

    // Adds the objects a try kept (none may be added to a batch later).
    void add(const std::vector<std::pair<float, float>>& objects) {
        if (objects.empty()) return;
        Batch b;
        b.yLow = b.yHigh = objects.front().second;
        for (const auto& [x, y] : objects) {
            b.yLow = std::min(b.yLow, static_cast<double>(y));
            b.yHigh = std::max(b.yHigh, static_cast<double>(y));
        }
        b.ny = static_cast<std::int64_t>((b.yHigh - b.yLow) * perCell_) + 1;
        b.start.assign(static_cast<std::size_t>(b.ny * nx_ + 1), 0);
        std::vector<std::uint32_t> cellOf(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            cellOf[i] = static_cast<std::uint32_t>(b.row(objects[i].second, perCell_) * nx_ + column(objects[i].first));
            ++b.start[cellOf[i] + 1];
        }
        for (std::size_t k = 1; k < b.start.size(); ++k) b.start[k] += b.start[k - 1];
        b.points.resize(objects.size());
        std::vector<std::uint32_t> at(b.start.begin(), b.start.end() - 1);
        for (std::size_t i = 0; i < objects.size(); ++i) b.points[at[cellOf[i]]++] = objects[i];
        batches_.push_back(std::move(b));
    }

    // Whether an object of the layer stands too near (x, y) for `d`.
    bool near(float x, float y, const KeptDistance& d) const noexcept {
        KeptDistance::Probe p(x, y);
        const double lo = p.qy - d.reach, hi = p.qy + d.reach;
        const std::int64_t i0 = column(p.qx - d.reach), i1 = column(p.qx + d.reach);
        for (const Batch& b : batches_) {
            if (hi < b.yLow || lo > b.yHigh) continue;
            const std::int64_t j1 = b.row(hi, perCell_);
            for (std::int64_t j = b.row(lo, perCell_); j <= j1; ++j) {
                const std::uint32_t* s = b.start.data() + j * nx_;
                for (std::uint32_t k = s[i0]; k < s[i1 + 1]; ++k)
                    if (d.tooNear(p, b.points[k].first, b.points[k].second)) return true;
            }
        }
        return false;
    }

    // Calls visit(x, y) for the objects in [xLow, xHigh] x [yLow, yHigh]
    // (and maybe some more near it).
    template <class Visit>
    void forEachIn(double xLow, double xHigh, double yLow, double yHigh, Visit&& visit) const {
        const std::int64_t i0 = column(xLow), i1 = column(xHigh);
        for (const Batch& b : batches_) {
            if (yHigh < b.yLow || yLow > b.yHigh) continue;
            const std::int64_t j1 = b.row(yHigh, perCell_);
            for (std::int64_t j = b.row(yLow, perCell_); j <= j1; ++j) {
                const std::uint32_t* s = b.start.data() + j * nx_;
                for (std::uint32_t k = s[i0]; k < s[i1 + 1]; ++k) visit(b.points[k].first, b.points[k].second);
            }
        }
    }

    // Drops the batches that lie wholly above y.
    void dropAbove(double y) {
        batches_.erase(std::remove_if(batches_.begin(), batches_.end(), [&](const Batch& b) { return b.yLow > y; }),
                       batches_.end());
    }

    std::size_t batches() const { return batches_.size(); }

private:
    struct Batch {
        double yLow = 0, yHigh = 0;
        std::int64_t ny = 1;
        std::vector<std::uint32_t> start;  // of each cell, row by row from yLow up; last: all
        std::vector<std::pair<float, float>> points;
        std::int64_t row(double y, double perCell) const noexcept {
            const double r = (y - yLow) * perCell;
            return r <= 0 ? 0 : std::min(static_cast<std::int64_t>(r), ny - 1);
        }
    };
    std::int64_t column(double x) const noexcept {
        const double c = x * perCell_;
        return c <= 0 ? 0 : std::min(static_cast<std::int64_t>(c), nx_ - 1);
    }

    double cell_, perCell_;
    std::int64_t nx_;
    std::vector<Batch> batches_;
};

}  // namespace velstra2
