// bench_mask_load MASK [RUNS]
// The decoder's own time for a mask file (gdk-pixbuf's BMP loader fed the
// file in 64 KiB blocks, up to the finished picture) next to readMaskFile
// (the same decoding plus what the engine does to make a raster of it).
// Prints three medians in seconds, one per line: the decoder as it comes,
// the decoder with its picture in huge pages (as readMaskFile asks for), and
// readMaskFile.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "mask_file.h"
#include "timing.h"

namespace {

// As readMaskFile does: the picture's whole 2 MiB pages advised as huge.
void adviseHuge(GdkPixbufLoader* loader, gpointer) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const auto start = reinterpret_cast<std::uintptr_t>(gdk_pixbuf_read_pixels(pixbuf));
    const std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (start + gdk_pixbuf_get_byte_length(pixbuf)) & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool decodeOnly(const char* path, bool huge = false) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
    std::vector<guchar> block(1 << 16);
    bool ok = loader != nullptr;
    if (ok && huge) g_signal_connect(loader, "area-prepared", G_CALLBACK(&adviseHuge), nullptr);
    for (std::size_t n; ok && (n = std::fread(block.data(), 1, block.size(), f)) > 0;)
        ok = gdk_pixbuf_loader_write(loader, block.data(), n, nullptr);
    std::fclose(f);
    if (loader != nullptr) {
        ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
        ok = ok && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
        g_object_unref(loader);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_mask_load MASK [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!decodeOnly(argv[1])) {
        std::fprintf(stderr, "bench_mask_load: cannot decode %s\n", argv[1]);
        return 1;
    }
    const double decoder = velstra2::bench::medianOf(runs, [&] { decodeOnly(argv[1]); });
    const double hugeDecoder = velstra2::bench::medianOf(runs, [&] { decodeOnly(argv[1], true); });
    const double raster = velstra2::bench::medianOf(runs, [&] { velstra2::readMaskFile(argv[1]); });
    std::printf("%.6f\n%.6f\n%.6f\n", decoder, hugeDecoder, raster);
    return 0;
}
