// The lists pass: every list of a run, from one mask or several, placed in
// one read of each mask's rows, on several threads, each list's lines handed
// to its sink in order, and counted into a picture on the way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/mask/mask_rows.h"
#include "engine/place/accept.h"
#include "engine/place/clustered.h"
#include "engine/place/generator.h"
#include "engine/place/ground.h"
#include "engine/place/placing.h"
#include "engine/write/full_line.h"
#include "engine/write/picture.h"
#include "engine/write/sinks.h"

namespace velstra2 {

// One list of the pass.
struct PassList {
    std::size_t mask = 0;  // which of ListsPass::masks it reads
    Channel channel = Channel::Red;
    int density = 1;
    std::string_view type;  // written in every line; must outlive the pass
    // The counting pass's objects of each scan row of its mask, top row
    // first (countRows); must outlive the pass.
    const std::vector<std::int64_t>* perRow = nullptr;
    // Where its lines go; none: the list is only placed (for a picture).
    BlockSink* sink = nullptr;
    // The picture's layer its objects are counted in, when there is a picture.
    std::size_t layer = 0;
    // Not placed at all; the lists after it still start past its draws.
    bool skip = false;
    // Which of its objects are kept (each keyed by its index in the list);
    // none: all of them. Must outlive the pass. One that reads the ground
    // needs its mask's heights.
    const Acceptance* accept = nullptr;
    // Told where each object it keeps lands, when set.
    PlacementSink* placements = nullptr;
    // Its objects in clumps over this field of its mask (learnt by the
    // counting read; must outlive the pass), keyed as `accept` keys its
    // draws; none: scattered one by one. Clumps take no draws of the
    // placing sequence, which the lists after it still find moved past the
    // objects its mask asks for. Only the even scatter clumps.
    const ClusterField* cluster = nullptr;
};

// One mask of the pass: its rows, each read once from the top down while
// the pass runs (decoded into their window as the pass reaches them, as far
// as the window holds, and dropped behind it), and the size of its squares.
struct PassMask {
    MaskRows* rows = nullptr;
    float square = 1;
    // The heightmap's rows, read once from the top down beside the mask's
    // (decoded as the mask's rows reach them, dropped behind them), for the
    // lists of this mask that read the ground: a window of its own for
    // each mask, with room for heightRowsFor(capacity of `rows`) rows.
    MaskRows* heights = nullptr;
};

struct ListsPass {
    std::vector<PassMask> masks;
    // In the order of the run's random sequence: each list starts where the
    // lists before it, placed in full, leave the generator.
    std::vector<PassList> lists;
    ObjectPicture* picture = nullptr;  // counts every list's objects, when set
    // How the heightmap lies on the landmass, when a mask has heights.
    GroundGrid ground;
    // The form of every list's lines, and the map origin of the full line
    // and CSV (each object's pose drawn by its list's Acceptance).
    LineSettings line;
    // When set, the pass stops as soon as *stop is true (before the next
    // block of lines is handed on).
    const std::atomic<bool>* stop = nullptr;
    int threads = 0;  // <= 0: one per processor
};

struct ListsPassResult {
    // Per list: lines handed to its sink (or placed, without one), and
    // whether the sink took them all.
    std::vector<std::int64_t> written;
    std::vector<bool> complete;
    // Per list: objects drawn and handed on (kept or not), and those the
    // acceptance step left out of them, by cause. For a clumped list, the
    // objects its clumps placed; and `asked`, the objects its mask asks
    // for in the squares handed on (for a list scattered one by one, those
    // drawn).
    std::vector<std::int64_t> drawn, asked;
    std::vector<LeftOut> leftOut;
    bool stopped = false;  // through ListsPass::stop
};

// Called on the calling thread with the objects of all lists drawn and
// handed on so far (kept or left out).
using PassProgress = std::function<void(std::int64_t done)>;

// The rows of a heightmap a window of a mask's rows spans at most: what the
// mask's heights window needs room for.
std::int64_t heightRowsFor(const GroundGrid& ground, std::int64_t maskRows, float square);

// Places every list from `start`: the lines of each exactly as the
// sequential pass writes that list alone with the generator where the lists
// before it leave it, whatever the threads. A list whose sink refuses a
// block is left there; the others go on. Masks are read in order; a
// reader's error ends the pass and is passed on once its threads have
// ended. The classic scatter needs squares of at least one metre for a list
// that yields objects (std::logic_error otherwise; see listProblem).
ListsPassResult placeLists(const ListsPass& pass, const CrtRand& start, const PassProgress& progress = {});
ListsPassResult placeLists(const ListsPass& pass, const EvenRand& start, const PassProgress& progress = {});

}  // namespace velstra2
