/*
 * Serves bytes from memory blocks and files, and opens files after checking what they are.
 * Front-to-back reads advance a position, while reads at an offset go by the offset given; the
 * file version remembers where its stream stands only to skip needless seeks. A short count ends a
 * read, and for a file the stored error text tells a fault from a plain end. Refusals on opening
 * are thrown as FileOpenError.
 */
#include "engine/mask/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/platform.h"

namespace velstra2 {

std::size_t MemorySource::read(std::uint8_t* to, std::size_t n) {
    const std::size_t count = std::min(n, size_ - at_);
    if (count > 0) std::memcpy(to, bytes_ + at_, count);
    at_ += count;
    return count;
}

std::size_t MemoryBlock::readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) {
    // This test comes first so that the unsigned subtraction below cannot wrap. With 10 bytes
    // held, offset 8 and n 4 give 2 bytes.
    if (offset >= size_) return 0;
    const std::size_t count = std::min<std::uint64_t>(n, size_ - offset);
    if (count > 0) std::memcpy(to, bytes_ + offset, count);
    return count;
}

namespace {

std::string systemReason(int error, const char* fallback) {
    // Streams need not set errno, so callers zero it first and a remaining 0 selects the fallback
    // text.
    return error != 0 ? std::generic_category().message(error) : fallback;
}

// A file read through a standard stream, from any offset.
class FileSource final : public RandomAccessSource {
public:
    FileSource(const std::filesystem::path& file, std::uint64_t size) : in_(file, std::ios::binary), size_(size) {}
    bool isOpen() const { return static_cast<bool>(in_); }
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) override {
        errno = 0;
        // Sequential reads skip the seek: after 100 bytes from offset 0, at_ is 100 and a read
        // there goes straight on.
        if (offset != at_) {
            in_.clear();
            in_.seekg(static_cast<std::streamoff>(offset));
            if (!in_) {
                error_ = systemReason(errno, "the file cannot be read");
                at_ = UINT64_MAX;
                return 0;
            }
        }
        in_.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
        const auto got = static_cast<std::size_t>(in_.gcount());
        at_ = offset + got;
        if (got < n) {
            if (in_.bad()) error_ = systemReason(errno, "the file cannot be read");
            at_ = UINT64_MAX;  // the stream's state is cleared before the next read
        }
        return got;
    }
    std::string error() const override { return error_; }

private:
    std::ifstream in_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;  // where the stream stands
    std::string error_;
};

[[noreturn]] void refuse(const std::string& reason) { throw FileOpenError(reason); }

}  // namespace

std::unique_ptr<RandomAccessSource> openFileSource(const std::string& name, const std::string& kind) {
    namespace fs = std::filesystem;
    const fs::path file = platform::filePath(name);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before ec, which may also be set for a missing file, so that case has one fixed
    // message.
    if (status.type() == fs::file_type::not_found)
        refuse(std::make_error_code(std::errc::no_such_file_or_directory).message());
    if (ec) refuse(ec.message());
    if (fs::is_directory(status)) refuse("this is a folder, not " + kind);
    if (!fs::is_regular_file(status)) refuse("this is not a file but a device or a pipe");
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) refuse(ec.message());

    errno = 0;
    auto source = std::make_unique<FileSource>(file, size);
    if (!source->isOpen()) refuse(systemReason(errno, "the file cannot be opened"));
    return source;
}

std::string fileRefusal(const std::string& what, const std::string& name, std::string reason) {
    // A reason ending in a full stop and a newline loses both, so the message closes with just one
    // full stop.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return "Cannot read " + what + " \"" + name + "\": " + reason + ".";
}

}  // namespace velstra2
