// Trying the candidates of a layer's bands, one band after another, in the
// order of their ranks: each is kept where no object kept before it (of its
// layer, or of a larger one) stands too near, and otherwise tries again near
// its place a few times.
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

class LayerTrier {
public:
    LayerTrier(const Plan& plan, std::size_t layer);

    // Tries band `band` (the next of the layer) held in `s`, with those held
    // back from the band before. `larger`: the objects of every larger
    // layer near the band, all of them known. The objects kept go to
    // `keep` too, when it is set.
    void tryBand(std::size_t band, Slot& s, const std::vector<LargerLayer>& larger, LayerObjects* keep);

    // The highest of the candidates held back from the band tried last.
    double heldTop() const { return heldTop_; }

private:
    const Plan& plan_;
    const Layer& layer_;
    const std::size_t index_;
    std::vector<Candidate> previous_, heldBack_;
    double heldTop_ = 0;
    std::vector<Trial> previousTrials_, heldBackTrials_, extra_, ownOrder_, scratch_;
    std::vector<std::uint32_t> bucketStart_;
    std::vector<std::uint8_t> previousKept_;
    std::vector<Trial> order_;
    SpacingGrid grid_;
    Coverage cover_;
    std::vector<std::pair<float, float>> carried_;  // kept points of the rows above that can still have a neighbour
    std::vector<std::pair<float, float>> keptNow_;
};

}  // namespace velstra2::spaced
