// The clumped scatter: a layer's objects in clumps, drawn as a cluster
// point process of forest ecology (Thomas's), with the mask still ruling
// how many objects each square holds on average.
//
// The landmass is cut into square tiles of T metres (T a number of at most
// 12 significant bits, so every tile's edges are exact). Each tile's peak
// is the most objects any square within reach of the tile asks for (the
// squares of the tiles at most g tiles away, g T being past the reach of a
// clump, 4 spreads); a tile whose peak is P draws a Poisson number of
// centres of mean P T^2 / (A M), A the smallest square's area and M the
// objects a centre has on average, each uniform over the tile, and each
// centre a Poisson number of objects of mean M, each offset from it by a
// Gaussian of the spread along each axis, cut at 4 spreads. An object that
// lands in a square asking for n objects of area a is kept with the chance
// n A / (P a), in two steps: where it is drawn, with the chance B / P (B
// the own peak, at most P, of the first tile its square meets, which is at
// least n), and where it lands, with the rest, n A / (B a). So a square
// holds n objects on average, exactly: the tiles' centres over-draw by
// P / (n A / a) and the chance takes it back, whatever the tiles around. Over a uniform mask every tile's peak is the same and
// every object is kept: a Thomas process of centres at intensity
// (objects per square metre) / M.
//
// Every draw comes from the keyed generator's mix (keyed.h), keyed by the
// run's seed, the list, the tile, the centre and the object's place among
// the centre's; none from the placing sequence. An object is numbered
// tile << 38 | centre << 16 | place: its number keys its draws, the
// acceptance step's and its variation's, and orders the objects of one
// square.
//
// The passes read the mask a row at a time, and the objects of a tile row
// land in the rows within reach of it: the objects of a tile row are drawn
// once, held in the scan order of the squares they land in (ties by
// number), and handed to each block or band of rows they land in. The
// counting read learns each tile's peak (ClusterField); the pass draws the
// tile rows as its blocks reach them and lets them go behind
// (ClusterChildren).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/keyed.h"
#include "engine/place/layer_rules.h"
#include "engine/place/placing.h"

namespace velstra2 {

// How the clumped scatter's draws are keyed: each key or draw `part` of
// a key `base` is one SplitMix64 step of it, made by another.
namespace cluster_keys {
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t keyed(std::uint64_t base, std::uint64_t part) noexcept {
    return mix64(base + part * kGolden + kGolden);
}
// A draw as a number uniform over [0, 1): its top 53 bits over 2^53.
constexpr double unit(std::uint64_t draw) noexcept { return static_cast<double>(draw >> 11) * 0x1.0p-53; }
// The draws of an object's key: the first for the chance where it is
// drawn, the second for the mask's chance where it lands, the third for
// its direction, the fourth for its rank in the spaced pass; its Gaussian
// offsets take the key itself, then the rest, as they need.
constexpr std::uint64_t kFirstThinDraw = 0, kThinDraw = 1, kDirectionDraw = 2, kRankDraw = 3, kOffsetDraws = 4;
// An object's number: the bits of its place among its centre's, of its
// centre among its tile's, and of its tile.
constexpr int kCentreBits = 22, kPlaceBits = 16, kTileBits = 26;
}  // namespace cluster_keys

// A square's place in the scan order, its scan row (from the top) and its
// column: the objects are held and asked for by it.
constexpr std::uint64_t clusterScan(std::int64_t row, std::int64_t column) noexcept {
    return static_cast<std::uint64_t>(row) << 32 | static_cast<std::uint64_t>(column);
}

// One object of a clump, where it lands, before the mask's chance there.
struct ClusterChild {
    std::uint32_t row, column;  // the square it lands in: its scan row and column
    std::uint64_t number;       // tile << 38 | centre << 16 | place among the centre's
    float x, y;
    std::uint64_t scan() const noexcept { return clusterScan(row, column); }
};

// What a clumped list's mask says of its tiles: learnt in the counting read
// (every scan row through takeRow, then finish), then read by the passes.
class ClusterField {
public:
    // A list of the clumps `rule` at `density` over a mask `width` squares
    // wide whose scan has `rows` rows, on a landmass of `landmass` metres.
    ClusterField(const Cluster& rule, int landmass, std::int64_t width, std::int64_t rows, int density);

    // Why the list cannot be clumped so (a tile would hold too many objects
    // for the numbers of its centres), or "".
    const std::string& problem() const { return problem_; }

    // Takes scan row r's pixels (R, G, B each) in the list's channel. Every
    // row once, in any order, before finish().
    void takeRow(std::int64_t r, const std::uint8_t* rgb, Channel channel);
    // Works out each tile's peak over its reach, once every row is taken.
    void finish();

    std::int64_t width() const { return width_; }
    std::int64_t rows() const { return rows_; }
    double tile() const { return tile_; }
    int reach() const { return reach_; }
    const Cluster& rule() const { return rule_; }

    // The tile along an axis holding v: edge(i) <= v < edge(i + 1).
    std::int64_t tileOf(double v) const;
    double edge(std::int64_t i) const { return static_cast<double>(i) * tile_; }
    // The most objects a square of the tile (the tiles of i and j from
    // -reach() on) asks for, and the same over the tiles within reach.
    int ownPeak(std::int64_t i, std::int64_t j) const { return own_[index(i, j)]; }
    int reachPeak(std::int64_t i, std::int64_t j) const { return peak_[index(i, j)]; }
    // Tiles along each axis, from -reach().
    std::int64_t tiles() const { return tiles_; }

private:
    friend class ClusterChildren;
    std::size_t index(std::int64_t i, std::int64_t j) const {
        return static_cast<std::size_t>((j + reach_) * tiles_ + (i + reach_));
    }
    // The square along an axis holding v, which lies on the land: its
    // corners are 0 at the first and past v at the last.
    std::int64_t squareOf(float v) const {
        std::int64_t i = static_cast<std::int64_t>(v * perSquare_);
        i = i < 0 ? 0 : i >= width_ ? width_ - 1 : i;
        if (exactSquares_) return i;
        const float* corner = corners_.data();
        while (corner[i] > v) --i;
        while (corner[i + 1] <= v) ++i;
        return i;
    }
    // The own peak of the first tile (the lowest along each axis) that the
    // square of `column` and of `k` from the bottom meets: at least what
    // the square asks for, as it meets that tile.
    int squareBound(std::int64_t column, std::int64_t k) const {
        return own_[boundRow_[static_cast<std::size_t>(k)] + boundColumn_[static_cast<std::size_t>(column)]];
    }

    Cluster rule_;
    std::int64_t width_ = 0, rows_ = 0;
    float square_ = 1;
    float perSquare_ = 1;  // 1 / square_, to find a square without a division
    // Whether the squares are a power of two metres across, each corner
    // i square_ exactly, so that v perSquare_ is exact and its whole part
    // the square of v.
    bool exactSquares_ = false;
    double land_ = 0;      // the land's edge, as the squares' corners have it
    double tile_ = 1;
    double perTile_ = 1;   // 1 / tile_
    double reachMetres_ = 0;  // how far an object lands from its centre at most, with the rounding of its place
    int reach_ = 1;        // g
    std::int64_t tiles_ = 0;
    std::array<int, 256> perPixel_{};
    std::vector<float> corners_;  // of the squares along an axis, squareCorner(i) for i from 0 to the width
    std::vector<double> widths_;  // of each square along an axis
    double leastArea_ = 1;        // A
    // Per tile, from (-g, -g) row by row: the own and the reach peaks.
    std::vector<std::uint8_t> own_, peak_;
    // Of each column and row of squares, the first and last tiles it meets,
    // and where the first's row and column begin in own_.
    std::vector<std::int64_t> firstTile_, lastTile_;
    std::vector<std::size_t> boundColumn_, boundRow_;
    // Each tile column the squares meet, and the columns [first, end) of
    // the squares that meet it.
    struct TileColumn {
        std::int64_t tile, first, end;
    };
    std::vector<TileColumn> tileColumns_;
    std::string problem_;
};

// Learns the field of a whole mask (a raster, or rows all held).
ClusterField clusterFieldOf(const MaskView& mask, Channel channel, int density, const Cluster& rule, int landmass);

// The objects of one clumped list of a pass, drawn tile row by tile row as
// the pass reaches them and held until the pass is past the rows they land
// in. Any thread may ask; a tile row is drawn once, by the first that
// needs it, while the others draw the next.
class ClusterChildren {
public:
    // The list's draws keyed by the run's seed and its place in the run.
    // `ahead`: tile rows drawn ahead of those asked for, at most.
    ClusterChildren(const ClusterField& field, std::uint64_t seed, std::uint32_t list, int ahead = 1);
    ClusterChildren(const ClusterChildren&) = delete;
    ClusterChildren& operator=(const ClusterChildren&) = delete;

    const ClusterField& field() const { return field_; }

    // Appends the objects that land in the squares of scan places
    // [from, to) (clusterScan), in scan order, ties by number, each before
    // the mask's chance where it lands (see keeps()).
    void landingIn(std::uint64_t from, std::uint64_t to, std::vector<ClusterChild>& out);
    // No later call asks for rows before r: the tile rows that land only
    // above it are let go.
    void dropBefore(std::int64_t r);
    // Tile rows held now (for tests of the memory).
    std::size_t held() const;

    // The key of an object's draws, from its number.
    std::uint64_t keyOf(std::uint64_t number) const { return cluster_keys::keyed(childBase_, number); }
    // Whether the object is kept where it lands, its square yielding
    // `objects` at the list's density (its pixel's objectsPerPixel).
    bool keeps(const ClusterChild& c, int objects, std::uint64_t key) const;
    // Its direction in [-180, 180), and the rank the spaced pass tries it
    // by (its fourth draw there).
    static float direction(std::uint64_t key) {
        return evenlyIn(cluster_keys::keyed(key, cluster_keys::kDirectionDraw), -180.0f, 180.0f);
    }
    static std::uint64_t rank(std::uint64_t key) { return cluster_keys::keyed(key, cluster_keys::kRankDraw); }

    ~ClusterChildren();

private:
    struct TileRow;
    struct Counts;
    std::shared_ptr<const TileRow> draw(std::int64_t j) const;
    // The tile rows whose objects may land in rows [r0, r1).
    std::pair<std::int64_t, std::int64_t> tileRowsFor(std::int64_t r0, std::int64_t r1) const;

    const ClusterField& field_;
    std::uint64_t tileBase_, centreBase_, childBase_;
    std::unique_ptr<const Counts> counts_;
    int ahead_;
    struct Entry {
        std::shared_ptr<const TileRow> row;  // null while it is drawn
    };
    mutable std::mutex mutex_;
    std::condition_variable drawn_;
    // The tile rows let go, their room for those drawn later: a tile row's
    // objects take megabytes, which the system would otherwise hand out
    // afresh (and zero) for each.
    static constexpr std::size_t kSpareRows = 16;
    mutable std::mutex spareMutex_;
    mutable std::vector<std::unique_ptr<TileRow>> spare_;
    std::map<std::int64_t, Entry> rows_;  // by tile row
    std::int64_t dropped_ = 0;            // rows before it are let go
};

inline bool ClusterChildren::keeps(const ClusterChild& c, int objects, std::uint64_t key) const {
    if (objects <= 0) return false;
    const ClusterField& f = field_;
    // Drawn with the chance B / P, its square's bound over its centre's
    // tile's reach peak; now the rest, n A / (B a), compared as n A against
    // B a times the draw.
    const std::int64_t k = f.width_ - 1 - c.row;
    const int bound = std::min<int>(f.squareBound(c.column, k),
                                    f.peak_[c.number >> (cluster_keys::kCentreBits + cluster_keys::kPlaceBits)]);
    const double asked = objects * f.leastArea_, room = bound * (f.widths_[c.column] * f.widths_[static_cast<std::size_t>(k)]);
    return asked >= room || cluster_keys::unit(cluster_keys::keyed(key, cluster_keys::kThinDraw)) * room < asked;
}

// The clumped scatter's Gaussian and Poisson draws alone, as its objects
// take them (for their tests).
namespace cluster_draws {
// Two standard normals from the draws n, n + 1... of `key`, as an
// object's offsets take them; n moves past those they take.
void gaussians(std::uint64_t key, std::uint64_t& n, double& a, double& b);
// A Poisson count of that mean from the draws first, first + 1... of `key`.
std::uint32_t poisson(double mean, std::uint64_t key, std::uint64_t first);
}  // namespace cluster_draws

}  // namespace velstra2
