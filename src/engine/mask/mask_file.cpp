/*
 * Turns a path into a decoded raster, or into one error that names the path and the reason.
 * readMaskFile checks the path, opens it and wraps the stream in a FileSource; decodeMask reads up
 * to 16 bytes from that to pick a decoder. The decoder then pulls its bytes through a Replay, so
 * it still sees the file from the first byte. A BmpError or PngError it throws comes back to
 * readMaskFile, which adds the path.
 */
#include "engine/mask/mask_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/mask/bmp_reader.h"
#include "engine/mask/png_reader.h"
#include "engine/platform.h"

namespace velstra2 {

namespace {

// The reason as a sentence end: one full stop, whatever the source wrote.
std::string sentence(std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return reason + ".";
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw MaskFileError("Cannot read mask \"" + path + "\": " + sentence(reason));
}

std::string systemReason(int error, const char* fallback) {
    return error != 0 ? std::generic_category().message(error) : fallback;
}

// A file read front to back through a standard stream.
class FileSource final : public ByteSource {
public:
    FileSource(std::ifstream& in, std::uint64_t size) : in_(in), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        // Cleared first, so that an errno left by an earlier call is not reported as the reason
        // for this read.
        errno = 0;
        in_.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
        const auto got = static_cast<std::size_t>(in_.gcount());
        // A plain end of file sets eof and fail but not bad, so error_ stays empty and a short
        // file can be told from a failed read.
        if (got < n && in_.bad()) error_ = systemReason(errno, "the file cannot be read");
        return got;
    }
    std::string error() const override { return error_; }

private:
    std::ifstream& in_;
    std::uint64_t size_;
    std::string error_;
};

// The first bytes, read to tell the format, given back before the rest.
class Replay final : public ByteSource {
public:
    Replay(ByteSource& source, const std::uint8_t* head, std::size_t size) : source_(source), head_(head), left_(size) {}
    std::uint64_t size() const override { return source_.size(); }
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        if (left_ == 0) return source_.read(to, n);
        // May give fewer than n bytes although the source has more: with 16 held, two reads of 10
        // give 10 and then 6, and the third goes to the source.
        const std::size_t step = std::min(n, left_);
        std::memcpy(to, head_, step);
        head_ += step;
        left_ -= step;
        return step;
    }
    std::string error() const override { return source_.error(); }

private:
    ByteSource& source_;
    // Borrowed from decodeMask's stack array, which outlives the Replay.
    const std::uint8_t* head_;
    std::size_t left_;
};

}  // namespace

MaskRaster decodeMask(ByteSource& source) {
    std::uint8_t head[16];
    std::size_t got = 0;
    // A source may return less than asked for; only 0 ends the loop, so a short read does not
    // spoil the format test.
    while (got < sizeof head) {
        const std::size_t n = source.read(head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
    }
    Replay replay(source, head, got);
    if (isPngSignature(head, got)) return decodePng(replay);
    // An empty file goes to the BMP reader, which says so.
    if (got == 0 || (got >= 2 && head[0] == 'B' && head[1] == 'M')) return decodeBmp(replay);
    const std::string kind = otherImageKind(head, got);
    if (!kind.empty()) throw BmpError("the file is " + kind + ", not a BMP or PNG picture");
    throw BmpError("the file is neither a BMP nor a PNG picture (it starts with neither \"BM\" nor the PNG signature)");
}

MaskRaster readMaskFile(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file = platform::filePath(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before ec, so a missing file gets the same message whether or not ec is set.
    if (status.type() == fs::file_type::not_found)
        refuse(path, std::make_error_code(std::errc::no_such_file_or_directory).message());
    if (ec) refuse(path, ec.message());
    if (fs::is_directory(status)) refuse(path, "this is a folder, not a BMP or PNG picture");
    if (!fs::is_regular_file(status)) refuse(path, "this is not a file but a device or a pipe");
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) refuse(path, ec.message());

    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) refuse(path, systemReason(errno, "the file cannot be opened"));
    FileSource source(in, size);
    // Other exceptions, such as std::bad_alloc, pass through unchanged.
    try {
        return decodeMask(source);
    } catch (const BmpError& e) {
        refuse(path, e.what());
    } catch (const PngError& e) {
        refuse(path, e.what());
    }
}

}  // namespace velstra2
