#include "engine/place/spaced.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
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

// A candidate held back for the next band.
struct Candidate {
    Placement at;
    std::uint16_t list;
    std::uint64_t draw;  // its fourth: its list, its rank, and where it tries again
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

// The one mask and the one spacing of a run (for now, the pass places
// lists of one mask and one spacing).
const MaskView& maskOf(const SpacedRun& run) {
    if (run.masks.size() != 1) throw std::invalid_argument("a spaced run of several masks");
    for (const SpacedList& l : run.lists)
        if (l.mask != 0) throw std::invalid_argument("a spaced list of no mask of the run");
    return run.masks[0];
}

double spacingOf(const SpacedRun& run) {
    for (const SpacedList& l : run.lists)
        if (!l.spacing || !(*l.spacing > 0) || *l.spacing != *run.lists.front().spacing)
            throw std::invalid_argument("spaced lists of different spacings");
    return run.lists.empty() ? 1.0 : *run.lists.front().spacing;
}

// Candidates of the scan's rows, summed over the lists.
std::vector<std::int64_t> candidatesPerRow(const SpacedRun& run) {
    std::vector<std::int64_t> rows(static_cast<std::size_t>(scanRowCount(maskOf(run))), 0);
    for (const SpacedList& l : run.lists) {
        const std::vector<std::int64_t> counts = countObjectsPerRow(maskOf(run), l.channel, l.density);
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

std::int64_t spacedCandidates(const SpacedRun& run) {
    std::int64_t n = 0;
    for (const SpacedList& l : run.lists) n += countObjects(run.masks.at(l.mask), l.channel, l.density);
    return n;
}

SpacedRun oneSpacing(const MaskView& mask, int landmass, double spacing,
                     const std::vector<std::pair<Channel, int>>& lists, int threads) {
    SpacedRun run;
    run.masks = {mask};
    run.landmass = landmass;
    run.threads = threads;
    for (const auto& [channel, density] : lists) run.lists.push_back(SpacedList{channel, density, spacing, 0});
    return run;
}

namespace {

// The rows [r0, r1) of a band and the candidates they yield.
struct Band {
    std::int64_t r0, r1, n;
};

// Candidates are tried by the top 12 bits of their rank, ties in scan order
// (a tie within the spacing is rare).
constexpr int kRankShift = 4;
constexpr std::size_t kRankBuckets = std::size_t{1} << (16 - kRankShift);

// Bands held at once take about this much memory at most (candidates, their
// objects and what the receiver makes of them), and at least two are held.
constexpr double kHeldBytes = 32.0 * 1024 * 1024;
constexpr double kBytesPerCandidate = 160;

// A candidate to be tried: its position, its rank's bucket and where it is
// held.
struct Trial {
    float x, y;
    std::uint32_t index;
    std::uint16_t bucket;
};

// What becomes of a candidate of a band (not a character type: stores of
// these do not make the compiler read everything again).
enum class Mark : std::uint8_t { Tried, Kept, Held };

// One band from its drawing until its objects are handed on.
struct Slot {
    enum Stage { Free, Drawing, Drawn, Trying, Tried, Gathering, Gathered };
    Stage stage = Free;
    std::int64_t band = -1;
    // The band's own candidates, in scan order, a field to an array: each
    // step reads only what it needs.
    std::vector<std::pair<float, float>> at;       // positions
    std::vector<float> direction;
    std::vector<std::uint64_t> draw;               // fourth draws
    std::vector<std::uint16_t> list;               // lists, where the run has several
    std::vector<Mark> state;
    std::size_t size = 0;
    std::vector<Trial> trials;                     // own tried by rank (index: in own), by bucket, ties in scan order
    std::vector<Candidate> held;                   // own held back, in scan order
    std::vector<Trial> heldTrials;                 // the same (index: in held), by bucket, ties in scan order
    std::vector<std::pair<float, float>> lowKept;  // kept untried, low enough to be carried to the next band
    std::vector<std::uint32_t> pixelStart;         // of the band's pixels, in scan order: their first candidate
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nearEdge;  // those settled once the band is drawn,
    std::size_t nearEdgeCount = 0;                                  // with their pixel, in scan order
    std::vector<std::uint32_t> bucketStart;        // for sorting by bucket
    std::vector<Trial> scratch;                    // the same
    std::vector<std::int64_t> asked;               // candidates drawn per list
    double heldTop = 0;                            // the highest of those held back, at least the band's lower edge
    std::vector<SpacedObject> fromAbove;           // held back from the band above and kept with this one
    std::vector<SpacedObject> objects;             // what the band hands on
};

// Sorts the trials by bucket, ties in the order given (a counting sort).
void sortByBucket(std::vector<Trial>& trials, std::vector<Trial>& scratch, std::vector<std::uint32_t>& start) {
    start.assign(kRankBuckets + 1, 0);
    for (const Trial& t : trials) ++start[t.bucket + 1u];
    for (std::size_t k = 1; k <= kRankBuckets; ++k) start[k] += start[k - 1];
    scratch.resize(trials.size());
    for (const Trial& t : trials) scratch[start[t.bucket]++] = t;
    trials.swap(scratch);
}

// The pass, in four steps per band: drawing its candidates and settling
// those that nothing can come near, trying the rest, gathering its objects
// (and what the receiver prepares of them), handing them on. Drawing and
// gathering run for several bands at once on any thread; trying runs for
// one band at a time in order, handing on on the calling thread in order.
// Each step's result depends on the bands alone, not on which thread ran
// it or what ran beside it.
class SpacedPass {
public:
    SpacedPass(const SpacedRun& run, const EvenRand& start, std::vector<std::int64_t> perRow)
        : run_(run), start_(start), groups_(groupsOf(run)), perRow_(std::move(perRow)) {
        rows_ = static_cast<std::int64_t>(perRow_.size());
        before_.assign(perRow_.size() + 1, 0);
        for (std::size_t r = 0; r < perRow_.size(); ++r) before_[r + 1] = before_[r] + perRow_[r];
        mask_ = maskOf(run);
        w_ = mask_.width;
        square_ = squareSize(run.landmass, w_);
        spacing_ = spacingOf(run);
        width_ = static_cast<double>(squareCorner(w_, square_));
        slack_ = 2 * halfPrintStep(width_);  // printed against true coordinates, both ends
        retryReach_ = kRetrySpacings * spacing_;
        alone_ = spacing_ + retryReach_ + 2 * slack_;
        ramp_ = kRampSpacings * spacing_;
        groupOfList_.resize(run.lists.size());
        for (const Group& g : groups_)
            for (std::uint32_t l : g.lists) groupOfList_[l] = &g;
        makeBands();
    }

    ~SpacedPass() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : helpers_) t.join();
    }

    std::int64_t candidates() const { return before_.back(); }

    SpacedResult run(SpacedReceiver& receiver) {
        SpacedResult result;
        result.asked.assign(run_.lists.size(), 0);
        result.placed.assign(run_.lists.size(), 0);
        result.candidates = candidates();
        if (result.candidates == 0) return result;
        const int threads = platform::threadsFor(run_.threads);
        std::int64_t largest = 1;
        for (const Band& b : bands_) largest = std::max(largest, b.n);
        const double fit = std::floor(kHeldBytes / (kBytesPerCandidate * static_cast<double>(largest)));
        slots_.resize(static_cast<std::size_t>(std::clamp(fit, 2.0, 2.0 * threads + 2)));
        receiver.begin(static_cast<int>(slots_.size()));
        receiver_ = &receiver;
        const auto bands = static_cast<std::int64_t>(bands_.size());
        for (int i = 1; i < threads && i <= bands; ++i) {
            try {
                helpers_.emplace_back([this] { helperLoop(); });
            } catch (const std::system_error&) {
                break;  // fewer threads, the same objects
            }
        }

        std::unique_lock<std::mutex> lock(mutex_);
        while (nextTake_ < bands && !failed_) {
            const std::int64_t k = nextTake_;  // changed on this thread only
            Slot& s = slotOf(k);
            if (s.band == k && s.stage == Slot::Gathered) {
                lock.unlock();
                for (const SpacedObject& o : s.objects) ++result.placed[o.list];
                for (std::size_t i = 0; i < s.asked.size(); ++i) result.asked[i] += s.asked[i];
                const std::int64_t done = before_[static_cast<std::size_t>(bands_[static_cast<std::size_t>(k)].r1)];
                const bool going = receiver.take(slotNumber(k), s.objects, done);
                lock.lock();
                s.stage = Slot::Free;
                ++nextTake_;
                changed_.notify_all();
                if (!going) {
                    result.complete = false;
                    break;
                }
            } else if (!work(lock)) {
                changed_.wait(lock);
            }
        }
        stop_ = true;
        changed_.notify_all();
        lock.unlock();
        for (auto& t : helpers_) t.join();
        helpers_.clear();
        if (failed_) std::rethrow_exception(failed_);
        return result;
    }

private:
    void makeBands() {
        for (std::int64_t r0 = 0; r0 < rows_;) {
            std::int64_t r1 = r0, n = 0;
            while (r1 < rows_) {
                const std::int64_t next = perRow_[static_cast<std::size_t>(r1)];
                const double height = static_cast<double>(r1 - r0) * square_;
                if (n > 0 &&
                    (n + next > kMaxBandCandidates || (height >= kBandSpacings * spacing_ && n >= kMinBandCandidates)))
                    break;
                n += next;
                ++r1;
            }
            bands_.push_back(Band{r0, r1, n});
            r0 = r1;
        }
    }

    int slotNumber(std::int64_t band) const { return static_cast<int>(band % static_cast<std::int64_t>(slots_.size())); }
    Slot& slotOf(std::int64_t band) { return slots_[static_cast<std::size_t>(slotNumber(band))]; }

    void helperLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_)
            if (!work(lock)) changed_.wait(lock);
    }

    // Runs one step that is ready, if any: trying first (one band at a
    // time, the others wait for it), then gathering, then drawing ahead.
    // Called and returns with the lock held.
    bool work(std::unique_lock<std::mutex>& lock) {
        if (stop_) return false;
        const auto bands = static_cast<std::int64_t>(bands_.size());
        const auto step = [&](Slot& s, Slot::Stage during, Slot::Stage after, auto&& job) {
            s.stage = during;
            lock.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            s.stage = after;
            if (failure && !failed_) {
                failed_ = failure;
                stop_ = true;
            }
            changed_.notify_all();
            return true;
        };
        if (nextTry_ < bands) {
            // While a band is tried its stage says so: no other thread takes it.
            Slot& s = slotOf(nextTry_);
            if (s.band == nextTry_ && s.stage == Slot::Drawn) {
                const Band& b = bands_[static_cast<std::size_t>(nextTry_)];
                step(s, Slot::Trying, Slot::Tried, [&] { tryBand(b, s); });
                ++nextTry_;
                return true;
            }
        }
        for (std::int64_t k = nextTake_; k < nextTry_; ++k) {
            Slot& s = slotOf(k);
            if (s.band == k && s.stage == Slot::Tried)
                return step(s, Slot::Gathering, Slot::Gathered, [&] { gather(k, s); });
        }
        if (nextDraw_ < bands && nextDraw_ < nextTake_ + static_cast<std::int64_t>(slots_.size())) {
            const std::int64_t k = nextDraw_++;
            Slot& s = slotOf(k);
            s.band = k;
            const Band& b = bands_[static_cast<std::size_t>(k)];
            return step(s, Slot::Drawing, Slot::Drawn, [&] { draw(b, s); });
        }
        return false;
    }

    // Draws the candidates of a band, as the even scatter draws its
    // objects; marks those held back for the next band and those kept
    // untried, and puts the rest in the order they are tried.
    void draw(const Band& b, Slot& s) const {
        const std::int64_t r0 = b.r0, r1 = b.r1, n = b.n, w = w_;
        const bool lists = run_.lists.size() > 1;
        s.size = static_cast<std::size_t>(n);
        s.at.resize(s.size);
        s.direction.resize(s.size);
        s.draw.resize(s.size);
        s.list.resize(lists ? s.size : 0);
        s.state.resize(s.size);
        s.asked.assign(run_.lists.size(), 0);
        const std::int64_t bandRows = r1 - r0;
        const bool settle = alone_ < 0.99 * static_cast<double>(square_) && bandRows * w <= 8 * n;
        if (settle) s.pixelStart.resize(static_cast<std::size_t>(bandRows * w + 1));
        // Those in the strip above the band's lower edge are held back, to
        // be tried with the next band, when their rank is past their height
        // in the strip.
        const double yLow = squareCorner(w - r1, square_), yHigh = squareCorner(w - r0, square_);
        const bool last = r1 == rows_;
        const double ramp = ramp_;
        double heldTop = yLow;
        // A candidate whose disk lies within its square is settled as soon
        // as its pixel is drawn: only the pixel's own can come near it.
        // The others are settled once the band is drawn.
        const double top = yHigh - alone_ - retryReach_, alone = alone_, alone2 = alone * alone;
        constexpr int kInPixel = 16;  // candidates of a pixel settled at once, at most
        float pixelX[kInPixel], pixelY[kInPixel];
        if (settle && s.nearEdge.size() < s.size) s.nearEdge.resize(s.size);  // only grows: filled below
        auto* nearEdge = s.nearEdge.data();
        EvenRand r = start_;
        r.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(before_[static_cast<std::size_t>(r0)]));
        std::pair<float, float>* const first = s.at.data();
        std::pair<float, float>* out = first;
        float* direction = s.direction.data();
        std::uint64_t* fourth = s.draw.data();
        std::uint16_t* listOut = s.list.data();
        Mark* state = s.state.data();
        std::uint32_t* startOf = s.pixelStart.data();
        std::int64_t* asked = s.asked.data();
        for (std::int64_t row = r0; row < r1; ++row) {
            if (perRow_[static_cast<std::size_t>(row)] == 0) {
                if (settle) startOf = std::fill_n(startOf, w, static_cast<std::uint32_t>(out - first));
                continue;
            }
            const std::int64_t k = w - 1 - row;
            const std::uint8_t* px = mask_.rgb + kBytesPerPixel * w * row;
            const bool mayHold = !last && static_cast<double>(squareCorner(k, square_)) - yLow < ramp;
            for (std::int64_t c = 0; c < w; ++c, px += kBytesPerPixel) {
                std::pair<float, float>* const pixelFirst = out;
                if (settle) *startOf++ = static_cast<std::uint32_t>(out - first);
                Square sq{};
                bool any = false;
                for (const Group& g : groups_) {
                    const int count = g.perPixel[px[static_cast<int>(g.channel)]];
                    if (count == 0) continue;
                    if (!any) {
                        sq = squareOf(c, k, square_);
                        any = true;
                    }
                    for (int i = 0; i < count; ++i) {
                        const std::uint64_t a = r.next(), bb = r.next(), d = r.next(), t = r.next();
                        const Placement p = placeEvenly(a, bb, d, sq);
                        const std::uint32_t list = listOf(g, t);
                        const auto rank = static_cast<std::uint16_t>(t >> 48);
                        ++asked[list];
                        *out++ = {p.x, p.y};
                        *direction++ = p.direction;
                        *fourth++ = t;
                        if (lists) *listOut++ = static_cast<std::uint16_t>(list);
                        const double above = static_cast<double>(p.y) - yLow;
                        const bool held = mayHold && above < ramp && static_cast<double>(rank) >= above / ramp * 65536.0;
                        *state++ = held ? Mark::Held : Mark::Tried;
                        if (held) heldTop = std::max(heldTop, static_cast<double>(p.y));
                        const auto inPixel = out - pixelFirst - 1;
                        if (inPixel < kInPixel) {
                            pixelX[inPixel] = p.x;
                            pixelY[inPixel] = p.y;
                        }
                    }
                }
                const auto m = out - pixelFirst;
                if (!settle || m == 0) continue;
                const auto firstIndex = static_cast<std::uint32_t>(pixelFirst - first);
                Mark* const marks = state - m;
                for (int i = 0; i < m; ++i) {
                    if (marks[i] != Mark::Tried) continue;
                    const auto pixel = static_cast<std::uint32_t>((row - r0) * w + c);
                    if (m > kInPixel) {
                        *nearEdge++ = {firstIndex + static_cast<std::uint32_t>(i), pixel};
                        continue;
                    }
                    // Without branches on where it lies: which way that goes
                    // cannot be foreseen.
                    const double x = pixelX[i], y = pixelY[i];
                    const bool below = y < top;
                    const bool inside = below & (y + alone < sq.y1) & (y - alone >= sq.y0) & (x - alone >= sq.x0) &
                                        (x + alone < sq.x1);
                    bool lonely = inside;
                    for (int j = 0; j < m; ++j) {
                        const double dx = pixelX[j] - x, dy = pixelY[j] - y;
                        lonely = lonely & ((j == i) | (dx * dx + dy * dy >= alone2));
                    }
                    marks[i] = lonely ? Mark::Kept : Mark::Tried;
                    *nearEdge = {firstIndex + static_cast<std::uint32_t>(i), pixel};
                    nearEdge += below & !inside;
                }
            }
        }
        if (settle) *startOf = static_cast<std::uint32_t>(out - first);
        s.nearEdgeCount = settle ? static_cast<std::size_t>(nearEdge - s.nearEdge.data()) : 0;
        s.heldTop = heldTop;
        if (settle) settleNearEdge(b, s, top);

        // The rest in the order they are tried, those held back, and those
        // kept untried that the next band's tries can reach.
        s.trials.clear();
        s.held.clear();
        s.heldTrials.clear();
        s.lowKept.clear();
        for (std::size_t i = 0; i < s.size; ++i) {
            const Mark m = s.state[i];
            if (m == Mark::Kept) continue;
            const auto [x, y] = s.at[i];
            const auto bucket = static_cast<std::uint16_t>(s.draw[i] >> (48 + kRankShift));
            if (m == Mark::Tried) {
                s.trials.push_back(Trial{x, y, static_cast<std::uint32_t>(i), bucket});
            } else {
                s.heldTrials.push_back(Trial{x, y, static_cast<std::uint32_t>(s.held.size()), bucket});
                s.held.push_back(Candidate{Placement{x, y, s.direction[i]}, listAt(s, i), s.draw[i]});
            }
        }
        sortByBucket(s.trials, s.scratch, s.bucketStart);
        sortByBucket(s.heldTrials, s.scratch, s.bucketStart);
        // Only the lowest rows can hold those.
        const double carriedBelow = carriedLine(s.heldTop);
        std::int64_t low = r1;
        while (low > r0 && static_cast<double>(squareCorner(w - low, square_)) < carriedBelow) --low;
        for (auto i = static_cast<std::size_t>(before_[static_cast<std::size_t>(low)] - before_[static_cast<std::size_t>(r0)]);
             i < s.size; ++i)
            if (s.state[i] == Mark::Kept && s.at[i].second < carriedBelow) s.lowKept.push_back(s.at[i]);
    }

    // A candidate with no other of the band within `alone` (the spacing,
    // the reach of another's tries again, and what printing moves) and
    // below `top` (where those tried before may have left objects) is kept
    // where it lies, whatever the order: nothing can come near it, and it
    // comes near nothing, so those tried need not even look it up. Only
    // the rest is tried by rank, which leaves the result as it is and spares
    // most look-ups in random order where the spacing leaves out few
    // candidates. Those near their square's edge are settled here, through
    // the pixels the disk around each reaches.
    void settleNearEdge(const Band& b, Slot& s, double top) const {
        const std::int64_t w = w_, bandRows = b.r1 - b.r0;
        const double alone = alone_, alone2 = alone * alone;
        const std::uint32_t* start = s.pixelStart.data();
        const std::pair<float, float>* at = s.at.data();
        std::int64_t rr = 0;  // the band's row of the pixel: they come in scan order
        for (std::size_t e = 0; e < s.nearEdgeCount; ++e) {
            const auto [i, pixel] = s.nearEdge[e];
            const double x = at[i].first, y = at[i].second;
            if (y >= top) continue;
            while (pixel >= (rr + 1) * w) ++rr;
            const std::int64_t cc = pixel - rr * w, rowNumber = w - 1 - rr - b.r0;
            const std::int64_t ra = std::max<std::int64_t>(rr - (y + alone >= squareCorner(rowNumber + 1, square_)), 0);
            const std::int64_t rb =
                std::min<std::int64_t>(rr + (y - alone < squareCorner(rowNumber, square_)), bandRows - 1);
            const std::int64_t ca = std::max<std::int64_t>(cc - (x - alone < squareCorner(cc, square_)), 0);
            const std::int64_t cb = std::min<std::int64_t>(cc + (x + alone >= squareCorner(cc + 1, square_)), w - 1);
            bool lonely = true;
            for (std::int64_t qr = ra; lonely && qr <= rb; ++qr) {
                for (std::int64_t qc = ca; lonely && qc <= cb; ++qc) {
                    const std::size_t q = static_cast<std::size_t>(qr * w + qc);
                    for (std::uint32_t j = start[q]; j < start[q + 1]; ++j) {
                        const double dx = at[j].first - x, dy = at[j].second - y;
                        if (j != i && dx * dx + dy * dy < alone2) {
                            lonely = false;
                            break;
                        }
                    }
                }
            }
            if (lonely) s.state[i] = Mark::Kept;
        }
    }

    // Kept objects below this line may have a neighbour among the next
    // band's tries: those held back lie at heldTop or below, and their tries
    // within retryReach of them.
    double carriedLine(double heldTop) const { return heldTop + retryReach_ + spacing_ + 2 * slack_; }

    // Tries a band's candidates (after those held back from the band
    // above) against what is kept, in the order of their ranks. Runs for
    // one band at a time, in order.
    void tryBand(const Band& b, Slot& s) {
        const double yHigh = squareCorner(w_ - b.r0, square_), yLow = squareCorner(w_ - b.r1, square_);
        previous_.swap(heldBack_);
        previousTrials_.swap(heldBackTrials_);
        heldBack_.assign(s.held.begin(), s.held.end());
        heldBackTrials_.assign(s.heldTrials.begin(), s.heldTrials.end());
        const double triedTop = std::max(yHigh, heldTop_);  // the highest of those tried
        heldTop_ = s.heldTop;
        const std::size_t first = previous_.size();

        // Those from above first within a bucket: they come first in the
        // order of the candidates tried.
        order_.resize(previousTrials_.size() + s.trials.size());
        std::size_t p = 0, q = 0, o = 0;
        const auto own = [&](std::size_t j) {
            Trial t = s.trials[j];
            t.index += static_cast<std::uint32_t>(first);
            return t;
        };
        while (p < previousTrials_.size() && q < s.trials.size())
            order_[o++] = previousTrials_[p].bucket <= s.trials[q].bucket ? previousTrials_[p++] : own(q++);
        while (p < previousTrials_.size()) order_[o++] = previousTrials_[p++];
        while (q < s.trials.size()) order_[o++] = own(q++);
        previousKept_.assign(first, 0);

        // About a cell a candidate: the grid costs no more than the band.
        grid_.reset(width_ + slack_, yLow - retryReach_ - slack_, triedTop + retryReach_ + spacing_ + slack_, spacing_,
                    slack_ / 2, std::max(1024.0, static_cast<double>(order_.size() + carried_.size()) / kPerCell));
        for (const auto& [x, y] : carried_) grid_.keep(x, y);
        const auto keep = [&](std::uint32_t i) {
            if (i < first)
                previousKept_[i] = 1;
            else
                s.state[i - first] = Mark::Kept;
        };
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            if (i + kAhead < order_.size()) grid_.prefetch(order_[i + kAhead].x, order_[i + kAhead].y);
            const Trial& c = order_[i];
            if (grid_.free(c.x, c.y)) {
                grid_.keep(c.x, c.y);
                keep(c.index);
                continue;
            }
            const bool above = c.index < first;
            const std::size_t own = c.index - first;
            const std::uint16_t list = above ? previous_[c.index].list : listAt(s, own);
            const std::uint64_t seed = above ? previous_[c.index].draw : s.draw[own];
            const Group& g = *groupOfList_[list];
            const std::uint8_t* px = pixelOf(c.x, c.y);  // its own: it lies in its square
            const std::int32_t asked = g.perPixel[px[static_cast<int>(g.channel)]];
            const int retries = retriesIn(px);
            for (int j = 0; j < retries; ++j) {
                const auto draw = [&](int i) { return retryDraw(seed, 3 * static_cast<std::uint64_t>(j) + i); };
                // Uniform over the disk (a square of draws, those outside
                // left out): no direction preferred.
                const double ox = (2.0 * static_cast<double>(draw(0) >> 11) * 0x1.0p-53 - 1) * retryReach_;
                const double oy = (2.0 * static_cast<double>(draw(1) >> 11) * 0x1.0p-53 - 1) * retryReach_;
                if (ox * ox + oy * oy >= retryReach_ * retryReach_) continue;
                const float x = static_cast<float>(static_cast<double>(c.x) + ox);
                const float y = static_cast<float>(static_cast<double>(c.y) + oy);
                if (!(x >= 0 && y >= 0 && x < width_ && y < width_)) continue;
                // The mask's density holds: a place whose pixel asks for
                // fewer candidates is taken in proportion.
                const std::int32_t there = g.perPixel[pixelOf(x, y)[static_cast<int>(g.channel)]];
                if (there < asked &&
                    ((draw(2) >> 32) * static_cast<std::uint64_t>(asked)) >> 32 >= static_cast<std::uint64_t>(there))
                    continue;
                if (!grid_.free(x, y)) continue;
                grid_.keep(x, y);
                keep(c.index);
                if (above)
                    previous_[c.index].at = Placement{x, y, previous_[c.index].at.direction};
                else
                    s.at[own] = {x, y};
                break;
            }
        }
        carried_.clear();
        grid_.forEachBelow(carriedLine(heldTop_), [&](float x, float y) { carried_.emplace_back(x, y); });
        carried_.insert(carried_.end(), s.lowKept.begin(), s.lowKept.end());
        s.fromAbove.clear();
        for (std::size_t i = 0; i < first; ++i)
            if (previousKept_[i]) s.fromAbove.push_back(SpacedObject{previous_[i].at, previous_[i].list});
    }

    // The objects a band hands on: those held back from the band above and
    // kept with it, then its own kept, each in scan order.
    void gather(std::int64_t band, Slot& s) const {
        s.objects.resize(s.fromAbove.size() + s.size);
        SpacedObject* out = std::copy(s.fromAbove.begin(), s.fromAbove.end(), s.objects.data());
        for (std::size_t i = 0; i < s.size; ++i)
            if (s.state[i] == Mark::Kept)
                *out++ = SpacedObject{Placement{s.at[i].first, s.at[i].second, s.direction[i]}, listAt(s, i)};
        s.objects.resize(static_cast<std::size_t>(out - s.objects.data()));
        receiver_->prepare(slotNumber(band), s.objects);
    }

    // How many times at most a candidate of the pixel tries again: fewer
    // where its square asks for many candidates a spacing squared.
    int retriesIn(const std::uint8_t* px) const {
        int inPixel = 0;
        for (const Group& g : groups_) inPixel += g.perPixel[px[static_cast<int>(g.channel)]];
        const double perSpacing = inPixel * spacing_ * spacing_ / (static_cast<double>(square_) * square_);
        return static_cast<int>(
            std::clamp(std::ceil(kTriesPerSpacing / std::max(perSpacing, 1e-9)) - 1, 0.0, double{kRetries}));
    }

    // The list of a band's own candidate i.
    static std::uint16_t listAt(const Slot& s, std::size_t i) { return s.list.empty() ? 0 : s.list[i]; }

    // The pixel whose square holds (x, y).
    const std::uint8_t* pixelOf(float x, float y) const {
        const auto cell = [&](float v) {
            std::int64_t i = std::clamp<std::int64_t>(static_cast<std::int64_t>(v / square_), 0, w_ - 1);
            while (i > 0 && squareCorner(i, square_) > v) --i;
            while (i + 1 < w_ && squareCorner(i + 1, square_) <= v) ++i;
            return i;
        };
        const std::int64_t column = cell(x), rowNumber = cell(y);
        return mask_.rgb + kBytesPerPixel * (w_ * (w_ - 1 - rowNumber) + column);
    }

    const SpacedRun& run_;
    MaskView mask_;
    const EvenRand start_;
    const std::vector<Group> groups_;
    std::vector<const Group*> groupOfList_;
    const std::vector<std::int64_t> perRow_;
    std::vector<std::int64_t> before_;  // candidates of the rows before each row; last: all
    std::int64_t rows_ = 0, w_ = 1;
    float square_ = 1;
    double spacing_ = 1, width_ = 1, slack_ = 0, retryReach_ = 1, alone_ = 1, ramp_ = 1;
    std::vector<Band> bands_;

    // Of the trying, one band at a time.
    std::vector<Candidate> previous_, heldBack_;
    double heldTop_ = 0;  // the highest of the candidates held back
    std::vector<Trial> previousTrials_, heldBackTrials_;
    std::vector<std::uint8_t> previousKept_;
    std::vector<Trial> order_;
    SpacingGrid grid_;
    std::vector<std::pair<float, float>> carried_;  // kept points of the rows above that can still have a neighbour

    // Shared by the threads, under mutex_.
    std::vector<Slot> slots_;
    SpacedReceiver* receiver_ = nullptr;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t nextDraw_ = 0, nextTry_ = 0, nextTake_ = 0;
    bool stop_ = false;
    std::exception_ptr failed_;
};

// A receiver that hands each band's objects to a function.
class BandFunction : public SpacedReceiver {
public:
    explicit BandFunction(const SpacedBand& band) : band_(band) {}
    bool take(int, const std::vector<SpacedObject>& objects, std::int64_t candidatesDone) override {
        return band_(objects, candidatesDone);
    }

private:
    const SpacedBand& band_;
};

}  // namespace

SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, SpacedReceiver& receiver) {
    SpacedPass pass(run, rand, candidatesPerRow(run));
    rand.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(pass.candidates()));
    return pass.run(receiver);
}

SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, const SpacedBand& band) {
    BandFunction receiver(band);
    return placeSpaced(run, rand, receiver);
}

}  // namespace velstra2
