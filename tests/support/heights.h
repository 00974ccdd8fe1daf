// Heightmaps for the tests: a grid of heights in memory read a row at a
// time, and the ground of a position worked out the long way, from where
// the samples stand on the landmass, to hold the engine's ground to.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/mask/height_rows.h"

namespace velstra2::test {

// N x N heights, rows from the north, as a heightmap's reader gives them.
class GridHeights final : public HeightRowReader {
public:
    GridHeights(std::int64_t n, std::vector<double> heights) : heights_(std::move(heights)) {
        info_.format = "test grid";
        info_.samples = "double";
        info_.width = info_.height = n;
    }
    const HeightmapInfo& info() const override { return info_; }
    void readRow(double* out) override {
        const auto n = static_cast<std::size_t>(info_.width);
        std::memcpy(out, heights_.data() + n * static_cast<std::size_t>(next_++), n * sizeof(double));
    }
    const std::vector<double>& heights() const { return heights_; }

private:
    HeightmapInfo info_;
    std::vector<double> heights_;
    std::int64_t next_ = 0;
};

// The heights of f(x, y) at the samples of an N-a-side grid on L metres:
// at i L / (N - 1) for points, at (i + 1/2) L / N for cells, rows from the
// north.
inline std::vector<double> sampled(std::int64_t n, double landmass, bool points,
                                   const std::function<double(double, double)>& f) {
    std::vector<double> z(static_cast<std::size_t>(n * n));
    const double step = landmass / static_cast<double>(points ? n - 1 : n);
    const double first = points ? 0.0 : step / 2;
    for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t i = 0; i < n; ++i)
            z[static_cast<std::size_t>(j * n + i)] =
                f(first + static_cast<double>(i) * step, landmass - first - static_cast<double>(j) * step);
    return z;
}

// The ground at (x, y) as a GIS would work it out from the samples' places:
// the height bilinear between the four samples around the point (the edge's
// beyond the outermost ones), the slope and its direction by Horn's method
// at the sample nearest the point (points) or the pixel holding it (cells),
// its neighbours beyond the edge taking the edge's values.
struct LongWayGround {
    std::int64_t n;
    double landmass;
    bool points;
    const std::vector<double>& z;

    double step() const { return landmass / static_cast<double>(points ? n - 1 : n); }
    double first() const { return points ? 0.0 : step() / 2; }
    double at(std::int64_t i, std::int64_t j) const {
        i = std::clamp<std::int64_t>(i, 0, n - 1);
        j = std::clamp<std::int64_t>(j, 0, n - 1);
        return z[static_cast<std::size_t>(j * n + i)];
    }
    double height(double x, double y) const {
        // Sample i's centre is at first + i step along x; row j's at
        // landmass - first - j step along y.
        const double gx = std::clamp((x - first()) / step(), 0.0, static_cast<double>(n - 1));
        const double gy = std::clamp((landmass - first() - y) / step(), 0.0, static_cast<double>(n - 1));
        const auto i = std::min<std::int64_t>(static_cast<std::int64_t>(gx), n - 2);
        const auto j = std::min<std::int64_t>(static_cast<std::int64_t>(gy), n - 2);
        const double a = gx - static_cast<double>(i), b = gy - static_cast<double>(j);
        return at(i, j) * (1 - a) * (1 - b) + at(i + 1, j) * a * (1 - b) + at(i, j + 1) * (1 - a) * b +
               at(i + 1, j + 1) * a * b;
    }
    // The sample whose slope (x, y) takes.
    std::pair<std::int64_t, std::int64_t> slopeSample(double x, double y) const {
        const double fx = points ? std::round(x / step()) : std::floor(x / step());
        const double fy = points ? std::round((landmass - y) / step()) : std::floor((landmass - y) / step());
        return {std::clamp<std::int64_t>(static_cast<std::int64_t>(fx), 0, n - 1),
                std::clamp<std::int64_t>(static_cast<std::int64_t>(fy), 0, n - 1)};
    }
    // Metres a metre toward the east and the north.
    std::pair<double, double> gradient(double x, double y) const {
        const auto [i, j] = slopeSample(x, y);
        const double east = (at(i + 1, j - 1) + 2 * at(i + 1, j) + at(i + 1, j + 1) - at(i - 1, j - 1) -
                             2 * at(i - 1, j) - at(i - 1, j + 1)) / (8 * step());
        const double north = (at(i - 1, j - 1) + 2 * at(i, j - 1) + at(i + 1, j - 1) - at(i - 1, j + 1) -
                              2 * at(i, j + 1) - at(i + 1, j + 1)) / (8 * step());
        return {east, north};
    }
    double slopeDegrees(double x, double y) const {
        const auto [e, nn] = gradient(x, y);
        return std::atan(std::hypot(e, nn)) * 180 / 3.14159265358979323846;
    }
    // Compass degrees of the way the ground faces (downhill), in [0, 360).
    double aspectDegrees(double x, double y) const {
        const auto [e, nn] = gradient(x, y);
        const double a = std::atan2(-e, -nn) * 180 / 3.14159265358979323846;
        return a < 0 ? a + 360 : a;
    }
};

}  // namespace velstra2::test
