// The pixels of a picture that a spaced object's disc covers: the ground it
// owns, a disc of its spacing's diameter (unscaled), centred within a
// quarter pixel of the object. Worked out once per layer by integers from
// the disc's radius rounded once, so every platform draws the same pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velstra2 {

// A disc whose centre lies a quarter pixel left of and above its pixel's
// centre (the middle of the pixel's top-left quarter): the pixels (column
// c + dx, row r + dy, rows from the top) whose centres lie within the
// radius, (4 dx + 1)² + (4 dy + 1)² <= q², q the radius in quarter
// pixels. The other quarters take it mirrored: dx to -dx for a centre in
// the right half, dy to -dy for one in the lower half.
struct DiscMask {
    struct Row {
        int dy = 0;
        int from = 0, to = 0;            // the columns dx it covers, ends included
        int innerFrom = 0, innerTo = -1;  // those whose four neighbours it covers too (none when innerTo < innerFrom)
    };
    int quarterRadius = 0;
    std::vector<Row> rows;  // from the top row down
};

// The disc of an object of `spacing` metres on a picture of `size` pixels
// over `landmass` metres: its radius in quarter pixels is
// round(2 spacing size / landmass); none when that is under 4, a disc less
// than two pixels across, which is drawn as a dot.
std::optional<DiscMask> discMaskOf(double spacing, int size, int landmass);

}  // namespace velstra2
