// bench_mkheights png|tiff SIDE LANDMASS OUT
// Writes a benchmark heightmap of SIDE x SIDE samples on the points of a
// landmass LANDMASS metres wide (L / (SIDE - 1) apart, the first and last on
// its edges) a row at a time, holding one row: a 16-bit greyscale PNG
// (libspng's progressive encoder, its adaptive filters and zlib's default
// level) or an uncompressed TIFF of 32-bit floats in metres in libtiff's
// default strips (libtiff). Prints the heights in metres of the PNG's 0 and
// 65535 (the recipe's heights).
//
// The ground is one shape whatever the size, its heights growing with the
// landmass (the PNG's 65535 is 1000 m on 4096 m), so that its slopes are the
// same: rolling hills of smooth noise, a river valley winding from west to
// east whose floor is nearly flat, a mountain in the south-east and a wavy
// escarpment in the north whose cliffs are steeper than 60 degrees.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spng.h>
#include <tiffio.h>

#include "masks.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double smoothstep(double edge0, double edge1, double v) {
    const double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The ground's heights, a row at a time, in units of its highest: each
// column's course of the river and the escarpment worked out once.
class Ground {
public:
    explicit Ground(std::int64_t side) : side_(side), river_(side), cliff_(side) {
        for (std::int64_t i = 0; i < side; ++i) {
            const double p = static_cast<double>(i) / static_cast<double>(side - 1);
            river_[i] = 0.42 + 0.09 * std::sin(2 * kPi * 1.5 * p) + 0.03 * std::sin(2 * kPi * 4.2 * p + 1);
            cliff_[i] = 0.80 - 0.12 * p + 0.025 * std::sin(2 * kPi * 3.1 * p);
        }
    }

    // Row j (0 the northern edge), heights within [0, 1].
    void row(std::int64_t j, std::vector<double>& out) const {
        const double q = 1 - static_cast<double>(j) / static_cast<double>(side_ - 1);  // 0 south, 1 north
        for (std::int64_t i = 0; i < side_; ++i) {
            const double p = static_cast<double>(i) / static_cast<double>(side_ - 1);
            const auto fx = static_cast<float>(p * 6), fy = static_cast<float>(q * 6);
            double h = 0.05 + 0.40 * velstra2::bench::detail::octaves(fx, fy, 3);
            // The valley: its floor at a sixth of the hills, its sides rising
            // over a tenth of the landmass.
            const double d = std::abs(q - river_[i]);
            h *= 0.15 + 0.85 * smoothstep(0.015, 0.11, d);
            // The mountain.
            const double r = std::hypot(p - 0.78, q - 0.22) / 0.2;
            if (r < 1) h += 0.30 * (1 - r) * (1 - r) * (1 + 2 * r);
            // The escarpment: a plateau a fifth higher, its edge 40 m wide
            // on 4096 m.
            h += 0.20 * smoothstep(0, 0.01, q - cliff_[i]);
            out[i] = std::clamp(h, 0.0, 1.0);
        }
    }

private:
    std::int64_t side_;
    std::vector<double> river_, cliff_;
};

int writePng(const Ground& ground, std::int64_t side, const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = static_cast<std::uint32_t>(side);
    ihdr.bit_depth = 16;
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    int error = ctx == nullptr || out == nullptr ? SPNG_EINTERNAL : spng_set_png_file(ctx, out);
    if (error == 0) error = spng_set_ihdr(ctx, &ihdr);
    if (error == 0) error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<double> heights(static_cast<std::size_t>(side));
    std::vector<std::uint16_t> row(static_cast<std::size_t>(side));  // in the machine's order, as libspng takes them
    for (std::int64_t j = 0; j < side && error == 0; ++j) {
        ground.row(j, heights);
        for (std::int64_t i = 0; i < side; ++i) row[i] = static_cast<std::uint16_t>(std::lround(heights[i] * 65535));
        error = spng_encode_row(ctx, row.data(), row.size() * 2);
        if (error == SPNG_EOI && j == side - 1) error = 0;
    }
    spng_ctx_free(ctx);
    if (out != nullptr && std::fclose(out) != 0 && error == 0) error = SPNG_IO_ERROR;
    if (error != 0) {
        std::fprintf(stderr, "bench_mkheights: cannot write %s: %s\n", path, spng_strerror(error));
        return 1;
    }
    return 0;
}

int writeTiff(const Ground& ground, std::int64_t side, double top, const char* path) {
    TIFF* tif = TIFFOpen(path, "w");
    if (tif == nullptr) {
        std::fprintf(stderr, "bench_mkheights: cannot write %s\n", path);
        return 1;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(side));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(side));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<double> heights(static_cast<std::size_t>(side));
    std::vector<float> row(static_cast<std::size_t>(side));
    bool written = true;
    for (std::int64_t j = 0; j < side && written; ++j) {
        ground.row(j, heights);
        for (std::int64_t i = 0; i < side; ++i) row[i] = static_cast<float>(heights[i] * top);
        written = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(j), 0) == 1;
    }
    TIFFClose(tif);
    if (!written) {
        std::fprintf(stderr, "bench_mkheights: cannot write the rows of %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_mkheights png|tiff SIDE LANDMASS OUT\n");
        return 2;
    }
    const std::string form = argv[1];
    const std::int64_t side = std::atoll(argv[2]);
    const double landmass = std::atof(argv[3]);
    if ((form != "png" && form != "tiff") || side < 2 || side > 1048576 || !(landmass > 0)) {
        std::fprintf(stderr, "bench_mkheights: bad form, side or landmass\n");
        return 2;
    }
    const double top = 1000 * landmass / 4096;
    const Ground ground(side);
    const int status = form == "png" ? writePng(ground, side, argv[4]) : writeTiff(ground, side, top, argv[4]);
    if (status != 0) {
        std::remove(argv[4]);
        return status;
    }
    std::printf("0 %.17g\n", top);
    return 0;
}
