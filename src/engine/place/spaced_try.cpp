#include "engine/place/spaced_try.h"

#include <algorithm>
#include <cmath>

namespace velstra2::spaced {

namespace {

// A candidate whose place is taken tries again up to this many times at
// places near it, before it is left out: without a second try, the
// candidates a saturated mask asks for fill a random packing only in part
// (4 per spacing squared keep about 0.55 of the 0.70 it holds).
// Where a square asks for many candidates a spacing squared, fewer tries
// each fill it as well: tries are made up to about kTriesPerSpacing a
// spacing squared in all.
constexpr int kRetries = 16;
constexpr double kTriesPerSpacing = 64;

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

// The pixel of the mask whose square holds (x, y).
const std::uint8_t* LayerTrier::pixelOf(const MaskPlan& mask, float x, float y) const {
    const std::int64_t w = mask.width;
    const float square = mask.square;
    const auto cell = [&](float v) {
        std::int64_t i = std::clamp<std::int64_t>(static_cast<std::int64_t>(v / square), 0, w - 1);
        while (i > 0 && squareCorner(i, square) > v) --i;
        while (i + 1 < w && squareCorner(i + 1, square) <= v) ++i;
        return i;
    };
    const std::int64_t column = cell(x), row = w - 1 - cell(y);
    // A mask shorter than it is wide has no pixels below its last row: the
    // ground there asks for nothing.
    static constexpr std::uint8_t kNothing[kBytesPerPixel] = {0, 0, 0};
    if (row >= mask.rows) return kNothing;
    return mask.view.rgb + kBytesPerPixel * (w * row + column);
}

// How many times at most a candidate at (x, y) tries again: fewer where its
// square asks for many candidates of the layer a spacing squared.
int LayerTrier::retriesIn(float x, float y) const {
    const double s2 = layer_.spacing * layer_.spacing;
    double perSpacing = 0;
    if (layer_.masks.size() == 1) {
        const MaskPlan& mp = plan_.masks[layer_.masks[0]];
        const std::uint8_t* px = pixelOf(mp, x, y);
        double inPixel = 0;
        for (std::size_t gi : mp.groups) {
            const Group& g = plan_.groups[gi];
            if (layer_.share[gi] > 0) inPixel += layer_.share[gi] * g.perPixel[px[static_cast<int>(g.channel)]];
        }
        perSpacing = inPixel * layer_.spacing * layer_.spacing / (static_cast<double>(mp.square) * mp.square);
    } else {
        for (std::size_t m : layer_.masks) {
            const MaskPlan& mp = plan_.masks[m];
            const std::uint8_t* px = pixelOf(mp, x, y);
            double inPixel = 0;
            for (std::size_t gi : mp.groups) {
                const Group& g = plan_.groups[gi];
                if (layer_.share[gi] > 0) inPixel += layer_.share[gi] * g.perPixel[px[static_cast<int>(g.channel)]];
            }
            perSpacing += inPixel * s2 / (static_cast<double>(mp.square) * mp.square);
        }
    }
    return static_cast<int>(
        std::clamp(std::ceil(kTriesPerSpacing / std::max(perSpacing, 1e-9)) - 1, 0.0, double{kRetries}));
}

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
                extra_.push_back(Trial{x, y, i, bucketOf(s.draw[i])});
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
    if (spaced) {
        grid_.reset(plan_.width + slack, yLow - retryReach - slack, triedTop + retryReach + spacing + slack, spacing,
                    slack / 2, std::max(1024.0, static_cast<double>(order_.size() + carried_.size()) / 3));
        for (const auto& [x, y] : carried_) grid_.keep(x, y);
    }
    const auto kept = [&](std::uint32_t i, float x, float y) {
        if (i < first)
            previousKept_[i] = 1;
        else
            s.state[i - first] = Mark::Kept;
        if (spaced) grid_.keep(x, y);
        if (keep != nullptr) keptNow_.emplace_back(x, y);
    };
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (spaced && i + kAhead < order_.size()) grid_.prefetch(order_[i + kAhead].x, order_[i + kAhead].y);
        const Trial& c = order_[i];
        if ((!spaced || grid_.free(c.x, c.y)) && !blocked(c.x, c.y)) {
            kept(c.index, c.x, c.y);
            continue;
        }
        if (!spaced) continue;
        const bool above = c.index < first;
        const std::size_t ownIndex = c.index - first;
        const std::uint16_t list = above ? previous_[c.index].list : s.listAt(ownIndex);
        const std::uint64_t seed = above ? previous_[c.index].draw : s.draw[ownIndex];
        const Group& g = plan_.groups[plan_.groupOfList[list]];
        const MaskPlan& gm = plan_.masks[g.mask];
        const std::uint8_t* px = pixelOf(gm, c.x, c.y);  // its own: it lies in its square
        const std::int32_t asked = g.perPixel[px[static_cast<int>(g.channel)]];
        const int retries = retriesIn(c.x, c.y);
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
            // The mask's density holds: a place whose pixel asks for fewer
            // candidates is taken in proportion.
            const std::int32_t there = g.perPixel[pixelOf(gm, x, y)[static_cast<int>(g.channel)]];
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
