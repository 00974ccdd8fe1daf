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
#include "engine/place/generator.h"
#include "engine/place/placing.h"

namespace velstra2 {

// Draws of the generator each candidate takes: x, y, the direction, and one
// for its type and the rank at which it is tried.
constexpr std::uint64_t kSpacedDrawsPerCandidate = 4;

// Objects per band of the pass are held at most this many candidates at a
// time (a single mask row that yields more is one band on its own).
constexpr std::int64_t kMaxBandCandidates = std::int64_t{1} << 19;

// The value a coordinate's text stands for: the single-precision value
// rounded to six significant digits, as the lists print it. Distances are
// measured between these, so the lines as written keep the spacing.
double printedValue(float v) noexcept;

// One list of a spaced run.
struct SpacedList {
    Channel channel = Channel::Red;
    int density = 1;
    // The spacing S of the list's type in metres, at least 0: each object
    // owns a disc of diameter S, so objects of lists a and b stand at least
    // (S_a + S_b) / 2 apart. Lists of a larger spacing claim their ground
    // first; lists of equal spacing are tried together. Unset: the list is
    // not spaced; its objects lie where they are drawn, near others or not,
    // and no other list keeps away from them.
    std::optional<double> spacing;
    std::size_t mask = 0;  // which of SpacedRun::masks the list reads
};

// The lists placed together. Lists of the same mask and channel share their
// candidates: each pixel yields the sum of what the lists ask of it, and
// each candidate's list is drawn by the lists' densities as weights.
struct SpacedRun {
    // The masks of the lists, each covering the landmass edge to edge with
    // squares of its own size (the landmass over its width).
    std::vector<MaskView> masks;
    int landmass = 2048;
    std::vector<SpacedList> lists;
    int threads = 0;  // <= 0: one per processor
};

// A run of one mask whose lists, each of a channel and a density, all keep
// one spacing (> 0) from each other.
SpacedRun oneSpacing(const MaskView& mask, int landmass, double spacing,
                     const std::vector<std::pair<Channel, int>>& lists, int threads = 0);

struct SpacedObject {
    Placement at;
    std::uint32_t list;
};

// What the pass found, per list in the order of SpacedRun::lists.
struct SpacedResult {
    std::vector<std::int64_t> asked;   // candidates drawn for the list
    std::vector<std::int64_t> placed;  // of them, kept by the spacing
    std::int64_t candidates = 0;       // of all lists, the whole mask
    bool complete = true;              // false: the receiver stopped the pass
};

// Receives the objects of the pass band by band (a band: rows of the mask,
// with those of the band above that were tried with it first, then its own,
// each in scan order).
class SpacedReceiver {
public:
    virtual ~SpacedReceiver() = default;
    // Called on the calling thread before the first band: band k is held
    // in slot k % slots until take() has returned for it.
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
