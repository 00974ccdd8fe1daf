// Our BMP reader against gdk-pixbuf's BMP loader (Linux only): the BMP
// corpus and the fuzz inputs, decoded by both. Wherever both read a file the
// pixels must be the same, or the file stands in the table below with the
// reason they differ.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "bmp_reader.h"
#include "bmp_writer.h"
#include "bmpsuite.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

// Pixels are packed as three bytes each with no row padding, so two pictures can be compared as
// plain vectors.
struct Picture {
    std::int64_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Only a BmpError counts as a refusal to read the file; an exception of another type escapes and
// fails the test.
std::optional<Picture> ours(const std::string& bytes) {
    try {
        MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const MaskRaster r = decodeBmp(source);
        Picture p{r.width(), r.height(), {}};
        p.rgb.assign(r.data(), r.data() + r.width() * r.height() * 3);
        return p;
    } catch (const BmpError&) {
        return std::nullopt;
    }
}

// Gives nothing when the loader cannot be created, a write or the close fails, or no picture
// results.
std::optional<Picture> gdkPixbuf(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
    if (loader == nullptr) return std::nullopt;
    bool ok = bytes.empty() ||
              gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // The close stands left of the && so that it runs even after a failed write: a loader has to
    // be closed before it is released. The earlier failure still counts through ok.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    // The loader owns this pixbuf, so its pixels are copied out before the unref below.
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<Picture> p;
    if (pixbuf != nullptr) {
        p = Picture{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
        // Rows may be padded and pixels may carry a fourth, alpha byte, so positions come from
        // stride and channels, and only the first three bytes are kept. With 3 channels and a
        // stride of 16, pixel x = 2, y = 1 starts at byte 16 + 6 = 22.
        for (std::int64_t y = 0; y < p->height; ++y)
            for (std::int64_t x = 0; x < p->width; ++x)
                for (int c = 0; c < 3; ++c) p->rgb.push_back(pixels[y * stride + x * channels + c]);
    }
    g_object_unref(loader);
    return p;
}

// Files whose pixels differ between the two readers, and why. The corpus by
// name; fuzz inputs by the SHA-256 of the file's bytes.
const std::map<std::string, std::string> kKnownDifferences = {
    {"g/rgb16-565pal.bmp", "gdk-pixbuf ignores the pixel offset and reads the unused palette as pixels; ours are "
                           "Pillow's pixels (16-bit scaling aside)"},
    {"q/pal8offs.bmp", "gdk-pixbuf ignores the pixel offset and reads the gap as pixels; ours are Pillow's"},
    {"q/pal8os2sp.bmp", "gdk-pixbuf reads a full 256-entry OS/2 palette and takes pixel bytes for colours; ours "
                        "are Pillow's"},
    {"q/rgb16-231.bmp", "gdk-pixbuf scales fields narrower than 4 bits short of 255 (2-bit 3 -> 192)"},
    {"q/rgb16-3103.bmp", "gdk-pixbuf scales 3-bit fields short of 255 (7 -> 224)"},
    {"q/rgba16-1924.bmp", "gdk-pixbuf scales 1- and 2-bit fields short of 255 (1-bit 1 -> 128)"},
    {"b/rgb16-880.bmp", "gdk-pixbuf fills the channel with no mask (blue) and the 8-bit green with stray bits; "
                        "ours: blue 0, green the low byte"},
};

// Files read by both but differing are both - same; those absent from the table are also listed in
// unexplained.
struct Tally {
    int both = 0, same = 0, onlyOurs = 0, onlyGdk = 0, neither = 0;
    std::vector<std::string> unexplained;
};

// Puts the file in exactly one of four groups: both, onlyOurs, onlyGdk or neither. A file that
// just one reader accepts is counted but is no failure, since there are no pixels to compare.
void compare(const std::string& name, const std::string& bytes, Tally& t) {
    const auto a = ours(bytes);
    const auto b = gdkPixbuf(bytes);
    if (!a && !b) {
        ++t.neither;
        return;
    }
    if (!b) {
        ++t.onlyOurs;
        return;
    }
    if (!a) {
        ++t.onlyGdk;
        return;
    }
    ++t.both;
    if (a->width == b->width && a->height == b->height && a->rgb == b->rgb) {
        ++t.same;
        return;
    }
    // The table is consulted only after a mismatch, so a listed file whose pixels agree simply
    // counts as the same.
    if (kKnownDifferences.count(name) == 0) t.unexplained.push_back(name);
}

}  // namespace

TEST(BmpOracle, CorpusPixelsAreGdkPixbufsWhereverBothRead) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    Tally t;
    // The manifest's names serve both as paths below the corpus folder and as keys into the table
    // of known differences.
    for (const auto& [name, e] : readManifest()) compare(name, readBytes(corpusDir() / name), t);
    std::printf("corpus: %d read by both (%d the same), %d only by us, %d only by gdk-pixbuf, %d by neither\n",
                t.both, t.same, t.onlyOurs, t.onlyGdk, t.neither);
    // Comparing with an empty list, rather than checking a count, makes a failure print the names
    // of the files.
    EXPECT_EQ(t.unexplained, std::vector<std::string>{});
    // Keeps the test from passing with nothing compared: if the BMP loader could not be created,
    // every file would land in onlyOurs or neither and unexplained would stay empty.
    EXPECT_GE(t.both, 60);
}
