// The pseudo-random sequence the object lists are drawn from.
#pragma once

#include <cstdint>

#include "engine/place/wide_math.h"

namespace velstra2 {

// The state n steps of s -> s * mul + inc after `state`, in O(log n): the
// n-step map is A^n * s + C(n), with A^n and C(n) built by squaring. Both
// generators' jump-ahead uses it, so a block of the parallel pass starts
// where the sequential pass would be.
template <class Word>
struct CongruentialJump {
    Word mul, inc;  // n steps: s -> s * mul + inc
};

template <class Word>
constexpr CongruentialJump<Word> congruentialJump(Word mul, Word inc, std::uint64_t n) noexcept {
    Word stepMul = 1, stepInc = 0;          // accumulated transform
    Word curMul = mul, curInc = inc;        // transform of 2^i steps
    while (n) {
        if (n & 1) {
            stepMul *= curMul;
            stepInc = stepInc * curMul + curInc;
        }
        curInc = curInc * curMul + curInc;
        curMul *= curMul;
        n >>= 1;
    }
    return {stepMul, stepInc};
}

template <class Word>
constexpr Word skipCongruential(Word state, Word mul, Word inc, std::uint64_t n) noexcept {
    const CongruentialJump<Word> j = congruentialJump(mul, inc, n);
    return state * j.mul + j.inc;
}

// The Windows C run-time library's rand(): 0..32767, state 1 when never
// seeded, so lists match those written on that platform byte for byte.
class CrtRand {
public:
    static constexpr int kMax = 32767;
    static constexpr std::uint32_t kUnseeded = 1;

    CrtRand() = default;
    explicit CrtRand(std::uint32_t seed) : state_(seed) {}

    // As srand(seed).
    void seed(std::uint32_t seed) noexcept { state_ = seed; }

    int next() noexcept {
        state_ = state_ * kMul + kInc;
        return draw(state_);
    }

    // The next three draws at once. Each is worked out from the state before
    // them, so none waits for the one before it.
    struct Three {
        int first, second, third;
    };
    Three nextThree() noexcept {
        const std::uint32_t s = state_;
        state_ = s * kMul3 + kInc3;
        return Three{draw(s * kMul + kInc), draw(s * kMul2 + kInc2), draw(state_)};
    }

    // Skips n draws in O(log n) steps.
    void discard(std::uint64_t n) noexcept { state_ = skipCongruential(state_, kMul, kInc, n); }

    std::uint32_t state() const noexcept { return state_; }

private:
    static constexpr std::uint32_t kMul = 214013u;
    static constexpr std::uint32_t kInc = 2531011u;
    // Two and three steps at once.
    static constexpr std::uint32_t kMul2 = kMul * kMul;
    static constexpr std::uint32_t kInc2 = kInc * kMul + kInc;
    static constexpr std::uint32_t kMul3 = kMul2 * kMul;
    static constexpr std::uint32_t kInc3 = kInc2 * kMul + kInc;

    static int draw(std::uint32_t state) noexcept { return static_cast<int>((state >> 16) & 0x7FFF); }
    std::uint32_t state_ = kUnseeded;
};

// The generator of the even scatter: O'Neill's PCG64 (a 128-bit linear
// congruential state with the XSL RR output function, 64 bits a draw; the
// generator of NumPy's default bit generator). It passes the TestU01 and
// PractRand batteries, its period is 2^128, and like CrtRand it can jump
// ahead in O(log n) steps, so the parallel pass starts every block at its
// own draw.
class EvenRand {
public:
    static constexpr std::uint32_t kUnseeded = 1;

    // Seeding as pcg64_srandom_r(seed, stream) of the reference code.
    explicit EvenRand(std::uint64_t seed = kUnseeded, std::uint64_t stream = kStream) {
        inc_ = (u128{stream} << 1) | 1u;
        state_ = 0;
        step();
        state_ += seed;
        step();
    }

    std::uint64_t next() noexcept {
        step();
        const auto hi = static_cast<std::uint64_t>(state_ >> 64);
        const auto lo = static_cast<std::uint64_t>(state_);
        const unsigned rot = static_cast<unsigned>(state_ >> 122);
        const std::uint64_t x = hi ^ lo;
        return (x >> rot) | (x << ((64u - rot) & 63u));
    }

    // Skips n draws in O(log n) steps.
    void discard(std::uint64_t n) noexcept { state_ = skipCongruential(state_, kMul, inc_, n); }

    // A skip of n draws worked out once, to be taken many times at the cost
    // of one draw (for generators of this one's stream).
    using Jump = CongruentialJump<u128>;
    Jump jumpOf(std::uint64_t n) const noexcept { return congruentialJump(kMul, inc_, n); }
    void jump(const Jump& j) noexcept { state_ = state_ * j.mul + j.inc; }

    bool operator==(const EvenRand&) const = default;

private:
    static constexpr u128 kMul = (u128{0x2360ED051FC65DA4ull} << 64) | 0x4385DF649FCCF645ull;
    static constexpr std::uint64_t kStream = 0xda3e39cb94b95bdbull;

    void step() noexcept { state_ = state_ * kMul + inc_; }

    u128 state_;
    u128 inc_;
};

}  // namespace velstra2
