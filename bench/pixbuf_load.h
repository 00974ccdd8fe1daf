// gdk-pixbuf's loader as the peer the mask readers are timed against.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velstra2::bench {

// Reads the file in blocks of 1 MiB through gdk-pixbuf's loader of the given
// type ("bmp", "png") into a picture of its own; false where it fails.
inline bool gdkPixbufDecode(const char* path, const char* type) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    std::vector<guchar> block(std::size_t{1} << 20);
    bool ok = loader != nullptr;
    for (std::size_t n; ok && (n = std::fread(block.data(), 1, block.size(), f)) > 0;)
        ok = gdk_pixbuf_loader_write(loader, block.data(), n, nullptr);
    std::fclose(f);
    if (loader != nullptr) {
        ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
        ok = ok && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
        g_object_unref(loader);
    }
    return ok;
}

}  // namespace velstra2::bench
