#include "engine/place/accept.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/place/exact_trig.h"

namespace velstra2 {

std::string_view causeName(Cause cause) {
    switch (cause) {
        case Cause::Kept: return "kept";
        case Cause::NoGround: return "no ground";
        case Cause::Altitude: return "altitude";
        case Cause::Slope: return "slope";
        case Cause::Aspect: return "aspect";
        case Cause::KeepOut: return "keep-outs";
        case Cause::KeepIn: return "keep-ins";
        case Cause::Edge: return "edges";
        case Cause::Variation: return "variation";
        case Cause::Spacing: return "spacing";
    }
    return "";
}

std::int64_t LeftOut::ground() const {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < kCauses; ++i)
        if (isGroundCause(static_cast<Cause>(i))) n += by[i];
    return n;
}

std::int64_t LeftOut::total() const {
    std::int64_t n = 0;
    for (std::size_t i = 1; i < kCauses; ++i) n += by[i];
    return n;
}

namespace {

// The tangent of a slope limit squared; infinite at 90 degrees.
double tanSquared(double degrees) {
    if (degrees >= 90) return std::numeric_limits<double>::infinity();
    const double t = trig::tanDeg(degrees);
    return t * t;
}

// The chance to keep an object at `v` within [low, high] with ramps `fade`
// wide inside each end that is a limit: 1 past the ramps, falling linearly
// to 0 at an end; where the two ramps meet, the smaller chance.
double rampChance(double v, double low, double high, bool lowLimits, bool highLimits, double fade) {
    if (!(fade > 0)) return 1;
    double chance = 1;
    if (lowLimits) chance = std::min(chance, (v - low) / fade);
    if (highLimits) chance = std::min(chance, (high - v) / fade);
    return chance;
}

// How b lies from a, turning clockwise on the compass: above 0 when b is
// less than half a turn clockwise from a. Directions as (east, north).
double clockwise(double aEast, double aNorth, double bEast, double bNorth) { return aNorth * bEast - aEast * bNorth; }

}  // namespace

Acceptance::Acceptance(const LayerRules& rules, std::uint64_t seed, std::uint32_t list,
                       const std::vector<KeepArea>* areas, double originEast, double originNorth)
    : keepOuts_(rules.keepOuts), keepIns_(rules.keepIns), areas_(areas), originEast_(originEast),
      originNorth_(originNorth), seed_(seed), list_(list) {
    keeps_ = !keepOuts_.empty() || !keepIns_.empty();
    if (keeps_ && areas_ == nullptr) throw std::invalid_argument("a layer keeps from areas the run does not have");
    if (rules.edge.any()) {
        edged_ = true;
        edge_ = rules.edge;
        edgeKey_ = keyedPrefix(seed, list, Purpose::Edge);
    }
    if (rules.wander.any()) {
        wanders_ = true;
        noise_ = WanderNoise(rules.wander.size, seed, rules.wander.seed.value_or(list));
        wanderBase_ = 1 / (1 + rules.wander.amount);
        wanderScale_ = rules.wander.amount / (1 + rules.wander.amount);
        wanderLeast_ = wanderBase_ - wanderScale_;
        wanderKey_ = keyedPrefix(seed, list, Purpose::Variation);
    }
    const GroundLimits& g = rules.ground;
    ground_ = g.any();
    readsGround_ = rules.readsGround();
    variation_ = rules.variation;
    if (g.altitude) {
        altitude_ = true;
        altitudeRange_ = *g.altitude;
        altitudeFade_ = g.altitudeFade;
    }
    if (g.slope) {
        slope_ = true;
        slopeRange_ = *g.slope;
        slopeFade_ = g.slopeFade;
        slopeLow2_ = slopeRange_.low > 0 ? tanSquared(slopeRange_.low) : 0;
        slopeHigh2_ = tanSquared(slopeRange_.high);
    }
    if (g.aspect) {
        aspect_ = true;
        const double from = g.aspect->low, to = g.aspect->high;
        fromEast_ = trig::sinDeg(from);
        fromNorth_ = trig::cosDeg(from);
        toEast_ = trig::sinDeg(to);
        toNorth_ = trig::cosDeg(to);
        turn_ = to > from ? to - from : to - from + 360;
    }
}

void Acceptance::noEdgeField() { throw std::logic_error("a list with edges was checked without its edge field"); }

Cause Acceptance::checkKeeps(double x, double y, const DrawKey& key, std::uint32_t* area) const {
    // Each keep-out in the run's order: out when inside it or nearer than
    // its distance, thinned over its fade beyond.
    for (const LayerKeep& k : keepOuts_) {
        const KeepDistance d = (*areas_)[k.area].index.distanceAt(x, y, k.distance + k.fade, k.distance);
        const bool out = d.inside || d.distance < k.distance ||
                         (k.fade > 0 && d.distance < k.distance + k.fade &&
                          !keptByChance(key, purposeOf(Purpose::KeepOutFade, k.area), (d.distance - k.distance) / k.fade));
        if (out) {
            if (area != nullptr) *area = k.area;
            return Cause::KeepOut;
        }
    }
    if (keepIns_.empty()) return Cause::Kept;
    // Inside any keep-in, at least its distance from its edges, thinned
    // over its fade further in: the best chance of them.
    double chance = 0;
    std::uint32_t first = keepIns_.front().area;
    for (const LayerKeep& k : keepIns_) {
        const KeepDistance d = (*areas_)[k.area].index.distanceAt(x, y, k.distance + k.fade, k.distance);
        if (!d.inside || d.distance < k.distance) continue;
        const double c = k.fade > 0 ? (d.distance - k.distance) / k.fade : 1.0;
        if (c >= 1) return Cause::Kept;
        if (c > chance) {
            chance = c;
            first = k.area;
        }
    }
    if (chance > 0 && keptByChance(key, purposeOf(Purpose::KeepInFade, first), chance)) return Cause::Kept;
    if (area != nullptr) *area = first;
    return Cause::KeepIn;
}

Cause Acceptance::checkGround(const Ground& ground, double x, double y, const DrawKey& key) const {
    const double h = ground.height(x, y);
    // Horn's sums are NaN exactly where the gradient is (8 spacing is a
    // number above 0), so the division waits until the gradient is needed.
    const HornSums sums = ground.hornSumsOf(x, y);
    if (std::isnan(h) || !sums.known) return Cause::NoGround;
    if (altitude_) {
        const Range& r = altitudeRange_;
        if (!(h >= r.low && h <= r.high)) return Cause::Altitude;
        const double chance = rampChance(h, r.low, r.high, std::isfinite(r.low), std::isfinite(r.high), altitudeFade_);
        if (!keptByChance(key, Purpose::AltitudeFade, chance)) return Cause::Altitude;
    }
    Gradient grad;
    bool divided = false;
    const auto gradient = [&]() -> const Gradient& {
        if (!divided) grad = hornGradient(sums, ground.spacing());
        divided = true;
        return grad;
    };
    if (slope_) {
        // Far enough inside or outside both ends, the sums squared tell
        // what the gradient squared would; nearer, the gradient decides.
        const SlopeSide side = slopeSide(sums, ground.hornScale());
        if (side == SlopeSide::Outside) return Cause::Slope;
        if (side == SlopeSide::Near || slopeFade_ > 0) {
            const double g2 = gradient().squared();
            if (!(g2 >= slopeLow2_ && g2 <= slopeHigh2_)) return Cause::Slope;
            if (slopeFade_ > 0) {
                const Range& r = slopeRange_;
                const double degrees = trig::atanDeg(std::sqrt(g2));
                const double chance = rampChance(degrees, r.low, r.high, r.low > 0, r.high < 90, slopeFade_);
                if (!keptByChance(key, Purpose::SlopeFade, chance)) return Cause::Slope;
            }
        }
    }
    if (aspect_) {
        // Flat ground faces no way. The ground faces down its gradient.
        const Gradient& g = gradient();
        if (!(g.squared() > 0)) return Cause::Aspect;
        const double east = -g.east, north = -g.north;
        bool within;
        if (turn_ >= 360) {
            within = true;
        } else if (turn_ <= 180) {
            within = clockwise(fromEast_, fromNorth_, east, north) >= 0 && clockwise(east, north, toEast_, toNorth_) >= 0;
        } else {
            within = !(clockwise(toEast_, toNorth_, east, north) > 0 && clockwise(east, north, fromEast_, fromNorth_) > 0);
        }
        if (!within) return Cause::Aspect;
    }
    return Cause::Kept;
}

Acceptance::SlopeSide Acceptance::slopeSide(const HornSums& sums, double scale) const {
    // The gradient squared, g2 = (e / s)^2 + (n / s)^2 with s = 8 spacing,
    // lies within a few units in the last place of q = (e^2 + n^2) k, k the
    // ground's 1 / s^2 rounded, wherever q is a normal number far from the
    // ends of the doubles (each step rounds once, relatively; a part too
    // small to be normal is too small to count beside the other). A margin
    // of a millionth of a millionth is thousands of times that.
    if (sums.east == 0 && sums.north == 0) return slopeLow2_ == 0 ? SlopeSide::Inside : SlopeSide::Outside;
    const double q = (sums.east * sums.east + sums.north * sums.north) * scale;
    if (!(q >= 1e-250 && q <= 1e250)) return SlopeSide::Near;
    constexpr double kMargin = 1e-12;
    if (q < slopeLow2_ * (1 - kMargin) || q > slopeHigh2_ * (1 + kMargin)) return SlopeSide::Outside;
    if (q >= slopeLow2_ * (1 + kMargin) && q <= slopeHigh2_ * (1 - kMargin)) return SlopeSide::Inside;
    return SlopeSide::Near;
}

}  // namespace velstra2
