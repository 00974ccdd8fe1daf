#include "mask_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velstra2 {

namespace {

struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The reason as a sentence end: one full stop, whatever the source wrote.
std::string sentence(std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return reason + ".";
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw MaskFileError("Cannot read mask \"" + path + "\": " + sentence(reason));
}

// A GError slot that frees what it holds.
struct ErrorSlot {
    GError* e = nullptr;
    ~ErrorSlot() {
        if (e) g_error_free(e);
    }
    GError** out() { return &e; }
    std::string text(const char* fallback) const { return e && e->message ? e->message : fallback; }
};

constexpr const char* kNotBmp = "the file is not a BMP picture that can be read";

// Bytes a picture of w x h pixels costs while it is read: the loader's
// pixbuf (up to 4 bytes a pixel with its row padding) and the copy that
// MaskRaster::release() makes for a caller that takes the pixels away.
constexpr std::uint64_t kBytesPerPixelWhileReading = 4 + 3;

std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Watches the loader. The size is checked as soon as the loader knows it and
// before it allocates the pixels: a header may claim any size, and a picture
// that cannot fit in this computer's memory is refused here rather than left
// to an allocation that fails or, with memory overcommit, to the OOM killer.
// The rows the loader fills in are counted: it accepts a file that ends
// before its last row and leaves the missing rows black, which would be a
// mask with pixels the file does not have.
struct LoadWatch {
    std::string refusal;  // empty while the picture is acceptable
    std::vector<bool> rowDone;
    std::int64_t rowsDone = 0;

    static void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer self) {
        auto* watch = static_cast<LoadWatch*>(self);
        const std::uint64_t pixels = static_cast<std::uint64_t>(width > 0 ? width : 0) *
                                     static_cast<std::uint64_t>(height > 0 ? height : 0);
        const std::uint64_t memory = physicalMemory();
        if (pixels <= memory / kBytesPerPixelWhileReading) return;
        watch->refusal = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, more than this computer's memory can hold (" +
                         std::to_string(memory >> 20) + " MiB)";
        // A size of 0 makes the loader stop before it allocates the pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
    static void onAreaPrepared(GdkPixbufLoader* loader, gpointer self) {
        auto* watch = static_cast<LoadWatch*>(self);
        watch->rowDone.assign(static_cast<std::size_t>(gdk_pixbuf_get_height(gdk_pixbuf_loader_get_pixbuf(loader))),
                              false);
    }
    static void onAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer self) {
        auto* watch = static_cast<LoadWatch*>(self);
        const std::int64_t end = std::min<std::int64_t>(std::int64_t{y} + height, watch->rowDone.size());
        for (std::int64_t r = std::max(0, y); r < end; ++r) {
            if (watch->rowDone[static_cast<std::size_t>(r)]) continue;
            watch->rowDone[static_cast<std::size_t>(r)] = true;
            ++watch->rowsDone;
        }
    }
};

std::uint32_t le(const std::uint8_t* b, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

// The largest BMP header (BITMAPV5HEADER).
constexpr std::uint32_t kLargestHeader = 124;

// The fields of a BMP header this reader looks at before the loader does.
struct BmpHeader {
    std::uint32_t offset = 0;  // where the file header says the pixels start
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows top to bottom
    std::uint32_t depth = 0;
    std::uint32_t compression = 0;  // 0 BI_RGB, 1 RLE8, 2 RLE4, 3 BITFIELDS
    std::uint32_t colours = 0;      // palette entries in use; 0 = all
};

// The header of a BMP the loader can decode, from the file's first n bytes;
// nothing when the loader would refuse it anyway or it is not a BMP.
std::optional<BmpHeader> readHeader(const std::uint8_t* b, std::size_t n) {
    if (n < 30 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    BmpHeader h;
    h.offset = le(b + 10, 4);
    h.headerSize = le(b + 14, 4);
    if (h.headerSize == 12) {
        h.width = static_cast<std::int16_t>(le(b + 18, 2));
        h.height = static_cast<std::int16_t>(le(b + 20, 2));
        h.depth = le(b + 24, 2);
    } else if (h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 || h.headerSize == 64 ||
               h.headerSize == 108 || h.headerSize == 124) {
        if (n < 50) return std::nullopt;
        h.width = static_cast<std::int32_t>(le(b + 18, 4));
        h.height = static_cast<std::int32_t>(le(b + 22, 4));
        h.depth = le(b + 28, 2);
        h.compression = le(b + 30, 4);
        h.colours = le(b + 46, 4);
    } else {
        return std::nullopt;
    }
    const bool knownDepth = h.depth == 1 || h.depth == 4 || h.depth == 8 || h.depth == 16 || h.depth == 24 ||
                            h.depth == 32;
    if (!knownDepth || h.compression > 3 || h.width <= 0 || h.height == 0) return std::nullopt;
    return h;
}

// Bytes of pixel data an uncompressed picture needs: rows padded to 4 bytes.
std::uint64_t uncompressedBytes(const BmpHeader& h) {
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(h.width) * h.depth + 31) / 32 * 4;
    return rowBytes * static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height);
}

// gdk-pixbuf's BMP loader takes the pixels to follow the headers, bit masks
// and palette directly, without looking where the file header says they
// start. A file with unused bytes before its pixels (a palette in a 16-bit
// bit-field file, a gap after a palette) then decodes to a shifted or black
// picture, and an OS/2 palette of fewer than 2^depth colours takes pixel bytes
// for colours. Such a file is handed to the loader as the layout it expects:
// the headers and palette with the gap cut out, or with the short palette
// filled up with black, and then the pixels from where the file header says.
// A picture of more than 8 bits gets a colour count of 0, since the loader
// would make room for the colours it claims.
struct Layout {
    std::vector<std::uint8_t> head;  // what the loader gets first
    std::uint64_t pixelsAt = 0;      // where in the file the rest starts
};

std::optional<Layout> loaderLayout(const BmpHeader& h, const std::uint8_t* b, std::size_t n,
                                   std::uint64_t fileSize) {
    const std::uint64_t entries =
        h.depth > 8 ? 0 : h.headerSize == 12 || h.colours == 0 ? 1u << h.depth : h.colours;
    if (entries > 256) return std::nullopt;
    const bool unusedColours = h.depth > 8 && h.colours != 0 && h.headerSize >= 40;
    const std::uint64_t masks = h.compression == 3 && h.headerSize == 40 ? 12 : 0;
    const std::uint64_t expected = 14 + h.headerSize + masks + entries * (h.headerSize == 12 ? 3 : 4);
    if ((h.offset == expected && !unusedColours) || h.offset > fileSize || expected > n || h.offset < 14 + h.headerSize + masks)
        return std::nullopt;
    // Pixels that start inside a full palette are the loader's to judge.
    if (h.offset < expected && h.headerSize != 12) return std::nullopt;
    Layout layout;
    layout.head.assign(b, b + std::min<std::uint64_t>(h.offset, expected));
    layout.head.resize(expected, 0);
    for (int i = 0; i < 4; ++i) layout.head[10 + i] = static_cast<std::uint8_t>(expected >> (8 * i));
    // A picture of more than 8 bits has no use for the palette it skips.
    if (unusedColours)
        for (int i = 0; i < 4; ++i) layout.head[46 + i] = 0;
    layout.pixelsAt = h.offset;
    return layout;
}

// Called once the loader has allocated the picture and before it writes a
// pixel: asks the kernel to back the block with huge pages. A mask of
// 8192 x 8192 is 192 MiB; in 4 KiB pages that is 49152 page faults as the
// decoder first writes each page, which on a virtual machine can cost more
// than the decoding itself. Only whole 2 MiB pages inside the block are
// advised; nothing is read or written.
void adviseHugePages(GdkPixbufLoader* loader, gpointer) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf == nullptr) return;
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(gdk_pixbuf_read_pixels(pixbuf));
    const std::uintptr_t end = start + gdk_pixbuf_get_byte_length(pixbuf);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = end & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)loader;
#endif
}

// Packs the pixbuf's rows in place, R, G, B with no padding and no alpha, and
// keeps the pixbuf as the raster's owner: no copy of the picture is made.
// Every row moves to an address at or below where it was read from, and
// within a row each pixel to an address at or below its own, so nothing is
// overwritten before it has been read.
MaskRaster adopt(const std::string& path, GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        refuse(path, "the BMP loader returned an unexpected pixel format");
    const std::int64_t width = gdk_pixbuf_get_width(pixbuf);
    const std::int64_t height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const std::int64_t stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || channels < 3) refuse(path, "the picture has no pixels");

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    if (channels != 3 || stride != static_cast<std::int64_t>(rowBytes)) {
        for (std::int64_t y = 0; y < height; ++y) {
            const guint8* src = pixels + y * stride;
            std::uint8_t* out = pixels + static_cast<std::size_t>(y) * rowBytes;
            if (channels == 3) {
                std::memmove(out, src, rowBytes);
                continue;
            }
            for (std::int64_t x = 0; x < width; ++x, src += channels, out += 3) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
            }
        }
    }
    g_object_ref(pixbuf);
    return MaskRaster(pixels, width, height, pixbuf, [](void* p) { g_object_unref(p); });
}

}  // namespace

MaskRaster readMaskFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) refuse(path, std::strerror(errno));
    struct stat info {};
    const std::uint64_t fileSize =
        fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;

    ErrorSlot made;
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new_with_type("bmp", made.out()));
    if (!loader) refuse(path, "no BMP decoder is available (" + made.text("gdk-pixbuf") + ")");

    LoadWatch watch;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&LoadWatch::onSizePrepared), &watch);
    g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(&LoadWatch::onAreaPrepared), &watch);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(&LoadWatch::onAreaUpdated), &watch);
    g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(&adviseHugePages), nullptr);

    // The file goes to the loader in blocks, so it is never held whole in
    // memory beside the decoded pixels. The first block holds the headers
    // and the palette.
    static constexpr std::size_t kBlock = 1 << 16;
    std::unique_ptr<guchar[]> block(new guchar[kBlock]);
    ErrorSlot written;
    bool fed = true;
    int readErrno = 0;
    bool first = true;
    for (;;) {
        std::size_t n = std::fread(block.get(), 1, kBlock, file.get());
        if (n < kBlock && std::ferror(file.get())) readErrno = errno;
        const guchar* bytes = block.get();
        std::optional<Layout> layout;
        if (first && readErrno == 0 && fileSize > 0) {
            // The loader makes room for the header size it reads before it
            // checks it (up to 4 GiB).
            if (n >= 18 && block[0] == 'B' && block[1] == 'M' && le(block.get() + 14, 4) > kLargestHeader) {
                watch.refusal = "the header size " + std::to_string(le(block.get() + 14, 4)) +
                                " is not one of a BMP picture";
                break;
            }
            if (const auto header = readHeader(block.get(), n)) {
                // A header may claim any size: an uncompressed picture whose
                // pixels the file cannot hold is refused before the loader
                // allocates them.
                // The loader makes room for the palette the header claims
                // before it checks it (up to 16 GiB).
                if (header->depth <= 8 && header->colours > (1u << header->depth)) {
                    watch.refusal = "the header claims a palette of " + std::to_string(header->colours) +
                                    " colours, more than a " + std::to_string(header->depth) +
                                    "-bit picture can use";
                    break;
                }
                const bool uncompressed = header->compression == 0 || header->compression == 3;
                if (uncompressed && fileSize < header->offset + uncompressedBytes(*header)) {
                    watch.refusal = "the file is too short for a " + std::to_string(header->width) + " x " +
                                    std::to_string(header->height < 0 ? -header->height : header->height) +
                                    " picture (" + std::to_string(fileSize) + " bytes)";
                    break;
                }
                layout = loaderLayout(*header, block.get(), n, fileSize);
            }
            if (layout) {
                bytes = layout->head.data();
                n = layout->head.size();
            }
        }
        first = false;
        if (n > 0 && !gdk_pixbuf_loader_write(loader.get(), bytes, n, written.out())) {
            fed = false;
            break;
        }
        if (layout) {
            if (fseeko(file.get(), static_cast<off_t>(layout->pixelsAt), SEEK_SET) != 0) readErrno = errno;
            if (readErrno == 0) continue;
        }
        if (!watch.refusal.empty() || readErrno != 0 || n < kBlock) break;  // refused, read error or end of file
    }
    file.reset();

    // The loader must be closed in every case; its verdict counts only when
    // everything before it went through.
    ErrorSlot closing;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), closing.out());
    if (!watch.refusal.empty()) refuse(path, watch.refusal);
    if (readErrno != 0) refuse(path, std::strerror(readErrno));
    if (!fed) refuse(path, written.text(kNotBmp));
    if (!closed) refuse(path, closing.text(kNotBmp));

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) refuse(path, "the file holds no picture");
    const std::int64_t height = gdk_pixbuf_get_height(pixbuf);
    if (watch.rowsDone < height)
        refuse(path, "the file ends before its pixels do (" + std::to_string(watch.rowsDone) + " of " +
                         std::to_string(height) + " rows are there)");
    return adopt(path, pixbuf);
}

}  // namespace velstra2
