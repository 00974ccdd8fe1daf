// The parallel pass: the lines of the sequential pass (line_pass.h), placed on
// several threads a block at a time and handed on in order.
#pragma once

#include <string_view>

#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/write/line_pass.h"
#include "engine/write/sinks.h"

namespace velstra2 {

// The sequential pass (placeObjects) on several threads, for a sink that
// takes blocks: exactly the bytes of placeObjects, in the same order, and the
// generator left where placeObjects leaves it. The generator jumps ahead to
// the first draw of each block, so blocks are placed at once and handed to
// the sink in order, a few hundred KiB at a time (memory stays a few MiB
// whatever the list's length). threads <= 0 means one per processor. The
// sink and the progress callback (with the lines written so far, once for
// each block as it is handed on) are only called on the calling thread. When
// the sink refuses a block the generator stands after the draws of the lines
// before it plus one line, as placeObjects leaves it when a sink refuses a
// line.
PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, CrtRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress = {});
PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, EvenRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress = {});

}  // namespace velstra2
