// The hill-shade the picture draws the ground in: how brightly a slope is
// lit by a distant light, from the gradient the ground's rules read, worked
// out with +, -, *, / and sqrt alone once the light is known, so every
// platform gives the same shade.
#pragma once

#include <cstdint>

#include "engine/place/ground.h"

namespace velstra2 {

// The unit vector toward a distant light, in the ground's axes: east,
// north and up.
struct Light {
    double east = 0, north = 0, up = 0;
};

// The light from `azimuth` degrees clockwise from north and `altitude`
// degrees above the horizon: (cos altitude sin azimuth, cos altitude cos
// azimuth, sin altitude), through trig::.
Light lightFrom(double azimuth, double altitude);

// The usual light of a hill-shade: from the north-west (315 degrees), 45
// degrees above the horizon.
constexpr double kShadeAzimuth = 315;
constexpr double kShadeAltitude = 45;

// How brightly ground of gradient g (metres a metre toward the east, p, and
// the north, q; heights and distances in the same metres, a vertical scale
// of 1) is lit: the cosine of the angle between its normal (-p, -q, 1) /
// sqrt(1 + p² + q²) and the light,
//   s = (up - (p east + q north)) / sqrt(1 + (p² + q²)),
// as 0 (turned from the light, s <= 0) to 255 (facing it): round(255 s),
// rounded once, to the nearest with halves away from zero. g must be known.
std::uint8_t hillShade(const Gradient& g, const Light& light);

}  // namespace velstra2
