#include "mask_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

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
// pixbuf (up to 4 bytes a pixel with its row padding) and the packed copy.
constexpr std::uint64_t kBytesPerPixelWhileReading = 4 + 3;

std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Checked as soon as the loader knows the picture's size and before it
// allocates the pixels: a header may claim any size, and a picture that
// cannot fit in this computer's memory is refused here rather than left to
// an allocation that fails or, with memory overcommit, to the OOM killer.
struct SizeGuard {
    std::string refusal;  // empty while the size is acceptable

    static void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer self) {
        auto* guard = static_cast<SizeGuard*>(self);
        const std::uint64_t pixels = static_cast<std::uint64_t>(width > 0 ? width : 0) *
                                     static_cast<std::uint64_t>(height > 0 ? height : 0);
        const std::uint64_t memory = physicalMemory();
        if (pixels <= memory / kBytesPerPixelWhileReading) return;
        guard->refusal = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, more than this computer's memory can hold (" +
                         std::to_string(memory >> 20) + " MiB)";
        // A size of 0 makes the loader stop before it allocates the pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
};

// Copies the pixbuf's rows into one malloc'd block of packed R, G, B.
MaskRaster pack(const std::string& path, GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        refuse(path, "the BMP loader returned an unexpected pixel format");
    const std::int64_t width = gdk_pixbuf_get_width(pixbuf);
    const std::int64_t height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const std::int64_t stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || channels < 3) refuse(path, "the picture has no pixels");

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    auto* rgb = static_cast<std::uint8_t*>(std::malloc(rowBytes * static_cast<std::size_t>(height)));
    if (rgb == nullptr) refuse(path, "not enough memory for a " + std::to_string(width) + " x " +
                                         std::to_string(height) + " picture");
    MaskRaster raster(rgb, width, height);

    const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
    std::uint8_t* out = rgb;
    for (std::int64_t y = 0; y < height; ++y, src += stride, out += rowBytes) {
        if (channels == 3) {
            std::memcpy(out, src, rowBytes);
            continue;
        }
        const guint8* p = src;
        for (std::int64_t x = 0; x < width; ++x, p += channels) {
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
    return raster;
}

}  // namespace

MaskRaster readMaskFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) refuse(path, std::strerror(errno));

    ErrorSlot made;
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new_with_type("bmp", made.out()));
    if (!loader) refuse(path, "no BMP decoder is available (" + made.text("gdk-pixbuf") + ")");

    SizeGuard guard;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&SizeGuard::onSizePrepared), &guard);

    // The file goes to the loader in blocks, so it is never held whole in
    // memory beside the decoded pixels.
    static constexpr std::size_t kBlock = 1 << 16;
    std::unique_ptr<guchar[]> block(new guchar[kBlock]);
    ErrorSlot written;
    bool fed = true;
    int readErrno = 0;
    for (;;) {
        const std::size_t n = std::fread(block.get(), 1, kBlock, file.get());
        if (n < kBlock && std::ferror(file.get())) readErrno = errno;
        if (n > 0 && !gdk_pixbuf_loader_write(loader.get(), block.get(), n, written.out())) {
            fed = false;
            break;
        }
        if (!guard.refusal.empty() || n < kBlock) break;  // refused, end of file or read error
    }
    file.reset();

    // The loader must be closed in every case; its verdict counts only when
    // everything before it went through.
    ErrorSlot closing;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), closing.out());
    if (!guard.refusal.empty()) refuse(path, guard.refusal);
    if (readErrno != 0) refuse(path, std::strerror(readErrno));
    if (!fed) refuse(path, written.text(kNotBmp));
    if (!closed) refuse(path, closing.text(kNotBmp));

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) refuse(path, "the file holds no picture");
    return pack(path, pixbuf);
}

}  // namespace velstra2
