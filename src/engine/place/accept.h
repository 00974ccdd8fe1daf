// The acceptance step: whether an object drawn at a place is kept, by every
// rule of its layer that may leave it out, and if not, why. Every pass calls
// it for every object it draws (the lists pass as it places, the spaced pass
// where a candidate is drawn and at each of its tries again), so the rules
// decide alike whatever the scatter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/place/edge_field.h"
#include "engine/place/ground.h"
#include "engine/place/keyed.h"
#include "engine/place/layer_rules.h"
#include "engine/place/variation.h"
#include "engine/place/wander_noise.h"

namespace velstra2 {

// Why an object was left out, in the order the causes are checked: an
// object left out is counted under the first cause that leaves it out.
enum class Cause : std::uint8_t {
    Kept = 0,
    NoGround,  // the heightmap has no data there
    Altitude,
    Slope,
    Aspect,
    KeepOut,   // a keep-out is too near (which one: LeftOut::byArea)
    KeepIn,    // outside every keep-in it grows in, or too near its edge
    Edge,      // thinned near the edge of its layer's area
    Variation, // thinned by its layer's wandering density
    Spacing,   // the spaced pass found no free place for it
};
constexpr std::size_t kCauses = 10;

// The word for the cause in the result texts: "no ground", "altitude"...
std::string_view causeName(Cause cause);

// Whether the cause is one of the ground's (NoGround to Aspect).
constexpr bool isGroundCause(Cause c) { return c >= Cause::NoGround && c <= Cause::Aspect; }

// Objects of a list left out, by cause, and by the area (keep-out or
// keep-in, by its place in the run's list) that left them out.
struct LeftOut {
    std::array<std::int64_t, kCauses> by{};
    std::vector<std::int64_t> byArea;
    void area(std::uint32_t a) {
        if (byArea.size() <= a) byArea.resize(a + 1, 0);
        ++byArea[a];
    }
    std::int64_t& operator[](Cause c) { return by[static_cast<std::size_t>(c)]; }
    std::int64_t operator[](Cause c) const { return by[static_cast<std::size_t>(c)]; }
    std::int64_t ground() const;
    std::int64_t total() const;  // by every cause
    LeftOut& operator+=(const LeftOut& o) {
        for (std::size_t i = 0; i < kCauses; ++i) by[i] += o.by[i];
        if (byArea.size() < o.byArea.size()) byArea.resize(o.byArea.size(), 0);
        for (std::size_t i = 0; i < o.byArea.size(); ++i) byArea[i] += o.byArea[i];
        return *this;
    }
};

// What the acceptance step reads around an object besides its list's
// rules: the ground (needed where the list reads it), a cache of the
// noise's lattice cells for a thread's run of objects (none: no cache), and
// the list's edge field of the rows the object lies in (needed where the
// list has edges) with the thread's row of it.
struct Surroundings {
    Surroundings(const Ground* ground = nullptr, WanderNoise::Cache* noise = nullptr, const EdgeField* edges = nullptr,
                 EdgeField::Row* edgeRow = nullptr)
        : ground(ground), noise(noise), edges(edges), edgeRow(edgeRow) {}
    const Ground* ground;
    WanderNoise::Cache* noise;
    const EdgeField* edges;
    EdgeField::Row* edgeRow;  // the thread's row of the edge field, or none
};

// A list's rules made ready to decide: the limits turned once into what
// the step compares (the squares of the slope limits' tangents, the aspect
// range's ends as directions), its keyed draws keyed by the run's seed and
// the list's place in the run.
class Acceptance {
public:
    // Keeps every object.
    Acceptance() = default;
    // `areas`: the run's keep-outs and keep-ins (which must outlive it),
    // looked up at the object's position plus the map origin.
    Acceptance(const LayerRules& rules, std::uint64_t seed, std::uint32_t list,
               const std::vector<KeepArea>* areas = nullptr, double originEast = 0, double originNorth = 0);

    // Whether any object may be left out here (besides the spacing).
    bool decides() const { return ground_ || keeps_ || edged_ || wanders_; }
    // Its edges, which the pass works the field of out for it (distance 0:
    // none).
    const EdgeRule& edge() const { return edge_; }
    // Whether the list reads the ground: to decide, or to vary its objects.
    bool readsGround() const { return readsGround_; }
    // Its objects' variation, and the key of the draws for the index-th.
    const Variation& variation() const { return variation_; }
    DrawKey key(std::uint64_t index, std::uint32_t attempt = 0) const { return DrawKey{seed_, list_, index, attempt}; }

    // The object at (x, y), the index-th of its list before anything is
    // left out (a spaced candidate's number in the run and its try), in
    // its surroundings (the ground needed when readsGround()). Cause::Kept
    // when every rule keeps it.
    // The area that left the object out, for Cause::KeepOut and KeepIn,
    // goes to `area`.
    Cause check(const Surroundings& around, float x, float y, std::uint64_t index, std::uint32_t attempt = 0,
                std::uint32_t* area = nullptr) const {
        if (!decides()) return Cause::Kept;
        const DrawKey key{seed_, list_, index, attempt};
        if (ground_) {
            const Cause c = checkGround(*around.ground, x, y, key);
            if (c != Cause::Kept) return c;
        }
        if (keeps_) {
            const Cause c =
                checkKeeps(static_cast<double>(x) + originEast_, static_cast<double>(y) + originNorth_, key, area);
            if (c != Cause::Kept) return c;
        }
        if (edged_) {
            // Thinned linearly to the edge: the chance is d / D within D of it.
            if (around.edges == nullptr) noEdgeField();
            if (!around.edges->keeps(x, y, [&] { return keyedUniformFrom(edgeKey_, key); }, around.edgeRow))
                return Cause::Edge;
        }
        if (wanders_) {
            // A draw below the least chance anywhere keeps the object
            // whatever the noise: rounding keeps the chance at or above
            // it, as n >= -1. Otherwise without a branch on the draw,
            // which cannot be foreseen, so that the noise of the objects
            // after it is worked out meanwhile.
            const double u = keyedUniformFrom(wanderKey_, key);
            if (u < wanderLeast_) return Cause::Kept;
            const double chance = wanderChance(x, y, around.noise);
            const bool kept = (u < chance) | (chance >= 1);
            return static_cast<Cause>(static_cast<int>(Cause::Variation) * !kept);
        }
        return Cause::Kept;
    }

    // The chance the wandering density keeps an object at (x, y):
    // (1 + A n) / (1 + A), worked out as 1 / (1 + A) + (A / (1 + A)) n, n
    // the layer's noise (positions without the map origin).
    double wanderChance(double x, double y, WanderNoise::Cache* cache = nullptr) const {
        return wanderBase_ + wanderScale_ * noise_.at(x, y, cache);
    }

private:
    [[noreturn]] static void noEdgeField();
    Cause checkGround(const Ground& ground, double x, double y, const DrawKey& key) const;
    // Where Horn's sums put the slope against the limit's ends: surely
    // within them, surely outside, or too near an end to tell without the
    // gradient itself. `scale`: the ground's hornScale().
    enum class SlopeSide { Inside, Outside, Near };
    SlopeSide slopeSide(const HornSums& sums, double scale) const;
    Cause checkKeeps(double x, double y, const DrawKey& key, std::uint32_t* area) const;

    bool ground_ = false, readsGround_ = false, keeps_ = false, edged_ = false, wanders_ = false;
    EdgeRule edge_;
    std::uint64_t edgeKey_ = 0;  // keyedPrefix of its draws
    WanderNoise noise_;
    double wanderBase_ = 1, wanderScale_ = 0;  // 1 / (1 + A), A / (1 + A)
    double wanderLeast_ = 1;                   // the base less the scale
    std::uint64_t wanderKey_ = 0;              // keyedPrefix of its draws
    std::vector<LayerKeep> keepOuts_, keepIns_;
    const std::vector<KeepArea>* areas_ = nullptr;
    double originEast_ = 0, originNorth_ = 0;
    bool altitude_ = false, slope_ = false, aspect_ = false;
    Range altitudeRange_, slopeRange_;
    double altitudeFade_ = 0, slopeFade_ = 0;
    double slopeLow2_ = 0, slopeHigh2_ = 0;  // tan² of the slope's ends (infinite at 90)
    // The aspect's ends as directions (east, north), and how far it turns.
    double fromEast_ = 0, fromNorth_ = 0, toEast_ = 0, toNorth_ = 0, turn_ = 0;
    Variation variation_;
    std::uint64_t seed_ = 1;
    std::uint32_t list_ = 0;
};

}  // namespace velstra2
