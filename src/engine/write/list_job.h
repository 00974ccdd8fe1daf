// Writing one object list to a file: the whole command behind both the
// window's and the batch tool's list commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "engine/count/density.h"
#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/write/list_file.h"

namespace velstra2 {

// How a list reaches its file.
enum class ListMode {
    // Each line is handed to the system before the next object is placed
    // (the window's rule).
    EveryLine,
    // Placed on one thread per processor and written in blocks of lines, with
    // the same bytes (the batch tool).
    Blocks,
};

struct ListRequest {
    MaskView mask;
    Channel channel = Channel::Red;
    int density = 1;
    int landmass = 2048;
    std::string_view type;
    std::string path;
    ListMode mode = ListMode::Blocks;
    // When set, the list goes to this open stream (standard output), which
    // `path` then only names in messages; no file is created.
    std::FILE* stream = nullptr;
    // When set, placing stops as soon as *stop is true (checked before each
    // line or block reaches the file): the list ends with its last whole
    // line and the outcome says it was interrupted.
    const std::atomic<bool>* stop = nullptr;
};

struct ListOutcome {
    std::int64_t total = 0;    // objects the channel yields (the counting pass)
    std::int64_t written = 0;  // lines known to be in the file
    bool created = false;      // the file was created (or emptied)
    bool interrupted = false;  // stopped through ListRequest::stop
    std::string error;         // empty on success; otherwise a message for the user
    bool ok() const { return error.empty(); }
};

// Called with the lines written so far and the total: after every line, or
// after every block when the list is written in blocks.
using ListProgress = std::function<void(std::int64_t written, std::int64_t total)>;

// Why a list with this square size and total cannot be placed (a square
// below one metre leaves no whole-metre offset to draw), or "" when it can.
std::string listProblem(int landmass, std::int64_t width, float square, std::int64_t total);
// The same for the list of one channel of a mask at this density.
std::string listProblem(const MaskView& mask, Channel channel, int density, int landmass);

// Counts, refuses before touching the file when the objects cannot be placed,
// then creates the file (emptying an existing one), runs the placing pass and
// closes it. Failures come back in ListOutcome::error, naming the file and the
// system's reason; lines written before a write failure stay in the file.
// Whatever happens, rand ends where the complete list leaves it
// (kDrawsPerObject draws per counted object), so a failed list does not change the lists after it.
// The progress callback is invoked before the file is created with
// written = 0 (total known), then after each line (after each block of lines
// when they are written in blocks).
ListOutcome writeObjectList(const ListRequest& request, CrtRand& rand,
                            const ListProgress& progress = {});
// The same with the even scatter, which places objects in squares of any
// size.
ListOutcome writeObjectList(const ListRequest& request, EvenRand& rand,
                            const ListProgress& progress = {});

}  // namespace velstra2
