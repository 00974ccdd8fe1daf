/*
 * Turns a BMP byte stream into packed R, G, B rows in one forward pass, throwing BmpError for what
 * the checks reject. decodeBmp pulls the bytes through one Input, so its steps must follow the
 * file's order: headers, bit-field masks, palette, pixels. Header values are checked first, then
 * sizes, and the raster is allocated last, so the pixel decoders can rely on a supported depth and
 * positive dimensions. Uncompressed rows and run-length streams have a decoder each, and both find
 * their target through Raster::row, which settles the row order.
 */
#include "engine/mask/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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

// An error reported by the source goes before the row count, since the file itself may be
// complete.
[[noreturn]] void endsEarly(const Input& in, std::int64_t rowsDone, std::int64_t rows) {
    const std::string why = in.error();
    if (!why.empty()) refuse(why);
    refuse("the file ends before its pixels do (" + std::to_string(rowsDone) + " of " + std::to_string(rows) +
           " rows are there)");
}

[[noreturn]] void endsInHeader(const Input& in, const char* part) {
    const std::string why = in.error();
    refuse(why.empty() ? std::string("the file ends inside its ") + part : why);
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

void decodeUncompressed(Input& in, const Header& h, const Raster& r, const Palette& palette,
                        const std::array<Field, 3>& fields, std::uint64_t stride) {
    const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    const std::int64_t w = h.width;
    for (std::int64_t n = 0; n < h.height; ++n) {
        // Takes the whole stride, padding included, so the next take begins at the next stored
        // row.
        const std::uint8_t* src = in.take(static_cast<std::size_t>(stride));
        if (src == nullptr) endsEarly(in, n, h.height);
        std::uint8_t* out = r.row(n);
        if (h.bits <= 8) {
            decodeIndexedRow(src, out, w, h.bits, palette);
        } else if (h.bits == 24 || (h.bits == 32 && !bitFields)) {
            // Stored as blue, green, red. At 32 bits the step of 4 passes over the fourth byte.
            const unsigned step = h.bits / 8;
            for (std::int64_t x = 0; x < w; ++x, src += step, out += kBytesPerPixel) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
            }
        } else if (h.bits == 16) {
            // Goes through the fields even without bit-field compression; decodeBmp then supplies
            // 5-5-5 masks.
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
}

// Run-length encoded pixels (RLE8, RLE4). Runs past the line end are
// clipped, a delta or line end past the last row ends the picture, and
// pixels the stream never sets keep the raster's 0.
void decodeRunLengths(Input& in, const Header& h, const Raster& r, const Palette& palette) {
    const bool rle4 = h.compression == kRle4;
    const std::int64_t w = h.width;
    std::int64_t x = 0;
    // Stays below h.height wherever r.row(y) is used, because each step that raises it returns
    // once it reaches the end.
    std::int64_t y = 0;  // the stored row, 0 first in the file
    auto put = [&](unsigned index) {
        if (x < w) std::memcpy(r.row(y) + kBytesPerPixel * x, palette[index].data(), kBytesPerPixel);
        ++x;
    };
    auto cut = [&]() { endsEarly(in, y, h.height); };
    for (;;) {
        // Codes come in pairs. A source that stays at its end gives -1 for both bytes, so testing
        // value covers count too.
        const int count = in.byte();
        const int value = in.byte();
        if (value < 0) {
            // A stream that stops without its end code after its last pixel
            // is whole; one that stops before is cut short.
            if (y == h.height - 1 && x >= w) return;
            cut();
        }
        if (count > 0) {
            // The part of the run that is still inside the line. With w = 10, x = 8 and count = 5,
            // n is 2; x goes to 13 and is then held to 10.
            const std::int64_t n = std::min<std::int64_t>(count, std::max<std::int64_t>(w - x, 0));
            if (!rle4) {
                std::uint8_t* out = r.row(y) + kBytesPerPixel * x;
                for (std::int64_t i = 0; i < n; ++i, out += kBytesPerPixel)
                    std::memcpy(out, palette[value].data(), kBytesPerPixel);
                x += count;
            } else {
                // The two halves of value alternate, high half first: 0x12 with a count of 3 gives
                // indices 1, 2, 1. put moves x by n in all, so only the clipped rest is added
                // afterwards.
                for (int i = 0; i < count && x < w; ++i) put(i % 2 == 0 ? value >> 4 : value & 15);
                x += count - n;
            }
            x = std::min(x, w);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            if (++y >= h.height) return;
        } else if (value == 1) {  // end of picture
            return;
        } else if (value == 2) {  // delta: move right and on
            const int dx = in.byte();
            const int dy = in.byte();
            // dy is read last, so a missing dx shows here as well. cut() throws, so no -1 gets
            // into the sums below.
            if (dy < 0) cut();
            x = std::min(x + dx, w);
            y += dy;
            if (y >= h.height) return;
        } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
            // RLE4 holds two pixels per byte, rounded up: a value of 5 takes 3 bytes, and the odd
            // byte count then calls for one pad byte.
            const std::size_t bytes = rle4 ? (static_cast<std::size_t>(value) + 1) / 2 : static_cast<std::size_t>(value);
            const std::uint8_t* src = in.take(bytes);
            if (src == nullptr) cut();
            // The run's bytes have all been taken by now, so clipping what is drawn does not put
            // the stream out of step.
            const std::int64_t shown = std::min<std::int64_t>(value, std::max<std::int64_t>(w - x, 0));
            for (std::int64_t i = 0; i < shown; ++i) put(rle4 ? (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15) : src[i]);
            x = std::min<std::int64_t>(x + value - shown, w);
            // A missing pad byte is no error here; the next pair meets the end and decides whether
            // the picture is whole.
            if (bytes % 2 != 0) in.byte();
        }
    }
}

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
    const std::uint64_t fileSize = in.size();
    if (fileSize == 0) refuse("the file is empty");
    // 18 bytes are the 14-byte file header and the 4-byte size that opens the info header. A
    // shorter file is taken whole so that its first bytes can still be identified.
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
    // Copied before the next take, which may move the bytes under start. headerSize is at most 124
    // here, so both copies fit.
    std::memcpy(headBytes, start, 18);
    const std::uint8_t* rest = in.take(headerSize - 4);
    if (rest == nullptr) endsInHeader(in, "BMP header");
    std::memcpy(headBytes + 18, rest, headerSize - 4);
    Header h = parseHeader(headBytes, headerSize);
    checkKind(h);

    const bool bitFields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    // Longer headers hold the masks themselves. Code 6 brings a fourth mask, which is read past
    // but not used.
    if (bitFields && headerSize == 40) {
        const std::size_t maskBytes = h.compression == kAlphaBitFields ? 16 : 12;
        const std::uint8_t* m = in.take(maskBytes);
        if (m == nullptr) endsInHeader(in, "bit field masks");
        for (int i = 0; i < 3; ++i) h.masks[i] = le32(m + 4 * i);
    }
    const std::uint64_t paletteStart = in.position();
    // From here on the input position is never past h.offset, so the unsigned subtractions for
    // room and for the skip cannot wrap.
    if (h.offset < paletteStart)
        refuse("the pixel data offset " + std::to_string(h.offset) + " points into the header");

    // The palette: as many entries as the header says (all of them for the
    // depth when it says 0), but no more than lie before the pixels. Entries
    // a short palette lacks, and indices past the palette, are black.
    Palette palette{};
    if (h.bits <= 8) {
        const std::uint32_t most = 1u << h.bits;
        if (h.colours > most)
            refuse("the header claims a palette of " + std::to_string(h.colours) + " colours, more than a " +
                   std::to_string(h.bits) + "-bit picture can use");
        const std::uint32_t entrySize = headerSize == 12 ? 3 : 4;
        // With a 40-byte header the palette starts at 54; pixels at 1078 leave (1078 - 54) / 4 =
        // 256 entries, pixels at 254 only 50.
        const std::uint64_t room = (std::min<std::uint64_t>(h.offset, fileSize) - paletteStart) / entrySize;
        const std::uint32_t stored = static_cast<std::uint32_t>(std::min<std::uint64_t>(h.colours == 0 ? most : h.colours, room));
        const std::uint8_t* p = in.take(stored * entrySize);
        if (p == nullptr) endsInHeader(in, "palette");
        for (std::uint32_t i = 0; i < stored; ++i, p += entrySize) palette[i] = {p[2], p[1], p[0]};
    }
    std::array<Field, 3> fields{};
    if (h.bits == 16 || h.bits == 32) {
        std::array<std::uint32_t, 3> masks = h.masks;
        if (!bitFields) masks = h.bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                             : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 3; ++i) fields[i] = makeField(masks[i], h.bits);
    }

    // Sizes before any allocation: an uncompressed picture must lie in the
    // file; any picture must fit in the machine's memory.
    const bool compressed = h.compression == kRle8 || h.compression == kRle4;
    const std::string size = std::to_string(h.width) + " x " + std::to_string(h.height);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
    // bytes. The width is at least 1, so stride is never 0 as a divisor.
    const std::uint64_t stride = (static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32 * 4;
    // The offset is tested first, as fileSize - h.offset would wrap otherwise. Run-length data has
    // no fixed size, so for it only the offset is checked.
    if (h.offset > fileSize || (!compressed && static_cast<std::uint64_t>(h.height) > (fileSize - h.offset) / stride))
        refuse("the file is too short for a " + size + " picture (" + std::to_string(fileSize) + " bytes)");
    const std::uint64_t memory = platform::physicalMemory();
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    // For run-length pictures this is the only bound on the raster, since their dimensions are not
    // tied to the file's length.
    if (pixels > memory / kBytesPerPixel || pixels > std::numeric_limits<std::size_t>::max() / kBytesPerPixel)
        refuse("the picture is " + size + " pixels, more than this computer's memory can hold (" +
               std::to_string(memory >> 20) + " MiB)");

    if (!in.skip(h.offset - in.position())) endsEarly(in, 0, h.height);
    Raster r;
    r.rowBytes = static_cast<std::size_t>(h.width) * kBytesPerPixel;
    r.height = h.height;
    r.topDown = h.topDown;
    const std::size_t bytes = static_cast<std::size_t>(pixels) * kBytesPerPixel;
    // A run-length stream may leave pixels unset, so its raster starts at 0. Uncompressed decoding
    // writes every byte or throws, so malloc is enough.
    r.rgb = static_cast<std::uint8_t*>(compressed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (r.rgb == nullptr) refuse("there is not enough memory for a " + size + " picture");
    if (compressed)
        decodeRunLengths(in, h, r, palette);
    else
        decodeUncompressed(in, h, r, palette, fields, stride);
    MaskRaster raster(r.rgb, h.width, h.height);
    // Keeps ~Raster from freeing the memory that the returned raster was built on.
    r.rgb = nullptr;
    return raster;
}

}  // namespace velstra2
