/*
 * Builds one table describing a layer's rules and answers questions from it: which key has a name,
 * what it takes in words, why a value does not suit, and whether the value reads the ground.
 * Values travel as vectors of doubles, whatever their kind. ruleValueProblem should pass a value
 * before the key's set receives it, because the setters check neither bounds nor order. The
 * refusal texts are built from the same bounds that the checks compare with, so changing a table
 * line changes both together. The table is built at first use and shared from then on.
 */
#include "engine/place/layer_rules.h"

#include "engine/platform.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velstra2 {

namespace {

// Marks an open bound: boundsText compares with it exactly to leave that side out of the wording.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The ends are copied in the order given and never sorted, because an aspect such as [315, 45]
// runs through north and swapping its ends would select the opposite directions. A vector of fewer
// than two numbers makes at() throw std::out_of_range.
std::optional<Range> rangeOf(const std::vector<double>& v) { return Range{v.at(0), v.at(1)}; }

// The rule keys. A new rule: a field of LayerRules, a line here, and its
// place in the acceptance step.
std::vector<RuleKey> makeRuleKeys() {
    // Each line fills RuleKey by position. The four booleans in a row are openEnds,
    // needsHeightmap, aboveMin and withinDiagonal, and swapping two of them still compiles. A
    // setter reads its numbers by position as well, so a table's fields must stay in the order its
    // setter expects. For scale, v.back() serves both forms: {1.5} gives the pair (1.5, 1.5) and
    // {0.8, 1.2} gives (0.8, 1.2).
    return {
    {"spacing", RuleKey::Kind::Number, 0, kInf, false, false, false, true, "metres",
     "no two objects closer than half the sum of their layers' spacings",
     [](LayerRules& r, const std::vector<double>& v) { r.spacing = v.at(0); }, ""},
    {"cluster", RuleKey::Kind::Table, 0, 0, false, false, false, false, "",
     "the layer's objects in clumps around centres scattered at random, the mask still deciding how many a square "
     "holds on average; needs the even scatter",
     [](LayerRules& r, const std::vector<double>& v) { r.cluster = Cluster{v.at(0), v.at(1)}; }, "", {}, nullptr,
     {{"objects", kFewestClusterObjects, kMostClusterObjects, false, false, true, "",
       "the objects of a clump on average (each clump a Poisson number of them)"},
      {"spread", 0, kMostClusterSpread, true, false, true, "metres",
       "the standard deviation of an object's offset from its clump's centre along each axis, a Gaussian cut at 4 "
       "spreads"}}},
    {"altitude", RuleKey::Kind::Range, -kInf, kInf, true, true, false, false, "metres",
     "the heights of the ground the layer grows on",
     [](LayerRules& r, const std::vector<double>& v) { r.ground.altitude = rangeOf(v); }, ""},
    {"altitude-fade", RuleKey::Kind::Number, 0, kInf, false, true, false, false, "metres",
     "the chance to keep an object rises from 0 at each end of the altitude to 1 this far inside it",
     [](LayerRules& r, const std::vector<double>& v) { r.ground.altitudeFade = v.at(0); }, "altitude", {}, nullptr, {},
     "the range it fades"},
    {"slope", RuleKey::Kind::Range, 0, 90, false, true, false, false, "degrees",
     "the slopes of the ground the layer grows on",
     [](LayerRules& r, const std::vector<double>& v) { r.ground.slope = rangeOf(v); }, ""},
    {"slope-fade", RuleKey::Kind::Number, 0, 90, false, true, false, false, "degrees",
     "the chance to keep an object rises from 0 at each end of the slope to 1 this far inside it",
     [](LayerRules& r, const std::vector<double>& v) { r.ground.slopeFade = v.at(0); }, "slope", {}, nullptr, {},
     "the range it fades"},
    {"aspect", RuleKey::Kind::Turn, 0, 360, false, true, false, false, "degrees",
     "the compass directions the ground faces, clockwise from the first to the second (0 is north)",
     [](LayerRules& r, const std::vector<double>& v) { r.ground.aspect = rangeOf(v); }, ""},
    {"edge", RuleKey::Kind::Number, 0, kInf, false, false, false, true, "metres",
     "the chance to keep an object rises linearly from 0 at the edge of the layer's area (the nearest square "
     "where it asks for nothing) to 1 this far inside it",
     [](LayerRules& r, const std::vector<double>& v) { r.edge.distance = v.at(0); }, ""},
    {"edge-border", RuleKey::Kind::Flag, 0, 1, false, false, false, false, "",
     "whether the landmass's border is an edge too (default false)",
     [](LayerRules& r, const std::vector<double>& v) { r.edge.border = v.at(0) == 1; }, "edge", {}, nullptr, {},
     "the distance it thins over"},
    {"variation", RuleKey::Kind::Table, 0, 0, false, false, false, false, "",
     "a density that wanders: the chance to keep an object is (1 + amount n) / (1 + amount), n a smooth noise "
     "in [-1, 1] at the object's position",
     [](LayerRules& r, const std::vector<double>& v) {
         r.wander.size = v.at(0);
         r.wander.amount = v.at(1);
         // NaN stands for a seed left out, and the field stays unset. Converting NaN to an integer
         // would be undefined, so the test must come before the cast. The field's upper bound,
         // 4294967295, is the largest value the cast can hold.
         if (!std::isnan(v.at(2))) r.wander.seed = static_cast<std::uint32_t>(v.at(2));
     },
     "", {}, nullptr,
     {{"size", 0, kInf, true, false, true, "metres", "the spacing of the lattice points of the noise's first octave"},
      {"amount", 0, 1, false, false, true, "", "how far the density wanders, from 0 (not at all) to 1"},
      {"seed", 0, 4294967295.0, false, true, false, "",
       "the noise's seed beside the run's: layers given the same one wander alike (default: the layer's place "
       "in the recipe, from 0)"}}},
    {"scale", RuleKey::Kind::RangeOrNumber, 0, 100, false, false, true, false, "",
     "each object's scale, drawn uniformly in the range (one number: every object's)",
     [](LayerRules& r, const std::vector<double>& v) { r.variation.scale = std::pair{v.at(0), v.back()}; }, ""},
    {"tilt", RuleKey::Kind::Number, 0, 90, false, false, false, false, "degrees",
     "a random lean of each object's up axis, its angle uniform up to this and its direction any",
     [](LayerRules& r, const std::vector<double>& v) { r.variation.tilt = v.at(0); }, ""},
    {"align", RuleKey::Kind::Number, 0, 1, false, true, false, false, "",
     "the part of the ground's slope each object's up axis leans with (1: it stands on the ground's normal)",
     [](LayerRules& r, const std::vector<double>& v) { r.variation.align = v.at(0); }, "", {},
     [](const std::vector<double>& v) { return v.at(0) > 0; }},
    {"elevation", RuleKey::Kind::Range, -1000, 1000, false, false, false, false, "metres",
     "each object's elevation offset, drawn uniformly in the range",
     [](LayerRules& r, const std::vector<double>& v) { r.variation.elevation = std::pair{v.at(0), v.at(1)}; }, ""},
    {"elevation-mode", RuleKey::Kind::Choice, 0, 1, false, true, false, false, "",
     "what the elevation field holds: the offset above the ground, or the ground's height plus it",
     [](LayerRules& r, const std::vector<double>& v) { r.variation.absolute = v.at(0) == 1; }, "", {"relative", "absolute"},
     [](const std::vector<double>& v) { return v.at(0) == 1; }},
    };
}

std::string numberText(double v) {
    // Infinities are spelled here, in the form the range texts use for open ends.
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return platform::decimalText(v);
}

}  // namespace

const std::vector<RuleKey>& ruleKeys() {
    // A const local static is initialised once even if several threads arrive together, and it
    // never changes afterwards, so references and pointers into it stay valid.
    static const std::vector<RuleKey> keys = makeRuleKeys();
    return keys;
}

const RuleKey* ruleKey(std::string_view name) {
    // The loop variable must be a reference: the address returned is that of the table's own
    // element, where a copy's would dangle.
    for (const RuleKey& k : ruleKeys())
        if (k.name == name) return &k;
    return nullptr;
}

namespace {

// A number's bounds in words: " from 0 to 90", " above 0 and at most 100",
// " of 0 or more"; "" for none.
std::string boundsText(double min, double max, bool aboveMin) {
    // The open cases come first, so "inf" is never printed as an upper bound. Each text begins
    // with a space, or is empty, so callers can append it directly.
    if (min == -kInf && max == kInf) return "";
    if (max == kInf) return aboveMin ? " above " + numberText(min) : " of " + numberText(min) + " or more";
    if (aboveMin) return " above " + numberText(min) + " and at most " + numberText(max);
    return " from " + numberText(min) + " to " + numberText(max);
}

}  // namespace

std::string ruleValueText(const RuleKey& key) {
    const std::string bounds = boundsText(key.min, key.max, key.aboveMin);
    // The unit carries its own leading space, so a key without one leaves no gap in the sentence.
    const std::string unit = key.unit.empty() ? "" : " " + std::string(key.unit);
    switch (key.kind) {
        case RuleKey::Kind::Number:
            // For example, slope-fade gives "a number of degrees from 0 to 90" and align gives "a
            // number from 0 to 1".
            return (key.unit.empty() ? "a number" : "a number of" + unit) + bounds;
        case RuleKey::Kind::Range:
            return "[LOW, HIGH] in" + unit + bounds + ", LOW at most HIGH" +
                   (key.openEnds ? ", either end may be -inf or inf" : "");
        case RuleKey::Kind::Turn:
            return "[FROM, TO] in" + unit + bounds + ", clockwise from FROM to TO, FROM not TO";
        case RuleKey::Kind::RangeOrNumber:
            return "a number, or [LOW, HIGH]," + unit + bounds + ", LOW at most HIGH";
        case RuleKey::Kind::Choice: {
            std::string text;
            for (std::size_t i = 0; i < key.choices.size(); ++i)
                text += (i == 0 ? "" : i + 1 == key.choices.size() ? " or " : ", ") + ("\"" + std::string(key.choices[i]) + "\"");
            return text;
        }
        case RuleKey::Kind::Flag:
            return "true or false";
        case RuleKey::Kind::Table: {
            std::string text = "a table {";
            // For cluster this gives "a table { objects = ..., spread = ... }".
            for (std::size_t i = 0; i < key.fields.size(); ++i)
                text += std::string(i == 0 ? " " : ", ") + std::string(key.fields[i].name) + " = ...";
            return text + " }";
        }
    }
    // Reached only by a kind outside the enumerators, since every case above returns.
    return "";
}

std::string ruleFieldText(const RuleField& field) {
    std::string text = field.whole ? "a whole number" : "a number";
    if (!field.unit.empty()) text += " of " + std::string(field.unit);
    return text + boundsText(field.min, field.max, field.aboveMin);
}

std::string ruleFieldProblem(const RuleField& field, double v) {
    // The finite test comes first because NaN fails every comparison and would slip past the
    // bounds. It also refuses infinity where the field's max is infinite, as for the size of
    // variation. A whole field must equal its floor: a seed of 7 passes and 7.5 does not.
    if (!std::isfinite(v) || v < field.min || v > field.max || (field.aboveMin && v == field.min) ||
        (field.whole && v != std::floor(v)))
        return "takes " + ruleFieldText(field) + ", not " + numberText(v);
    return "";
}

std::string ruleValueProblem(const RuleKey& key, const std::vector<double>& value) {
    if (key.kind == RuleKey::Kind::Table) {
        // A field left out still takes its place as NaN, so the count must match exactly. This
        // also keeps the indexing of key.fields below in range.
        if (value.size() != key.fields.size()) return "takes " + ruleValueText(key);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const RuleField& f = key.fields[i];
            // Only an optional field may be NaN. For a required one it falls through to
            // ruleFieldProblem, which refuses it as not finite.
            if (std::isnan(value[i]) && !f.required) continue;
            // The field's reason follows the table's own text, as in "takes a table { ... }:
            // amount takes a number from 0 to 1, not 2".
            if (const std::string why = ruleFieldProblem(f, value[i]); !why.empty())
                return "takes " + ruleValueText(key) + ": " + std::string(f.name) + " " + why;
        }
        return "";
    }
    if (key.kind == RuleKey::Kind::Flag)
        return value.size() == 1 && (value[0] == 0 || value[0] == 1) ? "" : "takes " + ruleValueText(key);
    // Flag and Table have already returned. RangeOrNumber counts as wanting 2 here, and `either`
    // lets its single number through.
    const std::size_t wanted = key.kind == RuleKey::Kind::Number || key.kind == RuleKey::Kind::Choice ? 1 : 2;
    const bool either = key.kind == RuleKey::Kind::RangeOrNumber && (value.size() == 1 || value.size() == 2);
    if (value.size() != wanted && !either) return "takes " + ruleValueText(key);
    for (const double v : value) {
        // openEnds admits the infinities but never NaN, which is neither finite nor infinite.
        const bool finite = std::isfinite(v) || (key.openEnds && std::isinf(v));
        if (!finite || v < key.min || v > key.max || (key.aboveMin && v == key.min))
            return "takes " + ruleValueText(key) + ", not " + numberText(v);
    }
    // Turn is left out because its first end may be the larger. The size test keeps value[1] from
    // being read when a RangeOrNumber holds one number.
    if ((key.kind == RuleKey::Kind::Range || key.kind == RuleKey::Kind::RangeOrNumber) && value.size() == 2 &&
        value[0] > value[1])
        return "takes " + ruleValueText(key) + ": " + numberText(value[0]) + " is above " + numberText(value[1]);
    // Equal finite ends are accepted, since a closed range [100, 100] still holds 100. Two equal
    // infinities hold no finite height.
    if (key.kind == RuleKey::Kind::Range && key.openEnds && std::isinf(value[0]) && value[0] == value[1])
        return "takes " + ruleValueText(key) + ": [" + numberText(value[0]) + ", " + numberText(value[1]) +
               "] holds no height";
    // Equal ends could mean no direction or the full circle, so they are refused. [0, 360] passes,
    // as its numbers differ.
    if (key.kind == RuleKey::Kind::Turn && value[0] == value[1])
        return "takes " + ruleValueText(key) + ": both ends are " + numberText(value[0]);
    return "";
}

bool valueReadsGround(const RuleKey& key, const std::vector<double>& value) {
    // The key's own test outranks needsHeightmap: align is flagged as needing the ground, yet a
    // value of 0 reads none. Those tests use v.at(0), so the value must not be empty.
    return key.readsGround != nullptr ? key.readsGround(value) : key.needsHeightmap;
}

}  // namespace velstra2
