/*
 * Works out how a spaced run is divided up before its objects are placed. makePlan first gathers
 * the lists into groups that share candidates, then counts those candidates row by row, which
 * fixes where they lie in the random sequence and how wide the landmass is. From that it sorts the
 * lists into layers by spacing, cuts the layers into bands of rows, and sets up acceptance rules
 * and edge fields. The order matters, because later steps read what earlier ones left in the Plan.
 * The lookups for pixels, retries and edge rows only read the plan.
 */
#include "engine/place/spaced_plan.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/place/placing.h"
#include "engine/place/printed.h"

namespace velstra2::spaced {

// Rows count down from the top while y grows upwards, so row r lies between corners width - 1 - r
// and width - r. In a mask 4 wide with 2 m squares, row 0 covers y from 6 to 8.
double MaskPlan::rowBottom(std::int64_t r) const { return squareCorner(width - 1 - r, square); }
double MaskPlan::rowTop(std::int64_t r) const { return squareCorner(width - r, square); }

const std::uint8_t* MaskPlan::pixelAt(float x, float y) const {
    const std::int64_t w = width;
    const auto cell = [&](float v) {
        // The product is only a first guess, as rounding can put it one cell off near a corner.
        // The two loops then move it until corner i <= v < corner i + 1, by the same squareCorner
        // the row edges use. A coordinate beyond the land ends in the border cell.
        std::int64_t i = std::clamp<std::int64_t>(static_cast<std::int64_t>(v * perSquare), 0, w - 1);
        while (i > 0 && squareCorner(i, square) > v) --i;
        while (i + 1 < w && squareCorner(i + 1, square) <= v) ++i;
        return i;
    };
    // Columns follow x, but rows are flipped, since the cell counted from the bottom has to become
    // a scan row counted from the top.
    const std::int64_t column = cell(x), row = w - 1 - cell(y);
    // A mask shorter than it is wide has no pixels below its last row: the
    // ground there asks for nothing.
    static constexpr std::uint8_t kNothing[kBytesPerPixel] = {0, 0, 0};
    if (row >= rows) return kNothing;
    return maskRow(view, row) + kBytesPerPixel * column;
}

namespace {

// A candidate whose place is taken tries again up to this many times at
// places near it, before it is left out: without a second try, the
// candidates a saturated mask asks for fill a random packing only in part
// (4 per spacing squared keep about 0.55 of the 0.70 it holds).
// Where a square asks for many candidates a spacing squared, fewer tries
// each fill it as well: tries are made up to about kTriesPerSpacing a
// spacing squared in all.
constexpr int kRetries = 13;
constexpr double kTriesPerSpacing = 50;

}  // namespace

namespace {

// The candidates of this layer that a pixel asks for, scaled from the area of its square to an
// area of one spacing squared. With 2 candidates in a 1 m square and a spacing of 2 m this gives 2
// * 4 / 1 = 8.
double perSpacingOf(const Plan& plan, const Layer& layer, const MaskPlan& mp, const std::uint8_t* px) {
    double inPixel = 0;
    for (std::size_t gi : mp.groups) {
        const Group& g = plan.groups[gi];
        // A group may serve several layers, so only this layer's part of its candidates counts.
        if (layer.share[gi] > 0) inPixel += layer.share[gi] * g.perPixel[px[static_cast<int>(g.channel)]];
    }
    return inPixel * layer.spacing * layer.spacing / (static_cast<double>(mp.square) * mp.square);
}

// The total tries are shared out over the candidates, and the first try is taken off. At 8
// candidates a spacing squared, ceil(50 / 8) - 1 = 6 retries; from 50 candidates up there are
// none, and for sparse pixels kRetries is the cap. The floor of 1e-9 keeps a pixel that asks for
// nothing from dividing by zero.
int retriesFor(double perSpacing) {
    return static_cast<int>(
        std::clamp(std::ceil(kTriesPerSpacing / std::max(perSpacing, 1e-9)) - 1, 0.0, double{kRetries}));
}

}  // namespace

int retriesAt(const Plan& plan, const Layer& layer, float x, float y) {
    double perSpacing = 0;
    // Candidates from different masks of the layer compete for the same ground, so their densities
    // are added before the retries are worked out.
    for (std::size_t m : layer.masks) perSpacing += perSpacingOf(plan, layer, plan.masks[m], plan.masks[m].pixelAt(x, y));
    return retriesFor(perSpacing);
}

// The pixel must come from the layer's one mask, and layer.masks must not be empty: without a
// table, masks[0] is read directly.
int retriesAt(const Plan& plan, const Layer& layer, const std::uint8_t* pixel) {
    if (layer.retryChannel >= 0) return layer.retriesByValue[pixel[layer.retryChannel]];
    return retriesFor(perSpacingOf(plan, layer, plan.masks[layer.masks[0]], pixel));
}

namespace {

// The table of tries again by pixel value, where one group of one mask
// yields the layer's candidates.
void makeRetryTable(const Plan& plan, Layer& layer) {
    if (!layer.spaced || layer.masks.size() != 1) return;
    const MaskPlan& mp = plan.masks[layer.masks[0]];
    // The group count serves as "none found yet", since no group has that index.
    std::size_t only = plan.groups.size();
    for (std::size_t gi : mp.groups) {
        if (layer.share[gi] == 0) continue;
        // With a second group the result depends on more than one channel, so no table is made and
        // retryChannel stays -1, which sends retriesAt to the full computation.
        if (only != plan.groups.size()) return;
        only = gi;
    }
    if (only == plan.groups.size()) return;
    const int channel = static_cast<int>(plan.groups[only].channel);
    for (int v = 0; v < 256; ++v) {
        // The other channels can stay 0 because their groups have no share in this layer. The
        // table therefore holds just what the full computation would give, and the values fit a
        // byte as they are at most kRetries.
        std::uint8_t px[kBytesPerPixel] = {0, 0, 0};
        px[channel] = static_cast<std::uint8_t>(v);
        layer.retriesByValue[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(retriesFor(perSpacingOf(plan, layer, mp, px)));
    }
    layer.retryChannel = channel;
}

}  // namespace

namespace {

// Lists join a group in the order of the run, so groups and the lists within them keep that order,
// and listOf can pick a list through upTo. A list with clumps opens a group of its own, even where
// mask and channel match.
void makeGroups(const SpacedRun& run, Plan& plan) {
    plan.groupOfList.resize(run.lists.size());
    for (std::uint32_t i = 0; i < run.lists.size(); ++i) {
        const SpacedList& l = run.lists[i];
        if (l.mask >= run.masks.size()) throw std::invalid_argument("a spaced list of no mask of the run");
        auto g = std::find_if(plan.groups.begin(), plan.groups.end(), [&](const Group& x) {
            return x.mask == l.mask && x.channel == l.channel && x.cluster == nullptr && l.cluster == nullptr;
        });
        if (g == plan.groups.end()) {
            plan.groups.emplace_back();
            // Growing the vector may have moved its elements, so the iterator is taken anew.
            g = plan.groups.end() - 1;
            g->mask = l.mask;
            g->channel = l.channel;
            g->cluster = l.cluster;
        }
        g->lists.push_back(i);
        // A running sum: densities 3 and 5 give upTo {3, 8}, and listOf then picks the first list
        // for a draw of 0 to 2 and the second for 3 to 7.
        g->upTo.push_back((g->upTo.empty() ? 0 : g->upTo.back()) + static_cast<std::uint64_t>(l.density));
        for (int v = 0; v < 256; ++v) g->perPixel[static_cast<std::size_t>(v)] += objectsPerPixel(v, l.density);
        plan.groupOfList[i] = static_cast<std::size_t>(g - plan.groups.begin());
    }
}

// Needs the finished groups. Masks follow one another in the random sequence, so a row's
// candidates start at the mask's offset plus before[r], and before[r + 1] - before[r] is how many
// it has.
void makeMasks(const SpacedRun& run, Plan& plan) {
    plan.masks.resize(run.masks.size());
    std::int64_t offset = 0;
    for (std::size_t m = 0; m < run.masks.size(); ++m) {
        MaskPlan& mp = plan.masks[m];
        mp.view = run.masks[m];
        mp.width = mp.view.width;
        mp.rows = scanRowCount(mp.view);
        mp.square = squareSize(run.landmass, mp.width);
        mp.perSquare = 1.0 / static_cast<double>(mp.square);
        mp.offset = offset;
        mp.before.assign(static_cast<std::size_t>(mp.rows) + 1, 0);
        for (std::size_t gi = 0; gi < plan.groups.size(); ++gi) {
            Group& g = plan.groups[gi];
            if (g.mask != m) continue;
            mp.groups.push_back(gi);
            g.perRow.assign(static_cast<std::size_t>(mp.rows), 0);
            for (std::uint32_t l : g.lists) {
                // Counts handed in by the list save reading the mask here. They may not cover more
                // rows than mp.rows, as they index the group's perRow.
                const std::vector<std::int64_t> counts =
                    run.lists[l].perRow != nullptr ? *run.lists[l].perRow
                                                   : countObjectsPerRow(mp.view, run.lists[l].channel, run.lists[l].density);
                for (std::size_t r = 0; r < counts.size(); ++r) g.perRow[r] += counts[r];
            }
        }
        for (std::size_t r = 0; r < static_cast<std::size_t>(mp.rows); ++r) {
            std::int64_t n = 0;
            for (std::size_t gi : mp.groups) n += plan.groups[gi].perRow[r];
            mp.before[r + 1] = mp.before[r] + n;
        }
        offset += mp.before.back();
        // Corners of masks with different square sizes can round differently, so the largest is
        // kept. Masks that no list reads, or that have no rows, do not count.
        if (!mp.groups.empty() && mp.rows > 0)
            plan.width = std::max(plan.width, static_cast<double>(squareCorner(mp.width, mp.square)));
    }
    plan.candidates = offset;
}

// Bands of rows from the top down: each ends once it is tall enough (at
// least kBandSpacings spacings and `least` candidates) or before
// it would hold more than `most`. The rows of the layer's other
// masks go with the band of its finest mask whose rows their lower edges
// reach.
void makeBands(const Plan& plan, Layer& layer, double least, double most) {
    if (layer.masks.empty()) return;
    // The expected candidates of the layer in each row of each of its masks.
    std::vector<std::vector<double>> perRow;
    std::size_t ref = 0;
    for (std::size_t i = 0; i < layer.masks.size(); ++i) {
        const MaskPlan& mp = plan.masks[layer.masks[i]];
        std::vector<double> rows(static_cast<std::size_t>(mp.rows), 0.0);
        for (std::size_t gi : mp.groups) {
            const double share = layer.share[gi];
            if (share == 0) continue;
            const std::vector<std::int64_t>& counts = plan.groups[gi].perRow;
            for (std::size_t r = 0; r < rows.size(); ++r) rows[r] += share * static_cast<double>(counts[r]);
        }
        perRow.push_back(std::move(rows));
        // The mask with the most rows sets the pace of the bands; on a tie the first one stays.
        if (mp.rows > plan.masks[layer.masks[ref]].rows) ref = i;
    }
    const MaskPlan& rm = plan.masks[layer.masks[ref]];
    const std::size_t nm = layer.masks.size();
    std::vector<std::int64_t> next(nm, 0);  // of each mask, the first row not in a band yet
    // Only looks ahead: it returns the first row that does not join and the expected candidates of
    // those that do, and leaves `next` alone, so a row can be weighed before it is taken.
    const auto joining = [&](std::size_t i, double below) {  // rows of mask i whose lower edge lies at `below` or up
        const MaskPlan& mp = plan.masks[layer.masks[i]];
        std::int64_t r = next[i];
        double n = 0;
        while (r < mp.rows && mp.rowBottom(r) >= below) n += perRow[i][static_cast<std::size_t>(r++)];
        return std::pair<std::int64_t, double>{r, n};
    };
    const double kMax = most, kMin = least;
    while (next[ref] < rm.rows) {
        Band b;
        b.rows.resize(nm);
        for (std::size_t i = 0; i < nm; ++i) b.rows[i] = RowRange{next[i], next[i]};
        const std::int64_t r0 = next[ref];
        double n = 0;
        while (next[ref] < rm.rows) {
            const std::int64_t r1 = next[ref];
            double more = perRow[ref][static_cast<std::size_t>(r1)];
            for (std::size_t i = 0; i < nm; ++i)
                if (i != ref) more += joining(i, rm.rowBottom(r1)).second;
            // The height of the rows already in the band, without r1. At a spacing of 2 m and 1 m
            // squares, the height is enough after 32 rows.
            const double height = static_cast<double>(r1 - r0) * rm.square;
            // Requiring n > 0 means a band takes at least one row, so the loop moves on even when
            // a single row exceeds `most`. Empty rows at the top do not end a band either.
            if (n > 0 && (n + more > kMax || (height >= kBandSpacings * layer.spacing && n >= kMin))) break;
            n += more;
            for (std::size_t i = 0; i < nm; ++i) next[i] = i == ref ? r1 + 1 : joining(i, rm.rowBottom(r1)).first;
        }
        // Rows of coarser masks may have lower edges below the last row of the finest one, and
        // would otherwise be in no band. The bound of -1e300 lies below them all.
        if (next[ref] == rm.rows) {  // the last band takes what is left of every mask
            for (std::size_t i = 0; i < nm; ++i) {
                const auto [r, more] = joining(i, -1e300);
                if (i != ref) n += more;
                next[i] = r;
            }
            b.last = true;
        }
        b.n = n;
        bool any = false;
        for (std::size_t i = 0; i < nm; ++i) {
            b.rows[i].r1 = next[i];
            if (b.rows[i].r1 == b.rows[i].r0) continue;
            const MaskPlan& mp = plan.masks[layer.masks[i]];
            // A coarse row joins only once the finest rows reach its lower edge, so it can stick
            // out above the band. With 4 m over 1 m squares, a band starting at the fourth fine
            // row takes a coarse row whose top is 3 m higher. Hence the range is taken over the
            // masks with rows in the band.
            const double lo = mp.rowBottom(b.rows[i].r1 - 1), hi = mp.rowTop(b.rows[i].r0);
            b.yLow = any ? std::min(b.yLow, lo) : lo;
            b.yHigh = any ? std::max(b.yHigh, hi) : hi;
            any = true;
        }
        layer.largestBand = std::max(layer.largestBand, static_cast<std::int64_t>(n));
        layer.bands.push_back(std::move(b));
    }
}

}  // namespace

Plan makePlan(const SpacedRun& run) {
    Plan plan;
    makeGroups(run, plan);
    makeMasks(run, plan);
    plan.slack = 2 * halfPrintStep(plan.width);  // printed against true coordinates, both ends

    // Layers: one per spacing, the largest first, then the lists not spaced.
    std::vector<double> spacings;
    bool unspaced = false;
    for (const SpacedList& l : run.lists) {
        if (!l.rules.spacing) {
            unspaced = true;
            continue;
        }
        // Written as a negated comparison so that NaN is refused too. A spacing of 0 is allowed
        // and makes a spaced layer, unlike an unset one.
        if (!(*l.rules.spacing >= 0) || !std::isfinite(*l.rules.spacing)) throw std::invalid_argument("a spacing below 0");
        if (std::find(spacings.begin(), spacings.end(), *l.rules.spacing) == spacings.end()) spacings.push_back(*l.rules.spacing);
    }
    std::sort(spacings.begin(), spacings.end(), std::greater<>());
    plan.layers.resize(spacings.size() + (unspaced ? 1 : 0));
    plan.layerOfList.resize(run.lists.size());
    for (std::uint32_t i = 0; i < run.lists.size(); ++i) {
        const SpacedList& l = run.lists[i];
        // The search finds its spacing, as the values were gathered from these same lists.
        // Spacings 4, unset, 2, 4 give layers 0, 2, 1, 0: lists without a spacing go to the extra
        // layer at the end.
        plan.layerOfList[i] = static_cast<std::uint32_t>(
            l.rules.spacing ? std::find(spacings.begin(), spacings.end(), *l.rules.spacing) - spacings.begin()
                      : static_cast<std::ptrdiff_t>(spacings.size()));
    }
    for (std::size_t li = 0; li < plan.layers.size(); ++li) {
        Layer& layer = plan.layers[li];
        layer.spaced = li < spacings.size();
        layer.spacing = layer.spaced ? spacings[li] : 0.0;
        layer.retryReach = kRetrySpacings * layer.spacing;
        // For a spacing of 4 m, retryReach is 8 m, ramp is 32 m, and alone is 12 m plus twice the
        // slack.
        layer.alone = layer.spacing + layer.retryReach + 2 * plan.slack;
        layer.ramp = kRampSpacings * layer.spacing;
        layer.share.assign(plan.groups.size(), 0.0);
        for (std::size_t gi = 0; gi < plan.groups.size(); ++gi) {
            const Group& g = plan.groups[gi];
            std::uint64_t mine = 0;
            for (std::uint32_t l : g.lists)
                if (plan.layerOfList[l] == li) mine += static_cast<std::uint64_t>(run.lists[l].density);
            // The layer's part of the group's densities: lists of density 3 and 5 in different
            // layers give shares of 3/8 and 5/8.
            layer.share[gi] = mine == g.upTo.back() ? 1.0 : static_cast<double>(mine) / static_cast<double>(g.upTo.back());
        }
        for (std::size_t m = 0; m < plan.masks.size(); ++m) {
            bool any = false;
            for (std::size_t gi : plan.masks[m].groups) any = any || layer.share[gi] > 0;
            // Positions in layer.masks, not mask numbers of the run, index the row ranges of a
            // band and edgesBeyond.
            if (any && plan.masks[m].rows > 0) layer.masks.push_back(m);
        }
        if (layer.spaced)
            for (std::size_t j = 0; j < li; ++j) layer.bigger.push_back(j);
        // Holds for the spaced layers except the one of smallest spacing, which has no later
        // spaced layer to look it up.
        if (layer.spaced && li + 1 < spacings.size()) layer.lookedUp = true;
    }
    // Each layer holds a few bands at a time: with several, each band holds
    // fewer candidates, so that all of them take about what one layer's do.
    std::size_t filled = 0;
    for (const Layer& layer : plan.layers) filled += !layer.masks.empty();
    const double layers = static_cast<double>(std::max<std::size_t>(filled, 1));
    // `most` stays four times `least`. Three layers get about 174762 and 43690 candidates; from
    // eight layers on the floors of 65536 and 16384 apply, so bands do not shrink further.
    const double most = std::max(static_cast<double>(kMaxBandCandidates) / layers, 4.0 * kFewestBandCandidates);
    const double least = std::max(static_cast<double>(kMinBandCandidates) / layers, kFewestBandCandidates);
    for (Layer& layer : plan.layers) {
        makeBands(plan, layer, least, most);
        makeRetryTable(plan, layer);
    }
    for (std::uint32_t i = 0; i < run.lists.size(); ++i) {
        plan.accepts.emplace_back(run.lists[i].rules, run.keySeed, i, run.areas, run.originEast, run.originNorth);
        // The entry just added belongs to list i, so accepts can be indexed by list. Whatever sets
        // accepting sets numbering as well.
        plan.accepting = plan.accepting || plan.accepts.back().decides();
        plan.numbering = plan.numbering || plan.accepts.back().decides() || run.lists[i].rules.variation.any();
        plan.varyingGround = plan.varyingGround || run.lists[i].rules.variation.readsGround();
    }
    if (run.heights != nullptr) plan.ground.emplace(run.ground, *run.heights);
    plan.edges.resize(plan.layers.size());
    plan.edgesBeyond.resize(plan.layers.size());
    plan.edgesOfList.assign(run.lists.size(), -1);
    for (std::size_t li = 0; li < plan.layers.size(); ++li) plan.edgesBeyond[li].assign(plan.layers[li].masks.size(), 0);
    for (std::uint32_t i = 0; i < run.lists.size(); ++i) {
        const SpacedList& l = run.lists[i];
        if (!l.rules.edge.any()) continue;
        const std::size_t li = plan.layerOfList[i];
        const std::vector<std::size_t>& masks = plan.layers[li].masks;
        const auto at = std::find(masks.begin(), masks.end(), l.mask);
        if (at == masks.end()) continue;  // a list of no candidates
        std::vector<Plan::Edges>& edges = plan.edges[li];
        auto e = std::find_if(edges.begin(), edges.end(), [&](const Plan::Edges& x) {
            // Lists that agree in all of these share one field, so it is worked out once; another
            // density or edge rule needs its own.
            return x.mask == l.mask && x.channel == l.channel && x.density == l.density && x.rule == l.rules.edge;
        });
        if (e == edges.end()) {
            edges.push_back(Plan::Edges{l.mask, static_cast<std::size_t>(at - masks.begin()), l.channel, l.density, l.rules.edge});
            e = edges.end() - 1;
        }
        plan.edgesOfList[i] = static_cast<int>(e - edges.begin());
        std::int64_t& beyond = plan.edgesBeyond[li][e->maskOfLayer];
        // Keeps the furthest reach among the layer's fields on this mask, so one row count serves
        // them all.
        beyond = std::max(beyond, EdgeField::rowsBeyond(l.rules.edge.distance, plan.masks[l.mask].square));
    }
    return plan;
}

// Turns the band's ground, widened by what its candidates can reach, into a half-open range of
// rows. The ramp is added only at the top, where candidates held back from the band above lie. For
// a mask 1024 wide with 2 m squares, y from 100 to 164, a spacing of 2 m and slack taken as 0, the
// range of y is 94 to 186 and the rows are [929, 978).
RowRange edgeRows(const Plan& plan, std::size_t li, std::size_t bi, std::size_t i) {
    const Layer& layer = plan.layers[li];
    const Band& b = layer.bands[bi];
    const MaskPlan& mp = plan.masks[layer.masks[i]];
    const double margin = layer.retryReach + 2 * plan.slack + static_cast<double>(mp.square);
    const double top = b.yHigh + layer.ramp + margin, bottom = b.yLow - margin;
    const auto rowOf = [&](double y) {
        return mp.width - 1 - static_cast<std::int64_t>(std::floor(std::clamp(y, 0.0, plan.width) * mp.perSquare));
    };
    // The larger y gives the smaller row. Of the 2 added at the end, one makes the range half-open
    // and one is a spare row, like the one taken off at the start. The clamp handles the top edge,
    // where rowOf gives -1, and masks with fewer rows than their width.
    return RowRange{std::clamp<std::int64_t>(rowOf(top) - 1, 0, mp.rows), std::clamp<std::int64_t>(rowOf(bottom) + 2, 0, mp.rows)};
}

}  // namespace velstra2::spaced
