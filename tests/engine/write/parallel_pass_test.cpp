// The parallel placing pass must write exactly what the sequential one writes.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/density.h"
#include "engine/place/placing.h"
#include "engine/write/parallel_pass.h"

using namespace velstra2;

namespace {

// Keeps what follows the type name of each line, after checking that the
// line starts with it: the long names below would otherwise make gigabytes.
struct Tails {
    std::string prefix;  // "\"type\";"
    std::string bytes;
    std::int64_t badPrefixes = 0;
    // Cuts after each "\r\n" and keeps it with its line, so a wrong line end shows up in the
    // comparison; a last piece without one is taken whole.
    void add(std::string_view lines) {
        while (!lines.empty()) {
            const std::size_t end = lines.find("\r\n");
            const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 2);
            if (line.substr(0, prefix.size()) == prefix) {
                bytes += line.substr(prefix.size());
            } else {
                // The line is kept whole as well as counted, so nothing that was written drops out
                // of the comparison.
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
        // A refusal leaves blocks unchanged, so each later call is refused too and the counters
        // cover accepted blocks only. The default of -1 never matches, since blocks starts at 0
        // and only grows.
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
    // About a quarter of the samples become 0 outright and the rest take the low byte of a second
    // draw, which mixes zero and nonzero samples. The same seed gives the same mask on every run.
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
        // Both 40 x 40 cases get the seed 40 * 1000 + 7 = 40007, hence the same mask, and differ
        // only in the length of the type name.
        const auto rgb = noise(c.w, c.h, static_cast<unsigned>(c.w * 1000 + c.density));
        const MaskView mask{rgb.data(), c.w, c.h};
        const float square = squareSize(4 * c.w + 3, c.w);
        // Both generators start from one seed, so equal states at the end show that the parallel
        // pass leaves its generator where the sequential one does.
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
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, which
        // EXPECT_EQ would do.
        EXPECT_TRUE(blocks.tails.bytes == lines.tails.bytes)
            << c.w << "x" << c.h << " d" << c.density << " type " << c.type.size();
        EXPECT_EQ(par.state(), seq.state());
        // One report per block handed on, with the lines written so far.
        ASSERT_EQ(static_cast<int>(progress.size()), blocks.blocks);
        for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_LT(progress[i - 1], progress[i]);
        // Without a block there is no report, and back() on an empty vector is undefined.
        if (!progress.empty()) {
            EXPECT_EQ(progress.back(), a.written);
        }
        // Only the 90000-byte names must give more than ten blocks; without that check the
        // comparison could pass with hardly any block borders in it.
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
        // Two empty outputs would also compare equal, so each case has to place something.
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
    // Checked before the throwing call below, because all three calls share this generator and
    // sink: with nothing to place, neither a draw nor a block may happen.
    EXPECT_EQ(rand.state(), CrtRand::kUnseeded);
    EXPECT_EQ(sink.blocks, 0);
    // The same 0.5 square passed above with a black mask; it is refused only once there are
    // objects to place with this generator.
    EXPECT_THROW(placeObjectsParallel(MaskView{white.data(), 4, 4}, Channel::Red, 1, 0.5f, "t", rand, sink, 2),
                 std::logic_error);
}

TEST(ParallelPlacing, ARefusedBlockStopsThePassWhereTheSequentialOneWouldStop) {
    const std::string longName(200000, 'n');  // two lines per block
    const std::vector<std::uint8_t> white(8 * 8 * 3, 255);
    const MaskView mask{white.data(), 8, 8};
    CrtRand par;
    Blocks blocks;
    // Blocks 0, 1 and 2 are accepted and the fourth is refused, which leaves 3 * 2 = 6 lines
    // written.
    blocks.refuseBlock = 3;
    const auto r = placeObjectsParallel(mask, Channel::Red, 1, 2.0f, longName, par, blocks, 2);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.written, blocks.lines);
    EXPECT_EQ(r.written, 6);
    // The sequential pass, refused at the next line, draws for that line too.
    CrtRand seq;
    // Three draws for each of the six written lines and for the refused seventh make 21.
    seq.discard(3 * 7);
    EXPECT_EQ(par.state(), seq.state());
}

TEST(Modulus, MatchesTheRemainderForEveryDraw) {
    // The divisors include 1, powers of two and their direct neighbours, where a shortcut for the
    // remainder is most likely to be off by one.
    for (std::uint32_t q : {1u, 2u, 3u, 4u, 7u, 244u, 1000u, 4095u, 32767u, 32768u, 32769u, 500000u}) {
        const Modulus mod(q);
        for (std::uint32_t r = 0; r <= CrtRand::kMax; ++r) ASSERT_EQ(mod(r), r % q) << r << " % " << q;
    }
}
