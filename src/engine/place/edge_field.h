// How far a position lies inside a layer's area: the exact distance to the
// nearest square where the layer asks for nothing, for the edges that thin
// out (EdgeRule), worked out over a band of a mask's rows at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/layer_rules.h"

namespace velstra2 {

// The distance field of one list (its mask, channel and density) over rows
// [first, end) of its mask, the scan's rows, top first. An empty square is
// one where floor(v d / 255) = 0; with the rule's border, the squares
// beyond the landmass's four sides are empty too (and the rows of a
// picture shorter than it is wide are empty squares of the landmass).
//
// The distance from a position p to a square [x0, x1) x [y0, y1) is that
// to its nearest point: sqrt(dx^2 + dy^2), dx = max(0, x0 - px, px - x1),
// dy likewise, each difference exact in double precision from the squares'
// corners as the scan computes them (squareCorner). The field holds, for
// each square of its rows, how many rows up and down its column the
// nearest empty squares lie (within the rule's reach), and marks the
// squares that lie at least the distance plus a square from every empty
// square (a bound that needs no search, from the column's gaps and those of
// the columns beside it: a column rules the squares out whose column lies
// beyond what its gap, less a square, leaves of the distance). A position
// in any other square is measured exactly: its own column, then outwards
// a group of 4 columns at a time, each column's nearest empty squares above
// and below giving the vertical part, until the horizontal part alone is at
// least the nearest found, skipping a group whose least vertical part
// cannot come nearer.
//
// Read-only once worked out: any thread may ask.
class EdgeField {
public:
    // Columns a search reads at a time.
    static constexpr std::int64_t kGroup = 4;

    // Rows beyond those it is worked out for that the field reads, above and
    // below: ceil(D / square) + 2 (an empty square further up or down its
    // column lies at least D away, and a row to spare for positions on the
    // edges of the rows).
    static std::int64_t rowsBeyond(double distance, float square);

    // Works the field out for rows [first, end) of `mask`, which must hold
    // rows [first - rowsBeyond, end + rowsBeyond) (those of the mask). The
    // rows' positions may be asked, and those of the row on either side.
    void compute(const MaskView& mask, Channel channel, int density, float square, const EdgeRule& rule,
                 std::int64_t first, std::int64_t end);

    // What a thread keeps of the row it measures in: a stretch of its
    // columns' nearest empty squares as the corners they reach, so that the
    // positions of a row that come one after another read them once. The
    // distances are the same with it or without.
    struct Row {
        std::uint64_t field = 0;  // the field and its working out
        std::int64_t row = -1, from = 0, to = 0;
        std::vector<double> up, down;  // per column of [from, to): the corners of the nearest empty squares
        std::vector<double> least;     // per group of columns: the least vertical part, squared
        // The last position measured and its distance, and its field.
        std::uint64_t lastField = 0;
        double lastX = 0, lastY = 0, lastDistance = 0;
        // The last run of far squares along a row that a position fell in,
        // as the positions its squares hold: [x0, x1) x [y0, y1).
        std::uint64_t farField = 0;
        double farX0 = 0, farX1 = 0, farY0 = 0, farY1 = 0;
    };

    // The distance from (x, y), a position in the rows worked out (or the
    // row on either side), to the nearest empty square, or the rule's
    // distance where none lies nearer. A position outside those rows is a
    // fault of the pass (std::logic_error). `row`: the thread's, or none.
    double distance(float x, float y, Row* row = nullptr) const;

    // Whether an object at (x, y) whose draw is u() (in [0, 1), drawn only
    // where it decides) is kept: at the distance or beyond, or where
    // u < d / D. The same answer as from distance(), which it asks only
    // where it cannot tell otherwise: in a square that lies far from every
    // empty one, kept (`row` holds the run of them along a row that the
    // last such position lay in); otherwise d lies within e of the
    // distance of the last position `row` measured, e how far (x, y) lies
    // from it (a distance to a set of squares moves no more than the
    // position does), so a draw whose u D lies further than e from that
    // distance, by a hair against rounding, decides: below it, kept; above
    // it, left out, d then below u D and so below D.
    template <class Draw>
    bool keeps(float x, float y, Draw&& u, Row* row) const {
        if (row != nullptr && row->farField == generation_ && (y >= row->farY0) & (y < row->farY1) &
                                                                  (x >= row->farX0) & (x < row->farX1))
            return true;
        if (row == nullptr || row->lastField != generation_ || !(y >= heldLow_ && y < heldHigh_))
            return decide(x, y, u(), row);
        const std::size_t at = squareIndex(x, y);
        if (wide_ ? wide32_.above[at] == kFar<std::uint32_t> : narrow16_.above[at] == kFar<std::uint16_t>) {
            holdFar(*row, x, y);
            return true;
        }
        const double draw = u();
        const double ex = static_cast<double>(x) - row->lastX, ey = static_cast<double>(y) - row->lastY;
        const double along = draw * distance_, last = row->lastDistance;
        const double gap = std::abs(along - last) - (along + last + 1) * 0x1p-38;
        if ((gap > 0) & (ex * ex + ey * ey < gap * gap * (1 - 0x1p-38))) return along < last;
        return decide(x, y, draw, row);
    }

    std::int64_t first() const { return first_; }
    std::int64_t end() const { return end_; }

private:
    template <class Gap>
    struct Gaps {
        std::vector<Gap> above, below;  // per square of the rows held, row by row
    };
    template <class Gap>
    void fill(Gaps<Gap>& gaps, const MaskView& mask, Channel channel, int density);
    // keeps() by the distance itself.
    bool decide(float x, float y, double u, Row* row) const;

    // A gap's mark of a square that lies so far from every empty one that
    // no search is needed.
    template <class Gap>
    static constexpr Gap kFar = std::numeric_limits<Gap>::max() - 1;

    // The square along either axis that holds v, as the scan cuts the
    // landmass: the last whose corner is at v or below it, clamped to
    // [0, n).
    std::int64_t squareAt(double v, std::int64_t n) const {
        const double at = v * perSquare_;
        std::int64_t i = at >= 0 ? std::min(static_cast<std::int64_t>(at), n - 1) : 0;
        while (i > 0 && corner_[static_cast<std::size_t>(i)] > v) --i;
        while (i + 1 < n && corner_[static_cast<std::size_t>(i) + 1] <= v) ++i;
        return i;
    }
    // The index in the gaps of the square that holds (x, y), in the rows
    // held.
    std::size_t squareIndex(float x, float y) const {
        const std::int64_t r = rows_ - 1 - squareAt(y, rows_);
        return static_cast<std::size_t>((r - heldFirst_) * width_ + squareAt(x, width_));
    }
    // Puts the run of far squares along its row that (x, y) lies in into
    // `row`.
    void holdFar(Row& row, float x, float y) const;
    // Puts columns [from, to) of row r into `row`.
    void hold(Row& row, std::int64_t r, std::int64_t from, std::int64_t to) const;

    std::int64_t width_ = 0, rows_ = 0, scanRows_ = 0;  // the mask's squares a side, its rows, those scanned
    std::int64_t first_ = 0, end_ = 0;                  // the rows worked out
    std::int64_t heldFirst_ = 0, heldEnd_ = 0;          // and those held (a row to spare each side)
    std::int64_t reach_ = 0;                            // the gaps looked for: ceil(D / square) + 1 rows
    float square_ = 1;
    double perSquare_ = 1;  // 1 / square
    double distance_ = 0;
    bool border_ = false;
    bool wide_ = false;  // 32-bit gaps, for a reach of 65533 rows or more
    std::vector<double> corner_;       // the squares' corners along either axis, from 0
    std::vector<double> groupCorner_;  // those of each group of columns: corner(kGroup g)
    double heldLow_ = 0, heldHigh_ = 0;  // the positions' y in the rows held: [low, high)
    std::uint64_t generation_ = 0;  // of this working out, among every field's
    Gaps<std::uint16_t> narrow16_;
    Gaps<std::uint32_t> wide32_;
};

}  // namespace velstra2
