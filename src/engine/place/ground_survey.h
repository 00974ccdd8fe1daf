// What a heightmap holds, for a user choosing limits without a GIS: its
// lowest and highest heights, its samples without data, and the exact
// quartiles and maximum of the slopes of all its samples.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/mask/height_rows.h"
#include "engine/place/ground.h"

namespace velstra2 {

struct GroundSurvey {
    std::int64_t samples = 0;
    std::int64_t noData = 0;     // samples that hold NODATA
    double lowest = 0, highest = 0;  // of the samples with data (0 when none has)
    // The samples that have a slope (their nine samples all hold data), the
    // slopes' quartiles (the slopes at ranks ceil(n / 4), ceil(n / 2) and
    // ceil(3n / 4) in rising order, from 1) and the steepest, in degrees.
    std::int64_t slopes = 0;
    std::array<double, 3> quartiles{};
    double steepest = 0;
};

// Reads the heightmap (opened afresh by `open` for each read: a few reads
// find the quartiles exactly, each of all its rows in flat memory) and
// surveys it, its slopes by Horn's method on `grid`'s spacing as the lists'
// rules take them. Throws what the reader throws.
GroundSurvey surveyGround(const std::function<std::unique_ptr<HeightRowReader>()>& open, const GroundGrid& grid);

}  // namespace velstra2
