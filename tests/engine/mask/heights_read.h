// Reading every height of a heightmap reader, for the heightmap tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mask/byte_source.h"
#include "engine/mask/height_rows.h"

namespace velstra2::test {

// A heightmap as a reader gives it, or its refusal.
struct ReadHeights {
    std::string error;            // "" when every row and finish() went through
    std::int64_t failedRow = -1;  // the row whose reading threw; height(): finish(); -1: opening
    HeightmapInfo info;
    std::vector<double> heights;  // the rows read, top row first
};

// Opens the reader with `open`, reads every row and calls finish().
inline ReadHeights readHeights(const std::function<std::unique_ptr<HeightRowReader>()>& open) {
    ReadHeights r;
    try {
        const std::unique_ptr<HeightRowReader> rows = open();
        r.info = rows->info();
        const auto width = static_cast<std::size_t>(r.info.width);
        for (r.failedRow = 0; r.failedRow < r.info.height; ++r.failedRow) {
            r.heights.resize(width * static_cast<std::size_t>(r.failedRow + 1), -12345.0);
            rows->readRow(r.heights.data() + width * static_cast<std::size_t>(r.failedRow));
        }
        rows->finish();
        r.failedRow = -1;
    } catch (const HeightmapError& e) {
        r.error = e.what();
    }
    return r;
}

// The bytes as a source for one reading.
inline ReadHeights readHeights(const std::vector<std::uint8_t>& bytes,
                               const std::function<std::unique_ptr<HeightRowReader>(RandomAccessSource&)>& open) {
    MemoryBlock source(bytes.data(), bytes.size());
    return readHeights([&] { return open(source); });
}

}  // namespace velstra2::test
