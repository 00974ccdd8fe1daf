// Greyscale PNG heightmaps: every bit of the samples, the height rule, what
// is refused and in which words.
#include "engine/mask/png_heights.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mask/png_reader.h"
#include "heights_read.h"
#include "png_writer.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

ReadHeights pngHeights(const Bytes& file, HeightRange range, std::uint64_t mostInterlaced = kMostInterlacedBytes) {
    return readHeights(file, [&](RandomAccessSource& s) { return openPngHeights(s, range, mostInterlaced); });
}

// A square 16-bit greyscale PNG of these samples, top row first.
Bytes grey16(const std::vector<std::vector<unsigned>>& rows, int interlace = 0) {
    std::vector<Bytes> stored;
    for (const auto& r : rows) stored.push_back(be16Row(r));
    if (interlace == 0) return pngOf(static_cast<std::uint32_t>(rows.size()), stored, 16, 0);
    PngParts p;
    p.ihdr = pngIhdr(static_cast<std::uint32_t>(rows.size()), static_cast<std::uint32_t>(rows.size()), 16, 0, 1);
    p.compressed = zlibCompress(pngAdam7Rows(stored, 2));
    return pngFile(p);
}

// The reason the mask reader gives for the same bytes read a row at a time.
std::string maskRowsRefusal(const Bytes& file) {
    try {
        MemoryBlock source(file.data(), file.size());
        const auto rows = openPngRows(source);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width()) * 3);
        for (std::int64_t y = 0; y < rows->height(); ++y) rows->readRow(row.data());
        rows->finish();
    } catch (const PngError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Ranges whose every height is known exactly: the 16-bit samples over
// [0, 65535] are themselves (the byte order is held by 258 = 0x0102), a
// shifted and a doubled range, and 8-bit samples over [0, 255] and [10, 20].
TEST(PngHeights, SamplesGiveTheirHeightsExactly) {
    const std::vector<std::vector<unsigned>> samples16 = {{0, 1, 258}, {32768, 65534, 65535}, {4660, 43981, 255}};
    struct Case {
        const char* what;
        Bytes file;
        HeightRange range;
        std::vector<double> heights;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"16-bit over [0, 65535]", grey16(samples16), {0, 65535},
         {0, 1, 258, 32768, 65534, 65535, 4660, 43981, 255}, "16-bit unsigned"},
        {"16-bit over [-1000, 64535]", grey16(samples16), {-1000, 64535},
         {-1000, -999, -742, 31768, 64534, 64535, 3660, 42981, -745}, "16-bit unsigned"},
        {"16-bit over [0, 131070]", grey16(samples16), {0, 131070},
         {0, 2, 516, 65536, 131068, 131070, 9320, 87962, 510}, "16-bit unsigned"},
        {"16-bit interlaced over [0, 65535]", grey16(samples16, 1), {0, 65535},
         {0, 1, 258, 32768, 65534, 65535, 4660, 43981, 255}, "16-bit unsigned"},
        {"8-bit over [0, 255]", pngOf(2, {{0, 255}, {7, 128}}, 8, 0), {0, 255}, {0, 255, 7, 128}, "8-bit unsigned"},
        {"8-bit over [10, 20]", pngOf(2, {{0, 255}, {51, 102}}, 8, 0), {10, 20}, {10, 20, 12, 14}, "8-bit unsigned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadHeights r = pngHeights(c.file, c.range);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.heights, c.heights);
        EXPECT_EQ(r.info.format, "PNG");
        EXPECT_EQ(r.info.samples, c.kind);
        EXPECT_EQ(r.info.width, r.info.height);
        EXPECT_FALSE(r.info.spacing || r.info.lowerLeftCentre || r.info.nodata);
        EXPECT_EQ(r.info.notMetres, "");
    }
}

// Every 16-bit value over a range whose step is no exact double: the
// heights are low + (high - low) * v / 65535 to the last bit, which the
// cheaper low + v * ((high - low) / 65535) misses (checked here to differ
// somewhere, so the comparison can fail).
TEST(PngHeights, EveryValueFollowsTheOneExpression) {
    std::vector<std::vector<unsigned>> rows(256, std::vector<unsigned>(256));
    for (unsigned v = 0; v < 65536; ++v) rows[v / 256][v % 256] = v;
    const HeightRange range{-12.3, 4567.8};
    const ReadHeights r = pngHeights(grey16(rows), range);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.heights.size(), 65536u);
    int cheaperDiffers = 0;
    for (unsigned v = 0; v < 65536; ++v) {
        const double d = v;
        const double expected = range.low + (range.high - range.low) * d / 65535.0;
        ASSERT_EQ(r.heights[v], expected) << "value " << v;
        cheaperDiffers += range.low + d * ((range.high - range.low) / 65535.0) != expected;
    }
    EXPECT_GT(cheaperDiffers, 0);
}

// Each refusal with its words, before a row is read; and damage in the
// file refused with the mask reader's words, at the same point.
TEST(PngHeights, RefusalsSayWhy) {
    const std::vector<Bytes> grey = {{1, 2}, {3, 4}};
    // A header of a wide picture, with room in the file for its image data
    // to count as possible.
    PngParts wide;
    wide.ihdr = pngIhdr((1u << 20) + 1, 1, 8, 0);
    wide.beforeData = pngChunk("tEXt", Bytes(2000, 'a'));
    wide.compressed = zlibCompress(Bytes((1u << 20) + 2, 0));
    struct Case {
        const char* what;
        Bytes file;
        HeightRange range;
        std::string error;
    };
    const std::string moreBands = ", more than one band: a PNG heightmap is greyscale of 8 or 16 bits, without alpha";
    const std::vector<Case> cases = {
        {"RGB", pngOf(1, {{1, 2, 3}}, 8, 2), {0, 1}, "the PNG is RGB colour" + moreBands},
        {"palette", pngOf(1, {{0}}, 8, 3, {1, 2, 3}), {0, 1}, "the PNG is palette colour" + moreBands},
        {"grey and alpha", pngOf(1, {{1, 2}}, 8, 4), {0, 1}, "the PNG is greyscale with alpha" + moreBands},
        {"RGBA", pngOf(1, {be16Row({1, 2, 3, 4})}, 16, 6), {0, 1}, "the PNG is RGB colour with alpha" + moreBands},
        {"grey of 4 bits", pngOf(2, {{0x12}, {0x34}}, 4, 0), {0, 1},
         "the PNG is greyscale of 4 bits a sample: a PNG heightmap has 8 or 16 bits a sample"},
        {"grey of 1 bit", pngOf(2, {{0x80}, {0x40}}, 1, 0), {0, 1},
         "the PNG is greyscale of 1 bits a sample: a PNG heightmap has 8 or 16 bits a sample"},
        {"not square", pngOf(3, {{1, 2, 3}, {4, 5, 6}}, 8, 0), {0, 1},
         "the heightmap is 3 x 2 samples; it must be square"},
        {"too wide", pngFile(wide), {0, 1}, "the heightmap is 1048577 x 1 samples, more than 1048576 a side"},
        {"low above high", pngOf(2, grey, 8, 0), {5, -5},
         "the heights given for the PNG's lowest and highest values, 5 and -5 m, must be finite numbers, the "
         "lowest below the highest"},
        {"low equal to high", pngOf(2, grey, 8, 0), {5, 5},
         "the heights given for the PNG's lowest and highest values, 5 and 5 m, must be finite numbers, the "
         "lowest below the highest"},
        {"NaN", pngOf(2, grey, 8, 0), {0, NAN},
         "the heights given for the PNG's lowest and highest values, 0 and nan m, must be finite numbers, the "
         "lowest below the highest"},
        {"too far apart", pngOf(2, grey, 8, 0), {-1e308, 1e308},
         "the heights given for the PNG's lowest and highest values, -1e+308 and 1e+308 m, lie too far apart for "
         "the heights between them to be numbers"},
        {"interlaced above the bound", grey16({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 1), {0, 1},
         "the picture is an interlaced PNG of 3 x 3 pixels, too large to read without holding it whole (at most 0 "
         "MiB of pixels); save it without interlacing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadHeights r = pngHeights(c.file, c.range, 17);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.failedRow, -1) << "refused at opening";
    }

    // Damage: the mask reader's words, found where it finds them.
    const Bytes good = grey16({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    Bytes badCrc = good;
    badCrc[badCrc.size() - 13] ^= 1;  // the last byte of the image data's CRC
    PngParts badFilter;
    badFilter.ihdr = pngIhdr(2, 2, 16, 0);
    badFilter.compressed = zlibCompress({0, 1, 2, 3, 4, 9, 5, 6, 7, 8});
    PngParts cut;
    cut.ihdr = pngIhdr(2, 2, 16, 0);
    cut.compressed = zlibCompress({0, 1, 2, 3, 4});
    const std::vector<std::pair<const char*, Bytes>> damaged = {
        {"file cut in the image data", Bytes(good.begin(), good.end() - 20)},
        {"header cut short", Bytes(good.begin(), good.begin() + 20)},
        {"image data's CRC", badCrc},
        {"unknown filter type", pngFile(badFilter)},
        {"image data ends early", pngFile(cut)},
    };
    for (const auto& [what, file] : damaged) {
        SCOPED_TRACE(what);
        const std::string mask = maskRowsRefusal(file);
        ASSERT_NE(mask, "");
        EXPECT_EQ(pngHeights(file, {0, 65535}).error, mask);
    }
}
