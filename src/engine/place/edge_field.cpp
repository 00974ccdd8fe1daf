#include "engine/place/edge_field.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/place/placing.h"

namespace velstra2 {

namespace {

// Columns a search reads at a time, and a thread holds of a row at least.
constexpr std::int64_t kGroup = EdgeField::kGroup;
constexpr std::int64_t kHeldColumns = 384;
// Columns either way of a far square that a thread's row looks along for
// the run of far squares it lies in.
constexpr std::int64_t kFarReach = 64;

// A gap's mark of none of the empty squares within the reach (and
// EdgeField::kFar, of a square far from every one).
template <class Gap>
constexpr Gap kNone = std::numeric_limits<Gap>::max();

constexpr double kInf = std::numeric_limits<double>::infinity();

// Two doubles side by side: the compiler's vectors, each lane rounded as
// the scalar operation would be (no contraction), its selections exact.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
inline Pair load(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Pair smaller(Pair a, Pair b) { return a < b ? a : b; }
inline Pair larger(Pair a, Pair b) { return a > b ? a : b; }

std::int64_t reachOf(double distance, float square) {
    const double rows = std::ceil(distance / static_cast<double>(square));
    return rows < 0x1p52 ? static_cast<std::int64_t>(rows) + 1 : std::int64_t{1} << 52;
}

}  // namespace

std::int64_t EdgeField::rowsBeyond(double distance, float square) { return reachOf(distance, square) + 1; }

void EdgeField::compute(const MaskView& mask, Channel channel, int density, float square, const EdgeRule& rule,
                        std::int64_t first, std::int64_t end) {
    width_ = mask.width;
    scanRows_ = scanRowCount(mask);
    rows_ = width_;
    square_ = square;
    distance_ = rule.distance;
    border_ = rule.border;
    first_ = std::clamp<std::int64_t>(first, 0, scanRows_);
    end_ = std::clamp<std::int64_t>(end, first_, scanRows_);
    heldFirst_ = std::max<std::int64_t>(first_ - 1, 0);
    heldEnd_ = std::min(end_ + 1, scanRows_);
    // The corners, with a group's to spare past the landmass's side.
    perSquare_ = 1 / static_cast<double>(square);
    corner_.resize(static_cast<std::size_t>(width_ + 2 + kGroup));
    for (std::size_t i = 0; i < corner_.size(); ++i) corner_[i] = squareCorner(static_cast<std::int64_t>(i), square);
    groupCorner_.resize(corner_.size() / kGroup + 2);
    for (std::size_t g = 0; g < groupCorner_.size(); ++g)
        groupCorner_[g] = squareCorner(static_cast<std::int64_t>(g) * kGroup, square);
    // The rows held as y, as squareAt finds a position's row.
    const std::int64_t kLow = rows_ - heldEnd_, kHigh = rows_ - heldFirst_;
    heldLow_ = kLow >= kHigh ? kInf : kLow > 0 ? corner_[static_cast<std::size_t>(kLow)] : -kInf;
    heldHigh_ = kLow >= kHigh ? -kInf : kHigh < rows_ ? corner_[static_cast<std::size_t>(kHigh)] : kInf;
    static std::atomic<std::uint64_t> fields{0};
    generation_ = ++fields;
    // No gap beyond the landmass's own rows and the border's matters.
    reach_ = std::min(reachOf(rule.distance, square), rows_ + 1);
    wide_ = reach_ >= kFar<std::uint16_t> - 1;
    if (wide_) {
        narrow16_ = {};
        fill(wide32_, mask, channel, density);
    } else {
        wide32_ = {};
        fill(narrow16_, mask, channel, density);
    }
}

template <class Gap>
void EdgeField::fill(Gaps<Gap>& gaps, const MaskView& mask, Channel channel, int density) {
    const std::int64_t w = width_, held = heldEnd_ - heldFirst_;
    const auto cells = static_cast<std::size_t>(std::max<std::int64_t>(held, 0) * w);
    gaps.above.resize(cells);
    gaps.below.resize(cells);
    if (held <= 0 || w <= 0) return;
    // A square is empty below this value of its channel.
    int least = 0;
    while (least < 256 && objectsPerPixel(least, density) == 0) ++least;
    const int ch = static_cast<int>(channel);
    // Rows as 32-bit numbers, far enough off for any gap to be none.
    constexpr std::int32_t kFarAway = std::int32_t{1} << 30;
    const auto reach = static_cast<std::int32_t>(reach_);
    std::vector<std::int32_t> nearest(static_cast<std::size_t>(w));
    std::int32_t* const near = nearest.data();
    const auto gapOf = [reach](std::int32_t rows) { return rows <= reach ? static_cast<Gap>(rows) : kNone<Gap>; };

    // Down the rows: the nearest empty square at or above each row, per
    // column (the row above the landmass, with the border).
    const std::int64_t top = std::max<std::int64_t>(heldFirst_ - reach_, 0);
    std::fill(nearest.begin(), nearest.end(), border_ && top == 0 ? -1 : -kFarAway);
    for (std::int64_t r = top; r < heldEnd_; ++r) {
        const std::uint8_t* px = maskRow(mask, r) + ch;
        const auto row = static_cast<std::int32_t>(r);
        if (r < heldFirst_) {
            for (std::int64_t c = 0; c < w; ++c) near[c] = px[kBytesPerPixel * c] < least ? row : near[c];
            continue;
        }
        Gap* out = gaps.above.data() + (r - heldFirst_) * w;
        for (std::int64_t c = 0; c < w; ++c) {
            const std::int32_t n = px[kBytesPerPixel * c] < least ? row : near[c];
            near[c] = n;
            out[c] = gapOf(row - n);
        }
    }
    // Up the rows: the nearest at or below (the rows of a picture shorter
    // than the landmass are empty squares; below the last, the border).
    const std::int64_t bottom = std::min(heldEnd_ + reach_, scanRows_);
    const std::int64_t past = bottom < scanRows_ ? kFarAway : scanRows_ < rows_ ? scanRows_ : border_ ? rows_ : kFarAway;
    std::fill(nearest.begin(), nearest.end(), static_cast<std::int32_t>(past));
    for (std::int64_t r = bottom - 1; r >= heldFirst_; --r) {
        const std::uint8_t* px = maskRow(mask, r) + ch;
        const auto row = static_cast<std::int32_t>(r);
        if (r >= heldEnd_) {
            for (std::int64_t c = 0; c < w; ++c) near[c] = px[kBytesPerPixel * c] < least ? row : near[c];
            continue;
        }
        Gap* out = gaps.below.data() + (r - heldFirst_) * w;
        for (std::int64_t c = 0; c < w; ++c) {
            const std::int32_t n = px[kBytesPerPixel * c] < least ? row : near[c];
            near[c] = n;
            out[c] = gapOf(n - row);
        }
    }

    // The squares far from every empty one, in squares: a column whose
    // nearest empty square lies g rows off comes within (g - 1) rows and
    // (|c - c'| - 1) columns of a square at best, so it rules the squares
    // out to h = floor(sqrt(Rm^2 - (g - 1)^2)) + 2 columns either side of it
    // (one more than needed), Rm = D / square + 1 (a square more than the
    // distance). What no column rules out is far: a square is ruled when a
    // column's reach, less the columns between, is still at least 0, which
    // one walk each way along the row finds.
    const double rm = distance_ / static_cast<double>(square_) + 1;
    std::vector<std::int32_t> halfWidth(static_cast<std::size_t>(reach_) + 2, -1);
    for (std::int64_t v = 0; v <= reach_ + 1; ++v) {
        const double left = rm * rm - static_cast<double>(v) * static_cast<double>(v);
        if (static_cast<double>(v) < rm)
            halfWidth[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(std::sqrt(std::max(left, 0.0))) + 2;
    }
    // A gap's reach along the row, by the gap (none: -1).
    std::vector<std::int32_t> reachOfGap(static_cast<std::size_t>(reach_) + 2, -1);
    for (std::int64_t g = 0; g <= reach_; ++g)
        reachOfGap[static_cast<std::size_t>(g)] = halfWidth[static_cast<std::size_t>(g == 0 ? 0 : g - 1)];
    const std::int32_t* const reachOf = reachOfGap.data();
    const auto noneAt = static_cast<std::size_t>(reach_) + 1;
    std::vector<std::int32_t> fromLeft(static_cast<std::size_t>(w));
    std::int32_t* const left = fromLeft.data();
    const std::int32_t border = border_ ? halfWidth[0] : -1;
    for (std::int64_t i = 0; i < held; ++i) {
        Gap* above = gaps.above.data() + i * w;
        Gap* below = gaps.below.data() + i * w;
        std::int32_t run = border;  // the column beyond the left side
        for (std::int64_t c = 0; c < w; ++c) {
            const std::size_t g = std::min<std::size_t>(std::min(above[c], below[c]), noneAt);
            run = std::max(run - 1, reachOf[g]);
            left[c] = run;
        }
        run = border;  // the column beyond the right side
        for (std::int64_t c = w - 1; c >= 0; --c) {
            const std::size_t g = std::min<std::size_t>(std::min(above[c], below[c]), noneAt);
            run = std::max(run - 1, reachOf[g]);
            // Without a branch: where far and near lie cannot be foreseen.
            const bool far = (run < 0) & (left[c] < 0);
            above[c] = far ? kFar<Gap> : above[c];
            below[c] = far ? kNone<Gap> : below[c];
        }
    }
}

void EdgeField::hold(Row& row, std::int64_t r, std::int64_t from, std::int64_t to) const {
    const std::int64_t w = width_, k = rows_ - 1 - r, i = r - heldFirst_;
    row.field = generation_;
    row.row = r;
    row.from = from;
    row.to = to;
    const auto n = static_cast<std::size_t>(to - from);
    row.up.resize(n + kGroup);
    row.down.resize(n + kGroup);
    row.least.resize(n / kGroup + 2);
    const double bottom = corner_[static_cast<std::size_t>(k)], topEdge = corner_[static_cast<std::size_t>(k + 1)];
    const auto put = [&](const auto* above, const auto* below) {
        using Gap = std::remove_cv_t<std::remove_pointer_t<decltype(above)>>;
        for (std::int64_t c = from; c < to; ++c) {
            const auto a = above[i * w + c], b = below[i * w + c];
            const auto j = static_cast<std::size_t>(c - from);
            row.up[j] = a < kFar<Gap> ? corner_[static_cast<std::size_t>(k + a)] : kInf;
            row.down[j] = b < kFar<Gap> ? corner_[static_cast<std::size_t>(k - b + 1)] : -kInf;
        }
    };
    if (wide_) put(wide32_.above.data(), wide32_.below.data());
    else put(narrow16_.above.data(), narrow16_.below.data());
    // Columns past the landmass's side in the last group: none.
    for (std::size_t j = n; j < n + kGroup; ++j) {
        row.up[j] = kInf;
        row.down[j] = -kInf;
    }
    // Each group's least vertical part for a position in the row, squared
    // (none past the stretch).
    std::fill(row.least.begin(), row.least.end(), kInf);
    for (std::size_t g = 0; g * kGroup < n; ++g) {
        double least = kInf;
        for (std::size_t j = g * kGroup; j < (g + 1) * kGroup; ++j)
            least = std::min(least, std::max(0.0, std::min(row.up[j] - topEdge, bottom - row.down[j])));
        row.least[g] = least * least;
    }
}

double EdgeField::distance(float x, float y, Row* cache) const {
    if (cache == nullptr) {
        Row own;
        return distance(x, y, &own);
    }
    const std::int64_t w = width_;
    const std::int64_t k = squareAt(y, rows_), r = rows_ - 1 - k;
    if (r < heldFirst_ || r >= heldEnd_)
        throw std::logic_error("an edge was measured in row " + std::to_string(r) + ", outside the rows " +
                               std::to_string(first_) + " to " + std::to_string(end_ - 1) + " of its field");
    const std::int64_t c0 = squareAt(x, w);
    const std::size_t at = static_cast<std::size_t>((r - heldFirst_) * w + c0);
    Row& row = *cache;
    if (wide_ ? wide32_.above[at] == kFar<std::uint32_t> : narrow16_.above[at] == kFar<std::uint16_t>) {
        row.lastField = generation_;
        row.lastX = x;
        row.lastY = y;
        row.lastDistance = distance_;
        return distance_;
    }
    // The columns a search from c0 may read: within the reach, and a group
    // to spare; held a stretch at a time, as the positions of a row come.
    const std::int64_t lo = std::max<std::int64_t>(c0 - reach_ - 1, 0), hi = std::min(c0 + reach_ + 2, w);
    if (row.field != generation_ || row.row != r || lo < row.from || hi > row.to) {
        const std::int64_t from = lo / kGroup * kGroup;
        hold(row, r, from, std::min(w, std::max(hi, from + kHeldColumns)));
    }
    const double px = x, py = y;
    const double* const corner = corner_.data();
    const double* const up = row.up.data() - row.from;
    const double* const down = row.down.data() - row.from;
    // The squared distance to the nearest empty squares of the columns of
    // group g, two at a time: horizontally to the column (0 in the own
    // column), vertically to the bottom of the nearest above or the top of
    // the nearest below (0 where the column's own square is empty, both
    // lying beyond py then).
    const Pair pxs = {px, px}, pys = {py, py}, zero = {0, 0};
    const auto group = [&](std::int64_t g) {
        Pair best2 = {kInf, kInf};
        for (std::int64_t c = g * kGroup; c < (g + 1) * kGroup; c += 2) {
            const Pair x0 = load(corner + c), x1 = load(corner + c + 1);
            const Pair dx = larger(zero, larger(x0 - pxs, pxs - x1));
            const Pair dy = larger(zero, smaller(load(up + c) - pys, pys - load(down + c)));
            best2 = smaller(best2, dx * dx + dy * dy);
        }
        return std::min(best2[0], best2[1]);
    };
    // The nearest lies within a bound: the distance, and the last
    // position's distance (a thread's positions come one near another) plus
    // how far it lies, as a distance to a set of squares grows no faster
    // than the position moves (a hair added against rounding). Every group
    // of columns the bound reaches is measured, without a branch on what the
    // others gave, so that one group's measure need not wait for the last's.
    double bound = distance_;
    if (row.lastField == generation_ && row.lastDistance < distance_) {
        const double ex = px - row.lastX, ey = py - row.lastY;
        bound = std::min(bound, (row.lastDistance + std::sqrt(ex * ex + ey * ey)) * (1 + 0x1p-40) + 0x1p-40);
    }
    double best = distance_ * distance_;
    if (border_) best = std::min(best, std::min(px * px, (corner[w] - px) * (corner[w] - px)));
    const std::int64_t low = std::max<std::int64_t>(static_cast<std::int64_t>(std::max(0.0, px - bound) * perSquare_) - 1, 0);
    const std::int64_t high = std::min<std::int64_t>(static_cast<std::int64_t>((px + bound) * perSquare_) + 1, w - 1);
    // A group whose columns lie beyond the bound, or whose least vertical
    // part takes it there, is passed over: which groups are left is found
    // two groups at a time, as bits of a word, and only they are measured.
    const double* const least = row.least.data() - row.from / kGroup;
    const double* const edges = groupCorner_.data();  // corner(kGroup g)
    const Pair bound2 = {bound * bound, bound * bound};
    const std::int64_t last = high / kGroup;
    for (std::int64_t first = low / kGroup; first <= last; first += 64) {
        const std::int64_t n = std::min<std::int64_t>(64, last - first + 1);
        std::uint64_t left = 0;
        for (std::int64_t i = 0; i < n; i += 2) {
            const std::int64_t g = first + i;
            const Pair dx = larger(zero, larger(load(edges + g) - pxs, pxs - load(edges + g + 1)));
            const auto within = dx * dx + load(least + g) < bound2;
            left |= (static_cast<std::uint64_t>(within[0] & 1) << i) | (static_cast<std::uint64_t>(within[1] & 1) << (i + 1));
        }
        if (n < 64) left &= (std::uint64_t{1} << n) - 1;
        for (; left != 0; left &= left - 1) best = std::min(best, group(first + std::countr_zero(left)));
    }
    row.lastField = generation_;
    row.lastX = px;
    row.lastY = py;
    row.lastDistance = best < distance_ * distance_ ? std::sqrt(best) : distance_;
    return row.lastDistance;
}

void EdgeField::holdFar(Row& row, float x, float y) const {
    const std::int64_t k = squareAt(y, rows_), r = rows_ - 1 - k, c = squareAt(x, width_);
    const auto run = [&](const auto* above) {
        using Gap = std::remove_cv_t<std::remove_pointer_t<decltype(above)>>;
        above += (r - heldFirst_) * width_;
        // Looked for no further than kFarReach columns either way, so that a
        // position far from the last (a spaced try) costs little.
        std::int64_t c0 = c, c1 = c + 1;
        const std::int64_t left = std::max<std::int64_t>(c - kFarReach, 0), right = std::min(c + 1 + kFarReach, width_);
        while (c0 > left && above[c0 - 1] == kFar<Gap>) --c0;
        while (c1 < right && above[c1] == kFar<Gap>) ++c1;
        row.farX0 = corner_[static_cast<std::size_t>(c0)];
        row.farX1 = corner_[static_cast<std::size_t>(c1)];
    };
    if (wide_) run(wide32_.above.data());
    else run(narrow16_.above.data());
    row.farY0 = corner_[static_cast<std::size_t>(k)];
    row.farY1 = corner_[static_cast<std::size_t>(k + 1)];
    row.farField = generation_;
}

bool EdgeField::decide(float x, float y, double u, Row* row) const {
    const double d = distance(x, y, row);
    return d >= distance_ || u < d / distance_;
}

}  // namespace velstra2
