// Where the mask and heightmap readers take their bytes from: a file or a
// block of memory, read front to back, or from any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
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

// Bytes that can be read from any offset, as those of a file or a block of
// memory can: what the row readers take, since a bottom-up BMP's top row
// lies at its end.
class RandomAccessSource {
public:
    virtual ~RandomAccessSource() = default;
    // The number of bytes there are in all, as it was when the source was
    // made.
    virtual std::uint64_t size() const = 0;
    // Copies up to n bytes from `offset` on to `to`; fewer only at the end
    // (or on a read error, which error() then describes).
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) = 0;
    // Why the last read stopped short, or "" at a plain end.
    virtual std::string error() const { return ""; }
};

// A block of memory as a RandomAccessSource.
class MemoryBlock final : public RandomAccessSource {
public:
    MemoryBlock(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) override;

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
};

// A RandomAccessSource read front to back from its start, as a ByteSource.
class SequentialReader final : public ByteSource {
public:
    explicit SequentialReader(RandomAccessSource& source) : source_(source) {}
    std::uint64_t size() const override { return source_.size(); }
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        const std::size_t got = source_.readAt(at_, to, n);
        at_ += got;
        return got;
    }
    std::string error() const override { return source_.error(); }

private:
    RandomAccessSource& source_;
    std::uint64_t at_ = 0;
};

// A file that cannot be opened for reading; what() is the reason in words
// fit to show the user, without the file's name.
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the file of that name (UTF-8 on Windows, as platform::filePath
// takes it) to be read from any offset, at the size it has now. Throws
// FileOpenError with the system's reason, or saying that it is a device or
// a pipe, or a folder and not `kind` ("a BMP or PNG picture").
std::unique_ptr<RandomAccessSource> openFileSource(const std::string& name, const std::string& kind);

// The message of a file a reader refuses, "Cannot read WHAT "NAME":
// REASON.", the reason ended by one full stop whatever its source wrote.
std::string fileRefusal(const std::string& what, const std::string& name, std::string reason);

}  // namespace velstra2
