// The spaced scatter: objects placed as the even scatter draws them, none
// closer to another than a given distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/accept.h"
#include "engine/place/generator.h"
#include "engine/place/placing.h"
#include "engine/place/printed.h"
#include "engine/place/spaced_run.h"

namespace velstra2 {

// What the pass found, per list in the order of SpacedRun::lists.
struct SpacedResult {
    std::vector<std::int64_t> asked;   // candidates drawn for the list
    std::vector<std::int64_t> placed;  // of them, kept by the spacing and the other rules
    // Of them, left out by cause: by the list's rules where they were
    // drawn, and (Cause::Spacing) the rest not placed.
    std::vector<LeftOut> leftOut;
    std::int64_t candidates = 0;       // of all lists, the whole mask
    bool complete = true;              // false: the receiver stopped the pass
};

// Receives the objects of the pass band by band. A band holds objects of
// one layer (the lists of one spacing): those of its rows of the masks, with
// those of the band above that were tried with it first, then its own, each
// in scan order. A list's objects come in its layer's bands, in order.
class SpacedReceiver {
public:
    virtual ~SpacedReceiver() = default;
    // Called on the calling thread before the first band: a band is held in
    // one of `slots` slots (the one prepare() and take() are given) until
    // take() has returned for it.
    virtual void begin(int slots) { (void)slots; }
    // Called on any thread of the pass once a band's objects are known, for
    // bands of different slots at the same time: what take() hands on may
    // be made ready here.
    virtual void prepare(int slot, const std::vector<SpacedObject>& objects) {
        (void)slot;
        (void)objects;
    }
    // Called on the calling thread for every band in order, after its
    // prepare(), with the candidates of the bands so far. Returns false to
    // stop the pass.
    virtual bool take(int slot, const std::vector<SpacedObject>& objects, std::int64_t candidatesDone) = 0;
};

// Called on the calling thread with the objects of one band, in order, and
// with the candidates drawn so far. Returns false to stop the pass.
using SpacedBand = std::function<bool(const std::vector<SpacedObject>& objects, std::int64_t candidatesDone)>;

// The rows of the run's mask `mask` the pass holds at once at most: a
// window of that mask's rows (SpacedRun::masks) must have room for them.
std::int64_t spacedRowsHeld(const SpacedRun& run, std::size_t mask);
// The rows of the run's heightmap (of run.ground) the pass holds at once at
// most, for a window of them (SpacedRun::heights).
std::int64_t spacedHeightRowsHeld(const SpacedRun& run);

// How many candidates the run draws in all (the mask's count at each list's
// density, summed).
std::int64_t spacedCandidates(const SpacedRun& run);

// Walks the mask top to bottom in bands of rows. The candidates of a band
// are drawn as the even scatter draws its objects, in scan order, each
// taking kSpacedDrawsPerCandidate draws of rand (the generator jumps ahead
// to each band, so bands are drawn on several threads). They are then tried
// in the order of a random rank of their own (those near the band's lower
// edge partly with the next band); one is kept when no object kept before
// it lies closer than the spacing, and otherwise tries again near its place
// a few times. The result depends on the seed alone, not on the threads.
// rand ends after the draws of every candidate of the mask, even when the
// pass was stopped. An exception of the receiver is passed on once the
// pass's threads have ended.
SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, SpacedReceiver& receiver);
SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, const SpacedBand& band);

}  // namespace velstra2
