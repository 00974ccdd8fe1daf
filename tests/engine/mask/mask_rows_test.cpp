// The mask read a row at a time (openMaskRows): the same pixels as the
// whole decode, or the same refusal, for every file of the corpora and the
// kept fuzz inputs; and the paths only the row readers have: blocks of rows
// read backwards and forwards, the index of run-length rows, a file cut
// short, interlaced PNGs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "engine/mask/bmp_reader.h"
#include "engine/mask/mask_file.h"
#include "engine/mask/png_reader.h"
#include "peak_memory.h"
#include "png_writer.h"
#include "temp_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture as one of the two forms reads it, or its refusal.
struct Read {
    std::string error;
    std::int64_t failedRow = -1;  // the streamed row whose reading threw; height: finish()
    std::int64_t width = 0, height = 0;
    Bytes rgb;  // top row first
};

Read whole(const Bytes& file) {
    Read r;
    try {
        MemorySource source(file.data(), file.size());
        const MaskRaster m = decodeMask(source);
        r.width = m.width();
        r.height = m.height();
        r.rgb.assign(m.data(), m.data() + m.width() * m.height() * kBytesPerPixel);
    } catch (const BmpError& e) {
        r.error = e.what();
    } catch (const PngError& e) {
        r.error = e.what();
    }
    return r;
}

// Every row and finish(), through openMaskRows or the given opener.
template <class Open>
Read streamedBy(const Bytes& file, Open open) {
    Read r;
    std::int64_t y = -1;
    try {
        MemoryBlock source(file.data(), file.size());
        const std::unique_ptr<MaskRowReader> rows = open(source);
        r.width = rows->width();
        r.height = rows->height();
        const auto rowBytes = static_cast<std::size_t>(r.width) * kBytesPerPixel;
        r.rgb.resize(rowBytes * static_cast<std::size_t>(r.height));
        for (y = 0; y < r.height; ++y) {
            // Whatever the row held before is overwritten.
            std::fill_n(r.rgb.data() + rowBytes * y, rowBytes, std::uint8_t{0xA5});
            rows->readRow(r.rgb.data() + rowBytes * y);
        }
        rows->finish();
    } catch (const BmpError& e) {
        r.error = e.what();
    } catch (const PngError& e) {
        r.error = e.what();
    }
    if (!r.error.empty()) {
        r.failedRow = y;
        r.rgb.resize(y > 0 ? static_cast<std::size_t>(r.width * y) * kBytesPerPixel : 0);
    }
    return r;
}

Read streamed(const Bytes& file) {
    return streamedBy(file, [](RandomAccessSource& s) { return openMaskRows(s); });
}

// Both forms read the file to the same pixels, or both refuse it; the
// reason is the same unless `sameReason` is false.
void expectSame(const Bytes& file, bool sameReason = true) {
    const Read w = whole(file);
    const Read s = streamed(file);
    if (!w.error.empty()) {
        EXPECT_NE(s.error, "") << "read as rows, refused whole: " << w.error;
        if (sameReason) {
            EXPECT_EQ(s.error, w.error);
        }
        return;
    }
    ASSERT_EQ(s.error, "") << "refused as rows at row " << s.failedRow << ", read whole";
    EXPECT_EQ(s.width, w.width);
    EXPECT_EQ(s.height, w.height);
    EXPECT_TRUE(s.rgb == w.rgb) << "the rows differ from the raster";
}

Bytes fileBytes(const fs::path& path) {
    const std::string b = readBytes(path);
    return Bytes(b.begin(), b.end());
}

// The pixels the header claims, as the fuzzer weighs them (a BMP's or a
// PNG's width times height).
std::uint64_t claimedPixels(const Bytes& f) {
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | f[at + i];
        return v;
    };
    auto be = [&](std::size_t at) { return std::uint32_t{f[at]} << 24 | std::uint32_t{f[at + 1]} << 16 | std::uint32_t{f[at + 2]} << 8 | f[at + 3]; };
    if (isPngSignature(f.data(), f.size())) return f.size() < 24 ? 0 : std::uint64_t{be(16)} * be(20);
    if (f.size() < 26) return 0;
    if (le(14, 4) == 12) return std::uint64_t{le(18, 2)} * le(20, 2);
    auto side = [](std::uint32_t v) { return static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(v)))); };
    return side(le(18, 4)) * side(le(22, 4));
}

fs::path bmpCorpus() { return VELSTRA2_BMPSUITE_DIR; }
fs::path pngCorpus() { return VELSTRA2_PNGSUITE_DIR; }

std::vector<fs::path> filesUnder(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && (e.path().extension() == ".bmp" || e.path().extension() == ".png"))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(MaskRowsCorpus, EveryCorpusFileStreamsAsItDecodesWhole) {
    const auto bmps = filesUnder(bmpCorpus());
    const auto pngs = filesUnder(pngCorpus());
    if (bmps.empty() || pngs.empty())
        GTEST_SKIP() << "the corpora are not at " << bmpCorpus() << " and " << pngCorpus();
    int read = 0, refused = 0;
    for (const auto* files : {&bmps, &pngs})
        for (const fs::path& path : *files) {
            SCOPED_TRACE(path.string());
            const Bytes file = fileBytes(path);
            expectSame(file);
            (whole(file).error.empty() ? read : refused)++;
        }
    // bmpsuite's 88 files and PngSuite's with libpng's.
    EXPECT_EQ(bmps.size(), 88u);
    EXPECT_GT(read, 200);
    EXPECT_GT(refused, 30);
}

// The fuzzer's kept inputs (two parameter bytes, then the file). Pictures
// beyond the fuzzer's size are larger than the whole decode takes: those
// must open as rows, and their first rows are compared with nothing.
TEST(MaskRowsCorpus, KeptFuzzInputsStreamAsTheyDecodeWhole) {
    int inputs = 0, large = 0;
    for (const char* dir : {VELSTRA2_FUZZ_CORPUS, VELSTRA2_FUZZ_REGRESSIONS})
        for (const auto& e : fs::directory_iterator(dir)) {
            const Bytes input = fileBytes(e.path());
            if (input.size() < 2) continue;
            ++inputs;
            SCOPED_TRACE(e.path().string());
            const Bytes file(input.begin() + 2, input.end());
            if (claimedPixels(file) <= (1u << 18)) {
                expectSame(file);
                continue;
            }
            // The fuzzer takes larger claims only when they exceed the
            // machine's memory: refused whole, for that or an earlier
            // fault of the header. As rows, only for the header's fault.
            const Read w = whole(file);
            ASSERT_NE(w.error, "");
            const bool beyondMemory = w.error.rfind("the picture is ", 0) == 0;
            std::string refusedAtOpen;
            try {
                MemoryBlock source(file.data(), file.size());
                const auto rows = openMaskRows(source);
                EXPECT_EQ(static_cast<std::uint64_t>(rows->width() * rows->height()), claimedPixels(file));
            } catch (const BmpError& e) {
                refusedAtOpen = e.what();
            } catch (const PngError& e) {
                refusedAtOpen = e.what();
            }
            if (!beyondMemory) {
                EXPECT_EQ(refusedAtOpen, w.error);
            }
            ++large;
        }
    EXPECT_GT(large, 0);
    EXPECT_GT(inputs, 200);
}

namespace {

using Rgb = std::array<std::uint8_t, 3>;

std::vector<Rgb> randomPalette(std::mt19937& random) {
    std::vector<Rgb> palette(256);
    for (Rgb& c : palette)
        for (auto& v : c) v = static_cast<std::uint8_t>(random());
    return palette;
}

// A run-length encoded BMP (RLE8, or RLE4 when bits is 4) of the codes.
Bytes rleBmp(std::int32_t width, std::int32_t height, int bits, const Bytes& codes, const std::vector<Rgb>& palette) {
    Bytes f = bmpHeader(width, height, bits, static_cast<std::uint32_t>(codes.size()),
                        static_cast<std::uint32_t>(palette.size()), bits == 8 ? 1 : 2);
    for (const Rgb& c : palette) f.insert(f.end(), {c[2], c[1], c[0], 0});
    f.insert(f.end(), codes.begin(), codes.end());
    return f;
}

// Run-length codes of every kind, row after row: runs (some past the line
// end), absolute runs (odd ones padded), deltas within a row and down
// across rows, and at the end an end-of-picture code or none.
Bytes randomRunLengths(std::mt19937& random, int width, int height, bool rle4) {
    Bytes c;
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int y = 0; y < height;) {
        int x = 0;
        while (x < width) {
            const int kind = pick(100);
            if (kind < 30) {
                const int count = 1 + pick(255);
                c.insert(c.end(), {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(random())});
                x += count;
            } else if (kind < 80) {
                const int count = 3 + pick(253);
                c.insert(c.end(), {0, static_cast<std::uint8_t>(count)});
                const int bytes = rle4 ? (count + 1) / 2 : count;
                for (int i = 0; i < bytes; ++i) c.push_back(static_cast<std::uint8_t>(random()));
                if (bytes % 2 != 0) c.push_back(0);
                x += count;
            } else if (kind < 98) {
                const int dx = pick(40);
                c.insert(c.end(), {0, 2, static_cast<std::uint8_t>(dx), 0});
                x += dx;
            } else {
                // Down a few rows, landing mid-row.
                const int dx = pick(width / 2 + 1), dy = 1 + pick(3);
                c.insert(c.end(), {0, 2, static_cast<std::uint8_t>(std::min(dx, 255)), static_cast<std::uint8_t>(dy)});
                y += dy;
                x = std::min(x + std::min(dx, 255), width);
                if (y >= height) return c;
            }
        }
        c.insert(c.end(), {0, 0});
        ++y;
    }
    if (pick(2) == 0) c.insert(c.end(), {0, 1});
    return c;
}

// The same picture stored top-down: the height negated, the rows reversed.
Bytes topDown(const Bytes& bottomUp, int height) {
    Bytes f = bottomUp;
    const std::uint32_t offset = f[10] | f[11] << 8 | f[12] << 16 | static_cast<std::uint32_t>(f[13]) << 24;
    const std::size_t stride = (f.size() - offset) / static_cast<std::size_t>(height);
    for (int r = 0; r < height; ++r)
        std::copy_n(bottomUp.begin() + offset + stride * (height - 1 - r), stride, f.begin() + offset + stride * r);
    const auto h = static_cast<std::uint32_t>(-height);
    for (int i = 0; i < 4; ++i) f[22 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    return f;
}

Bytes randomRgb(std::mt19937& random, std::size_t n) {
    Bytes rgb(n);
    for (auto& v : rgb) v = static_cast<std::uint8_t>(random());
    return rgb;
}

}  // namespace

// Pictures larger than one block of rows (4 MiB): a bottom-up one read from
// the end of the file backwards, a top-down one forwards, rows straddling
// the blocks' edges (3004 bytes a row).
TEST(MaskRows, UncompressedRowsAcrossBlocksBothWays) {
    std::mt19937 random(7);
    const int w = 1001, h = 1500;
    const Bytes rgb = randomRgb(random, std::size_t{w} * h * 3);
    const Bytes bottomUp = bmp24(rgb, w, h);
    for (const Bytes& file : {bottomUp, topDown(bottomUp, h)}) {
        SCOPED_TRACE(file == bottomUp ? "bottom-up" : "top-down");
        const Read s = streamed(file);
        ASSERT_EQ(s.error, "");
        EXPECT_TRUE(s.rgb == rgb);
        expectSame(file);
    }
}

// Run lengths decoded row by row from the index: deltas within a row, down
// across rows and past the last one, an end of picture before the last
// row, runs and absolute runs clipped at the line end; bottom-up and
// top-down, RLE8 and RLE4; and pictures of codes larger than a block.
TEST(MaskRows, RunLengthRowsAsTheWholeDecode) {
    std::mt19937 random(11);
    const std::vector<Rgb> palette = randomPalette(random);
    const std::vector<std::pair<const char*, Bytes>> rle8 = {
        // 6 x 5: a delta down two rows landing at x 3, one within a row,
        // an end of picture in the fourth row.
        {"deltas, end of picture", {3, 1, 0, 2, 2, 2, 0, 3, 9, 8, 7, 0, 0, 0, 2, 1, 0, 2, 1, 0, 4, 5, 0, 1}},
        {"runs past the line end", {200, 4, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
        {"a delta past the last row", {6, 3, 0, 0, 2, 9, 0, 2, 2, 9, 9, 9}},
        {"no end code after the last pixel", {6, 1, 0, 0, 6, 2, 0, 0, 6, 3, 0, 0, 6, 4, 0, 0, 6, 5}},
    };
    for (const auto& [name, codes] : rle8)
        for (const bool down : {false, true}) {
            SCOPED_TRACE(std::string(name) + (down ? ", top-down" : ""));
            const Bytes file = rleBmp(6, down ? -5 : 5, 8, codes, palette);
            ASSERT_EQ(whole(file).error, "");
            expectSame(file);
        }
    // RLE4: runs alternate their two indices, absolute runs of odd length.
    const Bytes rle4 = {5, 0x12, 0, 3, 0x30, 0x20, 0, 0, 0, 2, 1, 1, 0, 5, 0x45, 0x67, 0x80, 0, 0, 1};
    for (const std::int32_t h : {3, -3}) {
        SCOPED_TRACE(h);
        expectSame(rleBmp(9, h, 4, rle4, std::vector<Rgb>(palette.begin(), palette.begin() + 16)));
    }
    for (const int bits : {8, 4}) {
        SCOPED_TRACE(bits);
        const int w = 3000, h = 6000;
        const Bytes codes = randomRunLengths(random, w, h, bits == 4);
        if (bits == 8) {
            EXPECT_GT(codes.size(), std::size_t{4} << 20) << "codes past one block";
        }
        const std::vector<Rgb> used(palette.begin(), palette.begin() + (bits == 8 ? 256 : 16));
        expectSame(rleBmp(w, h, bits, codes, used));
        expectSame(rleBmp(w, -h, bits, codes, used));
    }
}

// A file cut inside its pixels: the rows before the cut are read, and the
// row where it ends is refused with the whole decode's reason. A bottom-up
// picture's first rows are the last in the file, so its first row read is
// refused.
TEST(MaskRows, AFileCutInsideItsPixelsIsRefusedAtTheRowWhereItEnds) {
    const std::vector<Rgb> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    Bytes codes;
    for (int y = 0; y < 8; ++y) codes.insert(codes.end(), {4, static_cast<std::uint8_t>(y % 3), 0, 0});
    codes.resize(4 * 5 + 1);  // rows 0 to 4, and the first byte of row 5's run
    struct Case {
        const char* name;
        Bytes file;
        std::int64_t failedRow;
        std::string reason;
    };
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < 10; ++y) rows.push_back(std::vector<std::uint8_t>(7, static_cast<std::uint8_t>(20 * y)));
    Bytes png = pngOf(7, rows, 8, 0);
    PngParts parts;
    parts.ihdr = pngIhdr(7, 10, 8, 0);
    parts.compressed = zlibCompress(pngRawRows(rows));
    parts.idatChunks = 10;
    png = pngFile(parts);
    png.resize(png.size() - 12 - 4 * (12 + parts.compressed.size() / 10));  // no IEND, three IDATs short
    const std::vector<Case> cases = {
        {"RLE8, top-down", rleBmp(4, -8, 8, codes, palette), 5, "the file ends before its pixels do (5 of 8 rows are there)"},
        {"RLE8, bottom-up", rleBmp(4, 8, 8, codes, palette), 0, "the file ends before its pixels do (5 of 8 rows are there)"},
        {"PNG", png, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read w = whole(c.file);
        const Read s = streamed(c.file);
        ASSERT_NE(w.error, "");
        EXPECT_EQ(s.error, w.error);
        if (c.failedRow >= 0) {
            EXPECT_EQ(s.error, c.reason);
            EXPECT_EQ(s.failedRow, c.failedRow);
        } else {
            // libspng reads the stream ahead of the rows: the row refused
            // is the one the reason counts.
            const auto at = w.error.find("(");
            ASSERT_NE(at, std::string::npos) << w.error;
            EXPECT_EQ(s.failedRow, std::stoll(w.error.substr(at + 1)));
            EXPECT_GT(s.failedRow, 0);
        }
        // The rows before the cut are the picture's.
        for (std::int64_t y = 0; y < s.failedRow; ++y)
            EXPECT_EQ(s.rgb[static_cast<std::size_t>(y * s.width * 3)],
                      c.failedRow < 0 ? 20 * y : palette[y % 3][0]);
    }
}

// Pictures taller than wide and wider than tall, in each form: every row
// of its own width, as many as the picture has.
TEST(MaskRows, TallerAndWiderPicturesInEveryForm) {
    std::mt19937 random(3);
    const std::vector<Rgb> palette = randomPalette(random);
    for (const auto& [w, h] : {std::pair{3, 7}, std::pair{7, 3}}) {
        const Bytes rgb = randomRgb(random, std::size_t(w) * h * 3);
        std::vector<std::vector<std::uint8_t>> rows;
        for (int y = 0; y < h; ++y) rows.emplace_back(rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
        PngParts interlaced;
        interlaced.ihdr = pngIhdr(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 8, 2, 1);
        interlaced.compressed = zlibCompress(pngAdam7Rows(rows, 3));
        const Bytes codes = randomRunLengths(random, w, h, false);
        const std::vector<std::pair<const char*, Bytes>> files = {
            {"24-bit bottom-up", bmp24(rgb, w, h)},
            {"24-bit top-down", topDown(bmp24(rgb, w, h), h)},
            {"RLE8", rleBmp(w, h, 8, codes, palette)},
            {"PNG", pngOf(static_cast<std::uint32_t>(w), rows, 8, 2)},
            {"interlaced PNG", pngFile(interlaced)},
        };
        for (const auto& [name, file] : files) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " " + name);
            const Read s = streamed(file);
            ASSERT_EQ(s.error, "");
            EXPECT_EQ(s.width, w);
            EXPECT_EQ(s.height, h);
            if (std::string(name) != "RLE8") {
                EXPECT_TRUE(s.rgb == rgb);
            }
            expectSame(file);
        }
    }
}

// An interlaced PNG is held whole up to the bound, and refused past it
// with what to do; a plain one of any size is read a row at a time.
TEST(MaskRows, InterlacedPngsAreHeldWholeUpToTheBound) {
    auto picture = [](std::uint32_t w, std::uint32_t h, int interlace) {
        std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(w));
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) rows[y][x] = static_cast<std::uint8_t>(x * 7 + y * 13);
        PngParts p;
        p.ihdr = pngIhdr(w, h, 8, 0, interlace);
        p.compressed = zlibCompress(interlace != 0 ? pngAdam7Rows(rows, 1) : pngRawRows(rows));
        return pngFile(p);
    };
    const std::uint64_t bound = std::uint64_t{1} << 20;
    auto withBound = [&](RandomAccessSource& s) { return openPngRows(s, bound); };
    // 592 x 590 x 3 bytes is just below 1 MiB, 592 x 591 x 3 just above.
    const Bytes fits = picture(592, 590, 1);
    const Read held = streamedBy(fits, withBound);
    ASSERT_EQ(held.error, "");
    EXPECT_TRUE(held.rgb == whole(fits).rgb);
    EXPECT_EQ(streamedBy(picture(592, 591, 1), withBound).error,
              "the picture is an interlaced PNG of 592 x 591 pixels, too large to read without holding it whole "
              "(at most 1 MiB of pixels); save it without interlacing");
    const Bytes plain = picture(592, 591, 0);
    const Read streamedPlain = streamedBy(plain, withBound);
    ASSERT_EQ(streamedPlain.error, "");
    EXPECT_TRUE(streamedPlain.rgb == whole(plain).rgb);

    // The bound itself: 256 MiB. A header claiming 10000 x 10000 pixels
    // (300 MB) is refused before any image data is read.
    EXPECT_EQ(kMostInterlacedBytes, std::uint64_t{256} << 20);
    PngParts claim;
    claim.ihdr = pngIhdr(10000, 10000, 8, 0, 1);
    claim.beforeData = pngChunk("juNk", Bytes(100000, 0x5A));  // room for the data at deflate's best
    claim.compressed = {1, 2, 3};
    EXPECT_EQ(streamed(pngFile(claim)).error,
              "the picture is an interlaced PNG of 10000 x 10000 pixels, too large to read without holding it whole "
              "(at most 256 MiB of pixels); save it without interlacing");
}

// What follows the image data is checked by finish(), after the last row,
// as the whole decode checks it.
TEST(MaskRows, FinishChecksTheChunksAfterTheImageData) {
    const std::vector<std::vector<std::uint8_t>> rows = {{1, 2, 3}, {4, 5, 6}};
    const Bytes good = pngOf(3, rows, 8, 0);
    Bytes badCrc = good;
    badCrc[good.size() - 13] ^= 1;  // the last byte of the IDAT chunk's CRC
    PngParts unknown;
    unknown.ihdr = pngIhdr(3, 2, 8, 0);
    unknown.compressed = zlibCompress(pngRawRows(rows));
    Bytes afterData = pngFile(unknown);
    const Bytes crit = pngChunk("CRIT", {1});
    afterData.insert(afterData.end() - 12, crit.begin(), crit.end());
    for (const Bytes& file : {badCrc, afterData}) {
        const Read w = whole(file);
        const Read s = streamed(file);
        ASSERT_NE(w.error, "");
        EXPECT_EQ(s.error, w.error);
        EXPECT_EQ(s.failedRow, 2) << "refused by finish(), every row read";
    }
}

// Pictures whose raster would take hundreds of MiB are read a row at a
// time in a few MiB: a 16384 x 16384 RLE8 (768 MiB of pixels) and a
// 10000 x 10000 plain 1-bit grey PNG (286 MiB), both files small.
class MaskRowsMemory : public TempFolderTest {
protected:
    MaskRowsMemory() : TempFolderTest("velstra2-maskrows") {}
};

TEST_F(MaskRowsMemory, LargePicturesAreReadInFlatMemory) {
    Bytes codes;
    for (int y = 0; y < 16384; ++y) codes.insert(codes.end(), {40, static_cast<std::uint8_t>(y % 2), 0, 0});
    const Bytes rle = rleBmp(16384, 16384, 8, codes, {{1, 2, 3}, {4, 5, 6}});
    PngParts png;
    png.ihdr = pngIhdr(10000, 10000, 1, 0);
    png.compressed = zlibCompress(pngRawRows(std::vector<std::vector<std::uint8_t>>(10000, std::vector<std::uint8_t>(1250, 0xFF))));
    const long before = maxRssKb();
    for (const auto& [name, file] : {std::pair{"rle.bmp", rle}, std::pair{"plain.png", pngFile(png)}}) {
        SCOPED_TRACE(name);
        const fs::path path = dir / name;
        ASSERT_TRUE(writeBytes(path, file));
        const std::unique_ptr<MaskRowReader> rows = openMaskRows(path.string());
        Bytes row(static_cast<std::size_t>(rows->width()) * kBytesPerPixel);
        std::uint64_t sum = 0;
        for (std::int64_t y = 0; y < rows->height(); ++y) {
            rows->readRow(row.data());
            sum += row[0] + row[row.size() - 1];
        }
        rows->finish();
        EXPECT_EQ(sum, std::string(name) == "rle.bmp" ? 16384u / 2 * (1 + 0 + 4 + 0) : 10000u * 2 * 255);
    }
    EXPECT_LT(maxRssKb() - before, 48 * 1024) << "peak memory grew by " << (maxRssKb() - before) / 1024 << " MiB";
}

// Through the file: a row's refusal names the file as readMaskFile does.
TEST_F(MaskRowsMemory, ARowsRefusalNamesTheFile) {
    const Bytes codes = {4, 0, 0, 0, 4, 0, 0, 0, 4};
    const fs::path path = dir / "cut.bmp";
    ASSERT_TRUE(writeBytes(path, rleBmp(4, -3, 8, codes, {{9, 9, 9}})));
    const std::unique_ptr<MaskRowReader> rows = openMaskRows(path.string());
    Bytes row(4 * kBytesPerPixel);
    rows->readRow(row.data());
    rows->readRow(row.data());
    try {
        rows->readRow(row.data());
        ADD_FAILURE() << "the third row was read";
    } catch (const MaskFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read mask \"" + path.string() + "\": the file ends before its pixels do (2 of 3 rows are there).");
    }
}
