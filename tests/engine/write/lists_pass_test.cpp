// The lists pass, and the parallel pass of one list over it, must write
// exactly what the sequential pass writes, however few rows it holds.
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/placing.h"
#include "engine/write/lists_pass.h"
#include "engine/write/parallel_pass.h"
#include "engine/write/picture.h"

using namespace velstra2;

namespace {

// Keeps what follows the type name of each line, after checking that the
// line starts with it: the long names below would otherwise make gigabytes.
struct Tails {
    std::string prefix;  // "\"type\";"
    std::string bytes;
    std::int64_t badPrefixes = 0;
    void add(std::string_view lines) {
        while (!lines.empty()) {
            const std::size_t end = lines.find("\r\n");
            const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 2);
            if (line.substr(0, prefix.size()) == prefix) {
                bytes += line.substr(prefix.size());
            } else {
                ++badPrefixes;
                bytes += line;
            }
            lines.remove_prefix(line.size());
        }
    }
};

struct Lines final : LineSink {
    Tails tails;
    bool put(std::string_view line) override {
        tails.add(line);
        return true;
    }
};

struct Blocks final : BlockSink {
    Tails tails;
    std::int64_t lines = 0;
    int blocks = 0;
    int refuseBlock = -1;  // this block and later ones are refused
    bool putBlock(std::string_view b, std::int64_t count) override {
        if (blocks == refuseBlock) return false;
        ++blocks;
        tails.add(b);
        lines += count;
        return true;
    }
};

std::vector<std::uint8_t> noise(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(gen() % 4 == 0 ? 0 : gen());
    return rgb;
}

}  // namespace

TEST(ParallelPlacing, SameBytesAndGeneratorAsTheSequentialPass) {
    // A long type name makes blocks of a few lines, so a block starts inside
    // rows and inside pixels; widths and heights exercise the cut scan.
    const std::string longName(90000, 'n');
    struct Case { int w, h, density; std::string type; int threads; };
    const Case cases[] = {
        {40, 40, 7, "tree", 2},     {40, 40, 7, longName, 2}, {33, 20, 100, longName, 3},
        {25, 30, 3, longName, 1},   {64, 64, 1, "x", 0},      {1, 1, 100, longName, 2},
    };
    for (const auto& c : cases) {
        const auto rgb = noise(c.w, c.h, static_cast<unsigned>(c.w * 1000 + c.density));
        const MaskView mask{rgb.data(), c.w, c.h};
        const float square = squareSize(4 * c.w + 3, c.w);
        CrtRand seq(12345), par(12345);
        Lines lines;
        Blocks blocks;
        lines.tails.prefix = blocks.tails.prefix = "\"" + c.type + "\";";
        const auto a = placeObjects(mask, Channel::Blue, c.density, square, c.type, seq, lines);
        std::vector<std::int64_t> progress;
        const auto b = placeObjectsParallel(mask, Channel::Blue, c.density, square, c.type, par, blocks, c.threads,
                                            [&](std::int64_t n) { progress.push_back(n); });
        ASSERT_TRUE(b.complete);
        EXPECT_EQ(b.written, a.written);
        EXPECT_EQ(blocks.lines, a.written);
        EXPECT_EQ(lines.tails.badPrefixes, 0);
        EXPECT_EQ(blocks.tails.badPrefixes, 0);
        EXPECT_TRUE(blocks.tails.bytes == lines.tails.bytes)
            << c.w << "x" << c.h << " d" << c.density << " type " << c.type.size();
        EXPECT_EQ(par.state(), seq.state());
        // One report per block handed on, with the lines written so far.
        ASSERT_EQ(static_cast<int>(progress.size()), blocks.blocks);
        for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_LT(progress[i - 1], progress[i]);
        if (!progress.empty()) {
            EXPECT_EQ(progress.back(), a.written);
        }
        if (c.type.size() > 1000) {
            EXPECT_GT(blocks.blocks, 10);
        }
    }
}

TEST(ParallelPlacing, EvenScatterSameBytesAndGeneratorAsTheSequentialPass) {
    // Squares of whole metres, of a fraction over one, and below one metre
    // (the even scatter places objects in any square).
    const std::string longName(90000, 'n');
    struct Case { int w, h, landmass, density; std::string type; int threads; };
    const Case cases[] = {
        {40, 40, 163, 7, "tree", 2}, {33, 20, 500, 100, longName, 3}, {25, 30, 20, 3, longName, 2},
        {64, 64, 64, 1, "x", 0},     {1, 1, 500000, 100, longName, 2},
    };
    for (const auto& c : cases) {
        const auto rgb = noise(c.w, c.h, static_cast<unsigned>(c.w * 1000 + c.density));
        const MaskView mask{rgb.data(), c.w, c.h};
        const float square = squareSize(c.landmass, c.w);
        EvenRand seq(4321), par(4321);
        Lines lines;
        Blocks blocks;
        lines.tails.prefix = blocks.tails.prefix = "\"" + c.type + "\";";
        const auto a = placeObjects(mask, Channel::Green, c.density, square, c.type, seq, lines);
        const auto b = placeObjectsParallel(mask, Channel::Green, c.density, square, c.type, par, blocks, c.threads);
        ASSERT_TRUE(b.complete);
        EXPECT_GT(a.written, 0);
        EXPECT_EQ(b.written, a.written);
        EXPECT_EQ(blocks.tails.badPrefixes, 0);
        EXPECT_TRUE(blocks.tails.bytes == lines.tails.bytes) << c.w << "x" << c.h << " L" << c.landmass;
        EXPECT_TRUE(par == seq);
        if (c.type.size() > 1000) {
            EXPECT_GT(blocks.blocks, 10);
        }
    }
}

TEST(ParallelPlacing, NothingToPlaceAndSquaresBelowOneMetre) {
    const std::vector<std::uint8_t> black(4 * 4 * 3, 0), white(4 * 4 * 3, 255);
    CrtRand rand;
    Blocks sink;
    EXPECT_EQ(placeObjectsParallel(MaskView{black.data(), 4, 4}, Channel::Red, 100, 0.5f, "t", rand, sink, 2).written, 0);
    EXPECT_EQ(placeObjectsParallel(MaskView{}, Channel::Red, 100, squareSize(2048, 0), "t", rand, sink, 2).written, 0);
    EXPECT_EQ(rand.state(), CrtRand::kUnseeded);
    EXPECT_EQ(sink.blocks, 0);
    EXPECT_THROW(placeObjectsParallel(MaskView{white.data(), 4, 4}, Channel::Red, 1, 0.5f, "t", rand, sink, 2),
                 std::logic_error);
}

TEST(ParallelPlacing, ARefusedBlockStopsThePassWhereTheSequentialOneWouldStop) {
    const std::string longName(200000, 'n');  // two lines per block
    const std::vector<std::uint8_t> white(8 * 8 * 3, 255);
    const MaskView mask{white.data(), 8, 8};
    CrtRand par;
    Blocks blocks;
    blocks.refuseBlock = 3;
    const auto r = placeObjectsParallel(mask, Channel::Red, 1, 2.0f, longName, par, blocks, 2);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.written, blocks.lines);
    EXPECT_EQ(r.written, 6);
    // The sequential pass, refused at the next line, draws for that line too.
    CrtRand seq;
    seq.discard(3 * 7);
    EXPECT_EQ(par.state(), seq.state());
}

namespace {

// The rows of a raster, one at a time, failing at a row when told to.
class Rows final : public MaskRowReader {
public:
    Rows(const std::vector<std::uint8_t>& rgb, int w, int h, int failAt = -1)
        : rgb_(rgb), w_(w), h_(h), failAt_(failAt) {}
    std::int64_t width() const override { return w_; }
    std::int64_t height() const override { return h_; }
    void readRow(std::uint8_t* out) override {
        if (next_ == failAt_) throw std::runtime_error("row " + std::to_string(next_) + " is damaged");
        std::copy_n(rgb_.data() + std::size_t{3} * w_ * next_, std::size_t{3} * w_, out);
        ++next_;
    }
    int rowsRead() const { return next_; }

private:
    const std::vector<std::uint8_t>& rgb_;
    int w_, h_, failAt_, next_ = 0;
};

// A mask with long stretches of black rows, and rows that yield many objects.
std::vector<std::uint8_t> stripes(int w, int h, unsigned seed) {
    std::vector<std::uint8_t> rgb = noise(w, h, seed);
    for (int r = 0; r < h; ++r)
        if ((r / 5) % 3 == 1 || r < 3) std::fill_n(rgb.begin() + std::size_t{3} * w * r, std::size_t{3} * w, 0);
    return rgb;
}

struct ListCase {
    std::size_t mask;
    Channel channel;
    int density;
    std::string type;
};

struct MaskCase {
    std::vector<std::uint8_t> rgb;
    int w, h, landmass;
};

// What each list is alone: the sequential pass with the generator where the
// lists before it leave it.
template <class Rand>
std::vector<std::string> sequentialLists(const std::vector<MaskCase>& masks, const std::vector<ListCase>& lists,
                                         Rand rand) {
    std::vector<std::string> out;
    for (const ListCase& l : lists) {
        const MaskCase& m = masks[l.mask];
        Lines lines;
        lines.tails.prefix = "\"" + l.type + "\";";
        placeObjects(MaskView{m.rgb.data(), m.w, m.h}, l.channel, l.density, squareSize(m.landmass, m.w), l.type, rand,
                     lines);
        EXPECT_EQ(lines.tails.badPrefixes, 0);
        out.push_back(lines.tails.bytes);
    }
    return out;
}

// The same lists by the lists pass, each mask read through a window of
// `capacity` rows (0: the whole raster in place).
template <class Rand>
std::vector<std::string> passLists(const std::vector<MaskCase>& masks, const std::vector<ListCase>& lists,
                                   const Rand& start, std::int64_t capacity, int threads,
                                   ObjectPicture* picture = nullptr) {
    std::vector<std::unique_ptr<Rows>> readers;
    std::vector<std::unique_ptr<MaskRows>> rows;
    std::vector<std::vector<std::vector<std::int64_t>>> counts(masks.size());
    ListsPass pass;
    pass.threads = threads;
    pass.picture = picture;
    for (std::size_t m = 0; m < masks.size(); ++m) {
        const MaskCase& c = masks[m];
        std::vector<CountJob> jobs;
        for (const ListCase& l : lists)
            if (l.mask == m) jobs.push_back(CountJob{l.channel, l.density});
        Rows counter(c.rgb, c.w, c.h);
        counts[m] = countRows(counter, jobs).perRow;
        EXPECT_EQ(counter.rowsRead(), c.h) << "the counting pass reads every row";
        readers.push_back(std::make_unique<Rows>(c.rgb, c.w, c.h));
        rows.push_back(capacity > 0 ? std::make_unique<MaskRows>(*readers.back(), std::min(c.w, c.h), capacity)
                                    : std::make_unique<MaskRows>(MaskView{c.rgb.data(), c.w, c.h}));
        pass.masks.push_back(PassMask{rows.back().get(), squareSize(c.landmass, c.w)});
    }
    std::vector<std::unique_ptr<Blocks>> sinks;
    std::vector<std::size_t> jobOf(masks.size(), 0);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const ListCase& l = lists[i];
        sinks.push_back(std::make_unique<Blocks>());
        sinks.back()->tails.prefix = "\"" + l.type + "\";";
        const std::size_t layer = picture != nullptr ? picture->addLayer(l.density, Colour{255, 255, 255}) : 0;
        pass.lists.push_back(PassList{l.mask, l.channel, l.density, l.type, &counts[l.mask][jobOf[l.mask]++],
                                      sinks.back().get(), layer});
    }
    std::int64_t last = 0;
    const ListsPassResult r = placeLists(pass, start, [&](std::int64_t done) {
        EXPECT_GT(done, last);
        last = done;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        EXPECT_TRUE(r.complete[i]);
        EXPECT_EQ(r.written[i], sinks[i]->lines);
        EXPECT_EQ(sinks[i]->tails.badPrefixes, 0);
        out.push_back(sinks[i]->tails.bytes);
    }
    return out;
}

}  // namespace

// Lists of two masks of different sizes (one taller than wide, whose rows
// below its width are not placed), several lists of one mask, black
// stretches of rows: each list's bytes are its sequential list's, however
// few rows the pass holds and on any number of threads.
TEST(ListsPass, EveryListAsTheSequentialPassWritesIt) {
    const std::string longName(4000, 'n');  // a hundred lines a block
    const std::vector<MaskCase> masks = {{stripes(37, 45, 1), 37, 45, 150}, {stripes(20, 20, 2), 20, 20, 80}};
    const std::vector<ListCase> lists = {{0, Channel::Red, 9, "pine"},
                                         {1, Channel::Green, 30, longName},
                                         {0, Channel::Blue, 20, longName},
                                         {0, Channel::Red, 1, "rare"}};
    const auto classic = sequentialLists(masks, lists, CrtRand(77));
    const auto even = sequentialLists(masks, lists, EvenRand(77));
    for (std::int64_t capacity : {1, 2, 3, 7, 0})
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", threads " + std::to_string(threads));
            EXPECT_TRUE(passLists(masks, lists, CrtRand(77), capacity, threads) == classic);
            EXPECT_TRUE(passLists(masks, lists, EvenRand(77), capacity, threads) == even);
        }
}

// Counted by the pass, a picture is the one its lists are drawn into alone.
TEST(ListsPass, APictureCountsTheObjectsAsTheListsPlaceThem) {
    const std::vector<MaskCase> masks = {{stripes(30, 30, 3), 30, 30, 300}};
    const std::vector<ListCase> lists = {{0, Channel::Red, 20, "a"}, {0, Channel::Green, 7, "b"}};
    const MaskView view{masks[0].rgb.data(), 30, 30};
    ObjectPicture alone(view, 300, 64, std::nullopt);
    CrtRand rand(5);
    for (const ListCase& l : lists) alone.addList(l.channel, l.density, rand, Colour{255, 255, 255});
    ObjectPicture counted(300, 64, std::nullopt);
    counted.showMask(0, 30, 30);
    for (int r = 0; r < 30; ++r) counted.takeMaskRow(0, r, masks[0].rgb.data() + std::size_t{90} * r);
    passLists(masks, lists, CrtRand(5), 4, 3, &counted);
    EXPECT_EQ(counted.objects(), alone.objects());
    EXPECT_GT(counted.objects(), 0);
    EXPECT_TRUE(counted.render() == alone.render());
}

// A list whose sink refuses is left where it stopped; the others are
// written in full, with their own bytes.
TEST(ListsPass, AListThatIsRefusedLeavesTheOthersAsTheyAre) {
    const std::string longName(100000, 'n');
    const std::vector<std::uint8_t> white(10 * 10 * 3, 255);
    const std::vector<MaskCase> masks = {{white, 10, 10, 40}};
    const auto whole = sequentialLists(masks, {{0, Channel::Red, 2, longName}, {0, Channel::Green, 3, "g"}}, CrtRand());
    MaskRows rows(MaskView{white.data(), 10, 10});
    const auto red = countObjectsPerRow(MaskView{white.data(), 10, 10}, Channel::Red, 2);
    const auto green = countObjectsPerRow(MaskView{white.data(), 10, 10}, Channel::Green, 3);
    Blocks refusing, taking;
    refusing.refuseBlock = 2;
    refusing.tails.prefix = "\"" + longName + "\";";
    taking.tails.prefix = "\"g\";";
    ListsPass pass;
    pass.masks = {PassMask{&rows, 4.0f}};
    pass.lists = {PassList{0, Channel::Red, 2, longName, &red, &refusing},
                  PassList{0, Channel::Green, 3, "g", &green, &taking}};
    pass.threads = 2;
    const ListsPassResult r = placeLists(pass, CrtRand());
    EXPECT_FALSE(r.complete[0]);
    EXPECT_EQ(r.written[0], refusing.lines);
    EXPECT_EQ(whole[0].substr(0, refusing.tails.bytes.size()), refusing.tails.bytes);
    EXPECT_TRUE(r.complete[1]);
    EXPECT_TRUE(taking.tails.bytes == whole[1]);
}

// A row that cannot be decoded ends the pass with the reader's error, once
// its threads are done; a row asked for after it was dropped is a fault of
// the pass, said loudly.
TEST(ListsPass, AReadersErrorEndsThePassAndADroppedRowIsNeverRead) {
    const std::vector<std::uint8_t> rgb = noise(16, 16, 9);
    const MaskView view{rgb.data(), 16, 16};
    const auto perRow = countObjectsPerRow(view, Channel::Red, 50);
    Rows failing(rgb, 16, 16, 11);
    MaskRows rows(failing, 16, 3);
    Blocks sink;
    ListsPass pass;
    pass.masks = {PassMask{&rows, 2.0f}};
    pass.lists = {PassList{0, Channel::Red, 50, "t", &perRow, &sink}};
    pass.threads = 3;
    EXPECT_THROW(placeLists(pass, EvenRand()), std::runtime_error);

    Rows reader(rgb, 16, 16);
    MaskRows window(reader, 16, 2);
    EXPECT_THROW(window.row(0), std::logic_error);  // not decoded yet
    window.decodeNext();
    window.decodeNext();
    EXPECT_THROW(window.decodeNext(), std::logic_error);  // no room: row 0 is held
    window.dropBefore(1);
    window.decodeNext();
    EXPECT_THROW(window.row(0), std::logic_error);
    EXPECT_TRUE(std::equal(rgb.begin() + 3 * 16 * 2, rgb.begin() + 3 * 16 * 3, window.row(2)));
    window.dropBefore(9);  // rows 3 to 8 are dropped as they are decoded
    for (int r = 3; r <= 9; ++r) window.decodeNext();
    EXPECT_THROW(window.row(8), std::logic_error);
    EXPECT_TRUE(std::equal(rgb.begin() + 3 * 16 * 9, rgb.begin() + 3 * 16 * 10, window.row(9)));
}

TEST(Modulus, MatchesTheRemainderForEveryDraw) {
    for (std::uint32_t q : {1u, 2u, 3u, 4u, 7u, 244u, 1000u, 4095u, 32767u, 32768u, 32769u, 500000u}) {
        const Modulus mod(q);
        for (std::uint32_t r = 0; r <= CrtRand::kMax; ++r) ASSERT_EQ(mod(r), r % q) << r << " % " << q;
    }
}
