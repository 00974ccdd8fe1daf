// Where the mask readers take their bytes from: a file or a block of memory,
// front to back, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velstra2 {

// Where the reader takes its bytes from, front to back, once.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The number of bytes there are in all.
    virtual std::uint64_t size() const = 0;
    // Copies up to n of the next bytes to `to`; fewer only at the end (or on
    // a read error, which error() then describes).
    virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
    // Why the last read stopped short, or "" at a plain end.
    virtual std::string error() const { return ""; }
};

// A block of memory as a ByteSource.
class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint8_t* to, std::size_t n) override;

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace velstra2
