#include "engine/place/spaced.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/platform.h"

namespace velstra2 {

namespace {

// Powers of ten from 10^-45 to 10^50, index e + 45: the decimal exponents
// of a positive float below a million, and the scales that bring six digits
// of one before the point.
constexpr int kLowestPower = -45;
constexpr int kPowers = 96;
const std::array<double, kPowers>& powersOfTen() {
    static const std::array<double, kPowers> table = [] {
        std::array<double, kPowers> t{};
        for (int i = 0; i < kPowers; ++i) t[static_cast<std::size_t>(i)] = std::pow(10.0, i + kLowestPower);
        return t;
    }();
    return table;
}

// The decimal exponent of a > 0: 10^e <= a < 10^(e + 1).
int decimalExponent(double a) noexcept {
    if (a >= 1 && a < 1e6) return (a >= 1e3) ? (a >= 1e5 ? 5 : a >= 1e4 ? 4 : 3) : (a >= 1e2 ? 2 : a >= 10 ? 1 : 0);
    const auto& p = powersOfTen();
    int e2 = 0;
    std::frexp(a, &e2);  // a in [2^(e2 - 1), 2^e2)
    int e = static_cast<int>(std::floor((e2 - 1) * 0.30102999566398120));
    e = std::clamp(e, kLowestPower, 5);
    while (e > kLowestPower && a < p[static_cast<std::size_t>(e - kLowestPower)]) --e;
    while (e < 5 && a >= p[static_cast<std::size_t>(e + 1 - kLowestPower)]) ++e;
    return e;
}

// Half the step between neighbouring texts of values up to `largest`: how
// far a printed coordinate may lie from its value.
double halfPrintStep(double largest) noexcept {
    return largest > 0 ? 0.5 * std::pow(10.0, decimalExponent(largest) - 5) : 0.0;
}

// Candidates tried per band at least before a band may end, and the band's
// height in spacings it should reach: tall bands keep their seams few.
constexpr std::int64_t kMinBandCandidates = std::int64_t{1} << 14;
// Bands of fewer candidates are drawn on one thread.
constexpr std::int64_t kParallelCandidates = std::int64_t{1} << 16;
constexpr double kBandSpacings = 16;
// A band's candidates in the strip this many spacings above its lower edge
// are tried with the next band when their rank is past their height in the
// strip (all at the edge, none at the top): a band tried in full before the
// next would fill its lower edge with nothing below to compete, a seam of
// dense objects above a thin row. Held back so, the order across the seam
// follows the ranks for all but a few pairs.
constexpr double kRampSpacings = 8;
// Cells of the spacing grid at most (its cells are at least the spacing).
constexpr double kMaxCells = 1 << 20;
// Candidates of a band a cell of the grid, where the spacing lets cells be
// that small: few enough cells for the grid of a band to stay in the
// processor's cache, since the candidates are tried in random order.
constexpr double kPerCell = 3;

// A candidate whose place is taken tries again up to this many times at
// places near it, before it is left out: without a second try, the
// candidates a saturated mask asks for fill a random packing only in part
// (4 per spacing squared keep about 0.55 of the 0.70 it holds).
// Where a square asks for many candidates a spacing squared, fewer tries
// each fill it as well: tries are made up to about kTriesPerSpacing a
// spacing squared in all.
constexpr int kRetries = 16;
constexpr double kTriesPerSpacing = 64;
// The places tried again lie within this many spacings of the candidate,
// uniform over the disk, so that what is tried around a place does not
// depend on how full its pixel's square is: tried anywhere in the square,
// squares already full try most, and the squares' edges show in the
// directions between neighbours.
constexpr double kRetrySpacings = 2;

struct Candidate {
    Placement at;
    std::uint16_t list;
    std::uint16_t rank;
    std::int32_t column, rowNumber;  // of its pixel
    std::int32_t retries;            // tries elsewhere at most
    std::uint64_t again;             // seeds the places it tries again at
    std::int32_t asked;              // candidates of its channel its pixel yields
};

// The n-th of a sequence of draws from one 64-bit seed (SplitMix64's
// output function): where a candidate tries again, independent of threads.
std::uint64_t retryDraw(std::uint64_t seed, std::uint64_t n) noexcept {
    std::uint64_t z = seed + (n + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The lists of one channel: they share its candidates.
struct Group {
    Channel channel = Channel::Red;
    std::vector<std::uint32_t> lists;
    std::vector<std::uint64_t> upTo;  // sum of the densities of lists[0..i]
    std::array<int, 256> perPixel{};  // candidates a pixel of value v yields
};

std::vector<Group> groupsOf(const SpacedRun& run) {
    std::vector<Group> groups;
    for (std::uint32_t i = 0; i < run.lists.size(); ++i) {
        const SpacedList& l = run.lists[i];
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.channel == l.channel; });
        if (g == groups.end()) {
            groups.emplace_back();
            g = groups.end() - 1;
            g->channel = l.channel;
        }
        g->lists.push_back(i);
        g->upTo.push_back((g->upTo.empty() ? 0 : g->upTo.back()) + static_cast<std::uint64_t>(l.density));
        for (int v = 0; v < 256; ++v) g->perPixel[static_cast<std::size_t>(v)] += objectsPerPixel(v, l.density);
    }
    return groups;
}

// The list a candidate of the group belongs to, from the low 32 bits of its
// fourth draw: list i with probability density i / the group's densities.
std::uint32_t listOf(const Group& g, std::uint64_t draw) noexcept {
    if (g.lists.size() == 1) return g.lists[0];
    const std::uint64_t u = ((draw & 0xFFFFFFFFu) * g.upTo.back()) >> 32;
    std::size_t i = 0;
    while (u >= g.upTo[i]) ++i;
    return g.lists[i];
}

// Where the kept objects are looked up: a grid of cells at least the
// spacing wide over the band and the strip above it that can still hold a
// neighbour. Objects are held as their single-precision positions, seven
// in a cell's cache line (more in a chain). Two positions further apart
// than the spacing and the most printing can move them are far enough,
// two nearer than the spacing less that are too near; only between these
// are the printed values worked out and compared.
class SpacingGrid {
public:
    // About `cells` cells (fewer when the spacing is wider), at most
    // kMaxCells; `moved` is how far printing moves a position at most along
    // an axis.
    void reset(double width, double yLow, double yHigh, double spacing, double moved, double cells) {
        const double height = std::max(yHigh - yLow, 0.0);
        // Each of the two positions moves up to `moved` on both axes: their
        // distance by up to 2 sqrt(2) moved; a little more for rounding.
        const double margin = 3 * moved + 1e-9 * spacing;
        cells = std::clamp(cells, 1.0, kMaxCells);
        cell_ = std::max({spacing + margin, std::sqrt(width * height / cells), width / cells, height / cells, 1e-30});
        perCell_ = 1 / cell_;
        yLow_ = yLow;
        nx_ = static_cast<std::int64_t>(width / cell_) + 1;
        ny_ = static_cast<std::int64_t>(height / cell_) + 1;
        cells_.assign(static_cast<std::size_t>(nx_ * ny_), Cell{});
        more_.clear();
        spacing2_ = spacing * spacing;
        far2_ = (spacing + margin) * (spacing + margin);
        near2_ = spacing > margin ? (spacing - margin) * (spacing - margin) : 0.0;
        reach_ = (spacing + margin) * (1 + 1e-9);  // a little more: no cell missed by rounding
    }

    // Whether no object kept lies closer to (x, y) than the spacing, as
    // both are printed. Only the cells the disk around (x, y) reaches are
    // looked at: with cells much wider than the spacing, mostly one.
    bool free(float x, float y) const noexcept {
        const double qx = x, qy = y;
        double printedX = 0, printedY = 0;
        bool printed = false;
        const auto near = [&](float ox, float oy) {
            const double dx = ox - qx, dy = oy - qy;
            const double d2 = dx * dx + dy * dy;
            if (d2 >= far2_) return false;
            if (d2 < near2_) return true;
            if (!printed) {
                printedX = printedValue(x);
                printedY = printedValue(y);
                printed = true;
            }
            const double ex = printedValue(ox) - printedX, ey = printedValue(oy) - printedY;
            return ex * ex + ey * ey < spacing2_;
        };
        const std::int64_t i0 = column(qx - reach_), i1 = column(qx + reach_);
        const std::int64_t j1 = row(qy + reach_);
        for (std::int64_t j = row(qy - reach_); j <= j1; ++j) {
            const Cell* row = cells_.data() + j * nx_;
            for (std::int64_t i = i0; i <= i1; ++i) {
                const Cell& c = row[i];
                const int inside = std::min(c.count, kInCell);
                for (int k = 0; k < inside; ++k)
                    if (near(c.x[k], c.y[k])) return false;
                for (std::int32_t p = c.more; p >= 0; p = more_[static_cast<std::size_t>(p)].next) {
                    const More& m = more_[static_cast<std::size_t>(p)];
                    if (near(m.x, m.y)) return false;
                }
            }
        }
        return true;
    }

    void keep(float x, float y) {
        Cell& c = cells_[static_cast<std::size_t>(row(y) * nx_ + column(x))];
        if (c.count < kInCell) {
            c.x[c.count] = x;
            c.y[c.count] = y;
        } else {
            more_.push_back(More{x, y, c.more});
            c.more = static_cast<std::int32_t>(more_.size() - 1);
        }
        ++c.count;
    }

    void prefetch(float x, float y) const noexcept {
#if defined(__GNUC__)
        const std::int64_t i0 = column(x - reach_), i1 = column(x + reach_);
        const std::int64_t j1 = row(y + reach_);
        for (std::int64_t j = row(y - reach_); j <= j1; ++j)
            for (std::int64_t i = i0; i <= i1; ++i) __builtin_prefetch(cells_.data() + j * nx_ + i);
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
            const Cell& c = cells_[i];
            for (int k = 0; k < std::min(c.count, kInCell); ++k)
                if (c.y[k] < below) visit(c.x[k], c.y[k]);
        }
        for (const More& m : more_)
            if (m.y < below) visit(m.x, m.y);
    }

private:
    static constexpr int kInCell = 7;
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
    // Any mapping that grows with x serves, so a product in place of a
    // quotient.
    std::int64_t column(double x) const noexcept {
        const double c = x * perCell_;
        return c <= 0 ? 0 : std::min(static_cast<std::int64_t>(c), nx_ - 1);
    }
    std::int64_t row(double y) const noexcept {
        const double r = (y - yLow_) * perCell_;
        return r <= 0 ? 0 : std::min(static_cast<std::int64_t>(r), ny_ - 1);
    }

    double cell_ = 1, perCell_ = 1, yLow_ = 0, spacing2_ = 1, far2_ = 1, near2_ = 1, reach_ = 1;
    std::int64_t nx_ = 1, ny_ = 1;
    std::vector<Cell> cells_;
    std::vector<More> more_;
};

// Candidates of the scan's rows, summed over the lists.
std::vector<std::int64_t> candidatesPerRow(const SpacedRun& run) {
    std::vector<std::int64_t> rows(static_cast<std::size_t>(scanRowCount(run.mask)), 0);
    for (const SpacedList& l : run.lists) {
        const std::vector<std::int64_t> counts = countObjectsPerRow(run.mask, l.channel, l.density);
        for (std::size_t r = 0; r < rows.size(); ++r) rows[r] += counts[r];
    }
    return rows;
}

}  // namespace

namespace {

// x rounded to a whole number, ties to even, for 0 <= x < 2^52: what
// std::nearbyint gives in the default rounding mode, without the call.
double wholeNearest(double x) noexcept {
    volatile double big = 0x1.0p52;  // kept from being folded away
    const double b = big;
    return (x + b) - b;
}

}  // namespace

double printedValue(float v) noexcept {
    const double d = v;
    if (d == 0 || !std::isfinite(d)) return d;
    const double a = std::fabs(d);
    const int e = decimalExponent(a);
    double r;
    if (e <= 5) {
        const double scale = powersOfTen()[static_cast<std::size_t>(5 - e - kLowestPower)];
        r = wholeNearest(a * scale) / scale;  // below 10^6
    } else {
        const double scale = powersOfTen()[static_cast<std::size_t>(e - 5 - kLowestPower)];
        r = wholeNearest(a / scale) * scale;
    }
    return d < 0 ? -r : r;
}

void runParts(int parts, const std::function<void(int)>& part) {
    std::vector<std::thread> helpers;
    int next = 1;
    for (; next < parts; ++next) {
        try {
            helpers.emplace_back(part, next);
        } catch (const std::system_error&) {
            break;
        }
    }
    part(0);
    for (auto& t : helpers) t.join();
    for (; next < parts; ++next) part(next);  // the parts no thread took
}

void runBeside(bool together, const std::function<void()>& first, const std::function<void()>& second) {
    if (!together) {
        first();
        second();
        return;
    }
    std::exception_ptr failed;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                first();
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    try {
        second();
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (failed) std::rethrow_exception(failed);
}

std::int64_t spacedCandidates(const SpacedRun& run) {
    std::int64_t n = 0;
    for (const SpacedList& l : run.lists) n += countObjects(run.mask, l.channel, l.density);
    return n;
}

SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, const SpacedBand& band) {
    SpacedResult result;
    result.asked.assign(run.lists.size(), 0);
    result.placed.assign(run.lists.size(), 0);
    const std::vector<Group> groups = groupsOf(run);
    const std::vector<std::int64_t> perRow = candidatesPerRow(run);
    const std::int64_t rows = static_cast<std::int64_t>(perRow.size());
    std::vector<std::int64_t> before(perRow.size() + 1, 0);
    for (std::size_t r = 0; r < perRow.size(); ++r) before[r + 1] = before[r] + perRow[r];
    result.candidates = before.back();
    const EvenRand start = rand;
    rand.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(result.candidates));
    if (result.candidates == 0) return result;

    const std::int64_t w = run.mask.width;
    const float square = squareSize(run.landmass, w);
    const double spacing = run.spacing;
    const double width = static_cast<double>(squareCorner(w, square));
    const double slack = 2 * halfPrintStep(width);  // printed against true coordinates, both ends
    const int threads = platform::threadsFor(run.threads);
    const double retryReach = kRetrySpacings * spacing;
    std::vector<const Group*> groupOfList(run.lists.size());
    for (const Group& g : groups)
        for (std::uint32_t l : g.lists) groupOfList[l] = &g;
    // The value of the pixel whose square holds (x, y), of a channel.
    const auto pixelAt = [&](float x, float y, Channel channel) {
        const auto cell = [&](float v) {
            std::int64_t i = std::clamp<std::int64_t>(static_cast<std::int64_t>(v / square), 0, w - 1);
            while (i > 0 && squareCorner(i, square) > v) --i;
            while (i + 1 < w && squareCorner(i + 1, square) <= v) ++i;
            return i;
        };
        const std::int64_t column = cell(x), rowNumber = cell(y);
        return run.mask.rgb[kBytesPerPixel * (w * (w - 1 - rowNumber) + column) + static_cast<int>(channel)];
    };

    // The bands: rows [r0, r1) each.
    struct Band {
        std::int64_t r0, r1, n;
    };
    std::vector<Band> bands;
    for (std::int64_t r0 = 0; r0 < rows;) {
        std::int64_t r1 = r0, n = 0;
        while (r1 < rows) {
            const std::int64_t next = perRow[static_cast<std::size_t>(r1)];
            const double height = static_cast<double>(r1 - r0) * square;
            if (n > 0 && (n + next > kMaxBandCandidates || (height >= kBandSpacings * spacing && n >= kMinBandCandidates)))
                break;
            n += next;
            ++r1;
        }
        bands.push_back(Band{r0, r1, n});
        r0 = r1;
    }

    // Draws the candidates of a band on `threads` threads, rows shared out
    // by their counts.
    const auto draw = [&](const Band& b, std::vector<Candidate>& candidates, std::vector<std::int64_t>& askedSum,
                          int threadsToUse) {
        const std::int64_t r0 = b.r0, r1 = b.r1, n = b.n;
        candidates.resize(static_cast<std::size_t>(n));
        const int parts = static_cast<int>(std::min<std::int64_t>(n < kParallelCandidates ? 1 : threadsToUse, r1 - r0));
        std::vector<std::int64_t> cut(static_cast<std::size_t>(parts) + 1, r1);
        cut[0] = r0;
        std::int64_t r = r0;
        for (int p = 1; p < parts; ++p) {
            const std::int64_t target = before[static_cast<std::size_t>(r0)] + n * p / parts;
            while (r < r1 && before[static_cast<std::size_t>(r)] < target) ++r;
            cut[static_cast<std::size_t>(p)] = std::max<std::int64_t>(r, cut[static_cast<std::size_t>(p) - 1]);
        }
        std::vector<std::vector<std::int64_t>> asked(static_cast<std::size_t>(parts),
                                                     std::vector<std::int64_t>(run.lists.size(), 0));
        runParts(parts, [&](int p) {
            const std::int64_t ra = cut[static_cast<std::size_t>(p)], rb = cut[static_cast<std::size_t>(p) + 1];
            EvenRand r = start;
            r.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(before[static_cast<std::size_t>(ra)]));
            Candidate* out = candidates.data() + (before[static_cast<std::size_t>(ra)] - before[static_cast<std::size_t>(r0)]);
            std::vector<std::int64_t>& mine = asked[static_cast<std::size_t>(p)];
            int lastInPixel = -1;
            std::int32_t retries = 0;  // of a pixel of lastInPixel candidates
            for (std::int64_t row = ra; row < rb; ++row) {
                if (perRow[static_cast<std::size_t>(row)] == 0) continue;
                const std::int64_t k = w - 1 - row;
                const std::uint8_t* px = run.mask.rgb + kBytesPerPixel * w * row;
                for (std::int64_t c = 0; c < w; ++c, px += kBytesPerPixel) {
                    bool any = false;
                    Square sq{};
                    int inPixel = 0;
                    for (const Group& g : groups) inPixel += g.perPixel[px[static_cast<int>(g.channel)]];
                    if (inPixel == 0) continue;
                    if (inPixel != lastInPixel) {
                        const double perSpacing = inPixel * spacing * spacing / (static_cast<double>(square) * square);
                        retries = static_cast<std::int32_t>(std::clamp(
                            std::ceil(kTriesPerSpacing / std::max(perSpacing, 1e-9)) - 1, 0.0, double{kRetries}));
                        lastInPixel = inPixel;
                    }
                    for (const Group& g : groups) {
                        const int count = g.perPixel[px[static_cast<int>(g.channel)]];
                        if (count == 0) continue;
                        if (!any) {
                            sq = squareOf(c, k, square);
                            any = true;
                        }
                        for (int i = 0; i < count; ++i) {
                            const std::uint64_t a = r.next(), b = r.next(), d = r.next(), t = r.next();
                            const Placement at = placeEvenly(a, b, d, sq);
                            const std::uint32_t list = listOf(g, t);
                            ++mine[list];
                            *out++ = Candidate{at,
                                               static_cast<std::uint16_t>(list), static_cast<std::uint16_t>(t >> 48),
                                               static_cast<std::int32_t>(c), static_cast<std::int32_t>(k), retries, t, count};
                        }
                    }
                }
            }
        });
        for (const auto& a : asked)
            for (std::size_t i = 0; i < a.size(); ++i) askedSum[i] += a[i];
    };

    std::vector<Candidate> previous, heldBack;
    double heldTop = 0;  // the top of the squares of the candidates held back
    // A candidate's printed position and its place in the band, in the order tried.
    struct Trial {
        float x, y;
        std::uint32_t index;
    };
    std::vector<Trial> order;
    std::vector<std::uint8_t> kept;  // of the band's candidates: 1 kept, 2 held back for the next band
    std::vector<std::uint32_t> rankStart(1 << 12);
    std::vector<std::uint32_t> pixelStart;  // of the band's pixels, in scan order: where their candidates start
    SpacingGrid grid;
    std::vector<std::pair<float, float>> carried;  // kept points of the rows above that can still have a neighbour

    // Tries the candidates of a band (and those held back from the one
    // above) against what is kept; `objects` gets those kept.
    const auto tryBand = [&](const Band& b, std::vector<Candidate>& own, std::vector<SpacedObject>& objects) {
        const double yLow = squareCorner(w - b.r1, square), yHigh = squareCorner(w - b.r0, square);
        // Those held back from the band above come first, then this band's
        // own but for those held back for the next.
        const bool last = b.r1 == rows;
        const double ramp = kRampSpacings * spacing;
        previous.swap(heldBack);
        heldBack.clear();
        const double triedTop = std::max(yHigh, heldTop);  // the top of their squares
        heldTop = yLow;
        const std::size_t first = previous.size(), all = first + own.size();
        const auto candidate = [&](std::size_t i) -> Candidate& { return i < first ? previous[i] : own[i - first]; };
        kept.assign(all, 0);
        std::size_t held = 0;
        for (std::size_t i = 0; i < own.size(); ++i) {
            const Candidate& c = own[i];
            const double above = static_cast<double>(c.at.y) - yLow;
            if (!last && above < ramp && static_cast<double>(c.rank) >= above / ramp * 65536.0) {
                heldBack.push_back(c);
                kept[first + i] = 2;
                ++held;
                heldTop = std::max(heldTop, static_cast<double>(squareOf(c.column, c.rowNumber, square).y1));
            }
        }

        // A candidate with no other of the band within `alone` (the
        // spacing, the reach of another's tries again, and what printing
        // moves) and far enough below the band's top edge (where those tried
        // before may have left objects) is kept where it lies, whatever the
        // order: nothing can come near it, and it comes near nothing. Such
        // candidates are settled in scan order, found through the pixels
        // around each, and only the rest is tried by rank, which leaves the
        // result as it is and spares most random look-ups where the spacing
        // leaves out few candidates. Done where the reach is within a square
        // and the band has few pixels next to its candidates.
        const double alone = spacing + retryReach + 2 * slack;
        const std::int64_t bandRows = b.r1 - b.r0;
        if (alone < 0.99 * static_cast<double>(square) && bandRows * w <= 8 * static_cast<std::int64_t>(own.size())) {
            pixelStart.assign(static_cast<std::size_t>(bandRows * w + 1), 0);
            const auto pixel = [&](const Candidate& c) { return (w - 1 - c.rowNumber - b.r0) * w + c.column; };
            for (const Candidate& c : own) ++pixelStart[static_cast<std::size_t>(pixel(c) + 1)];
            for (std::size_t i = 1; i < pixelStart.size(); ++i) pixelStart[i] += pixelStart[i - 1];
            const double alone2 = alone * alone, top = yHigh - alone - retryReach;
            for (std::size_t i = 0; i < own.size(); ++i) {
                const Candidate& c = own[i];
                if (kept[first + i] != 0 || c.at.y >= top) continue;
                // The pixels the disk around it reaches: mostly its own.
                const double x = c.at.x, y = c.at.y;
                const std::int64_t r = pixel(c) / w;
                const std::int64_t r0 = std::max<std::int64_t>(r - (y + alone >= squareCorner(c.rowNumber + 1, square)), 0);
                const std::int64_t r1 = std::min<std::int64_t>(r + (y - alone < squareCorner(c.rowNumber, square)), bandRows - 1);
                const std::int64_t c0 = std::max<std::int64_t>(c.column - (x - alone < squareCorner(c.column, square)), 0);
                const std::int64_t c1 = std::min<std::int64_t>(c.column + (x + alone >= squareCorner(c.column + 1, square)), w - 1);
                bool lonely = true;
                for (std::int64_t rr = r0; lonely && rr <= r1; ++rr) {
                    for (std::int64_t cc = c0; lonely && cc <= c1; ++cc) {
                        const std::size_t p = static_cast<std::size_t>(rr * w + cc);
                        for (std::uint32_t j = pixelStart[p]; j < pixelStart[p + 1]; ++j) {
                            const double dx = own[j].at.x - x, dy = own[j].at.y - y;
                            if (j != i && dx * dx + dy * dy < alone2) {
                                lonely = false;
                                break;
                            }
                        }
                    }
                }
                if (lonely) kept[first + i] = 1;
            }
        }

        // The order they are tried in: by the top 12 bits of the rank, ties
        // in the order above (a tie within the spacing is rare).
        std::fill(rankStart.begin(), rankStart.end(), 0);
        std::size_t settled = 0;
        for (std::size_t i = 0; i < all; ++i) {
            if (kept[i] == 0) ++rankStart[candidate(i).rank >> 4];
            settled += kept[i] == 1;
        }
        std::uint32_t sum = 0;
        for (auto& s : rankStart) {
            const std::uint32_t count = s;
            s = sum;
            sum += count;
        }
        order.resize(all - held - settled);
        for (std::size_t i = 0; i < all; ++i) {
            if (kept[i] != 0) continue;
            const Candidate& c = candidate(i);
            order[rankStart[c.rank >> 4]++] = Trial{c.at.x, c.at.y, static_cast<std::uint32_t>(i)};
        }

        // Try them against what is kept, here and in the rows above.
        // About a cell a candidate: the grid costs no more than the band.
        grid.reset(width + slack, yLow - retryReach - slack, triedTop + retryReach + spacing + slack, spacing, slack / 2,
                   std::max(1024.0, static_cast<double>(all - held + carried.size()) / kPerCell));
        for (const auto& [x, y] : carried) grid.keep(x, y);
        if (settled > 0)
            for (std::size_t i = first; i < all; ++i)
                if (kept[i] == 1) grid.keep(own[i - first].at.x, own[i - first].at.y);
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + kAhead < order.size()) grid.prefetch(order[i + kAhead].x, order[i + kAhead].y);
            const Trial& c = order[i];
            if (grid.free(c.x, c.y)) {
                grid.keep(c.x, c.y);
                kept[c.index] = 1;
                continue;
            }
            Candidate& again = candidate(c.index);
            const Group& g = *groupOfList[again.list];
            for (int j = 0; j < again.retries; ++j) {
                const auto draw = [&](int i) { return retryDraw(again.again, 3 * static_cast<std::uint64_t>(j) + i); };
                // Uniform over the disk (a square of draws, those outside
                // left out): no direction preferred.
                const double ox = (2.0 * static_cast<double>(draw(0) >> 11) * 0x1.0p-53 - 1) * retryReach;
                const double oy = (2.0 * static_cast<double>(draw(1) >> 11) * 0x1.0p-53 - 1) * retryReach;
                if (ox * ox + oy * oy >= retryReach * retryReach) continue;
                const float x = static_cast<float>(static_cast<double>(again.at.x) + ox);
                const float y = static_cast<float>(static_cast<double>(again.at.y) + oy);
                if (!(x >= 0 && y >= 0 && x < width && y < width)) continue;
                // The mask's density holds: a place whose pixel asks for
                // fewer candidates is taken in proportion.
                const std::int32_t there = g.perPixel[pixelAt(x, y, g.channel)];
                if (there < again.asked &&
                    ((draw(2) >> 32) * static_cast<std::uint64_t>(again.asked)) >> 32 >= static_cast<std::uint64_t>(there))
                    continue;
                if (!grid.free(x, y)) continue;
                grid.keep(x, y);
                kept[c.index] = 1;
                again.at.x = x;
                again.at.y = y;
                break;
            }
        }
        carried.clear();
        grid.forEachBelow(heldTop + retryReach + spacing + 2 * slack, [&](float x, float y) { carried.emplace_back(x, y); });

        objects.clear();
        for (std::size_t i = 0; i < all; ++i)
            if (kept[i] == 1) objects.push_back(SpacedObject{candidate(i).at, candidate(i).list});
    };

    // Hands a band's objects on, on the calling thread.
    const auto emit = [&](const Band& b, const std::vector<SpacedObject>& objects) {
        for (const SpacedObject& o : objects) ++result.placed[o.list];
        return band(objects, before[static_cast<std::size_t>(b.r1)]);
    };

    // A band is tried while the next is drawn and the one before is handed
    // on: trying is one thread's work, drawing and writing take the rest.
    // Each step's result is the same whatever runs beside it.
    std::array<std::vector<Candidate>, 2> drawn;
    std::array<std::vector<SpacedObject>, 2> objects;
    draw(bands[0], drawn[0], result.asked, threads);
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const auto tryThis = [&] { tryBand(bands[k], drawn[k % 2], objects[k % 2]); };
        bool going = true;
        const auto besides = [&] {
            if (k + 1 < bands.size()) draw(bands[k + 1], drawn[(k + 1) % 2], result.asked, std::max(threads - 1, 1));
            if (k > 0) going = emit(bands[k - 1], objects[(k - 1) % 2]);
        };
        runBeside(threads > 1, tryThis, besides);
        if (!going) {
            result.complete = false;
            return result;
        }
    }
    if (!emit(bands.back(), objects[(bands.size() - 1) % 2])) result.complete = false;
    return result;
}

}  // namespace velstra2
