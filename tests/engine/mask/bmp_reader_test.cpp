// The BMP reader on small pictures made here, each showing one rule: header
// kinds, depths, palettes, bit fields and their scaling, run lengths.
#include "engine/mask/bmp_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace velstra2;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

void put(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A BMP file as the fields say, whether or not they make sense.
struct Bmp {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint32_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0;
    std::vector<std::uint32_t> masks = {};  // after a 40-byte header, else inside the header
    std::vector<Rgb> palette = {};
    std::uint32_t gap = 0;  // unused bytes before the pixels
    Bytes pixels = {};      // as stored

    Bytes bytes() const {
        const std::uint32_t entry = headerSize == 12 ? 3 : 4;
        const std::uint32_t maskBytes = headerSize == 40 ? 4 * static_cast<std::uint32_t>(masks.size()) : 0;
        const std::uint32_t offset = 14 + headerSize + maskBytes + entry * palette.size() + gap;
        Bytes b = {'B', 'M'};
        put(b, offset + static_cast<std::uint32_t>(pixels.size()), 4);
        put(b, 0, 4);
        put(b, offset, 4);
        put(b, headerSize, 4);
        if (headerSize == 12) {
            put(b, width, 2);
            put(b, height, 2);
            put(b, 1, 2);
            put(b, bits, 2);
        } else {
            put(b, width, 4);
            put(b, height, 4);
            put(b, 1, 2);
            put(b, bits, 2);
            if (headerSize >= 40) {
                put(b, compression, 4);
                put(b, static_cast<std::uint32_t>(pixels.size()), 4);
                put(b, 2835, 4);
                put(b, 2835, 4);
                put(b, colours, 4);
                put(b, 0, 4);
            }
            if (headerSize > 40)
                for (std::uint32_t m : masks) put(b, m, 4);
            b.resize(14 + headerSize, 0);
            if (headerSize == 40)
                for (std::uint32_t m : masks) put(b, m, 4);
        }
        for (const Rgb& c : palette) {
            b.insert(b.end(), {c[2], c[1], c[0]});
            if (entry == 4) b.push_back(0);
        }
        b.resize(b.size() + gap, 0xEE);
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

struct Decoded {
    std::string error;
    std::int64_t width = 0, height = 0;
    std::vector<Rgb> rgb;  // top row first
};

Decoded decode(const Bytes& file) {
    Decoded d;
    try {
        MemorySource source(file.data(), file.size());
        const MaskRaster r = decodeBmp(source);
        d.width = r.width();
        d.height = r.height();
        for (std::int64_t i = 0; i < r.width() * r.height(); ++i)
            d.rgb.push_back({r.data()[3 * i], r.data()[3 * i + 1], r.data()[3 * i + 2]});
    } catch (const BmpError& e) {
        d.error = e.what();
    }
    return d;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{200, 10, 20};
constexpr Rgb kGreen{30, 220, 40};
constexpr Rgb kBlue{50, 60, 230};

struct Case {
    const char* name;
    Bmp bmp;
    std::int64_t width, height;
    std::vector<Rgb> expected;
};

void expectPictures(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bmp.bytes());
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.rgb, c.expected);
    }
}

// 2 x 2, bottom-up, 24 bits: the same picture in every header kind.
Bmp picture2x2(std::uint32_t headerSize) {
    Bmp b;
    b.headerSize = headerSize;
    b.width = 2;
    b.height = 2;
    // Bottom row (blue, white), then the top row (red, green); B, G, R.
    b.pixels = {230, 60, 50, 255, 255, 255, 0, 0, 20, 10, 200, 40, 220, 30, 0, 0};
    return b;
}

}  // namespace

TEST(BmpReader, EveryHeaderKindReadsTheSamePicture) {
    for (std::uint32_t size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(size);
        const Decoded d = decode(picture2x2(size).bytes());
        ASSERT_EQ(d.error, "");
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.rgb, (std::vector<Rgb>{kRed, kGreen, kBlue, kWhite}));
    }
    Bmp topDown = picture2x2(40);
    topDown.height = -2;
    expectPictures({{"top-down", topDown, 2, 2, {kBlue, kWhite, kRed, kGreen}}});
}

TEST(BmpReader, PalettesAtEveryDepth) {
    const std::vector<Rgb> four = {kRed, kGreen, kBlue, kWhite};
    Bmp b1{.width = 3, .height = 1, .bits = 1, .palette = {kBlack, kWhite}, .pixels = {0b10100000, 0, 0, 0}};
    Bmp b2{.width = 5, .height = 1, .bits = 2, .palette = four, .pixels = {0b00011011, 0b01000000, 0, 0}};
    Bmp b4{.width = 3, .height = 1, .bits = 4, .palette = four, .pixels = {0x32, 0x10, 0, 0}};
    Bmp b8{.width = 2, .height = 2, .bits = 8, .palette = four, .pixels = {3, 2, 0, 0, 0, 1, 0, 0}};
    // An OS/2 core header: 3-byte palette entries.
    Bmp os2{.headerSize = 12, .width = 2, .height = 1, .bits = 8, .palette = four, .pixels = {2, 1, 0, 0}};
    // A gap between palette and pixels: the header's offset is where they start.
    Bmp gap = b8;
    gap.gap = 7;
    expectPictures({
        {"1 bit", b1, 3, 1, {kWhite, kBlack, kWhite}},
        {"2 bits", b2, 5, 1, {kRed, kGreen, kBlue, kWhite, kGreen}},
        {"4 bits", b4, 3, 1, {kWhite, kBlue, kGreen}},
        {"8 bits", b8, 2, 2, {kRed, kGreen, kWhite, kBlue}},
        {"OS/2 core", os2, 2, 1, {kBlue, kGreen}},
        {"gap after the palette", gap, 2, 2, {kRed, kGreen, kWhite, kBlue}},
    });
}

// Indices past the palette, and entries a short palette lacks, are black;
// nothing past the stored entries is read as a colour.
TEST(BmpReader, IndicesPastThePaletteAreBlack) {
    Bmp past{.width = 4, .height = 1, .bits = 8, .colours = 2, .palette = {kRed, kGreen}, .pixels = {0, 1, 2, 255}};
    // The header claims 4 colours, but the pixels start after 2.
    Bmp shortPalette = past;
    shortPalette.colours = 4;
    Bmp os2Short{.headerSize = 12, .width = 4, .height = 1, .bits = 8, .palette = {kRed, kGreen},
                 .pixels = {0, 1, 2, 255}};
    expectPictures({
        {"past the palette", past, 4, 1, {kRed, kGreen, kBlack, kBlack}},
        {"short palette", shortPalette, 4, 1, {kRed, kGreen, kBlack, kBlack}},
        {"OS/2 short palette", os2Short, 4, 1, {kRed, kGreen, kBlack, kBlack}},
    });
}

TEST(BmpReader, ChannelsScaleSoThatFullScaleIs255) {
    // Repeating a narrow field's bits: 0 -> 0, full scale -> 255.
    EXPECT_EQ(scaleChannel(0, 5), 0);
    EXPECT_EQ(scaleChannel(31, 5), 255);
    EXPECT_EQ(scaleChannel(16, 5), 132);
    EXPECT_EQ(scaleChannel(63, 6), 255);
    EXPECT_EQ(scaleChannel(32, 6), 130);
    EXPECT_EQ(scaleChannel(1, 1), 255);
    EXPECT_EQ(scaleChannel(5, 3), 182);  // 101 101 10
    EXPECT_EQ(scaleChannel(1023, 10), 255);
    EXPECT_EQ(scaleChannel(512, 10), 128);
    for (int bits = 1; bits <= 32; ++bits) {
        SCOPED_TRACE(bits);
        const std::uint32_t full = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        EXPECT_EQ(scaleChannel(full, bits), 255);
        EXPECT_EQ(scaleChannel(0, bits), 0);
    }

    // 16 bits by default: 5-5-5, white is 255.
    Bmp rgb555{.width = 2, .height = 1, .bits = 16, .pixels = {0xFF, 0x7F, 0x1F, 0x00}};
    // Bit fields: 4-4-4 in 16 bits, 1-bit and 10-bit fields in 32 bits.
    Bmp rgb444{.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0x0F00, 0x00F0, 0x000F},
               .pixels = {0xFF, 0x0F, 0x80, 0x00}};
    Bmp odd32{.width = 2, .height = 1, .bits = 32, .compression = 3, .masks = {0x80000000, 0x3FF, 0x0FF000},
              .pixels = {0xFF, 0xF3, 0xFF, 0x80, 0x00, 0x02, 0x00, 0x00}};
    // Masks inside a 56-byte header, an alpha field beside them ignored.
    Bmp inHeader{.headerSize = 56, .width = 1, .height = 1, .bits = 16, .compression = 3,
                 .masks = {0xF000, 0x0F00, 0x00F0, 0x000F}, .pixels = {0x0F, 0xF0, 0, 0}};
    // A channel without a mask is 0.
    Bmp noBlue{.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0xFF00, 0x00FF, 0},
               .pixels = {0x40, 0xFF, 0, 0}};
    expectPictures({
        {"5-5-5", rgb555, 2, 1, {kWhite, {0, 0, 255}}},
        {"4-4-4", rgb444, 2, 1, {kWhite, {0, 136, 0}}},
        {"1-10-8 in 32 bits", odd32, 2, 1, {kWhite, {0, 128, 0}}},
        {"56-byte header", inHeader, 1, 1, {{255, 0, 0}}},
        {"no blue mask", noBlue, 1, 1, {{255, 0x40, 0}}},
    });
}

// Run lengths: a run, an absolute run with its padding, end of line, delta,
// end of picture; runs past the line end are clipped; pixels the stream
// never sets are 0 (not palette entry 0).
TEST(BmpReader, RunLengthEncodedPictures) {
    const std::vector<Rgb> palette = {kRed, kGreen, kBlue, kWhite};
    Bmp rle8{.width = 4, .height = 3, .bits = 8, .compression = 1, .palette = palette,
             .pixels = {
                 3, 1, 0, 0,              // bottom row: 3 green, end of line
                 0, 3, 2, 3, 0, 0,        // absolute run blue white red (padded), then
                 9, 1,                    // a run past the line end, clipped
                 0, 0,                    // end of line
                 0, 2, 2, 0,              // delta 2 right: the top row's first two stay unset
                 1, 3, 0, 1,              // a white, end of picture
                 7, 7,                    // never read
             }};
    Bmp rle4{.width = 5, .height = 2, .bits = 4, .compression = 2, .palette = palette,
             .pixels = {
                 5, 0x12,              // bottom row: green blue green blue green
                 0, 0,                 //
                 0, 3, 0x30, 0x20,     // absolute run white red blue (2 bytes, word padded)
                 0, 1,                 // end of picture: the last two stay unset
             }};
    Bmp topDown = rle8;
    topDown.height = -3;
    // A delta past the last row ends the picture.
    Bmp deltaOut{.width = 2, .height = 2, .bits = 8, .compression = 1, .palette = palette,
                 .pixels = {2, 3, 0, 2, 0, 9, 1, 0}};
    expectPictures({
        {"RLE8", rle8, 4, 3, {kBlack, kBlack, kWhite, kBlack, kBlue, kWhite, kRed, kGreen, kGreen, kGreen, kGreen, kBlack}},
        {"RLE4", rle4, 5, 2, {kWhite, kRed, kBlue, kBlack, kBlack, kGreen, kBlue, kGreen, kBlue, kGreen}},
        {"RLE8 top-down", topDown, 4, 3, {kGreen, kGreen, kGreen, kBlack, kBlue, kWhite, kRed, kGreen, kBlack, kBlack, kWhite, kBlack}},
        {"delta past the last row", deltaOut, 2, 2, {kBlack, kBlack, kWhite, kWhite}},
    });
}

TEST(BmpReader, HeadersThatMakeNoPictureAreRefusedWithTheReason) {
    Bmp bits12 = picture2x2(40);
    bits12.bits = 12;
    Bmp rle8With4 = picture2x2(40);
    rle8With4.bits = 4;
    rle8With4.compression = 1;
    Bmp fields24 = picture2x2(40);
    fields24.compression = 3;
    fields24.masks = {0xFF0000, 0xFF00, 0xFF};
    Bmp gappy{.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0xF0F0, 0x0F00, 0x000F}, .pixels = {0, 0, 0, 0}};
    Bmp tooWide{.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = {0x1F0000, 0x07E0, 0x001F}, .pixels = {0, 0, 0, 0}};
    Bmp noRows = picture2x2(40);
    noRows.height = 0;
    Bmp cmyk = picture2x2(40);
    cmyk.compression = 11;
    Bmp intoHeader = picture2x2(40);
    Bytes intoHeaderBytes = intoHeader.bytes();
    intoHeaderBytes[10] = 20;
    Bmp cutRow = picture2x2(40);
    cutRow.pixels.resize(10);
    Bmp cutRle{.width = 4, .height = 2, .bits = 8, .compression = 1, .palette = {kRed}, .pixels = {4, 0, 0, 0, 2}};
    const std::pair<Bytes, std::string> cases[] = {
        {bits12.bytes(), "the header gives 12 bits per pixel, which this program does not read"},
        {rle8With4.bytes(), "RLE8 compression does not go with 4-bit pixels"},
        {fields24.bytes(), "bit-field compression does not go with 24-bit pixels"},
        {gappy.bytes(), "the bit field mask 0x0000F0F0 is not one run of bits"},
        {tooWide.bytes(), "the bit field mask 0x001F0000 does not fit in 16-bit pixels"},
        {noRows.bytes(), "the header gives a height of 0 pixels"},
        {cmyk.bytes(), "the compression method 11 is not one this program reads"},
        {intoHeaderBytes, "the pixel data offset 20 points into the header"},
        {cutRow.bytes(), "the file is too short for a 2 x 2 picture (64 bytes)"},
        {cutRle.bytes(), "the file ends before its pixels do (1 of 2 rows are there)"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(decode(bytes).error, reason);
    }
}
