#include "engine/place/clustered.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cmath>
#include <limits>

#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/platform.h"
#include "engine/place/exact_exp.h"
#include "engine/place/keyed.h"
#include "engine/place/placing.h"

namespace velstra2 {

namespace {

using namespace cluster_keys;

// A centre's draws: its x, its y, then its count's.
constexpr std::uint64_t kCentreCountDraws = 2;

// The most a tile's centres number on average, and the most tiles along
// an axis: so that an object's number packs them (a tile's centres and a
// centre's objects stay below 2^kCentreBits and 2^kPlaceBits, which their
// Poisson draws cannot reach).
constexpr double kMostCentresPerTile = 1 << 19;
constexpr std::int64_t kMostTiles = std::int64_t{1} << (kTileBits / 2);
// Tiles along an axis at most where nothing else asks for smaller ones.
constexpr double kLeastTilesAcross = 1.0 / 2048;

// ---------------------------------------------------------------------------
// Gaussian draws: Marsaglia and Tsang's ziggurat of 128 layers, its tables
// worked out from their base layer's edge and area with our own exp and log,
// so every platform has the same tables to the last bit.

class Ziggurat {
public:
    static const Ziggurat& get() {
        static const Ziggurat z;
        return z;
    }

    // Two standard normals, an object's offsets along x and y, from the
    // draw w, its halves a normal each, nearly always; or from further
    // draws n, n + 1... of `key` (n moves past those taken).
    void pair(std::uint64_t w, std::uint64_t key, std::uint64_t& n, double& a, double& b) const {
        a = half(static_cast<std::uint32_t>(w), key, n);
        b = half(static_cast<std::uint32_t>(w >> 32), key, n);
    }

    // A standard normal from the draws n, n + 1... of `key`, each of 53
    // bits to its place along a layer.
    double normal(std::uint64_t key, std::uint64_t& n) const {
        for (;;) {
            const std::uint64_t w = keyed(key, n++);
            const auto i = static_cast<std::size_t>(w & (kLayers - 1));
            const double z = unit(w) * x_[i];
            if (z < x_[i + 1]) return withSign(z, static_cast<std::uint32_t>(w >> 7));
            if (const double v = beyondCore(i, z, key, n); v >= 0) return withSign(v, static_cast<std::uint32_t>(w >> 7));
        }
    }

    static constexpr std::size_t kLayers = 128;
    static constexpr double kR = 3.442619855899;       // the base layer's edge
    static constexpr double kArea = 9.91256303526217e-3;  // each layer's area

private:
    // v >= 0 negated when the low bit of `sign` is set, by its sign bit
    // alone: a random sign would be a branch mispredicted half the time.
    static double withSign(double v, std::uint32_t sign) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) ^ (std::uint64_t{sign & 1u} << 63));
    }

    // A normal from 32 bits of a draw: 7 for the layer, 1 for the sign, 24
    // for the place along it (a step of 2^-24 of the layer's edge, far
    // below what a position in single precision shows); past the layer's
    // core, from further draws.
    double half(std::uint32_t h, std::uint64_t key, std::uint64_t& n) const {
        const auto i = static_cast<std::size_t>(h & (kLayers - 1));
        const double z = static_cast<double>(h >> 8) * scaled_[i];
        double v = z;
        if (!(z < x_[i + 1])) [[unlikely]] {
            v = beyondCore(i, z, key, n);
            if (v < 0) v = normal(key, n);  // the wedge refused it: a fresh normal
        }
        return withSign(v, h >> 7);
    }

    // The normal of layer i at z past the layer's core: from the tail
    // beyond r (Marsaglia's method) on the base layer, or kept where the
    // wedge between the layer's edge and the curve holds it; -1 where it
    // does not.
    double beyondCore(std::size_t i, double z, std::uint64_t key, std::uint64_t& n) const {
        if (i == 0) {
            for (;;) {
                const double a = -exact::log(1 - unit(keyed(key, n++))) / kR;
                const double b = -exact::log(1 - unit(keyed(key, n++)));
                if (2 * b > a * a) return kR + a;
            }
        }
        const double y = f_[i] + unit(keyed(key, n++)) * (f_[i + 1] - f_[i]);
        return y < exact::exp(-0.5 * z * z) ? z : -1;
    }

    Ziggurat() {
        x_[1] = kR;
        f_[1] = exact::exp(-0.5 * kR * kR);
        x_[0] = kArea / f_[1];
        f_[0] = 0;
        for (std::size_t i = 1; i + 1 < kLayers; ++i) {
            x_[i + 1] = std::sqrt(-2 * exact::log(kArea / x_[i] + f_[i]));
            f_[i + 1] = exact::exp(-0.5 * x_[i + 1] * x_[i + 1]);
        }
        x_[kLayers] = 0;
        f_[kLayers] = 1;
        for (std::size_t i = 0; i < kLayers; ++i) scaled_[i] = x_[i] * 0x1p-24;
    }
    double x_[kLayers + 1];
    double f_[kLayers + 1];
    double scaled_[kLayers];  // x_ over 2^24
};

// ---------------------------------------------------------------------------
// Poisson counts by inversion, from a table of the cumulative chances of a
// mean of at most 64 (worked out with our own exp): a larger mean is the
// sum of as many counts of equal means, each from a draw of its own.

class PoissonCount {
public:
    PoissonCount() = default;
    explicit PoissonCount(double mean) {
        if (!(mean > 0)) return;
        parts_ = static_cast<std::uint32_t>(std::ceil(mean / 64));
        const double m = mean / parts_;
        double p = exact::exp(-m), sum = p;
        cdf_.push_back(sum);
        for (int k = 1; k < 256; ++k) {
            p = p * m / k;
            sum += p;
            cdf_.push_back(sum);
            if (k > m && p < 0x1p-60) break;
        }
        // Where to start looking for a draw u: the first count whose
        // chance reaches u's sixty-fourth of [0, 1).
        for (std::size_t g = 0; g < kGuides; ++g) {
            const double u = static_cast<double>(g) / kGuides;
            guide_[g] = static_cast<std::uint8_t>(std::upper_bound(cdf_.begin(), cdf_.end() - 1, u) - cdf_.begin());
        }
    }

    // The count, from the draws first, first + 1... of `key`, one a part:
    // the first count whose cumulative chance is above the draw.
    std::uint32_t draw(std::uint64_t key, std::uint64_t first) const {
        std::uint32_t n = 0;
        const std::size_t last = cdf_.size() - 1;
        for (std::uint32_t part = 0; part < parts_; ++part) {
            const double u = unit(keyed(key, first + part));
            std::size_t k = guide_[static_cast<std::size_t>(u * kGuides)];
            while (k < last && cdf_[k] <= u) ++k;
            n += static_cast<std::uint32_t>(k);
        }
        return n;
    }

private:
    static constexpr std::size_t kGuides = 64;
    std::vector<double> cdf_;
    std::array<std::uint8_t, kGuides> guide_{};
    std::uint32_t parts_ = 0;
};

// v rounded to 12 significant bits, up or down.
double twelveBits(double v, bool up) {
    int e;
    const double m = std::frexp(v, &e) * 4096;
    return std::ldexp(up ? std::ceil(m) : std::floor(m), e - 12);
}

// The most of each window of 2g + 1 of v (clamped at the ends), in place,
// over `count` values `stride` apart.
void windowMax(std::uint8_t* v, std::int64_t count, std::int64_t stride, int g, std::vector<std::uint8_t>& scratch) {
    scratch.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t m = 0;
        for (std::int64_t d = std::max<std::int64_t>(0, i - g); d <= std::min(count - 1, i + g); ++d)
            m = std::max(m, v[d * stride]);
        scratch[static_cast<std::size_t>(i)] = m;
    }
    for (std::int64_t i = 0; i < count; ++i) v[i * stride] = scratch[static_cast<std::size_t>(i)];
}

}  // namespace

// ---------------------------------------------------------------------------
// The field.

ClusterField::ClusterField(const Cluster& rule, int landmass, std::int64_t width, std::int64_t rows, int density)
    : rule_(rule), width_(width), rows_(rows) {
    for (int v = 0; v < 256; ++v) perPixel_[static_cast<std::size_t>(v)] = objectsPerPixel(v, density);
    if (width <= 0) return;
    square_ = squareSize(landmass, width);
    perSquare_ = 1 / square_;
    int exponent = 0;
    exactSquares_ = std::frexp(square_, &exponent) == 0.5f && width <= std::int64_t{1} << std::numeric_limits<float>::digits;
    land_ = squareCorner(width, square_);
    corners_.resize(static_cast<std::size_t>(width) + 1);
    for (std::int64_t i = 0; i <= width; ++i) corners_[static_cast<std::size_t>(i)] = squareCorner(i, square_);
    widths_.resize(static_cast<std::size_t>(width));
    double least = std::numeric_limits<double>::infinity();
    for (std::int64_t i = 0; i < width; ++i) {
        const double w = static_cast<double>(squareCorner(i + 1, square_)) - static_cast<double>(squareCorner(i, square_));
        widths_[static_cast<std::size_t>(i)] = w;
        least = std::min(least, w);
    }
    leastArea_ = least * least;

    // The reach of a clump, 4 spreads, and a margin past the rounding of
    // an object's position to single precision.
    const double reach = 4 * rule.spread + (land_ + 4 * rule.spread) * 0x1p-21 + 1e-9;
    // Tiles half the reach across, or fewer where the landmass is wide,
    // and small enough that their centres' numbers fit.
    const double most = std::sqrt(kMostCentresPerTile * leastArea_ * rule.objects / std::max(density, 1));
    double t = std::max(reach / 2, land_ * kLeastTilesAcross);
    t = t > most ? twelveBits(most, false) : twelveBits(t, true);
    int g = static_cast<int>(std::ceil(reach / t));
    while (g * t < reach) ++g;
    std::int64_t n = static_cast<std::int64_t>(std::ceil(land_ / t));
    while (static_cast<double>(n) * t < land_) ++n;
    tile_ = t;
    perTile_ = 1 / t;
    reachMetres_ = reach;
    reach_ = g;
    tiles_ = n + 2 * g;
    if (g > 64 || tiles_ > kMostTiles) {
        problem_ = "cluster = { objects = " + platform::decimalText(rule.objects) + ", spread = " +
                   platform::decimalText(rule.spread) + " } at density " + std::to_string(density) + " over squares of " +
                   platform::decimalText(square_) +
                   " m asks for more objects within a clump's reach than a clumped layer holds: a smaller spread, "
                   "more objects a clump or a lower density";
        tiles_ = 0;
        return;
    }
    own_.assign(static_cast<std::size_t>(tiles_ * tiles_), 0);
    firstTile_.resize(static_cast<std::size_t>(width));
    lastTile_.resize(static_cast<std::size_t>(width));
    for (std::int64_t i = 0; i < width; ++i) {
        const double lo = squareCorner(i, square_), hi = squareCorner(i + 1, square_);
        std::int64_t last = tileOf(hi);
        if (edge(last) >= hi) --last;  // the square ends where that tile begins
        firstTile_[static_cast<std::size_t>(i)] = tileOf(lo);
        lastTile_[static_cast<std::size_t>(i)] = std::max(last, tileOf(lo));
    }
    // The squares each tile column meets: a run of columns, as the first
    // and last tiles of the squares grow from west to east.
    for (std::int64_t t = firstTile_.front(), first = 0, end = 0; t <= lastTile_.back(); ++t) {
        while (lastTile_[static_cast<std::size_t>(first)] < t) ++first;
        while (end < width && firstTile_[static_cast<std::size_t>(end)] <= t) ++end;
        tileColumns_.push_back(TileColumn{t, first, end});
    }
    boundColumn_.resize(static_cast<std::size_t>(width));
    boundRow_.resize(static_cast<std::size_t>(width));
    for (std::int64_t i = 0; i < width; ++i) {
        boundColumn_[static_cast<std::size_t>(i)] = static_cast<std::size_t>(firstTile_[static_cast<std::size_t>(i)] + g);
        boundRow_[static_cast<std::size_t>(i)] = static_cast<std::size_t>((firstTile_[static_cast<std::size_t>(i)] + g) * tiles_);
    }
}

std::int64_t ClusterField::tileOf(double v) const {
    auto i = static_cast<std::int64_t>(std::floor(v * perTile_));
    while (edge(i) > v) --i;
    while (edge(i + 1) <= v) ++i;
    return i;
}

void ClusterField::takeRow(std::int64_t r, const std::uint8_t* rgb, Channel channel) {
    if (tiles_ == 0 || r < 0 || r >= rows_) return;
    const std::int64_t k = width_ - 1 - r;
    const std::int64_t j0 = firstTile_[static_cast<std::size_t>(k)], j1 = lastTile_[static_cast<std::size_t>(k)];
    const std::uint8_t* px = rgb + static_cast<int>(channel);
    // Tile column by tile column: the objects a pixel yields grow with its
    // value, so the most any square of the tile asks for is what its
    // brightest pixel yields.
    for (const TileColumn& t : tileColumns_) {
        std::uint8_t brightest = 0;
        for (std::int64_t c = t.first; c < t.end; ++c) brightest = std::max(brightest, px[c * kBytesPerPixel]);
        const auto n = static_cast<std::uint8_t>(perPixel_[brightest]);
        if (n == 0) continue;
        for (std::int64_t j = j0; j <= j1; ++j) {
            std::uint8_t& own = own_[index(t.tile, j)];
            own = std::max(own, n);
        }
    }
}

void ClusterField::finish() {
    peak_ = own_;
    std::vector<std::uint8_t> scratch;
    for (std::int64_t j = 0; j < tiles_; ++j) windowMax(peak_.data() + j * tiles_, tiles_, 1, reach_, scratch);
    for (std::int64_t i = 0; i < tiles_; ++i) windowMax(peak_.data() + i, tiles_, tiles_, reach_, scratch);
}

ClusterField clusterFieldOf(const MaskView& mask, Channel channel, int density, const Cluster& rule, int landmass) {
    const std::int64_t rows = scanRowCount(mask);
    ClusterField field(rule, landmass, mask.width, rows, density);
    for (std::int64_t r = 0; r < rows; ++r) field.takeRow(r, maskRow(mask, r), channel);
    field.finish();
    return field;
}

// ---------------------------------------------------------------------------
// The objects.

struct ClusterChildren::TileRow {
    // The objects of one scan row, in the order of their numbers: they go
    // in as they are drawn.
    struct Row {
        std::unique_ptr<ClusterChild[]> room;
        std::uint32_t size = 0, capacity = 0;
        // Room for one more past size.
        void makeRoom() {
            const std::uint32_t more = std::max<std::uint32_t>(2 * capacity, 64);
            std::unique_ptr<ClusterChild[]> bigger(new ClusterChild[more]);
            std::copy(room.get(), room.get() + size, bigger.get());
            room = std::move(bigger);
            capacity = more;
        }
    };
    // Scan row firstRow + k's in rows[k], for k below used; the entries
    // past it are room kept from a tile row drawn before.
    std::vector<Row> rows;
    std::size_t used = 0;
    std::int64_t firstRow = 0;
    std::int64_t lastRow = -1;  // the lowest scan row they land in
    // The objects of scan row r.
    std::pair<const ClusterChild*, const ClusterChild*> row(std::int64_t r) const {
        if (r < firstRow || r - firstRow >= static_cast<std::int64_t>(used)) return {nullptr, nullptr};
        const Row& row = rows[static_cast<std::size_t>(r - firstRow)];
        return {row.room.get(), row.room.get() + row.size};
    }
    // Rows up to the kth from the first in use, those new empty.
    void use(std::size_t k) {
        if (rows.size() <= k) rows.resize(k + 1);
        for (; used <= k; ++used) rows[used].size = 0;
    }
};

// The Poisson counts of a tile's centres, by the tile's reach peak, and of
// a centre's objects.
struct ClusterChildren::Counts {
    std::vector<PoissonCount> centres;
    PoissonCount objects;
};


ClusterChildren::ClusterChildren(const ClusterField& field, std::uint64_t seed, std::uint32_t list, int ahead)
    : field_(field), ahead_(std::max(ahead, 0)) {
    const std::uint64_t listKey = keyedDraw(DrawKey{seed, list, 0, 0}, Purpose::Cluster);
    tileBase_ = keyed(listKey, 0);
    centreBase_ = keyed(listKey, 1);
    childBase_ = keyed(listKey, 2);
    auto counts = std::make_unique<Counts>();
    const int densest = field.perPixel_[255];
    const double m = field.rule_.objects, t = field.tile_;
    counts->centres.resize(static_cast<std::size_t>(densest) + 1);
    for (int peak = 1; peak <= densest; ++peak)
        counts->centres[static_cast<std::size_t>(peak)] = PoissonCount(peak * (t * t) / (field.leastArea_ * m));
    counts->objects = PoissonCount(m);
    counts_ = std::move(counts);
}

ClusterChildren::~ClusterChildren() = default;


std::shared_ptr<const ClusterChildren::TileRow> ClusterChildren::draw(std::int64_t j) const {
    const ClusterField& f = field_;
    const Ziggurat& gauss = Ziggurat::get();
    const double t = f.tile_, y0 = f.edge(j), spread = f.rule_.spread, land = f.land_;
    const std::int64_t w = f.width_;
    // The objects by the row they land in, as they are drawn (so in the
    // order of their numbers), in the room of a tile row let go before, or
    // new room.
    std::unique_ptr<TileRow> drawn;
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (!spare_.empty()) {
            drawn = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (drawn == nullptr) drawn = std::make_unique<TileRow>();
    // Every object of the tile row lies below top (its reach has the
    // rounding of a position in it), so in the row of top's square or below.
    const double top = f.edge(j + 1) + f.reachMetres_;
    std::int64_t highest = f.rows_;
    if (top >= land) {
        highest = 0;
    } else if (top > 0) {  // the square whose corner lies at top or below it
        std::int64_t k = std::min(w - 1, static_cast<std::int64_t>(top * f.perSquare_));
        while (k > 0 && f.corners_[static_cast<std::size_t>(k)] > top) --k;
        while (k + 1 < w && f.corners_[static_cast<std::size_t>(k + 1)] <= top) ++k;
        highest = w - 1 - k;
    }
    const std::int64_t firstRow = std::clamp<std::int64_t>(highest, 0, f.rows_);
    drawn->firstRow = firstRow;
    drawn->used = 0;
    drawn->lastRow = -1;
    for (std::int64_t i = -f.reach_; i < f.tiles_ - f.reach_; ++i) {
        const int peak = f.reachPeak(i, j);
        if (peak == 0) continue;
        const std::uint64_t tile = f.index(i, j);
        const std::uint32_t centres = counts_->centres[static_cast<std::size_t>(peak)].draw(keyed(tileBase_, tile), 0);
        const double x0 = f.edge(i);
        for (std::uint32_t p = 0; p < centres; ++p) {
            const std::uint64_t centre = keyed(centreBase_, tile << kCentreBits | p);
            const double cx = x0 + t * unit(keyed(centre, 0)), cy = y0 + t * unit(keyed(centre, 1));
            const std::uint32_t objects = counts_->objects.draw(centre, kCentreCountDraws);
            for (std::uint32_t place = 0; place < objects; ++place) {
                const std::uint64_t number = tile << (kCentreBits + kPlaceBits) | std::uint64_t{p} << kPlaceBits | place;
                const std::uint64_t key = keyed(childBase_, number);
                std::uint64_t n = kOffsetDraws;
                double a, b;
                gauss.pair(key, key, n, a, b);
                while (a * a + b * b >= 16) gauss.pair(keyed(key, n++), key, n, a, b);  // cut at 4 spreads
                const auto x = static_cast<float>(cx + spread * a), y = static_cast<float>(cy + spread * b);
                if (!(x >= 0 && x < land && y >= 0 && y < land)) continue;
                const std::int64_t column = f.squareOf(x), k = f.squareOf(y), rowOf = w - 1 - k;
                if (rowOf >= f.rows_) continue;  // below the mask's last row
                // Kept with the chance B / P, without a branch: which way it
                // goes cannot be foreseen where the mask changes.
                const int bound = std::min(f.squareBound(column, k), peak);
                const bool kept = (bound > 0) & ((bound == peak) | (unit(keyed(key, kFirstThinDraw)) * peak < bound));
                const auto at = static_cast<std::size_t>(rowOf - firstRow);
                if (at >= drawn->used) [[unlikely]]
                    drawn->use(at);
                TileRow::Row& row = drawn->rows[at];
                if (row.size == row.capacity) [[unlikely]]
                    row.makeRoom();
                row.room[row.size] = ClusterChild{static_cast<std::uint32_t>(rowOf), static_cast<std::uint32_t>(column), number, x, y};
                row.size += kept;
            }
        }
    }
    for (std::size_t k = drawn->used; k-- > 0;)
        if (drawn->rows[k].size > 0) {
            drawn->lastRow = firstRow + static_cast<std::int64_t>(k);
            break;
        }
    // Its room kept for a later tile row once it is let go.
    return std::shared_ptr<TileRow>(drawn.release(), [this](TileRow* r) {
        std::unique_ptr<TileRow> room(r);
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (spare_.size() < kSpareRows) spare_.push_back(std::move(room));
    });
}

std::pair<std::int64_t, std::int64_t> ClusterChildren::tileRowsFor(std::int64_t r0, std::int64_t r1) const {
    const ClusterField& f = field_;
    const std::int64_t w = f.width_;
    // Rows r0 to r1 - 1 are the squares' rows w - r1 to w - 1 - r0 from the bottom.
    const std::int64_t low = f.firstTile_[static_cast<std::size_t>(w - r1)] - f.reach_;
    const std::int64_t high = f.lastTile_[static_cast<std::size_t>(w - 1 - r0)] + f.reach_;
    return {std::max<std::int64_t>(low, -f.reach_), std::min<std::int64_t>(high, f.tiles_ - f.reach_ - 1)};
}

void ClusterChildren::landingIn(std::uint64_t from, std::uint64_t to, std::vector<ClusterChild>& out) {
    const ClusterField& f = field_;
    if (from >= to || f.tiles_ == 0) return;
    const auto [low, high] = tileRowsFor(static_cast<std::int64_t>(from >> 32),
                                         std::min(f.rows_, static_cast<std::int64_t>((to - 1) >> 32) + 1));
    // Claims the tile rows nobody draws yet, the top first, and draws
    // them; while others draw those it still needs, draws the next rows
    // below, as many as `ahead` (a block after it will need them).
    const auto drawAndKeep = [&](std::int64_t j) {
        std::shared_ptr<const TileRow> row = draw(j);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rows_[j].row = std::move(row);
        }
        drawn_.notify_all();
    };
    std::vector<std::int64_t> mine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::int64_t j = high; j >= low; --j)
            if (rows_.emplace(j, Entry{}).second) mine.push_back(j);
    }
    for (const std::int64_t j : mine) drawAndKeep(j);
    std::vector<std::shared_ptr<const TileRow>> rows;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (std::int64_t j = high; j >= low; --j) {
            while (rows_.at(j).row == nullptr) {
                std::int64_t next = low - 1;
                while (next >= low - ahead_ && next >= -f.reach_ && rows_.count(next) != 0) --next;
                if (next < low - ahead_ || next < -f.reach_) {
                    drawn_.wait(lock);
                    continue;
                }
                rows_.emplace(next, Entry{});
                lock.unlock();
                drawAndKeep(next);
                lock.lock();
            }
            rows.push_back(rows_.at(j).row);
        }
    }
    // Row by row, each tile row's objects there in the order of the tile
    // rows (so of their numbers), those of the columns asked for, put in
    // the order of their columns, keeping that order for those of one
    // square (a counting sort).
    std::reverse(rows.begin(), rows.end());
    thread_local std::vector<std::uint32_t> columns;
    const auto r0 = static_cast<std::int64_t>(from >> 32), r1 = static_cast<std::int64_t>(to >> 32);
    for (std::int64_t r = r0; r <= r1 && r < f.rows_; ++r) {
        const std::uint32_t c0 = r == r0 ? static_cast<std::uint32_t>(from) : 0;
        const std::uint32_t c1 = r == r1 ? static_cast<std::uint32_t>(to) : static_cast<std::uint32_t>(f.width_);
        if (c0 >= c1) continue;
        columns.assign(c1 - c0 + 1, 0);
        std::size_t n = 0;
        for (const auto& row : rows) {
            const auto [first, last] = row->row(r);
            for (const ClusterChild* c = first; c != last; ++c)
                if (c->column >= c0 && c->column < c1) {
                    ++columns[c->column - c0 + 1];
                    ++n;
                }
        }
        if (n == 0) continue;
        for (std::size_t k = 1; k < columns.size(); ++k) columns[k] += columns[k - 1];
        const std::size_t base = out.size();
        out.resize(base + n);
        for (const auto& row : rows) {
            const auto [first, last] = row->row(r);
            for (const ClusterChild* c = first; c != last; ++c)
                if (c->column >= c0 && c->column < c1) out[base + columns[c->column - c0]++] = *c;
        }
    }
}

void ClusterChildren::dropBefore(std::int64_t r) {
    static const auto kNone = std::make_shared<const TileRow>();
    std::lock_guard<std::mutex> lock(mutex_);
    dropped_ = std::max(dropped_, r);
    // A tile row let go stays as an empty one: a later ask that reaches it
    // finds none of its objects in its rows, as it would have.
    for (auto& [j, e] : rows_)
        if (e.row != nullptr && e.row != kNone && e.row->lastRow < dropped_) e.row = kNone;
}

namespace cluster_draws {
void gaussians(std::uint64_t key, std::uint64_t& n, double& a, double& b) {
    Ziggurat::get().pair(keyed(key, n++), key, n, a, b);
}
std::uint32_t poisson(double mean, std::uint64_t key, std::uint64_t first) { return PoissonCount(mean).draw(key, first); }
}  // namespace cluster_draws

std::size_t ClusterChildren::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& [j, e] : rows_) n += e.row != nullptr && e.row->lastRow >= 0;
    return n;
}

}  // namespace velstra2
