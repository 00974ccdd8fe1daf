// Clumped lists through the lists pass: the objects the clumps keep where
// they land, in the scan order of their squares, the same bytes whatever
// the threads and the windows of rows; the lists beside a clumped list are
// those beside it scattered; the counts of what the mask asked and the
// clumps placed; and with a keep-out, the list without it with the lines
// near the house left out.
#include <cmath>
#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/clustered.h"
#include "engine/place/keep_out.h"
#include "engine/write/lists_pass.h"

#include "collect_sink.h"
#include "engine/write/object_line.h"

using namespace velstra2;
using velstra2::test::Collect;

namespace {

struct Recorder final : PlacementSink {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, Placement>> objects;
    void placed(std::int64_t index, const Placement& at) override {
        std::lock_guard<std::mutex> lock(mutex);
        objects.emplace_back(static_cast<std::uint64_t>(index), at);
    }
};

// Patches of every value, black between them, in each channel.
std::vector<std::uint8_t> patches(int w, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c)
            for (int ch = 0; ch < 3; ++ch) {
                const int patch = (r / 9 + 3 * (c / 11) + ch) % 5;
                rgb[static_cast<std::size_t>((r * w + c) * 3 + ch)] =
                    patch == 0 ? 0 : static_cast<std::uint8_t>(patch * 50 + gen() % 6);
            }
    return rgb;
}

constexpr int kW = 90, kLandmass = 270;
const Cluster kClumps{7, 2.5};

struct Lists {
    std::vector<std::string> bytes;  // each list's
    ListsPassResult result;
    std::vector<std::pair<std::uint64_t, Placement>> placed;  // of the clumped list, by its objects' order
};

// Three lists of the mask: green scattered evenly, red clumped (or not),
// blue scattered evenly; windows of `maskRows` rows (0: the whole mask).
Lists runLists(const std::vector<std::uint8_t>& rgb, bool clumped, std::int64_t maskRows, int threads,
               LineForm form = LineForm::Five, const LayerRules& redRules = {}, const std::vector<KeepArea>* areas = nullptr) {
    const MaskView mask{rgb.data(), kW, kW};
    const std::vector<std::pair<Channel, int>> channels = {{Channel::Green, 3}, {Channel::Red, 5}, {Channel::Blue, 2}};
    std::vector<std::vector<std::int64_t>> perRow;
    for (const auto& [channel, density] : channels) perRow.push_back(countObjectsPerRow(mask, channel, density));
    const ClusterField field = clusterFieldOf(mask, Channel::Red, 5, kClumps, kLandmass);
    RasterRowReader reader(mask);
    auto rows = maskRows > 0 ? std::make_unique<MaskRows>(reader, kW, maskRows) : std::make_unique<MaskRows>(mask);
    std::vector<Collect> sinks(channels.size());
    LayerRules red = redRules;
    red.variation.scale = std::pair{0.5, 1.5};
    const std::vector<Acceptance> accepts = {Acceptance(LayerRules{}, 42, 0), Acceptance(red, 42, 1, areas),
                                             Acceptance(LayerRules{}, 42, 2)};
    Recorder recorder;
    ListsPass pass;
    pass.masks.push_back(PassMask{rows.get(), squareSize(kLandmass, kW)});
    pass.threads = threads;
    pass.line.form = form;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        PassList l{0, channels[i].first, channels[i].second, "t", &perRow[i], &sinks[i]};
        l.accept = &accepts[i];
        if (i == 1) {
            l.placements = &recorder;
            if (clumped) l.cluster = &field;
        }
        pass.lists.push_back(l);
    }
    Lists out;
    out.result = placeLists(pass, EvenRand(42));
    for (Collect& s : sinks) out.bytes.push_back(std::move(s.bytes));
    out.placed = std::move(recorder.objects);
    std::sort(out.placed.begin(), out.placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The clumped list's objects as the clumps give them: every object landing
// in the mask's squares, kept by the mask's chance there, in scan order.
std::vector<std::pair<std::uint64_t, Placement>> clumpsOf(const std::vector<std::uint8_t>& rgb) {
    const MaskView mask{rgb.data(), kW, kW};
    const ClusterField field = clusterFieldOf(mask, Channel::Red, 5, kClumps, kLandmass);
    ClusterChildren children(field, 42, 1);
    std::vector<ClusterChild> all;
    children.landingIn(0, clusterScan(kW, 0), all);
    std::vector<std::pair<std::uint64_t, Placement>> kept;
    for (const ClusterChild& c : all) {
        const std::uint64_t key = children.keyOf(c.number);
        const int objects = objectsPerPixel(rgb[(std::size_t{c.row} * kW + c.column) * 3], 5);
        if (children.keeps(c, objects, key))
            kept.emplace_back(c.number, Placement{c.x, c.y, ClusterChildren::direction(key)});
    }
    return kept;
}

TEST(ClumpedLists, TheClumpsKeptInScanOrderWhateverTheThreadsAndWindows) {
    const std::vector<std::uint8_t> rgb = patches(kW, 3);
    const Lists one = runLists(rgb, true, 0, 1);
    // The objects are the clumps'.
    const auto expected = clumpsOf(rgb);
    ASSERT_GT(expected.size(), 5000u);
    ASSERT_EQ(one.placed.size(), expected.size());
    std::vector<std::pair<std::uint64_t, Placement>> sorted = expected;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(one.placed[i].first, sorted[i].first);
        ASSERT_EQ(one.placed[i].second.x, sorted[i].second.x);
        ASSERT_EQ(one.placed[i].second.y, sorted[i].second.y);
        ASSERT_EQ(one.placed[i].second.direction, sorted[i].second.direction);
    }
    // In the scan order of the squares: the lines are those of the
    // objects in the clumps' order.
    const ObjectLineMaker maker("t");
    const ObjectLineMaker::Writer writer = maker.writer();
    std::string lines(expected.size() * maker.maxLine(), '\0');
    char* out = lines.data();
    for (const auto& [number, at] : expected) out = writer.line(out, at.x, at.y, at.direction);
    lines.resize(static_cast<std::size_t>(out - lines.data()));
    EXPECT_EQ(one.bytes[1], lines);
    // What the mask asked for, and what the clumps placed.
    const MaskView mask{rgb.data(), kW, kW};
    EXPECT_EQ(one.result.asked[1], countObjects(mask, Channel::Red, 5));
    EXPECT_EQ(one.result.drawn[1], static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(one.result.written[1], one.result.drawn[1]);
    EXPECT_NEAR(static_cast<double>(one.result.drawn[1]), static_cast<double>(one.result.asked[1]),
                4 * std::sqrt(one.result.asked[1] * (1 + kClumps.objects)));
    // Threads and windows of rows: the same bytes, every list.
    for (const LineForm form : {LineForm::Five, LineForm::Full}) {
        const Lists base = form == LineForm::Five ? one : runLists(rgb, true, 0, 1, form);
        for (const int threads : {2, 5})
            for (const std::int64_t window : {std::int64_t{0}, std::int64_t{3}, std::int64_t{17}}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, window " + std::to_string(window));
                const Lists other = runLists(rgb, true, window, threads, form);
                for (std::size_t i = 0; i < base.bytes.size(); ++i) EXPECT_EQ(other.bytes[i], base.bytes[i]) << "list " << i;
            }
    }
    // The lists beside it are those beside it scattered: the clumps take
    // no draw of the placing sequence, which moves past what they ask.
    const Lists scattered = runLists(rgb, false, 0, 3);
    EXPECT_EQ(scattered.bytes[0], one.bytes[0]);
    EXPECT_EQ(scattered.bytes[2], one.bytes[2]);
    EXPECT_NE(scattered.bytes[1], one.bytes[1]);
    EXPECT_EQ(scattered.result.drawn[1], scattered.result.asked[1]);
}

// A keep-out of a house: the clumped list with it is the list without it
// with the lines of the objects within 30 m of the house left out, in the
// same order, each counted under the keep-out.
TEST(ClumpedLists, AKeepOutLeavesItsLinesOut) {
    const std::vector<std::uint8_t> rgb = patches(kW, 4);
    KeepShapes house;
    house.pointX = {130};
    house.pointY = {120};
    house.pointShape = {0};
    house.halfWidth = {0};
    std::vector<KeepArea> areas;
    areas.push_back(KeepArea{"house", false, KeepIndex(house, 30)});
    LayerRules rules;
    rules.keepOuts.push_back(LayerKeep{0, 30, 0});
    const Lists all = runLists(rgb, true, 0, 2);
    const Lists kept = runLists(rgb, true, 7, 3, LineForm::Five, rules, &areas);
    std::size_t j = 0, near = 0;
    for (const auto& [number, at] : all.placed) {
        const bool close = std::hypot(at.x - 130.0, at.y - 120.0) < 30;
        near += close;
        const bool isKept = j < kept.placed.size() && kept.placed[j].first == number;
        ASSERT_EQ(isKept, !close) << number;
        j += isKept;
    }
    ASSERT_EQ(j, kept.placed.size());
    ASSERT_GT(near, 100u);
    EXPECT_EQ(kept.result.leftOut[1][Cause::KeepOut], static_cast<std::int64_t>(near));
    EXPECT_EQ(kept.result.drawn[1], all.result.drawn[1]);
    // Lines too: the kept lines, in order, are a part of all the lines.
    std::size_t at = 0;
    for (std::size_t from = 0; from < kept.bytes[1].size();) {
        const std::size_t end = kept.bytes[1].find("\r\n", from) + 2;
        at = all.bytes[1].find(kept.bytes[1].substr(from, end - from), at);
        ASSERT_NE(at, std::string::npos);
        from = end;
    }
}

}  // namespace
