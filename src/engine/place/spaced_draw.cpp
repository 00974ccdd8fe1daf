// Drawing a band of a layer: its candidates as the even scatter draws them,
// those held back for the next band, and those that nothing can come near,
// settled at once.
#include <algorithm>

#include "engine/count/scan.h"
#include "engine/place/spaced_band.h"

namespace velstra2::spaced {

void sortByBucket(std::vector<Trial>& trials, std::vector<Trial>& scratch, std::vector<std::uint32_t>& start) {
    start.assign(kRankBuckets + 1, 0);
    for (const Trial& t : trials) ++start[t.bucket + 1u];
    for (std::size_t k = 1; k <= kRankBuckets; ++k) start[k] += start[k - 1];
    scratch.resize(trials.size());
    for (const Trial& t : trials) scratch[start[t.bucket]++] = t;
    trials.swap(scratch);
}

Skips::Skips(const Plan& plan, const EvenRand& rand) {
    int most = 0;
    for (const Group& g : plan.groups) most = std::max(most, g.perPixel[255]);
    // Only runs of several layers, or of clumps, skip anything.
    bool clumps = false;
    for (const Group& g : plan.groups) clumps = clumps || g.cluster != nullptr;
    if (plan.layers.size() > 1 || clumps) {
        candidates.resize(static_cast<std::size_t>(most) + 1);
        for (int n = 0; n <= most; ++n)
            candidates[static_cast<std::size_t>(n)] = rand.jumpOf(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(n));
    }
    three = rand.jumpOf(kSpacedDrawsPerCandidate - 1);
}

namespace {

// Candidates expected within `alone` of one, at most, for looking for those
// alone to pay: beyond, fewer than one in twenty is.
constexpr double kAloneAround = 1;

// A candidate with no other of the band within `alone` (the spacing, the
// reach of another's tries again, and what printing moves) and below `top`
// (where those tried before may have left objects) is kept where it lies,
// whatever the order: nothing can come near it, and it comes near nothing,
// so those tried need not even look it up. Only the rest is tried by rank,
// which leaves the result as it is and spares most look-ups in random
// order where the spacing leaves out few candidates. Those near their
// square's edge are settled here, through the pixels the disk around each
// reaches.
void settleNearEdge(const MaskPlan& mp, const Layer& layer, const RowRange& rows, Slot& s, double top) {
    const std::int64_t w = mp.width, bandRows = rows.r1 - rows.r0;
    const float square = mp.square;
    const double alone = layer.alone, alone2 = alone * alone;
    const std::uint32_t* start = s.pixelStart.data();
    const std::pair<float, float>* at = s.at.data();
    std::int64_t rr = 0;  // the band's row of the pixel: they come in scan order
    for (std::size_t e = 0; e < s.nearEdgeCount; ++e) {
        const auto [i, pixel] = s.nearEdge[e];
        const double x = at[i].first, y = at[i].second;
        if (y >= top) continue;
        while (pixel >= (rr + 1) * w) ++rr;
        const std::int64_t cc = pixel - rr * w, rowNumber = w - 1 - rr - rows.r0;
        const std::int64_t ra = std::max<std::int64_t>(rr - (y + alone >= squareCorner(rowNumber + 1, square)), 0);
        const std::int64_t rb = std::min<std::int64_t>(rr + (y - alone < squareCorner(rowNumber, square)), bandRows - 1);
        const std::int64_t ca = std::max<std::int64_t>(cc - (x - alone < squareCorner(cc, square)), 0);
        const std::int64_t cb = std::min<std::int64_t>(cc + (x + alone >= squareCorner(cc + 1, square)), w - 1);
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

// The band's arrays and where the next candidate goes in them; they grow
// when a layer that shares its groups with others yields more than room
// was made for.
struct Out {
    Slot& s;
    bool lists;
    bool settle;
    bool numbers;
    std::size_t room = 0, used = 0;
    std::pair<float, float>* at = nullptr;
    float* direction = nullptr;
    std::uint64_t* fourth = nullptr;
    std::uint16_t* list = nullptr;
    std::uint64_t* number = nullptr;
    Mark* state = nullptr;

    void make(std::size_t n) {
        room = n;
        s.at.resize(n);
        s.direction.resize(n);
        s.draw.resize(n);
        s.list.resize(lists ? n : 0);
        s.number.resize(numbers ? n : 0);
        s.state.resize(n);
        if (settle && s.nearEdge.size() < n) s.nearEdge.resize(n);  // only grows: filled in place
        point();
    }
    void point() {
        at = s.at.data() + used;
        direction = s.direction.data() + used;
        fourth = s.draw.data() + used;
        list = lists ? s.list.data() + used : nullptr;
        number = numbers ? s.number.data() + used : nullptr;
        state = s.state.data() + used;
    }
    // Room for n more.
    void ensure(std::size_t n, std::pair<std::uint32_t, std::uint32_t>*& nearEdge) {
        if (used + n <= room) return;
        const std::size_t edge = settle ? static_cast<std::size_t>(nearEdge - s.nearEdge.data()) : 0;
        make(std::max(room + room / 2, used + n) + 1024);
        if (settle) nearEdge = s.nearEdge.data() + edge;
    }
};

}  // namespace

void drawBand(const Plan& plan, std::size_t li, std::size_t bi, const EvenRand& start, const Skips& skips,
              const std::vector<ClusterChildren*>& clumps, Slot& s) {
    const Layer& layer = plan.layers[li];
    const Band& b = layer.bands[bi];
    s.asked.assign(plan.layerOfList.size(), 0);
    s.leftOut.assign(plan.layerOfList.size(), LeftOut{});
    const Ground* const ground = plan.ground ? &*plan.ground : nullptr;
    // The band's edge fields, which its draws and its tries read.
    const std::vector<Plan::Edges>& edges = plan.edges[li];
    s.edges.resize(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const RowRange rows = edgeRows(plan, li, bi, edges[e].maskOfLayer);
        const MaskPlan& mp = plan.masks[edges[e].mask];
        s.edges[e].compute(mp.view, edges[e].channel, edges[e].density, mp.square, edges[e].rule, rows.r0, rows.r1);
    }
    WanderNoise::Cache noise;
    EdgeField::Row edgeRow;
    // Exactly how many candidates the band holds, when the layer's groups
    // are wholly its own; otherwise about.
    bool whole = true;
    std::int64_t exact = 0;
    for (std::size_t i = 0; i < layer.masks.size(); ++i) {
        const MaskPlan& mp = plan.masks[layer.masks[i]];
        for (std::size_t gi : mp.groups) {
            if (layer.share[gi] == 0) continue;
            whole = whole && layer.share[gi] == 1 && plan.groups[gi].cluster == nullptr;
            for (std::int64_t r = b.rows[i].r0; r < b.rows[i].r1; ++r) exact += plan.groups[gi].perRow[static_cast<std::size_t>(r)];
        }
    }
    const double yLow = b.yLow, yHigh = b.yHigh;
    const double ramp = layer.ramp;
    double heldTop = yLow;
    // A candidate whose disk lies within its square is settled as soon as
    // its pixel is drawn: only the pixel's own can come near it. The others
    // are settled once the band is drawn. Only where the layer has one mask.
    const RowRange one = layer.masks.size() == 1 ? b.rows[0] : RowRange{};
    const MaskPlan& first = plan.masks[layer.masks.front()];
    // Where the band holds so many candidates that hardly any is alone,
    // looking for those is left out.
    const double area = (b.yHigh - b.yLow) * static_cast<double>(squareCorner(first.width, first.square));
    const double around = b.n / std::max(area, 1e-300) * 3.14159265358979 * layer.alone * layer.alone;
    const bool settle = layer.spaced && layer.spacing > 0 && layer.masks.size() == 1 &&
                        layer.alone < 0.99 * static_cast<double>(first.square) &&
                        (one.r1 - one.r0) * first.width <= 8 * static_cast<std::int64_t>(b.n) && around < kAloneAround;
    const double top = yHigh - layer.alone - layer.retryReach, alone = layer.alone, alone2 = alone * alone;
    constexpr int kInPixel = 16;  // candidates of a pixel settled at once, at most
    float pixelX[kInPixel], pixelY[kInPixel];

    Out out{s, plan.layerOfList.size() > 1, settle, plan.numbering};
    out.make(whole ? static_cast<std::size_t>(exact) : static_cast<std::size_t>(b.n * 1.05) + 1024);
    if (settle) s.pixelStart.resize(static_cast<std::size_t>((one.r1 - one.r0) * first.width + 1));
    auto* nearEdge = s.nearEdge.data();
    std::uint32_t* startOf = s.pixelStart.data();
    std::int64_t* asked = s.asked.data();
    const Mark drawn = layer.spaced ? Mark::Tried : Mark::Kept;

    for (std::size_t mi = 0; mi < layer.masks.size(); ++mi) {
        const MaskPlan& mp = plan.masks[layer.masks[mi]];
        const std::int64_t r0 = b.rows[mi].r0, r1 = b.rows[mi].r1, w = mp.width;
        const float square = mp.square;
        EvenRand r = start;
        r.discard(kSpacedDrawsPerCandidate *
                  static_cast<std::uint64_t>(mp.offset + mp.before[static_cast<std::size_t>(r0)]));
        // The clumps' objects that land in the band's rows, and the next of
        // them in scan order.
        s.clumped.resize(plan.groups.size());
        std::vector<std::pair<const ClusterChild*, const ClusterChild*>> clump(plan.groups.size());
        for (std::size_t gi : mp.groups) {
            if (plan.groups[gi].cluster == nullptr || layer.share[gi] == 0) continue;
            std::vector<ClusterChild>& v = s.clumped[gi];
            v.clear();
            clumps[gi]->landingIn(clusterScan(r0, 0), clusterScan(r1, 0), v);
            clump[gi] = {v.data(), v.data() + v.size()};
        }
        for (std::int64_t row = r0; row < r1; ++row) {
            // The number of the row's first candidate among the run's.
            auto number = static_cast<std::uint64_t>(mp.offset + mp.before[static_cast<std::size_t>(row)]);
            std::int64_t mine = 0;
            for (std::size_t gi : mp.groups)
                if (layer.share[gi] > 0) mine += plan.groups[gi].perRow[static_cast<std::size_t>(row)];
            if (mine == 0) {
                const std::int64_t all = mp.before[static_cast<std::size_t>(row) + 1] - mp.before[static_cast<std::size_t>(row)];
                if (all > 0) r.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(all));
                if (settle) startOf = std::fill_n(startOf, w, static_cast<std::uint32_t>(out.used));
                continue;
            }
            const std::int64_t k = w - 1 - row;
            const std::uint8_t* px = maskRow(mp.view, row);
            const bool mayHold = !b.last && static_cast<double>(squareCorner(k, square)) - yLow < ramp;
            for (std::int64_t c = 0; c < w; ++c, px += kBytesPerPixel) {
                const std::size_t pixelFirst = out.used;
                if (settle) *startOf++ = static_cast<std::uint32_t>(out.used);
                Square sq{};
                bool any = false;
                // Puts the candidate p (of fourth draw t, of the list, of
                // that number among the run's) into the band: left out at
                // once where its rules refuse its place.
                const auto emit = [&](const Placement& p, std::uint64_t t, std::uint32_t list, std::uint64_t own) {
                    const auto rank = static_cast<std::uint16_t>(t >> 48);
                    ++asked[list];
                    if (out.numbers) {
                        // A place its rules refuse: left out at once,
                        // claiming no ground and trying nowhere else.
                        std::uint32_t area = 0;
                        const int e = plan.edgesOfList[list];
                        const Surroundings around{ground, &noise, e >= 0 ? &s.edges[static_cast<std::size_t>(e)] : nullptr,
                                                  &edgeRow};
                        const Cause why =
                            plan.accepting ? plan.accepts[list].check(around, p.x, p.y, own, 0, &area) : Cause::Kept;
                        if (why != Cause::Kept) {
                            ++s.leftOut[list][why];
                            if (why == Cause::KeepOut || why == Cause::KeepIn) s.leftOut[list].area(area);
                            return;
                        }
                        *out.number++ = own;
                    }
                    *out.at++ = {p.x, p.y};
                    *out.direction++ = p.direction;
                    *out.fourth++ = t;
                    if (out.lists) *out.list++ = static_cast<std::uint16_t>(list);
                    const double above = static_cast<double>(p.y) - yLow;
                    const bool held = mayHold && above < ramp && static_cast<double>(rank) >= above / ramp * 65536.0;
                    *out.state++ = held ? Mark::Held : drawn;
                    if (held) heldTop = std::max(heldTop, static_cast<double>(p.y));
                    const auto inPixel = static_cast<std::ptrdiff_t>(out.used - pixelFirst);
                    ++out.used;
                    if (inPixel < kInPixel) {
                        pixelX[inPixel] = p.x;
                        pixelY[inPixel] = p.y;
                    }
                };
                for (std::size_t gi : mp.groups) {
                    const Group& g = plan.groups[gi];
                    const int count = g.perPixel[px[static_cast<int>(g.channel)]];
                    if (count == 0) continue;
                    const double share = layer.share[gi];
                    if (share == 0) {
                        r.jump(skips.candidates[static_cast<std::size_t>(count)]);
                        number += static_cast<std::uint64_t>(count);
                        continue;
                    }
                    if (!any) {
                        sq = squareOf(c, k, square);
                        any = true;
                    }
                    if (g.cluster != nullptr) {
                        // The sequence's draws of what the square asks for
                        // are passed over; the clumps' objects that land in
                        // it come instead, kept by the mask's chance there.
                        r.jump(skips.candidates[static_cast<std::size_t>(count)]);
                        number += static_cast<std::uint64_t>(count);
                        auto& [next, end] = clump[gi];
                        const std::uint64_t here = clusterScan(row, c);
                        while (next != end && next->scan() < here) ++next;
                        const ClusterChild* first = next;
                        while (next != end && next->scan() == here) ++next;
                        out.ensure(static_cast<std::size_t>(next - first), nearEdge);
                        const ClusterChildren& children = *clumps[gi];
                        for (const ClusterChild* o = first; o != next; ++o) {
                            const std::uint64_t key = children.keyOf(o->number);
                            if (!children.keeps(*o, count, key)) continue;
                            emit(Placement{o->x, o->y, ClusterChildren::direction(key)}, ClusterChildren::rank(key),
                                 g.lists[0], o->number);
                        }
                        continue;
                    }
                    if (share < 1) out.ensure(static_cast<std::size_t>(count), nearEdge);
                    for (int i = 0; i < count; ++i) {
                        std::uint64_t a, bb, d, t;
                        std::uint32_t list;
                        const std::uint64_t own = number++;
                        if (share == 1) {
                            a = r.next();
                            bb = r.next();
                            d = r.next();
                            t = r.next();
                            list = listOf(g, t);
                        } else {
                            EvenRand q = r;  // its first three draws, made only when it is the layer's
                            r.jump(skips.three);
                            t = r.next();
                            list = listOf(g, t);
                            if (plan.layerOfList[list] != li) continue;
                            a = q.next();
                            bb = q.next();
                            d = q.next();
                        }
                        emit(placeEvenly(a, bb, d, sq), t, list, own);
                    }
                }
                const auto m = static_cast<std::ptrdiff_t>(out.used - pixelFirst);
                if (!settle || m == 0) continue;
                const auto firstIndex = static_cast<std::uint32_t>(pixelFirst);
                Mark* const marks = out.state - m;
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
    }
    s.size = out.used;
    if (settle) *startOf = static_cast<std::uint32_t>(out.used);
    s.nearEdgeCount = settle ? static_cast<std::size_t>(nearEdge - s.nearEdge.data()) : 0;
    s.heldTop = heldTop;
    if (settle) settleNearEdge(first, layer, one, s, top);

    // The rest in the order they are tried, those held back, those kept
    // untried that a try may look at, and those that the next band's tries
    // can reach.
    s.trials.clear();
    s.held.clear();
    s.heldTrials.clear();
    s.lowKept.clear();
    s.settled.clear();
    if (!layer.spaced) return;
    const bool looked = !layer.bigger.empty() || layer.lookedUp;
    // Counted by bucket first, so that each goes straight to its place in
    // the order they are tried (by bucket, ties in scan order) and the lists
    // take no more room than they need. Where nothing keeps away from
    // another, the order does not matter: they stay in scan order.
    const bool byRank = layer.spacing > 0;
    std::vector<std::uint32_t>& starts = s.bucketStart;
    starts.assign(2 * (kRankBuckets + 1), 0);
    std::uint32_t* const tryAt = starts.data();
    std::uint32_t* const holdAt = starts.data() + kRankBuckets + 1;
    std::size_t settled = 0;
    for (std::size_t i = 0; i < s.size; ++i) {
        const Mark m = s.state[i];
        const std::size_t bucket = byRank ? bucketOf(s.draw[i]) + 1u : 1u;
        if (m == Mark::Tried)
            ++tryAt[bucket];
        else if (m == Mark::Held)
            ++holdAt[bucket];
        else
            ++settled;
    }
    for (std::size_t k = 1; k <= kRankBuckets; ++k) {
        tryAt[k] += tryAt[k - 1];
        holdAt[k] += holdAt[k - 1];
    }
    s.trials.resize(tryAt[kRankBuckets]);
    s.heldTrials.resize(holdAt[kRankBuckets]);
    s.held.reserve(holdAt[kRankBuckets]);
    if (looked) s.settled.reserve(settled);
    for (std::size_t i = 0; i < s.size; ++i) {
        const Mark m = s.state[i];
        if (m == Mark::Kept) {
            if (looked) s.settled.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        const auto [x, y] = s.at[i];
        const std::uint16_t bucket = bucketOf(s.draw[i]);
        const std::size_t slot = byRank ? bucket : 0u;
        if (m == Mark::Tried) {
            s.trials[tryAt[slot]++] = Trial{x, y, static_cast<std::uint32_t>(i), bucket, s.listAt(i), s.draw[i]};
        } else {
            s.heldTrials[holdAt[slot]++] =
                Trial{x, y, static_cast<std::uint32_t>(s.held.size()), bucket, s.listAt(i), s.draw[i]};
            s.held.push_back(Candidate{Placement{x, y, s.direction[i]}, s.listAt(i), s.number.empty() ? 0 : s.number[i]});
        }
    }
    // Those kept untried are looked at again where a larger layer may stand
    // in their way; otherwise only the lowest rows can hold those carried.
    if (!layer.bigger.empty() || !settle) return;
    const double carriedBelow = carriedLine(plan, layer, s.heldTop);
    std::int64_t low = one.r1;
    while (low > one.r0 && static_cast<double>(squareCorner(first.width - low, first.square)) < carriedBelow) --low;
    // Where the mask's candidates are all the layer's, those of the rows
    // above are skipped.
    bool allMine = true;
    for (std::size_t gi : first.groups) allMine = allMine && layer.share[gi] == 1;
    const std::size_t from = allMine ? static_cast<std::size_t>(first.before[static_cast<std::size_t>(low)] -
                                                                first.before[static_cast<std::size_t>(one.r0)])
                                     : 0;
    for (std::size_t i = from; i < s.size; ++i)
        if (s.state[i] == Mark::Kept && s.at[i].second < carriedBelow) s.lowKept.push_back(s.at[i]);
}

}  // namespace velstra2::spaced
