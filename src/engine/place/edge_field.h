// How far a position lies inside a layer's area: the exact distance to the
// nearest square where the layer asks for nothing, for the edges that thin
// out (EdgeRule), worked out over a band of a mask's rows at a time.
#pragma once

#include <cstdint>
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
// nearest empty squares lie (within the rule's reach), and which squares
// lie at least the distance plus a square from every empty square (a
// bound that needs no search, from the column's gaps and those of the
// columns beside it: a square rules out a column when its gap alone, less
// a square, is past the distance). A position in any other square is
// measured exactly: its own column, then column by column outwards, each
// column's nearest empty squares above and below giving the vertical part,
// until the horizontal part alone is at least the nearest found, skipping
// blocks of 16 columns whose nearest gaps cannot come nearer.
//
// Read-only once worked out: any thread may ask.
class EdgeField {
public:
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

    // The distance from (x, y), a position in the rows worked out (or the
    // row on either side), to the nearest empty square, or the rule's
    // distance where none lies nearer. A position outside those rows is a
    // fault of the pass (std::logic_error).
    double distance(float x, float y) const;

    std::int64_t first() const { return first_; }
    std::int64_t end() const { return end_; }

private:
    template <class Gap>
    struct Gaps {
        std::vector<Gap> above, below;  // per square of the rows held, row by row
        std::vector<Gap> blockLeast;    // per row, per block of columns: the least of their gaps
    };
    template <class Gap>
    void fill(Gaps<Gap>& gaps, const MaskView& mask, Channel channel, int density);
    template <class Gap>
    double measure(const Gaps<Gap>& gaps, float x, float y) const;

    std::int64_t width_ = 0, rows_ = 0, scanRows_ = 0;  // the mask's squares a side, its rows, those scanned
    std::int64_t first_ = 0, end_ = 0;                  // the rows worked out
    std::int64_t heldFirst_ = 0, heldEnd_ = 0;          // and those held (a row to spare each side)
    std::int64_t reach_ = 0;                            // the gaps looked for: ceil(D / square) + 1 rows
    float square_ = 1;
    double distance_ = 0;
    bool border_ = false;
    bool wide_ = false;  // 32-bit gaps, for a reach of 65533 rows or more
    Gaps<std::uint16_t> narrow16_;
    Gaps<std::uint32_t> wide32_;
};

}  // namespace velstra2
