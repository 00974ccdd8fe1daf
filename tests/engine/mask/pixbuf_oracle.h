// gdk-pixbuf's loaders as an independent decode of mask files (Linux only),
// for the tests that hold our readers to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velstra2::test {

// A decoded picture: 8-bit red, green and blue per pixel, rows top first.
struct Picture {
    std::int64_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

namespace detail {
// Stops the loader before it allocates a picture of over 64 M pixels (as
// large a claim as a few bytes of RLE or deflate can make): it would take
// what it claims.
inline void refuseHuge(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
    if (static_cast<std::int64_t>(width) * height > (std::int64_t{1} << 26)) gdk_pixbuf_loader_set_size(loader, 0, 0);
}
}  // namespace detail

// The picture gdk-pixbuf's loader of the given type ("bmp", "png") makes of
// the bytes, or nothing where it refuses them.
inline std::optional<Picture> gdkPixbufDecode(const std::string& bytes, const char* type) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (loader == nullptr) return std::nullopt;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(&detail::refuseHuge), nullptr);
    bool ok = bytes.empty() ||
              gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<Picture> p;
    if (pixbuf != nullptr) {
        p = Picture{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
        for (std::int64_t y = 0; y < p->height; ++y)
            for (std::int64_t x = 0; x < p->width; ++x)
                for (int c = 0; c < 3; ++c) p->rgb.push_back(pixels[y * stride + x * channels + c]);
    }
    g_object_unref(loader);
    return p;
}

}  // namespace velstra2::test
