#include "engine/place/edge_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/place/placing.h"

namespace velstra2 {

namespace {

// Columns a block of the field's least gaps covers.
constexpr std::int64_t kBlock = 16;

// A gap's two marks: none of the empty squares lies within the reach, and
// the square lies so far from every one that no search is needed.
template <class Gap>
constexpr Gap kNone = std::numeric_limits<Gap>::max();
template <class Gap>
constexpr Gap kFar = std::numeric_limits<Gap>::max() - 1;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::int64_t reachOf(double distance, float square) {
    const double rows = std::ceil(distance / static_cast<double>(square));
    return rows < 0x1p52 ? static_cast<std::int64_t>(rows) + 1 : std::int64_t{1} << 52;
}

// The square along either axis that holds v, as the scan cuts the
// landmass: the last whose corner is at v or below it, clamped to [0, n).
std::int64_t squareAt(float v, float square, std::int64_t n) {
    const double at = static_cast<double>(v) / static_cast<double>(square);
    std::int64_t i = at >= 0 ? std::min(static_cast<std::int64_t>(at), n - 1) : 0;
    while (i > 0 && squareCorner(i, square) > v) --i;
    while (i + 1 < n && squareCorner(i + 1, square) <= v) ++i;
    return i;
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
    const std::int64_t w = width_, held = heldEnd_ - heldFirst_, blocks = (w + kBlock - 1) / kBlock;
    const auto cells = static_cast<std::size_t>(held * w);
    gaps.above.assign(cells, kNone<Gap>);
    gaps.below.assign(cells, kNone<Gap>);
    gaps.blockLeast.assign(static_cast<std::size_t>(held * blocks), kNone<Gap>);
    if (held <= 0 || w <= 0) return;
    bool empty[256];
    for (int v = 0; v < 256; ++v) empty[v] = objectsPerPixel(v, density) == 0;
    const int ch = static_cast<int>(channel);
    const auto gapOf = [&](std::int64_t rows) { return rows <= reach_ ? static_cast<Gap>(rows) : kNone<Gap>; };
    constexpr std::int64_t kFarAway = std::int64_t{1} << 60;
    std::vector<std::int64_t> nearest(static_cast<std::size_t>(w));

    // Down the rows: the nearest empty square at or above each row, per
    // column (the row above the landmass, with the border).
    const std::int64_t top = std::max<std::int64_t>(heldFirst_ - reach_, 0);
    std::fill(nearest.begin(), nearest.end(), border_ && top == 0 ? -1 : -kFarAway);
    for (std::int64_t r = top; r < heldEnd_; ++r) {
        const std::uint8_t* px = maskRow(mask, r) + ch;
        Gap* out = r >= heldFirst_ ? gaps.above.data() + (r - heldFirst_) * w : nullptr;
        for (std::int64_t c = 0; c < w; ++c) {
            if (empty[px[kBytesPerPixel * c]]) nearest[static_cast<std::size_t>(c)] = r;
            if (out != nullptr) out[c] = gapOf(r - nearest[static_cast<std::size_t>(c)]);
        }
    }
    // Up the rows: the nearest at or below (the rows of a picture shorter
    // than the landmass are empty squares; below the last, the border).
    const std::int64_t bottom = std::min(heldEnd_ + reach_, scanRows_);
    const std::int64_t past = bottom < scanRows_ ? kFarAway : scanRows_ < rows_ ? scanRows_ : border_ ? rows_ : kFarAway;
    std::fill(nearest.begin(), nearest.end(), past);
    for (std::int64_t r = bottom - 1; r >= heldFirst_; --r) {
        const std::uint8_t* px = maskRow(mask, r) + ch;
        Gap* out = r < heldEnd_ ? gaps.below.data() + (r - heldFirst_) * w : nullptr;
        for (std::int64_t c = 0; c < w; ++c) {
            if (empty[px[kBytesPerPixel * c]]) nearest[static_cast<std::size_t>(c)] = r;
            if (out != nullptr) out[c] = gapOf(nearest[static_cast<std::size_t>(c)] - r);
        }
    }

    // The squares far from every empty one, in squares: a column whose
    // nearest empty square lies g rows off comes within (g - 1) rows and
    // (|c - c'| - 1) columns of a square at best, so it rules the squares
    // out to h = floor(sqrt(Rm^2 - (g - 1)^2)) + 2 columns either side of it
    // (one more than needed), Rm = D / square + 1 (a square more than the
    // distance). What no column rules out is far.
    const double rm = distance_ / static_cast<double>(square_) + 1;
    const auto most = static_cast<std::int64_t>(std::ceil(rm));
    std::vector<std::int64_t> halfWidth(static_cast<std::size_t>(most) + 1);
    for (std::int64_t v = 0; v <= most; ++v) {
        const double left = rm * rm - static_cast<double>(v) * static_cast<double>(v);
        halfWidth[static_cast<std::size_t>(v)] = left > 0 ? static_cast<std::int64_t>(std::sqrt(left)) + 2 : 2;
    }
    std::vector<std::int32_t> ruled(static_cast<std::size_t>(w) + 1);
    for (std::int64_t i = 0; i < held; ++i) {
        Gap* above = gaps.above.data() + i * w;
        Gap* below = gaps.below.data() + i * w;
        Gap* least = gaps.blockLeast.data() + i * blocks;
        std::fill(ruled.begin(), ruled.end(), 0);
        const auto rule = [&](std::int64_t lo, std::int64_t hi) {
            lo = std::max<std::int64_t>(lo, 0);
            hi = std::min(hi, w - 1);
            if (lo > hi) return;
            ++ruled[static_cast<std::size_t>(lo)];
            --ruled[static_cast<std::size_t>(hi) + 1];
        };
        for (std::int64_t c = 0; c < w; ++c) {
            const Gap g = std::min(above[c], below[c]);
            Gap& block = least[c / kBlock];
            block = std::min(block, g);
            if (g == kNone<Gap>) continue;
            const std::int64_t v = g == 0 ? 0 : static_cast<std::int64_t>(g) - 1;
            if (static_cast<double>(v) >= rm) continue;
            const std::int64_t h = halfWidth[static_cast<std::size_t>(v)];
            rule(c - h, c + h);
        }
        if (border_) {  // the columns beyond either side, empty in every row
            rule(0, -1 + halfWidth[0]);
            rule(w - halfWidth[0], w - 1);
        }
        std::int32_t running = 0;
        for (std::int64_t c = 0; c < w; ++c) {
            running += ruled[static_cast<std::size_t>(c)];
            if (running == 0 && above[c] != 0) {
                above[c] = kFar<Gap>;
                below[c] = kNone<Gap>;
            }
        }
    }
}

template <class Gap>
double EdgeField::measure(const Gaps<Gap>& gaps, float x, float y) const {
    const std::int64_t w = width_;
    const std::int64_t k = squareAt(y, square_, rows_), r = rows_ - 1 - k;
    if (r < heldFirst_ || r >= heldEnd_)
        throw std::logic_error("an edge was measured in row " + std::to_string(r) + ", outside the rows " +
                               std::to_string(first_) + " to " + std::to_string(end_ - 1) + " of its field");
    const std::int64_t c0 = squareAt(x, square_, w);
    const Gap* above = gaps.above.data() + (r - heldFirst_) * w;
    const Gap* below = gaps.below.data() + (r - heldFirst_) * w;
    const Gap* least = gaps.blockLeast.data() + (r - heldFirst_) * ((w + kBlock - 1) / kBlock);
    if (above[c0] == kFar<Gap>) return distance_;
    const double px = x, py = y;
    const auto corner = [&](std::int64_t i) { return static_cast<double>(squareCorner(i, square_)); };
    // The vertical part in column c: to the bottom of the nearest empty
    // square above (row number k + a), or to the top of the one below
    // (row number k - b).
    const auto vertical = [&](std::int64_t c) {
        const Gap a = above[c], b = below[c];
        if (a == 0) return 0.0;
        const double up = a < kFar<Gap> ? corner(k + a) - py : kInf;
        const double down = b < kFar<Gap> ? py - corner(k - b + 1) : kInf;
        return std::min(up, down);
    };
    // The least vertical part in a block whose least gap is g.
    const auto blockVertical = [&](Gap g) {
        if (g >= kFar<Gap>) return kInf;
        if (g == 0) return 0.0;
        const double up = corner(k + g) - corner(k + 1), down = corner(k) - corner(k - g + 1);
        return std::max(0.0, std::min(up, down));
    };
    double best = distance_ * distance_;
    const double own = vertical(c0);
    best = std::min(best, own * own);
    std::int64_t c = c0 + 1;
    for (; c < w; ++c) {
        const double dx = corner(c) - px, dx2 = dx * dx;
        if (dx2 >= best) break;
        if (c % kBlock == 0) {
            const double dy = blockVertical(least[c / kBlock]);
            if (dx2 + dy * dy >= best) {
                c += kBlock - 1;
                continue;
            }
        }
        const double dy = vertical(c);
        best = std::min(best, dx2 + dy * dy);
    }
    if (c >= w && border_) {
        const double dx = corner(w) - px;
        best = std::min(best, dx * dx);
    }
    c = c0 - 1;
    for (; c >= 0; --c) {
        const double dx = px - corner(c + 1), dx2 = dx * dx;
        if (dx2 >= best) break;
        if (c % kBlock == kBlock - 1) {
            const double dy = blockVertical(least[c / kBlock]);
            if (dx2 + dy * dy >= best) {
                c -= kBlock - 1;
                continue;
            }
        }
        const double dy = vertical(c);
        best = std::min(best, dx2 + dy * dy);
    }
    if (c < 0 && border_) best = std::min(best, px * px);
    return best < distance_ * distance_ ? std::sqrt(best) : distance_;
}

double EdgeField::distance(float x, float y) const {
    return wide_ ? measure(wide32_, x, y) : measure(narrow16_, x, y);
}

}  // namespace velstra2
