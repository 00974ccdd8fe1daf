// bench_png_load MASK.png [RUNS]
// Loading a PNG mask three ways, each the median of RUNS in seconds, one per
// line:
//   1. libspng's own decode (the same static build the reader links): the
//      file read whole into memory and decoded by spng_decode_image into
//      one RGB buffer;
//   2. readMaskFile, our PNG reader over libspng, up to the finished raster;
//   3. gdk-pixbuf's PNG loader fed the file in 1 MiB blocks, up to the
//      finished picture;
//   4. openMaskRows, every row into one row buffer, and finish() (timed in
//      the same turn as the three);
//   5. the median of the runs' ratios, 4 over 2.
// Each loop frees what it made before the next run, as a load does.
//
// bench_png_load --write MASK.bmp MASK.png
// Writes the mask as an 8-bit RGB PNG with libspng's encoder (its adaptive
// filter choice and zlib's default level, as image editors write them).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <spng.h>

#include "engine/mask/mask_file.h"

#include "pixbuf_load.h"
#include "rows.h"
#include "timing.h"

namespace {

bool spngDecode(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    spng_ctx* ctx = spng_ctx_new(0);
    std::size_t size = 0;
    bool ok = ctx != nullptr && spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
    auto* out = static_cast<unsigned char*>(ok ? std::malloc(size) : nullptr);
    ok = out != nullptr && spng_decode_image(ctx, out, size, SPNG_FMT_RGB8, 0) == 0;
    if (ok) {
        volatile unsigned char seen = out[size / 2];  // keeps the decode from being optimised away
        (void)seen;
    }
    std::free(out);
    spng_ctx_free(ctx);
    return ok;
}

bool gdkPixbufDecode(const char* path) { return velstra2::bench::gdkPixbufDecode(path, "png"); }

int writePng(const char* bmp, const char* png) {
    const velstra2::MaskRaster mask = velstra2::readMaskFile(bmp);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    std::FILE* out = std::fopen(png, "wb");
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(mask.width());
    ihdr.height = static_cast<std::uint32_t>(mask.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int error = ctx == nullptr || out == nullptr ? 1 : spng_set_png_file(ctx, out);
    if (error == 0) error = spng_set_ihdr(ctx, &ihdr);
    if (error == 0)
        error = spng_encode_image(ctx, mask.data(), static_cast<std::size_t>(mask.width() * mask.height() * 3),
                                  SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    if (out != nullptr && std::fclose(out) != 0) error = 1;
    if (error != 0) std::fprintf(stderr, "bench_png_load: cannot write %s: %s\n", png, spng_strerror(error));
    return error == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return writePng(argv[2], argv[3]);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_png_load MASK.png [RUNS] | --write MASK.bmp MASK.png\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        velstra2::readMaskFile(argv[1]);
    } catch (const velstra2::MaskFileError& e) {
        std::fprintf(stderr, "bench_png_load: %s\n", e.what());
        return 1;
    }
    if (!spngDecode(argv[1]) || !gdkPixbufDecode(argv[1])) {
        std::fprintf(stderr, "bench_png_load: libspng or gdk-pixbuf cannot decode %s\n", argv[1]);
        return 1;
    }
    // The three in turn within each run, so that a change in the machine's
    // load weighs on all of them alike.
    std::vector<double> spng, reader, gdk, rows, ratios;
    for (int i = 0; i < runs; ++i) {
        spng.push_back(velstra2::bench::medianOf(1, [&] { spngDecode(argv[1]); }));
        reader.push_back(velstra2::bench::medianOf(1, [&] { velstra2::readMaskFile(argv[1]); }));
        gdk.push_back(velstra2::bench::medianOf(1, [&] { gdkPixbufDecode(argv[1]); }));
        rows.push_back(velstra2::bench::medianOf(1, [&] { velstra2::bench::readEveryRow(argv[1]); }));
        ratios.push_back(rows.back() / reader.back());
    }
    using velstra2::bench::median;
    std::printf("%.6f\n%.6f\n%.6f\n%.6f\n%.4f\n", median(spng), median(reader), median(gdk), median(rows),
                median(ratios));
    return 0;
}
