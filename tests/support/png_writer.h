// Writes PNG files for tests: chunks framed by hand and image data
// compressed with zlib, so a test can make any standard form and any fault
// (a wrong filter byte, a missing palette, a file cut short).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace velstra2::test {

inline void setBe(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// One chunk: length, type, data and the CRC of type and data.
inline std::vector<std::uint8_t> pngChunk(const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> c(12 + data.size());
    setBe(c.data(), static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, c.begin() + 4);
    std::copy(data.begin(), data.end(), c.begin() + 8);
    setBe(c.data() + 8 + data.size(), static_cast<std::uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(4 + data.size()))));
    return c;
}

inline std::vector<std::uint8_t> pngIhdr(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                                         int interlace = 0) {
    std::vector<std::uint8_t> d(13, 0);  // compression and filter method 0
    setBe(d.data(), width);
    setBe(d.data() + 4, height);
    d[8] = static_cast<std::uint8_t>(depth);
    d[9] = static_cast<std::uint8_t>(colourType);
    d[12] = static_cast<std::uint8_t>(interlace);
    return pngChunk("IHDR", d);
}

inline std::vector<std::uint8_t> zlibCompress(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// A stored row of 16-bit samples, each big-endian.
inline std::vector<std::uint8_t> be16Row(const std::vector<unsigned>& samples) {
    std::vector<std::uint8_t> row;
    for (unsigned s : samples) {
        row.push_back(static_cast<std::uint8_t>(s >> 8));
        row.push_back(static_cast<std::uint8_t>(s));
    }
    return row;
}

// The filtered rows of a plain (not interlaced) picture: each stored row
// (samples packed big-endian, as PNG has them) behind its filter byte.
inline std::vector<std::uint8_t> pngRawRows(const std::vector<std::vector<std::uint8_t>>& rows,
                                            std::uint8_t filter = 0) {
    std::vector<std::uint8_t> raw;
    for (const auto& row : rows) {
        raw.push_back(filter);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    return raw;
}

// The filtered rows of an Adam7-interlaced picture of whole-byte pixels
// (`bytesPerPixel` bytes each): the seven passes' rows, each behind filter 0.
inline std::vector<std::uint8_t> pngAdam7Rows(const std::vector<std::vector<std::uint8_t>>& rows,
                                              std::size_t bytesPerPixel) {
    static const int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    const std::size_t width = rows.empty() ? 0 : rows[0].size() / bytesPerPixel;
    std::vector<std::uint8_t> raw;
    for (int pass = 0; pass < 7; ++pass) {
        if (static_cast<std::size_t>(x0[pass]) >= width) continue;
        for (std::size_t y = static_cast<std::size_t>(y0[pass]); y < rows.size(); y += static_cast<std::size_t>(dy[pass])) {
            raw.push_back(0);
            for (std::size_t x = static_cast<std::size_t>(x0[pass]); x < width; x += static_cast<std::size_t>(dx[pass]))
                raw.insert(raw.end(), rows[y].begin() + static_cast<std::ptrdiff_t>(x * bytesPerPixel),
                           rows[y].begin() + static_cast<std::ptrdiff_t>((x + 1) * bytesPerPixel));
        }
    }
    return raw;
}

struct PngParts {
    std::vector<std::uint8_t> ihdr;
    std::vector<std::uint8_t> beforeData;  // whole chunks: PLTE, ancillary ones
    std::vector<std::uint8_t> compressed;  // the zlib stream of the image data
    std::size_t idatChunks = 1;            // the stream split over this many IDAT chunks
    bool iend = true;
};

inline std::vector<std::uint8_t> pngFile(const PngParts& p) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::vector<std::uint8_t>> chunks = {p.ihdr, p.beforeData};
    const std::size_t n = p.compressed.size();
    for (std::size_t i = 0; i < p.idatChunks; ++i)
        chunks.push_back(pngChunk("IDAT", std::vector<std::uint8_t>(p.compressed.begin() + n * i / p.idatChunks,
                                                                    p.compressed.begin() + n * (i + 1) / p.idatChunks)));
    if (p.iend) chunks.push_back(pngChunk("IEND", {}));
    std::size_t size = 8;
    for (const auto& c : chunks) size += c.size();
    std::vector<std::uint8_t> f(size);
    auto at = std::copy(signature, signature + 8, f.begin());
    for (const auto& c : chunks) at = std::copy(c.begin(), c.end(), at);
    return f;
}

// A plain PNG from stored rows, with an optional palette.
inline std::vector<std::uint8_t> pngOf(std::uint32_t width, const std::vector<std::vector<std::uint8_t>>& rows,
                                       int depth, int colourType, const std::vector<std::uint8_t>& palette = {}) {
    PngParts p;
    p.ihdr = pngIhdr(width, static_cast<std::uint32_t>(rows.size()), depth, colourType);
    if (!palette.empty()) p.beforeData = pngChunk("PLTE", palette);
    p.compressed = zlibCompress(pngRawRows(rows));
    return pngFile(p);
}

// A plain 16-bit greyscale PNG of the samples (rows from the top, each of
// `width` values up to 65535), every row stored with the Up filter (the
// difference from the row above, small where the samples change smoothly,
// which zlib then packs well).
inline std::vector<std::uint8_t> grey16Png(std::uint32_t width, const std::vector<std::vector<unsigned>>& samples) {
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> above(2 * static_cast<std::size_t>(width), 0);
    for (const std::vector<unsigned>& row : samples) {
        const std::vector<std::uint8_t> stored = be16Row(row);
        raw.push_back(2);
        for (std::size_t i = 0; i < stored.size(); ++i) raw.push_back(static_cast<std::uint8_t>(stored[i] - above[i]));
        above = stored;
    }
    PngParts p;
    p.ihdr = pngIhdr(width, static_cast<std::uint32_t>(samples.size()), 16, 0);
    p.compressed = zlibCompress(raw);
    return pngFile(p);
}

}  // namespace velstra2::test
