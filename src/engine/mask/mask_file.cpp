/*
 * Tells a BMP from a PNG by the first bytes and hands the picture to the matching reader, either
 * whole as a raster or a row at a time. The functions that take a source let BmpError and PngError
 * through, while those that take a path run the same code inside naming, which rethrows as
 * MaskFileError with the path. A forward-only source has its first bytes replayed to the decoder,
 * whereas a random-access one is simply read again from its start.
 */
#include "engine/mask/mask_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/mask/bmp_reader.h"
#include "engine/mask/png_reader.h"

namespace velstra2 {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw MaskFileError(fileRefusal("mask", path, reason));
}

// Runs f, turning a reader's refusal into one that names the file.
template <class F>
decltype(auto) naming(const std::string& path, F&& f) {
    // As refuse never returns, the catch branches need no value and f's own return type passes
    // through. Exceptions of other types leave unchanged.
    try {
        return f();
    } catch (const BmpError& e) {
        refuse(path, e.what());
    } catch (const PngError& e) {
        refuse(path, e.what());
    } catch (const FileOpenError& e) {
        refuse(path, e.what());
    }
}

// Opens the file, refusing what is not one with readMaskFile's words.
std::unique_ptr<RandomAccessSource> openFile(const std::string& path) {
    return naming(path, [&] { return openFileSource(path, "a BMP or PNG picture"); });
}

// The first bytes, read to tell the format, given back before the rest.
class Replay final : public ByteSource {
public:
    Replay(ByteSource& source, const std::uint8_t* head, std::size_t size) : source_(source), head_(head), left_(size) {}
    std::uint64_t size() const override { return source_.size(); }
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        // A read never joins the head and the source: with 16 bytes left, a request for 100
        // returns 16, and the next one goes to the source.
        if (left_ == 0) return source_.read(to, n);
        const std::size_t step = std::min(n, left_);
        std::memcpy(to, head_, step);
        head_ += step;
        left_ -= step;
        return step;
    }
    std::string error() const override { return source_.error(); }

private:
    ByteSource& source_;
    const std::uint8_t* head_;
    std::size_t left_;
};

enum class Format { Bmp, Png };

// The format the first bytes (got of them) tell; refuses any other.
Format formatOf(const std::uint8_t* head, std::size_t got) {
    if (isPngSignature(head, got)) return Format::Png;
    // An empty file goes to the BMP reader, which says so.
    if (got == 0 || (got >= 2 && head[0] == 'B' && head[1] == 'M')) return Format::Bmp;
    // Both refusals below are BmpError, so callers have no third type to catch.
    const std::string kind = otherImageKind(head, got);
    if (!kind.empty()) throw BmpError("the file is " + kind + ", not a BMP or PNG picture");
    throw BmpError("the file is neither a BMP nor a PNG picture (it starts with neither \"BM\" nor the PNG signature)");
}

constexpr std::size_t kHeadBytes = 16;

// A file's reader with the file it reads, its refusals naming the file.
class FileRows final : public MaskRowReader {
public:
    // The members are initialised in the order they are declared, so path_ and file_ are ready
    // when rows_ is opened on them. Destruction runs the other way, and the file outlives the
    // reader that refers to it.
    FileRows(std::string path, std::unique_ptr<RandomAccessSource> file)
        : path_(std::move(path)), file_(std::move(file)), rows_(naming(path_, [&] { return openMaskRows(*file_); })) {}
    std::int64_t width() const override { return rows_->width(); }
    std::int64_t height() const override { return rows_->height(); }
    void readRow(std::uint8_t* rgb) override {
        naming(path_, [&] { rows_->readRow(rgb); });
    }
    void finish() override {
        naming(path_, [&] { rows_->finish(); });
    }

private:
    std::string path_;
    std::unique_ptr<RandomAccessSource> file_;
    std::unique_ptr<MaskRowReader> rows_;
};

}  // namespace

MaskRaster decodeMask(ByteSource& source) {
    std::uint8_t head[kHeadBytes];
    std::size_t got = 0;
    // A read may give fewer bytes than asked, so this goes on until the head is full or a read
    // returns 0. A shorter file leaves got below 16.
    while (got < sizeof head) {
        const std::size_t n = source.read(head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
    }
    Replay replay(source, head, got);
    return formatOf(head, got) == Format::Png ? decodePng(replay) : decodeBmp(replay);
}

MaskRaster readMaskFile(const std::string& path) {
    const std::unique_ptr<RandomAccessSource> file = openFile(path);
    return naming(path, [&] {
        SequentialReader reader(*file);
        return decodeMask(reader);
    });
}

std::unique_ptr<MaskRowReader> openMaskRows(RandomAccessSource& source) {
    std::uint8_t head[kHeadBytes];
    std::size_t got = 0;
    while (got < sizeof head) {
        // Reading by offset consumes nothing, so no Replay is needed here.
        const std::size_t n = source.readAt(got, head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
    }
    return formatOf(head, got) == Format::Png ? openPngRows(source) : openBmpRows(source);
}

std::unique_ptr<MaskRowReader> openMaskRows(const std::string& path) {
    return std::make_unique<FileRows>(path, openFile(path));
}

}  // namespace velstra2
