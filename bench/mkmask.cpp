// bench_mkmask white|pattern WIDTH OUT.bmp
// Writes a square 24-bit BMP benchmark mask (see masks.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "masks.h"

namespace {

void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_mkmask white|pattern WIDTH OUT.bmp\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int w = std::atoi(argv[2]);
    if ((kind != "white" && kind != "pattern") || w <= 0 || w > 65535) {
        std::fprintf(stderr, "bench_mkmask: bad kind or width\n");
        return 2;
    }
    const auto rgb = kind == "white" ? velstra2::bench::whiteMask(w) : velstra2::bench::patternMask(w);
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t image = stride * static_cast<std::uint32_t>(w);
    std::vector<std::uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    put32(head, 54 + image);
    put32(head, 0);
    put32(head, 54);
    put32(head, 40);             // BITMAPINFOHEADER
    put32(head, static_cast<std::uint32_t>(w));
    put32(head, static_cast<std::uint32_t>(w));  // bottom-up
    put16(head, 1);
    put16(head, 24);
    put32(head, 0);              // BI_RGB
    put32(head, image);
    put32(head, 2835);
    put32(head, 2835);
    put32(head, 0);
    put32(head, 0);

    std::FILE* f = std::fopen(argv[3], "wb");
    if (f == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<std::uint8_t> row(stride, 0);
    for (int r = w - 1; r >= 0; --r) {  // bottom row first
        const std::uint8_t* src = rgb.data() + static_cast<std::size_t>(r) * w * 3;
        for (int c = 0; c < w; ++c) {     // BMP pixels are B, G, R
            row[3 * c] = src[3 * c + 2];
            row[3 * c + 1] = src[3 * c + 1];
            row[3 * c + 2] = src[3 * c];
        }
        std::fwrite(row.data(), 1, stride, f);
    }
    if (std::fclose(f) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
