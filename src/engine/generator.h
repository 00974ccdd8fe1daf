// The pseudo-random sequence the object lists are drawn from.
#pragma once

#include <cstdint>

namespace velstra2 {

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

    // Skips n draws in O(log n) steps: the state after n draws is
    // A^n * s + C(n) with A^n and C(n) computed by squaring.
    void discard(std::uint64_t n) noexcept {
        std::uint32_t mul = 1, inc = 0;          // accumulated transform
        std::uint32_t curMul = kMul, curInc = kInc;  // transform of 2^i draws
        while (n) {
            if (n & 1) {
                mul *= curMul;
                inc = inc * curMul + curInc;
            }
            curInc = curInc * curMul + curInc;
            curMul *= curMul;
            n >>= 1;
        }
        state_ = state_ * mul + inc;
    }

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

}  // namespace velstra2
