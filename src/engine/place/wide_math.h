// 128-bit integer arithmetic: one type and one multiply helper, so the
// engine builds with GCC and Clang (unsigned __int128) and with MSVC (its
// standard library's 128-bit class and the __umulh intrinsic).
#pragma once

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <__msvc_int128.hpp>
#include <intrin.h>
#endif

namespace velstra2 {

#if defined(_MSC_VER) && !defined(__clang__)
using u128 = std::_Unsigned128;
#else
using u128 = unsigned __int128;
#endif

// The high 64 bits of the 128-bit product a * b.
inline std::uint64_t mulHigh64(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(_MSC_VER) && !defined(__clang__) && (defined(_M_X64) || defined(_M_ARM64))
    return __umulh(a, b);
#else
    return static_cast<std::uint64_t>((static_cast<u128>(a) * b) >> 64);
#endif
}

}  // namespace velstra2
