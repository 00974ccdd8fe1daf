/*
 * Places one list on several threads by wrapping its mask and channel as a one-mask, one-list pass
 * for placeLists, then moves the caller's generator on to match what was written. Both public
 * overloads forward to one template, so the two generator types follow the same steps.
 */
#include "engine/write/parallel_pass.h"

#include "engine/count/counting.h"
#include "engine/mask/mask_rows.h"
#include "engine/write/lists_pass.h"

namespace velstra2 {

namespace {

template <class Rand>
PlaceResult placeInParallel(const MaskView& mask, Channel channel, int density, float square, std::string_view type,
                            Rand& rand, BlockSink& sink, int threads, const PlaceProgress& progress) {
    MaskRows rows(mask);
    const std::vector<std::int64_t> perRow = countObjectsPerRow(mask, channel, density);
    ListsPass pass;
    // The pass holds the addresses of rows, perRow and the sink, so all three must stay alive
    // until placeLists returns.
    pass.masks = {PassMask{&rows, square}};
    pass.lists = {PassList{0, channel, density, type, &perRow, &sink}};
    pass.threads = threads;
    const ListsPassResult r = placeLists(pass, rand, progress);
    PlaceResult result;
    result.written = r.written[0];
    result.complete = r.complete[0];
    // A refused line still uses up its draws: with 10 lines written, a complete pass skips 10
    // objects' draws, a refused one 11. This must come after placeLists, which is handed the
    // generator at the list's first draw.
    rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(result.complete ? result.written : result.written + 1));
    return result;
}

}  // namespace

PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, CrtRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress) {
    return placeInParallel(mask, channel, density, square, type, rand, sink, threads, progress);
}

PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, EvenRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress) {
    return placeInParallel(mask, channel, density, square, type, rand, sink, threads, progress);
}

}  // namespace velstra2
