// make_mask OUT.bmp
// Draws the sample mask examples/mask.bmp: 256 x 256 pixels, 8-bit with a
// palette, run-length encoded (RLE8) so the file stays small.
//   red:   a gradient in 16 steps of 17, brightest at the top left
//   green: a disc of 255 (a clearing, a meadow: whatever the user likes)
//   blue:  a winding band of 255 (a river)
// make_mask --rocks OUT.bmp
// Draws examples/rocks.bmp, the second mask of the two-mask recipe: 64 x 64
// pixels of grey in 16 steps of 17 (the same in all three channels), the
// same way: three outcrops of rock, brightest at their middles, over the
// landmass of the sample mask at a quarter of its resolution.
// make_mask --white OUT.bmp
// Draws examples/white.bmp, the mask of the ground recipe: 256 x 256 pixels
// of white, the same way, so the heightmap alone decides where its layers
// grow, on the sample mask's squares.
// make_mask --village OUT.bmp
// Draws examples/village.bmp, the mask examples/village.toml places the
// houses of the keep-out example by: 256 x 256 pixels of black, the same
// way, but for 33 white ones, a house each: a village on both sides of the
// main road of examples/make_shapes.cpp, a hamlet beside its north road and
// a forester's house by the forest track.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp_writer.h"

namespace {

// Palette index of a pixel of the sample mask: red step in the low four
// bits, then green, blue.
int forestPixel(int x, int y) {
    const int red = (x + y) / 32;  // 0..15, y counted from the top
    const int dx = x - 170, dy = y - 90;
    const bool green = dx * dx + dy * dy < 50 * 50;
    const double river = 160 + 40 * std::sin(x / 40.0);
    const bool blue = std::abs(y - river) < 8;
    return (15 - red) | (green ? 16 : 0) | (blue ? 32 : 0);
}

// Palette index (the grey step) of a pixel of the rocks mask: the nearest
// outcrop's middle is 15, falling off by one a pixel and a half.
int rocksPixel(int x, int y) {
    static const int kOutcrops[3][3] = {{12, 14, 9}, {44, 22, 7}, {30, 50, 11}};  // x, y from the top, radius
    int step = 0;
    for (const auto& o : kOutcrops) {
        const double d = std::hypot(x - o[0], y - o[1]);
        if (d < o[2]) step = std::max(step, 15 - static_cast<int>(d * 15 / o[2]));
    }
    return step;
}

// Palette index of a pixel of the white mask: the brightest grey step.
int whitePixel(int, int) { return 15; }

// Palette index of a pixel of the village mask: white where a house stands
// (column, row from the top; 8 m squares, about 12 to 28 m off the roads).
int villagePixel(int x, int y) {
    static const int kHouses[][2] = {
        // North and south of the main road, from x = 416 m to 728 m.
        {52, 216}, {54, 220}, {56, 216}, {58, 220}, {60, 215}, {62, 219}, {64, 215}, {66, 219}, {68, 214}, {70, 218},
        {72, 214}, {74, 218}, {76, 213}, {78, 217}, {80, 213}, {82, 217}, {84, 213}, {86, 217}, {88, 212}, {90, 216},
        // East and west of the north road, from y = 440 m to 648 m.
        {125, 200}, {120, 200}, {125, 195}, {120, 195}, {125, 190}, {120, 190}, {125, 185}, {120, 185}, {125, 180},
        {120, 180}, {124, 175}, {119, 175},
        // North of the forest track's end in the clearing.
        {172, 87}};
    for (const auto& h : kHouses)
        if (h[0] == x && h[1] == y) return 15;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string form = argc == 3 ? argv[1] : "";
    const bool rocks = form == "--rocks", white = form == "--white", village = form == "--village";
    if (argc != 2 && !rocks && !white && !village) {
        std::fprintf(stderr, "usage: make_mask [--rocks|--white|--village] OUT.bmp\n");
        return 2;
    }
    const int kSize = rocks ? 64 : 256;
    const auto pixel = rocks ? rocksPixel : white ? whitePixel : village ? villagePixel : forestPixel;
    const bool grey = rocks || white || village;
    std::vector<std::uint8_t> rle;
    for (int y = kSize - 1; y >= 0; --y) {  // bottom row first
        for (int x = 0; x < kSize;) {
            const int index = pixel(x, y);
            int run = 1;
            while (x + run < kSize && run < 255 && pixel(x + run, y) == index) ++run;
            rle.push_back(static_cast<std::uint8_t>(run));
            rle.push_back(static_cast<std::uint8_t>(index));
            x += run;
        }
        rle.push_back(0);
        rle.push_back(y == 0 ? 1 : 0);  // end of bitmap after the top row, else end of line
    }
    const int kColours = grey ? 16 : 64;
    constexpr std::uint32_t kRle8 = 1;
    std::vector<std::uint8_t> file =
        velstra2::test::bmpHeader(kSize, kSize, 8, static_cast<std::uint32_t>(rle.size()), kColours, kRle8);
    for (int i = 0; i < kColours; ++i) {  // B, G, R, 0
        const auto step = static_cast<std::uint8_t>((i & 15) * 17);
        file.push_back(grey ? step : (i & 32 ? 255 : 0));
        file.push_back(grey ? step : (i & 16 ? 255 : 0));
        file.push_back(step);
        file.push_back(0);
    }
    file.insert(file.end(), rle.begin(), rle.end());
    if (!velstra2::test::writeBytes(argv[argc - 1], file)) {
        std::perror(argv[argc - 1]);
        return 1;
    }
    return 0;
}
