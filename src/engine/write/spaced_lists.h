// Writing the lists of a spaced run, all at once, one file each.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/place/spaced.h"
#include "engine/write/full_line.h"
#include "engine/write/picture.h"

namespace velstra2 {

// One list of the run and where it goes.
struct SpacedFile {
    SpacedList list;
    std::string_view type;  // written in every line; must outlive the request
    std::string path;
    // When set, the list goes to this open stream (standard output), which
    // `path` then only names in messages; no file is created.
    std::FILE* stream = nullptr;
};

struct SpacedListsRequest {
    // SpacedList::mask of each file's list is an index into these: whole, or
    // read a row at a time (see SpacedRun::masks).
    std::vector<MaskView> masks;
    // The heightmap's rows and how they lie, and the keyed draws' seed (see
    // SpacedRun).
    MaskRows* heights = nullptr;
    GroundGrid ground;
    std::uint64_t keySeed = 1;
    // The form of the lines and the map origin (a CSV list starts with its
    // header row); the run's keep-outs and keep-ins.
    LineSettings line;
    const std::vector<KeepArea>* areas = nullptr;
    int landmass = 2048;
    std::vector<SpacedFile> files;
    // When set, placing stops as soon as *stop is true: every file ends
    // with its last whole line and the outcome says it was interrupted.
    const std::atomic<bool>* stop = nullptr;
    int threads = 0;  // <= 0: one per processor the process may run on
    // When set, the lists' objects are counted into it as they are written,
    // each file's in its layer (layers, in the order of the files).
    ObjectPicture* picture = nullptr;
    std::vector<std::size_t> layers;
};

struct SpacedFileOutcome {
    std::int64_t asked = 0;    // objects the mask asked for in this list
    std::int64_t written = 0;  // lines known to be in the file
    LeftOut leftOut;           // of those asked for, left out by each cause
    bool created = false;      // the file was created (or emptied)
    std::string error;         // empty on success; otherwise a message for the user
    bool ok() const { return error.empty(); }
};

struct SpacedListsOutcome {
    std::vector<SpacedFileOutcome> files;  // in the order of the request
    std::int64_t candidates = 0;           // objects the mask asked for, all lists
    bool interrupted = false;              // stopped through SpacedListsRequest::stop
    bool ok() const {
        for (const SpacedFileOutcome& f : files)
            if (!f.ok()) return false;
        return !interrupted;
    }
};

// Called with the candidates tried so far and their total: once before any
// file is created (done = 0), then after every band of rows.
using SpacedProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Places the lists together (placeSpaced) and writes each to its file,
// created (or emptied) first. A file that cannot be created or written is
// an error of its own; the others are written on. rand ends where
// placeSpaced leaves it, whatever happens.
SpacedListsOutcome writeSpacedLists(const SpacedListsRequest& request, EvenRand& rand,
                                    const SpacedProgress& progress = {});

}  // namespace velstra2
