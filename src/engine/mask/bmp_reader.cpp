#include "engine/mask/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/mask/png_reader.h"
#include "engine/platform.h"

namespace velstra2 {

// Fields wider than 8 bits keep only their top 8: the 10-bit value 1023 gives 1023 >> 2 = 255.
std::uint8_t scaleChannel(std::uint32_t v, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    // The field's bits repeated until the byte is full: 0 stays 0 and full
    // scale becomes 255 (5-bit 31 -> 255, 6-bit 32 -> 130).
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) {
        // A negative shift means the last copy fits only in part and loses its low bits. For the
        // 3-bit value 5 the copies are 160, 20 and 5 >> 1 = 2, together 182.
        const int shift = 8 - bits - filled;
        out |= shift >= 0 ? v << shift : v >> -shift;
    }
    return static_cast<std::uint8_t>(out);
}

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw BmpError(reason); }

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

std::string hex32(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

// The source through a buffer of its own: the reader asks for a few bytes or
// a whole stored row at a time and never sees past what the source has.
class Input {
public:
    // The buffer is as long as the source, held between 64 bytes and kBlock, so a small picture
    // fits in it whole. fill() enlarges it when a single request needs more.
    explicit Input(ByteSource& source)
        : source_(source), size_(source.size()), buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(
                                                     std::max<std::uint64_t>(size_, 64), kBlock))) {}

    std::uint64_t size() const { return size_; }
    // The file position of the next byte.
    std::uint64_t position() const { return fetched_ - (end_ - at_); }

    // n contiguous bytes from the position on, or nullptr when the source
    // ends first.
    const std::uint8_t* take(std::size_t n) {
        if (end_ - at_ < n && !fill(n)) return nullptr;
        // The pointer aims into buffer_, which the next take, byte or skip may shift or replace.
        // Callers must finish with the bytes, or copy them, before reading on.
        const std::uint8_t* p = buffer_.data() + at_;
        at_ += n;
        return p;
    }
    // The next byte, or -1 at the end.
    int byte() {
        if (at_ == end_ && !fill(1)) return -1;
        return buffer_[at_++];
    }
    // Reads its way forward, since a ByteSource cannot seek. Each step drops at most what is
    // buffered, so n may be far larger than buffer_.
    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (at_ == end_ && !fill(1)) return false;
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
            at_ += step;
            n -= step;
        }
        return true;
    }
    std::string error() const { return source_.error(); }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    // Makes at least n bytes available from at_ on.
    bool fill(std::size_t n) {
        // Unread bytes move to the front so that the n bytes lie in one piece. With 10 unread and
        // 100 asked for, have is 10 and the loop reads until end_ is at least 100.
        const std::size_t have = end_ - at_;
        if (n > buffer_.size()) {
            std::vector<std::uint8_t> bigger(n + kBlock);
            std::memcpy(bigger.data(), buffer_.data() + at_, have);
            buffer_.swap(bigger);
        } else if (at_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + at_, have);
        }
        at_ = 0;
        end_ = have;
        while (end_ < n) {
            const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
            // Whatever did arrive is already counted in both end_ and fetched_, so position()
            // stays right after a failed fill.
            if (got == 0) return false;
            end_ += got;
            fetched_ += got;
        }
        return true;
    }

    ByteSource& source_;
    // Must stay declared before buffer_: members are initialised in declaration order, and the
    // buffer's length is worked out from size_.
    std::uint64_t size_;
    std::vector<std::uint8_t> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::uint64_t fetched_ = 0;
};

// What the first bytes of a file that is not a BMP say it is.
std::string notABmp(const std::uint8_t* b, std::size_t n) {
    const std::string kind = otherImageKind(b, n);
    if (!kind.empty()) return "the file is " + kind + ", not a BMP picture";
    return "the file is not a BMP picture (it does not start with \"BM\")";
}

// Values of the header's compression field. Codes 3 and 4 have a second meaning in OS/2 headers
// and at certain depths, which checkKind sorts out.
enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

// One form for all header sizes. Fields that a short header lacks keep these defaults, which stand
// for uncompressed pixels with a full palette.
struct Header {
    std::uint32_t offset = 0;  // where the file header says the pixels start
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, always positive
    bool topDown = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colours = 0;  // palette entries in use; 0 = all
    std::array<std::uint32_t, 3> masks{};  // red, green, blue bit fields
};

bool isOs2v2(std::uint32_t headerSize) { return headerSize == 16 || headerSize == 64; }

// The header fields, from the file header and the info header (b holds both).
Header parseHeader(const std::uint8_t* b, std::uint32_t headerSize) {
    Header h;
    h.offset = le32(b + 10);
    h.headerSize = headerSize;
    const std::uint8_t* info = b + 14;
    // The 12-byte header has unsigned 16-bit dimensions and no compression field, so its rows
    // always count as bottom-up.
    if (headerSize == 12) {
        h.width = le16(info + 4);
        h.height = le16(info + 6);
        h.bits = le16(info + 10);
    } else {
        h.width = static_cast<std::int32_t>(le32(info + 4));
        // Widened to 64 bits before the negation, because -2147483648 has no positive counterpart
        // in 32 bits. A height of -200 becomes 200 rows with topDown set.
        const std::int64_t height = static_cast<std::int32_t>(le32(info + 8));
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bits = le16(info + 14);
        if (headerSize >= 40) {
            h.compression = le32(info + 16);
            h.colours = le32(info + 32);
        }
        if (headerSize >= 52)
            for (int i = 0; i < 3; ++i) h.masks[i] = le32(info + 40 + 4 * i);
    }
    return h;
}

// Refuses what this reader does not decode, with the reason.
void checkKind(const Header& h) {
    const std::uint32_t c = h.compression;
    const bool os2 = isOs2v2(h.headerSize);
    if (c == kBitFields && (os2 || h.bits == 1))
        refuse("the pixels are compressed with OS/2 Huffman coding, which this program does not read");
    if (c == kJpeg && (os2 || h.bits == 24))
        refuse("the pixels are compressed with RLE24 (24-bit run lengths), which this program does not read");
    // Has to follow the RLE24 test, which shares code 4 and would otherwise be reported as JPEG.
    if (c == kJpeg) refuse("the pixels are a JPEG image inside the BMP file, which this program does not read");
    if (c == kPng) refuse("the pixels are a PNG image inside the BMP file, which this program does not read");
    if (c > kAlphaBitFields) refuse("the compression method " + std::to_string(c) + " is not one this program reads");

    const std::uint32_t b = h.bits;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        refuse("the header gives " + std::to_string(b) + " bits per pixel, which this program does not read");
    const bool fits = c == kRgb || (c == kRle8 && b == 8) || (c == kRle4 && b == 4) ||
                      ((c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32));
    // Indexed by c, which the test against kAlphaBitFields has bounded to 0..6. Entries 4 and 5
    // are blank because those codes were refused above.
    static const char* const kNames[] = {"no", "RLE8", "RLE4", "bit-field", "", "", "bit-field"};
    if (!fits)
        refuse(std::string(kNames[c]) + " compression does not go with " + std::to_string(b) +
               "-bit pixels");

    if (h.width <= 0) refuse("the header gives a width of " + std::to_string(h.width) + " pixels");
    if (h.height == 0) refuse("the header gives a height of 0 pixels");
}

// One colour channel of a bit-field pixel.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::array<std::uint8_t, 256> scaled{};  // fields of up to 8 bits

    // A channel without a mask has bits and v at 0, so scaled[0] gives 0 with no case of its own.
    // Fields wider than 8 bits would overrun the table and are shifted instead.
    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        return bits <= 8 ? scaled[v] : static_cast<std::uint8_t>(v >> (bits - 8));
    }
};

Field makeField(std::uint32_t mask, std::uint32_t pixelBits) {
    Field f;
    if (mask == 0) return f;  // the channel is 0 throughout
    // Shifting a 32-bit value by 32 is undefined, so the test is made only for narrower pixels; at
    // 32 bits every mask fits.
    if (pixelBits < 32 && (mask >> pixelBits) != 0)
        refuse("the bit field mask " + hex32(mask) + " does not fit in " + std::to_string(pixelBits) + "-bit pixels");
    while (((mask >> f.shift) & 1) == 0) ++f.shift;
    const std::uint32_t run = mask >> f.shift;
    // A run of ones plus one is a single higher bit, so the two share nothing: 0x7C00 leaves 0x1F
    // & 0x20 = 0, while 0x05 & 0x06 = 4 is refused. A mask of all 32 bits wraps to 0 and passes.
    if ((run & (run + 1)) != 0) refuse("the bit field mask " + hex32(mask) + " is not one run of bits");
    while (f.bits < 32 && ((run >> f.bits) & 1) != 0) ++f.bits;
    f.mask = mask;
    if (f.bits <= 8)
        for (std::uint32_t v = 0; v < (1u << f.bits); ++v) f.scaled[v] = scaleChannel(v, f.bits);
    return f;
}

using Palette = std::array<std::array<std::uint8_t, kBytesPerPixel>, 256>;

// Everything the header, the masks and the palette say: how the pixels are
// stored and what their values mean.
struct Layout {
    Header h;
    Palette palette{};
    std::array<Field, 3> fields{};
    std::uint64_t stride = 0;  // bytes of a stored row, uncompressed
    bool compressed = false;   // RLE8 or RLE4
    std::string size() const { return std::to_string(h.width) + " x " + std::to_string(h.height); }
};

[[noreturn]] void endsEarly(const std::string& sourceError, std::int64_t rowsDone, std::int64_t rows) {
    if (!sourceError.empty()) refuse(sourceError);
    refuse("the file ends before its pixels do (" + std::to_string(rowsDone) + " of " + std::to_string(rows) +
           " rows are there)");
}

[[noreturn]] void endsInHeader(const Input& in, const char* part) {
    const std::string why = in.error();
    refuse(why.empty() ? std::string("the file ends inside its ") + part : why);
}

// Reads and checks the headers, the bit field masks and the palette, and
// weighs an uncompressed picture against the file's size; in stops before
// the palette's end, short of the pixels. What the machine's memory holds is
// not weighed here.
Layout readLayout(Input& in) {
    const std::uint64_t fileSize = in.size();
    if (fileSize == 0) refuse("the file is empty");
    const std::uint8_t* start = in.take(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 18)));
    if (start == nullptr) endsInHeader(in, "BMP header");
    if (fileSize < 2 || start[0] != 'B' || start[1] != 'M')
        refuse(notABmp(start, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 18))));
    if (fileSize < 18) endsInHeader(in, "BMP header");
    const std::uint32_t headerSize = le32(start + 14);
    static const std::uint32_t kHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), headerSize) == std::end(kHeaderSizes))
        refuse("the header size " + std::to_string(headerSize) + " is not one of a BMP picture");

    // The file header and the info header, then the masks that follow a
    // 40-byte header.
    std::uint8_t headBytes[14 + 124];
    std::memcpy(headBytes, start, 18);
    const std::uint8_t* rest = in.take(headerSize - 4);
    if (rest == nullptr) endsInHeader(in, "BMP header");
    std::memcpy(headBytes + 18, rest, headerSize - 4);
    Layout l;
    Header& h = l.h;
    h = parseHeader(headBytes, headerSize);
    checkKind(h);

    const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    if (bitFields && headerSize == 40) {
        const std::size_t maskBytes = h.compression == kAlphaBitFields ? 16 : 12;
        const std::uint8_t* m = in.take(maskBytes);
        if (m == nullptr) endsInHeader(in, "bit field masks");
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(m + 4 * i);
    }
    const std::uint64_t paletteStart = in.position();
    if (h.offset < paletteStart)
        refuse("the pixel data offset " + std::to_string(h.offset) + " points into the header");

    // The palette: as many entries as the header says (all of them for the
    // depth when it says 0), but no more than lie before the pixels. Entries
    // a short palette lacks, and indices past the palette, are black.
    if (h.bits <= 8) {
        const std::uint32_t most = 1u << h.bits;
        if (h.colours > most)
            refuse("the header claims a palette of " + std::to_string(h.colours) + " colours, more than a " +
                   std::to_string(h.bits) + "-bit picture can use");
        const std::uint32_t entrySize = headerSize == 12 ? 3 : 4;
        const std::uint64_t room = (std::min<std::uint64_t>(h.offset, fileSize) - paletteStart) / entrySize;
        const std::uint32_t stored = static_cast<std::uint32_t>(std::min<std::uint64_t>(h.colours == 0 ? most : h.colours, room));
        const std::uint8_t* p = in.take(stored * entrySize);
        if (p == nullptr) endsInHeader(in, "palette");
        for (std::uint32_t i = 0; i < stored; ++i, p += entrySize) l.palette[i] = {p[2], p[1], p[0]};
    }
    if (h.bits == 16 || h.bits == 32) {
        std::array<std::uint32_t, 3> masks = h.masks;
        if (!bitFields) masks = h.bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                             : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 3; ++i) l.fields[i] = makeField(masks[i], h.bits);
    }

    // An uncompressed picture must lie in the file.
    l.compressed = h.compression == kRle8 || h.compression == kRle4;
    l.stride = (static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32 * 4;
    if (h.offset > fileSize || (!l.compressed && static_cast<std::uint64_t>(h.height) > (fileSize - h.offset) / l.stride))
        refuse("the file is too short for a " + l.size() + " picture (" + std::to_string(fileSize) + " bytes)");
    return l;
}

void decodeIndexedRow(const std::uint8_t* src, std::uint8_t* out, std::int64_t width, std::uint32_t bits,
                      const Palette& palette) {
    if (bits == 8) {
        // Palette has 256 entries whatever the depth, so no index byte can reach past it.
        for (std::int64_t x = 0; x < width; ++x, out += kBytesPerPixel)
            std::memcpy(out, palette[src[x]].data(), kBytesPerPixel);
        return;
    }
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (std::int64_t x = 0; x < width; ++x, out += kBytesPerPixel) {
        const unsigned slot = static_cast<unsigned>(x % perByte);
        // Pixels are packed from the high bits down. At 1 bit per pixel, x = 10 lies in byte 1,
        // slot 2, and is shifted right by 8 - 3 = 5.
        const unsigned index = (src[x / perByte] >> (8 - bits * (slot + 1))) & mask;
        std::memcpy(out, palette[index].data(), kBytesPerPixel);
    }
}

// One stored row of an uncompressed picture as R, G, B.
void decodeStoredRow(const std::uint8_t* src, std::uint8_t* out, const Layout& l) {
    const Header& h = l.h;
    const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    const std::int64_t w = h.width;
    const std::array<Field, 3>& fields = l.fields;
    if (h.bits <= 8) {
        decodeIndexedRow(src, out, w, h.bits, l.palette);
    } else if (h.bits == 24 || (h.bits == 32 && !bitFields)) {
        const unsigned step = h.bits / 8;
        for (std::int64_t x = 0; x < w; ++x, src += step, out += kBytesPerPixel) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
        }
    } else if (h.bits == 16) {
        for (std::int64_t x = 0; x < w; ++x, src += 2, out += kBytesPerPixel) {
            const std::uint32_t v = le16(src);
            out[0] = fields[0](v);
            out[1] = fields[1](v);
            out[2] = fields[2](v);
        }
    } else {
        for (std::int64_t x = 0; x < w; ++x, src += 4, out += kBytesPerPixel) {
            const std::uint32_t v = le32(src);
            out[0] = fields[0](v);
            out[1] = fields[1](v);
            out[2] = fields[2](v);
        }
    }
}

// What ends the codes of one stored row of run lengths.
enum class RowEnd {
    Line,     // end of line: the next row starts at its left edge
    Delta,    // a delta down: dy rows on, at x
    Picture,  // end of picture
    Stream,   // the bytes end between two codes
    Cut,      // the bytes end inside a code
};

// Decodes run-length codes (RLE8, RLE4) of one stored row from in, from x
// on, until a code leaves the row. Runs past the line end are clipped;
// pixels are written to row (when kWrite) only where the codes set them.
// In gives byte() (-1 at the end) and take(n) (nullptr when fewer are left).
template <bool kWrite, class In>
RowEnd runLengthRow(In& in, const Layout& l, std::uint8_t* row, std::int64_t& x, std::int64_t& dy) {
    const bool rle4 = l.h.compression == kRle4;
    const std::int64_t w = l.h.width;
    const Palette& palette = l.palette;
    for (;;) {
        const int count = in.byte();
        const int value = in.byte();
        if (value < 0) return RowEnd::Stream;
        if (count > 0) {
            const std::int64_t n = std::min<std::int64_t>(count, w - x);
            if constexpr (kWrite) {
                std::uint8_t* out = row + kBytesPerPixel * x;
                if (!rle4) {
                    for (std::int64_t i = 0; i < n; ++i, out += kBytesPerPixel)
                        std::memcpy(out, palette[value].data(), kBytesPerPixel);
                } else {
                    for (std::int64_t i = 0; i < n; ++i, out += kBytesPerPixel)
                        std::memcpy(out, palette[i % 2 == 0 ? value >> 4 : value & 15].data(), kBytesPerPixel);
                }
            }
            x = std::min<std::int64_t>(x + count, w);
            continue;
        }
        if (value == 0) return RowEnd::Line;
        if (value == 1) return RowEnd::Picture;
        if (value == 2) {  // delta: move right and on
            const int dx = in.byte();
            const int down = in.byte();
            if (down < 0) return RowEnd::Cut;
            x = std::min<std::int64_t>(x + dx, w);
            if (down == 0) continue;
            dy = down;
            return RowEnd::Delta;
        }
        // An absolute run of `value` pixels, padded to a 16-bit boundary.
        const std::size_t bytes = rle4 ? (static_cast<std::size_t>(value) + 1) / 2 : static_cast<std::size_t>(value);
        const std::uint8_t* src = in.take(bytes);
        if (src == nullptr) return RowEnd::Cut;
        const std::int64_t shown = std::min<std::int64_t>(value, w - x);
        if constexpr (kWrite) {
            std::uint8_t* out = row + kBytesPerPixel * x;
            for (std::int64_t i = 0; i < shown; ++i, out += kBytesPerPixel) {
                const unsigned index = rle4 ? (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15) : src[i];
                std::memcpy(out, palette[index].data(), kBytesPerPixel);
            }
        }
        x = std::min<std::int64_t>(x + value, w);
        if (bytes % 2 != 0) in.byte();
    }
}

// Walks the run-length codes of a whole picture from in: rowAt(y, x) is
// called as each stored row y (0 first in the file) is entered at x, and
// returns the row to write (when kWrite). A delta or line end past the last
// row ends the picture, and rows the codes skip are never entered. A stream
// that stops without its end code after its last pixel is whole; one that
// stops before is refused.
template <bool kWrite, class RowAt>
void walkRunLengths(Input& in, const Layout& l, RowAt rowAt) {
    const std::int64_t rows = l.h.height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    for (;;) {
        std::uint8_t* row = rowAt(y, x);
        std::int64_t dy = 0;
        switch (runLengthRow<kWrite>(in, l, row, x, dy)) {
            case RowEnd::Line:
                x = 0;
                if (++y >= rows) return;
                break;
            case RowEnd::Delta:
                y += dy;
                if (y >= rows) return;
                break;
            case RowEnd::Picture:
                return;
            case RowEnd::Stream:
                if (y == rows - 1 && x >= l.h.width) return;
                endsEarly(in.error(), y, rows);
            case RowEnd::Cut:
                endsEarly(in.error(), y, rows);
        }
    }
}

// The raster, allocated only once every check has passed.
struct Raster {
    // Held here while decoding, so that an exception from a decoder frees it through the
    // destructor. It comes from malloc or calloc, hence free.
    std::uint8_t* rgb = nullptr;
    std::size_t rowBytes = 0;
    std::int64_t height = 0;
    bool topDown = false;
    ~Raster() { std::free(rgb); }
    // The raster row that the file's n-th stored row fills.
    std::uint8_t* row(std::int64_t n) const {
        // In a bottom-up file of 4 rows, stored row 0 fills raster row 3 and stored row 3 fills
        // raster row 0.
        return rgb + static_cast<std::size_t>(topDown ? n : height - 1 - n) * rowBytes;
    }
};

// The size of the blocks the row readers read: rows of an uncompressed
// picture, or run-length codes, a few MiB at a time.
constexpr std::size_t kRowBlock = std::size_t{4} << 20;

// A window onto a random-access source: the block last read.
class Window {
public:
    explicit Window(RandomAccessSource& source) : source_(source) {}

    // [offset, offset + n) when the block holds it, else nullptr.
    const std::uint8_t* at(std::uint64_t offset, std::size_t n) const {
        if (offset < start_ || offset - start_ > length_ || length_ - (offset - start_) < n) return nullptr;
        return buffer_.data() + (offset - start_);
    }
    // Reads the block [start, start + n), or as much of it as the source
    // has.
    void load(std::uint64_t start, std::size_t n) {
        const std::uint64_t size = source_.size();
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size > start ? size - start : 0));
        if (buffer_.size() < n) {
            buffer_.clear();
            buffer_.shrink_to_fit();
            buffer_.resize(n);
        }
        start_ = start;
        length_ = 0;
        while (length_ < n) {
            const std::size_t got = source_.readAt(start + length_, buffer_.data() + length_, n - length_);
            if (got == 0) break;
            length_ += got;
        }
    }
    // Where the bytes read last end.
    std::uint64_t end() const { return start_ + length_; }
    std::string error() const { return source_.error(); }

private:
    RandomAccessSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
};

// The rows of an uncompressed picture, each read from its place in the
// file: a bottom-up picture's from the end of the file backwards, a
// top-down one's forwards, a block of rows at a time.
class UncompressedRows final : public MaskRowReader {
public:
    UncompressedRows(RandomAccessSource& source, Layout layout)
        : l_(std::move(layout)), window_(source),
          rowsPerBlock_(static_cast<std::int64_t>(std::max<std::uint64_t>(1, kRowBlock / l_.stride))) {}

    std::int64_t width() const override { return l_.h.width; }
    std::int64_t height() const override { return l_.h.height; }

    void readRow(std::uint8_t* rgb) override {
        const std::int64_t rows = l_.h.height;
        const std::int64_t n = l_.h.topDown ? next_ : rows - 1 - next_;  // the stored row
        ++next_;
        const std::uint64_t offset = l_.h.offset + static_cast<std::uint64_t>(n) * l_.stride;
        const auto stride = static_cast<std::size_t>(l_.stride);
        const std::uint8_t* src = window_.at(offset, stride);
        if (src == nullptr) {
            // The rows still to read, up to a block of them, in file order.
            const std::int64_t count = std::min(rowsPerBlock_, l_.h.topDown ? rows - n : n + 1);
            const std::int64_t first = l_.h.topDown ? n : n - count + 1;
            window_.load(l_.h.offset + static_cast<std::uint64_t>(first) * l_.stride,
                         static_cast<std::size_t>(count) * stride);
            src = window_.at(offset, stride);
        }
        if (src == nullptr) {
            const std::uint64_t there = (std::max<std::uint64_t>(window_.end(), l_.h.offset) - l_.h.offset) / l_.stride;
            endsEarly(window_.error(), static_cast<std::int64_t>(there), rows);
        }
        decodeStoredRow(src, rgb, l_);
    }

private:
    Layout l_;
    Window window_;
    std::int64_t rowsPerBlock_;
    std::int64_t next_ = 0;  // rows read, top first
};

// Where the codes of a stored row of run lengths start, and at which pixel.
struct RowStart {
    std::int64_t row;  // the stored row, 0 first in the file
    std::uint64_t offset;
    std::int64_t x;
};

// The rows of a run-length encoded picture. Made with an index of where
// each stored row's codes start, from a pass over every code; each row is
// then decoded on demand from there, top row first. Rows the codes never
// enter are 0. A stream cut short is refused at the first row read that
// lies at or past the cut, with the whole decode's reason.
class RunLengthRows final : public MaskRowReader {
public:
    RunLengthRows(RandomAccessSource& source, Input& in, Layout layout)
        : l_(std::move(layout)), window_(source), floor_(l_.h.offset) {
        try {
            walkRunLengths<false>(in, l_, [&](std::int64_t y, std::int64_t x) -> std::uint8_t* {
                starts_.push_back({y, in.position(), x});
                return nullptr;
            });
        } catch (const BmpError& e) {
            cutRow_ = starts_.back().row;
            cutReason_ = e.what();
        }
        streamEnd_ = in.position();
        at_ = l_.h.topDown ? 0 : static_cast<std::int64_t>(starts_.size()) - 1;
    }

    std::int64_t width() const override { return l_.h.width; }
    std::int64_t height() const override { return l_.h.height; }

    void readRow(std::uint8_t* rgb) override {
        const std::int64_t rows = l_.h.height;
        const bool down = l_.h.topDown;
        const std::int64_t n = down ? next_ : rows - 1 - next_;  // the stored row
        ++next_;
        if (n >= cutRow_) refuse(cutReason_);
        std::memset(rgb, 0, static_cast<std::size_t>(l_.h.width) * kBytesPerPixel);
        const auto last = static_cast<std::int64_t>(starts_.size()) - 1;
        if (down)
            while (at_ <= last && starts_[at_].row < n) ++at_;
        else
            while (at_ >= 0 && starts_[at_].row > n) --at_;
        if (at_ < 0 || at_ > last || starts_[at_].row != n) return;  // never entered

        const RowStart& s = starts_[at_];
        Codes codes{*this, s.offset, at_ < last ? starts_[at_ + 1].offset : streamEnd_};
        std::int64_t x = s.x;
        std::int64_t dy = 0;
        const RowEnd end = runLengthRow<true>(codes, l_, rgb, x, dy);
        // The pass that made the index found the stream whole; it may have
        // changed since.
        if (end == RowEnd::Cut || (end == RowEnd::Stream && !(n == rows - 1 && x >= l_.h.width)))
            endsEarly(window_.error(), n, rows);
    }

private:
    // The codes of one row read through the window, from its start on.
    struct Codes {
        RunLengthRows& rows;
        std::uint64_t at;
        std::uint64_t end;  // where the row's codes end, as far as the index tells

        const std::uint8_t* bytes(std::size_t n) {
            const std::uint8_t* p = rows.window_.at(at, n);
            if (p == nullptr) {
                // Read backwards, the block ends with this row's codes and
                // holds the rows before them, which are read next.
                std::uint64_t start = at;
                if (!rows.l_.h.topDown && end > at + n)
                    start = std::max(rows.floor_, end > kRowBlock ? std::min(at, end - kRowBlock) : rows.floor_);
                rows.window_.load(start, kRowBlock);
                p = rows.window_.at(at, n);
            }
            return p;
        }
        int byte() {
            const std::uint8_t* p = bytes(1);
            if (p == nullptr) return -1;
            ++at;
            return *p;
        }
        const std::uint8_t* take(std::size_t n) {
            const std::uint8_t* p = bytes(n);
            if (p != nullptr) at += n;
            return p;
        }
    };

    Layout l_;
    Window window_;
    std::uint64_t floor_;  // where the pixels start
    std::vector<RowStart> starts_;  // by stored row, rows the codes enter only
    std::uint64_t streamEnd_ = 0;
    std::int64_t cutRow_ = std::numeric_limits<std::int64_t>::max();
    std::string cutReason_;
    std::int64_t at_ = 0;    // the index entry reached
    std::int64_t next_ = 0;  // rows read, top first
};

}  // namespace

std::string otherImageKind(const std::uint8_t* b, std::size_t n) {
    // The length test keeps memcmp inside the n bytes given. The lengths are passed in because the
    // TIFF marks contain a zero byte.
    auto starts = [&](const char* magic, std::size_t len, std::size_t at = 0) {
        return n >= at + len && std::memcmp(b + at, magic, len) == 0;
    };
    if (isPngSignature(b, n)) return "a PNG image";
    if (starts("\xff\xd8\xff", 3)) return "a JPEG image";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "a GIF image";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "a TIFF image";
    // RIFF is a container for other formats too, so the mark at byte 8 must match as well.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "a WebP image";
    return "";
}

MaskRaster decodeBmp(ByteSource& source) {
    Input in(source);
    const Layout l = readLayout(in);
    const Header& h = l.h;
    // Any picture must fit in the machine's memory.
    const std::uint64_t memory = platform::physicalMemory();
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    if (pixels > memory / kBytesPerPixel || pixels > std::numeric_limits<std::size_t>::max() / kBytesPerPixel)
        refuse("the picture is " + l.size() + " pixels, more than this computer's memory can hold (" +
               std::to_string(memory >> 20) + " MiB)");

    if (!in.skip(h.offset - in.position())) endsEarly(in.error(), 0, h.height);
    Raster r;
    r.rowBytes = static_cast<std::size_t>(h.width) * kBytesPerPixel;
    r.height = h.height;
    r.topDown = h.topDown;
    const std::size_t bytes = static_cast<std::size_t>(pixels) * kBytesPerPixel;
    r.rgb = static_cast<std::uint8_t*>(l.compressed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (r.rgb == nullptr) refuse("there is not enough memory for a " + l.size() + " picture");
    if (l.compressed) {
        walkRunLengths<true>(in, l, [&](std::int64_t y, std::int64_t) { return r.row(y); });
    } else {
        const auto stride = static_cast<std::size_t>(l.stride);
        for (std::int64_t n = 0; n < h.height; ++n) {
            const std::uint8_t* src = in.take(stride);
            if (src == nullptr) endsEarly(in.error(), n, h.height);
            decodeStoredRow(src, r.row(n), l);
        }
    }
    MaskRaster raster(r.rgb, h.width, h.height);
    r.rgb = nullptr;
    return raster;
}

std::unique_ptr<MaskRowReader> openBmpRows(RandomAccessSource& source) {
    SequentialReader reader(source);
    Input in(reader);
    Layout l = readLayout(in);
    if (!l.compressed) return std::make_unique<UncompressedRows>(source, std::move(l));
    if (!in.skip(l.h.offset - in.position())) endsEarly(in.error(), 0, l.h.height);
    return std::make_unique<RunLengthRows>(source, in, std::move(l));
}

}  // namespace velstra2
