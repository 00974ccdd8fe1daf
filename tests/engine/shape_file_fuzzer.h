// The shapefile fuzzer's input: a .shp, a .shx and a .dbf in one block, the
// first two's lengths at its head (two 32-bit little-endian numbers), the
// .dbf all that follows; what the fuzzer and its seed writer share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velstra2::test {

// The field the fuzzer asks for as each record's width.
constexpr const char* kFuzzWidthField = "WIDTH";

struct FuzzParts {
    const std::uint8_t *shp = nullptr, *shx = nullptr, *dbf = nullptr;
    std::size_t shpSize = 0, shxSize = 0, dbfSize = 0;
};

inline std::size_t fuzzLength(const std::uint8_t* b) {
    return std::size_t{b[0]} | std::size_t{b[1]} << 8 | std::size_t{b[2]} << 16 | std::size_t{b[3]} << 24;
}

// The three parts of an input; lengths beyond its end are cut to it.
inline FuzzParts fuzzParts(const std::uint8_t* data, std::size_t size) {
    FuzzParts p;
    if (size < 8) return p;
    const std::size_t rest = size - 8;
    p.shpSize = std::min(fuzzLength(data), rest);
    p.shxSize = std::min(fuzzLength(data + 4), rest - p.shpSize);
    p.shp = data + 8;
    p.shx = p.shp + p.shpSize;
    p.dbf = p.shx + p.shxSize;
    p.dbfSize = rest - p.shpSize - p.shxSize;
    return p;
}

// The input holding the three parts.
inline std::vector<std::uint8_t> fuzzInput(const std::vector<std::uint8_t>& shp, const std::vector<std::uint8_t>& shx,
                                           const std::vector<std::uint8_t>& dbf) {
    std::vector<std::uint8_t> out;
    for (std::size_t n : {shp.size(), shx.size()})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), shp.begin(), shp.end());
    out.insert(out.end(), shx.begin(), shx.end());
    out.insert(out.end(), dbf.begin(), dbf.end());
    return out;
}

}  // namespace velstra2::test
