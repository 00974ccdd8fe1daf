// make_heightmap OUT.png OUT.asc
// Draws the ground of the example recipe examples/ground.toml over the
// sample mask's landmass of 2048 m, the same ground in two forms:
//   OUT.png  a 16-bit greyscale PNG on the points grid: 513 x 513 samples
//            4 m apart, the first and the last on the landmass's edges; a
//            value v stands for v / 100 m (the recipe's heights = [0, 655.35])
//   OUT.asc  an ESRI ASCII grid on the cells grid: 256 x 256 cells of 8 m,
//            the sample mask's squares, each holding the height at its
//            centre, which is the PNG's sample (2 i + 1, 2 j + 1), written in
//            metres to the centimetre
// The ground: a plain rising gently to the north-east with low hills, a peak
// of some 620 m in the north-east, a valley that comes down from the north
// edge to a lake (its surface flat at 100 m), and a mesa in the south-east
// whose walls are cliffs.
//
// Only +, -, *, / and sqrt make a height, so every platform draws the same
// file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "png_writer.h"

namespace {

constexpr double kLandmass = 2048;
constexpr int kPoints = 513;       // samples a side, 4 m apart
constexpr double kLake = 100;      // the lake's surface, metres

// 0 below 0, 1 above 1, smooth in between.
double smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double square(double v) { return v * v; }

// The height in metres at (x, y), metres from the south-west corner.
double height(double x, double y) {
    double z = 150 + 0.03 * x + 0.02 * y;
    // Low hills: x, y of the top, radius, height.
    static const double kHills[][4] = {{300, 300, 260, 45},   {1850, 1950, 300, 40}, {180, 1450, 260, 60},
                                       {1080, 1850, 240, 55}, {1050, 980, 200, 35},  {760, 1240, 180, 30},
                                       {1900, 900, 220, 40},  {300, 800, 200, 30},   {1300, 400, 180, 25}};
    for (const auto& h : kHills) {
        const double d2 = (square(x - h[0]) + square(y - h[1])) / square(h[2]);
        if (d2 < 1) z += h[3] * square(1 - d2);
    }
    // The peak.
    const double u = std::sqrt(square(x - 1480) + square(y - 1430)) / 760;
    if (u < 1) z += 400 * square(1 - u) * (1 + 2 * u);
    // The valley: its floor rising from the lake to the north edge, its
    // middle winding, its sides 210 m wide; it fades in above the lake.
    const double t = (y - 420) / (kLandmass - 420);
    const double middle = 760 + (430 - 760) * t + 700 * t * (1 - t) * (0.5 - t);
    const double floor = kLake + 25 + 0.03 * std::max(0.0, y - 420);
    if (z > floor && y > 300) z -= smooth((y - 300) / 200) * (z - floor) * (1 - smooth(std::abs(x - middle) / 210));
    // The lake's basin, an oval at the valley's foot.
    z -= 75 * (1 - smooth(std::sqrt(square((x - 760) / 1.25) + square(y - 400)) / 320));
    // The mesa: 75 m above the ground around it, its wall rising within 14 m.
    z += 75 * (1 - smooth((std::sqrt(square(x - 1640) + square(y - 420)) - 300) / 14));
    return std::max(z, kLake);
}

// Centimetres as metres, "123.45", "123.4" or "123", exact.
std::string metres(unsigned centimetres) {
    std::string text = std::to_string(centimetres / 100);
    const unsigned cm = centimetres % 100;
    if (cm != 0) {
        text += '.';
        text += static_cast<char>('0' + cm / 10);
        if (cm % 10 != 0) text += static_cast<char>('0' + cm % 10);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_heightmap OUT.png OUT.asc\n");
        return 2;
    }
    // The points, rows from the north, in centimetres.
    const double spacing = kLandmass / (kPoints - 1);
    std::vector<std::vector<unsigned>> samples(kPoints, std::vector<unsigned>(kPoints));
    for (int j = 0; j < kPoints; ++j)
        for (int i = 0; i < kPoints; ++i)
            samples[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                static_cast<unsigned>(std::round(height(i * spacing, kLandmass - j * spacing) * 100));
    if (!velstra2::test::writeBytes(argv[1], velstra2::test::grey16Png(kPoints, samples))) {
        std::perror(argv[1]);
        return 1;
    }

    // The cells: every other point, from the second.
    constexpr int kCells = (kPoints - 1) / 2;
    std::string grid = "ncols " + std::to_string(kCells) + "\nnrows " + std::to_string(kCells) +
                       "\nxllcorner 0\nyllcorner 0\ncellsize " + std::to_string(static_cast<int>(2 * spacing)) + "\n";
    for (int j = 0; j < kCells; ++j) {
        for (int i = 0; i < kCells; ++i) {
            if (i > 0) grid += ' ';
            grid += metres(samples[static_cast<std::size_t>(2 * j + 1)][static_cast<std::size_t>(2 * i + 1)]);
        }
        grid += '\n';
    }
    if (!velstra2::test::writeBytes(argv[2], std::vector<std::uint8_t>(grid.begin(), grid.end()))) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
