// Our PNG reader against gdk-pixbuf's PNG loader (libpng underneath; Linux
// only): the PNG corpus and the fuzzer's PNG inputs, decoded by both.
// gdk-pixbuf keeps alpha (and turns tRNS into alpha), so the colour channels
// are compared; wherever both read a file they must be the same, or the
// file stands in the table below with the reason they differ.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mask/png_reader.h"

#include "bmp_writer.h"
#include "pixbuf_oracle.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

std::optional<Picture> ours(const std::string& bytes) {
    try {
        MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const MaskRaster r = decodePng(source);
        return Picture{r.width(), r.height(), {r.data(), r.data() + r.width() * r.height() * 3}};
    } catch (const PngError&) {
        return std::nullopt;
    }
}

std::optional<Picture> gdkPixbuf(const std::string& bytes) { return gdkPixbufDecode(bytes, "png"); }

struct Tally {
    int both = 0, same = 0, onlyOurs = 0, onlyGdk = 0, neither = 0;
    std::vector<std::string> differ;
};

void compare(const std::string& name, const std::string& bytes, Tally& t) {
    const auto a = ours(bytes);
    const auto b = gdkPixbuf(bytes);
    if (!a || !b) {
        ++(a ? t.onlyOurs : b ? t.onlyGdk : t.neither);
        return;
    }
    ++t.both;
    if (a->width == b->width && a->height == b->height && a->rgb == b->rgb)
        ++t.same;
    else
        t.differ.push_back(name);
}

void report(const char* what, const Tally& t) {
    std::printf("%s: %d read by both (%d the same), %d only by us, %d only by gdk-pixbuf, %d by neither\n", what,
                t.both, t.same, t.onlyOurs, t.onlyGdk, t.neither);
}

}  // namespace

// Every good file of the corpus is read by both, to the same colours.
TEST(PngOracle, CorpusColoursAreGdkPixbufs) {
    const fs::path corpus = VELSTRA2_PNGSUITE_DIR;
    if (!fs::is_directory(corpus / "basic")) GTEST_SKIP() << "PNG corpus not found at " << corpus;
    Tally t;
    for (const char* folder : {"basic", "interlaced", "variants"})
        for (const auto& entry : fs::directory_iterator(corpus / folder))
            compare(entry.path().filename().string(), readBytes(entry.path()), t);
    report("corpus", t);
    EXPECT_EQ(t.differ, std::vector<std::string>{});
    EXPECT_EQ(t.both, 164);
    EXPECT_EQ(t.both, t.same);
}

// The fuzzer's PNG inputs (two parameter bytes, then the file): the kept
// corpus and the regressions.
TEST(PngOracle, FuzzInputsAreColoursOfGdkPixbufsWhereverBothRead) {
    Tally t;
    int inputs = 0;
    for (const char* dir : {VELSTRA2_FUZZ_CORPUS, VELSTRA2_FUZZ_REGRESSIONS}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string input = readBytes(entry.path());
            if (input.size() < 10 || !isPngSignature(reinterpret_cast<const std::uint8_t*>(input.data()) + 2, 8))
                continue;
            ++inputs;
            compare(entry.path().filename().string(), input.substr(2), t);
        }
    }
    report("fuzz inputs", t);
    EXPECT_EQ(t.differ, std::vector<std::string>{});
    if (inputs == 0) GTEST_SKIP() << "no PNG inputs kept";
}
