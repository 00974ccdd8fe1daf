// make_grounds DIR
// Writes the heightmaps of the same-bytes test into DIR, each for a
// landmass of 2048 m:
//   hills.png        rolling hills as a greyscale PNG of 16 bits, 257 points
//                    a side, its values standing for -10 m to 540 m
//   hills.asc        the hills as an ESRI ASCII grid of 256 cells a side,
//                    heights to the millimetre
//   hills-float.tif  the hills as a TIFF of 32-bit floats, 257 points a
//                    side, Deflate with the floating-point predictor
//   hills-16.tif     the hills in whole metres as a TIFF of 16-bit integers,
//                    200 cells a side, LZW
//   incline.asc      ground falling at a slope of tanDeg(60) towards
//                    (3, 4) (east, north), in ramps 352 m high
//                    (so that its heights are small and their rounding
//                    fine), each height the plane's within an ulp either
//                    way, 257 points a side, written to the last bit
//   terrace.asc      ground within three ulps of 123.4 m either way, 257
//                    points a side, written to the last bit
//   tipped.asc       a plane whose normal, an up axis aligned with it,
//                    has a pitch of 20.0000005 degrees and a roll of
//                    -30.0000005, each half-way between two values of six
//                    decimals, 257 points a side, written to the last bit
// The incline and the terrace put every object within a hair of a limit
// that sits on them: on the incline (but where a ramp ends) Horn's
// gradient's square and the way it faces differ from the plane's only by
// the heights' rounding, by at most 8 ulps at half the samples and 40 at
// six in seven, and on the terrace its height from 123.4 only by the ulps
// the terrace holds and the rounding of the interpolation. The tipped
// plane puts the pitch and the roll of every object aligned with it within
// 181 ulps of a tie of the six decimals they are printed with (but at the
// edges, where Horn's gradient takes the edge's samples again), the
// heights' rounding spreading them to either side. Only +, -, *, /, floor and the engine's own trigonometry
// make the heights, and std::to_chars writes them, so they are the same
// wherever this runs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "heights.h"
#include "png_writer.h"
#include "engine/place/exact_trig.h"
#include "engine/place/keyed.h"
#include "../engine/mask/tiff_writer.h"

namespace {

using velstra2::mix64;
using velstra2::test::sampled;

constexpr double kLandmass = 2048;

// A lattice value in [0, 1) for the corner (i, j) of octave k.
double latticeValue(std::int64_t i, std::int64_t j, int k) {
    const std::uint64_t h = mix64(mix64(mix64(static_cast<std::uint64_t>(k) + 1) + static_cast<std::uint64_t>(i)) +
                                  static_cast<std::uint64_t>(j));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// 6 t^5 - 15 t^4 + 10 t^3: 0 and 1 at the ends with a flat first and second
// derivative there, so the hills have no creases.
double smoother(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Rolling hills: value noise of two octaves, lattices 512 m and 256 m
// apart, 320 m and 160 m high: heights from about 30 to 430 m, slopes from
// 0 to about 50 degrees (a quarter of them above 31) facing every way.
double hills(double x, double y) {
    double z = 0;
    for (int k = 0; k < 2; ++k) {
        const double cell = 512.0 / (1 << k), height = 320.0 / (1 << k);
        const double u = x / cell, v = y / cell;
        const double fi = std::floor(u), fj = std::floor(v);
        const auto i = static_cast<std::int64_t>(fi), j = static_cast<std::int64_t>(fj);
        const double su = smoother(u - fi), sv = smoother(v - fj);
        const double south = latticeValue(i, j, k) * (1 - su) + latticeValue(i + 1, j, k) * su;
        const double north = latticeValue(i, j + 1, k) * (1 - su) + latticeValue(i + 1, j + 1, k) * su;
        z += height * (south * (1 - sv) + north * sv);
    }
    return z;
}

// A number of ulps from -most to most for sample (i, j), another for each
// `salt`.
int ulpsAt(std::int64_t i, std::int64_t j, std::uint64_t salt, int most) {
    const std::uint64_t h = mix64(salt + (static_cast<std::uint64_t>(j) << 32 | static_cast<std::uint64_t>(i)));
    return static_cast<int>(h % static_cast<std::uint64_t>(2 * most + 1)) - most;
}

double movedByUlps(double z, int ulps) {
    for (int s = 0; s < std::abs(ulps); ++s) z = std::nextafter(z, ulps < 0 ? -1e9 : 1e9);
    return z;
}

// The height of incline.asc at sample (i, j), rows from the north: with
// m = (3 i + 4 r) mod 128, r the row from the south, the ground falls 8 m
// times tanDeg(60) / 5 for each step of m, so 3 tanDeg(60) / 5 a metre
// towards the east and 4 tanDeg(60) / 5 towards the north, then moved by
// up to an ulp (but at 0, whose ulp is no height), so that the gradients'
// rounding fills every ulp near the limits rather than a few.
double incline(std::int64_t i, std::int64_t j) {
    const double fall = velstra2::trig::tanDeg(60) / 5 * 8;
    const std::int64_t m = (3 * i + 4 * (256 - j)) % 128;
    return m == 0 ? 0.0 : movedByUlps(-fall * static_cast<double>(m), ulpsAt(i, j, 1, 1));
}

// The height of terrace.asc at sample (i, j): 123.4 moved by -3 to 3 ulps.
double terrace(std::int64_t i, std::int64_t j) { return movedByUlps(123.4, ulpsAt(i, j, 2, 3)); }

// The height of tipped.asc at sample (i, j), rows from the north, 0 at the
// landmass's middle. An up axis of pitch p and roll r is (cos p sin r,
// sin p, cos p cos r); the ground whose normal it is falls toward the axis's
// lean, its gradient -(cos p sin r, sin p) / (cos p cos r), so
// (-tan r, -tan p / cos r).
double tipped(std::int64_t i, std::int64_t j) {
    namespace trig = velstra2::trig;
    const double pitch = 20.0000005, roll = -30.0000005;
    const double east = -trig::tanDeg(roll), north = -trig::tanDeg(pitch) / trig::cosDeg(roll);
    const double spacing = kLandmass / 256;
    return east * spacing * static_cast<double>(i - 128) + north * spacing * static_cast<double>(128 - j);
}

std::string shortest(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// An ESRI ASCII grid of N x N heights (rows from the north), each written
// by `text`.
std::vector<std::uint8_t> asciiGrid(std::int64_t n, bool points, const std::vector<double>& z,
                                    const std::function<std::string(double)>& text) {
    const double cell = kLandmass / static_cast<double>(points ? n - 1 : n);
    std::string out = "ncols " + std::to_string(n) + "\nnrows " + std::to_string(n) + "\n" +
                      (points ? "xllcenter 0\nyllcenter 0\n" : "xllcorner 0\nyllcorner 0\n") + "cellsize " +
                      shortest(cell) + "\n";
    for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t i = 0; i < n; ++i) out += (i ? " " : "") + text(z[static_cast<std::size_t>(j * n + i)]);
        out += "\n";
    }
    return {out.begin(), out.end()};
}

std::vector<std::uint8_t> grey16(std::int64_t n, const std::vector<double>& z, double low, double high) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int64_t j = 0; j < n; ++j) {
        std::vector<unsigned> samples;
        for (std::int64_t i = 0; i < n; ++i) {
            const double v = (z[static_cast<std::size_t>(j * n + i)] - low) / (high - low) * 65535;
            samples.push_back(static_cast<unsigned>(std::clamp(std::floor(v + 0.5), 0.0, 65535.0)));
        }
        rows.push_back(velstra2::test::be16Row(samples));
    }
    return velstra2::test::pngOf(static_cast<std::uint32_t>(n), rows, 16, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_grounds DIR\n");
        return 2;
    }
    namespace t = velstra2::test;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    const std::vector<double> points257 = sampled(257, kLandmass, true, hills);
    const std::vector<double> cells256 = sampled(256, kLandmass, false, hills);
    std::vector<double> metres200 = sampled(200, kLandmass, false, hills);
    for (double& z : metres200) z = std::floor(z + 0.5);
    std::vector<double> inclined(257 * 257), terraced(257 * 257), tilted(257 * 257);
    for (std::int64_t j = 0; j < 257; ++j)
        for (std::int64_t i = 0; i < 257; ++i) {
            inclined[static_cast<std::size_t>(j * 257 + i)] = incline(i, j);
            terraced[static_cast<std::size_t>(j * 257 + i)] = terrace(i, j);
            tilted[static_cast<std::size_t>(j * 257 + i)] = tipped(i, j);
        }

    const auto millimetres = [](double z) {
        char buf[32];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, z, std::chars_format::fixed, 3).ptr);
    };
    const bool ok =
        t::writeBytes(dir / "hills.png", grey16(257, points257, -10, 540)) &&
        t::writeBytes(dir / "hills.asc", asciiGrid(256, false, cells256, millimetres)) &&
        t::writeBytes(dir / "hills-float.tif",
                      t::tiffOf(t::heightForm(257, 257, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE,
                                              PREDICTOR_FLOATINGPOINT),
                                points257)) &&
        t::writeBytes(dir / "hills-16.tif",
                      t::tiffOf(t::heightForm(200, 200, SAMPLEFORMAT_UINT, COMPRESSION_LZW), metres200)) &&
        t::writeBytes(dir / "incline.asc", asciiGrid(257, true, inclined, shortest)) &&
        t::writeBytes(dir / "terrace.asc", asciiGrid(257, true, terraced, shortest)) &&
        t::writeBytes(dir / "tipped.asc", asciiGrid(257, true, tilted, shortest));
    if (!ok) {
        std::fprintf(stderr, "make_grounds: cannot write into %s\n", dir.string().c_str());
        return 1;
    }
    return 0;
}
