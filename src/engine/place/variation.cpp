#include "engine/place/variation.h"

#include <cmath>

#include "engine/place/exact_trig.h"

namespace velstra2 {

namespace {

double lerp(double low, double high, double u) { return low + (high - low) * u; }

}  // namespace

PitchRoll pitchRollOf(double east, double north, double up) {
    // asin of a component a hair past 1 through rounding is that of 1.
    const double n = north > 1 ? 1.0 : north < -1 ? -1.0 : north;
    PitchRoll pr{trig::asinDeg(n), trig::atan2Deg(east, up)};
    // No sign on a zero, so that upright objects print 0.
    pr.pitch += 0.0;
    pr.roll += 0.0;
    return pr;
}

namespace {

// The up axis leaning toward the downhill of gradient g by align times the
// slope's angle; upright where the gradient is unknown or flat.
PoseMaker::Axis alignedAxis(double align, const Gradient& g) {
    PoseMaker::Axis a;
    const double steep = std::sqrt(g.squared());
    if (g.known && steep > 0) {
        const double lean = align * trig::atan(steep);
        const double s = trig::sin(lean);
        a.east = -g.east / steep * s;
        a.north = -g.north / steep * s;
        a.up = trig::cos(lean);
    }
    return a;
}

// Axis a turned by an angle uniform in [0, tilt] toward a compass direction
// uniform in [0, 360), given the draws u and w for them.
PoseMaker::Axis tilted(double tilt, double u, double w, PoseMaker::Axis a) {
    const double angle = tilt * u;
    const double toward = 360 * w;
    // The compass direction, made square to the axis, and the axis turned
    // toward it.
    double de = trig::sinDeg(toward), dn = trig::cosDeg(toward), du = 0;
    const double along = de * a.east + dn * a.north;
    de -= along * a.east;
    dn -= along * a.north;
    du -= along * a.up;
    const double length = std::sqrt(de * de + dn * dn + du * du);
    if (length > 0) {
        const double c = trig::cosDeg(angle), s = trig::sinDeg(angle) / length;
        a = {a.east * c + de * s, a.north * c + dn * s, a.up * c + du * s};
    }
    return a;
}

}  // namespace

double PoseMaker::uniform(const DrawKey& key, Purpose purpose) {
    if (!prefixed_ || key.seed != seed_ || key.list != list_) {
        prefixed_ = true;
        seed_ = key.seed;
        list_ = key.list;
        const Purpose purposes[4] = {Purpose::Scale, Purpose::TiltAngle, Purpose::TiltDirection, Purpose::Elevation};
        for (int i = 0; i < 4; ++i) prefix_[i] = keyedPrefix(key.seed, key.list, purposes[i]);
    }
    static_assert(static_cast<int>(Purpose::TiltAngle) == static_cast<int>(Purpose::Scale) + 1 &&
                      static_cast<int>(Purpose::TiltDirection) == static_cast<int>(Purpose::Scale) + 2 &&
                      static_cast<int>(Purpose::Elevation) == static_cast<int>(Purpose::Scale) + 3,
                  "the pose's purposes follow each other");
    return keyedUniformFrom(prefix_[static_cast<int>(purpose) - static_cast<int>(Purpose::Scale)], key);
}

Pose PoseMaker::operator()(const DrawKey& key, float direction, const Ground* ground, double x, double y) {
    const Variation& v = *v_;
    Pose pose;
    pose.yaw = yawOf(direction);
    if (v.scale) pose.scale = lerp(v.scale->first, v.scale->second, uniform(key, Purpose::Scale));
    if (v.elevation.first != 0 || v.elevation.second != 0)
        pose.elevation = lerp(v.elevation.first, v.elevation.second, uniform(key, Purpose::Elevation));
    if (v.absolute && ground != nullptr) pose.elevation += ground->height(x, y);
    if (v.align <= 0 && v.tilt <= 0) return pose;

    Axis a;
    PitchRoll pr{0, 0};
    if (v.align > 0 && ground != nullptr) {
        const Ground::Sample s = ground->sampleOf(x, y);
        if (ground != ground_) {
            ground_ = ground;
            leaned_.assign(static_cast<std::size_t>(ground->grid().samples), Leaned{});
        }
        Leaned& l = leaned_[static_cast<std::size_t>(s.column)];
        if (l.row != s.row) {
            l.row = s.row;
            l.axis = alignedAxis(v.align, ground->gradientAt(s.column, s.row));
            if (v.tilt <= 0) l.pitchRoll = pitchRollOf(l.axis.east, l.axis.north, l.axis.up);
        }
        a = l.axis;
        pr = l.pitchRoll;
    }
    if (v.tilt > 0) {
        a = tilted(v.tilt, uniform(key, Purpose::TiltAngle), uniform(key, Purpose::TiltDirection), a);
        pr = pitchRollOf(a.east, a.north, a.up);
    }
    pose.pitch = pr.pitch;
    pose.roll = pr.roll;
    return pose;
}

Pose poseOf(const Variation& v, const DrawKey& key, float direction, const Ground* ground, double x, double y) {
    return PoseMaker(v)(key, direction, ground, x, y);
}

}  // namespace velstra2
