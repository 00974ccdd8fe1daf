// What a spaced run is made of, worked out once before it is placed: the
// groups of lists that share candidates, the masks and where their
// candidates lie in the random sequence, and the layers of one spacing each
// with their bands of rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <optional>

#include "engine/mask/raster.h"
#include "engine/place/accept.h"
#include "engine/place/spaced_run.h"

namespace velstra2::spaced {

// The lists of one mask and channel: they share its candidates.
struct Group {
    std::size_t mask = 0;
    Channel channel = Channel::Red;
    std::vector<std::uint32_t> lists;
    std::vector<std::uint64_t> upTo;  // sum of the densities of lists[0..i]
    std::array<int, 256> perPixel{};  // candidates a pixel of value v yields
    std::vector<std::int64_t> perRow; // candidates of each scan row
    // Its one list's clumps, where they come in clumps: the candidates are
    // the clumps' objects, and perPixel and perRow what the mask asks for.
    const ClusterField* cluster = nullptr;
};

// The list a candidate of the group belongs to, from the low 32 bits of its
// fourth draw: list i with probability density i / the group's densities.
inline std::uint32_t listOf(const Group& g, std::uint64_t draw) noexcept {
    if (g.lists.size() == 1) return g.lists[0];
    const std::uint64_t u = ((draw & 0xFFFFFFFFu) * g.upTo.back()) >> 32;
    std::size_t i = 0;
    while (u >= g.upTo[i]) ++i;
    return g.lists[i];
}

struct MaskPlan {
    MaskView view;
    std::int64_t width = 0, rows = 0;
    float square = 1;
    double perSquare = 1;  // 1 / square
    std::vector<std::size_t> groups;   // of this mask, in the order a pixel draws them
    std::vector<std::int64_t> before;  // candidates of the rows before each row (all groups); last: all
    std::int64_t offset = 0;           // candidates of the masks before it

    // The corners of row r's squares: [bottom, top).
    double rowBottom(std::int64_t r) const;
    double rowTop(std::int64_t r) const;

    // The pixel whose square holds (x, y), on the land.
    const std::uint8_t* pixelAt(float x, float y) const;
};

// Rows [r0, r1) of one mask.
struct RowRange {
    std::int64_t r0 = 0, r1 = 0;
};

// A band of a layer: rows of each of its masks, the candidates of the layer
// they are expected to yield, and the ground their squares cover.
struct Band {
    std::vector<RowRange> rows;  // one per mask of the layer
    double n = 0;
    double yLow = 0, yHigh = 0;
    bool last = false;
};

// Lists of one spacing, placed together; layers of larger spacing first.
struct Layer {
    bool spaced = true;  // false: every candidate kept where it is drawn
    double spacing = 0;  // S
    double retryReach = 0, alone = 0, ramp = 0;
    std::vector<std::size_t> masks;   // masks of the run with candidates of the layer
    std::vector<double> share;        // per group: the part of its candidates that are the layer's
    std::vector<Band> bands;
    std::vector<std::size_t> bigger;  // layers of larger spacing (all spaced)
    bool lookedUp = false;            // a layer of smaller spacing keeps away from its objects
    std::int64_t largestBand = 1;     // candidates of its largest band, about
    // Where one group of one mask yields all the layer's candidates, the
    // tries again of a candidate by the value of its pixel in the group's
    // channel (retryChannel; otherwise -1).
    int retryChannel = -1;
    std::array<std::uint8_t, 256> retriesByValue{};
};

struct Plan {
    std::vector<Group> groups;
    std::vector<MaskPlan> masks;
    std::vector<Layer> layers;
    std::vector<std::uint32_t> layerOfList;
    std::vector<std::size_t> groupOfList;
    double width = 0;  // of the landmass, as the widest mask's corners have it
    double slack = 0;  // how far printing moves a distance at most (both ends)
    std::int64_t candidates = 0;
    // Per list: which of its candidates' places are kept; and the ground
    // they read, when one does.
    std::vector<Acceptance> accepts;
    bool accepting = false;  // some list may leave a place out
    bool numbering = false;  // the candidates are numbered (accepting, or a list varies its objects)
    bool varyingGround = false;  // a list's variation reads the ground (its objects' when they are written)
    std::optional<Ground> ground;
    // Per layer, the edge fields its bands work out, one for the lists of
    // a mask, channel, density and edge alike; per list, its field among
    // its layer's (-1: none); per layer and mask of it, the rows its fields
    // read beyond their own.
    struct Edges {
        std::size_t mask = 0, maskOfLayer = 0;
        Channel channel = Channel::Red;
        int density = 1;
        EdgeRule rule;
    };
    std::vector<std::vector<Edges>> edges;
    std::vector<int> edgesOfList;
    std::vector<std::vector<std::int64_t>> edgesBeyond;

    // The distance objects of layers a and b keep.
    double between(std::size_t a, std::size_t b) const {
        return (layers[a].spacing + layers[b].spacing) / 2;
    }
};

// Candidates a band ends at, at least (with its height), and at most.
// In a run of several layers, each layer's bands this many over the layers,
// and at least kFewestBandCandidates.
constexpr std::int64_t kMinBandCandidates = std::int64_t{1} << 17;
constexpr double kFewestBandCandidates = 1 << 14;
constexpr double kBandSpacings = 16;

// A band's candidates in the strip this many spacings above its lower edge
// are tried with the next band when their rank is past their height in the
// strip (all at the edge, none at the top): a band tried in full before the
// next would fill its lower edge with nothing below to compete, a seam of
// dense objects above a thin row. Held back so, the order across the seam
// follows the ranks for all but a few pairs.
constexpr double kRampSpacings = 8;

// The places a candidate tries again lie within this many spacings of it.
constexpr double kRetrySpacings = 2;

Plan makePlan(const SpacedRun& run);

// The rows of mask `maskOfLayer` of layer `layer` that band `band`'s edge
// fields are worked out for: those its candidates are drawn in, those held
// back from the band above, which it tries, and the tries' reach.
RowRange edgeRows(const Plan& plan, std::size_t layer, std::size_t band, std::size_t maskOfLayer);

// How many times at most a candidate of the layer at (x, y) tries again:
// fewer where its square asks for many candidates of the layer a spacing
// squared.
int retriesAt(const Plan& plan, const Layer& layer, float x, float y);
// The same for a layer of one mask, from the pixel there.
int retriesAt(const Plan& plan, const Layer& layer, const std::uint8_t* pixel);

}  // namespace velstra2::spaced
