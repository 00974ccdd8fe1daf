/*
 * Serves reads from a memory block, moving at_ past the bytes copied; at the end read returns 0.
 */
#include "engine/mask/byte_source.h"

#include <algorithm>
#include <cstring>

namespace velstra2 {

std::size_t MemorySource::read(std::uint8_t* to, std::size_t n) {
    const std::size_t count = std::min(n, size_ - at_);
    if (count > 0) std::memcpy(to, bytes_ + at_, count);
    at_ += count;
    return count;
}

}  // namespace velstra2
