// bench_bigpng SIDE OUT.png
// Writes a SIDE x SIDE 8-bit RGB PNG a row at a time (libspng's progressive
// encoder), holding one row: black, with square blocks of 512 pixels painted
// over about a tenth of it, a quarter of them each white, red, green and
// blue. Mostly black, the file stays small however large the picture (about
// 20 MB at 81920 x 81920). Prints, one per line, the objects the red, green
// and blue channels yield at density 1: the pixels of 255 in each.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spng.h>

namespace {

constexpr std::int64_t kBlock = 512;

// Which colour block (bx, by) is painted: 0 for black, 1 to 4 for white,
// red, green and blue. A fixed mix of the two numbers, so the same picture
// comes out every time.
int paintOf(std::int64_t bx, std::int64_t by) {
    std::uint64_t h = static_cast<std::uint64_t>(bx) * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(by) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 32;
    if (h % 10 != 0) return 0;
    return 1 + static_cast<int>((h / 10) % 4);
}

constexpr std::array<std::array<std::uint8_t, 3>, 5> kColours = {
    {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_bigpng SIDE OUT.png\n");
        return 2;
    }
    const std::int64_t side = std::atoll(argv[1]);
    if (side <= 0 || side > 0x7fffffff / 3) {
        std::fprintf(stderr, "bench_bigpng: bad side\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(side);
    ihdr.height = static_cast<std::uint32_t>(side);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int error = ctx == nullptr || out == nullptr ? SPNG_EINTERNAL : spng_set_png_file(ctx, out);
    if (error == 0) error = spng_set_ihdr(ctx, &ihdr);
    if (error == 0) error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);

    const std::size_t rowBytes = static_cast<std::size_t>(side) * 3;
    std::vector<std::uint8_t> row(rowBytes);
    std::array<std::int64_t, 3> full{};  // pixels of 255 per channel
    std::array<std::int64_t, 3> rowFull{};
    for (std::int64_t y = 0; y < side && error == 0; ++y) {
        if (y % kBlock == 0) {  // a new band of blocks: its rows are all alike
            rowFull = {};
            for (std::int64_t x = 0; x < side; ++x) {
                const auto& c = kColours[static_cast<std::size_t>(paintOf(x / kBlock, y / kBlock))];
                for (int k = 0; k < 3; ++k) {
                    row[static_cast<std::size_t>(x) * 3 + k] = c[k];
                    rowFull[k] += c[k] == 255;
                }
            }
        }
        for (int k = 0; k < 3; ++k) full[k] += rowFull[k];
        error = spng_encode_row(ctx, row.data(), rowBytes);
        if (error == SPNG_EOI && y == side - 1) error = 0;
    }
    spng_ctx_free(ctx);
    if (out != nullptr && std::fclose(out) != 0 && error == 0) error = SPNG_IO_ERROR;
    if (error != 0) {
        std::fprintf(stderr, "bench_bigpng: cannot write %s: %s\n", argv[2], spng_strerror(error));
        std::remove(argv[2]);
        return 1;
    }
    std::printf("%lld\n%lld\n%lld\n", static_cast<long long>(full[0]), static_cast<long long>(full[1]),
                static_cast<long long>(full[2]));
    return 0;
}
