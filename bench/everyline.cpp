// bench_everyline MASK LANDMASS DENSITY OUTPUT
// The window's way of writing a list without the window: the red channel's
// list in ListMode::EveryLine (each line handed to the system before
// the next object is placed) with a progress callback after every line.
#include <cstdio>
#include <cstdlib>

#include "engine/mask/mask_file.h"
#include "engine/write/list_job.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_everyline MASK LANDMASS DENSITY OUTPUT\n");
        return 2;
    }
    try {
        const velstra2::MaskRaster mask = velstra2::readMaskFile(argv[1]);
        velstra2::ListRequest request;
        request.mask = mask.view();
        request.landmass = std::atoi(argv[2]);
        request.density = std::atoi(argv[3]);
        request.type = "tree";
        request.path = argv[4];
        request.mode = velstra2::ListMode::EveryLine;
        std::int64_t calls = 0;
        velstra2::CrtRand rand;
        const auto out = velstra2::writeObjectList(request, rand, [&](std::int64_t, std::int64_t) { ++calls; });
        if (!out.ok()) {
            std::fprintf(stderr, "bench_everyline: %s\n", out.error.c_str());
            return 1;
        }
        return calls == out.total + 1 ? 0 : 1;
    } catch (const velstra2::MaskFileError& e) {
        std::fprintf(stderr, "bench_everyline: %s\n", e.what());
        return 1;
    }
}
