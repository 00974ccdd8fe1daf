// Our BMP reader against gdk-pixbuf's BMP loader (Linux only): the BMP
// corpus and the fuzz inputs, decoded by both. Wherever both read a file the
// pixels must be the same, or the file stands in the table below with the
// reason they differ.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mask/bmp_reader.h"

#include "bmp_writer.h"
#include "pixbuf_oracle.h"
#include "bmpsuite.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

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

std::optional<Picture> gdkPixbuf(const std::string& bytes) { return gdkPixbufDecode(bytes, "bmp"); }

// The header fields the known differences turn on, read here on their own.
struct Fields {
    std::uint32_t offset = 0, headerSize = 0, bits = 0, compression = 0, colours = 0;
    std::uint32_t masks[3] = {0, 0, 0};
};

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | (at + i < b.size() ? static_cast<std::uint8_t>(b[at + i]) : 0u);
    return v;
}

Fields fields(const std::string& b) {
    Fields f;
    f.offset = le(b, 10, 4);
    f.headerSize = le(b, 14, 4);
    f.bits = f.headerSize == 12 ? le(b, 24, 2) : le(b, 28, 2);
    if (f.headerSize >= 40) {
        f.compression = le(b, 30, 4);
        f.colours = le(b, 46, 4);
    }
    // After a 40-byte header or inside a larger one: at 54 either way.
    for (int i = 0; i < 3; ++i) f.masks[i] = le(b, 54 + 4 * i, 4);
    return f;
}

bool bitFields(const Fields& f) { return f.compression == 3 || f.compression == 6; }

// Where gdk-pixbuf's loader takes the pixels to start: straight after the
// headers, the masks and the palette the header claims.
std::uint64_t contiguousOffset(const Fields& f) {
    const std::uint64_t masks = f.headerSize == 40 && bitFields(f) ? (f.compression == 6 ? 16 : 12) : 0;
    // The palette: all 2^depth entries in an OS/2 core header, else the
    // colours the header claims; none for more than 8 bits.
    const std::uint64_t entries = f.bits > 8 ? 0 : f.headerSize == 12 || f.colours == 0 ? 1u << f.bits : f.colours;
    return 14 + f.headerSize + masks + entries * (f.headerSize == 12 ? 3 : 4);
}

int fieldWidth(std::uint32_t mask) {
    while (mask != 0 && (mask & 1) == 0) mask >>= 1;
    int n = 0;
    for (; mask & 1; mask >>= 1) ++n;
    return n;
}

// Why the two readers' pixels differ where both read a file: each a fault of
// gdk-pixbuf's, checked against the manifest's independent decode where the
// corpus has one (the corpus tests hold our pixels to it).
struct KnownDifference {
    const char* why;
    bool (*applies)(const Fields&);
};
const KnownDifference kKnownDifferences[] = {
    {"gdk-pixbuf ignores the header's pixel offset: it reads whatever lies after the palette (an unused palette, "
     "a gap) as pixels, and an OS/2 palette shorter than 2^depth as a full one (g/rgb16-565pal.bmp, "
     "q/pal8offs.bmp, q/pal8os2sp.bmp; ours are Pillow's pixels there)",
     [](const Fields& f) { return f.offset != contiguousOffset(f); }},
    {"gdk-pixbuf scales bit fields narrower than 4 bits short of 255 (2-bit 3 -> 192, 1-bit 1 -> 128) and fills "
     "a channel without a mask with stray bits (q/rgb16-231.bmp, q/rgb16-3103.bmp, q/rgba16-1924.bmp, "
     "b/rgb16-880.bmp); ours follow the scaling rule, full scale 255",
     [](const Fields& f) {
         return bitFields(f) && std::any_of(std::begin(f.masks), std::end(f.masks),
                                            [](std::uint32_t m) { return fieldWidth(m) < 4; });
     }},
};

struct Tally {
    int both = 0, same = 0, onlyOurs = 0, onlyGdk = 0, neither = 0;
    std::map<std::string, int> byReason;
    std::vector<std::string> unexplained;
};

void compare(const std::string& name, const std::string& bytes, Tally& t) {
    const auto a = ours(bytes);
    const auto b = gdkPixbuf(bytes);
    if (!a || !b) {
        ++(a ? t.onlyOurs : b ? t.onlyGdk : t.neither);
        return;
    }
    ++t.both;
    if (a->width == b->width && a->height == b->height && a->rgb == b->rgb) {
        ++t.same;
        return;
    }
    const Fields f = fields(bytes);
    const auto known = std::find_if(std::begin(kKnownDifferences), std::end(kKnownDifferences),
                                    [&](const KnownDifference& k) { return k.applies(f); });
    if (known == std::end(kKnownDifferences))
        t.unexplained.push_back(name);
    else
        ++t.byReason[known->why];
}

void report(const char* what, const Tally& t) {
    std::printf("%s: %d read by both (%d the same), %d only by us, %d only by gdk-pixbuf, %d by neither\n", what,
                t.both, t.same, t.onlyOurs, t.onlyGdk, t.neither);
    for (const auto& [why, n] : t.byReason) std::printf("  %d differ: %.60s...\n", n, why.c_str());
}

}  // namespace

TEST(BmpOracle, CorpusPixelsAreGdkPixbufsWhereverBothRead) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    Tally t;
    for (const auto& [name, e] : readManifest()) compare(name, readBytes(corpusDir() / name), t);
    report("corpus", t);
    EXPECT_EQ(t.unexplained, std::vector<std::string>{});
    EXPECT_GE(t.both, 60);
}

// The fuzzer's inputs (two parameter bytes, then the file): the kept corpus
// and the regressions.
TEST(BmpOracle, FuzzInputsArePixelsOfGdkPixbufsWhereverBothRead) {
    Tally t;
    int inputs = 0;
    for (const char* dir : {VELSTRA2_FUZZ_CORPUS, VELSTRA2_FUZZ_REGRESSIONS}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string input = readBytes(entry.path());
            if (input.size() < 2) continue;
            ++inputs;
            compare(entry.path().filename().string(), input.substr(2), t);
        }
    }
    report("fuzz inputs", t);
    EXPECT_EQ(t.unexplained, std::vector<std::string>{});
    EXPECT_GT(inputs, 0);
}
