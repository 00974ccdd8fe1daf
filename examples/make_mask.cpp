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

}  // namespace

int main(int argc, char** argv) {
    const std::string form = argc == 3 ? argv[1] : "";
    const bool rocks = form == "--rocks", white = form == "--white";
    if (argc != 2 && !rocks && !white) {
        std::fprintf(stderr, "usage: make_mask [--rocks|--white] OUT.bmp\n");
        return 2;
    }
    const int kSize = rocks ? 64 : 256;
    const auto pixel = rocks ? rocksPixel : white ? whitePixel : forestPixel;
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
    const int kColours = rocks || white ? 16 : 64;
    constexpr std::uint32_t kRle8 = 1;
    std::vector<std::uint8_t> file =
        velstra2::test::bmpHeader(kSize, kSize, 8, static_cast<std::uint32_t>(rle.size()), kColours, kRle8);
    for (int i = 0; i < kColours; ++i) {  // B, G, R, 0
        const auto grey = static_cast<std::uint8_t>((i & 15) * 17);
        file.push_back(rocks || white ? grey : (i & 32 ? 255 : 0));
        file.push_back(rocks || white ? grey : (i & 16 ? 255 : 0));
        file.push_back(grey);
        file.push_back(0);
    }
    file.insert(file.end(), rle.begin(), rle.end());
    if (!velstra2::test::writeBytes(argv[argc - 1], file)) {
        std::perror(argv[argc - 1]);
        return 1;
    }
    return 0;
}
