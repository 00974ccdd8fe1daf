// A recipe's keep-outs and keep-ins: their files (shapefiles or object
// lists) read and indexed once for the run, and what each holds for info.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/place/keep_out.h"

#include "recipe.h"

namespace velstra2::cli {

// What an area's file held.
struct AreaSummary {
    std::string kind;           // "polylines", "polygons", "points", "an object list"
    std::int64_t shapes = 0;    // shapes, or objects of a list
    std::int64_t nullShapes = 0;
    std::size_t segments = 0, points = 0;
    std::size_t bytes = 0;      // what its index holds
    // The extent of its shapes in the map's coordinates, when it has any.
    std::optional<std::array<double, 4>> extent;  // west, south, east, north
};

// Reads every area of the recipe and indexes it for the distances its
// layers ask of it (the largest of each layer's distance and fade). A file
// that cannot be read, and a keep-in of anything but polygons or an
// object list with a width field, are problems ("FILE:LINE:COLUMN: reason"
// at the area's file); `problems` receives them, and the areas read are
// returned.
std::vector<KeepArea> readAreas(const Recipe& recipe, std::vector<AreaSummary>& summaries,
                                std::vector<std::string>& problems);

// The lines info says of the areas: each area's kind, its shapes (and null
// shapes), segments and points, its extent, and its index's memory.
std::vector<std::string> areaLines(const Recipe& recipe, const std::vector<AreaSummary>& summaries);

// A warning for each area that lies wholly outside the landmass of
// `landmass` metres whose south-west corner is at the origin: its name and
// where it lies (a wrong origin is the usual cause).
std::vector<std::string> areasOutside(const Recipe& recipe, const std::vector<AreaSummary>& summaries, double landmass,
                                      double originEast, double originNorth);

}  // namespace velstra2::cli
