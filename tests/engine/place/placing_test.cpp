/*
 * Checks how random draws become object positions, directions and printed lines, first for one
 * object and then for a pass over a mask. Each object takes three draws: the first gives a
 * fraction shared by x, y and the direction, the other two give whole metres within the square.
 * The pass hands its lines to a sink that keeps them in memory, and the tests compare the text or
 * parse it back. Exact texts depend on a fresh generator, so most tests make their own.
 */
#include "engine/place/placing.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/density.h"
#include "engine/write/line_pass.h"
#include "engine/write/object_line.h"

using namespace velstra2;

namespace {

// Keeps a copy of each accepted line, since a string_view owns no text. Once refuseAfter lines are
// held, put returns false and drops the line; the default never gets there.
struct Collect final : LineSink {
    std::vector<std::string> lines;
    std::size_t refuseAfter = SIZE_MAX;
    bool put(std::string_view line) override {
        if (lines.size() >= refuseAfter) return false;
        lines.emplace_back(line);
        return true;
    }
};

struct Obj {
    float x, y, dir;
};

Obj parse(const std::string& line) {
    Obj o{};
    // The name ends at the first quote followed by a semicolon; adding 2 skips both, so the
    // numbers start there.
    const auto q = line.find("\";");
    EXPECT_EQ(std::sscanf(line.c_str() + q + 2, "%f;%f;0;%f;", &o.x, &o.y, &o.dir), 3) << line;
    return o;
}

// All three channels hold v, so the channel a test picks makes no difference.
std::vector<std::uint8_t> grey(int w, int h, int v) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, static_cast<std::uint8_t>(v));
}

}  // namespace

TEST(PlaceObject, DrawsGiveOffsetsFractionAndDirection) {
    // 5 % 4 = 1 and 7 % 4 = 3 are added to the corner (8, 2), and draw 0 adds no fraction: (9, 5),
    // direction -180.
    const Placement a = placeObject(0, 5, 7, 4, 8.0f, 2.0f);
    EXPECT_EQ(a.x, 9.0f);
    EXPECT_EQ(a.y, 5.0f);
    EXPECT_EQ(a.direction, -180.0f);
    // The largest draw gives a fraction of exactly 1, so 3 + 1 reaches 4 and the direction is 180:
    // both ends are included.
    const Placement b = placeObject(32767, 3, 3, 4, 0.0f, 0.0f);
    EXPECT_EQ(b.x, 4.0f);  // the far edge of a whole-metre square
    EXPECT_EQ(b.direction, 180.0f);
    const Placement c = placeObject(1, 0, 0, 4, 0.0f, 0.0f);
    std::string line;
    appendObjectLine(line, "t", c.x, c.y, c.direction);
    // 1 / 32767 prints with six significant digits and a three-digit exponent, and the line ends
    // in CR LF.
    EXPECT_EQ(line, "\"t\";3.05185e-005;3.05185e-005;0;-179.989;\r\n");
}

TEST(PlaceObject, DirectionIsRoundedOnceFromDouble) {
    // Rounding f * 360 to float before subtracting 180 changes the printed
    // direction for many draws; count how many differ to pin the rule.
    int differ = 0;
    for (int r1 = 0; r1 <= 32767; ++r1) {
        const float f = static_cast<float>(r1) / 32767.0f;
        const float twice = static_cast<float>(static_cast<float>(f * 360.0f) - 180.0f);
        const float once = placeObject(r1, 0, 0, 1, 0.0f, 0.0f).direction;
        EXPECT_EQ(once, static_cast<float>(static_cast<double>(f) * 360.0 - 180.0));
        if (twice != once) ++differ;
    }
    // Without this count the equality above could hold under either rounding and prove nothing.
    EXPECT_GT(differ, 1000);
}

TEST(PlacingPass, ExactLinesFromTheUnseededSequence) {
    // 1 x 1 white mask, 4 m landmass, density 2: draws 41 18467 6334, then
    // 26500 19169 15724.
    const auto rgb = grey(1, 1, 255);
    CrtRand rand;
    Collect sink;
    const auto r = placeObjects(MaskView{rgb.data(), 1, 1}, Channel::Red, 2, 4.0f, "tree", rand, sink);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.written, 2);
    ASSERT_EQ(sink.lines.size(), 2u);
    // 41 / 32767 = 0.00125, 18467 % 4 = 3 and 6334 % 4 = 2 give x and y; 0.00125 * 360 - 180 gives
    // -179.55.
    EXPECT_EQ(sink.lines[0], "\"tree\";3.00125;2.00125;0;-179.55;\r\n");
    EXPECT_EQ(sink.lines[1], "\"tree\";1.80874;0.80874;0;111.147;\r\n");
}

TEST(PlacingPass, ObjectsStayInTheirSquaresInScanOrder) {
    // red 255, 0 / 128, 255 (top row first), density 2, square 4 m.
    const std::vector<std::uint8_t> rgb{255, 0, 0, 0, 0, 0, 128, 0, 0, 255, 0, 0};
    CrtRand rand;
    Collect sink;
    std::vector<std::int64_t> progress;
    placeObjects(MaskView{rgb.data(), 2, 2}, Channel::Red, 2, 4.0f, "a", rand, sink,
                 [&](std::int64_t n) { progress.push_back(n); });
    ASSERT_EQ(sink.lines.size(), 5u);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // Red 255, 0, 128, 255 yields 2, 0, 1 and 2 objects. The mask's top row lies at y = 4, since y
    // grows upwards from the bottom row.
    const float corners[5][2] = {{0, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 0}};
    for (int i = 0; i < 5; ++i) {
        const Obj o = parse(sink.lines[i]);
        EXPECT_GE(o.x, corners[i][0]);
        EXPECT_LE(o.x, corners[i][0] + 4);
        EXPECT_GE(o.y, corners[i][1]);
        EXPECT_LE(o.y, corners[i][1] + 4);
    }
}

TEST(PlacingPass, HugeSquaresOnlyReachTheFirst32768Metres) {
    const auto rgb = grey(1, 1, 255);
    CrtRand rand;
    Collect sink;
    // A draw is at most 32767, so its remainder by 500000 is the draw itself; with a fraction of
    // at most 1 it ends at 32768.
    placeObjects(MaskView{rgb.data(), 1, 1}, Channel::Green, 100, squareSize(500000, 1), "x", rand, sink);
    ASSERT_EQ(sink.lines.size(), 100u);
    for (const auto& l : sink.lines) {
        const Obj o = parse(l);
        EXPECT_LE(o.x, 32768.0f);
        EXPECT_LE(o.y, 32768.0f);
    }
}

TEST(PlacingPass, FractionalSquaresLeaveTheFarStripEmpty) {
    // s = 1.953125 gives q = 1: every object within the first metre.
    const auto rgb = grey(1, 1, 255);
    CrtRand rand;
    Collect sink;
    // The remainder by 1 is 0, which leaves just the fraction.
    placeObjects(MaskView{rgb.data(), 1, 1}, Channel::Red, 100, 1.953125f, "x", rand, sink);
    for (const auto& l : sink.lines) EXPECT_LE(parse(l).x, 1.0f);
}

TEST(PlacingPass, EmptyTypeAndVerbatimNames) {
    const auto rgb = grey(1, 1, 255);
    for (std::string name : {"", "a;b\"c", "b\xc5\x99\xc3\xad" "za"}) {
        CrtRand rand;
        Collect sink;
        placeObjects(MaskView{rgb.data(), 1, 1}, Channel::Red, 1, 4.0f, name, rand, sink);
        ASSERT_EQ(sink.lines.size(), 1u);
        // Names go between the quotes unescaped, even one holding a quote or semicolon; rfind from
        // position 0 tests for a prefix.
        EXPECT_EQ(sink.lines[0].rfind("\"" + name + "\";3.00125;", 0), 0u) << sink.lines[0];
    }
}

TEST(PlacingPass, SameGeneratorStateSameLinesAndTheSequenceRunsOn) {
    const auto rgb = grey(3, 3, 200);
    const MaskView m{rgb.data(), 3, 3};
    CrtRand a, b;
    Collect first, again, second;
    placeObjects(m, Channel::Red, 7, 2.0f, "t", a, first);
    placeObjects(m, Channel::Red, 7, 2.0f, "t", b, again);
    EXPECT_EQ(first.lines, again.lines);
    placeObjects(m, Channel::Red, 7, 2.0f, "t", a, second);
    EXPECT_NE(first.lines, second.lines);
    // Three draws per object and no others: a generator moved on by that many must match b, which
    // ran one pass.
    CrtRand c;
    c.discard(3 * first.lines.size());
    EXPECT_EQ(c.state(), b.state());
}

TEST(PlacingPass, StopsWhenTheSinkRefuses) {
    const auto rgb = grey(2, 2, 255);
    CrtRand rand;
    Collect sink;
    // The mask asks for 8 objects; the fourth line is refused, so written counts the three
    // accepted.
    sink.refuseAfter = 3;
    const auto r = placeObjects(MaskView{rgb.data(), 2, 2}, Channel::Red, 2, 4.0f, "x", rand, sink);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.written, 3);
}

TEST(PlacingPass, SquareBelowOneMetreIsNeverDividedBy) {
    const auto rgb = grey(2, 2, 255);
    CrtRand rand;
    Collect sink;
    EXPECT_THROW(placeObjects(MaskView{rgb.data(), 2, 2}, Channel::Red, 1, 0.5f, "x", rand, sink),
                 std::logic_error);
    // Black asks for no objects, so the same small square returns 0 instead of throwing.
    const auto black = grey(2, 2, 0);
    EXPECT_EQ(placeObjects(MaskView{black.data(), 2, 2}, Channel::Red, 1, 0.5f, "x", rand, sink).written, 0);
}
