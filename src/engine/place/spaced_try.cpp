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

// The n-th of a sequence of draws from one 64-bit seed (SplitMix64's
// output function): where a candidate tries again, independent of threads.
std::uint64_t retryDraw(std::uint64_t seed, std::uint64_t n) noexcept {
    std::uint64_t z = seed + (n + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

LayerTrier::LayerTrier(const Plan& plan, std::size_t layer)
    : plan_(plan), layer_(plan.layers[layer]), index_(layer) {}

void LayerTrier::tryBand(std::size_t bi, Slot& s, const std::vector<LargerLayer>& larger, LayerObjects* keep) {
    const Band& b = layer_.bands[bi];
    const double spacing = layer_.spacing, retryReach = layer_.retryReach, slack = plan_.slack;
    const double yHigh = b.yHigh, yLow = b.yLow;
    previous_.swap(heldBack_);
    previousTrials_.swap(heldBackTrials_);
    heldBack_.assign(s.held.begin(), s.held.end());
    heldBackTrials_.assign(s.heldTrials.begin(), s.heldTrials.end());
    const double triedTop = std::max(yHigh, heldTop_);  // the highest of those tried
    heldTop_ = s.heldTop;
    const std::size_t first = previous_.size();
    const auto blocked = [&](float x, float y) {
        for (const LargerLayer& l : larger)
            if (l.objects->near(x, y, l.distance)) return true;
        return false;
    };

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
                extra_.push_back(trialOf(plan_, layer_, x, y, i, s.listAt(i), s.draw[i]));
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
    order_.resize(previousTrials_.size() + own->size());
    std::size_t p = 0, q = 0, o = 0;
    const auto ownAt = [&](std::size_t j) {
        Trial t = (*own)[j];
        t.index += static_cast<std::uint32_t>(first);
        return t;
    };
    while (p < previousTrials_.size() && q < own->size())
        order_[o++] = previousTrials_[p].bucket <= (*own)[q].bucket ? previousTrials_[p++] : ownAt(q++);
    while (p < previousTrials_.size()) order_[o++] = previousTrials_[p++];
    while (q < own->size()) order_[o++] = ownAt(q++);
    previousKept_.assign(first, 0);

    keptNow_.clear();
    const bool spaced = spacing > 0;
    // About a cell a candidate: the grid costs no more than the band.
    const double gridLow = yLow - retryReach - slack, gridHigh = triedTop + retryReach + spacing + slack;
    bool covering = false;
    double nearOwn = 0;
    if (spaced) {
        grid_.reset(plan_.width + slack, gridLow, gridHigh, spacing, slack / 2,
                    std::max(1024.0, static_cast<double>(order_.size() + carried_.size()) / 3));
        for (const auto& [x, y] : carried_) grid_.keep(x, y);
        const double perSpacing =
            static_cast<double>(order_.size()) * spacing * spacing / (plan_.width * std::max(triedTop - yLow, spacing));
        covering = perSpacing >= kCoverFrom;
        if (covering) {
            cover_.reset(-slack, plan_.width + slack, gridLow, gridHigh, spacing / kCoverCells, plan_.width);
            nearOwn = grid_.distance().surelyNear();
            for (const auto& [x, y] : carried_) cover_.mark(x, y, nearOwn);
            for (const LargerLayer& l : larger)
                l.objects->forEachIn(gridLow - l.distance.reach, gridHigh + l.distance.reach,
                                     [&](float x, float y) { cover_.mark(x, y, l.distance.surelyNear()); });
        }
    }
    const auto kept = [&](std::uint32_t i, float x, float y) {
        if (i < first)
            previousKept_[i] = 1;
        else
            s.state[i - first] = Mark::Kept;
        if (spaced) grid_.keep(x, y);
        if (covering) cover_.mark(x, y, nearOwn);
        if (keep != nullptr) keptNow_.emplace_back(x, y);
    };
    // A place in a covered cell is taken; otherwise the grid and the larger
    // layers say.
    const auto free = [&](float x, float y) {
        if (covering && cover_.covered(x, y)) return false;
        return (!spaced || grid_.free(x, y)) && !blocked(x, y);
    };
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (spaced && i + kAhead < order_.size()) grid_.prefetch(order_[i + kAhead].x, order_[i + kAhead].y);
        const Trial& c = order_[i];
        if (free(c.x, c.y)) {
            kept(c.index, c.x, c.y);
            continue;
        }
        // Where every place it could try again is taken, it is left out
        // at once.
        if (!spaced || (covering && cover_.diskCovered(c.x, c.y, retryReach))) continue;
        const bool above = c.index < first;
        const std::size_t ownIndex = c.index - first;
        const std::uint64_t seed = c.draw;
        const Group& g = plan_.groups[plan_.groupOfList[c.list]];
        const MaskPlan& gm = plan_.masks[g.mask];
        const std::int32_t asked = c.asked;
        const int retries = c.retries;
        for (int j = 0; j < retries; ++j) {
            const auto draw = [&](int k) { return retryDraw(seed, 3 * static_cast<std::uint64_t>(j) + k); };
            // Uniform over the disk (a square of draws, those outside left
            // out): no direction preferred.
            const double ox = (2.0 * static_cast<double>(draw(0) >> 11) * 0x1.0p-53 - 1) * retryReach;
            const double oy = (2.0 * static_cast<double>(draw(1) >> 11) * 0x1.0p-53 - 1) * retryReach;
            if (ox * ox + oy * oy >= retryReach * retryReach) continue;
            const float x = static_cast<float>(static_cast<double>(c.x) + ox);
            const float y = static_cast<float>(static_cast<double>(c.y) + oy);
            if (!(x >= 0 && y >= 0 && x < plan_.width && y < plan_.width)) continue;
            if (covering && cover_.covered(x, y)) continue;
            // The mask's density holds: a place whose pixel asks for fewer
            // candidates is taken in proportion.
            const std::int32_t there = g.perPixel[gm.pixelAt(x, y)[static_cast<int>(g.channel)]];
            if (there < asked &&
                ((draw(2) >> 32) * static_cast<std::uint64_t>(asked)) >> 32 >= static_cast<std::uint64_t>(there))
                continue;
            if (!grid_.free(x, y) || blocked(x, y)) continue;
            kept(c.index, x, y);
            if (above)
                previous_[c.index].at = Placement{x, y, previous_[c.index].at.direction};
            else
                s.at[ownIndex] = {x, y};
            break;
        }
    }
    if (spaced) {
        carried_.clear();
        grid_.forEachBelow(carriedLine(plan_, layer_, heldTop_), [&](float x, float y) { carried_.emplace_back(x, y); });
        carried_.insert(carried_.end(), s.lowKept.begin(), s.lowKept.end());
    }
    s.fromAbove.clear();
    for (std::size_t i = 0; i < first; ++i)
        if (previousKept_[i]) s.fromAbove.push_back(SpacedObject{previous_[i].at, previous_[i].list});
    if (keep != nullptr) {
        for (std::uint32_t i : s.settled)
            if (s.state[i] == Mark::Kept) keptNow_.push_back(s.at[i]);
        keep->add(keptNow_);
    }
}

}  // namespace velstra2::spaced
