// One band of a layer of the spaced pass, from its drawing until its
// objects are handed on, and how it is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/place/clustered.h"
#include "engine/place/generator.h"
#include "engine/place/placing.h"
#include "engine/place/spaced_run.h"
#include "engine/place/spaced_plan.h"

namespace velstra2::spaced {

// Candidates are tried by the top 12 bits of their rank, ties in scan order
// (a tie within the spacing is rare).
constexpr int kRankShift = 4;
constexpr std::size_t kRankBuckets = std::size_t{1} << (16 - kRankShift);

inline std::uint16_t bucketOf(std::uint64_t fourthDraw) noexcept {
    return static_cast<std::uint16_t>(fourthDraw >> (48 + kRankShift));
}

// A candidate held back for the next band (its trial has the rest), and
// its number among the run's candidates.
struct Candidate {
    Placement at;
    std::uint16_t list;
    std::uint64_t number = 0;
};

// A candidate to be tried: its position, its rank's bucket, where it is
// held, and its list and fourth draw (so that trying reads one record after
// another).
struct Trial {
    float x, y;
    std::uint32_t index;
    std::uint16_t bucket;
    std::uint16_t list;
    std::uint64_t draw;
};

// What becomes of a candidate of a band (not a character type: stores of
// these do not make the compiler read everything again).
enum class Mark : std::uint8_t { Tried, Kept, Held };

struct Slot {
    enum Stage { Free, Drawing, Drawn, Trying, Tried, Gathering, Gathered };
    Stage stage = Free;
    std::int64_t band = -1;
    // The band's own candidates, in scan order, a field to an array: each
    // step reads only what it needs.
    std::vector<std::pair<float, float>> at;       // positions
    std::vector<float> direction;
    std::vector<std::uint64_t> draw;               // fourth draws
    std::vector<std::uint16_t> list;               // lists, where the run has several
    std::vector<std::uint64_t> number;             // numbers among the run's candidates, where a place may be refused
    std::vector<Mark> state;
    std::size_t size = 0;
    std::vector<Trial> trials;                     // own tried by rank (index: in own), by bucket, ties in scan order
    std::vector<Candidate> held;                   // own held back, in scan order
    std::vector<Trial> heldTrials;                 // the same (index: in held), by bucket, ties in scan order
    std::vector<std::pair<float, float>> lowKept;  // kept untried, low enough to be carried to the next band
    std::vector<std::uint32_t> settled;            // kept untried, in scan order, where a try may look at them
    std::vector<std::uint32_t> pixelStart;         // of the band's pixels, in scan order: their first candidate
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nearEdge;  // those settled once the band is drawn,
    std::size_t nearEdgeCount = 0;                                  // with their pixel, in scan order
    std::vector<std::uint32_t> bucketStart;        // for putting them in order
    std::vector<std::int64_t> asked;               // candidates drawn per list
    std::vector<LeftOut> leftOut;                  // per list: of them, left out where they were drawn or by their tries
    double heldTop = 0;                            // the highest of those held back, at least the band's lower edge
    std::vector<std::vector<ClusterChild>> clumped;  // per clumped group: its clumps' objects in the band's rows
    std::vector<SpacedObject> fromAbove;           // held back from the band above and kept with this one
    std::vector<SpacedObject> objects;             // what the band hands on
    std::vector<EdgeField> edges;                  // its layer's edge fields (Plan::edges), over edgeRows

    std::uint16_t listAt(std::size_t i) const { return list.empty() ? 0 : list[i]; }
};

// Sorts the trials by bucket, ties in the order given (a counting sort).
void sortByBucket(std::vector<Trial>& trials, std::vector<Trial>& scratch, std::vector<std::uint32_t>& start);

// Skips of the generator a draw takes many times: those of the candidates
// of a pixel of another layer, and of a candidate's first three draws.
struct Skips {
    std::vector<EvenRand::Jump> candidates;  // index n: n candidates
    EvenRand::Jump three{};
    Skips(const Plan& plan, const EvenRand& rand);
};

// Kept objects below this line may have a neighbour among the next band's
// tries: those held back lie at heldTop or below, and their tries within
// the retry reach of them.
inline double carriedLine(const Plan& plan, const Layer& layer, double heldTop) {
    return heldTop + layer.retryReach + layer.spacing + 2 * plan.slack;
}

// Draws the candidates of band `band` of layer `layer`, as the even scatter
// draws its objects, from `start` moved on to the band's first candidate
// (and those of a clumped group from its clumps, `clumps` by group):
// marks those held back for the next band and those kept untried, and puts
// the rest in the order they are tried.
void drawBand(const Plan& plan, std::size_t layer, std::size_t band, const EvenRand& start, const Skips& skips,
              const std::vector<ClusterChildren*>& clumps, Slot& s);

}  // namespace velstra2::spaced
