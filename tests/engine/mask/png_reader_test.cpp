/*
 * Builds PNG bytes in memory, or takes files from a corpus on disk, decodes them and compares the
 * result with pixels or refusal words known beforehand. Helpers carry all decoding: decode() goes
 * through decodeMask, decodeFile() feeds it a file, and refusal() turns a thrown PngError into its
 * text. The hand-made pictures fix the rule from stored samples to RGB, and damaged ones fix the
 * exact wording of each error. The corpus tests then compare files with one another and skip where
 * the corpus is absent.
 */
#include "engine/mask/png_reader.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "engine/mask/mask_file.h"
#include "png_writer.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

fs::path pngCorpus() { return VELSTRA2_PNGSUITE_DIR; }
// Looks for the "basic" folder, not just the root, so an empty directory at that path also counts
// as absent and the tests skip instead of failing.
bool pngCorpusPresent() { return fs::is_directory(pngCorpus() / "basic"); }
std::string pngCorpusMissing() {
    return "PNG corpus not found at " + pngCorpus().string() +
           " (it lies beside the checkout as shared/pngsuite; configure with -DVELSTRA2_PNGSUITE_DIR=...)";
}

// Copies out width * height * 3 bytes, so that two pictures compare as plain vectors. The shape is
// lost here: a test that cares about it compares the width as well.
std::vector<std::uint8_t> pixels(const MaskRaster& r) {
    return {r.data(), r.data() + r.width() * r.height() * 3};
}

// Enters by decodeMask, which is given no hint that the bytes are PNG. Exceptions pass through to
// the caller.
MaskRaster decode(const std::vector<std::uint8_t>& bytes) {
    MemorySource source(bytes.data(), bytes.size());
    return decodeMask(source);
}

MaskRaster decodeFile(const fs::path& path) {
    const std::string bytes = readBytes(path);
    return decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The reason the PNG reader gives, or "" when it reads the bytes.
std::string refusal(const std::vector<std::uint8_t>& bytes) {
    // Only PngError becomes text. Any other exception escapes and fails the test, so an error of
    // the wrong type cannot pass for a refusal.
    try {
        decode(bytes);
    } catch (const PngError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// The pixel rule, one form at a time, on pictures whose every pixel is
// known: two rows, top row first.
TEST(PngPixels, EachFormGivesItsBytesByTheRule) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> rgb;
    };
    // Two entries: index 0 is (10, 20, 30) and index 1 is (200, 100, 0). Index 2 and above
    // therefore lie past the palette and must come out black.
    const std::vector<std::uint8_t> palette = {10, 20, 30, 200, 100, 0};
    // Samples under 8 bits are packed from the high end of the byte, and each row starts on a new
    // byte: 0b10100000 at width 3 is 1, 0, 1 with five unused bits. 4-bit 0x90 is 9 and 0, giving
    // 9 * 17 = 153 and 0. 16-bit samples are cut, not rounded: 0xABFF gives 0xAB, where rounding
    // would give 0xAC.
    const std::vector<Case> cases = {
        {"grey 1-bit: 1 is 255", pngOf(3, {{0b10100000}, {0b01000000}}, 1, 0),
         {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
        {"grey 2-bit: v * 85", pngOf(2, {{0b00011000}, {0b11000000}}, 2, 0),
         {0, 0, 0, 85, 85, 85, 255, 255, 255, 0, 0, 0}},
        {"grey 4-bit: v * 17", pngOf(2, {{0x0F}, {0x90}}, 4, 0),
         {0, 0, 0, 255, 255, 255, 153, 153, 153, 0, 0, 0}},
        {"grey 8-bit", pngOf(2, {{7, 250}, {128, 0}}, 8, 0),
         {7, 7, 7, 250, 250, 250, 128, 128, 128, 0, 0, 0}},
        {"grey 16-bit: the top 8 bits", pngOf(2, {be16Row({0xABFF, 0x00FF}), be16Row({0xFFFF, 0x0100})}, 16, 0),
         {0xAB, 0xAB, 0xAB, 0, 0, 0, 255, 255, 255, 1, 1, 1}},
        {"RGB 8-bit", pngOf(1, {{1, 2, 3}, {4, 5, 6}}, 8, 2), {1, 2, 3, 4, 5, 6}},
        {"RGB 16-bit", pngOf(1, {be16Row({0x1234, 0xFF00, 0x00FF}), be16Row({0x8080, 1, 0xFEFF})}, 16, 2),
         {0x12, 0xFF, 0x00, 0x80, 0, 0xFE}},
        {"grey+alpha 8-bit: alpha ignored", pngOf(1, {{90, 0}, {91, 255}}, 8, 4), {90, 90, 90, 91, 91, 91}},
        {"grey+alpha 16-bit", pngOf(1, {be16Row({0x5A00, 0}), be16Row({0xC3FF, 0xFFFF})}, 16, 4),
         {0x5A, 0x5A, 0x5A, 0xC3, 0xC3, 0xC3}},
        {"RGBA 8-bit: a transparent pixel counts by its colour", pngOf(1, {{9, 8, 7, 0}, {1, 2, 3, 128}}, 8, 6),
         {9, 8, 7, 1, 2, 3}},
        {"RGBA 16-bit", pngOf(1, {be16Row({0x0102, 0x0304, 0x0506, 0}), be16Row({0xFFFF, 0, 0x7FFF, 0xFFFF})}, 16, 6),
         {1, 3, 5, 255, 0, 0x7F}},
        {"palette 8-bit; an index past the palette is black", pngOf(2, {{1, 0}, {2, 255}}, 8, 3, palette),
         {200, 100, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0}},
        {"palette 1-bit", pngOf(2, {{0b01000000}, {0b10000000}}, 1, 3, palette),
         {10, 20, 30, 200, 100, 0, 200, 100, 0, 10, 20, 30}},
        {"palette 2-bit", pngOf(2, {{0b01100000}, {0b00010000}}, 2, 3, palette),
         {200, 100, 0, 0, 0, 0, 10, 20, 30, 200, 100, 0}},
        {"palette 4-bit", pngOf(2, {{0x10}, {0x0F}}, 4, 3, palette),
         {200, 100, 0, 10, 20, 30, 10, 20, 30, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MaskRaster r;
        // Ends the whole test on a throw, since r would then hold no decoded picture for the
        // comparisons below.
        ASSERT_NO_THROW(r = decode(c.file));
        EXPECT_EQ(r.width() * r.height() * 3, static_cast<std::int64_t>(c.rgb.size()));
        EXPECT_EQ(pixels(r), c.rgb);
    }
}

// Every row filter, IDAT split into many chunks, ancillary chunks (tRNS,
// gAMA, sRGB, text) and a file without IEND: the same pixels.
TEST(PngPixels, FiltersChunkSplitsAndAncillaryChunksChangeNothing) {
    // Five RGB pixels make 15 bytes a row. Six rows let y % 5 reach each filter type from 0 to 4,
    // with type 0 used again on the last row.
    const std::uint32_t w = 5;
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < 6; ++y) {
        rows.emplace_back();
        // The values wrap at 256, for example x = 14, y = 5 gives 518 + 505 = 1023, stored as 255.
        // The jumps between neighbours make the filters work with differences that wrap too.
        for (std::uint32_t x = 0; x < w * 3; ++x) rows.back().push_back(static_cast<std::uint8_t>(x * 37 + y * 101));
    }
    const MaskRaster plain = decode(pngOf(w, rows, 8, 2));
    // The same picture with each row under one of the five filters: the
    // filtered bytes are made here from the rule of each filter.
    std::vector<std::uint8_t> raw;
    // Filters look back one whole pixel, not one byte: with 8-bit RGB the byte to the left is
    // three back, in the same colour channel.
    const std::size_t bpp = 3;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::uint8_t filter = static_cast<std::uint8_t>(y % 5);
        raw.push_back(filter);
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            // The left, upper and upper-left neighbours, taken from the unfiltered rows because a
            // decoder predicts from bytes it has already restored. Neighbours outside the picture
            // count as 0, as PNG requires.
            const int a = x >= bpp ? rows[y][x - bpp] : 0;
            const int b = y > 0 ? rows[y - 1][x] : 0;
            const int c = x >= bpp && y > 0 ? rows[y - 1][x - bpp] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Ties go to a, then b, then c; PNG fixes this order, and another would predict
            // differently from the decoder. At y = 4, x = 3: a = 148, b = 158, c = 47, so p = 259
            // and the distances are 111, 101 and 212, which picks b.
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            // Indexed by filter type. The average is taken in int, so a sum above 255 keeps its
            // carry before it is halved.
            const int predict[] = {0, a, b, (a + b) / 2, paeth};
            // The difference is kept modulo 256, and the decoder's addition wraps back. In the
            // Paeth example the byte is 3, so 3 - 158 = -155 is stored as 101, and 158 + 101 = 259
            // gives 3 again.
            raw.push_back(static_cast<std::uint8_t>(rows[y][x] - predict[filter]));
        }
    }
    PngParts parts;
    parts.ihdr = pngIhdr(w, static_cast<std::uint32_t>(rows.size()), 8, 2);
    parts.compressed = zlibCompress(raw);
    // The zlib stream runs on across the chunk borders, so the decoder has to carry its inflate
    // state from one IDAT to the next.
    parts.idatChunks = 7;
    EXPECT_EQ(pixels(decode(pngFile(parts))), pixels(plain)) << "filters, seven IDAT chunks";

    for (const char* type : {"tRNS", "gAMA", "sRGB", "tEXt", "iCCP"}) {
        SCOPED_TRACE(type);
        // A fresh copy for each type, so that one extra chunk is tried at a time and parts stays
        // as it was for the check without IEND.
        PngParts withChunk = parts;
        withChunk.beforeData = pngChunk(type, {0, 0, 0x80, 0, 0, 0});  // whatever its data: ignored
        EXPECT_EQ(pixels(decode(pngFile(withChunk))), pixels(plain));
    }
    parts.iend = false;
    EXPECT_EQ(pixels(decode(pngFile(parts))), pixels(plain)) << "no IEND after whole image data";
}

// Damaged and hostile files: refused with the reason.
TEST(PngRefusals, DamagedFilesAreRefusedWithTheReason) {
    const std::vector<std::uint8_t> palette = {1, 2, 3};
    const std::vector<std::vector<std::uint8_t>> rows = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const std::vector<std::uint8_t> good = pngOf(4, rows, 8, 0);
    // Puts a chosen header, with a matching CRC, before image data made for 4 x 3 grey bytes. The
    // expected reason is then about the header field itself, not about a checksum.
    auto withIhdr = [&](std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace = 0) {
        PngParts p;
        p.ihdr = pngIhdr(w, h, depth, colour, interlace);
        p.compressed = zlibCompress(pngRawRows(rows));
        return pngFile(p);
    };
    // Works on its own copy and leaves the chunk CRCs as they were, so good can be reused for each
    // case.
    auto patched = [](std::vector<std::uint8_t> file, std::size_t at, std::uint8_t value) {
        file[at] = value;
        return file;
    };
    auto cut = [](std::vector<std::uint8_t> file, std::size_t size) {
        file.resize(size);
        return file;
    };
    PngParts badFilter;
    badFilter.ihdr = pngIhdr(4, 3, 8, 0);
    // Filter type 5 is the first beyond PNG's 0 to 4. It stands on the first row, hence 0 rows
    // read.
    badFilter.compressed = zlibCompress(pngRawRows(rows, 5));
    PngParts noPalette;
    noPalette.ihdr = pngIhdr(4, 3, 8, 3);
    noPalette.compressed = zlibCompress(pngRawRows(rows));
    PngParts shortData;  // a whole zlib stream of two rows for three
    shortData.ihdr = pngIhdr(4, 3, 8, 0);
    shortData.compressed = zlibCompress(pngRawRows({rows[0], rows[1]}));
    // Starts from shortData for its header only; the stream is replaced by a whole one, which
    // leaves the added chunk as the sole oddity. The capital first letter of its type is what
    // marks a PNG chunk as critical.
    PngParts unknownCritical = shortData;
    unknownCritical.compressed = zlibCompress(pngRawRows(rows));
    unknownCritical.beforeData = pngChunk("CRIT", {1});
    // The signature (8), IHDR (25), then IDAT: its length, type and data.
    const std::size_t idatData = 8 + 25 + 8;

    // Offsets count from the fixed layout. Size 20 ends inside the IHDR data and 40 inside the
    // IDAT's length and type. Byte 8 + 8 + 13 = 29 is the first of the IHDR's CRC. IEND takes the
    // last 12 bytes, so size - 13 is the last byte of the IDAT's CRC, and flipping one bit there
    // is sure to change it.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {cut(good, 20), "the file ends inside its PNG header"},
        {cut(good, 40), "the file ends before its pixels do (0 of 3 rows were read)"},
        {cut(good, good.size() - 12 - 12), "the file ends before its pixels do (0 of 3 rows were read)"},
        {patched(good, 8 + 8 + 13, 0), "the PNG header chunk (IHDR) is damaged: its CRC checksum does not match"},
        {patched(good, good.size() - 13, good[good.size() - 13] ^ 1),
         "a critical chunk (PLTE, IDAT) is damaged: its CRC checksum does not match"},
        {withIhdr(0, 3, 8, 0), "the PNG header gives a width of 0 pixels"},
        {withIhdr(4, 0, 8, 0), "the PNG header gives a height of 0 pixels"},
        {withIhdr(4, 0x80000000u, 8, 0), "the PNG header gives a height of 2147483648 pixels"},
        {withIhdr(4, 3, 3, 0), "the PNG header gives a bit depth of 3, which grey pictures do not have"},
        {withIhdr(4, 3, 4, 2), "the PNG header gives a bit depth of 4, which RGB pictures do not have"},
        {withIhdr(4, 3, 16, 3), "the PNG header gives a bit depth of 16, which palette pictures do not have"},
        {withIhdr(4, 3, 8, 5), "the PNG header gives colour type 5, which is not one of PNG's"},
        {withIhdr(4, 3, 8, 0, 2), "the PNG header gives interlace method 2, which is not one of PNG's"},
        {pngFile(noPalette), "the picture has a palette but no palette chunk (PLTE)"},
        {pngFile(badFilter), "a row has an unknown filter type (0 of 3 rows were read)"},
        {pngFile(shortData), "the image data ends before the last row (1 of 3 rows were read)"},
        {pngFile(unknownCritical), "the file has a critical chunk this program does not know"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(refusal(bytes), reason);
    }
    // A filter method and a compression method PNG does not have (the
    // header is rewritten with its CRC).
    for (const auto& [at, name] : {std::pair{26, "compression"}, std::pair{27, "filter"}}) {
        std::vector<std::uint8_t> ihdr = pngIhdr(4, 3, 8, 0);
        // Drops the length and type (8 bytes) in front and the CRC (4) behind, leaving the 13
        // bytes of header data.
        std::vector<std::uint8_t> data(ihdr.begin() + 8, ihdr.end() - 4);
        // The numbers in the loop are file offsets; the signature and the chunk's length and type
        // take 16 bytes, so 26 and 27 become data[10] and data[11].
        data[static_cast<std::size_t>(at) - 16] = 1;
        PngParts p;
        p.ihdr = pngChunk("IHDR", data);
        p.compressed = zlibCompress(pngRawRows(rows));
        EXPECT_EQ(refusal(pngFile(p)), std::string("the PNG header gives ") + name + " method 1, which is not one of PNG's");
    }
    // Compressed data that is not a zlib stream.
    EXPECT_EQ(refusal(patched(good, idatData, 0xFF)), "the compressed image data is damaged");
    // Indices past the palette read as black, never as what lies past it.
    EXPECT_EQ(pixels(decode(pngOf(2, {{0, 1}}, 8, 3, palette))), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0}));
}

// libpng's crashers: each refused with its reason.
TEST(PngCorpus, CrashersAreRefusedWithTheirReasons) {
    if (!pngCorpusPresent()) GTEST_SKIP() << pngCorpusMissing();
    // Only files with a reason of their own are listed; a name not found here is held to the
    // common reason in the loop below.
    const std::pair<const char*, const char*> expected[] = {
        {"bad_iCCP.png", "the PNG header chunk (IHDR) is damaged: its CRC checksum does not match"},
        {"badadler.png", "the compressed image data is damaged"},
        {"badcrc.png", "a critical chunk (PLTE, IDAT) is damaged: its CRC checksum does not match"},
        // libspng takes an empty eXIf chunk for one beyond its limits.
        {"empty_ancillary_chunks.png", "an ancillary chunk is empty or larger than this computer's memory allows"},
        {"huge_IDAT.png", "the file ends before its pixels do (0 of 2 rows were read)"},
        
    };
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(pngCorpus() / "crashers")) {
        ++files;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = readBytes(entry.path());
        const std::string reason = refusal(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const auto row = std::find_if(std::begin(expected), std::end(expected),
                                      [&](const auto& e) { return name == e.first; });
        // The huge_*_chunk files: a 1 GiB ancillary chunk in a 57-byte file.
        EXPECT_EQ(reason, row != std::end(expected) ? row->second : "the file ends before its pixels do (0 of 1 rows were read)");
    }
    // Guards against an empty or partial folder, which the loop alone would pass without comparing
    // anything.
    EXPECT_EQ(files, 23u);
}

namespace {

// The files of a corpus folder, by name.
std::vector<std::string> pngFiles(const char* folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pngCorpus() / folder))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes failures appear in the same order on each run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Interlaced files give the pixels of their plain twins; the variants with
// tRNS, gAMA or sRGB those of the plain variant (ancillary chunks ignored),
// except that a palette made for gamma 1.8 or linear light has colours of
// its own: those are held to their variant without tRNS.
TEST(PngCorpus, InterlacedAndAncillaryVariantsReadAsTheirPlainTwins) {
    if (!pngCorpusPresent()) GTEST_SKIP() << pngCorpusMissing();
    int twins = 0;
    for (const char* folder : {"basic", "interlaced"})
        for (const std::string& name : pngFiles(folder)) {
            // A leading "i" marks an interlaced file; the rest of the name is its plain twin,
            // looked up in "basic" whichever folder the interlaced one is in.
            if (name[0] != 'i') continue;
            SCOPED_TRACE(name);
            const MaskRaster interlaced = decodeFile(pngCorpus() / folder / name);
            const MaskRaster plain = decodeFile(pngCorpus() / "basic" / name.substr(1));
            // Equal pixel bytes alone would let a 2 x 3 picture match a 3 x 2 one; with equal
            // widths the heights must agree too.
            EXPECT_EQ(interlaced.width(), plain.width());
            EXPECT_EQ(pixels(interlaced), pixels(plain));
            ++twins;
        }
    EXPECT_EQ(twins, 30);
    int variants = 0;
    for (const std::string& name : pngFiles("variants")) {
        std::string base = name;
        // rfind with position 0 can match only at the start, so this asks whether the name begins
        // with "palette-".
        const bool ownPalette = name.rfind("palette-", 0) == 0 &&
                                (name.find("-1.8") != std::string::npos || name.find("-linear") != std::string::npos);
        for (const char* suffix : {"-tRNS", "-1.8", "-linear", "-sRGB"}) {
            // Keeps the gamma part of such a name: palette-1-1.8-tRNS.png is compared with
            // palette-1-1.8.png, whereas gray-1-1.8-tRNS.png loses both suffixes and is compared
            // with gray-1.png.
            if (ownPalette && std::string(suffix) != "-tRNS") continue;
            const auto at = base.find(suffix);
            if (at != std::string::npos) base.erase(at, std::string(suffix).size());
        }
        // A file that is its own base has nothing to be compared with and is left out of the
        // count.
        if (base == name) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(pixels(decodeFile(pngCorpus() / "variants" / name)),
                  pixels(decodeFile(pngCorpus() / "variants" / base)));
        ++variants;
    }
    // Of 104 files, 15 carry no suffix and 8 are gamma or linear palettes without tRNS; these are
    // their own base, which leaves 81 comparisons.
    EXPECT_EQ(variants, 104 - 15 - 8);
}
