#include "engine/place/spaced_try.h"

#include <algorithm>
#include <cmath>

namespace velstra2::spaced {

namespace {

// Where a band asks for at least this many candidates a spacing squared,
// enough of them find their place taken that the ground is kept covered:
// in cells a quarter of the spacing wide, those wholly too near an object.
constexpr double kCoverFrom = 0.5;
constexpr double kCoverCells = 4;

// Candidates a cell of the grid holds, about, where the spacing lets cells
// be that small.
constexpr double kPerCell = 3;

// Strips of columns at least this many spacings wide, at most this many:
// a strip's tries never reach the strips of its round.
constexpr double kStripSpacings = 64;
constexpr int kMaxStrips = 16;
// A candidate of a strip of the first round within this many spacings of
// its edge with a strip of the second is tried with that strip when its
// rank is past its distance from the edge in this margin (all at the edge,
// none at its inner side): as the bands' seams.
constexpr double kStripRampSpacings = 8;

// The n-th of a sequence of draws from one 64-bit seed (SplitMix64's
// output function): where a candidate tries again, independent of threads.
std::uint64_t retryDraw(std::uint64_t seed, std::uint64_t n) noexcept {
    std::uint64_t z = seed + (n + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Where the tries again of a candidate land: places uniform over the unit
// disk, made once from a fixed seed, which a candidate walks from a start
// and by a step of its own (drawn from its fourth draw), scaled by the
// retry reach. Uniform over the disk, no direction preferred, and none
// wasted outside it.
constexpr std::size_t kRetryPlaces = std::size_t{1} << 12;
struct RetryPlaces {
    float x[kRetryPlaces], y[kRetryPlaces];
    RetryPlaces() {
        std::size_t n = 0;
        for (std::uint64_t k = 0; n < kRetryPlaces; ++k) {
            const std::uint64_t at = retryDraw(0x5EED5EED5EEDull, k);
            const double ox = static_cast<double>(at >> 32) * 0x1.0p-31 - 1;
            const double oy = static_cast<double>(at & 0xFFFFFFFFu) * 0x1.0p-31 - 1;
            if (ox * ox + oy * oy >= 1) continue;
            x[n] = static_cast<float>(ox);
            y[n] = static_cast<float>(oy);
            ++n;
        }
    }
};
const RetryPlaces& retryPlaces() {
    static const RetryPlaces places;
    return places;
}

}  // namespace

LayerTrier::LayerTrier(const Plan& plan, std::size_t layer)
    : plan_(plan), layer_(plan.layers[layer]), index_(layer) {
    const double reach = layer_.spacing + plan_.slack;
    const int strips = layer_.spacing > 0
                           ? static_cast<int>(std::clamp(std::floor(plan_.width / (kStripSpacings * reach)), 1.0,
                                                         static_cast<double>(kMaxStrips)))
                           : kMaxStrips;
    strips_.resize(static_cast<std::size_t>(strips));
    for (int i = 0; i < strips; ++i) {
        strips_[static_cast<std::size_t>(i)].xLow = plan_.width * i / strips;
        strips_[static_cast<std::size_t>(i)].xHigh = plan_.width * (i + 1) / strips;
    }
    rampX_ = kStripRampSpacings * layer_.spacing;
    const RetryPlaces& places = retryPlaces();
    retryX_.resize(kRetryPlaces);
    retryY_.resize(kRetryPlaces);
    for (std::size_t k = 0; k < kRetryPlaces; ++k) {
        retryX_[k] = static_cast<double>(places.x[k]) * layer_.retryReach;
        retryY_[k] = static_cast<double>(places.y[k]) * layer_.retryReach;
    }
    pad_ = rampX_ + layer_.retryReach + layer_.spacing + 3 * plan_.slack;
}

bool LayerTrier::blocked(float x, float y) const {
    for (const LargerLayer& l : *larger_)
        if (l.objects->near(x, y, l.distance)) return true;
    return false;
}

int LayerTrier::tasks(int round) const {
    const int n = static_cast<int>(strips_.size());
    return round == 0 ? (n + 1) / 2 : n / 2;
}

void LayerTrier::tryBand(std::size_t band, Slot& s, const std::vector<LargerLayer>& larger, LayerObjects* keep,
                         TryRoom& room) {
    begin(band, s, larger, keep, room);
    for (int round = 0; round < 2; ++round)
        for (int t = 0; t < tasks(round); ++t) run(round, t);
    end();
}

void LayerTrier::begin(std::size_t bi, Slot& s, const std::vector<LargerLayer>& larger, LayerObjects* keep,
                       TryRoom& room) {
    const Band& b = layer_.bands[bi];
    const double spacing = layer_.spacing, retryReach = layer_.retryReach, slack = plan_.slack;
    const double yHigh = b.yHigh, yLow = b.yLow;
    slot_ = &s;
    larger_ = &larger;
    keep_ = keep;
    room_ = &room;
    if (room.strips.size() < strips_.size()) room.strips.resize(strips_.size());
    previous_.swap(heldBack_);
    previousTrials_.swap(heldBackTrials_);
    heldBack_.assign(s.held.begin(), s.held.end());
    heldBackTrials_.assign(s.heldTrials.begin(), s.heldTrials.end());
    const double triedTop = std::max(yHigh, heldTop_);  // the highest of those tried
    heldTop_ = s.heldTop;
    const std::size_t first = previous_.size();
    first_ = first;

    // Those settled when drawn that a larger layer's object stands too near
    // are tried with the rest, in the order of their ranks.
    const std::vector<Trial>* own = &s.trials;
    if (!larger.empty()) {
        extra_.clear();
        s.lowKept.clear();
        const double carriedBelow = carriedLine(plan_, layer_, heldTop_);
        for (std::uint32_t i : s.settled) {
            const auto [x, y] = s.at[i];
            if (blocked(x, y)) {
                s.state[i] = Mark::Tried;
                extra_.push_back(Trial{x, y, i, bucketOf(s.draw[i]), s.listAt(i), s.draw[i]});
            } else if (y < carriedBelow) {
                s.lowKept.emplace_back(x, y);
            }
        }
        if (!extra_.empty()) {
            if (spacing > 0) sortByBucket(extra_, scratch_, bucketStart_);
            ownOrder_.resize(s.trials.size() + extra_.size());
            std::merge(s.trials.begin(), s.trials.end(), extra_.begin(), extra_.end(), ownOrder_.begin(),
                       [&](const Trial& a, const Trial& c) {
                           return spacing > 0 && (a.bucket != c.bucket ? a.bucket < c.bucket : a.index < c.index);
                       });
            own = &ownOrder_;
        }
    }

    // Those from above first within a bucket: they come first in the order
    // of the candidates tried.
    const auto inOrder = [&](auto&& visit) {
        std::size_t p = 0, q = 0;
        const auto ownAt = [&](std::size_t j) {
            Trial t = (*own)[j];
            t.index += static_cast<std::uint32_t>(first);
            return t;
        };
        while (p < previousTrials_.size() && q < own->size())
            visit(previousTrials_[p].bucket <= (*own)[q].bucket ? previousTrials_[p++] : ownAt(q++));
        while (p < previousTrials_.size()) visit(previousTrials_[p++]);
        while (q < own->size()) visit(ownAt(q++));
    };
    const std::size_t tried = previousTrials_.size() + own->size();
    previousKept_.assign(first, 0);

    // Into the strips, each in that order. A candidate of a strip of the
    // first round near its edge with one of the second goes to that one by
    // its rank. The strips' lists keep their room from band to band.
    std::vector<StripWork>& work = room.strips;
    for (std::size_t k = 0; k < strips_.size(); ++k) {
        work[k].trials.clear();
        work[k].kept.clear();
    }
    const auto n = static_cast<std::int64_t>(strips_.size());
    const double perStrip = static_cast<double>(n) / plan_.width;
    inOrder([&](const Trial& t) {
        std::int64_t k = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(t.x) * perStrip), 0, n - 1);
        if (k % 2 == 0 && rampX_ > 0) {
            const double rank = static_cast<double>(t.draw >> 48);
            const double left = static_cast<double>(t.x) - strips_[static_cast<std::size_t>(k)].xLow;
            const double right = strips_[static_cast<std::size_t>(k)].xHigh - static_cast<double>(t.x);
            if (k > 0 && left < rampX_ && left <= right && rank >= left / rampX_ * 65536.0)
                --k;
            else if (k + 1 < n && right < rampX_ && right < left && rank >= right / rampX_ * 65536.0)
                ++k;
        }
        work[static_cast<std::size_t>(k)].trials.push_back(t);
    });

    gridLow_ = yLow - retryReach - slack;
    gridHigh_ = triedTop + retryReach + spacing + slack;
    // Covered ground is kept where the band's own candidates crowd it, and
    // wherever larger layers stand: their wide discs take most places.
    covering_ = spacing > 0 && (!larger.empty() || static_cast<double>(tried) * spacing * spacing /
                                                           (plan_.width * std::max(triedTop - yLow, spacing)) >=
                                                       kCoverFrom);
}

void LayerTrier::run(int round, int task) {
    const int index = round == 0 ? 2 * task : 2 * task + 1;
    tryStrip(round, index);
}

void LayerTrier::tryStrip(int round, int index) {
    const Strip& strip = strips_[static_cast<std::size_t>(index)];
    StripWork& st = room_->strips[static_cast<std::size_t>(index)];
    Slot& s = *slot_;
    const std::size_t first = first_;
    const double spacing = layer_.spacing, slack = plan_.slack;
    const bool spaced = spacing > 0;
    // The ground its tries reach, and the objects they may meet there: those
    // carried from above, and in the second round those kept by the strips
    // beside it.
    const double pad = (round == 0 ? pad_ - rampX_ : pad_);
    const bool whole = strips_.size() == 1;
    const double xLow = whole ? 0.0 : strip.xLow - pad, xHigh = whole ? plan_.width + slack : strip.xHigh + pad;
    const auto inside = [&](float x) { return whole || (x >= xLow && x <= xHigh); };
    const auto neighbours = [&](auto&& visit) {
        for (const auto& [x, y] : strip.carried)
            if (inside(x)) visit(x, y);
        if (round == 1) {
            for (int k : {index - 1, index + 1}) {
                if (k < 0 || k >= static_cast<int>(strips_.size())) continue;
                for (const auto& [x, y] : room_->strips[static_cast<std::size_t>(k)].kept)
                    if (inside(x)) visit(x, y);
            }
        }
    };
    double nearOwn = 0;
    if (spaced) {
        std::size_t met = 0;
        neighbours([&](float, float) { ++met; });
        // About a cell a candidate: the grid costs no more than the strip.
        st.grid.reset(xLow, xHigh, gridLow_, gridHigh_, spacing, slack / 2,
                      std::max(whole ? 1024.0 : 64.0, static_cast<double>(st.trials.size() + met) / kPerCell));
        neighbours([&](float x, float y) { st.grid.keep(x, y); });
        if (covering_) {
            st.cover.reset(xLow - slack, xHigh, gridLow_, gridHigh_, spacing / kCoverCells, plan_.width);
            nearOwn = st.grid.distance().surelyNear();
            neighbours([&](float x, float y) { st.cover.mark(x, y, nearOwn); });
            for (const LargerLayer& l : *larger_)
                l.objects->forEachIn(xLow - l.distance.reach, xHigh + l.distance.reach, gridLow_ - l.distance.reach,
                                     gridHigh_ + l.distance.reach,
                                     [&](float x, float y) { st.cover.mark(x, y, l.distance.surelyNear()); });
        }
    }
    const auto kept = [&](std::uint32_t i, float x, float y) {
        if (i < first)
            previousKept_[i] = 1;
        else
            s.state[i - first] = Mark::Kept;
        if (spaced) st.grid.keep(x, y);
        if (covering_) st.cover.mark(x, y, nearOwn);
        st.kept.emplace_back(x, y);
    };
    const bool anyLarger = !larger_->empty();
    // A place in a covered cell is taken; otherwise the grid and the larger
    // layers say.
    const auto free = [&](float x, float y) {
        if (covering_ && st.cover.covered(x, y)) return false;
        return (!spaced || st.grid.free(x, y)) && !(anyLarger && blocked(x, y));
    };
    const bool oneMask = layer_.masks.size() == 1;
    const Coverage::View cover = st.cover.view();
    const Ground* const ground = plan_.ground ? &*plan_.ground : nullptr;
    WanderNoise::Cache noise;
    EdgeField::Row edgeRow;
    const double land = plan_.width;
    const std::vector<Trial>& order = st.trials;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (spaced && i + kAhead < order.size()) st.grid.prefetch(order[i + kAhead].x, order[i + kAhead].y);
        const Trial& c = order[i];
        if (free(c.x, c.y)) {
            kept(c.index, c.x, c.y);
            continue;
        }
        if (!spaced) continue;
        const bool above = c.index < first;
        const std::size_t ownIndex = c.index - first;
        const std::uint64_t seed = c.draw;
        const Group& g = plan_.groups[plan_.groupOfList[c.list]];
        const MaskPlan& gm = plan_.masks[g.mask];
        const std::uint8_t* own = gm.pixelAt(c.x, c.y);
        const std::int32_t asked = g.perPixel[own[static_cast<int>(g.channel)]];
        const int retries = oneMask ? retriesAt(plan_, layer_, own) : retriesAt(plan_, layer_, c.x, c.y);
        const std::uint64_t walk = retryDraw(seed, 0);
        const std::size_t step = static_cast<std::size_t>(walk >> 32) | 1u;
        std::size_t at = static_cast<std::size_t>(walk);
        const double cx = c.x, cy = c.y;
        for (int j = 0; j < retries; ++j, at += step) {
            const std::size_t k = at & (kRetryPlaces - 1);
            const float x = static_cast<float>(cx + retryX_[k]);
            const float y = static_cast<float>(cy + retryY_[k]);
            if (!(x >= 0 && y >= 0 && x < land && y < land)) continue;
            if (covering_ && cover.covered(x, y)) continue;
            if (!st.grid.free(x, y) || (anyLarger && blocked(x, y))) continue;
            // The mask's density holds: a place whose pixel asks for fewer
            // candidates is taken in proportion (looked at last: at
            // saturation most places are taken).
            const std::int32_t there = g.perPixel[gm.pixelAt(x, y)[static_cast<int>(g.channel)]];
            if (there < asked &&
                ((retryDraw(seed, 1 + static_cast<std::uint64_t>(j)) >> 32) * static_cast<std::uint64_t>(asked)) >> 32 >=
                    static_cast<std::uint64_t>(there))
                continue;
            // A place the candidate's rules refuse is a failed try.
            if (plan_.accepting) {
                const std::uint64_t number = above ? previous_[c.index].number : s.number[ownIndex];
                const int e = plan_.edgesOfList[c.list];
                const Surroundings around{ground, &noise, e >= 0 ? &s.edges[static_cast<std::size_t>(e)] : nullptr,
                                          &edgeRow};
                if (plan_.accepts[c.list].check(around, x, y, number, static_cast<std::uint32_t>(j) + 1) != Cause::Kept)
                    continue;
            }
            kept(c.index, x, y);
            if (above)
                previous_[c.index].at = Placement{x, y, previous_[c.index].at.direction};
            else
                s.at[ownIndex] = {x, y};
            break;
        }
    }
}

void LayerTrier::end() {
    Slot& s = *slot_;
    if (layer_.spacing > 0) {
        // Those kept below the line may meet the next band's tries.
        const double line = carriedLine(plan_, layer_, heldTop_);
        std::vector<std::pair<float, float>> next;
        for (const auto& point : carried_)
            if (point.second < line) next.push_back(point);
        for (std::size_t k = 0; k < strips_.size(); ++k)
            for (const auto& point : room_->strips[k].kept)
                if (point.second < line) next.push_back(point);
        next.insert(next.end(), s.lowKept.begin(), s.lowKept.end());
        carried_.swap(next);
        // Each strip's share, with those beyond its edges that its tries
        // may meet.
        for (Strip& st : strips_) st.carried.clear();
        const auto n = static_cast<std::int64_t>(strips_.size());
        const double perStrip = static_cast<double>(n) / plan_.width;
        for (const auto& point : carried_) {
            const double x = point.first;
            const std::int64_t k0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x - pad_) * perStrip)), 0, n - 1);
            const std::int64_t k1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((x + pad_) * perStrip)), 0, n - 1);
            for (std::int64_t k = std::max<std::int64_t>(k0 - 1, 0); k <= std::min(k1 + 1, n - 1); ++k)
                strips_[static_cast<std::size_t>(k)].carried.push_back(point);
        }
    }
    s.fromAbove.clear();
    for (std::size_t i = 0; i < first_; ++i)
        if (previousKept_[i]) s.fromAbove.push_back(SpacedObject{previous_[i].at, previous_[i].list, previous_[i].number});
    if (keep_ != nullptr) {
        keptNow_.clear();
        for (std::size_t k = 0; k < strips_.size(); ++k)
            keptNow_.insert(keptNow_.end(), room_->strips[k].kept.begin(), room_->strips[k].kept.end());
        for (std::uint32_t i : s.settled)
            if (s.state[i] == Mark::Kept) keptNow_.push_back(s.at[i]);
        keep_->add(keptNow_);
    }
}

}  // namespace velstra2::spaced
