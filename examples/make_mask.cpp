// make_mask OUT.bmp
// Draws the sample mask examples/mask.bmp: 256 x 256 pixels, 8-bit with a
// palette, run-length encoded (RLE8) so the file stays small.
//   red:   a gradient in 16 steps of 17, brightest at the top left
//   green: a disc of 255 (a clearing, a meadow: whatever the user likes)
//   blue:  a winding band of 255 (a river)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmp_writer.h"

namespace {

constexpr int kSize = 256;

// Palette index of a pixel: red step in the low four bits, then green, blue.
int pixel(int x, int y) {
    const int red = (x + y) / 32;  // 0..15, y counted from the top
    const int dx = x - 170, dy = y - 90;
    const bool green = dx * dx + dy * dy < 50 * 50;
    const double river = 160 + 40 * std::sin(x / 40.0);
    const bool blue = std::abs(y - river) < 8;
    return (15 - red) | (green ? 16 : 0) | (blue ? 32 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mask OUT.bmp\n");
        return 2;
    }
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
    constexpr int kColours = 64;
    constexpr std::uint32_t kRle8 = 1;
    std::vector<std::uint8_t> file =
        velstra2::test::bmpHeader(kSize, kSize, 8, static_cast<std::uint32_t>(rle.size()), kColours, kRle8);
    for (int i = 0; i < kColours; ++i) {  // B, G, R, 0
        file.push_back(i & 32 ? 255 : 0);
        file.push_back(i & 16 ? 255 : 0);
        file.push_back(static_cast<std::uint8_t>((i & 15) * 17));
        file.push_back(0);
    }
    file.insert(file.end(), rle.begin(), rle.end());
    if (!velstra2::test::writeBytes(argv[1], file)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
