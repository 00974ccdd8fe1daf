// bench_mask_load MASK [RUNS]
// The decoder's own time for a mask file (gdk-pixbuf's BMP loader fed the
// file in 64 KiB blocks, up to the finished picture) next to readMaskFile
// (the same decoding plus what the engine does to make a raster of it).
// Prints the two medians in seconds, one per line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "mask_file.h"

namespace {

bool decodeOnly(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
    std::vector<guchar> block(1 << 16);
    bool ok = loader != nullptr;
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

double median(int runs, const std::function<void()>& work) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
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
    const double decoder = median(runs, [&] { decodeOnly(argv[1]); });
    const double raster = median(runs, [&] { velstra2::readMaskFile(argv[1]); });
    std::printf("%.6f\n%.6f\n", decoder, raster);
    return 0;
}
