// What a spaced run is: its masks and its lists, each with the spacing of
// its type, and the objects it places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/mask/mask_rows.h"
#include "engine/mask/raster.h"
#include "engine/place/clustered.h"
#include "engine/place/ground.h"
#include "engine/place/layer_rules.h"
#include "engine/place/placing.h"

namespace velstra2 {

// Draws of the generator each candidate takes: x, y, the direction, and one
// for its type and the rank at which it is tried.
constexpr std::uint64_t kSpacedDrawsPerCandidate = 4;

// Objects per band of the pass are held at most this many candidates at a
// time (a single mask row that yields more is one band on its own); in a run
// of several layers, a layer's bands this many over the layers.
constexpr std::int64_t kMaxBandCandidates = std::int64_t{1} << 19;

// One list of a spaced run.
struct SpacedList {
    Channel channel = Channel::Red;
    int density = 1;
    // Its layer's rules. The spacing S of the list's type in metres, at
    // least 0: each object owns a disc of diameter S, so objects of lists a
    // and b stand at least (S_a + S_b) / 2 apart. Lists of a larger spacing
    // claim their ground first; lists of equal spacing are tried together.
    // Unset: the list is not spaced; its objects lie where they are drawn,
    // near others or not, and no other list keeps away from them.
    LayerRules rules;
    std::size_t mask = 0;  // which of SpacedRun::masks the list reads
    // The counting read's objects of each scan row of its mask at its
    // density (countRows), which must outlive the run; unset: the pass
    // counts them from the mask, which must then be whole.
    const std::vector<std::int64_t>* perRow = nullptr;
    // Its candidates in clumps over this field of its mask (learnt by the
    // counting read; must outlive the run), keyed by the run's seed and its
    // place in `lists`; none: drawn one by one. A clumped list shares its
    // candidates with no other; the draws of the sequence that its mask's
    // count would take are passed over, so the other lists' candidates are
    // those beside it unclumped.
    const ClusterField* cluster = nullptr;
};

// The lists placed together. Lists of the same mask and channel share their
// candidates: each pixel yields the sum of what the lists ask of it, and
// each candidate's list is drawn by the lists' densities as weights.
struct SpacedRun {
    // The masks of the lists, each covering the landmass edge to edge with
    // squares of its own size (the landmass over its width): whole, or read
    // a row at a time through a window of rows (MaskRows, with room for at
    // least spacedRowsHeld rows), which the pass decodes into as it reaches
    // them and drops behind it.
    std::vector<MaskView> masks;
    int landmass = 2048;
    std::vector<SpacedList> lists;
    int threads = 0;  // <= 0: one per processor the process may run on
    // The heightmap's rows, for lists whose rules read the ground: whole,
    // or a window of them (with room for spacedHeightRowsHeld rows) that
    // the pass decodes into beside the masks' rows; and how they lie on the
    // landmass.
    MaskRows* heights = nullptr;
    GroundGrid ground;
    // The seed the keyed draws are keyed by (each list by its place in
    // `lists`).
    std::uint64_t keySeed = 1;
    // The run's keep-outs and keep-ins, which the lists' rules name, and the
    // map origin they are looked up with.
    const std::vector<KeepArea>* areas = nullptr;
    double originEast = 0, originNorth = 0;
};

// A run of one mask whose lists, each of a channel and a density, all keep
// one spacing (> 0) from each other.
inline SpacedRun oneSpacing(const MaskView& mask, int landmass, double spacing,
                            const std::vector<std::pair<Channel, int>>& lists, int threads = 0) {
    SpacedRun run;
    run.masks = {mask};
    run.landmass = landmass;
    run.threads = threads;
    for (const auto& [channel, density] : lists) run.lists.push_back(SpacedList{channel, density, spacedBy(spacing), 0, nullptr});
    return run;
}

struct SpacedObject {
    Placement at;
    std::uint32_t list;
    // Its number among the run's candidates, which keys its draws; set
    // where a list's rules decide or vary (see spacedNumbers), 0 otherwise.
    std::uint64_t number = 0;
};

// Whether the pass numbers its objects: where a list's rules may leave a
// candidate out or vary its objects.
bool spacedNumbers(const SpacedRun& run);

}  // namespace velstra2
