// The keyed generator: draws that decide whether an object is kept (and,
// later, its size and lean), each worked out from who asks for it, never
// from the sequence that places the objects. So a rule that leaves an
// object out moves no other object, and a draw is the same whatever the
// threads, the order of the work or the other rules.
#pragma once

#include <cstdint>

namespace velstra2 {

// What a keyed draw is for: each rule draws under a tag of its own, so two
// rules' draws for one object are independent. The numbers are part of the
// lists' bytes: never change one, only add.
enum class Purpose : std::uint32_t {
    AltitudeFade = 1,
    SlopeFade = 2,
    Scale = 3,
    TiltAngle = 4,
    TiltDirection = 5,
    Elevation = 6,
    // The clumped scatter's draws, each keyed on from this one (clustered.h).
    Cluster = 7,
    Edge = 8,            // an edge's thinning
    Variation = 9,       // a wandering density's thinning
    WanderLattice = 10,  // the lattice points of its noise (keyed by the noise's seed in place of the list)
    // A keep-out's fade: this plus the keep-out's place in the run's list.
    KeepOutFade = 1000,
    KeepInFade = 2000,
};

constexpr Purpose purposeOf(Purpose base, std::uint32_t area) noexcept {
    return static_cast<Purpose>(static_cast<std::uint32_t>(base) + area);
}

// SplitMix64's output function (Stafford's mix 13): a bijection of 64-bit
// words whose every output bit depends on every input bit.
constexpr std::uint64_t mix64(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The golden-ratio constant each step of a keyed chain adds a part times.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// One step of a keyed chain: the part added times kGolden, plus kGolden,
// then mixed.
constexpr std::uint64_t keyStep(std::uint64_t z, std::uint64_t part) noexcept {
    return mix64(z + part * kGolden + kGolden);
}

// Who a draw is for: the run's seed, the list's place in the run (from 0,
// in the order of the run's lists) and the object's index in its list
// before anything is left out (for a spaced candidate: its number among
// the run's candidates), and for a spaced candidate the try (0 where it was
// drawn, then 1, 2... for its tries again).
struct DrawKey {
    std::uint64_t seed = 1;
    std::uint32_t list = 0;
    std::uint64_t index = 0;
    std::uint32_t attempt = 0;
};

// The draw of `purpose` for `key`: a chain of SplitMix64 steps, each adding
// one part of the key times the golden-ratio constant and mixing,
//   z = mix64(seed + G); z = mix64(z + (list << 32 | purpose) * G + G);
//   z = mix64(z + index * G + G); z = mix64(z + attempt * G + G),
// with G = 0x9E3779B97F4A7C15 and every sum modulo 2^64.
constexpr std::uint64_t keyedDraw(const DrawKey& key, Purpose purpose) noexcept {
    std::uint64_t z = mix64(key.seed + kGolden);
    z = keyStep(z, (std::uint64_t{key.list} << 32) | static_cast<std::uint32_t>(purpose));
    z = keyStep(z, key.index);
    return keyStep(z, key.attempt);
}

// keyedDraw's chain for one list and purpose, its first two steps worked
// out once (keyedPrefix): the same draws, two steps an object.
constexpr std::uint64_t keyedPrefix(std::uint64_t seed, std::uint32_t list, Purpose purpose) noexcept {
    return keyStep(mix64(seed + kGolden), (std::uint64_t{list} << 32) | static_cast<std::uint32_t>(purpose));
}
constexpr std::uint64_t keyedDrawFrom(std::uint64_t prefix, std::uint64_t index, std::uint32_t attempt) noexcept {
    return keyStep(keyStep(prefix, index), attempt);
}

// The draw as a number uniform over [0, 1): its top 53 bits over 2^53,
// exact in double precision.
constexpr double keyedUniform(const DrawKey& key, Purpose purpose) noexcept {
    return static_cast<double>(keyedDraw(key, purpose) >> 11) * 0x1.0p-53;
}

// Whether an object kept with chance `chance` is kept by this draw: always
// at 1 or more, never at 0 or less.
constexpr bool keptByChance(const DrawKey& key, Purpose purpose, double chance) noexcept {
    return chance >= 1 || (chance > 0 && keyedUniform(key, purpose) < chance);
}
// keyedUniform from a list's prefix for the purpose (keyedPrefix).
constexpr double keyedUniformFrom(std::uint64_t prefix, const DrawKey& key) noexcept {
    return static_cast<double>(keyedDrawFrom(prefix, key.index, key.attempt) >> 11) * 0x1.0p-53;
}

}  // namespace velstra2
