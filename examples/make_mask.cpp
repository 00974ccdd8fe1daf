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

namespace {

constexpr int kSize = 256;

void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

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
    std::vector<std::uint8_t> file;
    const std::uint32_t offset = 14 + 40 + 4 * kColours;
    file.push_back('B');
    file.push_back('M');
    put(file, offset + static_cast<std::uint32_t>(rle.size()), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    put(file, 40, 4);
    put(file, kSize, 4);
    put(file, kSize, 4);
    put(file, 1, 2);
    put(file, 8, 2);
    put(file, 1, 4);  // BI_RLE8
    put(file, static_cast<std::uint32_t>(rle.size()), 4);
    put(file, 2835, 4);
    put(file, 2835, 4);
    put(file, kColours, 4);
    put(file, 0, 4);
    for (int i = 0; i < kColours; ++i) {  // B, G, R, 0
        file.push_back(i & 32 ? 255 : 0);
        file.push_back(i & 16 ? 255 : 0);
        file.push_back(static_cast<std::uint8_t>((i & 15) * 17));
        file.push_back(0);
    }
    file.insert(file.end(), rle.begin(), rle.end());
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
