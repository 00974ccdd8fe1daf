// Writes small BMP files for tests: 24-bit, bottom-up, from packed RGB rows
// given top to bottom.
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
    for (int r = h - 1; r >= 0; --r) {
        const std::uint8_t* p = rgb.data() + static_cast<std::size_t>(r) * w * 3;
        for (int c = 0; c < w; ++c) {
            file.push_back(p[3 * c + 2]);
            file.push_back(p[3 * c + 1]);
            file.push_back(p[3 * c]);
        }
        file.resize(file.size() + (stride - 3 * static_cast<std::uint32_t>(w)), 0);
    }
    return file;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velstra2::test
