#include "engine/mask/png_heights.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velstra2 {

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw HeightmapError(reason); }

// Runs f, giving the PNG reader's refusal as a heightmap's, in its words.
template <class F>
decltype(auto) asHeightmap(F&& f) {
    try {
        return f();
    } catch (const PngError& e) {
        refuse(e.what());
    }
}

// A height as the user typed it: the shortest text that reads back as it.
std::string shortest(double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// What a PNG of more than one band holds, in plain words.
const char* bandsOf(int colourType) {
    switch (colourType) {
        case 2: return "RGB colour";
        case 3: return "palette colour";
        case 4: return "greyscale with alpha";
    }
    return "RGB colour with alpha";
}

// Checks what the header says before any image data is read.
void acceptHeader(const PngHeader& h) {
    if (h.colourType != 0)
        refuse(std::string("the PNG is ") + bandsOf(h.colourType) +
               ", more than one band: a PNG heightmap is greyscale of 8 or 16 bits, without alpha");
    if (h.depth != 8 && h.depth != 16)
        refuse("the PNG is greyscale of " + std::to_string(h.depth) +
               " bits a sample: a PNG heightmap has 8 or 16 bits a sample");
    checkHeightmapSize(h.width, h.height);
}

// The height of every sample value, by the one expression.
std::vector<double> heightsOf(const HeightRange& range, int depth) {
    const double low = range.low, high = range.high;
    const std::string given = "the heights given for the PNG's lowest and highest values, " + shortest(low) +
                              " and " + shortest(high) + " m,";
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high))
        refuse(given + " must be finite numbers, the lowest below the highest");
    const int most = depth == 16 ? 65535 : 255;
    const double vmax = most;
    std::vector<double> heights(static_cast<std::size_t>(most) + 1);
    for (int i = 0; i <= most; ++i) {
        const double v = i;
        heights[static_cast<std::size_t>(i)] = low + (high - low) * v / vmax;
        if (!std::isfinite(heights[static_cast<std::size_t>(i)]))
            refuse(given + " lie too far apart for the heights between them to be numbers");
    }
    return heights;
}

class PngHeights final : public HeightRowReader {
public:
    PngHeights(std::unique_ptr<RowReader> rows, int depth, std::vector<double> heights)
        : rows_(std::move(rows)), depth_(depth), heights_(std::move(heights)), samples_(rows_->rowBytes()) {
        info_.format = "PNG";
        info_.samples = depth == 16 ? "16-bit unsigned" : "8-bit unsigned";
        info_.width = rows_->width();
        info_.height = rows_->height();
    }

    const HeightmapInfo& info() const override { return info_; }

    void readRow(double* out) override {
        asHeightmap([&] { rows_->readRowBytes(samples_.data()); });
        const std::uint8_t* s = samples_.data();
        const auto n = static_cast<std::size_t>(info_.width);
        if (depth_ == 16) {
            // Big-endian, as the file stores them.
            for (std::size_t x = 0; x < n; ++x) out[x] = heights_[std::size_t{s[2 * x]} << 8 | s[2 * x + 1]];
        } else {
            for (std::size_t x = 0; x < n; ++x) out[x] = heights_[s[x]];
        }
    }

    // Every sample value stands for a height (heightsOf refused the file
    // otherwise when it was opened).
    void checkRow(double*) override {
        asHeightmap([&] { rows_->readRowBytes(samples_.data()); });
    }

    void finish() override {
        asHeightmap([&] { rows_->finish(); });
    }

private:
    std::unique_ptr<RowReader> rows_;
    int depth_;
    std::vector<double> heights_;  // by sample value
    std::vector<std::uint8_t> samples_;
    HeightmapInfo info_;
};

}  // namespace

std::unique_ptr<HeightRowReader> openPngHeights(RandomAccessSource& source, const HeightRange& range,
                                                std::uint64_t mostInterlacedBytes) {
    int depth = 0;
    std::vector<double> heights;
    std::unique_ptr<RowReader> rows = asHeightmap([&] {
        return openPngRowBytes(source, PngRowForm::Stored, mostInterlacedBytes, [&](const PngHeader& h) {
            acceptHeader(h);
            depth = h.depth;
            heights = heightsOf(range, depth);
        });
    });
    return std::make_unique<PngHeights>(std::move(rows), depth, std::move(heights));
}

}  // namespace velstra2
