/*
 * Runs one list from request to finished file: it counts the objects, checks that they can be
 * placed, opens the output, runs the sequential or the parallel pass and closes. Both public
 * overloads share one template, which differs by generator only in the square-size check. Each
 * failure after the count leaves through one lambda that also repositions the generator, so
 * callers can write several lists in a row from one generator.
 */
#include "engine/write/list_job.h"

#include <type_traits>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/place/placing.h"
#include "engine/write/number_format.h"
#include "engine/write/parallel_pass.h"

namespace velstra2 {

namespace {

std::string number(float v) {
    char buf[kMaxNumberChars];
    return std::string(buf, formatNumber(buf, v));
}

}  // namespace

std::string listProblem(int landmass, std::int64_t width, float square, std::int64_t total) {
    // An empty list passes whatever its square, so it still gets its file. A square of exactly 1
    // passes, 0.99 does not.
    if (total == 0 || square >= 1.0f) return {};
    return "The square size is " + number(square) + " m, below one metre, so no object can be placed. For a " +
           std::to_string(landmass) + " m landmass use a mask at most " + std::to_string(landmass) +
           " pixels wide (this one is " + std::to_string(width) + ").";
}

std::string listProblem(const MaskView& mask, Channel channel, int density, int landmass) {
    return listProblem(landmass, mask.width, squareSize(landmass, mask.width), countObjects(mask, channel, density));
}

namespace {

template <class Rand>
ListOutcome writeList(const ListRequest& request, Rand& rand, const ListProgress& progress) {
    ListOutcome out;
    const Rand start = rand;
    const float square = squareSize(request.landmass, request.mask.width);
    out.total = countObjects(request.mask, request.channel, request.density);
    // A list that fails still uses up its draws, so the lists after it are
    // the same as in a run where it was written.
    const auto failed = [&](std::string why) {
        // Draws are discarded from the saved start, since a broken-off pass may have left rand
        // anywhere: with 5 objects counted and 2 written, it still moves on by 5 objects' draws.
        // The lambda returns a copy of out, so interrupted and written must be set before the
        // call.
        out.error = std::move(why);
        rand = start;
        rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(out.total));
        return out;
    };
    // The even scatter needs no whole metres: any square size will do.
    if constexpr (std::is_same_v<Rand, CrtRand>) {
        if (std::string why = listProblem(request.landmass, request.mask.width, square, out.total); !why.empty())
            return failed(std::move(why));
    }
    if (progress) progress(0, out.total);
    // Checked before opening, because opening would empty an existing file.
    if (request.stop != nullptr && request.stop->load()) {
        out.interrupted = true;
        return failed("\"" + request.path + "\" was not started: interrupted.");
    }

    ListFile file;
    if (request.stream != nullptr) {
        file.openStream(request.stream, request.path);
    } else if (!file.open(request.path)) {
        return failed(cannotCreateText(request.path, file.reason()));
    }
    file.stopWhen(request.stop);
    out.created = true;
    const std::int64_t total = out.total;
    PlaceProgress written;
    // Left empty when the caller gave no callback: a wrapper round an empty function would pass
    // the pass's own test and throw when called.
    if (progress) written = [&](std::int64_t n) { progress(n, total); };
    const PlaceResult placed =
        request.mode == ListMode::Blocks
            ? placeObjectsParallel(request.mask, request.channel, request.density, square, request.type, rand, file,
                                   0, written)
            : placeObjects(request.mask, request.channel, request.density, square, request.type, rand, file,
                           written);
    const bool closed = file.close();
    out.written = file.linesStored();
    // Tested before the general failure, because a stop also marks the file as failed and would
    // otherwise be reported as a write error.
    if (file.interrupted()) {
        out.interrupted = true;
        return failed("Writing \"" + request.path + "\" was interrupted: " + std::to_string(out.written) + " of " +
                      std::to_string(out.total) + " object(s) written.");
    }
    if (!placed.complete || !closed) return failed(writeFailedText(request.path, file.reason(), out.written, out.total));
    return out;
}

}  // namespace

ListOutcome writeObjectList(const ListRequest& request, CrtRand& rand, const ListProgress& progress) {
    return writeList(request, rand, progress);
}

ListOutcome writeObjectList(const ListRequest& request, EvenRand& rand, const ListProgress& progress) {
    return writeList(request, rand, progress);
}

}  // namespace velstra2
