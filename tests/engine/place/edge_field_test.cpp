// The edge field: the distance it gives any position of its rows is the one
// found the long way, over every square where the list asks for nothing
// (and the landmass's border, with it), whatever the size of the squares,
// the reach of the distance and the rows it is worked out for, reading no
// row beyond those it says it reads; and it keeps the objects that distance
// keeps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/edge_field.h"
#include "engine/place/placing.h"

#include "edge_long_way.h"

using namespace velstra2;

namespace {

// Patches and holes, gaps of single squares and long thin runs.
std::vector<std::uint8_t> patchy(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double v = std::sin(c * 0.23 + seed) + std::cos(r * 0.19) + 0.7 * std::sin((c - r) * 0.07);
            int value = v < -0.3 ? 0 : static_cast<int>(std::min(255.0, 90 + v * 80));
            if (gen() % 40 == 0) value = 0;                // a lone hole
            if (c == w / 3 && r % 7 != 0) value = 2;       // a thin line of squares that ask for nothing at density 9
            rgb[(static_cast<std::size_t>(r) * w + c) * 3] = static_cast<std::uint8_t>(value);
        }
    return rgb;
}

}  // namespace

TEST(EdgeField, GivesTheDistanceFoundTheLongWay) {
    struct Case {
        int w, h, landmass;
        double distance;
        bool border;
        std::int64_t first, end;
    };
    const Case cases[] = {
        {96, 96, 1000, 45, false, 0, 96},    // squares of 10.41... m, a few squares' reach
        {96, 96, 1000, 45, true, 30, 52},    // a band, the border too
        {80, 80, 80, 3.5, true, 70, 80},     // 1 m squares, a short reach, the bottom rows
        {64, 64, 640, 2000, false, 5, 40},   // a reach past the whole landmass
        {64, 40, 256, 20, true, 0, 40},      // a picture shorter than it is wide: its lower rows ask for nothing
        {50, 50, 50, 0.3, false, 10, 20},    // a reach of less than a square
    };
    std::mt19937 gen(11);
    // A thread's row of the field, kept from one position to the next and
    // from one field to the next, as a pass keeps it.
    EdgeField::Row held, deciding;
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h << " on " << t.landmass << " m, D " << t.distance
                                        << (t.border ? ", border" : "") << ", rows " << t.first << " to " << t.end);
        const int density = 9;
        const std::vector<std::uint8_t> rgb = patchy(t.w, t.h, static_cast<unsigned>(t.w + t.h));
        const MaskView mask{rgb.data(), t.w, t.h};
        const float square = squareSize(t.landmass, t.w);
        // A window holding only the rows the field says it reads.
        RasterRowReader reader(mask);
        const std::int64_t beyond = EdgeField::rowsBeyond(t.distance, square);
        MaskRows rows(reader, t.h, t.end - t.first + 2 * beyond);
        rows.dropBefore(std::max<std::int64_t>(0, t.first - beyond));
        while (rows.decoded() < std::min<std::int64_t>(t.h, t.end + beyond)) rows.decodeNext();
        EdgeField field;
        field.compute(rows.view(), Channel::Red, density, square, EdgeRule{t.distance, t.border}, t.first, t.end);
        int near = 0, positions = 0;
        for (std::int64_t r = std::max<std::int64_t>(t.first - 1, 0); r < std::min<std::int64_t>(t.end + 1, t.h); ++r) {
            const std::int64_t k = t.w - 1 - r;
            for (int c = 0; c < t.w; ++c) {
                if (objectsPerPixel(rgb[(static_cast<std::size_t>(r) * t.w + c) * 3], density) == 0) continue;
                const Square sq = squareOf(c, k, square);
                // Its corner, its far corner's neighbours and random places.
                std::vector<std::pair<float, float>> at = {{sq.x0, sq.y0},
                                                           {std::nextafter(sq.x1, sq.x0), std::nextafter(sq.y1, sq.y0)}};
                for (int i = 0; i < 3; ++i)
                    at.emplace_back(placeEvenly(gen() * 0x100000001ull, gen() * 0x100000001ull, 0, sq).x,
                                    placeEvenly(0, gen() * 0x100000001ull, 0, sq).y);
                for (const auto& [x, y] : at) {
                    const double want = test::edgeLongWay(rgb, t.w, t.h, density, square, t.border, t.distance, x, y);
                    ASSERT_EQ(field.distance(x, y), want) << "at " << x << ", " << y;
                    ASSERT_EQ(field.distance(x, y, &held), want) << "at " << x << ", " << y << " with a row held";
                    // Draws on either side of d / D, and one anywhere,
                    // decided as the distance decides them.
                    const double ratio = want / t.distance;
                    for (const double u : {ratio, std::nextafter(ratio, 0.0), std::uniform_real_distribution<>()(gen)}) {
                        if (u >= 1) continue;
                        ASSERT_EQ(field.keeps(x, y, [u] { return u; }, &deciding), want >= t.distance || u < ratio)
                            << "at " << x << ", " << y << ", draw " << u;
                    }
                    near += want < t.distance;
                    ++positions;
                }
            }
        }
        // Both the measured and those at the distance or more are there.
        EXPECT_GT(near, 0);
        if (t.distance < 100) {
            EXPECT_LT(near, positions);
        }
    }
}

TEST(EdgeField, RefusesAPositionOutsideItsRows) {
    const int w = 32;
    const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3, 200);
    EdgeField field;
    field.compute(MaskView{rgb.data(), w, w}, Channel::Red, 2, 1.0f, EdgeRule{4, true}, 10, 20);
    // Rows 9 to 20 may be asked (one to spare): y from 11 to 23.
    EXPECT_EQ(field.distance(16.5f, 12.0f), 4);
    EXPECT_EQ(field.distance(0.5f, 15.0f), 0.5);
    EXPECT_THROW(field.distance(16.5f, 10.5f), std::logic_error);
    EXPECT_THROW(field.distance(16.5f, 23.5f), std::logic_error);
}

TEST(EdgeField, AThreadsRowServesOneFieldAtATime) {
    // Two fields over the same rows of masks with a hole each, eight
    // columns apart, asked in turn through one row: each gives its own
    // distances, whatever the other held and measured last.
    const int w = 40;
    std::vector<std::uint8_t> left(static_cast<std::size_t>(w) * w * 3, 200), right = left;
    left[(static_cast<std::size_t>(20) * w + 20) * 3] = 0;
    right[(static_cast<std::size_t>(20) * w + 28) * 3] = 0;
    EdgeField a, b;
    a.compute(MaskView{left.data(), w, w}, Channel::Red, 2, 1.0f, EdgeRule{12, false}, 15, 25);
    b.compute(MaskView{right.data(), w, w}, Channel::Red, 2, 1.0f, EdgeRule{12, false}, 15, 25);
    EdgeField::Row row;
    // The holes are the squares of x in [20, 21) and [28, 29), y in [19,
    // 20) (row 20 of 40, top first); the positions lie in that row.
    const auto toward = [](float x, float c0) { return x < c0 ? c0 - x : std::max(0.0f, x - (c0 + 1)); };
    for (const float x : {17.5f, 18.0f, 18.5f, 25.75f, 21.5f, 30.25f}) {
        EXPECT_EQ(a.distance(x, 19.5f, &row), toward(x, 20)) << "at " << x;
        EXPECT_EQ(b.distance(x, 19.5f, &row), toward(x, 28)) << "at " << x;
    }
}
