#include "engine/mask/png_reader.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform.h"

namespace velstra2 {

bool isPngSignature(const std::uint8_t* bytes, std::size_t size) {
    return size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
}

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw PngError(reason); }

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The most bytes deflate can make of one byte of input (258 bytes from two
// one-bit codes): no file holds more image data than this many times its size.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

// The source through a buffer of its own, handed to libspng as a stream
// (libspng asks for at most 8 KiB at a time).
class Stream {
public:
    explicit Stream(ByteSource& source)
        : source_(source), buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(
                               std::max<std::uint64_t>(source.size(), 64), kBlock))) {}

    // The first n bytes, read ahead but not consumed; fewer when the source
    // has fewer.
    std::size_t peek(std::size_t n) {
        while (end_ < n && end_ < buffer_.size()) {
            const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) break;
            end_ += got;
        }
        return std::min(n, end_);
    }
    const std::uint8_t* data() const { return buffer_.data() + at_; }

    static int read(spng_ctx*, void* user, void* to, std::size_t n) {
        return static_cast<Stream*>(user)->take(static_cast<std::uint8_t*>(to), n);
    }
    // Whether the source ended (or failed) while libspng still wanted bytes.
    bool ended() const { return ended_; }
    std::string error() const { return source_.error(); }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    int take(std::uint8_t* to, std::size_t n) {
        while (n > 0) {
            if (at_ == end_) {
                at_ = end_ = 0;
                end_ = source_.read(buffer_.data(), buffer_.size());
                if (end_ == 0) {
                    ended_ = true;
                    return source_.error().empty() ? SPNG_IO_EOF : SPNG_IO_ERROR;
                }
            }
            const std::size_t step = std::min(n, end_ - at_);
            std::memcpy(to, buffer_.data() + at_, step);
            at_ += step;
            to += step;
            n -= step;
        }
        return 0;
    }

    ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

using Header = PngHeader;

const char* colourName(int type) {
    switch (type) {
        case 0: return "grey";
        case 2: return "RGB";
        case 3: return "palette";
        case 4: return "grey with alpha";
        case 6: return "RGBA";
    }
    return nullptr;
}

// The samples per pixel of a colour type.
int channels(int type) {
    switch (type) {
        case 0: case 3: return 1;
        case 4: return 2;
        case 2: return 3;
    }
    return 4;
}

// The bytes of one row of the picture in a form.
std::uint64_t rowBytesOf(const Header& h, PngRowForm form) {
    if (form == PngRowForm::Rgb8) return std::uint64_t{h.width} * kBytesPerPixel;
    return (std::uint64_t{h.width} * channels(h.colourType) * h.depth + 7) / 8;
}

// Checks the header chunk and its fields, naming what is wrong. libspng
// checks the same; this only puts the reason in words. With weighMemory,
// the rows in `form` must fit in the machine's memory too.
Header readHeader(Stream& in, std::uint64_t fileSize, PngRowForm form, bool weighMemory) {
    const std::size_t have = in.peek(33);
    const std::uint8_t* b = in.data();
    if (have < 16 || std::memcmp(b + 12, "IHDR", 4) != 0) {
        if (have < 16) refuse(in.error().empty() ? "the file ends inside its PNG header" : in.error());
        refuse("the PNG header chunk (IHDR) is missing: the file starts with another chunk");
    }
    if (be32(b + 8) != 13)
        refuse("the PNG header chunk (IHDR) is " + std::to_string(be32(b + 8)) + " bytes long, not 13");
    if (have < 33) refuse(in.error().empty() ? "the file ends inside its PNG header" : in.error());
    if (crc32(crc32(0, nullptr, 0), b + 12, 17) != be32(b + 29))
        refuse("the PNG header chunk (IHDR) is damaged: its CRC checksum does not match");
    Header h;
    h.width = be32(b + 16);
    h.height = be32(b + 20);
    h.depth = b[24];
    h.colourType = b[25];
    h.compression = b[26];
    h.filter = b[27];
    h.interlace = b[28];

    constexpr std::uint32_t kMostSide = std::numeric_limits<std::int32_t>::max();
    if (h.width == 0 || h.width > kMostSide)
        refuse("the PNG header gives a width of " + std::to_string(h.width) + " pixels");
    if (h.height == 0 || h.height > kMostSide)
        refuse("the PNG header gives a height of " + std::to_string(h.height) + " pixels");
    const char* colour = colourName(h.colourType);
    if (colour == nullptr)
        refuse("the PNG header gives colour type " + std::to_string(h.colourType) + ", which is not one of PNG's");
    const int d = h.depth;
    const bool depthFits = h.colourType == 0   ? d == 1 || d == 2 || d == 4 || d == 8 || d == 16
                           : h.colourType == 3 ? d == 1 || d == 2 || d == 4 || d == 8
                                               : d == 8 || d == 16;
    if (!depthFits)
        refuse("the PNG header gives a bit depth of " + std::to_string(d) + ", which " + colour +
               " pictures do not have");
    if (h.compression != 0)
        refuse("the PNG header gives compression method " + std::to_string(h.compression) +
               ", which is not one of PNG's");
    if (h.filter != 0)
        refuse("the PNG header gives filter method " + std::to_string(h.filter) + ", which is not one of PNG's");
    if (h.interlace > 1)
        refuse("the PNG header gives interlace method " + std::to_string(h.interlace) +
               ", which is not one of PNG's");

    // Sizes before any allocation: the image data must fit in the file at
    // deflate's best ratio, and the picture, when it is held whole, in the
    // machine's memory.
    const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height);
    const std::uint64_t rowBytes = (std::uint64_t{h.width} * channels(h.colourType) * d + 7) / 8;
    if (rowBytes * h.height / kMostInflatedPerByte > fileSize)
        refuse("the file is too short for a " + size + " picture (" + std::to_string(fileSize) + " bytes)");
    if (!weighMemory) return h;
    const std::uint64_t memory = platform::physicalMemory();
    const std::uint64_t held = rowBytesOf(h, form);
    if (h.height > memory / held || h.height > std::numeric_limits<std::size_t>::max() / held)
        refuse("the picture is " + size + " pixels, more than this computer's memory can hold (" +
               std::to_string(memory >> 20) + " MiB)");
    return h;
}

// libspng's reason in words, for what it finds wrong in the chunks and the
// image data. `where` tells how far the rows had come.
std::string reason(int error, const Stream& in, const std::string& where) {
    if (error == SPNG_IO_EOF || error == SPNG_IO_ERROR || in.ended()) {
        const std::string why = in.error();
        if (!why.empty()) return why;
        return "the file ends before its pixels do" + where;
    }
    switch (error) {
        case SPNG_ECHUNK_CRC:
            return "a critical chunk (PLTE, IDAT) is damaged: its CRC checksum does not match";
        case SPNG_ENOPLTE:
            return "the picture has a palette but no palette chunk (PLTE)";
        case SPNG_EDUP_PLTE:
            return "the file has more than one palette chunk (PLTE)";
        case SPNG_ECHUNK_UNKNOWN_CRITICAL:
            return "the file has a critical chunk this program does not know";
        case SPNG_ECHUNK_TYPE:
            return "a chunk has a type name that is not letters";
        case SPNG_ECHUNK_POS:
            return "a chunk stands where PNG does not allow it (a palette after the image data, or image "
                   "data split by other chunks)";
        case SPNG_ECHUNK_SIZE:
        case SPNG_ECHUNK_STDLEN:
            return "a chunk has a length its type does not allow";
        case SPNG_ECHUNK_LIMITS:
            // libspng also says so of an empty eXIf chunk.
            return "an ancillary chunk is empty or larger than this computer's memory allows";
        case SPNG_EIDAT_TOO_SHORT:
            return "the image data ends before the last row" + where;
        case SPNG_EFILTER:
            return "a row has an unknown filter type" + where;
        case SPNG_EZLIB:
        case SPNG_EIDAT_STREAM:
            // Its checksum is checked after the last row.
            return "the compressed image data is damaged";
        case SPNG_EMEM:
            return "there is not enough memory to read the picture";
    }
    return std::string("the PNG data is damaged (") + spng_strerror(error) + ")";
}

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// libspng over the source, from the header to the chunks after the image
// data, the rows decoded one at a time in the order they are stored.
class Decoder {
public:
    // Reads and checks the header (weighing the rows in `form` against the
    // machine's memory when they are to be held whole).
    Decoder(ByteSource& source, PngRowForm form, bool weighMemory)
        : in_(source), form_(form), h_(readHeader(in_, source.size(), form, weighMemory)) {}

    const Header& header() const { return h_; }
    // The bytes of one decoded row.
    std::size_t rowBytes() const { return static_cast<std::size_t>(rowBytesOf(h_, form_)); }

    // Reads the chunks up to the image data; no transparency, gamma or
    // significant-bits rule is applied.
    void start() {
        ctx_.reset(spng_ctx_new(0));
        if (!ctx_) refuse("there is not enough memory to read the picture");
        // Limits from the machine's memory: the picture's sides (their
        // product is weighed in the header when the picture is held whole),
        // any one ancillary chunk and all of them together.
        const std::uint64_t memory = platform::physicalMemory();
        const std::uint64_t side =
            std::min<std::uint64_t>(std::numeric_limits<std::int32_t>::max(), memory / kBytesPerPixel);
        const std::size_t chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>({std::numeric_limits<std::int32_t>::max(), memory / 64, SIZE_MAX}));
        const std::size_t cache = static_cast<std::size_t>(std::min<std::uint64_t>(memory / 16, SIZE_MAX));
        spng_ctx* ctx = ctx_.get();
        spng_set_image_limits(ctx, static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
        spng_set_chunk_limits(ctx, chunk, std::max(chunk, cache));
        // Damaged critical chunks are errors; damaged ancillary chunks are
        // dropped, as every ancillary chunk is ignored anyway.
        spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
        spng_set_png_stream(ctx, &Stream::read, &in_);
        const int format = form_ == PngRowForm::Rgb8 ? SPNG_FMT_RGB8 : SPNG_FMT_RAW;
        const int error = spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_PROGRESSIVE);
        if (error != 0) refuse(reason(error, in_, where()));
    }

    // Decodes the next stored row to out + its row number x stride: an
    // interlaced picture's passes each fill their pixels of the rows in
    // place, and stride 0 puts every row of a plain picture at out. False
    // once the image data has ended: libspng says so with the last row of a
    // plain picture, which is then decoded too.
    bool row(std::uint8_t* out, std::size_t stride) {
        int error = spng_get_row_info(ctx_.get(), &row_);
        if (error == 0)
            error = spng_decode_row(ctx_.get(), out + std::size_t{row_.row_num} * stride, rowBytes());
        if (error == 0) {
            ++rowsDone_;
            return true;
        }
        if (error != SPNG_EOI) refuse(reason(error, in_, where()));
        return false;
    }

    // After the image data: the chunks that follow are read for their
    // checksums (the last IDAT chunk's is only there); a file that ends
    // before IEND is still whole.
    void end() {
        const int error = spng_decode_chunks(ctx_.get());
        if (error != 0 && !in_.ended()) refuse(reason(error, in_, ""));
    }

private:
    // How far the rows had come, for a refusal.
    std::string where() const {
        return h_.interlace == 0
                   ? " (" + std::to_string(rowsDone_) + " of " + std::to_string(h_.height) + " rows were read)"
                   : " (in interlace pass " + std::to_string(row_.pass + 1) + " of 7)";
    }

    Stream in_;
    PngRowForm form_;
    Header h_;
    std::unique_ptr<spng_ctx, ContextFree> ctx_;
    spng_row_info row_{};
    std::uint32_t rowsDone_ = 0;
};

struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
// A picture's rows decoded whole, in a block of malloc's (a raster's).
using Block = std::unique_ptr<std::uint8_t, Free>;

// Decodes every row into one block, top row first; an interlaced picture's
// passes each fill their pixels of the rows in place.
Block decodeWhole(Decoder& d) {
    d.start();
    const Header& h = d.header();
    // Zeroed: libspng ORs the samples of a pass into a byte they share.
    Block block(static_cast<std::uint8_t*>(std::calloc(h.height, d.rowBytes())));
    if (!block)
        refuse("there is not enough memory for a " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " picture");
    while (d.row(block.get(), d.rowBytes())) {
    }
    d.end();
    return block;
}

// A plain picture's rows, decoded by libspng as they are read.
class StreamedRows final : public RowReader {
public:
    StreamedRows(RandomAccessSource& source, PngRowForm form) : reader_(source), decoder_(reader_, form, false) {}
    const Header& header() const { return decoder_.header(); }
    void start() { decoder_.start(); }

    std::int64_t width() const override { return header().width; }
    std::int64_t height() const override { return header().height; }
    std::size_t rowBytes() const override { return decoder_.rowBytes(); }
    void readRowBytes(std::uint8_t* row) override { decoder_.row(row, 0); }
    void finish() override { decoder_.end(); }

private:
    SequentialReader reader_;
    Decoder decoder_;
};

// The rows of a picture decoded whole.
class HeldRows final : public RowReader {
public:
    explicit HeldRows(Decoder& d)
        : width_(d.header().width), height_(d.header().height), rowBytes_(d.rowBytes()), bytes_(decodeWhole(d)) {}
    std::int64_t width() const override { return width_; }
    std::int64_t height() const override { return height_; }
    std::size_t rowBytes() const override { return rowBytes_; }
    void readRowBytes(std::uint8_t* row) override {
        std::memcpy(row, bytes_.get() + rowBytes_ * static_cast<std::size_t>(next_++), rowBytes_);
    }

private:
    std::int64_t width_, height_;
    std::size_t rowBytes_;
    Block bytes_;
    std::int64_t next_ = 0;
};

// A picture's rows of R, G, B as a mask's rows.
class PixelRows final : public MaskRowReader {
public:
    explicit PixelRows(std::unique_ptr<RowReader> rows) : rows_(std::move(rows)) {}
    std::int64_t width() const override { return rows_->width(); }
    std::int64_t height() const override { return rows_->height(); }
    void readRow(std::uint8_t* rgb) override { rows_->readRowBytes(rgb); }
    void finish() override { rows_->finish(); }

private:
    std::unique_ptr<RowReader> rows_;
};

}  // namespace

MaskRaster decodePng(ByteSource& source) {
    Decoder d(source, PngRowForm::Rgb8, true);
    Block block = decodeWhole(d);
    return MaskRaster(block.release(), d.header().width, d.header().height);
}

std::unique_ptr<RowReader> openPngRowBytes(RandomAccessSource& source, PngRowForm form,
                                           std::uint64_t mostInterlacedBytes,
                                           const std::function<void(const PngHeader&)>& accept) {
    auto rows = std::make_unique<StreamedRows>(source, form);
    const Header h = rows->header();
    if (accept) accept(h);
    if (h.interlace == 0) {
        rows->start();
        return rows;
    }
    // A row of an interlaced picture is complete only after the last pass.
    if (h.height > mostInterlacedBytes / rows->rowBytes())
        refuse("the picture is an interlaced PNG of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " pixels, too large to read without holding it whole (at most " +
               std::to_string(mostInterlacedBytes >> 20) + " MiB of pixels); save it without interlacing");
    rows.reset();
    SequentialReader whole(source);
    Decoder d(whole, form, true);
    return std::make_unique<HeldRows>(d);
}

std::unique_ptr<MaskRowReader> openPngRows(RandomAccessSource& source, std::uint64_t mostInterlacedBytes) {
    return std::make_unique<PixelRows>(openPngRowBytes(source, PngRowForm::Rgb8, mostInterlacedBytes));
}

}  // namespace velstra2
