// Where the objects of one channel land: the placers of each scatter and the
// walk over the pixels that every pass, the picture and the spaced scatter
// share.
#pragma once

#include <cstdint>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/place/wide_math.h"

namespace velstra2 {

// Every object takes this many draws of its generator, whatever the scatter
// (x, y and the direction; the classic scatter's first draw serves all three
// as a fraction, its other two give whole-metre offsets).
constexpr std::uint64_t kDrawsPerObject = 3;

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

// The direction of a classic object from its fraction draw r1 alone.
inline float classicDirection(int r1) noexcept { return placeAt(r1, 0, 0, 0.0f, 0.0f).direction; }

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

// How a list spreads its objects over each pixel's square.
// Classic: the run-time generator's three 15-bit draws an object, one
// fraction for x, y and the direction, whole-metre offsets below q (the
// lists of the window, byte for byte). Even: three 64-bit draws of EvenRand
// an object, each position uniform over the whole square and the direction
// uniform in [-180, 180), all three independent.
enum class Scatter { Classic, Even };

// The ground square of one pixel: [x0, x1) x [y0, y1), the corners of this
// pixel and of the next one along each axis as the scan computes them, so
// neighbouring squares meet without a gap or an overlap.
struct Square {
    float x0, y0, x1, y1;
};

// A value uniform over [lo, hi) from a 64-bit draw: its top 53 bits as a
// fraction, the point worked out in double precision and rounded once to
// single precision; a value that rounds up to hi is kept below it.
inline float evenlyIn(std::uint64_t draw, float lo, float hi) noexcept {
    const double u = static_cast<double>(draw >> 11) * 0x1.0p-53;
    const double lod = lo;
    const float v = static_cast<float>(lod + u * (static_cast<double>(hi) - lod));
    if (v < hi) return v;
    return hi > lo ? std::nextafter(hi, lo) : lo;
}

// Where one object of the even scatter lands from its three draws.
inline Placement placeEvenly(std::uint64_t a, std::uint64_t b, std::uint64_t c, const Square& sq) noexcept {
    return Placement{evenlyIn(a, sq.x0, sq.x1), evenlyIn(b, sq.y0, sq.y1), evenlyIn(c, -180.0f, 180.0f)};
}

// Draws and places the objects of squares of one size, three draws each.
// fraction receives the classic fraction draw (it decides the direction's
// text); the even placer leaves it alone.
class ClassicPlacer {
public:
    using Rand = CrtRand;
    // Throws std::logic_error for squares below one metre, where no
    // whole-metre offset exists (the caller checks first, see listProblem).
    explicit ClassicPlacer(float square) : modulus_(wholeMetres(square)), offsets_(square >= 2.0f) {}

    Placement place(CrtRand& rand, const Square& sq, int& fraction) const noexcept {
        const auto [r1, r2, r3] = rand.nextThree();
        fraction = r1;
        // Squares below two metres have q = 1, where every offset is 0.
        const int dx = offsets_ ? static_cast<int>(modulus_(static_cast<std::uint32_t>(r2))) : 0;
        const int dy = offsets_ ? static_cast<int>(modulus_(static_cast<std::uint32_t>(r3))) : 0;
        return placeAt(r1, dx, dy, sq.x0, sq.y0);
    }

private:
    static std::uint32_t wholeMetres(float square) {
        if (!(square >= 1.0f)) throw std::logic_error("square size below one metre");
        return static_cast<std::uint32_t>(square);
    }
    Modulus modulus_;
    bool offsets_;
};

class EvenPlacer {
public:
    using Rand = EvenRand;
    explicit EvenPlacer(float) {}
    Placement place(EvenRand& rand, const Square& sq, int&) const noexcept {
        const std::uint64_t a = rand.next();
        const std::uint64_t b = rand.next();
        return placeEvenly(a, b, rand.next(), sq);
    }
};

template <class Rand>
using PlacerFor = std::conditional_t<std::is_same_v<Rand, CrtRand>, ClassicPlacer, EvenPlacer>;

// The corner of pixel i along either axis: i squares from the origin,
// rounded once to single precision.
inline float squareCorner(std::int64_t i, float square) noexcept { return static_cast<float>(i) * square; }

inline Square squareOf(std::int64_t column, std::int64_t rowNumber, float square) noexcept {
    return Square{squareCorner(column, square), squareCorner(rowNumber, square), squareCorner(column + 1, square),
                  squareCorner(rowNumber + 1, square)};
}

// Places the objects of rows [firstRow, endRow) of the scan, skipping the
// first `skip` objects of those rows (their draws must already be behind
// rand), and calls visit(placement, fraction) for each until visit returns
// false. Returns false when visit stopped the walk. The placing passes and
// the picture of a list all place their objects here, so they agree.
template <class Rand, class Visit>
bool placeRows(const MaskView& mask, Channel channel, int density, float square, Rand& rand,
               std::int64_t firstRow, std::int64_t endRow, std::int64_t skip, Visit&& visit) {
    std::optional<PlacerFor<Rand>> placer;  // made at the first object: no mask means no square size
    return scanRows(mask, channel, firstRow, endRow, [&](int v, std::int64_t c, std::int64_t k) {
        std::int64_t n = objectsPerPixel(v, density);
        if (skip >= n) {
            skip -= n;
            return true;
        }
        n -= skip;
        skip = 0;
        if (!placer) placer.emplace(square);
        const Square sq = squareOf(c, k, square);
        for (std::int64_t i = 0; i < n; ++i) {
            int fraction = 0;
            const Placement o = placer->place(rand, sq, fraction);
            if (!visit(o, fraction)) return false;
        }
        return true;
    });
}

// Places every object of the channel in the scan order, as the placing pass
// does, calling visit(placement) for each.
template <class Rand, class Visit>
void forEachObject(const MaskView& mask, Channel channel, int density, float square, Rand& rand, Visit&& visit) {
    placeRows(mask, channel, density, square, rand, 0, scanRowCount(mask), 0, [&](const Placement& o, int) {
        visit(o);
        return true;
    });
}

}  // namespace velstra2
