// The placing pass: object lines from the pixels of one channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "generator.h"
#include "mask.h"
#include "wide_math.h"

namespace velstra2 {

struct Placement {
    float x;
    float y;
    float direction;
};

// Where one object lands from its fraction draw r1 (f = r1 / 32767, shared
// by x, y and the direction) and its whole-metre offsets dx and dy inside the
// square whose corner is (x0, y0).
inline Placement placeAt(int r1, int dx, int dy, float x0, float y0) noexcept {
    const float f = static_cast<float>(r1) / static_cast<float>(CrtRand::kMax);
    const double fd = f;
    return Placement{
        static_cast<float>(static_cast<double>(dx) + static_cast<double>(x0) + fd),
        static_cast<float>(static_cast<double>(dy) + static_cast<double>(y0) + fd),
        static_cast<float>(fd * 360.0 - 180.0),
    };
}

// Where one object lands, from its three draws: r1 gives the fraction, r2 and
// r3 the whole-metre offsets modulo q, the integer part of the square size
// (q >= 1).
inline Placement placeObject(int r1, int r2, int r3, int q, float x0, float y0) noexcept {
    return placeAt(r1, r2 % q, r3 % q, x0, y0);
}

// r % q for a fixed q >= 1 and any r >= 0 below 2^32, by two multiplications
// instead of a division (Lemire's method: exact over that whole range).
class Modulus {
public:
    explicit Modulus(std::uint32_t q) : q_(q), inverse_(~std::uint64_t{0} / q + 1) {}
    std::uint32_t operator()(std::uint32_t r) const noexcept {
        const std::uint64_t low = inverse_ * r;
        return static_cast<std::uint32_t>(mulHigh64(low, q_));
    }

private:
    std::uint64_t q_;
    std::uint64_t inverse_;
};

// Receives the finished lines of a list. put returns false when the line could
// not be written; the pass then stops.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual bool put(std::string_view line) = 0;
};

// Called after every line with the number of lines written so far.
using PlaceProgress = std::function<void(std::int64_t written)>;

struct PlaceResult {
    std::int64_t written = 0;
    bool complete = true;  // false: the sink refused a line
};

// Receives a list in blocks of whole lines, in order. putBlock returns false
// when the block could not be written; the pass then stops.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual bool putBlock(std::string_view lines, std::int64_t count) = 0;
};

// Walks the mask in the shared scan order and, for each pixel, places
// objectsPerPixel(v, density) objects with three draws each, handing every
// line to the sink. The square size must be at least one metre whenever a
// pixel yields an object (std::logic_error otherwise: the caller checks
// first, see listProblem).
PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, CrtRand& rand, LineSink& sink,
                         const PlaceProgress& progress = {});

// The same pass on several threads, for a sink that takes blocks: exactly the
// bytes of placeObjects, in the same order, and the generator left where
// placeObjects leaves it. The generator jumps ahead to the first draw of each
// block, so blocks are placed at once and handed to the sink in order, a few
// hundred KiB at a time (memory stays a few MiB whatever the list's length).
// threads <= 0 means one per processor. The sink and the progress callback
// (with the lines written so far, once for each block as it is handed on)
// are only called on the calling thread. When the sink refuses a block the generator stands
// after the draws of the lines before it plus one line, as placeObjects
// leaves it when a sink refuses a line.
PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, CrtRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress = {});

}  // namespace velstra2
