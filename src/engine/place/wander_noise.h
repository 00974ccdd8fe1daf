// The smooth noise a layer's density wanders by (Wander): a gradient noise
// of four octaves from our own arithmetic, the same bits on every
// platform, its lattice points hashed by the keyed generator's mix.
#pragma once

#include <array>
#include <cstdint>

namespace velstra2 {

class WanderNoise {
public:
    // Octaves summed, each half the size and half the amplitude of the one
    // before.
    static constexpr int kOctaves = 4;

    // No noise: 0 everywhere.
    WanderNoise() = default;
    // The noise whose first octave's lattice points lie `size` metres apart
    // (above 0), for the run's seed and the noise's own.
    WanderNoise(double size, std::uint64_t runSeed, std::uint32_t seed);

    // The lattice cells last used, and their corners' gradients: positions
    // in the cells of the one before, as a pass's objects of one row mostly
    // are, skip hashing the corners again. One per thread; the noise is the
    // same with it or without.
    struct Cache {
        const WanderNoise* noise = nullptr;
        std::array<std::int64_t, kOctaves> i{}, j{};  // each octave's cell
        // Per corner (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1), each
        // octave's gradient.
        std::array<std::array<float, kOctaves>, 4> gx{}, gy{};
    };

    // The noise at (x, y) metres from the landmass's south-west corner (the
    // map origin is not added), in [-1, 1]. For octave k (0 to 3), whose
    // lattice points lie size / 2^k apart: u_k = x p_k and v_k = y p_k with
    // p_k = 2^k (1 / size) (in double precision; u_3 and v_3 are kept within
    // 2^62 of 0), i_k = floor(u_k), j_k = floor(v_k), and the fractions
    // fx = u_k - i_k, fy = v_k - j_k rounded to single precision. Then, in
    // single precision, with lerp(p, q, t) = p + (q - p) t and the quintic
    // fades a = fx^3 (fx (6 fx - 15) + 10), b likewise of fy,
    //   o_k = lerp(lerp(g00 . (fx, fy), g10 . (fx - 1, fy), a),
    //              lerp(g01 . (fx, fy - 1), g11 . (fx - 1, fy - 1), a), b),
    // g the gradient of lattice point (i_k + 0 or 1, j_k + 0 or 1), one of
    // (1, 1), (-1, 1), (1, -1), (-1, -1), (1, 0), (-1, 0), (0, 1), (0, -1)
    // by the top 3 bits of latticeHash. Each o_k lies in [-1, 1]; so does
    //   s = (o_0 w_0 + o_1 w_1) + (o_2 w_2 + o_3 w_3),
    // w_k = 2^(3 - k) / 15 (in single precision: 8/15, 4/15, 2/15, 1/15),
    // clamped to [-1, 1] against rounding, and the noise is
    //   n = s (1.5 - 0.5 s s),
    // which spreads it (its standard deviation over a large area is about
    // 0.24) and keeps it within [-1, 1].
    double at(double x, double y, Cache* cache = nullptr) const;

    // The hash of lattice point (i, j) of octave k: the keyed generator's
    // chain of SplitMix64 steps,
    //   z = mix64(runSeed + G); z = mix64(z + (seed << 32 | 10) G + G);
    //   z = mix64(z + k G + G); z = mix64(z + j G + G); z = mix64(z + i G + G),
    // i and j as 64-bit two's complement words.
    std::uint64_t latticeHash(int octave, std::int64_t i, std::int64_t j) const;

private:
    void fill(Cache& cache, std::int64_t i, std::int64_t j) const;

    std::array<std::uint64_t, kOctaves> keys_{};  // the chain up to the octave
    std::array<double, kOctaves> perMetre_{};     // p_k
    bool on_ = false;
};

}  // namespace velstra2
