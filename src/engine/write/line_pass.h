// The sequential pass: object lines from the pixels of one channel, placed
// by placeRows and handed to a sink one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/place/placing.h"
#include "engine/write/sinks.h"

namespace velstra2 {

// Called with the number of lines handed to the sink so far.
using PlaceProgress = std::function<void(std::int64_t written)>;

struct PlaceResult {
    std::int64_t written = 0;
    bool complete = true;  // false: the sink refused a line
};

// The sequential pass: walks the mask in the shared scan order and, for each
// pixel, places objectsPerPixel(v, density) objects, handing every line to
// the sink before the next object is placed (progress comes after every
// line). The square size must be at least one metre whenever a pixel yields
// an object (std::logic_error otherwise: the caller checks
// first, see listProblem).
PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, CrtRand& rand, LineSink& sink,
                         const PlaceProgress& progress = {});
// The same with the even scatter (no lower bound on the square size).
PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, EvenRand& rand, LineSink& sink,
                         const PlaceProgress& progress = {});

}  // namespace velstra2
