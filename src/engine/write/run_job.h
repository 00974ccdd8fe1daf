// A run's lists, from one mask or several, written in two reads of each
// mask's rows: one that counts every list and checks the whole picture, and
// one that places every list and writes them together. The batch tool's
// list, multi, picture and recipe commands; no mask is ever held whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/count/counting.h"
#include "engine/mask/height_rows.h"
#include "engine/mask/mask_rows.h"
#include "engine/mask/row_reader.h"
#include "engine/place/accept.h"
#include "engine/place/clustered.h"
#include "engine/place/generator.h"
#include "engine/place/ground.h"
#include "engine/place/layer_rules.h"
#include "engine/write/full_line.h"
#include "engine/write/picture.h"

namespace velstra2 {

// Opens a mask afresh, ready to read its rows from the top; each read of
// the run opens it once.
using MaskOpener = std::function<std::unique_ptr<MaskRowReader>()>;
// Opens the landmass's heightmap afresh, ready to read its rows from the top.
// The counting read may call it on a thread of its own while the masks'
// openers run.
using HeightmapOpener = std::function<std::unique_ptr<HeightRowReader>()>;

// One list of a run and where it goes.
struct RunList {
    std::size_t mask = 0;
    Channel channel = Channel::Red;
    int density = 1;
    std::string_view type;  // written in every line; must outlive the run
    // The file; "" for a list that is only placed (for the picture).
    std::string path;
    // When set, the list goes to this open stream (standard output), which
    // `path` then only names in messages; no file is created.
    std::FILE* stream = nullptr;
    std::size_t layer = 0;  // of the picture, when there is one
    // Set before writing: a list that is not written (the classic scatter's
    // squares below a metre, say), whose draws the lists after it still
    // leave out. "" otherwise.
    std::string refused;
    // What may leave its objects out (the spacing aside, which this run
    // does not place by).
    LayerRules rules;
};

struct RunRequest {
    int landmass = 2048;
    std::vector<RunList> lists;  // in the order of the run's random sequence
    ObjectPicture* picture = nullptr;
    // When set, the run stops as soon as *stop is true: every file ends
    // with its last whole line and the outcome says it was interrupted.
    const std::atomic<bool>* stop = nullptr;
    int threads = 0;                         // <= 0: one per processor
    std::size_t rowBudget = kRowBudgetBytes;  // bytes of each mask's rows held at once
    // The landmass's heightmap, when the run has one, and how it lies on
    // the landmass: read whole by the counting read, and again beside each
    // mask whose lists read the ground.
    HeightmapOpener heightmap;
    GroundGrid ground;
    // The seed the keyed draws of every list are keyed by (the run's seed,
    // or 1 when it has none); each list is keyed by its place in `lists`.
    std::uint64_t keySeed = 1;
    // The form of every list's lines and the map origin (a CSV list starts
    // with its header row); the run's keep-outs and keep-ins, which the
    // lists' rules name.
    LineSettings line;
    const std::vector<KeepArea>* areas = nullptr;
    // Whether writeRun follows (the lists pass): the counting read then
    // decodes the first rows of heights that pass reads while it checks
    // the heightmap beside the masks, and hands them on (RunCounts).
    bool heightsAhead = false;
};

// The rows of heights a lists pass over one mask reads first, decoded by
// the counting read: the heightmap's reader, left after them, and the
// window that holds them, as the pass would have read them itself.
struct HeightsAhead {
    std::unique_ptr<HeightRowReader> reader;
    std::unique_ptr<MaskRows> rows;
    bool taken = false;  // a pass reads on from them once
};

// What the counting read found: each list's objects per row of its mask.
struct RunCounts {
    std::vector<std::vector<std::int64_t>> perRow;  // per list
    std::vector<std::int64_t> totals;               // per list
    // Per list whose rules clump its objects: what its mask says of the
    // clumps' tiles (see ClusterField::problem for one that cannot be).
    std::vector<std::unique_ptr<ClusterField>> clusters;
    std::vector<std::int64_t> widths, rows;         // per mask: its width and the scan's rows
    // Per mask: why it cannot be read (what its reader threw), or "".
    std::vector<std::string> errors;
    // Why the heightmap cannot be read, or "".
    std::string heightmapError;
    // Per mask whose lists read the ground: its first rows of heights for
    // the lists pass, when RunRequest::heightsAhead asked for them (none
    // where the check ended first or the picture showed the heightmap).
    std::vector<std::unique_ptr<HeightsAhead>> heightsAhead;
    bool complete = true;  // false: stopped through RunRequest::stop
    bool ok() const {
        for (const std::string& e : errors)
            if (!e.empty()) return false;
        return complete && heightmapError.empty();
    }
};

// Reads every row of every mask once, counting every list, and shows the
// picture each mask (its size, then each row it samples); and every row of
// the heightmap, when there is one: after the masks when the picture then
// shows it in place of them, else beside them on a thread of its own. A mask damaged anywhere is found here, before any
// list is touched: what its reader threw is its entry of RunCounts::errors,
// and the next mask is read; the heightmap's, its error.
RunCounts countRun(const std::vector<MaskOpener>& masks, const RunRequest& request);

struct RunFileOutcome {
    std::int64_t total = 0;    // objects its mask asks for
    std::int64_t written = 0;  // lines known to be in the file (or, for a list only placed, kept)
    // Of the objects asked for: those drawn and handed on, and those of
    // them the acceptance step left out, by cause; for a clumped list, the
    // objects its clumps placed, and `reached`, of those asked for, the
    // ones of the squares handed on (for a list scattered one by one,
    // those drawn). A list is complete when every square was reached and
    // every object kept is written.
    std::int64_t drawn = 0, reached = 0;
    LeftOut leftOut;
    bool created = false;      // the file was created (or emptied)
    bool interrupted = false;  // stopped through RunRequest::stop
    std::string error;         // empty on success; otherwise a message for the user
    bool ok() const { return error.empty(); }
};

struct RunOutcome {
    std::vector<RunFileOutcome> files;  // in the order of the request
    // Why a mask could not be read again (it changed since it was counted,
    // say): the lists stop there, each file with its whole lines so far.
    std::string readError;
    bool interrupted = false;  // stopped through RunRequest::stop
};

// Called with the objects drawn so far (written, or left out by a rule)
// and their total: once before any file is created (done = 0), then as
// blocks of lines are handed on.
using RunProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Creates (or empties) every list's file that is not refused, reads every
// mask once more and writes every list together: each list's lines are
// those of the list alone, placed from `rand` where the lists before it
// leave it. A file that cannot be created or written is an error of its
// own; the others are written on. rand ends after every list's draws,
// whatever happens.
RunOutcome writeRun(const std::vector<MaskOpener>& masks, const RunRequest& request, const RunCounts& counts,
                    CrtRand& rand, const RunProgress& progress = {});
RunOutcome writeRun(const std::vector<MaskOpener>& masks, const RunRequest& request, const RunCounts& counts,
                    EvenRand& rand, const RunProgress& progress = {});

}  // namespace velstra2
