// bench_mkmask white|pattern WIDTH OUT.bmp
// Writes a square 24-bit BMP benchmark mask (see masks.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bmp_writer.h"
#include "masks.h"

// Checks the arguments, builds the whole raster in memory and writes it out; exit status 2 means
// bad arguments, 1 a failed write.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_mkmask white|pattern WIDTH OUT.bmp\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int w = std::atoi(argv[2]);
    // atoi yields 0 for text without a leading number, so "abc" is refused here too.
    if ((kind != "white" && kind != "pattern") || w <= 0 || w > 65535) {
        std::fprintf(stderr, "bench_mkmask: bad kind or width\n");
        return 2;
    }
    // Only "pattern" can reach the else branch.
    const auto rgb = kind == "white" ? velstra2::bench::whiteMask(w) : velstra2::bench::patternMask(w);
    if (!velstra2::test::writeBytes(argv[3], velstra2::test::bmp24(rgb, w, w))) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
