// The counting pass: how many objects a channel yields.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/mask/row_reader.h"

namespace velstra2 {

// Total of objectsPerPixel(v, density) over the mask's W x W square in the
// shared scan order. Counted in 64 bits, so no mask overflows it.
std::int64_t countObjects(const MaskView& mask, Channel channel, int density) noexcept;

// The same total row by row: one entry per row of the scan (scanRowCount),
// top row of the picture first.
std::vector<std::int64_t> countObjectsPerRow(const MaskView& mask, Channel channel, int density);

// The objects of a list in all, from its counts per row.
std::int64_t totalOf(const std::vector<std::int64_t>& perRow) noexcept;

// What one list of a run asks of a mask: a channel at a density.
struct CountJob {
    Channel channel = Channel::Red;
    int density = 1;
};

struct RowCounts {
    // Per job, in the order given: objects of each scan row, top row first.
    std::vector<std::vector<std::int64_t>> perRow;
    bool complete = true;  // false: eachRow stopped the pass
};

// Called with each row of the picture once it is counted (its number, top
// row 0, and its pixels; rows from the width on are below the scan's
// square); returns false to stop the pass.
using RowVisit = std::function<bool(std::int64_t row, const std::uint8_t* rgb)>;

// The counting pass over a mask read a row at a time: decodes every row of
// the picture, those below the scan's square too, and then finish(), so a
// picture damaged anywhere is refused (the reader's error is passed on)
// before anything depends on its counts; counts each scan row for every
// job, reading each row once.
RowCounts countRows(MaskRowReader& reader, const std::vector<CountJob>& jobs, const RowVisit& eachRow = {});

}  // namespace velstra2
