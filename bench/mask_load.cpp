// bench_mask_load MASK [RUNS]
// Loading a mask file three ways, each the median of RUNS in seconds, one per
// line:
//   1. the floor for any decoder: the file's bytes read in 1 MiB blocks and
//      copied once into a fresh block the size of the raster;
//   2. readMaskFile, our BMP reader, up to the finished raster;
//   3. gdk-pixbuf's BMP loader fed the file in 1 MiB blocks, up to the
//      finished picture (the decoder the programs used before);
// then the mask read a row at a time beside readMaskFile, RUNS pairs:
//   4. openMaskRows, every row into one row buffer, and finish();
//   5. the median of the pairs' ratios, 4 over readMaskFile.
// Each loop frees what it made before the next run, as a load does.
//
// bench_mask_load --once whole|rows MASK
// One readMaskFile, or one read of every row, for whole-process timings.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>


#include "engine/mask/mask_file.h"

#include "pixbuf_load.h"
#include "rows.h"
#include "timing.h"

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

bool readAndCopy(const char* path, std::size_t rasterBytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(kBlock);
    auto* raster = static_cast<char*>(std::malloc(rasterBytes));
    if (!in || raster == nullptr) return false;
    std::size_t at = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = std::min(static_cast<std::size_t>(in.gcount()), rasterBytes - at);
        std::memcpy(raster + at, block.data(), n);
        at += n;
    }
    volatile char seen = raster[at / 2];  // keeps the copy from being optimised away
    (void)seen;
    std::free(raster);
    return at > 0;
}

bool gdkPixbufDecode(const char* path) { return velstra2::bench::gdkPixbufDecode(path, "bmp"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        try {
            if (std::strcmp(argv[2], "rows") == 0)
                velstra2::bench::readEveryRow(argv[3]);
            else
                velstra2::readMaskFile(argv[3]);
            return 0;
        } catch (const velstra2::MaskFileError& e) {
            std::fprintf(stderr, "bench_mask_load: %s\n", e.what());
            return 1;
        }
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_mask_load MASK [RUNS] | --once whole|rows MASK\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    std::size_t rasterBytes = 0;
    try {
        const velstra2::MaskRaster first = velstra2::readMaskFile(argv[1]);
        rasterBytes = static_cast<std::size_t>(first.width() * first.height() * velstra2::kBytesPerPixel);
    } catch (const velstra2::MaskFileError& e) {
        std::fprintf(stderr, "bench_mask_load: %s\n", e.what());
        return 1;
    }
    if (!gdkPixbufDecode(argv[1])) {
        std::fprintf(stderr, "bench_mask_load: gdk-pixbuf cannot decode %s\n", argv[1]);
        return 1;
    }
    const double floor = velstra2::bench::medianOf(runs, [&] { readAndCopy(argv[1], rasterBytes); });
    const double reader = velstra2::bench::medianOf(runs, [&] { velstra2::readMaskFile(argv[1]); });
    const double gdk = velstra2::bench::medianOf(runs, [&] { gdkPixbufDecode(argv[1]); });
    double rows = 0, whole = 0;
    const double ratio = velstra2::bench::pairedRatio(
        runs, [&] { velstra2::bench::readEveryRow(argv[1]); }, [&] { velstra2::readMaskFile(argv[1]); }, rows, whole);
    std::printf("%.6f\n%.6f\n%.6f\n%.6f\n%.4f\n", floor, reader, gdk, rows, ratio);
    return 0;
}
