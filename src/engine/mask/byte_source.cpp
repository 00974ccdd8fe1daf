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

std::size_t MemoryBlock::readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) {
    if (offset >= size_) return 0;
    const std::size_t count = std::min<std::uint64_t>(n, size_ - offset);
    if (count > 0) std::memcpy(to, bytes_ + offset, count);
    return count;
}

}  // namespace velstra2
