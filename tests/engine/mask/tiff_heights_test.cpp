/*
 * Checks the TIFF height reader against files built in memory. A TiffForm describes a file, tiffOf
 * has libtiff encode it, and readTiff turns the bytes back into heights, facts about the file and
 * an error text, which is empty when the reading succeeded. Most tests walk a table of cases and
 * compare those results with values worked out beforehand, refusals by their wording. Extra tags
 * reach a file through functions that tiffOf calls on the open TIFF, after the basic tags and
 * before the samples. The expected numbers depend on the layout tiffOf gives: samples row by row
 * from the top, zeros where a case gives none.
 */
#include "engine/mask/tiff_heights.h"

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heights_read.h"
#include "tiff_writer.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

ReadHeights readTiff(const std::vector<std::uint8_t>& bytes) { return readHeights(bytes, openTiffHeights); }

// Whether the heights are these, NaN for NaN.
::testing::AssertionResult sameHeights(const std::vector<double>& got, const std::vector<double>& want) {
    // Sizes are compared first, since the loop below uses one index for both vectors.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " heights, not " << want.size();
    // A NaN equals nothing, itself included, so where one is wanted isnan decides. Where a number
    // is wanted, a NaN read instead still fails, as it is unequal to it. Negative and positive
    // zero compare equal here; a test that cares for the sign has to look at it itself.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::isnan(want[i]) ? !std::isnan(got[i]) : got[i] != want[i])
            return ::testing::AssertionFailure() << "height " << i << " is " << got[i] << ", not " << want[i];
    return ::testing::AssertionSuccess();
}

// width x height samples no two alike, as `form` holds them exactly.
std::vector<double> samplesFor(const TiffForm& form) {
    std::vector<double> s;
    // The values are rounded or cast to the sample type before they are kept as doubles, so
    // reading them back can be held to exact equality. The integer ones wrap round modulo 65536:
    // signed sample 198 is -32768 + 65538 = 32770, which becomes -32766. As 331 is odd, no value
    // comes twice within 65536 samples, and a sample read from the wrong place therefore shows.
    for (std::uint32_t i = 0; i < form.width * form.height; ++i) {
        if (form.format == SAMPLEFORMAT_IEEEFP)
            s.push_back(static_cast<float>(-1234.5678 + i * 37.0625 + i * i * 1e-3));
        else if (form.format == SAMPLEFORMAT_INT)
            s.push_back(static_cast<std::int16_t>(-32768 + i * 331));
        else
            s.push_back(static_cast<std::uint16_t>(65535 - i * 331));
    }
    return s;
}

// The GeoKey directory of these keys (id, value), each a short of its own.
std::function<void(TIFF*)> geoKeys(std::vector<std::pair<std::uint16_t, std::uint16_t>> keys,
                                   std::function<void(TIFF*)> more = {}) {
    // The keys and the further function are captured by value, because the result is kept in a
    // TiffForm and called only later, inside tiffOf.
    return [keys, more](TIFF* tif) {
        // The directory opens with four shorts: its version, two revision numbers and the count of
        // keys. The count must agree with the entries appended below.
        std::vector<std::uint16_t> d = {1, 1, 0, static_cast<std::uint16_t>(keys.size())};
        // In an entry, the 0 says that the value stands in the entry itself rather than in another
        // tag, and the 1 that there is one value. The single key {1025, 3} thus gives 1, 1, 0, 1,
        // 1025, 0, 1, 3.
        for (auto [id, value] : keys) d.insert(d.end(), {id, 0, 1, value});
        // tiffOf registers this tag as one whose count is passed along, so the count goes before
        // the data. It counts shorts, not keys: 4 for the header and 4 more for each key.
        TIFFSetField(tif, kTestGeoKeysTag, static_cast<std::uint16_t>(d.size()), d.data());
        if (more) more(tif);
    };
}

// Only the pointer is captured, so the text must live until tiffOf has run; the string literals
// given here do. The tag is registered without a passed count, and libtiff takes the text up to
// its closing null.
std::function<void(TIFF*)> nodata(const char* text) {
    return [text](TIFF* tif) { TIFFSetField(tif, kTestNodataTag, text); };
}

}  // namespace

// The libtiff the heightmaps are read with decodes zlib's Deflate (under
// both its codes), LZW and PackBits, and knows no other codec: a file of
// another compression is refused by its name before it is decoded.
TEST(TiffLibrary, DecodesDeflateLzwAndPackBitsAlone) {
    for (int c : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE, COMPRESSION_LZW,
                  COMPRESSION_PACKBITS}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(TIFFIsCODECConfigured(static_cast<uint16_t>(c)));
    }
    // These are compressions libtiff has names for, so what is tested is how the library was
    // built. A build with one of them turned on fails here.
    for (int c : {COMPRESSION_JPEG, COMPRESSION_OJPEG, COMPRESSION_ZSTD, COMPRESSION_LERC, COMPRESSION_WEBP,
                  COMPRESSION_LZMA, COMPRESSION_JBIG, COMPRESSION_CCITTFAX4, COMPRESSION_PIXARLOG,
                  COMPRESSION_SGILOG, COMPRESSION_THUNDERSCAN, COMPRESSION_NEXT}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(TIFFIsCODECConfigured(static_cast<uint16_t>(c)));
    }
}

// Every form read gives exactly the heights written: 37 x 21 samples, so
// that strips end short and tiles run past the edges.
TEST(TiffHeights, EveryFormGivesTheHeightsWritten) {
    // Besides the form, a case holds the two texts the reader must report: the kind of file and
    // the kind of sample.
    struct Case {
        const char* what;
        TiffForm form;
        const char* format;
        const char* samples;
    };
    // With 37 x 21 samples, tiles of 16 x 16 make three columns and two rows, the last of each
    // holding only 5 samples of the picture across or down. Strips of 4 rows make six, the last of
    // one row. tiffOf pads the tiles with 7777, so padding taken for heights shows up as a
    // mismatch.
    auto form = [](std::uint16_t format, std::uint16_t compression = COMPRESSION_NONE,
                   std::uint16_t predictor = PREDICTOR_NONE) { return heightForm(37, 21, format, compression, predictor); };
    // Takes the form by value and returns the changed copy, so that a case can be written as one
    // expression in the table.
    auto with = [](TiffForm f, auto change) {
        change(f);
        return f;
    };
    const std::uint16_t F = SAMPLEFORMAT_IEEEFP, I = SAMPLEFORMAT_INT, U = SAMPLEFORMAT_UINT;
    // The cases combine byte order, layout, compression and predictor, since these meet in the
    // decoding: a predictor works row by row within a strip or tile, and byte order matters to how
    // its differences are undone.
    const std::vector<Case> cases = {
        {"float, one strip", form(F), "TIFF", "32-bit float"},
        {"int16, one strip", form(I), "TIFF", "16-bit signed"},
        {"uint16, one strip", form(U), "TIFF", "16-bit unsigned"},
        {"float, big-endian", with(form(F), [](TiffForm& f) { f.bigEndian = true; }), "TIFF", "32-bit float"},
        {"int16, big-endian, strips of 4 rows",
         with(form(I), [](TiffForm& f) { f.bigEndian = true, f.rowsPerStrip = 4; }), "TIFF", "16-bit signed"},
        {"uint16, strips of 1 row", with(form(U), [](TiffForm& f) { f.rowsPerStrip = 1; }), "TIFF",
         "16-bit unsigned"},
        {"float, tiles of 16 x 16", with(form(F), [](TiffForm& f) { f.tileWidth = f.tileLength = 16; }), "TIFF",
         "32-bit float"},
        {"int16, tiles of 32 x 16, big-endian",
         with(form(I), [](TiffForm& f) { f.tileWidth = 32, f.tileLength = 16, f.bigEndian = true; }), "TIFF",
         "16-bit signed"},
        {"float, Deflate", form(F, COMPRESSION_ADOBE_DEFLATE), "TIFF", "32-bit float"},
        {"float, Deflate under its old code", form(F, COMPRESSION_DEFLATE), "TIFF", "32-bit float"},
        {"float, Deflate, horizontal predictor", form(F, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL), "TIFF",
         "32-bit float"},
        {"float, Deflate, floating-point predictor, big-endian, strips of 5",
         with(form(F, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT),
              [](TiffForm& f) { f.bigEndian = true, f.rowsPerStrip = 5; }),
         "TIFF", "32-bit float"},
        {"int16, LZW, horizontal predictor", form(I, COMPRESSION_LZW, PREDICTOR_HORIZONTAL), "TIFF",
         "16-bit signed"},
        {"uint16, LZW, tiles", with(form(U, COMPRESSION_LZW), [](TiffForm& f) { f.tileWidth = f.tileLength = 16; }),
         "TIFF", "16-bit unsigned"},
        {"float, LZW, floating-point predictor", form(F, COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT), "TIFF",
         "32-bit float"},
        {"uint16, PackBits, strips of 3", with(form(U, COMPRESSION_PACKBITS), [](TiffForm& f) { f.rowsPerStrip = 3; }),
         "TIFF", "16-bit unsigned"},
        {"int16, PackBits, tiles", with(form(I, COMPRESSION_PACKBITS), [](TiffForm& f) { f.tileWidth = f.tileLength = 16; }),
         "TIFF", "16-bit signed"},
        {"float, BigTIFF", with(form(F), [](TiffForm& f) { f.bigTiff = true; }), "BigTIFF", "32-bit float"},
        {"uint16, BigTIFF, big-endian, Deflate, horizontal predictor, tiles",
         with(form(U, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL),
              [](TiffForm& f) { f.bigTiff = f.bigEndian = true, f.tileWidth = f.tileLength = 16; }),
         "BigTIFF", "16-bit unsigned"},
        {"float, BigTIFF, LZW, floating-point predictor, strips of 2",
         with(form(F, COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT),
              [](TiffForm& f) { f.bigTiff = true, f.rowsPerStrip = 2; }),
         "BigTIFF", "32-bit float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> samples = samplesFor(c.form);
        const ReadHeights r = readTiff(tiffOf(c.form, samples));
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace above
        // names the one that failed.
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.info.format, c.format);
        EXPECT_EQ(r.info.samples, c.samples);
        EXPECT_EQ(r.info.width, 37);
        EXPECT_EQ(r.info.height, 21);
        EXPECT_TRUE(sameHeights(r.heights, samples));
        // No form in the table sets further tags, so there is nothing to tell about spacing,
        // place, no-data value or units.
        EXPECT_FALSE(r.info.spacing || r.info.lowerLeftCentre || r.info.nodata);
        EXPECT_EQ(r.info.notMetres, "");
    }
}

// The extremes of each form, exactly: the largest floats, the smallest
// subnormal, negative zero, the ends of both integer ranges.
TEST(TiffHeights, ExtremeSamplesAreExact) {
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    TiffForm f;
    f.width = 3;
    f.height = 2;
    // The last two are float literals widened to double. Written as doubles, 0.1 and 8848.86 would
    // be rounded on writing and no longer equal what is read.
    const std::vector<double> floats = {big, -big, tiny, -0.0, 0.1f, 8848.86f};
    const ReadHeights r = readTiff(tiffOf(f, floats));
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(sameHeights(r.heights, floats));
    // sameHeights takes -0.0 and 0.0 for equal, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(r.heights[3]));
    f.bits = 16;
    f.format = SAMPLEFORMAT_INT;
    const std::vector<double> signedInts = {-32768, 32767, -1, 0, 1, 12345};
    EXPECT_TRUE(sameHeights(readTiff(tiffOf(f, signedInts)).heights, signedInts));
    f.format = SAMPLEFORMAT_UINT;
    // 32768 and 65535 have their top bit set: taken for signed samples they would come back as
    // -32768 and -1.
    const std::vector<double> unsignedInts = {0, 65535, 1, 32768, 32767, 54321};
    EXPECT_TRUE(sameHeights(readTiff(tiffOf(f, unsignedInts)).heights, unsignedInts));
}

// What is not read is refused, naming it, before any height is handed on.
TEST(TiffHeights, RefusesWhatItDoesNotReadByName) {
    // A case without samples gets zeros from tiffOf. The reason is the whole message, compared
    // word for word, so a change of wording in the reader has to be made here too.
    struct Case {
        const char* what;
        TiffForm form;
        std::vector<double> samples;
        std::string reason;
    };
    auto form = [](auto change) {
        TiffForm f;
        change(f);
        return f;
    };
    // tiffOf writes these bytes unencoded as each strip or tile. That allows files in compressions
    // this libtiff cannot encode, and very large pictures without making their samples. The cases
    // that use them expect a refusal based on the tags, not on the data.
    const std::vector<std::uint8_t> fewBytes = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // A default form is 5 x 3, so 15 samples. Columns and rows in the messages count from 0: index
    // 7 is row 1, column 2 (1 * 5 + 2), and index 14 below is row 2, column 4.
    std::vector<double> nan(15, 1.0);
    nan[7] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> inf(15, 1.0);
    inf[14] = -std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"three bands", form([](TiffForm& f) { f.bands = 3; }), {},
         "the file is a TIFF of 3 bands; a heightmap has one"},
        {"an alpha band", form([](TiffForm& f) {
             // The picture has one band, so declaring one extra sample leaves no band for heights.
             // libtiff copies the value during the call, which is why a local will do.
             f.tags = [](TIFF* tif) {
                 const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
                 TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
             };
         }),
         {}, "the TIFF's one band is an extra sample (such as alpha), not heights"},
        {"8-bit", form([](TiffForm& f) { f.bits = 8, f.format = SAMPLEFORMAT_UINT; }), {},
         "8-bit unsigned integer samples are not read; save it as 32-bit float or 16-bit integers"},
        {"64-bit float", form([](TiffForm& f) { f.bits = 64; }), {},
         "64-bit float samples are not read; save it as 32-bit float or 16-bit integers"},
        {"32-bit integers", form([](TiffForm& f) { f.format = SAMPLEFORMAT_INT; }), {},
         "32-bit signed integer samples are not read; save it as 32-bit float or 16-bit integers"},
        {"JPEG", form([&](TiffForm& f) { f.compression = COMPRESSION_JPEG, f.raw = fewBytes; }), {},
         "the TIFF is compressed with JPEG, which is not read; save it uncompressed or with Deflate, LZW or "
         "PackBits"},
        {"ZSTD", form([&](TiffForm& f) { f.compression = COMPRESSION_ZSTD, f.raw = fewBytes; }), {},
         "the TIFF is compressed with ZSTD, which is not read; save it uncompressed or with Deflate, LZW or "
         "PackBits"},
        {"LERC", form([&](TiffForm& f) { f.compression = COMPRESSION_LERC, f.raw = fewBytes; }), {},
         "the TIFF is compressed with LERC, which is not read; save it uncompressed or with Deflate, LZW or "
         "PackBits"},
        {"an unknown compression", form([&](TiffForm& f) { f.compression = 4242, f.raw = fewBytes; }), {},
         "the TIFF is compressed with compression method 4242, which is not read; save it uncompressed or with Deflate, LZW or "
         "PackBits"},
        {"rows bottom first",
         form([](TiffForm& f) { f.tags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_ORIENTATION, 4); }; }), {},
         "the TIFF gives orientation 4 (rows bottom first, left to right); only orientation 1, rows top first, left "
         "to right, is read"},
        {"a palette", form([](TiffForm& f) {
             // 16-bit integers are a sample type that is read, so the refusal has to come from the
             // palette. tiffOf calls this after setting its own photometric tag, which is replaced
             // here.
             f.bits = 16, f.format = SAMPLEFORMAT_UINT;
             f.tags = [](TIFF* tif) {
                 TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
                 // libtiff takes 2^16 entries for each of the three colours at 16 bits a sample,
                 // so the map needs all 65536.
                 static std::vector<std::uint16_t> map(65536);
                 TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
             };
         }),
         {}, "the TIFF holds indices into a palette of colours, not heights"},
        {"the floating-point predictor on integers",
         form([&](TiffForm& f) {
             // The encoder would not apply this predictor to integers, hence the raw bytes.
             f.bits = 16, f.format = SAMPLEFORMAT_INT, f.compression = COMPRESSION_LZW;
             f.predictor = PREDICTOR_FLOATINGPOINT, f.raw = fewBytes;
         }),
         {}, "the TIFF's floating-point predictor (3) is for float samples, and its samples are 16-bit signed integers"},
        {"a strip above 64 MiB", form([&](TiffForm& f) {
             // One strip holds the whole picture: 4096 * 4097 * 4 bytes = 67125248. With 4096 rows
             // it would be exactly 64 MiB, so this is one row over the limit.
             f.width = 4096, f.height = 4097, f.compression = COMPRESSION_ADOBE_DEFLATE, f.raw = fewBytes;
         }),
         {},
         "a strip of the TIFF holds 67125248 bytes of samples, more than the 67108864 (64 MiB) read at a time; save "
         "it with fewer rows to a strip, or in tiles"},
        {"a row of tiles above 64 MiB", form([&](TiffForm& f) {
             // 65537 columns need 257 tiles, each 256 * 256 * 4 = 262144 bytes, together 67371008.
             // Tiles count in full although the picture is only 16 rows high, and 256 of them
             // would be exactly 64 MiB.
             f.width = 65537, f.height = 16, f.tileWidth = 256, f.tileLength = 256;
             f.compression = COMPRESSION_ADOBE_DEFLATE, f.raw = fewBytes;
         }),
         {},
         "a row of the TIFF's tiles holds 67371008 bytes of samples, more than the 67108864 (64 MiB) read at a time; "
         "save it in smaller tiles, or in strips"},
        {"wider than a heightmap may be", form([&](TiffForm& f) {
             // One column over the limit of 2^20. The single row takes about 2 MiB, well below the
             // strip limit, so the width alone is the reason to refuse.
             f.width = (1 << 20) + 1, f.height = 1, f.bits = 16, f.format = SAMPLEFORMAT_UINT;
             f.compression = COMPRESSION_ADOBE_DEFLATE, f.raw = fewBytes;
         }),
         {}, "the heightmap is 1048577 x 1 samples, more than 1048576 a side"},
        {"a NaN without NODATA", TiffForm{}, nan, "a height at column 2 of row 1 is not a finite number"},
        {"an infinity", TiffForm{}, inf, "a height at column 4 of row 2 is not a finite number"},
        {"an unknown raster type", form([](TiffForm& f) { f.tags = geoKeys({{1025, 3}}); }), {},
         "the GeoTIFF gives raster type 3, which is neither PixelIsArea (1) nor PixelIsPoint (2)"},
        {"a GDAL_NODATA that is not a number", form([](TiffForm& f) { f.tags = nodata("none"); }), {},
         "the TIFF's no-data value (GDAL_NODATA) is \"none\", which is not a number"},
        {"a pixel scale of 0", form([](TiffForm& f) {
             f.tags = [](TIFF* tif) {
                 const double scale[] = {0, 2, 0};
                 TIFFSetField(tif, kTestPixelScaleTag, 3, scale);
             };
         }),
         {}, "the GeoTIFF pixel scale is 0 by 2, not two distances above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadHeights r = readTiff(tiffOf(c.form, c.samples));
        // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it.
        EXPECT_EQ(r.error, c.reason);
    }
}

// A file cut short, damaged data, and a source that fails partway: each
// refused with what went wrong.
TEST(TiffHeights, RefusesDamagedFilesAndFailingSources) {
    TiffForm f;
    f.width = 64;
    f.height = 8;
    f.compression = COMPRESSION_ADOBE_DEFLATE;
    std::vector<double> samples;
    // Multiples of 0.25 up to 127.75 are exact as floats.
    for (int i = 0; i < 64 * 8; ++i) samples.push_back(i * 0.25);
    const std::vector<std::uint8_t> whole = tiffOf(f, samples);
    // The undamaged file must read well first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_EQ(readTiff(whole).error, "");

    // libtiff writes the directory after the samples: cut, the file has
    // none. Moved to the front (as GDAL writes), a cut falls in the samples.
    EXPECT_EQ(readTiff({whole.begin(), whole.begin() + 6}).error,
              "the file ends inside its TIFF header or first directory");
    // The header is intact here and still points at the directory, whose end is cut off.
    EXPECT_EQ(readTiff({whole.begin(), whole.end() - 20}).error,
              "the file ends inside its TIFF header or first directory");
    TiffForm first = f;
    first.directoryFirst = true;
    const std::vector<std::uint8_t> directoryFirst = tiffOf(first, samples);
    ASSERT_EQ(readTiff(directoryFirst).error, "");
    // The file has a single strip, so losing its last 20 bytes leaves no row complete: 0 of 8.
    EXPECT_EQ(readTiff({directoryFirst.begin(), directoryFirst.end() - 20}).error,
              "the file ends before its samples do (0 of 8 rows were read)");

    std::vector<std::uint8_t> damaged = whole;
    // Bytes 20 to 59 lie in the compressed samples, behind the 8-byte header and before the
    // directory. The XOR with a nonzero value changes each of them.
    for (std::size_t i = 20; i < 60; ++i) damaged[i] ^= 0x5a;
    const std::string reason = readTiff(damaged).error;
    // Only the start is compared, since the rest is libtiff's own wording; rfind from position 0
    // finds the text there or not at all.
    EXPECT_EQ(reason.rfind("strip 0 of the TIFF is damaged (libtiff: ", 0), 0u) << reason;

    // The first directory's offset at 0 (none), and into the samples.
    std::vector<std::uint8_t> moved = whole;
    // Bytes 4 to 7 of a classic TIFF hold the offset of the first directory. The file is
    // little-endian, so setting byte 4 to 8 afterwards makes the offset 8, where the samples
    // begin.
    moved[4] = moved[5] = moved[6] = moved[7] = 0;
    EXPECT_EQ(readTiff(moved).error, "the TIFF header or its first directory is damaged");
    moved[4] = 8;
    const std::string header = readTiff(moved).error;
    EXPECT_EQ(header.rfind("the TIFF header or its first directory is damaged (libtiff: ", 0), 0u) << header;

    // A source whose reads stop short of its size, saying why.
    class Failing final : public RandomAccessSource {
    public:
        Failing(const std::vector<std::uint8_t>& bytes, std::uint64_t from) : block_(bytes.data(), bytes.size()), from_(from) {}
        // Tells the full size, so a short read cannot be put down to the file's end.
        std::uint64_t size() const override { return block_.size(); }
        std::size_t readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) override {
            // Besides ending the reads, this keeps the unsigned subtraction below from wrapping.
            // With from_ at 12, 16 bytes asked for at offset 8 give 4, and anything from offset 12
            // on gives 0.
            if (offset >= from_) return 0;
            return block_.readAt(offset, to, static_cast<std::size_t>(std::min<std::uint64_t>(n, from_ - offset)));
        }
        std::string error() const override { return "cannot read heights.tif: Input/output error"; }

    private:
        MemoryBlock block_;
        std::uint64_t from_;
    };
    // Failing at byte 12 lets the 8-byte header through and stops before the directory. The
    // source's own error must be reported, not the message for a file that ends early.
    Failing failing(whole, 12);
    EXPECT_EQ(readHeights([&] { return openTiffHeights(failing); }).error, "cannot read heights.tif: Input/output error");
}

// GDAL's no-data value: the samples that hold it become NaN, in the
// samples' own type (a float one as the value rounded to float), and the
// value is told.
TEST(TiffHeights, NodataSamplesBecomeNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::uint16_t format, bits;
        const char* text;
        std::vector<double> samples, heights;
        double nodata;
    };
    // Floats near 9999.99 lie about 0.001 apart, so -9999.98 is a different float and stays a
    // height, while the value told remains the unrounded -9999.99. For integers, 1.5 must not be
    // cut to 1, or the first sample of the last case would be lost. Blanks around the text and a
    // form such as +0e0 are accepted.
    const std::vector<Case> cases = {
        {"float -9999", SAMPLEFORMAT_IEEEFP, 32, "-9999", {1, -9999, 2, -9999}, {1, nan, 2, nan}, -9999},
        {"float nan", SAMPLEFORMAT_IEEEFP, 32, "nan", {nan, 5, 6, nan}, {nan, 5, 6, nan}, nan},
        {"float NaN, -inf", SAMPLEFORMAT_IEEEFP, 32, " -inf ", {-inf, 5, 6, 7}, {nan, 5, 6, 7}, -inf},
        {"a value no float holds: the nearest float", SAMPLEFORMAT_IEEEFP, 32, "-9999.99",
         {-9999.99, -9999.98, 0, 1}, {nan, static_cast<float>(-9999.98), 0, 1}, -9999.99},
        {"int16 -32768", SAMPLEFORMAT_INT, 16, "-32768", {-32768, 0, -32767, 3}, {nan, 0, -32767, 3}, -32768},
        {"uint16 0, written +0e0", SAMPLEFORMAT_UINT, 16, "+0e0", {0, 1, 0, 65535}, {nan, 1, nan, 65535}, 0},
        {"uint16, a fraction matches nothing", SAMPLEFORMAT_UINT, 16, "1.5", {1, 2, 0, 3}, {1, 2, 0, 3}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffForm f;
        f.width = 2;
        f.height = 2;
        f.format = c.format;
        f.bits = c.bits;
        f.tags = nodata(c.text);
        const ReadHeights r = readTiff(tiffOf(f, c.samples));
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(sameHeights(r.heights, c.heights));
        ASSERT_TRUE(r.info.nodata);
        // Compared through sameHeights because the value told may itself be NaN, which EXPECT_EQ
        // would call unequal.
        EXPECT_TRUE(sameHeights({*r.info.nodata}, {c.nodata}));
    }
}

// A GeoTIFF's pixel scale is the spacing; its tie point carried to the
// centre of the bottom-left sample, by its raster type; its model type and
// linear units say when the units are not metres.
TEST(TiffHeights, GeoTiffTagsPlaceTheSamples) {
    // A tie point is a raster position (three numbers) and the model position it stands for (three
    // more). Model y grows upwards while rows count down, so the tie at raster (2, 1) gives x =
    // 1060 + (0.5 - 2) * 30 = 1015 and y = 4980 - (2.5 - 1) * 20 = 4950. Among the keys, 1024 is
    // the model type, 1025 the raster type and 3076 the linear unit.
    struct Case {
        const char* what;
        std::vector<double> tiepoint;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> keys;
        std::array<double, 2> lowerLeftCentre;
        std::string notMetres;
    };
    // 4 x 3 samples of 30 by 20 metres. PixelIsArea: raster (0, 0) is the
    // top-left corner, the bottom-left centre raster (0.5, 2.5); PixelIsPoint:
    // raster (0, 0) is the top-left centre, the bottom-left one (0, 2).
    const std::vector<Case> cases = {
        {"area by default", {0, 0, 0, 1000, 5000, 0}, {}, {1015, 4950}, ""},
        {"area, projected in metres", {0, 0, 0, 1000, 5000, 0}, {{1024, 1}, {1025, 1}, {3076, 9001}}, {1015, 4950}, ""},
        {"area, tied at raster (2, 1)", {2, 1, 0, 1060, 4980, 0}, {{1025, 1}}, {1015, 4950}, ""},
        {"point", {0, 0, 0, 1000, 5000, 0}, {{1025, 2}}, {1000, 4960}, ""},
        {"point, tied at raster (3, 2)", {3, 2, 0, 1090, 4960, 0}, {{1025, 2}}, {1000, 4960}, ""},
        {"geographic", {0, 0, 0, 1000, 5000, 0}, {{1024, 2}}, {1015, 4950},
         "the GeoTIFF's coordinates are geographic, in degrees"},
        {"feet", {0, 0, 0, 1000, 5000, 0}, {{1024, 1}, {3076, 9002}}, {1015, 4950},
         "the GeoTIFF's linear unit is the foot"},
        {"US survey feet", {0, 0, 0, 1000, 5000, 0}, {{3076, 9003}}, {1015, 4950},
         "the GeoTIFF's linear unit is the US survey foot"},
        {"an unknown unit", {0, 0, 0, 1000, 5000, 0}, {{3076, 9999}}, {1015, 4950},
         "the GeoTIFF's linear unit is GeoTIFF's unit 9999, not the metre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffForm f;
        f.width = 4;
        f.height = 3;
        // The tie point is captured as a copy of its own, and is written together with the pixel
        // scale after the keys. The third number of the scale is for heights and is 0 here.
        f.tags = geoKeys(c.keys, [tie = c.tiepoint](TIFF* tif) {
            const double scale[] = {30, 20, 0};
            TIFFSetField(tif, kTestPixelScaleTag, 3, scale);
            TIFFSetField(tif, kTestTiepointTag, static_cast<std::uint16_t>(tie.size()), tie.data());
        });
        const ReadHeights r = readTiff(tiffOf(f));
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(r.info.spacing);
        // The same numbers are expected for feet and degrees as for metres: the reader converts
        // nothing and only tells the unit in notMetres.
        EXPECT_EQ(*r.info.spacing, (std::array<double, 2>{30, 20}));
        ASSERT_TRUE(r.info.lowerLeftCentre);
        EXPECT_EQ(*r.info.lowerLeftCentre, c.lowerLeftCentre);
        EXPECT_EQ(r.info.notMetres, c.notMetres);
    }

    // A pixel scale alone gives the spacing and places nothing.
    TiffForm f;
    f.tags = [](TIFF* tif) {
        const double scale[] = {2.5, 2.5, 0};
        TIFFSetField(tif, kTestPixelScaleTag, 3, scale);
    };
    const ReadHeights r = readTiff(tiffOf(f));
    ASSERT_EQ(r.error, "");
    // An optional equals a plain value only when it holds one, so this also fails if no spacing is
    // given.
    EXPECT_EQ(r.info.spacing, (std::array<double, 2>{2.5, 2.5}));
    EXPECT_FALSE(r.info.lowerLeftCentre);
}
