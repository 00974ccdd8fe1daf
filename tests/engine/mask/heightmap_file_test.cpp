// Opening a heightmap: each form told by its first bytes, the size rules
// for every form, the same ground in every form giving the same doubles,
// rows through a small window, and files refused by their names.
#include "engine/mask/heightmap_file.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "engine/mask/mask_rows.h"
#include "heights_read.h"
#include "png_writer.h"
#include "temp_folder_test.h"
#include "tiff_writer.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

ReadHeights opened(const Bytes& file, const std::optional<HeightRange>& range) {
    return readHeights(file, [&](RandomAccessSource& s) { return openHeightmapRows(s, range); });
}

// A side x side ground of 16-bit values, row by row, spread over the whole
// range and holding both ends.
std::vector<unsigned> ground(int side) {
    std::vector<unsigned> v;
    for (int i = 0; i < side * side; ++i) v.push_back(static_cast<unsigned>(i * 40503u) % 65536u);
    v[0] = 0;
    v[1] = 65535;
    return v;
}

Bytes asPng16(const std::vector<unsigned>& v, int side, int interlace = 0) {
    std::vector<Bytes> rows;
    for (int y = 0; y < side; ++y)
        rows.push_back(be16Row(std::vector<unsigned>(v.begin() + y * side, v.begin() + (y + 1) * side)));
    PngParts p;
    p.ihdr = pngIhdr(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side), 16, 0, interlace);
    p.compressed = zlibCompress(interlace == 0 ? pngRawRows(rows) : pngAdam7Rows(rows, 2));
    return pngFile(p);
}

std::string asGrid(const std::vector<unsigned>& v, int side) {
    std::string t = "ncols " + std::to_string(side) + "\nnrows " + std::to_string(side) +
                    "\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for (int i = 0; i < side * side; ++i) t += std::to_string(v[i]) + ((i + 1) % side == 0 ? "\n" : " ");
    return t;
}

const std::string kGrid = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n";

}  // namespace

// PNG by its signature, given a range; ASCII grid by a header key as its
// first word; TIFF by its header; other pictures and text refused.
TEST(HeightmapForms, EachFormIsToldByItsFirstBytes) {
    const std::string forms =
        ", not a heightmap: heightmaps are read from greyscale PNG (8 or 16 bits), TIFF and ESRI ASCII grid files";
    auto tiff = [](bool bigTiff, bool bigEndian) {
        TiffForm f = heightForm(2, 2, SAMPLEFORMAT_UINT);
        f.bigTiff = bigTiff;
        f.bigEndian = bigEndian;
        return tiffOf(f, {1, 2, 3, 4});
    };
    const std::string neither = "the file is neither a PNG, a TIFF nor an ESRI ASCII grid (it starts with neither the "
                                "PNG signature, a TIFF header nor an ASCII grid's header key)";
    struct Case {
        const char* what;
        Bytes file;
        std::optional<HeightRange> range;
        std::string format;  // or
        std::string error;
    };
    const std::vector<Case> cases = {
        {"PNG", pngOf(2, {{1, 2}, {3, 4}}, 8, 0), HeightRange{0, 255}, "PNG", ""},
        {"PNG without a range", pngOf(2, {{1, 2}, {3, 4}}, 8, 0), std::nullopt, "",
         "a PNG heightmap holds no heights in metres: give the heights of its lowest and highest value"},
        {"ASCII grid", bytesOf(kGrid), std::nullopt, "ESRI ASCII grid", ""},
        {"ASCII grid, a range given", bytesOf(kGrid), HeightRange{0, 1}, "ESRI ASCII grid", ""},
        {"ASCII grid behind a byte order mark and blank lines, in capitals",
         bytesOf("\xEF\xBB\xBF\r\n \tNCOLS 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n"),
         std::nullopt, "ESRI ASCII grid", ""},
        {"ASCII grid starting with cellsize",
         bytesOf("cellsize 1\nncols 2\nnrows 2\nxllcenter 0\nyllcenter 0\n1 2\n3 4\n"), std::nullopt,
         "ESRI ASCII grid", ""},
        {"TIFF, little-endian", tiff(false, false), std::nullopt, "TIFF", ""},
        {"TIFF, big-endian", tiff(false, true), std::nullopt, "TIFF", ""},
        {"BigTIFF, little-endian", tiff(true, false), std::nullopt, "BigTIFF", ""},
        {"BigTIFF, big-endian", tiff(true, true), HeightRange{0, 1}, "BigTIFF", ""},
        {"BMP", bytesOf("BM\x36\0\0\0"), std::nullopt, "", "the file is a BMP image" + forms},
        {"JPEG", bytesOf("\xff\xd8\xff\xe0\0\x10JFIF"), std::nullopt, "", "the file is a JPEG image" + forms},
        {"GIF", bytesOf("GIF89a\x01\0\x01\0"), std::nullopt, "", "the file is a GIF image" + forms},
        {"WebP", bytesOf(std::string("RIFF\x24\0\0\0WEBPVP8 ", 16)), std::nullopt, "",
         "the file is a WebP image" + forms},
        {"empty", {}, std::nullopt, "", "the file is empty, neither a PNG, a TIFF nor an ESRI ASCII grid"},
        {"text", bytesOf("These are no heights.\n"), std::nullopt, "", neither},
        {"numbers without a header", bytesOf("1 2\n3 4\n"), std::nullopt, "", neither},
        {"a key run into more letters", bytesOf("ncolsx 2\n"), std::nullopt, "", neither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadHeights r = opened(c.file, c.range);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.info.format, c.format);
    }
}

// No form may be other than square; a grid's sides above the most are its
// header's to refuse.
TEST(HeightmapForms, EveryFormMustBeSquare) {
    EXPECT_EQ(opened(tiffOf(heightForm(3, 2, SAMPLEFORMAT_IEEEFP), {1, 2, 3, 4, 5, 6}), std::nullopt).error,
              "the heightmap is 3 x 2 samples; it must be square");
    EXPECT_EQ(opened(bytesOf("ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n"), std::nullopt)
                  .error,
              "the heightmap is 3 x 2 samples; it must be square");
    EXPECT_EQ(opened(pngOf(2, {{1, 2}, {3, 4}, {5, 6}}, 8, 0), HeightRange{0, 1}).error,
              "the heightmap is 2 x 3 samples; it must be square");
}

// The same integers as a 16-bit PNG over [0, 65535], plain or interlaced,
// as an ASCII grid and as a TIFF of 16-bit unsigned samples: every row the
// same doubles, bit for bit.
TEST(HeightmapForms, EveryFormOfTheSameGroundGivesTheSameBits) {
    const int side = 37;
    const std::vector<unsigned> v = ground(side);
    const ReadHeights grid = opened(bytesOf(asGrid(v, side)), std::nullopt);
    ASSERT_EQ(grid.error, "");
    ASSERT_EQ(grid.heights.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(grid.heights[i], v[i]) << "sample " << i;
    const std::vector<std::pair<const char*, ReadHeights>> others = {
        {"PNG", opened(asPng16(v, side), HeightRange{0, 65535})},
        {"interlaced PNG", opened(asPng16(v, side, 1), HeightRange{0, 65535})},
        {"TIFF", opened(tiffOf(heightForm(side, side, SAMPLEFORMAT_UINT, COMPRESSION_LZW),
                               std::vector<double>(v.begin(), v.end())),
                        std::nullopt)},
    };
    for (const auto& [what, r] : others) {
        SCOPED_TRACE(what);
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.heights.size(), v.size());
        EXPECT_EQ(std::memcmp(r.heights.data(), grid.heights.data(), v.size() * sizeof(double)), 0);
    }
}

// A pass's window of three rows over each form, every row decoded into the
// ring as the pass reaches it and dropped behind it: the heights read whole.
TEST(HeightmapForms, RowsThroughASmallWindowAreTheHeights) {
    const int side = 29;
    const std::vector<unsigned> v = ground(side);
    TiffForm tiles = heightForm(side, side, SAMPLEFORMAT_UINT, COMPRESSION_DEFLATE);
    tiles.tileWidth = tiles.tileLength = 16;
    const std::vector<std::pair<const char*, Bytes>> files = {
        {"PNG", asPng16(v, side)},
        {"interlaced PNG", asPng16(v, side, 1)},
        {"ASCII grid", bytesOf(asGrid(v, side))},
        {"TIFF in tiles", tiffOf(tiles, std::vector<double>(v.begin(), v.end()))}};
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        MemoryBlock source(file.data(), file.size());
        const std::unique_ptr<HeightRowReader> reader = openHeightmapRows(source, HeightRange{-100, 65435});
        MaskRows rows(*reader, side, 3);
        ASSERT_EQ(rows.capacity(), 3);
        for (std::int64_t r = 0; r < side; ++r) {
            // Rows r - 1 to r + 1, as a slope reads them.
            while (rows.decoded() < std::min<std::int64_t>(r + 2, side)) rows.decodeNext();
            for (std::int64_t y = std::max<std::int64_t>(r - 1, 0); y < rows.decoded(); ++y) {
                for (int x = 0; x < side; ++x) {
                    // -100 + 65535 * v / 65535 is v - 100, exactly; the other
                    // forms hold their own numbers.
                    const bool png = std::string(what).find("PNG") != std::string::npos;
                    const double expected = png ? v[y * side + x] - 100.0 : v[y * side + x];
                    ASSERT_EQ(rows.heights(y)[x], expected) << "row " << y << ", column " << x;
                }
            }
            rows.dropBefore(r);
        }
        reader->finish();
    }
}

namespace {

class HeightmapFile : public TempFolderTest {
protected:
    HeightmapFile() : TempFolderTest("velstra2-heightmapfile") {}
};

// The file's name as the engine carries it: UTF-8.
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

ReadHeights openedFile(const fs::path& path, const std::optional<HeightRange>& range) {
    return readHeights([&] { return openHeightmapRows(utf8(path), range); });
}

}  // namespace

// A file by its name, outside ASCII too; every refusal, at opening, in a
// row and at the end, names the file.
TEST_F(HeightmapFile, ReadByItsNameAndRefusedNamingIt) {
    const fs::path good = dir / fs::path(u8"bříza.asc");
    ASSERT_TRUE(writeBytes(good, bytesOf(kGrid)));
    const ReadHeights r = openedFile(good, std::nullopt);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.heights, (std::vector<double>{1, 2, 3, 4}));

    const auto named = [](const fs::path& p, const std::string& reason) {
        return "Cannot read heightmap \"" + utf8(p) + "\": " + reason + ".";
    };
    const fs::path missing = dir / "none.asc";
    EXPECT_EQ(openedFile(missing, std::nullopt).error, named(missing, "No such file or directory"));
    EXPECT_EQ(openedFile(dir, std::nullopt).error, named(dir, "this is a folder, not a heightmap file"));

    struct Case {
        const char* name;
        std::string text;
        std::string reason;
        std::int64_t failedRow;
    };
    const std::vector<Case> cases = {
        {"png.asc", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(8, '\0'),
         "a PNG heightmap holds no heights in metres: give the heights of its lowest and highest value", -1},
        {"short.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3\n",
         "the file ends in row 2 of the grid's 2, after 1 of its 2 numbers (line 8, column 1): a grid of 2 x 2 "
         "holds 4 numbers", 1},
        {"long.asc", kGrid + "5\n",
         "the grid holds more than its header's 2 x 2 numbers: \"5\" follows its last row (line 8, column 1)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        ASSERT_TRUE(writeBytes(file, bytesOf(c.text)));
        const ReadHeights f = openedFile(file, std::nullopt);
        EXPECT_EQ(f.error, named(file, c.reason));
        EXPECT_EQ(f.failedRow, c.failedRow);
    }
}
