// Writes the TIFF fuzzer's seeds (kept in tests/tiff-fuzz-corpus): one
// small file of each form the reader reads, and GDAL's and GeoTIFF's tags,
// written by libtiff as the reader's tests write theirs.
//
//   tiff_fuzz_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mask/tiff_writer.h"

using namespace velstra2::test;

// Returns 2 for a wrong argument count, 1 at the first seed that cannot be written, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tiff_fuzz_seeds FOLDER\n");
        return 2;
    }
    // At 3 rows a strip, the 7 rows fall into strips of 3, 3 and 1, so the last strip is a short
    // one.
    auto form = [](std::uint16_t format, std::uint16_t compression, std::uint16_t predictor = PREDICTOR_NONE) {
        TiffForm f = heightForm(9, 7, format, compression, predictor);
        f.rowsPerStrip = 3;
        return f;
    };
    const std::uint16_t F = SAMPLEFORMAT_IEEEFP, I = SAMPLEFORMAT_INT, U = SAMPLEFORMAT_UINT;
    struct Seed {
        const char* name;
        TiffForm form;
    };
    // The floating-point predictor is valid only with float samples, and predictors go with LZW
    // and Deflate, so the PackBits and uncompressed forms keep PREDICTOR_NONE.
    std::vector<Seed> seeds = {
        {"float-strips", form(F, COMPRESSION_NONE)},
        {"int16-lzw-horizontal", form(I, COMPRESSION_LZW, PREDICTOR_HORIZONTAL)},
        {"uint16-packbits", form(U, COMPRESSION_PACKBITS)},
        {"float-deflate-floating-point", form(F, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT)},
        {"float-old-deflate", form(F, COMPRESSION_DEFLATE)},
        {"float-lzw-floating-point", form(F, COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT)},
    };
    TiffForm tiles = form(U, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL);
    // TIFF tile sides must be multiples of 16. A picture of 20 x 18 then takes 2 x 2 tiles, and
    // all but the first reach past its right or bottom edge.
    tiles.tileWidth = tiles.tileLength = 16;
    tiles.width = 20;
    tiles.height = 18;
    seeds.push_back({"uint16-deflate-tiles", tiles});
    TiffForm big = form(I, COMPRESSION_LZW);
    big.bigTiff = big.bigEndian = true;
    seeds.push_back({"bigtiff-int16-lzw-big-endian", big});
    TiffForm geo = form(F, COMPRESSION_NONE);
    geo.tags = [](TIFF* tif) {
        const double scale[] = {30, 30, 0}, tie[] = {0, 0, 0, 440720, 3751320, 0};
        // The first four numbers are the directory's header, whose last one counts the keys; each
        // key takes four more. Three keys make 4 + 3 * 4 = 16, the count passed below, so adding a
        // key means changing both.
        const std::uint16_t keys[] = {1, 1, 0, 3, 1024, 0, 1, 1, 1025, 0, 1, 2, 3076, 0, 1, 9002};
        TIFFSetField(tif, kTestPixelScaleTag, 3, scale);
        TIFFSetField(tif, kTestTiepointTag, 6, tie);
        TIFFSetField(tif, kTestGeoKeysTag, 16, keys);
        TIFFSetField(tif, kTestNodataTag, "-9999");
    };
    seeds.push_back({"geotiff-feet-point-nodata", geo});
    TiffForm nan = form(F, COMPRESSION_PACKBITS);
    nan.tags = [](TIFF* tif) { TIFFSetField(tif, kTestNodataTag, "nan"); };
    seeds.push_back({"float-packbits-nodata-nan", nan});

    for (const Seed& s : seeds) {
        std::vector<double> samples;
        // Floats climb from -20 in steps of 1.75, which a 32-bit float holds exactly. Integers
        // wrap below 30000 to fit signed and unsigned 16-bit samples alike: i = 31 gives 30287,
        // stored as 287.
        for (std::uint32_t i = 0; i < s.form.width * s.form.height; ++i)
            samples.push_back(s.form.format == SAMPLEFORMAT_IEEEFP ? i * 1.75 - 20 : (i * 977) % 30000);
        // Puts the value named by the GeoTIFF seed's no-data tag into the first row. Integer seeds
        // and those without tags keep their plain ramp.
        if (s.form.tags && s.form.format == SAMPLEFORMAT_IEEEFP) samples[4] = -9999;
        const std::vector<std::uint8_t> bytes = tiffOf(s.form, samples);
        std::ofstream out(std::string(argv[1]) + "/" + s.name + ".tif", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A stream that never opened also tests false here, so a folder that does not exist ends
        // the run at the first seed.
        if (!out) {
            std::fprintf(stderr, "tiff_fuzz_seeds: cannot write %s\n", s.name);
            return 1;
        }
    }
    return 0;
}
