// bench_inmemory info MASK LANDMASS DENSITY
// bench_inmemory list MASK LANDMASS DENSITY classic|even OUT
// The batch tool's commands the way it ran them before it read its masks a
// row at a time: the whole mask decoded into one raster (readMaskFile), then
// counted (countObjects) or its red channel's list written by the parallel
// pass in blocks (writeObjectList, ListMode::Blocks) with the generator
// unseeded, as the batch tool starts it. Prints what velstra2-cli prints for
// the same command (type "tree"), so the two are timed doing the same work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_file.h"
#include "engine/texts.h"
#include "engine/write/list_job.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: bench_inmemory info MASK LANDMASS DENSITY\n"
                 "       bench_inmemory list MASK LANDMASS DENSITY classic|even OUT\n");
    return 2;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "bench_inmemory: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velstra2;
    const bool info = argc == 5 && std::strcmp(argv[1], "info") == 0;
    const bool list = argc == 7 && std::strcmp(argv[1], "list") == 0;
    if (!info && !list) return usage();
    const int landmass = std::atoi(argv[3]);
    const int density = std::atoi(argv[4]);
    const bool even = list && std::strcmp(argv[5], "even") == 0;
    if (landmass <= 0 || density < 0 || (list && !even && std::strcmp(argv[5], "classic") != 0)) return usage();
    try {
        const MaskRaster mask = readMaskFile(argv[2]);
        if (info) {
            // The classic scatter's info refuses squares below a metre, as
            // the batch tool's does.
            const float square = squareSize(landmass, mask.width());
            const std::int64_t total = countObjects(mask.view(), Channel::Red, density);
            if (const std::string why = listProblem(landmass, mask.width(), square, total); !why.empty())
                return fail(why);
            std::printf("%s\n%s\n", squareSizeText(square).c_str(), objectsText(total).c_str());
            return 0;
        }
        ListRequest request;
        request.mask = mask.view();
        request.landmass = landmass;
        request.density = density;
        request.type = "tree";
        request.path = argv[6];
        request.mode = ListMode::Blocks;
        ListOutcome out;
        if (even) {
            EvenRand rand;
            out = writeObjectList(request, rand);
        } else {
            CrtRand rand;
            out = writeObjectList(request, rand);
        }
        if (!out.ok()) return fail(out.error);
        std::printf("%s\n", savedText(out.written, request.type).c_str());
        return 0;
    } catch (const MaskFileError& e) {
        return fail(e.what());
    }
}
