// Every object its own size and lean: a layer's variation (scale, tilt,
// alignment to the ground, elevation), drawn from the keyed generator and
// worked out through our own trigonometry, so it never moves an object and
// gives the same numbers on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/place/ground.h"
#include "engine/place/keyed.h"

namespace velstra2 {

struct Variation {
    // Each object's scale drawn uniformly in [low, high] (0 < low <= high
    // <= 100); unset: 1.
    std::optional<std::pair<double, double>> scale;
    double tilt = 0;   // degrees, 0 to 90: a random lean, its angle uniform in [0, tilt]
    double align = 0;  // 0 to 1: the part of the ground's slope the up axis leans with
    // The offset drawn uniformly in [low, high] metres (each within 1000 of 0).
    std::pair<double, double> elevation{0, 0};
    // Relative: the elevation field is the offset above the ground;
    // absolute: the ground's height at the object plus the offset.
    bool absolute = false;

    bool any() const { return scale.has_value() || tilt > 0 || align > 0 || elevation != std::pair{0.0, 0.0} || absolute; }
    bool readsGround() const { return align > 0 || absolute; }
    bool operator==(const Variation&) const = default;
};

// What an object of the full line carries besides its position: its yaw
// (the five-field direction turned into [0, 360)), its pitch and roll in
// degrees, its scale and its elevation.
struct Pose {
    double yaw = 0, pitch = 0, roll = 0, scale = 1, elevation = 0;
};

// The pitch and roll of an up axis u = (east, north, up), |u| = 1, in
// degrees, by the convention of the full line: u = (cos p sin r, sin p,
// cos p cos r), so p = asin(u_north) and r = atan2(u_east, u_up). A
// positive pitch tips the top toward the north (+y), a positive roll toward
// the east (+x); the lean is the angle whose cosine is cos p cos r.
struct PitchRoll {
    double pitch = 0, roll = 0;
};
PitchRoll pitchRollOf(double east, double north, double up);

// The yaw of a five-field direction (-180 to 180): the same turn in
// [0, 360), the direction widened to double plus 360 when negative.
inline double yawOf(float direction) {
    const double d = direction;
    return d < 0 ? d + 360 : d;
}

// The pose of an object at (x, y) whose five-field direction is
// `direction`, drawn for `key` (purposes Scale, TiltAngle, TiltDirection,
// Elevation); `ground` where the variation reads it (aligning, or an
// absolute elevation).
//   - scale: low + (high - low) u;
//   - the up axis starts upright and, with align A, leans toward the
//     ground's downhill by A times the ground's slope (with A = 1 it is the
//     ground's normal);
//   - the tilt then turns it by an angle uniform in [0, tilt] toward a
//     compass direction uniform in [0, 360);
//   - pitch and roll are those of the final up axis (pitchRollOf);
//   - elevation: low + (high - low) u, plus the ground's height when
//     absolute.
Pose poseOf(const Variation& v, const DrawKey& key, float direction, const Ground* ground, double x, double y);

// The poses of one list's objects in turn, as poseOf gives them, for one
// thread. The first two steps of each purpose's keyed draws are worked out
// once for the list (keyedPrefix). An alignment leans the up axis by the
// gradient at the object's sample of the ground, the same for every object
// on that sample: for each column of samples, the axis of the last sample
// asked in it (and, without a tilt, its pitch and roll) is kept and taken
// again for the objects on that sample, as the objects of a row and of the
// rows after it on the same row of samples mostly are in the order the
// passes place them.
class PoseMaker {
public:
    explicit PoseMaker(const Variation& v) : v_(&v) {}
    Pose operator()(const DrawKey& key, float direction, const Ground* ground, double x, double y);

    // An up axis (east, north, up).
    struct Axis {
        double east = 0, north = 0, up = 1;
    };

private:
    // The draw of `purpose` for key, from the prefix of the key's seed and
    // list.
    double uniform(const DrawKey& key, Purpose purpose);

    const Variation* v_;
    bool prefixed_ = false;
    std::uint64_t seed_ = 0;
    std::uint32_t list_ = 0;
    std::uint64_t prefix_[4] = {};  // of Scale, TiltAngle, TiltDirection, Elevation
    // The up axis an alignment leaned at the sample of a row (none: -1),
    // and, without a tilt, its pitch and roll.
    struct Leaned {
        std::int64_t row = -1;
        Axis axis;
        PitchRoll pitchRoll;
    };
    const Ground* ground_ = nullptr;  // the ground of the kept axes
    std::vector<Leaned> leaned_;      // by the samples' column
};

}  // namespace velstra2
