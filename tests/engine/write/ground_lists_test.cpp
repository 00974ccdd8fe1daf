// Lists over a heightmap: a list with ground limits is the list without
// them with the lines whose ground is outside the limits left out, in the
// same order, byte for byte, whatever the threads and the windows of rows;
// the spaced pass keeps its objects on ground within their limits.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/placing.h"
#include "engine/place/spaced.h"
#include "engine/write/lists_pass.h"
#include "engine/write/run_job.h"

#include "heights.h"
#include "collect_sink.h"
#include "list_lines.h"
#include "../place/spaced_points.h"

using namespace velstra2;
using velstra2::test::Collect;
using velstra2::test::linesOf;
using velstra2::test::GridHeights;
using velstra2::test::LongWayGround;
using velstra2::test::sampled;

namespace {

// Fills a w by w picture of three bytes a pixel. One draw in three (a multiple of 3) gives a zero
// byte, and otherwise a second draw gives its low eight bits, so empty spots lie among dense ones.
// The standard fixes the output of mt19937, so a seed gives the same mask everywhere.
std::vector<std::uint8_t> noise(int w, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(gen() % 3 == 0 ? 0 : gen());
    return rgb;
}

// A valley with a lake, a ridge and steep flanks on L metres.
double terrain(double x, double y, double landmass) {
    const double u = x / landmass, v = y / landmass;
    // At the middle of the south edge (u = 0.5, v = 0) this is about 0 + 0 + 28 - 60 = -32, and at
    // the corner u = 0, v = 0 it is 300 + 0 + 40 - 60 = 280, so heights fall on both sides of the
    // altitude limits used below.
    return 300 * std::pow(std::abs(u - 0.5) * 2, 1.5) + 120 * std::sin(7 * v) * u + 40 * std::cos(11 * u + 3 * v) - 60;
}

// A square heightmap of n samples a side over `landmass` metres. `z` is filled in last by the
// tests, since sampling it takes the other three.
struct Ground_ {
    std::int64_t n;
    double landmass;
    bool points;
    std::vector<double> z;
};

// Whether the long way finds (x, y) within the rules' limits; `sure` is
// false where the position lies so near a limit or a sample boundary that
// rounding may take it either way.
struct Verdict {
    bool within, sure;
};

// Decides from the long way's own height, slope and aspect, independent of the lists pass. Every
// limit that is set has to hold, and ends count as within. `sure` starts true and can only be
// cleared, so one doubtful limit makes the whole verdict doubtful and the callers skip that
// object.
Verdict judge(const LongWayGround& g, const GroundLimits& limits, double x, double y) {
    constexpr double eps = 1e-6;
    bool sure = true;
    const double step = g.step();
    // The position in steps of the samples, with t counted down from the north edge while y grows
    // northwards. The nearest sample changes half-way between points, but on whole steps for
    // cells: with points, u = 3.5 gives 3.5 - 3 - 0.5 = 0 and is doubtful.
    const double u = x / step, t = (g.landmass - y) / step, edge = g.points ? 0.5 : 0.0;
    if (std::abs(u - std::floor(u) - edge) < eps || std::abs(t - std::floor(t) - edge) < eps) sure = false;
    // `scale` widens the tolerance to suit the unit: 0.001 m for altitude, 0.0001 degrees for
    // slope. An infinite end is infinitely far from any height, so an open range has no doubtful
    // end there.
    const auto inRange = [&](double v, const Range& r, double scale) {
        if (std::abs(v - r.low) < eps * scale || std::abs(v - r.high) < eps * scale) sure = false;
        return v >= r.low && v <= r.high;
    };
    bool within = true;
    if (limits.altitude) within = within && inRange(g.height(x, y), *limits.altitude, 1000);
    if (limits.slope) within = within && inRange(g.slopeDegrees(x, y), *limits.slope, 100);
    if (limits.aspect) {
        const double a = g.aspectDegrees(x, y);
        const double from = limits.aspect->low, to = limits.aspect->high;
        // The aspect range runs from `low` upwards to `high`, through 360 where high is not above
        // low. For 300 to 60 the turn is 60 - 300 + 360 = 120: an aspect of 10 lies 70 along and
        // is within, one of 200 lies 260 along and is not. The 720 keeps fmod's argument positive,
        // as its result takes the sign of the dividend.
        const double turn = to > from ? to - from : to - from + 360;
        const double along = std::fmod(a - from + 720, 360);
        // On almost flat ground the least rounding swings the aspect right round, so no verdict
        // there is relied on.
        if (std::abs(along) < 1e-6 || std::abs(along - turn) < 1e-6 || g.slopeDegrees(x, y) < 1e-6) sure = false;
        within = within && along <= turn;
    }
    return Verdict{within, sure};
}

// What one run wrote and what the pass reported of it. No member depends on Rand; it keeps the
// runs of different generators apart as types.
template <class Rand>
struct ListsRun {
    std::string bytes;
    ListsPassResult result;
};

// One list of a mask over a ground, through the lists pass: windows of
// `maskRows` rows (0: the whole mask held) and the heights' own.
template <class Rand>
ListsRun<Rand> runList(const std::vector<std::uint8_t>& rgb, int w, int landmass, int density, const Ground_& g,
                       const LayerRules& rules, std::int64_t maskRows, int threads) {
    const MaskView mask{rgb.data(), w, w};
    const std::vector<std::int64_t> perRow = countObjectsPerRow(mask, Channel::Green, density);
    RasterRowReader reader(mask);
    // The reader is declared before the rows that may read through it, so it outlives them.
    auto rows = maskRows > 0 ? std::make_unique<MaskRows>(reader, w, maskRows) : std::make_unique<MaskRows>(mask);
    const float square = squareSize(landmass, w);
    const GroundGrid grid{g.n, g.points ? HeightGrid::Points : HeightGrid::Cells, static_cast<double>(landmass)};
    GridHeights heights(g.n, g.z);
    // The window of heights is sized from the mask's window, so the mask rows have to be made
    // first.
    MaskRows heightRows(heights, g.n, heightRowsFor(grid, rows->capacity(), square));
    const Acceptance accept(rules, 42, 0);
    Collect sink;
    ListsPass pass;
    pass.masks.push_back(PassMask{rows.get(), square, &heightRows});
    pass.ground = grid;
    pass.threads = threads;
    // The list holds pointers to the counts, the sink and the acceptance, all locals here, which
    // have to stay alive until placeLists returns.
    PassList l{0, Channel::Green, density, "t", &perRow, &sink};
    l.accept = &accept;
    pass.lists.push_back(l);
    ListsRun<Rand> out;
    // A new generator with the same seed for each run: without it the runs would place different
    // objects and their bytes could not be compared. The caller replays the positions with this
    // same seed.
    out.result = placeLists(pass, Rand(42));
    out.bytes = std::move(sink.bytes);
    return out;
}

// Cases 0 to 2 set one limit each, so a failure points at its kind; the aspect of case 2 wraps
// through north. Any other k sets all three together, with an altitude open at the top and an
// aspect range that does not wrap.
GroundLimits limitsOf(int k) {
    GroundLimits l;
    const double inf = std::numeric_limits<double>::infinity();
    switch (k) {
        case 0: l.altitude = Range{-20, 150}; break;
        case 1: l.slope = Range{5, 30}; break;
        case 2: l.aspect = Range{300, 60}; break;
        default:
            l.altitude = Range{0, inf};
            l.slope = Range{0, 25};
            l.aspect = Range{90, 270};
    }
    return l;
}

// Writes each list once without limits, replays its draws to learn where each line's object
// stands, then writes it again under each set of limits. The kept lines are matched against the
// full list and each match is compared with judge's verdict. The limited run is then the reference
// for runs with small windows and other thread counts.
template <class Rand>
void expectTheLinesWithinTheLimitsLeftInOrder() {
    struct MaskCase {
        int w, landmass, density;
        unsigned seed;
    };
    // The first mask has pixels of a whole 10 m, the second of 600 / 37, about 16.2 m, so pixel
    // edges do not fall on round positions.
    const MaskCase masks[] = {{48, 480, 4, 1}, {37, 600, 9, 2}};
    int unsure = 0, checked = 0;
    for (const MaskCase& mc : masks) {
        const auto rgb = noise(mc.w, mc.seed);
        for (const bool points : {true, false}) {
            const std::int64_t n = points ? 33 : 40;
            Ground_ g{n, static_cast<double>(mc.landmass), points, {}};
            g.z = sampled(n, g.landmass, points, [&](double x, double y) { return terrain(x, y, g.landmass); });
            const LongWayGround longWay{n, g.landmass, points, g.z};
            const ListsRun<Rand> full = runList<Rand>(rgb, mc.w, mc.landmass, mc.density, g, LayerRules{}, 0, 1);
            // The unfiltered list's objects where they were placed.
            std::vector<Placement> at;
            // Seeded as in runList, so at[i] is the position behind line i of the full list,
            // before it was turned into text.
            Rand rand(42);
            forEachObject(MaskView{rgb.data(), mc.w, mc.w}, Channel::Green, mc.density, squareSize(mc.landmass, mc.w),
                          rand, [&](const Placement& o) { at.push_back(o); });
            const std::vector<std::string> all = linesOf(full.bytes);
            ASSERT_EQ(all.size(), at.size());
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE("mask " + std::to_string(mc.w) + (points ? " points" : " cells") + " limits " +
                             std::to_string(k));
                LayerRules rules;
                rules.ground = limitsOf(k);
                const ListsRun<Rand> kept = runList<Rand>(rgb, mc.w, mc.landmass, mc.density, g, rules, 0, 2);
                const std::vector<std::string> left = linesOf(kept.bytes);
                // The kept lines, in order, are the lines of the objects
                // within the limits.
                std::size_t j = 0;
                // Walks both lists at once: j moves on when the next kept line is met. With A B C
                // D in full and A C kept, the matches are yes, no, yes, no and j ends at 2. A line
                // that is foreign or out of order is not met, so j stops short of the end and the
                // check after the loop fails.
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const bool isKept = j < left.size() && left[j] == all[i];
                    if (isKept) ++j;
                    const Verdict v = judge(longWay, rules.ground, at[i].x, at[i].y);
                    // Skipped only after j has moved on, so a doubtful object that was kept does
                    // not throw the following lines out of step.
                    if (!v.sure) {
                        ++unsure;
                        continue;
                    }
                    ++checked;
                    ASSERT_EQ(isKept, v.within) << "object " << i << " at " << at[i].x << ", " << at[i].y;
                }
                ASSERT_EQ(j, left.size()) << "kept lines that are not the list's, or out of its order";
                // Limits that kept everything or nothing would make the comparison above prove
                // little.
                EXPECT_GT(left.size(), 0u);
                EXPECT_LT(left.size(), all.size());
                // The counts: what was drawn, what each cause left out, what was written.
                const ListsPassResult& r = kept.result;
                // Objects are drawn before the limits are applied, so the drawn count is that of
                // the unlimited list. With no other rule set, every object left out is left out by
                // its ground.
                EXPECT_EQ(r.drawn[0], static_cast<std::int64_t>(all.size()));
                EXPECT_EQ(r.written[0], static_cast<std::int64_t>(left.size()));
                EXPECT_EQ(r.written[0] + r.leftOut[0].total(), r.drawn[0]);
                EXPECT_EQ(r.leftOut[0].total(), r.leftOut[0].ground());
                // A few rows held at a time, on other threads: the same bytes.
                for (const auto& [rowsHeld, threads] : {std::pair{2, 1}, {3, 3}, {5, 2}})
                    EXPECT_EQ(runList<Rand>(rgb, mc.w, mc.landmass, mc.density, g, rules, rowsHeld, threads).bytes,
                              kept.bytes);
            }
        }
    }
    // Bounds the skipped verdicts over all cases together: with 20000 checked, fewer than 25 may
    // be doubtful. Otherwise the test could pass by judging hardly anything.
    EXPECT_LT(unsure, checked / 1000 + 5);
}

}  // namespace

TEST(GroundLists, ClassicListsKeepTheLinesWithinTheLimitsInTheirOrder) {
    expectTheLinesWithinTheLimitsLeftInOrder<CrtRand>();
}

TEST(GroundLists, EvenListsKeepTheLinesWithinTheLimitsInTheirOrder) {
    expectTheLinesWithinTheLimitsLeftInOrder<EvenRand>();
}

// Places three layers in one run, on one thread and on three, and checks each object's ground by
// the long way, the distances between the spaced layers, and that the counts add up.
TEST(GroundLists, SpacedObjectsStandWithinTheirLimitsAndKeepTheirSpacing) {
    const int w = 64, landmass = 512;
    const auto rgb = noise(w, 3);
    for (const bool points : {true, false}) {
        const std::int64_t n = points ? 65 : 50;
        Ground_ g{n, static_cast<double>(landmass), points, {}};
        g.z = sampled(n, g.landmass, points, [&](double x, double y) { return terrain(x, y, g.landmass); });
        const LongWayGround longWay{n, g.landmass, points, g.z};
        const GroundGrid grid{n, points ? HeightGrid::Points : HeightGrid::Cells, g.landmass};
        // Two layers of their own spacings and limits, and one not spaced.
        LayerRules trees = spacedBy(6.0), rocks = spacedBy(2.0), grass;
        // The slopes of trees and rocks overlap from 15 to 20 degrees, so both may stand on the
        // same ground and their mutual spacing matters.
        trees.ground.slope = Range{0, 20};
        trees.ground.altitude = Range{-30, 120};
        rocks.ground.slope = Range{15, 90};
        grass.ground.aspect = Range{270, 90};
        std::vector<std::string> runs;
        for (const int threads : {1, 3}) {
            // readRow takes no row number, so a reader only goes forward; each run needs a new one
            // and a new window over it.
            GridHeights heights(n, g.z);
            SpacedRun run;
            run.masks = {MaskView{rgb.data(), w, w}};
            run.landmass = landmass;
            run.threads = threads;
            run.lists = {SpacedList{Channel::Red, 3, trees, 0}, SpacedList{Channel::Green, 20, rocks, 0},
                         SpacedList{Channel::Blue, 10, grass, 0}};
            run.ground = grid;
            run.keySeed = 9;
            // The number of rows to hold is worked out from the run, so its masks, lists and
            // ground are set before this line and its heights after.
            MaskRows heightRows(heights, n, std::max<std::int64_t>(spacedHeightRowsHeld(run), 2));
            run.heights = &heightRows;
            const velstra2::test::Placed p = velstra2::test::place(run, 9);
            std::string said;
            // to_string writes six decimals, so the runs are compared to a millionth of a metre,
            // in the order the objects came out.
            for (const SpacedObject& o : p.objects)
                said += std::to_string(o.at.x) + " " + std::to_string(o.at.y) + " " + std::to_string(o.list) + "\n";
            runs.push_back(said);
            int unsure = 0;
            for (const SpacedObject& o : p.objects) {
                const GroundLimits& limits = run.lists[o.list].rules.ground;
                const Verdict v = judge(longWay, limits, o.at.x, o.at.y);
                if (!v.sure) {
                    ++unsure;
                    continue;
                }
                ASSERT_TRUE(v.within) << "list " << o.list << " at " << o.at.x << ", " << o.at.y;
            }
            EXPECT_LT(unsure, 10);
            // The spaced layers keep their distances (looked for in cells as
            // wide as the widest distance).
            const double cell = 6;
            // 512 / 6 is 85.3, so there are 86 cells a side. A position on the far edge falls in
            // cell 85, the last, and cellOf clamps anything beyond to it.
            const auto cells = static_cast<std::int64_t>(landmass / cell) + 1;
            std::vector<std::vector<std::size_t>> in(static_cast<std::size_t>(cells * cells));
            const auto cellOf = [&](double v) { return std::min<std::int64_t>(static_cast<std::int64_t>(v / cell), cells - 1); };
            for (std::size_t i = 0; i < p.points.size(); ++i)
                if (run.lists[p.points[i].list].rules.spacing)
                    in[static_cast<std::size_t>(cellOf(p.points[i].y) * cells + cellOf(p.points[i].x))].push_back(i);
            for (std::size_t i = 0; i < p.points.size(); ++i) {
                const auto si = run.lists[p.points[i].list].rules.spacing;
                if (!si) continue;
                const std::int64_t cx = cellOf(p.points[i].x), cy = cellOf(p.points[i].y);
                // Two trees need the most room, (6 + 6) / 2 = 6 m, which is one cell, so any pair
                // standing too close lies in the same or in touching cells.
                for (std::int64_t yy = std::max<std::int64_t>(cy - 1, 0); yy <= std::min(cy + 1, cells - 1); ++yy)
                    for (std::int64_t xx = std::max<std::int64_t>(cx - 1, 0); xx <= std::min(cx + 1, cells - 1); ++xx)
                        for (const std::size_t j : in[static_cast<std::size_t>(yy * cells + xx)]) {
                            // Looks at each pair once and leaves out the object itself.
                            if (j <= i) continue;
                            const double sj = *run.lists[p.points[j].list].rules.spacing;
                            const double d = std::hypot(p.points[i].x - p.points[j].x, p.points[i].y - p.points[j].y);
                            // Two layers keep the mean of their spacings: a tree and a rock stand
                            // at least (6 + 2) / 2 = 4 m apart.
                            ASSERT_GE(d, (*si + sj) / 2) << i << " " << j;
                        }
            }
            // Every candidate is placed or left out by one cause.
            for (std::size_t l = 0; l < run.lists.size(); ++l) {
                const LeftOut& out = p.result.leftOut[l];
                EXPECT_EQ(p.result.placed[l] + out.total(), p.result.asked[l]) << l;
                EXPECT_GT(out.ground(), 0) << l;
                EXPECT_GT(p.result.placed[l], 0) << l;
                EXPECT_GE(out[Cause::Spacing], 0) << l;
            }
            EXPECT_EQ(p.result.leftOut[2][Cause::Spacing], 0);  // grass is not spaced
        }
        EXPECT_EQ(runs[0], runs[1]);
    }
}

namespace {

// Heights whose first reader (the counting read's check) holds back its
// last row until a reader opened after it has read `ahead` rows, so that
// the check is sure to end after the rows read ahead.
struct HeldBackHeights {
    std::int64_t n;
    std::vector<double> z;
    std::int64_t ahead;
    // Guards `opened` and `readAhead`, which readers on different threads share. The readers refer
    // back to this struct, so it has to outlive them.
    std::mutex lock{};
    std::condition_variable changed{};
    int opened = 0;
    std::int64_t readAhead = 0;

    class Reader final : public HeightRowReader {
    public:
        Reader(HeldBackHeights& h, bool first) : h_(h), first_(first), rows_(h.n, h.z) {}
        const HeightmapInfo& info() const override { return rows_.info(); }
        void readRow(double* out) override {
            std::unique_lock<std::mutex> l(h_.lock);
            // The wait ends by itself after 20 seconds, so a run that reads nothing ahead goes on
            // to the test's checks instead of hanging. With `ahead` at 0 the condition holds at
            // once and nothing waits.
            if (first_ && next_ == h_.n - 1)
                h_.changed.wait_for(l, std::chrono::seconds(20), [&] { return h_.readAhead >= h_.ahead; });
            // Counts rows while exactly two readers have been opened: the one held back and the
            // one after it.
            if (!first_ && h_.opened == 2) {
                ++h_.readAhead;
                h_.changed.notify_all();
            }
            // Released before the row is read, so the readers do not wait for each other's
            // decoding. next_ belongs to one reader and needs no lock.
            l.unlock();
            rows_.readRow(out);
            ++next_;
        }

    private:
        HeldBackHeights& h_;
        bool first_;
        GridHeights rows_;
        std::int64_t next_ = 0;
    };

    std::unique_ptr<HeightRowReader> open() {
        const std::lock_guard<std::mutex> l(lock);
        return std::make_unique<Reader>(*this, ++opened == 1);
    }
};

std::string contents(std::FILE* f) {
    // The file was just written, so its position is at the end; C also asks for a repositioning
    // between writing a stream and reading it.
    std::string out;
    std::rewind(f);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, got);
    return out;
}

}  // namespace

TEST(GroundLists, ARunReadsOnFromTheHeightsTheCountingReadDecodedAhead) {
    // Two lists of a mask over a heightmap whose window of rows is about a
    // third of it: written from heights decoded during the counting read
    // (on one thread and on three), and from heights the pass decodes
    // itself, the same bytes.
    const int w = 96, landmass = 768;
    const auto rgb = noise(w, 11);
    const MaskView mask{rgb.data(), w, w};
    const std::int64_t n = 97;
    const std::vector<double> z =
        sampled(n, landmass, true, [&](double x, double y) { return terrain(x, y, landmass); });
    std::vector<std::string> runs;
    for (const auto& [ahead, threads] : {std::pair{false, 2}, std::pair{true, 1}, std::pair{true, 3}}) {
        // New for each run, so the counts of opened readers and rows start at zero. The 20 rows
        // waited for are fewer than the window of about a third of 97.
        HeldBackHeights heights{n, z, ahead ? 20 : 0};
        RunRequest request;
        request.landmass = landmass;
        request.threads = threads;
        // The bytes of 32 of the mask's rows, which keeps the heights to a window rather than the
        // whole heightmap.
        request.rowBudget = 32 * static_cast<std::size_t>(w) * kBytesPerPixel;
        request.heightmap = [&] { return heights.open(); };
        request.ground = GroundGrid{n, HeightGrid::Points, static_cast<double>(landmass)};
        request.heightsAhead = ahead;
        std::vector<std::FILE*> files;
        for (int i = 0; i < 2; ++i) {
            RunList l;
            l.channel = i == 0 ? Channel::Red : Channel::Blue;
            l.density = 4;
            l.type = "t";
            l.path = "list " + std::to_string(i);
            files.push_back(std::tmpfile());
            ASSERT_NE(files.back(), nullptr);
            // The test owns the stream: it reads it back after the run and then closes it, which
            // also removes the temporary file.
            l.stream = files.back();
            l.rules.ground = limitsOf(i == 0 ? 0 : 3);
            request.lists.push_back(std::move(l));
        }
        // Makes a new reader at each call, since the counting and the writing each go through the
        // mask from its first row.
        const std::vector<MaskOpener> openers = {[&] { return std::make_unique<RasterRowReader>(mask); }};
        const RunCounts counts = countRun(openers, request);
        ASSERT_TRUE(counts.ok()) << counts.heightmapError;
        // Heights are handed over exactly when they were asked for, one set for the one mask.
        ASSERT_EQ(counts.heightsAhead.size() == 1 && counts.heightsAhead[0] != nullptr, ahead);
        if (ahead) {
            const MaskRows& held = *counts.heightsAhead[0]->rows;
            EXPECT_LT(held.capacity(), n);
            EXPECT_GE(held.decoded(), 20);
        }
        // The same seed for each run, so only the way the heights were read differs between them.
        EvenRand rand(7);
        const RunOutcome out = writeRun(openers, request, counts, rand);
        std::string said;
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_TRUE(out.files[i].ok()) << out.files[i].error;
            EXPECT_GT(out.files[i].leftOut.ground(), 0);
            // The bar marks where one list ends, so a line that moved from one file to the other
            // would show.
            said += contents(files[i]) + "|";
            std::fclose(files[i]);
        }
        if (ahead) {
            EXPECT_EQ(heights.opened, 2);  // the pass opened it no more
        }
        runs.push_back(said);
    }
    // The first run, whose pass decoded the heights itself, is the reference for both runs that
    // read ahead.
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
}
