#include "engine/write/keep_out_drawing.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/write/picture.h"

using namespace velstra2;

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (column, row from the top)

// The landmass of the tests: 64 m on a 16-pixel picture (4 m a pixel), its
// south-west corner at (1000, 500) of the map.
constexpr double kEast = 1000, kNorth = 500, kLandmass = 64;
constexpr int kSize = 16;

KeepArea area(const KeepShapes& shapes, bool in = false) { return KeepArea{"a", in, KeepIndex(shapes, 1)}; }

KeepShapes polyline(const std::vector<std::pair<double, double>>& points, bool ring = false) {
    KeepShapes s;
    KeepShapes::Part part;
    for (const auto& [x, y] : points) {
        part.x.push_back(kEast + x);
        part.y.push_back(kNorth + y);
    }
    part.ring = ring;
    s.parts.push_back(part);
    s.halfWidth = {0};
    return s;
}

// The pixels drawn in, and the one grey they are all drawn in.
Pixels drawn(const std::vector<KeepArea>& areas, std::set<int>* greys = nullptr) {
    std::vector<std::uint8_t> grey(kSize * kSize, 0);
    drawAreas(areas, kLandmass, kEast, kNorth, kSize, grey);
    Pixels at;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            const int v = grey[static_cast<std::size_t>(r * kSize + c)];
            if (v == 0) continue;
            at.emplace(c, r);
            if (greys) greys->insert(v);
        }
    return at;
}

Pixels row(int r, bool dashed = false) {
    Pixels p;
    for (int c = 0; c < kSize; ++c)
        if (!dashed || c % kDashPeriod < kDashOn) p.emplace(c, r);
    return p;
}

Pixels column(int c) {
    Pixels p;
    for (int r = 0; r < kSize; ++r) p.emplace(c, r);
    return p;
}

}  // namespace

// A segment from the centre of the bottom-left pixel to the middle of the
// picture's right edge rises 8 pixels over 15: each column holds the pixel
// nearest the line, row round(8 c / 15) from the bottom (no column falls
// between two), the origin taken off the map's coordinates.
TEST(KeepOutDrawing, ASegmentLandsOnThePixelsNearestItsLine) {
    Pixels expected;
    for (int c = 0; c < kSize; ++c) expected.emplace(c, kSize - 1 - static_cast<int>(std::lround(8.0 * c / 15)));
    std::set<int> greys;
    EXPECT_EQ(drawn({area(polyline({{2, 2}, {62, 34}}))}, &greys), expected);
    EXPECT_EQ(greys, std::set<int>{kKeepOutGrey});
    // Drawn backwards, the same pixels.
    EXPECT_EQ(drawn({area(polyline({{62, 34}, {2, 2}}))}), expected);
}

// Lines cut at the picture's edges, however far their ends lie; what lies
// off the picture is not drawn; a polyline's parts join at their pixels.
TEST(KeepOutDrawing, LinesAreCutAtThePicturesEdges) {
    struct Case {
        std::string what;
        std::vector<std::pair<double, double>> points;
        Pixels expected;
    };
    Pixels corner = row(15);
    for (const auto& p : column(0)) corner.insert(p);
    const std::vector<Case> cases = {
        {"a row from far west to far east", {{-1e9, 30}, {1e9, 30}}, row(8)},
        {"a column from far south to far north", {{41, -1e12}, {41, 1e12}}, column(10)},
        {"along the south edge from the east, then north", {{70, 1}, {2, 1}, {2, 200}}, corner},
        {"wholly east of the landmass", {{65, -10}, {90, 80}}, {}},
        {"wholly north, along the edge", {{-10, 64.5}, {80, 64.5}}, {}},
        {"a point's worth of line", {{33, 33}, {33, 33}}, {{8, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(drawn({area(polyline(c.points))}), c.expected);
    }
}

// A keep-in's outline is dashed along its longer axis, counted from the
// picture's west and south edges; a keep-out's line drawn over it is whole.
// Points are crosses of five pixels, cut at the edges.
TEST(KeepOutDrawing, KeepInsAreDashedAndPointsAreCrosses) {
    const KeepShapes ring = polyline({{-10, 30}, {100, 30}, {100, 31}, {-10, 31}}, true);
    std::set<int> greys;
    EXPECT_EQ(drawn({area(ring, true)}, &greys), row(8, true));
    EXPECT_EQ(greys, std::set<int>{kKeepInGrey});

    KeepShapes points;
    points.pointX = {kEast + 30, kEast + 1, kEast + 200};
    points.pointY = {kNorth + 30, kNorth + 1, kNorth + 30};
    points.pointShape = {0, 0, 0};
    points.halfWidth = {0};
    const Pixels crosses = {{7, 8}, {6, 8}, {8, 8}, {7, 7}, {7, 9}, {0, 15}, {1, 15}, {0, 14}};
    EXPECT_EQ(drawn({area(points)}), crosses);

    // A keep-out's row through the dashes, before or after it in the list.
    std::vector<std::uint8_t> grey(kSize * kSize, 0);
    const KeepArea road = area(polyline({{-10, 30}, {100, 30}}));
    drawAreas({road, area(ring, true)}, kLandmass, kEast, kNorth, kSize, grey);
    for (int c = 0; c < kSize; ++c) EXPECT_EQ(grey[static_cast<std::size_t>(8 * kSize + c)], kKeepOutGrey) << c;
}

// The picture shows the lines over the faint mask, and an object on a line
// covers it in its own colour (where over the mask colours add up).
TEST(KeepOutDrawing, ThePictureShowsTheLinesUnderTheObjects) {
    std::vector<std::uint8_t> rgb(16 * 16 * 3, 100);
    const MaskView mask{rgb.data(), 16, 16};
    ObjectPicture picture(mask, 64, kSize, Channel::Red);
    picture.showAreas({area(polyline({{-10, 30}, {100, 30}}))}, kEast, kNorth);
    const std::size_t layer = picture.addLayer(1, {0, 200, 0});
    picture.countObject(layer, 10, 29);  // on the line, column 2 of row 8
    picture.countObject(layer, 10, 50);  // off it, column 2 of row 3
    const std::vector<std::uint8_t> out = picture.render();
    const auto at = [&](int c, int r) {
        const std::size_t i = 3 * static_cast<std::size_t>(r * kSize + c);
        return std::vector<int>{out[i], out[i + 1], out[i + 2]};
    };
    const int faint = 100 * 77 / 256;
    EXPECT_EQ(at(5, 8), (std::vector<int>{kKeepOutGrey, kKeepOutGrey, kKeepOutGrey}));
    EXPECT_EQ(at(5, 9), (std::vector<int>{faint, faint, faint}));
    EXPECT_EQ(at(2, 8), (std::vector<int>{0, 200, 0}));
    EXPECT_EQ(at(2, 3), (std::vector<int>{faint, faint + 200, faint}));
}
