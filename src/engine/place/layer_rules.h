// A layer's rules: what decides, besides its mask, channel and density,
// which of its objects are kept and where. One description, held by every
// list of every pass, filled by a recipe's [[layer]] table and by the batch
// tool's options through the table of rule keys below, so that a new rule
// is a field here and a line of that table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/place/keep_out.h"
#include "engine/place/variation.h"

namespace velstra2 {

// A closed range [low, high]: both ends belong to it. An altitude's ends
// may be infinite (no limit that way).
struct Range {
    double low = 0, high = 0;
    bool operator==(const Range&) const = default;
};

// Where on the ground a layer grows, from the landmass's heightmap. An
// unset range is no limit.
struct GroundLimits {
    std::optional<Range> altitude;  // metres
    std::optional<Range> slope;     // degrees, within [0, 90]
    // Degrees clockwise from north, each in [0, 360], low != high: the
    // directions from `low` clockwise to `high` ([315, 45] faces north).
    std::optional<Range> aspect;
    double altitudeFade = 0;  // metres over which the chance to keep rises from 0 to 1 inside each end
    double slopeFade = 0;     // degrees, the same for the slope
    bool any() const { return altitude.has_value() || slope.has_value() || aspect.has_value(); }
    bool operator==(const GroundLimits&) const = default;
};

// How a layer's objects come in clumps: around centres scattered as a
// Poisson process, each with a Poisson number of objects of mean `objects`
// (at least 1), each object offset from its centre by a Gaussian of
// standard deviation `spread` metres along each axis (cut at 4 spreads).
// The mask still decides how many objects a square holds on average (see
// place/clustered.h).
struct Cluster {
    double objects = 1;
    double spread = 1;
    bool operator==(const Cluster&) const = default;
};
// The bounds of a clump's objects (its mean) and of its spread, in metres
// (above 0).
constexpr double kFewestClusterObjects = 1;
constexpr double kMostClusterObjects = 1000;
constexpr double kMostClusterSpread = 100;

// Edges that thin out: the chance to keep an object rises linearly from 0
// at the edge of the layer's area to 1 at `distance` metres inside it, by
// the exact distance from the object to the nearest square where the layer
// asks for nothing (see EdgeField); with `border`, the landmass's border is
// an edge too.
struct EdgeRule {
    double distance = 0;  // metres, 0: no edge
    bool border = false;
    bool any() const { return distance > 0; }
    bool operator==(const EdgeRule&) const = default;
};

// A density that wanders: the chance to keep an object is
// (1 + amount n) / (1 + amount), n the smooth noise of WanderNoise in
// [-1, 1] at the object's position, whose first octave's lattice points lie
// `size` metres apart. It only thins: the mean density falls by about
// 1 / (1 + amount).
struct Wander {
    double size = 0;    // metres, above 0; 0: no wandering
    double amount = 0;  // 0 to 1
    // The noise's own seed beside the run's: layers given the same one
    // share their wandering. Unset: the list's place in the run.
    std::optional<std::uint32_t> seed;
    bool any() const { return size > 0; }
    bool operator==(const Wander&) const = default;
};

struct LayerRules {
    // The spacing S of the layer in metres, at least 0: each object owns a
    // disc of diameter S (see SpacedList). Unset: the layer is not spaced.
    std::optional<double> spacing;
    GroundLimits ground;
    // Each object's size and lean, in the lines that carry them.
    Variation variation;
    // Its objects in clumps; unset: scattered one by one.
    std::optional<Cluster> cluster;
    // The run's keep-outs it keeps from, and the keep-ins it grows inside
    // (inside any of them), each with its distance and fade.
    std::vector<LayerKeep> keepOuts, keepIns;
    // Its area's edges thinned, and its density wandering.
    EdgeRule edge;
    Wander wander;

    // Whether anything but the spacing may leave an object out.
    bool filters() const {
        return ground.any() || !keepOuts.empty() || !keepIns.empty() || edge.any() || wander.any();
    }
    // Whether the layer reads the ground: to decide, or to vary its objects.
    bool readsGround() const { return ground.any() || variation.readsGround(); }
    bool operator==(const LayerRules&) const = default;
};

inline LayerRules spacedBy(std::optional<double> spacing) {
    LayerRules rules;
    rules.spacing = spacing;
    return rules;
}

// A field of a rule key that takes a table: its name, its bounds, whether
// it is a whole number and whether it must be given.
struct RuleField {
    std::string_view name;
    double min = 0, max = 0;
    bool aboveMin = false;  // above min, not only at least min
    bool whole = false;
    bool required = false;
    std::string_view unit;
    std::string_view summary;
};

// A rule key of a layer: its name (a recipe key), the kind of value it
// takes and its bounds, and where the value goes.
struct RuleKey {
    enum class Kind {
        Number,  // one number within [min, max]
        Range,   // [LOW, HIGH], each within [min, max], LOW <= HIGH (or, for a turn, LOW != HIGH)
        Turn,    // [FROM, TO] degrees, each within [min, max], FROM != TO, going clockwise
        RangeOrNumber,  // a Range, or one number for both ends
        Choice,  // one of the texts of `choices`, given to `set` as its index
        Flag,    // true or false, given to `set` as 1 or 0
        Table,   // a table of `fields`, given to `set` in their order (NaN for a field left out)
    };
    std::string_view name;
    Kind kind = Kind::Number;
    double min = 0, max = 0;     // bounds of each number (may be infinite)
    bool openEnds = false;       // a range's ends may be -inf and inf
    bool needsHeightmap = false; // the rule reads the ground
    bool aboveMin = false;       // the number must be above min, not only at least min
    bool withinDiagonal = false; // at most the landmass's diagonal, too (checked where the landmass is known)
    std::string_view unit;       // "metres", "degrees"
    std::string_view summary;    // one line saying what it does, for messages and the schema
    // Puts the value (one number, or the two ends) into the rules.
    void (*set)(LayerRules& rules, const std::vector<double>& value);
    std::string_view needs;      // the key it is refused without, "" for none

    std::vector<std::string_view> choices = {};  // of a Choice
    // Whether a value of it reads the ground (unset: needsHeightmap says).
    bool (*readsGround)(const std::vector<double>& value) = nullptr;
    std::vector<RuleField> fields = {};  // of a Table
    std::string_view needsWhat = "";      // what `needs` is to it: "the range it fades"
};

// Every rule key of a layer, in the order the docs list them.
const std::vector<RuleKey>& ruleKeys();

// The rule key of that name, or nullptr.
const RuleKey* ruleKey(std::string_view name);

// Why `value` does not suit the key (wrong count of numbers, out of
// bounds, reversed, equal ends of a turn, not finite where it must be), in
// words that follow "NAME takes ..."; "" when it suits. A Table's fields
// are checked one by one (ruleFieldProblem).
std::string ruleValueProblem(const RuleKey& key, const std::vector<double>& value);

// Why `value` does not suit the field, in words that follow "NAME's FIELD
// takes ..."; "" when it suits.
std::string ruleFieldProblem(const RuleField& field, double value);

// What the field takes, in words: "a number of metres above 0".
std::string ruleFieldText(const RuleField& field);

// Whether that value of the key reads the ground, so needs a heightmap.
bool valueReadsGround(const RuleKey& key, const std::vector<double>& value);

// What the key takes, in words: "[LOW, HIGH] metres, LOW <= HIGH, either
// end may be -inf or inf".
std::string ruleValueText(const RuleKey& key);

}  // namespace velstra2
