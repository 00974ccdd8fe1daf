// Trying the candidates of a layer's bands, one band after another, in the
// order of their ranks: each is kept where no object kept before it (of its
// layer, or of a larger one) stands too near, and otherwise tries again near
// its place a few times. A band is tried in two rounds of strips of columns:
// every other strip first, each on its own, then the strips between them,
// so the strips of a round can be tried on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/place/spaced_band.h"
#include "engine/place/spaced_plan.h"
#include "engine/place/spacing_grid.h"

namespace velstra2::spaced {

// The objects of a larger layer, and the distance kept from them.
struct LargerLayer {
    const LayerObjects* objects;
    KeptDistance distance;
};

// What trying one band takes besides the band, shared by the layers (one
// band is tried at a time): each strip's candidates in the order they are
// tried, its grid, its covered ground and what it kept.
struct StripWork {
    std::vector<Trial> trials;
    SpacingGrid grid;
    Coverage cover;
    std::vector<std::pair<float, float>> kept;
};
struct TryRoom {
    std::vector<StripWork> strips;
};

class LayerTrier {
public:
    LayerTrier(const Plan& plan, std::size_t layer);

    // Sets band `band` (the next of the layer) held in `s` up to be tried,
    // with those held back from the band before, in `room` until end().
    // `larger`: the objects of every larger layer near the band, all of them
    // known. The objects kept go to `keep` too, when it is set.
    void begin(std::size_t band, Slot& s, const std::vector<LargerLayer>& larger, LayerObjects* keep, TryRoom& room);
    // The strips of round 0 and of round 1.
    int tasks(int round) const;
    // Tries strip `task` of the round; the strips of a round at the same
    // time on any threads, round 1 after every strip of round 0.
    void run(int round, int task);
    // After both rounds: what the next band needs, and the objects for the
    // smaller layers.
    void end();

    // All of it on the calling thread.
    void tryBand(std::size_t band, Slot& s, const std::vector<LargerLayer>& larger, LayerObjects* keep, TryRoom& room);

    // The highest of the candidates held back from the band tried last.
    double heldTop() const { return heldTop_; }

private:
    // One strip of columns.
    struct Strip {
        double xLow = 0, xHigh = 0;
        std::vector<std::pair<float, float>> carried;  // of carried_, those its tries may meet
    };
    void tryStrip(int round, int index);
    bool blocked(float x, float y) const;

    const Plan& plan_;
    const Layer& layer_;
    const std::size_t index_;
    std::vector<Strip> strips_;
    double rampX_ = 0;
    std::vector<double> retryX_, retryY_;  // the places tried again, from a candidate

    // Of the band being tried.
    Slot* slot_ = nullptr;
    const std::vector<LargerLayer>* larger_ = nullptr;
    LayerObjects* keep_ = nullptr;
    TryRoom* room_ = nullptr;
    std::size_t first_ = 0;  // those from above come first
    double gridLow_ = 0, gridHigh_ = 0;
    bool covering_ = false;

    std::vector<Candidate> previous_, heldBack_;
    double heldTop_ = 0;
    std::vector<Trial> previousTrials_, heldBackTrials_, extra_, ownOrder_, scratch_;
    std::vector<std::uint32_t> bucketStart_;
    std::vector<std::uint8_t> previousKept_;
    std::vector<std::pair<float, float>> carried_;  // kept points of the rows above that can still have a neighbour
    double pad_ = 0;  // how far beyond its strip a try of the second round may meet an object
    std::vector<std::pair<float, float>> keptNow_;
};

}  // namespace velstra2::spaced
