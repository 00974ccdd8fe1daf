/*
 * Decides whether a heightmap's samples span the landmass as grid points or as cells, and refuses
 * one that cannot fit. Evidence is taken in order: the extent when a cell size is given, then the
 * caller's forced choice, then the sample count. Each refusal is a HeightmapError thrown before
 * any placing is returned.
 */
#include "engine/place/ground.h"

#include "engine/platform.h"

#include <charconv>

namespace velstra2 {

namespace {

std::string number(double v) {
    return platform::decimalText(v);
}

// Without v > 0, zero would pass the bit test, and a one-sample map would be taken for points.
bool isPowerOfTwo(std::int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

const char* gridName(HeightGrid grid) { return grid == HeightGrid::Points ? "points" : "cells"; }

GroundPlacing placeHeightmap(const HeightmapInfo& info, double landmass, std::optional<HeightGrid> forced) {
    const std::int64_t n = info.width;
    GroundPlacing out;
    out.grid.samples = n;
    out.grid.landmass = landmass;
    if (!info.notMetres.empty())
        throw HeightmapError("its georeferenced units are " + info.notMetres + "; heightmaps are read in metres only");
    if (info.spacing) {
        const double cs = (*info.spacing)[0], cy = (*info.spacing)[1];
        // Negated so that a NaN spacing is refused too.
        if (!(std::abs(cs - cy) <= 1e-9 * std::abs(cs)))
            throw HeightmapError("its cells are not square (" + number(cs) + " by " + number(cy) + ")");
        // The two extents differ by one whole cell, so at most one can match: 1025 samples of 10 m
        // give 10250 as cells, 10240 as points.
        const double asCells = static_cast<double>(n) * cs, asPoints = static_cast<double>(n - 1) * cs;
        const double tolerance = cs / 1000;
        HeightGrid told;
        if (std::abs(asCells - landmass) <= tolerance) {
            told = HeightGrid::Cells;
        } else if (std::abs(asPoints - landmass) <= tolerance && n >= 2) {
            told = HeightGrid::Points;
        } else {
            throw HeightmapError("its extent is the landmass neither as cells (" +
                                 std::to_string(n) + " x " + number(cs) + " = " + number(asCells) +
                                 " m) nor as points (" + std::to_string(n - 1) + " x " + number(cs) + " = " +
                                 number(asPoints) + " m)");
        }
        // A forced grid can confirm the extent but never override it.
        if (forced && *forced != told)
            throw HeightmapError(std::string("heightmap-grid says ") + gridName(*forced) + ", but its extent (" +
                                 std::to_string(told == HeightGrid::Cells ? n : n - 1) + " x " + number(cs) + " = " +
                                 number(landmass) + " m) says " + gridName(told));
        out.grid.grid = told;
        out.told = "by its extent";
        if (info.lowerLeftCentre) {
            const auto [x, y] = *info.lowerLeftCentre;
            // A cell's centre lies half a cell inside the corner; a point lies on it.
            out.corner = told == HeightGrid::Points ? std::array<double, 2>{x, y}
                                                    : std::array<double, 2>{x - cs / 2, y - cs / 2};
        }
    } else if (forced) {
        out.grid.grid = *forced;
        out.told = "by heightmap-grid";
    } else {
        // 1025 samples give points, 1024 give cells.
        out.grid.grid = isPowerOfTwo(n - 1) ? HeightGrid::Points : HeightGrid::Cells;
        out.told = "by its size";
    }
    // Only a forced grid gets here with n below 2.
    if (out.grid.grid == HeightGrid::Points && n < 2)
        throw HeightmapError("a heightmap of one sample a side cannot be a grid of points");
    return out;
}

}  // namespace velstra2
