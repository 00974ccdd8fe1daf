// libFuzzer target: a PNG's bytes through the heightmap reader over
// [0, 65535], every row read and finish() called, beside the mask reader
// of the same bytes. Only a HeightmapError may come out, with a reason and
// no closing full stop. Where the heightmap reader opens the file, the mask
// reader must read it to the same rows, each sample's top 8 bits its pixel,
// or refuse it at the same row in the same words.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/mask/png_heights.h"
#include "engine/mask/png_reader.h"

using namespace velstra2;

namespace {

// Beyond this the run would be slow rather than wrong.
constexpr std::uint64_t kMaxSamples = 1 << 18;
// An interlaced picture is held whole up to this many bytes of samples, so
// the fuzzer meets that refusal too.
constexpr std::uint64_t kMostInterlaced = 64 << 10;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

std::string checked(const std::string& reason) {
    if (reason.empty() || reason.back() == '.') fail("refusal text");
    return reason;
}

std::uint64_t claimedSamples(const std::uint8_t* b, std::size_t n) {
    if (n < 24) return 0;
    auto be = [&](std::size_t at) {
        return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
    };
    return std::uint64_t{be(16)} * be(20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryBlock block(data, size);
    std::unique_ptr<HeightRowReader> heights;
    try {
        heights = openPngHeights(block, HeightRange{0, 65535}, kMostInterlaced);
    } catch (const HeightmapError& e) {
        checked(e.what());
        return 0;
    }
    const HeightmapInfo& info = heights->info();
    if (info.width != info.height || info.width < 1 || info.width > kMaxHeightmapSide) fail("heightmap size");
    if (static_cast<std::uint64_t>(info.width * info.height) != claimedSamples(data, size)) fail("size of the header");
    if (static_cast<std::uint64_t>(info.width * info.height) > kMaxSamples) return 0;
    const bool deep = info.samples == "16-bit unsigned";
    if (!deep && info.samples != "8-bit unsigned") fail("sample kind");

    std::unique_ptr<MaskRowReader> mask;
    std::string maskError;
    try {
        mask = openPngRows(block);
    } catch (const PngError& e) {
        maskError = checked(e.what());
    }
    if (!maskError.empty()) {
        std::fprintf(stderr, "mask: \"%s\"\n", maskError.c_str());
        fail("the mask reader refuses at opening what the heightmap reader opens");
    }
    if (mask->width() != info.width || mask->height() != info.height) fail("mask size");

    const auto width = static_cast<std::size_t>(info.width);
    std::vector<double> row(width);
    std::vector<std::uint8_t> rgb(width * 3);
    std::string error;
    std::int64_t y = 0;
    for (; y <= info.height && error.empty() && maskError.empty(); ++y) {
        try {
            if (y < info.height) {
                heights->readRow(row.data());
            } else {
                heights->finish();
            }
        } catch (const HeightmapError& e) {
            error = checked(e.what());
        }
        try {
            if (y < info.height) {
                mask->readRow(rgb.data());
            } else {
                mask->finish();
            }
        } catch (const PngError& e) {
            maskError = checked(e.what());
        }
        if (error != maskError) {
            std::fprintf(stderr, "at row %lld:\nheights: \"%s\"\nmask: \"%s\"\n", static_cast<long long>(y),
                         error.c_str(), maskError.c_str());
            fail("the two readers refuse otherwise");
        }
        if (!error.empty() || y == info.height) break;
        for (std::size_t x = 0; x < width; ++x) {
            const double h = row[x];
            // Over [0, 65535] a 16-bit value is itself, an 8-bit one 257 times itself.
            if (!(h >= 0 && h <= 65535) || h != std::floor(h)) fail("a height off the range's values");
            const auto v = static_cast<unsigned>(h);
            if (!deep && v % 257 != 0) fail("an 8-bit height off its values");
            const unsigned pixel = deep ? v >> 8 : v / 257;
            if (rgb[3 * x] != pixel || rgb[3 * x + 1] != pixel || rgb[3 * x + 2] != pixel)
                fail("a sample whose pixel is another");
        }
    }
    return 0;
}
