// Writes TIFF files for tests with libtiff itself, into memory: any sample
// form, layout and compression libtiff encodes, GDAL's and GeoTIFF's tags,
// and strips or tiles of raw bytes for what it cannot encode (or for a
// fault).
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velstra2::test {

// GDAL's and GeoTIFF's tags, which libtiff does not know.
constexpr ttag_t kTestPixelScaleTag = 33550, kTestTiepointTag = 33922, kTestGeoKeysTag = 34735,
                 kTestNodataTag = 42113;

// A file in memory as libtiff's client.
class MemoryFile {
public:
    std::vector<std::uint8_t> bytes;

    static tmsize_t read(thandle_t h, void* to, tmsize_t n) {
        MemoryFile& f = of(h);
        const std::uint64_t count = f.at_ >= f.bytes.size() ? 0 : std::min<std::uint64_t>(n, f.bytes.size() - f.at_);
        std::memcpy(to, f.bytes.data() + f.at_, count);
        f.at_ += count;
        return static_cast<tmsize_t>(count);
    }
    static tmsize_t write(thandle_t h, void* from, tmsize_t n) {
        MemoryFile& f = of(h);
        if (f.bytes.size() < f.at_ + n) f.bytes.resize(f.at_ + n);
        std::memcpy(f.bytes.data() + f.at_, from, static_cast<std::size_t>(n));
        f.at_ += n;
        return n;
    }
    static toff_t seek(thandle_t h, toff_t offset, int whence) {
        MemoryFile& f = of(h);
        f.at_ = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f.at_ + offset : f.bytes.size() + offset;
        return f.at_;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return of(h).bytes.size(); }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

private:
    static MemoryFile& of(thandle_t h) { return *static_cast<MemoryFile*>(h); }
    std::uint64_t at_ = 0;
};

// What a test TIFF is made of.
struct TiffForm {
    std::uint32_t width = 5, height = 3;
    std::uint16_t bands = 1, bits = 32, format = SAMPLEFORMAT_IEEEFP;
    std::uint16_t compression = COMPRESSION_NONE, predictor = PREDICTOR_NONE;
    bool bigTiff = false, bigEndian = false;
    // Rows a strip (0: one strip); tiled when tileWidth is set.
    std::uint32_t rowsPerStrip = 0, tileWidth = 0, tileLength = 0;
    // Each strip or tile written as these bytes rather than encoded.
    std::vector<std::uint8_t> raw;
    // Any further tags, set before the samples are written.
    std::function<void(TIFF*)> tags;
    // The directory written before the samples, as GDAL writes it, rather
    // than after them; the strip and tile tables are written last, so a
    // file cut short keeps its directory only when they fit in it (one
    // strip or tile).
    bool directoryFirst = false;
};

// A form of one band of width x height samples the heightmap reader reads:
// 32-bit floats, or 16-bit integers of the format given.
inline TiffForm heightForm(std::uint32_t width, std::uint32_t height, std::uint16_t format,
                           std::uint16_t compression = COMPRESSION_NONE, std::uint16_t predictor = PREDICTOR_NONE) {
    TiffForm f;
    f.width = width;
    f.height = height;
    f.format = format;
    f.bits = format == SAMPLEFORMAT_IEEEFP ? 32 : 16;
    f.compression = compression;
    f.predictor = predictor;
    return f;
}

// Writes one sample of `bits` bits and `format` holding v.
inline void putSample(std::uint8_t* to, std::uint16_t format, std::uint16_t bits, double v, bool swapped = false) {
    if (format == SAMPLEFORMAT_IEEEFP && bits == 32) {
        const auto f = static_cast<float>(v);
        std::memcpy(to, &f, 4);
    } else if (format == SAMPLEFORMAT_IEEEFP && bits == 64) {
        std::memcpy(to, &v, 8);
    } else if (bits == 16) {
        const auto s = format == SAMPLEFORMAT_INT ? static_cast<std::uint16_t>(static_cast<std::int16_t>(v))
                                                  : static_cast<std::uint16_t>(v);
        std::memcpy(to, &s, 2);
    } else if (bits == 32) {
        const auto s = static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
        std::memcpy(to, &s, 4);
    } else {
        *to = static_cast<std::uint8_t>(v);
    }
    if (swapped) std::reverse(to, to + bits / 8);
}

// The TIFF of a form whose samples (width x height x bands, top row first)
// are `samples`.
inline std::vector<std::uint8_t> tiffOf(const TiffForm& form, const std::vector<double>& samples = {}) {
    MemoryFile file;
    std::string mode = "w";
    if (form.bigTiff) mode += "8";
    mode += form.bigEndian ? "b" : "l";
    // libtiff's warnings (a legacy Deflate code written on purpose) are
    // dropped; its errors go to stderr.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetWarningHandlerExtR(
        options, [](TIFF*, void*, const char*, const char*, va_list) { return 1; }, nullptr);
    TIFF* tif = TIFFClientOpenExt("test.tif", mode.c_str(), &file, &MemoryFile::read, &MemoryFile::write,
                                  &MemoryFile::seek, &MemoryFile::close, &MemoryFile::size, &MemoryFile::map,
                                  &MemoryFile::unmap, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) throw std::runtime_error("libtiff cannot write a TIFF into memory");
    static char scale[] = "ModelPixelScaleTag", tie[] = "ModelTiepointTag", keys[] = "GeoKeyDirectoryTag",
                nodata[] = "GDAL_NODATA";
    static const TIFFFieldInfo fields[] = {
        {kTestPixelScaleTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, scale},
        {kTestTiepointTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, tie},
        {kTestGeoKeysTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, keys},
        {kTestNodataTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, nodata},
    };
    TIFFMergeFieldInfo(tif, fields, 4);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, form.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, form.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, form.bands);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, form.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, form.format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, form.bands == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, form.compression);
    if (form.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, form.predictor);
    const bool tiled = form.tileWidth != 0;
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, form.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, form.tileLength);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, form.rowsPerStrip == 0 ? form.height : form.rowsPerStrip);
    }
    if (form.tags) form.tags(tif);
    if (form.directoryFirst) {
        TIFFDeferStrileArrayWriting(tif);
        TIFFWriteCheck(tif, tiled, "tiffOf");
        TIFFWriteDirectory(tif);
        TIFFSetDirectory(tif, 0);
    }

    // libtiff 4.5 swaps a big-endian file's samples before its
    // floating-point predictor, which wants them in the machine's order (as
    // its decoder gives them): given swapped, they are swapped back.
    const bool swapTwice = form.bigEndian && form.predictor == PREDICTOR_FLOATINGPOINT;
    const std::size_t sampleBytes = form.bits / 8;
    const std::size_t pixelBytes = sampleBytes * form.bands;
    auto sampleAt = [&](std::uint32_t x, std::uint32_t y, std::uint16_t b) {
        const std::size_t i = (std::size_t{y} * form.width + x) * form.bands + b;
        return i < samples.size() ? samples[i] : 0.0;
    };
    bool written = true;
    if (!tiled) {
        const std::uint32_t rows = form.rowsPerStrip == 0 ? form.height : form.rowsPerStrip;
        for (std::uint32_t y0 = 0, strip = 0; y0 < form.height; y0 += rows, ++strip) {
            if (!form.raw.empty()) {
                written &= TIFFWriteRawStrip(tif, strip, const_cast<std::uint8_t*>(form.raw.data()),
                                             static_cast<tmsize_t>(form.raw.size())) >= 0;
                continue;
            }
            const std::uint32_t n = std::min(rows, form.height - y0);
            std::vector<std::uint8_t> block(std::size_t{n} * form.width * pixelBytes);
            for (std::uint32_t y = 0; y < n; ++y)
                for (std::uint32_t x = 0; x < form.width; ++x)
                    for (std::uint16_t b = 0; b < form.bands; ++b)
                        putSample(block.data() + (std::size_t{y} * form.width + x) * pixelBytes + b * sampleBytes,
                                  form.format, form.bits, sampleAt(x, y0 + y, b), swapTwice);
            written &= TIFFWriteEncodedStrip(tif, strip, block.data(), static_cast<tmsize_t>(block.size())) >= 0;
        }
    } else {
        for (std::uint32_t y0 = 0; y0 < form.height; y0 += form.tileLength) {
            for (std::uint32_t x0 = 0; x0 < form.width; x0 += form.tileWidth) {
                const std::uint32_t tile = TIFFComputeTile(tif, x0, y0, 0, 0);
                if (!form.raw.empty()) {
                    written &= TIFFWriteRawTile(tif, tile, const_cast<std::uint8_t*>(form.raw.data()),
                                                static_cast<tmsize_t>(form.raw.size())) >= 0;
                    continue;
                }
                // Samples beyond the picture's edge pad the tile.
                std::vector<std::uint8_t> block(std::size_t{form.tileWidth} * form.tileLength * pixelBytes);
                for (std::uint32_t y = 0; y < form.tileLength; ++y)
                    for (std::uint32_t x = 0; x < form.tileWidth; ++x)
                        for (std::uint16_t b = 0; b < form.bands; ++b) {
                            const bool inside = x0 + x < form.width && y0 + y < form.height;
                            putSample(block.data() + (std::size_t{y} * form.tileWidth + x) * pixelBytes +
                                          b * sampleBytes,
                                      form.format, form.bits, inside ? sampleAt(x0 + x, y0 + y, b) : 7777.0, swapTwice);
                        }
                written &= TIFFWriteEncodedTile(tif, tile, block.data(), static_cast<tmsize_t>(block.size())) >= 0;
            }
        }
    }
    if (form.directoryFirst) written &= TIFFForceStrileArrayWriting(tif) == 1;
    TIFFClose(tif);
    if (!written) throw std::runtime_error("libtiff could not write the test TIFF's samples");
    return file.bytes;
}

}  // namespace velstra2::test
