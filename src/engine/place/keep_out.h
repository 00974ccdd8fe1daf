// What is already on the ground: keep-outs (roads, rivers, areas, objects
// placed before) that no object may stand on or near, and keep-ins (areas a
// layer grows inside), indexed once per run so that the acceptance step asks
// how far a place lies from them in time that does not grow with their size.
//
// Every distance is measured in double precision in the map's coordinates
// (the written lines' frame, origin included).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velstra2 {

// The geometry of one keep-out or keep-in, as its file gives it.
struct KeepShapes {
    // Each polyline part and each polygon ring as its points, in order; a
    // polygon's rings are closed (the first point again at the end, or not:
    // the edge back to the first point counts either way).
    struct Part {
        std::vector<double> x, y;
        std::uint32_t shape = 0;  // the shape it belongs to (its half-width)
        bool ring = false;        // a polygon's ring: it bounds an inside, by the even-odd rule
    };
    std::vector<Part> parts;
    // Points (a shapefile's points and multipoints, a list's objects).
    std::vector<double> pointX, pointY;
    std::vector<std::uint32_t> pointShape;
    // Each shape's half-width (half its width field), added to every
    // distance from it; 0 without a width field.
    std::vector<double> halfWidth;

    std::size_t segments() const;
    std::size_t points() const { return pointX.size(); }
    // The box around every point of the parts and every point: west,
    // south, east, north; none when there are none.
    std::optional<std::array<double, 4>> extent() const;
};

// The nearest a place comes to a set of shapes, less the half-width of the
// shape it comes nearest to, and whether it lies inside a polygon.
struct KeepDistance {
    double distance = 0;  // infinite when the shapes are empty
    bool inside = false;
};

// A set of shapes indexed in a uniform grid of cells as wide as the longest
// distance any layer asks of it (`reach`, metres: its largest distance and
// fade) and its widest half-width, each cell holding the segments and points that come
// within reach of it, and each cell's centre knowing whether it lies inside
// a polygon. A grid, not a tree: the shapes are spread over a landmass, the
// queries all ask the same reach, and a query reads the few cells around
// it, without a walk down a tree or a branch that cannot be foreseen.
// Read-only once made: any thread may ask.
class KeepIndex {
public:
    KeepIndex() = default;
    KeepIndex(const KeepShapes& shapes, double reach);

    // How far the place (x, y) lies from the shapes, each distance less the
    // half-width of its shape: exactly, where it is below the reach, and the
    // reach otherwise (it is at least that); and whether the place lies
    // inside a polygon (inside any shape's rings by the even-odd rule).
    KeepDistance distanceAt(double x, double y) const { return distanceAt(x, y, reach_, -std::numeric_limits<double>::infinity()); }
    // The same for a decision: the distance exactly where it is below
    // `limit` (the reach at most), and `limit` otherwise; but as soon as a
    // shape is found nearer than `enough`, its distance alone (below
    // `enough`, perhaps not the least), the inside not looked at, since
    // nearer than that decides already.
    KeepDistance distanceAt(double x, double y, double limit, double enough) const;

    double reach() const { return reach_; }
    bool empty() const { return segs_.empty() && points_.empty(); }
    // What it holds, for the picture: each segment's ends (x0, y0, x1, y1),
    // in the order of their parts, and each point.
    std::size_t segmentCount() const { return segs_.size(); }
    std::array<double, 4> segment(std::size_t i) const { return {segs_[i].x0, segs_[i].y0, segs_[i].x1, segs_[i].y1}; }
    std::size_t pointCount() const { return points_.size(); }
    std::array<double, 2> point(std::size_t i) const { return {points_[i].x, points_[i].y}; }
    // How many bytes the index holds.
    std::size_t bytes() const;

private:
    std::int64_t cellOf(double x, double y) const;
    std::array<double, 2> centreOf(std::size_t cell) const;
    bool insideAt(double x, double y, std::int64_t cell) const;

    double reach_ = 0;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    std::int64_t columns_ = 0, rows_ = 0;
    // More than the rounding of any distance worked out in the map's
    // coordinates: what a segment's box may be nearer than its distance.
    double slack_ = 0;
    // Segments: their ends and their shape's half-width, side by side as a
    // distance reads them; whether they are a ring's edge, and their shape.
    struct Segment {
        double x0, y0, x1, y1, half;
    };
    struct Point {
        double x, y, half;
    };
    std::vector<Segment> segs_;
    std::vector<std::uint8_t> segRing_;
    std::vector<Point> points_;
    std::vector<std::uint32_t> segShape_;
    // Per cell: the segments and points within reach of it (CSR form), the
    // ring edges that pass through it, and the shapes its centre lies
    // inside of.
    std::vector<std::uint32_t> cellStart_, cellItems_;  // items: segments, then points + segments.size()
    std::vector<std::uint32_t> ringStart_, ringItems_;
    std::vector<std::uint32_t> centreStart_, centreShapes_;
    bool anyRing_ = false;
};

// A keep-out or keep-in of a run, by its name, indexed.
struct KeepArea {
    std::string name;
    bool in = false;  // a keep-in: the layers that name it grow only inside it
    KeepIndex index;
};

// What one layer keeps from one of the run's areas (its index in the run's
// list): the distance (beyond the half-widths) and the fade beyond it over
// which the chance to keep an object rises from 0 to 1; for a keep-in, the
// distance inside its edges.
struct LayerKeep {
    std::uint32_t area = 0;
    double distance = 0, fade = 0;
    bool operator==(const LayerKeep&) const = default;
};

// The squared distance from (x, y) to the segment from (x0, y0) to (x1, y1).
double segmentDistance2(double x, double y, double x0, double y0, double x1, double y1);

}  // namespace velstra2
