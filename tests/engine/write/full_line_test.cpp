// The full line and CSV: their bytes, each object's pose (the convention of
// pitch and roll, alignment to planes of known gradient, a pose maker's
// poses poseOf's, the statistics of the drawn scale, tilt and elevation),
// that neither the line form nor the variation moves an object, whatever
// the scatter, and that a list's bytes are its objects' lines made one by
// one.
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/exact_trig.h"
#include "engine/place/spaced.h"
#include "engine/place/variation.h"
#include "engine/write/full_line.h"
#include "engine/write/lists_pass.h"

#include "heights.h"

using namespace velstra2;
using velstra2::test::GridHeights;
using velstra2::test::sampled;

namespace {

std::string lineOf(std::string_view type, LineSettings settings, float x, float y, const Pose& pose) {
    const FullLineMaker maker(type, settings);
    std::string out(maker.maxLine(), '\0');
    out.resize(static_cast<std::size_t>(maker.line(out.data(), x, y, pose) - out.data()));
    return out;
}

}  // namespace

TEST(FullLine, EveryFieldInSixDecimalsAndTheTypeQuotedForCsvOnlyWhenItMustBe) {
    const LineSettings full{LineForm::Full, 200000, 0};
    EXPECT_EQ(lineOf("pine", full, 456.296875f, 1032.3f, Pose{250, 3, -1.5, 1.12, 0}),
              "\"pine\";200456.296875;1032.300049;250.000000;3.000000;-1.500000;1.120000;0.000000;\r\n");
    // Zero has no sign, a yaw of 360 prints 0, rounding at the sixth decimal.
    EXPECT_EQ(lineOf("t", LineSettings{LineForm::Full}, 0.0f, 1e-7f, Pose{359.9999996, -0.0000004, -0.0, 0.0000005, -1e-300}),
              "\"t\";0.000000;0.000000;0.000000;0.000000;0.000000;0.000000;0.000000;\r\n");
    // The origin is summed in double: 9999999.5 + 0.25 keeps its quarter.
    EXPECT_EQ(lineOf("t", LineSettings{LineForm::Full, 9999999.5, -9999999.5}, 0.25f, 2047.75f, Pose{}),
              "\"t\";9999999.750000;-9997951.750000;0.000000;0.000000;0.000000;1.000000;0.000000;\r\n");
    // CSV: elevation after y; the type quoted by RFC 4180's rules.
    const LineSettings csv{LineForm::Csv};
    EXPECT_EQ(lineOf("rock", csv, 1.5f, 2.5f, Pose{10, 1, 2, 3, -0.4}),
              "rock,1.500000,2.500000,-0.400000,10.000000,1.000000,2.000000,3.000000\r\n");
    EXPECT_EQ(lineOf("a,b", csv, 0, 0, Pose{}).substr(0, 6), "\"a,b\",");
    EXPECT_EQ(lineOf("say \"hi\"", csv, 0, 0, Pose{}).substr(0, 13), "\"say \"\"hi\"\"\",");
    EXPECT_EQ(lineOf("semi;colon", csv, 0, 0, Pose{}).substr(0, 11), "semi;colon,");
    EXPECT_EQ(kCsvHeader, "type,x,y,elevation,yaw,pitch,roll,scale\r\n");
}

TEST(Pose, PitchTipsTheTopNorthAndRollTipsItEast) {
    // u = (cos p sin r, sin p, cos p cos r): back and forth.
    for (const auto& [p, r] : std::vector<std::pair<double, double>>{{0, 0}, {30, 0}, {0, -20}, {-10, 40}, {45, 45}}) {
        const double pr = p * 3.14159265358979323846 / 180, rr = r * 3.14159265358979323846 / 180;
        const PitchRoll got = pitchRollOf(std::cos(pr) * std::sin(rr), std::sin(pr), std::cos(pr) * std::cos(rr));
        EXPECT_NEAR(got.pitch, p, 1e-9);
        EXPECT_NEAR(got.roll, r, 1e-9);
    }
    const PitchRoll upright = pitchRollOf(0, 0, 1);
    EXPECT_EQ(std::signbit(upright.pitch), false);
    EXPECT_EQ(std::signbit(upright.roll), false);
}

TEST(Pose, AlignedObjectsLieOnPlanesOfKnownGradient) {
    // Planes rising 1 m a metre toward +x and toward +y.
    struct Plane {
        double east, north;
        double pitch, roll;
    };
    for (const Plane& plane : {Plane{1, 0, 0, -45}, Plane{0, 1, -45, 0}}) {
        GridHeights reader(9, sampled(9, 64, true, [&](double x, double y) { return plane.east * x + plane.north * y; }));
        MaskRows rows(reader, 9, 9);
        while (rows.canDecode()) rows.decodeNext();
        const Ground ground(GroundGrid{9, HeightGrid::Points, 64}, rows);
        Variation whole;
        whole.align = 1;
        Variation half = whole;
        half.align = 0.5;
        for (std::uint64_t i = 0; i < 20; ++i) {
            const Pose p = poseOf(whole, DrawKey{1, 0, i, 0}, -30.0f, &ground, 30, 33);
            EXPECT_NEAR(p.pitch, plane.pitch, 1e-9);
            EXPECT_NEAR(p.roll, plane.roll, 1e-9);
            EXPECT_EQ(p.yaw, 330.0);
            EXPECT_EQ(p.scale, 1.0);
            // Half the slope: 22.5 degrees.
            const Pose h = poseOf(half, DrawKey{1, 0, i, 0}, -30.0f, &ground, 30, 33);
            EXPECT_NEAR(h.pitch, plane.pitch / 2, 1e-9);
            EXPECT_NEAR(h.roll, plane.roll / 2, 1e-9);
        }
        // Absolute elevation: the ground's height plus the offset.
        Variation absolute;
        absolute.absolute = true;
        absolute.elevation = {-0.5, -0.5};
        EXPECT_NEAR(poseOf(absolute, DrawKey{}, 0, &ground, 30, 33).elevation,
                    plane.east * 30 + plane.north * 33 - 0.5, 1e-9);
    }
}

TEST(Pose, APoseMakerGivesPoseOfsPosesInAnyOrderOfGroundsAndKeys) {
    // One maker asked in turn for objects on two grounds alike in their
    // samples but not their heights, for keys of two lists and two seeds,
    // and along and back across the samples: each pose poseOf's, to the bit.
    const std::int64_t n = 9;
    GridHeights a(n, sampled(n, 64, true, [](double x, double y) { return 0.5 * x + 0.01 * y * y; }));
    GridHeights b(n, sampled(n, 64, true, [](double x, double y) { return 20 * std::sin(x / 9) - 0.3 * y; }));
    MaskRows rowsA(a, n, n), rowsB(b, n, n);
    while (rowsA.canDecode()) rowsA.decodeNext();
    while (rowsB.canDecode()) rowsB.decodeNext();
    const Ground groundA(GroundGrid{n, HeightGrid::Points, 64}, rowsA), groundB(GroundGrid{n, HeightGrid::Points, 64}, rowsB);
    Variation aligned;
    aligned.align = 0.8;
    aligned.scale = std::pair{0.5, 1.5};
    Variation tilted = aligned;
    tilted.tilt = 30;
    tilted.elevation = {-1, 2};
    tilted.absolute = true;
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> at(0, 64);
    for (const Variation& v : {aligned, tilted}) {
        PoseMaker poses(v);
        double x = 1, y = 1;
        for (std::uint64_t i = 0; i < 400; ++i) {
            // Mostly small steps, which stay on a sample, and now and then
            // a jump.
            if (i % 7 == 0) {
                x = at(gen);
                y = at(gen);
            } else {
                x = std::fmod(x + 1.3, 64.0);
            }
            const Ground* ground = (i / 3) % 2 ? &groundA : &groundB;
            const DrawKey key{i % 5 == 0 ? 9u : 4u, static_cast<std::uint32_t>(i / 50 % 2), i, 0};
            const float direction = static_cast<float>(i % 360) - 180.0f;
            const Pose got = poses(key, direction, ground, x, y);
            const Pose want = poseOf(v, key, direction, ground, x, y);
            ASSERT_EQ(std::tie(got.yaw, got.pitch, got.roll, got.scale, got.elevation),
                      std::tie(want.yaw, want.pitch, want.roll, want.scale, want.elevation))
                << "object " << i;
        }
    }
}

TEST(Pose, ScaleTiltAndElevationAreDrawnUniformlyWithinTheirBounds) {
    Variation v;
    v.scale = std::pair{0.8, 1.3};
    v.tilt = 12;
    v.elevation = {-0.4, 0.1};
    const int n = 40000, bins = 10;
    std::vector<int> scale(bins), lean(bins), elevation(bins), toward(4);
    for (int i = 0; i < n; ++i) {
        const Pose p = poseOf(v, DrawKey{9, 3, static_cast<std::uint64_t>(i), 0}, 10.0f, nullptr, 0, 0);
        ASSERT_GE(p.scale, 0.8);
        ASSERT_LE(p.scale, 1.3);
        ASSERT_GE(p.elevation, -0.4);
        ASSERT_LE(p.elevation, 0.1);
        // The lean: the angle whose cosine is cos p cos r.
        const double c = std::cos(p.pitch * 3.14159265358979323846 / 180) * std::cos(p.roll * 3.14159265358979323846 / 180);
        const double angle = std::acos(std::min(1.0, c)) * 180 / 3.14159265358979323846;
        ASSERT_LE(angle, 12 + 1e-9);
        ++scale[std::min(bins - 1, static_cast<int>((p.scale - 0.8) / 0.5 * bins))];
        ++elevation[std::min(bins - 1, static_cast<int>((p.elevation + 0.4) / 0.5 * bins))];
        ++lean[std::min(bins - 1, static_cast<int>(angle / 12 * bins))];
        // Its compass direction: the top leans toward (sin r, sin p).
        const double dir = std::atan2(std::sin(p.roll * 3.14159265358979323846 / 180),
                                      std::sin(p.pitch * 3.14159265358979323846 / 180));
        ++toward[std::min(3, static_cast<int>((dir + 3.14159265358979323846) / (2 * 3.14159265358979323846) * 4))];
    }
    // Chi-square with 9 (and 3) degrees of freedom, exceeded with
    // probability about 0.001.
    const auto chi = [](const std::vector<int>& counts, int total) {
        const double expected = double(total) / counts.size();
        double x = 0;
        for (const int k : counts) x += (k - expected) * (k - expected) / expected;
        return x;
    };
    EXPECT_LT(chi(scale, n), 27.9);
    EXPECT_LT(chi(elevation, n), 27.9);
    EXPECT_LT(chi(lean, n), 27.9);
    EXPECT_LT(chi(toward, n), 16.3);
}

namespace {

struct Recorder final : PlacementSink {
    std::mutex mutex;
    std::map<std::int64_t, std::tuple<float, float, float>> at;
    void placed(std::int64_t index, const Placement& p) override {
        std::lock_guard<std::mutex> lock(mutex);
        at[index] = {p.x, p.y, p.direction};
    }
};

// Keeps the bytes of the blocks it is handed, in order.
struct Keep final : BlockSink {
    std::string bytes;
    bool putBlock(std::string_view block, std::int64_t) override {
        bytes += block;
        return true;
    }
};

// The objects a lists pass of one list places on 3 threads, by their
// indexes; the bytes it writes into `bytes` when given.
template <class Rand>
std::map<std::int64_t, std::tuple<float, float, float>> placedBy(const std::vector<std::uint8_t>& rgb, int w,
                                                                  const LayerRules& rules, LineForm form,
                                                                  GridHeights& heights, std::int64_t n,
                                                                  std::string* bytes = nullptr) {
    const MaskView mask{rgb.data(), w, w};
    const std::vector<std::int64_t> perRow = countObjectsPerRow(mask, Channel::Red, 5);
    MaskRows rows(mask);
    const GroundGrid grid{n, HeightGrid::Points, 512};
    MaskRows heightRows(heights, n, n);
    const Acceptance accept(rules, 3, 0);
    Recorder recorder;
    Keep sink;
    ListsPass pass;
    pass.masks.push_back(PassMask{&rows, squareSize(512, w), &heightRows});
    pass.ground = grid;
    pass.line = LineSettings{form, 200000, 7};
    pass.threads = 3;
    PassList l{0, Channel::Red, 5, "t", &perRow, &sink};
    l.accept = &accept;
    l.placements = &recorder;
    pass.lists.push_back(l);
    placeLists(pass, Rand(3));
    if (bytes != nullptr) *bytes = std::move(sink.bytes);
    return recorder.at;
}

// The lists' fixtures: a mask of w x w random pixels, n x n heights over
// 512 m, and rules that vary every way.
constexpr int kListsMask = 64;
constexpr std::int64_t kListsHeights = 33;

std::vector<std::uint8_t> randomMask() {
    std::mt19937 gen(4);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kListsMask) * kListsMask * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(gen());
    return rgb;
}

std::vector<double> listsHeights() {
    return sampled(kListsHeights, 512, true, [](double x, double y) { return 0.2 * x + 30 * std::sin(y / 40); });
}

LayerRules variedEveryWay() {
    LayerRules varied;
    varied.variation.scale = std::pair{0.5, 2.0};
    varied.variation.tilt = 20;
    varied.variation.align = 0.7;
    varied.variation.elevation = {-1, 1};
    varied.variation.absolute = true;
    return varied;
}

}  // namespace

TEST(FullLine, NeitherTheFormNorTheVariationMovesAnObject) {
    const int w = kListsMask;
    const std::vector<std::uint8_t> rgb = randomMask();
    const std::int64_t n = kListsHeights;
    const auto z = listsHeights();
    const LayerRules varied = variedEveryWay();
    const auto all = [&](auto rand) {
        using Rand = decltype(rand);
        std::vector<std::map<std::int64_t, std::tuple<float, float, float>>> runs;
        for (const LineForm form : {LineForm::Five, LineForm::Full, LineForm::Csv})
            for (const LayerRules& rules : {LayerRules{}, varied}) {
                GridHeights heights(n, z);
                runs.push_back(placedBy<Rand>(rgb, w, rules, form, heights, n));
            }
        ASSERT_GT(runs[0].size(), 1000u);
        for (const auto& r : runs) EXPECT_TRUE(r == runs[0]);
    };
    all(CrtRand{});
    all(EvenRand{});

    // The spaced and the layered scatter: the same objects with and
    // without variation (which numbers them for its draws).
    for (const bool layered : {false, true}) {
        std::vector<std::vector<std::tuple<float, float, float, std::uint32_t>>> runs;
        for (const bool vary : {false, true}) {
            SpacedRun run;
            run.masks = {MaskView{rgb.data(), w, w}};
            run.landmass = 512;
            run.threads = 2;
            LayerRules a = spacedBy(4.0), b = spacedBy(layered ? 1.5 : 4.0);
            if (vary) a.variation = b.variation = varied.variation;
            run.lists = {SpacedList{Channel::Red, 3, a, 0}, SpacedList{Channel::Green, 6, b, 0}};
            GridHeights heights(n, z);
            MaskRows heightRows(heights, n, n);
            run.heights = &heightRows;
            run.ground = GroundGrid{n, HeightGrid::Points, 512};
            EvenRand rand(5);
            std::vector<std::tuple<float, float, float, std::uint32_t>> got;
            placeSpaced(run, rand, [&](const std::vector<SpacedObject>& objects, std::int64_t) {
                for (const SpacedObject& o : objects) got.emplace_back(o.at.x, o.at.y, o.at.direction, o.list);
                return true;
            });
            runs.push_back(got);
        }
        ASSERT_GT(runs[0].size(), 1000u);
        EXPECT_TRUE(runs[0] == runs[1]) << (layered ? "layered" : "spaced");
    }
}

TEST(FullLine, AListIsItsObjectsLinesEachMadeAlone) {
    // The lists pass writes its lines a batch at a time, takes classic yaws
    // from the table of the fraction draws and makes the poses of a list in
    // turn, keeping the up axis of the last sample of the ground; its bytes
    // are those of each object's line made alone (its pose by poseOf, its
    // yaw formatted), in the full line and CSV, plain, aligned (the pitch
    // and roll kept with the axis) and varied in every way, in both
    // scatters.
    const int w = kListsMask;
    const std::vector<std::uint8_t> rgb = randomMask();
    const std::int64_t n = kListsHeights;
    const auto z = listsHeights();
    GridHeights reader(n, z);
    MaskRows rows(reader, n, n);
    while (rows.canDecode()) rows.decodeNext();
    const Ground ground(GroundGrid{n, HeightGrid::Points, 512}, rows);
    LayerRules aligned;
    aligned.variation.align = 1;
    const LayerRules varied = variedEveryWay();
    const auto check = [&](auto rand, const char* scatter) {
        using Rand = decltype(rand);
        for (const LineForm form : {LineForm::Full, LineForm::Csv})
            for (const LayerRules& rules : {LayerRules{}, aligned, varied}) {
                GridHeights heights(n, z);
                std::string bytes;
                const auto placed = placedBy<Rand>(rgb, w, rules, form, heights, n, &bytes);
                const Acceptance accept(rules, 3, 0);
                const FullLineMaker maker("t", LineSettings{form, 200000, 7});
                std::string expected(maker.maxLine(), '\0');
                std::string lines;
                for (const auto& [index, at] : placed) {
                    const auto [x, y, direction] = at;
                    const Pose pose = rules.variation.any()
                                          ? poseOf(rules.variation, accept.key(static_cast<std::uint64_t>(index)),
                                                   direction, &ground, x, y)
                                          : Pose{yawOf(direction)};
                    lines.append(expected.data(), maker.line(expected.data(), x, y, pose));
                }
                ASSERT_GT(placed.size(), 1000u);
                EXPECT_TRUE(bytes == lines) << scatter << ", " << lineFormName(form) << ", "
                                            << (rules.variation.tilt > 0 ? "varied" : rules.variation.any() ? "aligned" : "plain");
            }
    };
    check(CrtRand{}, "classic");
    check(EvenRand{}, "even");
}
