#include "engine/mask/mask_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>
#include <fstream>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "bmpsuite.h"
#include "peak_memory.h"
#include "png_writer.h"
#include "sha256.h"
#include "temp_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

std::string pixelsSha(const MaskRaster& r) {
    return sha256Hex(r.data(), static_cast<std::size_t>(r.width() * r.height() * 3));
}

// The message readMaskFile throws for path, or "" when it reads the file.
std::string refusal(const std::string& path) {
    try {
        readMaskFile(path);
    } catch (const MaskFileError& e) {
        return e.what();
    }
    return "";
}

// The message openMaskRows throws for path, opening the file or reading its
// rows, or "" when it reads every row.
std::string rowsRefusal(const std::string& path) {
    try {
        const std::unique_ptr<MaskRowReader> rows = openMaskRows(path);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(rows->width()) * 3);
        for (std::int64_t y = 0; y < rows->height(); ++y) rows->readRow(row.data());
        rows->finish();
    } catch (const MaskFileError& e) {
        return e.what();
    }
    return "";
}

// readMaskFile's message for path, which reading its rows gives too.
std::string refusalOfBoth(const std::string& path) {
    const std::string whole = refusal(path);
    EXPECT_EQ(rowsRefusal(path), whole) << "read a row at a time";
    return whole;
}

class MaskFile : public TempFolderTest {
protected:
    MaskFile() : TempFolderTest("velstra2-maskfile") {}
};

}  // namespace

// A spread of header kinds and depths, each against the manifest's
// independent decode (alpha dropped for the 32-bit file with alpha).
TEST(MaskFileCorpus, GoodFilesDecodeToTheReferencePixels) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const auto manifest = readManifest();
    for (const char* name : {"g/pal1.bmp", "g/pal4.bmp", "g/pal8.bmp", "g/pal8topdown.bmp", "g/pal8os2.bmp",
                             "g/pal8v5.bmp", "g/pal8w125.bmp", "g/pal8nonsquare.bmp", "g/rgb24.bmp",
                             "g/rgb32bfdef.bmp", "q/rgba32-1.bmp"}) {
        SCOPED_TRACE(name);
        const CorpusEntry& e = manifest.at(name);
        const MaskRaster r = readMaskFile((corpusDir() / name).string());
        EXPECT_EQ(r.width(), e.pillowWidth);
        EXPECT_EQ(r.height(), e.pillowHeight);
        EXPECT_EQ(pixelsSha(r), e.pillowSha256);
    }
}

TEST_F(MaskFile, IsReadAsBmpWhateverItsName) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const fs::path txt = dir / "mask.txt";
    fs::copy_file(corpusDir() / "g/rgb24.bmp", txt);
    // The corpus may be read-only, and Windows will not delete a read-only
    // copy when the folder is cleaned up.
    fs::permissions(txt, fs::perms::owner_write, fs::perm_options::add);
    const MaskRaster r = readMaskFile(txt.string());
    EXPECT_EQ(pixelsSha(r), readManifest().at("g/rgb24.bmp").pillowSha256);

    // A PNG named .bmp is read as the PNG it is.
    const fs::path png = dir / "png.bmp";
    writeBytes(png, pngOf(2, {{10, 20, 30, 40, 50, 60}}, 8, 2));
    const MaskRaster p = readMaskFile(png.string());
    EXPECT_EQ(std::vector<std::uint8_t>(p.data(), p.data() + 6), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
}

// Files that are not BMP pictures are refused with what they look like.
TEST_F(MaskFile, RefusalsNameTheFileAndWhatItLooksLike) {
    const fs::path missing = dir / "none.bmp";
    EXPECT_EQ(refusalOfBoth(missing.string()), "Cannot read mask \"" + missing.string() + "\": No such file or directory.");
    EXPECT_EQ(refusalOfBoth(dir.string()), "Cannot read mask \"" + dir.string() + "\": this is a folder, not a BMP or PNG picture.");

    const std::pair<std::string, std::string> cases[] = {
        {"", "the file is empty."},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "the file ends inside its PNG header."},
        {"\xff\xd8\xff\xe0\0\x10JFIF", "the file is a JPEG image, not a BMP or PNG picture."},
        {"GIF89a\x01\0\x01\0", "the file is a GIF image, not a BMP or PNG picture."},
        {std::string("II*\0\x08\0\0\0", 8), "the file is a TIFF image, not a BMP or PNG picture."},
        {std::string("MM\0*\0\0\0\x08", 8), "the file is a TIFF image, not a BMP or PNG picture."},
        {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "the file is a WebP image, not a BMP or PNG picture."},
        {"These are not pixels.\n",
         "the file is neither a BMP nor a PNG picture (it starts with neither \"BM\" nor the PNG signature)."},
        {"B", "the file is neither a BMP nor a PNG picture (it starts with neither \"BM\" nor the PNG signature)."},
        {"BM\x36\0\0\0", "the file ends inside its BMP header."},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        const fs::path file = dir / "mask.bmp";
        writeBytes(file, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(refusalOfBoth(file.string()), "Cannot read mask \"" + file.string() + "\": " + reason);
    }
#if !defined(_WIN32)
    EXPECT_EQ(refusalOfBoth("/dev/null"), "Cannot read mask \"/dev/null\": this is not a file but a device or a pipe.");
#endif
}

namespace {

// g/ files whose decoded pixels differ from the manifest's Pillow decode,
// and why. Each is checked another way.
enum class Check { SameAsPillowOf, Pillow16BitScaling };
struct KnownDifference {
    const char* file;
    Check check;
    const char* other;  // SameAsPillowOf: the file whose reference pixels this one has
    int greenBits;      // Pillow16BitScaling: 5 (5-5-5) or 6 (5-6-5)
    const char* why;
};
const KnownDifference kKnownDifferences[] = {
    {"g/pal4rle.bmp", Check::SameAsPillowOf, "g/pal4.bmp", 0,
     "Pillow 9.4 decodes RLE4 wrongly; the picture is that of g/pal4.bmp"},
    {"g/rgb32bf.bmp", Check::SameAsPillowOf, "g/rgb24.bmp", 0,
     "Pillow 9.4 refuses this bit-field layout; the picture is that of g/rgb24.bmp"},
    {"g/rgb16.bmp", Check::Pillow16BitScaling, nullptr, 5,
     "16-bit scaling: we repeat the top bits (31 -> 255), Pillow takes v * 255 / 31 rounded down"},
    {"g/rgb16bfdef.bmp", Check::Pillow16BitScaling, nullptr, 5, "16-bit scaling, as g/rgb16.bmp"},
    {"g/rgb16-565.bmp", Check::Pillow16BitScaling, nullptr, 6, "16-bit scaling, as g/rgb16.bmp (6-bit green)"},
    {"g/rgb16-565pal.bmp", Check::Pillow16BitScaling, nullptr, 6,
     "16-bit scaling, as g/rgb16.bmp; the unused palette before the pixels is skipped"},
};

// The pixels Pillow makes of a 16-bit file, from ours: each of our bytes must
// be an n-bit value with its top bits repeated below it, and Pillow's byte is
// that value * 255 / (2^n - 1).
std::string pillow16BitSha(const MaskRaster& r, int greenBits, std::string& notRepeated) {
    std::vector<std::uint8_t> pillow(r.data(), r.data() + r.width() * r.height() * 3);
    for (std::size_t i = 0; i < pillow.size(); ++i) {
        const int bits = i % 3 == 1 ? greenBits : 5;
        const int v = pillow[i] >> (8 - bits);
        if (pillow[i] != ((v << (8 - bits)) | (v >> (2 * bits - 8)))) notRepeated = "byte " + std::to_string(i);
        pillow[i] = static_cast<std::uint8_t>(v * 255 / ((1 << bits) - 1));
    }
    return sha256Hex(pillow.data(), pillow.size());
}

}  // namespace

// Every good file is read. Its pixels equal the independent decode, or,
// where that decoder is wrong or differs by design, what the table says.
TEST(MaskFileCorpus, EveryGoodFileIsReadWithTheRightPixels) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const auto manifest = readManifest();
    int good = 0;
    for (const auto& [name, e] : manifest) {
        if (e.cls != 'g') continue;
        ++good;
        SCOPED_TRACE(name);
        MaskRaster r;
        ASSERT_NO_THROW(r = readMaskFile((corpusDir() / name).string()));
        const auto known = std::find_if(std::begin(kKnownDifferences), std::end(kKnownDifferences),
                                        [&](const KnownDifference& k) { return name == k.file; });
        if (known == std::end(kKnownDifferences)) {
            EXPECT_EQ(r.width(), e.pillowWidth);
            EXPECT_EQ(r.height(), e.pillowHeight);
            EXPECT_EQ(pixelsSha(r), e.pillowSha256);
            continue;
        }
        SCOPED_TRACE(known->why);
        if (known->check == Check::SameAsPillowOf) {
            const CorpusEntry& other = manifest.at(known->other);
            EXPECT_EQ(r.width(), other.pillowWidth);
            EXPECT_EQ(r.height(), other.pillowHeight);
            EXPECT_EQ(pixelsSha(r), other.pillowSha256);
        } else {
            std::string notRepeated;
            EXPECT_EQ(r.width(), e.pillowWidth);
            EXPECT_EQ(r.height(), e.pillowHeight);
            EXPECT_EQ(pillow16BitSha(r, known->greenBits, notRepeated), e.pillowSha256);
            EXPECT_EQ(notRepeated, "");
        }
    }
    EXPECT_EQ(good, 27);
}

namespace {

// What the reader makes of a corpus file that is not among the good ones.
enum class Outcome {
    Pillow,         // read, pixels as the manifest's Pillow decode
    PillowOf,       // read, pixels as the Pillow decode of `detail`
    Pillow16Bit5,   // read, Pillow's 16-bit scaling aside (5-bit channels)
    Read,           // read; no independent decode to compare with
    Refused,        // refused with the reason `detail`
};
struct CorpusCase {
    const char* file;
    Outcome outcome;
    const char* detail;
    const char* why;
};

const CorpusCase kQuestionable[] = {
    {"q/pal1huffmsb.bmp", Outcome::Refused,
     "the pixels are compressed with OS/2 Huffman coding, which this program does not read", "OS/2 Huffman"},
    {"q/pal1p1.bmp", Outcome::Pillow, "", "a 1-entry palette"},
    {"q/pal2.bmp", Outcome::Read, "", "2-bit grey; neither reference reads 2 bits (a test below pins them)"},
    {"q/pal2color.bmp", Outcome::Read, "", "2-bit colour, as q/pal2.bmp"},
    {"q/pal4rlecut.bmp", Outcome::Read, "", "RLE4 ended early: the pixels never set are 0 (the references use "
                                            "palette entry 0 or decode RLE4 wrongly)"},
    {"q/pal4rletrns.bmp", Outcome::Read, "", "RLE4 with deltas: skipped pixels are 0, as q/pal4rlecut.bmp"},
    {"q/pal8offs.bmp", Outcome::Pillow, "", "a gap between palette and pixels: the offset is honoured"},
    {"q/pal8os2-hs.bmp", Outcome::Pillow, "", "OS/2 header with odd hotspot fields"},
    {"q/pal8os2-sz.bmp", Outcome::Pillow, "", "OS/2 header with a wrong file size"},
    {"q/pal8os2sp.bmp", Outcome::Pillow, "", "OS/2 short palette"},
    {"q/pal8os2v2-16.bmp", Outcome::PillowOf, "g/pal8.bmp", "16-byte OS/2 2.x header, which Pillow refuses"},
    {"q/pal8os2v2-40sz.bmp", Outcome::Pillow, "", "OS/2 2.x with a 40-byte header"},
    {"q/pal8os2v2-sz.bmp", Outcome::Pillow, "", "OS/2 2.x, short header size fields"},
    {"q/pal8os2v2.bmp", Outcome::Pillow, "", "64-byte OS/2 2.x header"},
    {"q/pal8oversizepal.bmp", Outcome::Refused,
     "the header claims a palette of 300 colours, more than a 8-bit picture can use", "300 colours for 8 bits"},
    {"q/pal8rlecut.bmp", Outcome::Read, "", "RLE8 ended early: the pixels never set are 0"},
    {"q/pal8rletrns.bmp", Outcome::Read, "", "RLE8 with deltas: skipped pixels are 0"},
    {"q/rgb16-231.bmp", Outcome::Read, "", "2-3-1 bit fields, which Pillow refuses (the scaling rule is pinned below)"},
    {"q/rgb16-3103.bmp", Outcome::Read, "", "3-10-3 bit fields, which Pillow refuses"},
    {"q/rgb16faketrns.bmp", Outcome::Pillow16Bit5, "", "5-5-5 with an unused top bit set"},
    {"q/rgb24jpeg.bmp", Outcome::Refused,
     "the pixels are a JPEG image inside the BMP file, which this program does not read", "embedded JPEG"},
    {"q/rgb24largepal.bmp", Outcome::Pillow, "", "an unused palette of 300 colours before 24-bit pixels"},
    {"q/rgb24lprof.bmp", Outcome::Pillow, "", "a linked colour profile, ignored"},
    {"q/rgb24png.bmp", Outcome::Refused,
     "the pixels are a PNG image inside the BMP file, which this program does not read", "embedded PNG"},
    {"q/rgb24rle24.bmp", Outcome::Refused,
     "the pixels are compressed with RLE24 (24-bit run lengths), which this program does not read", "RLE24"},
    {"q/rgb32-111110.bmp", Outcome::Read, "", "11-11-10 bit fields: the top 8 bits of each"},
    {"q/rgb32-7187.bmp", Outcome::Read, "", "7-18-7 bit fields"},
    {"q/rgb32-xbgr.bmp", Outcome::Pillow, "", "bit fields in the top three bytes"},
    {"q/rgb32fakealpha.bmp", Outcome::Pillow, "", "alpha bytes in a plain 32-bit file, ignored"},
    {"q/rgb32h52.bmp", Outcome::PillowOf, "g/rgb24.bmp", "52-byte header, which Pillow refuses"},
    {"q/rgba16-1924.bmp", Outcome::Read, "", "1-9-2-4 bit fields with alpha"},
    {"q/rgba16-4444.bmp", Outcome::Read, "", "4-4-4-4 bit fields with alpha"},
    {"q/rgba16-5551.bmp", Outcome::Pillow16Bit5, "", "5-5-5 with a 1-bit alpha, ignored"},
    {"q/rgba32-1.bmp", Outcome::Pillow, "", "alpha ignored"},
    {"q/rgba32-1010102.bmp", Outcome::Read, "", "10-10-10-2 bit fields"},
    {"q/rgba32-2.bmp", Outcome::PillowOf, "q/rgba32-1.bmp", "another byte order, which Pillow refuses"},
    {"q/rgba32-61754.bmp", Outcome::Read, "", "6-17-5-4 bit fields"},
    {"q/rgba32-81284.bmp", Outcome::Read, "", "8-12-8-4 bit fields"},
    {"q/rgba32abf.bmp", Outcome::PillowOf, "q/rgba32-1.bmp", "alpha bit-field compression (6), which Pillow refuses"},
    {"q/rgba32h56.bmp", Outcome::PillowOf, "q/rgba32-1.bmp", "56-byte header, which Pillow refuses"},
    {"q/rgba64.bmp", Outcome::Refused, "the header gives 64 bits per pixel, which this program does not read",
     "64-bit pixels"},
};

const CorpusCase kBad[] = {
    {"b/badbitcount.bmp", Outcome::Refused, "the header gives 30000 bits per pixel, which this program does not read",
     ""},
    {"b/badbitssize.bmp", Outcome::Pillow, "", "a wrong image size field, ignored"},
    {"b/baddens1.bmp", Outcome::Pillow, "", "odd density fields, ignored"},
    {"b/baddens2.bmp", Outcome::Pillow, "", "odd density fields, ignored"},
    {"b/badfilesize.bmp", Outcome::Pillow, "", "a wrong file size field, ignored"},
    {"b/badheadersize.bmp", Outcome::Refused, "the header size 66 is not one of a BMP picture", ""},
    {"b/badpalettesize.bmp", Outcome::Refused,
     "the header claims a palette of 305402420 colours, more than a 8-bit picture can use", ""},
    {"b/badplanes.bmp", Outcome::Pillow, "", "a wrong plane count, ignored"},
    {"b/badrle.bmp", Outcome::Read, "", "RLE8 runs and deltas past the edges, clipped"},
    {"b/badrle4.bmp", Outcome::Read, "", "RLE4 deltas and runs past the edges, clipped"},
    {"b/badrle4bis.bmp", Outcome::Read, "", "as b/badrle4.bmp"},
    {"b/badrle4ter.bmp", Outcome::Read, "", "as b/badrle4.bmp"},
    {"b/badrlebis.bmp", Outcome::Read, "", "as b/badrle.bmp"},
    {"b/badrleter.bmp", Outcome::Read, "", "as b/badrle.bmp"},
    {"b/badwidth.bmp", Outcome::Refused, "the header gives a width of -127 pixels", ""},
    {"b/pal8badindex.bmp", Outcome::Read, "", "indices past the palette are black (pinned below)"},
    {"b/reallybig.bmp", Outcome::Refused, "the file is too short for a 3000000 x 2000000 picture (24630 bytes)", ""},
    {"b/rgb16-880.bmp", Outcome::Read, "", "8-8-0 bit fields: blue is 0"},
    {"b/rletopdown.bmp", Outcome::Pillow, "", "top-down RLE, read as the references read it"},
    {"b/shortfile.bmp", Outcome::Refused, "the file is too short for a 127 x 64 picture (273 bytes)", ""},
};

void checkCases(const CorpusCase* begin, const CorpusCase* end, char cls) {
    const auto manifest = readManifest();
    std::size_t listed = 0;
    for (const auto& [name, e] : manifest) listed += e.cls == cls;
    EXPECT_EQ(static_cast<std::size_t>(end - begin), listed) << "every file of the class has its row";
    for (const CorpusCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->file) + ": " + c->why);
        const std::string path = (corpusDir() / c->file).string();
        if (c->outcome == Outcome::Refused) {
            EXPECT_EQ(refusalOfBoth(path), "Cannot read mask \"" + path + "\": " + c->detail + ".");
            continue;
        }
        MaskRaster r;
        ASSERT_NO_THROW(r = readMaskFile(path));
        const CorpusEntry& e = manifest.at(c->outcome == Outcome::PillowOf ? c->detail : c->file);
        switch (c->outcome) {
            case Outcome::Pillow:
            case Outcome::PillowOf:
                EXPECT_EQ(r.width(), e.pillowWidth);
                EXPECT_EQ(r.height(), e.pillowHeight);
                EXPECT_EQ(pixelsSha(r), e.pillowSha256);
                break;
            case Outcome::Pillow16Bit5: {
                std::string notRepeated;
                EXPECT_EQ(pillow16BitSha(r, 5, notRepeated), e.pillowSha256);
                EXPECT_EQ(notRepeated, "");
                break;
            }
            default:
                EXPECT_GT(r.width() * r.height(), 0);
        }
    }
}

}  // namespace

// Questionable files: each read or refused as its row says.
TEST(MaskFileCorpus, QuestionableFilesAreReadOrRefusedAsListed) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    checkCases(std::begin(kQuestionable), std::end(kQuestionable), 'q');
}

// Bad files: refused or read, never a crash or a read outside the file (the
// sanitizer build runs this too).
TEST(MaskFileCorpus, BadFilesAreRefusedOrReadAsListed) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    checkCases(std::begin(kBad), std::end(kBad), 'b');
}

// A run-length encoded file cut short cannot be judged by its size; it is
// refused when its bytes end before its pixels do.
TEST_F(MaskFile, ACompressedFileCutShortIsRefused) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const std::string whole = readBytes(corpusDir() / "g/pal8rle.bmp");
    const fs::path cut = dir / "cut.bmp";
    writeBytes(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 3000));
    EXPECT_EQ(refusalOfBoth(cut.string()),
              "Cannot read mask \"" + cut.string() + "\": the file ends before its pixels do (15 of 64 rows are there).");
}

// Inputs the fuzzer once failed on (two parameter bytes, then the file).
// Both claim gigabytes of header or palette.
TEST_F(MaskFile, FuzzRegressionsAreRefusedBeforeAnyAllocation) {
    const std::pair<const char*, const char*> expected[] = {
        {"header-size-4g", "the header size 4294901800 is not one of a BMP picture."},
        {"palette-count-4g", "the header claims a palette of 4278190144 colours, more than a 8-bit picture can use."},
    };
    for (const auto& [name, reason] : expected) {
        SCOPED_TRACE(name);
        const std::string input = readBytes(fs::path(VELSTRA2_FUZZ_REGRESSIONS) / name);
        ASSERT_GT(input.size(), 2u);
        const fs::path file = dir / "input.bmp";
        writeBytes(file, std::vector<std::uint8_t>(input.begin() + 2, input.end()));
        EXPECT_EQ(refusalOfBoth(file.string()), "Cannot read mask \"" + file.string() + "\": " + reason);
    }
    // Any other kept input: read or refused, never a crash.
    for (const auto& entry : fs::directory_iterator(VELSTRA2_FUZZ_REGRESSIONS)) {
        const std::string input = readBytes(entry.path());
        if (input.size() < 2) continue;
        const fs::path file = dir / "input.bmp";
        writeBytes(file, std::vector<std::uint8_t>(input.begin() + 2, input.end()));
        refusal(file.string());
    }
}

namespace {



// A square PNG of `side` pixels whose image data holds only `rows` rows,
// behind an ancillary chunk of `padding` bytes.
std::vector<std::uint8_t> hugePng(std::uint32_t side, int depth, int colourType, std::size_t padding, int rows) {
    PngParts p;
    p.ihdr = pngIhdr(side, side, depth, colourType);
    if (padding > 0) p.beforeData = pngChunk("juNk", std::vector<std::uint8_t>(padding, 0x5A));
    const std::size_t rowBytes = (std::size_t{side} * depth * (colourType == 2 ? 3 : 1) + 7) / 8;
    p.compressed = zlibCompress(pngRawRows(std::vector<std::vector<std::uint8_t>>(rows, std::vector<std::uint8_t>(rowBytes, 0xA5))));
    if (colourType == 2) p.compressed.resize(10);  // a few bytes of the stream
    return pngFile(p);
}

}  // namespace

// Headers that claim a huge picture are refused with a message, and the
// process never takes the memory they claim (its peak stays put).
TEST_F(MaskFile, HugeClaimedPicturesAreRefusedWithoutTakingTheMemory) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    auto withPixels = [](std::vector<std::uint8_t> head, std::size_t n) {
        head.resize(head.size() + n, 0x5A);
        return head;
    };
    std::vector<std::uint8_t> os2 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0,
                                     0xFF, 0x7F, 0xFF, 0x7F, 1, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    os2.resize(32 + 1000, 0xFF);
    const std::vector<Case> cases = {
        {"24-bit", withPixels(bmpHeader(1000000, 1000000, 24, 0), 300),
         "the file is too short for a 1000000 x 1000000 picture (354 bytes)."},
        {"top-down", withPixels(bmpHeader(1000000, -1000000, 24, 0), 300),
         "the file is too short for a 1000000 x 1000000 picture (354 bytes)."},
        // Run-length encoded: a few bytes may stand for any picture, so the
        // claimed size is weighed against the computer's memory.
        {"RLE8", withPixels(bmpHeader(1000000, 1000000, 8, 4, 2, 1), 8 + 4),
         "the picture is 1000000 x 1000000 pixels, more than this computer's memory can hold"},
        {"OS/2 1-bit", os2, "the file is too short for a 32767 x 32767 picture (1032 bytes)."},
        // A PNG's image data is weighed against the file at deflate's best
        // ratio; one whose size passes that is read row by row into pages
        // that are only taken as they are written, and ends early.
        {"PNG 20000 x 20000 RGB", hugePng(20000, 8, 2, 0, 3), "the file is too short for a 20000 x 20000 picture (67 bytes)."},
        {"PNG 20000 x 20000 grey, padded", hugePng(20000, 1, 0, 50000, 10),
         "the image data ends before the last row (9 of 20000 rows were read)."},
    };
    const long before = maxRssKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "huge.bmp";
        writeBytes(file, c.bytes);
        const std::string msg = refusal(file.string());
        EXPECT_EQ(msg.rfind("Cannot read mask \"" + file.string() + "\": " + c.reason, 0), 0u) << msg;
    }
    // The padded PNG's raster (1.2 GB) is allocated but only its first rows
    // are written; AddressSanitizer itself writes the shadow of the whole
    // allocation, an eighth of its size.
#if defined(__SANITIZE_ADDRESS__)
    const long shadowKb = 20000L * 20000 * 3 / 8 / 1024;
#else
    const long shadowKb = 0;
#endif
    EXPECT_LT(maxRssKb() - before, 64 * 1024 + shadowKb)
        << "peak memory grew by " << (maxRssKb() - before) / 1024 << " MiB";
}
