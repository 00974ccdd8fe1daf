#include "engine/place/wander_noise.h"

#include <algorithm>
#include <cmath>

#include "engine/place/keyed.h"

namespace velstra2 {

namespace {

// The gradients, by the top 3 bits of a lattice point's hash: the four
// diagonals and the four axes.
constexpr float kGradX[8] = {1, -1, 1, -1, 1, -1, 0, 0};
constexpr float kGradY[8] = {1, 1, -1, -1, 0, 0, 1, -1};

// Lattice coordinates of the finest octave are kept within this, so that
// their floor is a whole number an int64 holds (positions on any landmass
// stay far below it for any size a recipe can give).
constexpr double kFarthest = 0x1p62;

// floor(u) for |u| <= kFarthest: a non-negative value's whole part, which
// the conversion gives without the run-time's floor (a call where SSE4.1
// is not assumed).
inline std::int64_t floorOf(double u) {
    return u >= 0 ? static_cast<std::int64_t>(u) : static_cast<std::int64_t>(std::floor(u));
}

// The four octaves side by side, one to a lane: the compiler's vectors,
// each lane rounded as the scalar operation would be (no contraction).
typedef float Octaves __attribute__((vector_size(4 * sizeof(float))));

inline Octaves load(const std::array<float, WanderNoise::kOctaves>& a) { return Octaves{a[0], a[1], a[2], a[3]}; }

}  // namespace

WanderNoise::WanderNoise(double size, std::uint64_t runSeed, std::uint32_t seed) : on_(size > 0) {
    std::uint64_t z = mix64(runSeed + kGolden);
    z = keyStep(z, (std::uint64_t{seed} << 32) | static_cast<std::uint32_t>(Purpose::WanderLattice));
    double per = on_ ? 1 / size : 0;
    for (int k = 0; k < kOctaves; ++k) {
        keys_[static_cast<std::size_t>(k)] = keyStep(z, static_cast<std::uint64_t>(k));
        perMetre_[static_cast<std::size_t>(k)] = per;
        per *= 2;
    }
}

std::uint64_t WanderNoise::latticeHash(int octave, std::int64_t i, std::int64_t j) const {
    const std::uint64_t row = keyStep(keys_[static_cast<std::size_t>(octave)], static_cast<std::uint64_t>(j));
    return keyStep(row, static_cast<std::uint64_t>(i));
}

// The gradients of the corners of the cells around the finest octave's
// cell (i, j): octave k's cell is (i >> (3 - k), j >> (3 - k)), its
// coordinates being the finest octave's halved 3 - k times, exactly.
void WanderNoise::fill(Cache& c, std::int64_t i, std::int64_t j) const {
    const bool mine = c.noise == this;
    for (int k = 0; k < kOctaves; ++k) {
        const int shift = kOctaves - 1 - k;
        const std::int64_t ik = i >> shift, jk = j >> shift;
        const auto o = static_cast<std::size_t>(k);
        if (mine && c.i[o] == ik && c.j[o] == jk) continue;  // a coarser cell is left less often
        c.i[o] = ik;
        c.j[o] = jk;
        const std::uint64_t key = keys_[static_cast<std::size_t>(k)];
        const std::uint64_t row0 = keyStep(key, static_cast<std::uint64_t>(jk));
        const std::uint64_t row1 = keyStep(key, static_cast<std::uint64_t>(jk + 1));
        const std::uint64_t corner[4] = {keyStep(row0, static_cast<std::uint64_t>(ik)),
                                         keyStep(row0, static_cast<std::uint64_t>(ik + 1)),
                                         keyStep(row1, static_cast<std::uint64_t>(ik)),
                                         keyStep(row1, static_cast<std::uint64_t>(ik + 1))};
        for (std::size_t q = 0; q < 4; ++q) {
            c.gx[q][static_cast<std::size_t>(k)] = kGradX[corner[q] >> 61];
            c.gy[q][static_cast<std::size_t>(k)] = kGradY[corner[q] >> 61];
        }
    }
    c.noise = this;
}

double WanderNoise::at(double x, double y, Cache* cache) const {
    if (!on_) return 0;
    constexpr int kFinest = kOctaves - 1;
    const double u = std::clamp(x * perMetre_[kFinest], -kFarthest, kFarthest);
    const double v = std::clamp(y * perMetre_[kFinest], -kFarthest, kFarthest);
    const std::int64_t i = floorOf(u), j = floorOf(v);
    if (cache == nullptr) {
        Cache own;
        return at(x, y, &own);
    }
    const Cache& c = *cache;
    if (c.noise != this || c.i[kFinest] != i || c.j[kFinest] != j) fill(*cache, i, j);
    // Each octave's coordinates are the finest's halved, exactly, and its
    // cell the finest's shifted: u_k - i_k is exact in double precision.
    static_assert(kOctaves == 4);
    const auto fraction = [](double w, std::int64_t cell, int shift) {
        return static_cast<float>(w * (1.0 / static_cast<double>(std::int64_t{1} << shift)) -
                                  static_cast<double>(cell >> shift));
    };
    const Octaves fx = {fraction(u, i, 3), fraction(u, i, 2), fraction(u, i, 1), fraction(u, i, 0)};
    const Octaves fy = {fraction(v, j, 3), fraction(v, j, 2), fraction(v, j, 1), fraction(v, j, 0)};
    const Octaves one = {1, 1, 1, 1};
    const Octaves n00 = load(c.gx[0]) * fx + load(c.gy[0]) * fy;
    const Octaves n10 = load(c.gx[1]) * (fx - one) + load(c.gy[1]) * fy;
    const Octaves n01 = load(c.gx[2]) * fx + load(c.gy[2]) * (fy - one);
    const Octaves n11 = load(c.gx[3]) * (fx - one) + load(c.gy[3]) * (fy - one);
    const Octaves six = {6, 6, 6, 6}, fifteen = {15, 15, 15, 15}, ten = {10, 10, 10, 10};
    const Octaves a = fx * fx * fx * (fx * (fx * six - fifteen) + ten);
    const Octaves b = fy * fy * fy * (fy * (fy * six - fifteen) + ten);
    const Octaves low = n00 + (n10 - n00) * a, high = n01 + (n11 - n01) * a;
    const Octaves weights = {8.0f / 15, 4.0f / 15, 2.0f / 15, 1.0f / 15};
    const Octaves o = (low + (high - low) * b) * weights;
    const float s = std::clamp((o[0] + o[1]) + (o[2] + o[3]), -1.0f, 1.0f);
    return static_cast<double>(s * (1.5f - 0.5f * (s * s)));
}

}  // namespace velstra2
