/*
 * Turns a light's two angles into a unit vector, then shades a slope by its normal's dot product
 * with that vector, so the shading itself needs no trigonometry.
 */
#include "engine/write/hill_shade.h"

#include <cmath>

#include "engine/place/exact_trig.h"

namespace velstra2 {

Light lightFrom(double azimuth, double altitude) {
    const double level = trig::cosDeg(altitude);
    return Light{level * trig::sinDeg(azimuth), level * trig::cosDeg(azimuth), trig::sinDeg(altitude)};
}

std::uint8_t hillShade(const Gradient& g, const Light& light) {
    const double p = g.east, q = g.north;
    const double s = (light.up - (p * light.east + q * light.north)) / std::sqrt(1 + (p * p + q * q));
    // Not above 0 covers a NaN from gradients beyond a double's range.
    if (!(s > 0)) return 0;
    // Flat ground under the usual light has s = sin 45° = 0.7071, so 180.3 rounds to 180.
    const double v = std::round(255 * s);
    return static_cast<std::uint8_t>(v >= 255 ? 255 : v);
}

}  // namespace velstra2
