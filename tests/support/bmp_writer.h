// Writes BMP files for tests, benchmarks and the sample mask: the header of
// any depth, and 24-bit, bottom-up pictures from packed RGB rows given top to
// bottom.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velstra2::test {

inline void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The 54 bytes before the pixels of a BITMAPINFOHEADER file.
inline std::vector<std::uint8_t> bmpHeader(std::int32_t width, std::int32_t height, int bitsPerPixel,
                                           std::uint32_t pixelBytes, std::uint32_t paletteEntries = 0,
                                           std::uint32_t compression = 0) {
    std::vector<std::uint8_t> h;
    const std::uint32_t offset = 54 + 4 * paletteEntries;
    h.push_back('B');
    h.push_back('M');
    putLe(h, offset + pixelBytes, 4);
    putLe(h, 0, 4);
    putLe(h, offset, 4);
    putLe(h, 40, 4);
    putLe(h, static_cast<std::uint32_t>(width), 4);
    putLe(h, static_cast<std::uint32_t>(height), 4);
    putLe(h, 1, 2);
    putLe(h, static_cast<std::uint32_t>(bitsPerPixel), 2);
    putLe(h, compression, 4);
    putLe(h, pixelBytes, 4);
    putLe(h, 2835, 4);
    putLe(h, 2835, 4);
    putLe(h, paletteEntries, 4);
    putLe(h, 0, 4);
    return h;
}

// A 24-bit BMP of w x h pixels; rgb holds R, G, B per pixel, top row first.
inline std::vector<std::uint8_t> bmp24(const std::vector<std::uint8_t>& rgb, int w, int h) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    std::vector<std::uint8_t> file = bmpHeader(w, h, 24, stride * static_cast<std::uint32_t>(h));
    const std::size_t header = file.size();
    file.resize(header + static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0);
    for (int r = 0; r < h; ++r) {  // bottom row first
        const std::uint8_t* src = rgb.data() + static_cast<std::size_t>(h - 1 - r) * w * 3;
        std::uint8_t* out = file.data() + header + static_cast<std::size_t>(r) * stride;
        for (int c = 0; c < w; ++c) {  // B, G, R
            out[3 * c] = src[3 * c + 2];
            out[3 * c + 1] = src[3 * c + 1];
            out[3 * c + 2] = src[3 * c];
        }
    }
    return file;
}

// False when the file cannot be written in full.
inline bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velstra2::test
