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

Pose poseOf(const Variation& v, const DrawKey& key, float direction, const Ground* ground, double x, double y) {
    Pose pose;
    pose.yaw = yawOf(direction);
    if (v.scale) pose.scale = lerp(v.scale->first, v.scale->second, keyedUniform(key, Purpose::Scale));
    if (v.elevation.first != 0 || v.elevation.second != 0)
        pose.elevation = lerp(v.elevation.first, v.elevation.second, keyedUniform(key, Purpose::Elevation));
    if (v.absolute && ground != nullptr) pose.elevation += ground->height(x, y);
    if (v.align <= 0 && v.tilt <= 0) return pose;

    // The up axis, (east, north, up).
    double ue = 0, un = 0, uu = 1;
    if (v.align > 0 && ground != nullptr) {
        const Gradient g = ground->gradient(x, y);
        const double steep = std::sqrt(g.squared());
        if (g.known && steep > 0) {
            // Toward the downhill, by align times the slope's angle.
            const double lean = v.align * trig::atan(steep);
            const double s = trig::sin(lean);
            ue = -g.east / steep * s;
            un = -g.north / steep * s;
            uu = trig::cos(lean);
        }
    }
    if (v.tilt > 0) {
        const double angle = v.tilt * keyedUniform(key, Purpose::TiltAngle);
        const double toward = 360 * keyedUniform(key, Purpose::TiltDirection);
        // The compass direction, made square to the axis, and the axis
        // turned toward it.
        double de = trig::sinDeg(toward), dn = trig::cosDeg(toward), du = 0;
        const double along = de * ue + dn * un;
        de -= along * ue;
        dn -= along * un;
        du -= along * uu;
        const double length = std::sqrt(de * de + dn * dn + du * du);
        if (length > 0) {
            const double c = trig::cosDeg(angle), s = trig::sinDeg(angle) / length;
            ue = ue * c + de * s;
            un = un * c + dn * s;
            uu = uu * c + du * s;
        }
    }
    const PitchRoll pr = pitchRollOf(ue, un, uu);
    pose.pitch = pr.pitch;
    pose.roll = pr.roll;
    return pose;
}

}  // namespace velstra2
