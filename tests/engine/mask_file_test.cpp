#include "mask_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "bmpsuite.h"
#include "sha256.h"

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

class MaskFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("velstra2-maskfile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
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
    const MaskRaster r = readMaskFile(txt.string());
    EXPECT_EQ(pixelsSha(r), readManifest().at("g/rgb24.bmp").pillowSha256);

    // The block is the caller's to free with std::free once released.
    MaskRaster moved = readMaskFile(txt.string());
    std::uint8_t* block = moved.release();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(moved.width(), 0);
    std::free(block);
}

TEST_F(MaskFile, RefusalsNameTheFileAndTheReason) {
    const fs::path missing = dir / "none.bmp";
    EXPECT_EQ(refusal(missing.string()), "Cannot read mask \"" + missing.string() + "\": No such file or directory.");
    EXPECT_EQ(refusal(dir.string()), "Cannot read mask \"" + dir.string() + "\": Is a directory.");

    const fs::path empty = dir / "empty.bmp";
    std::ofstream(empty).close();
    const fs::path text = dir / "notes.bmp";
    std::ofstream(text) << "These are not pixels.\n";
    for (const fs::path& p : {empty, text}) {
        const std::string msg = refusal(p.string());
        EXPECT_EQ(msg.rfind("Cannot read mask \"" + p.string() + "\": ", 0), 0u) << msg;
        EXPECT_GT(msg.size(), p.string().size() + 22) << "no reason given: " << msg;
    }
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
     "16-bit scaling: gdk-pixbuf repeats the top bits (31 -> 255), Pillow takes v * 255 / 31 rounded down"},
    {"g/rgb16bfdef.bmp", Check::Pillow16BitScaling, nullptr, 5, "16-bit scaling, as g/rgb16.bmp"},
    {"g/rgb16-565.bmp", Check::Pillow16BitScaling, nullptr, 6, "16-bit scaling, as g/rgb16.bmp (6-bit green)"},
    {"g/rgb16-565pal.bmp", Check::Pillow16BitScaling, nullptr, 6,
     "16-bit scaling, as g/rgb16.bmp; the palette before the pixels is skipped (the loader alone would read it as "
     "pixels)"},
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

// Questionable and bad files are read or refused with a reason; this process
// surviving them all is half the point (the sanitizer build checks the rest).
// A few outcomes are decisions and pinned here.
TEST(MaskFileCorpus, QuestionableAndBadFilesAreReadOrRefusedWithAReason) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const auto manifest = readManifest();
    std::map<char, std::pair<int, int>> tally;  // class -> read, refused
    for (const auto& [name, e] : manifest) {
        if (e.cls == 'g') continue;
        SCOPED_TRACE(name);
        const std::string path = (corpusDir() / name).string();
        const std::string msg = refusal(path);
        if (msg.empty()) {
            ++tally[e.cls].first;
            continue;
        }
        ++tally[e.cls].second;
        const std::string head = "Cannot read mask \"" + path + "\": ";
        EXPECT_EQ(msg.rfind(head, 0), 0u) << msg;
        EXPECT_GT(msg.size(), head.size() + 3) << msg;
        EXPECT_EQ(msg.back(), '.') << msg;
    }
    for (const auto& [cls, counts] : tally)
        std::printf("class %c: %d read, %d refused\n", cls, counts.first, counts.second);

    // A gap between palette and pixels, and a short OS/2 palette: read as
    // the independent decoder reads them.
    for (const char* name : {"q/pal8offs.bmp", "q/pal8os2sp.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(pixelsSha(readMaskFile((corpusDir() / name).string())), manifest.at(name).pillowSha256);
    }
    // A file cut short is refused rather than read with black rows.
    const std::string shortFile = (corpusDir() / "b/shortfile.bmp").string();
    EXPECT_EQ(refusal(shortFile),
              "Cannot read mask \"" + shortFile + "\": the file is too short for a 127 x 64 picture (273 bytes).");
}

// A run-length encoded file cut short cannot be judged by its size; the rows
// the loader fills in tell.
TEST_F(MaskFile, ACompressedFileCutShortIsRefused) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const std::string whole = readBytes(corpusDir() / "g/pal8rle.bmp");
    const fs::path cut = dir / "cut.bmp";
    writeBytes(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 3000));
    EXPECT_EQ(refusal(cut.string()),
              "Cannot read mask \"" + cut.string() + "\": the file ends before its pixels do (15 of 64 rows are there).");
}

TEST(MaskFileCorpus, AFileTheLoaderRefusesGivesItsReason) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const std::string path = (corpusDir() / "b/badbitcount.bmp").string();
    EXPECT_EQ(refusal(path), "Cannot read mask \"" + path + "\": BMP image has unsupported depth.");
}

// Inputs the fuzzer once failed on (two parameter bytes, then the file).
// The loader would have tried to allocate gigabytes for them.
TEST_F(MaskFile, FuzzRegressionsAreRefusedBeforeTheLoaderAllocates) {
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
        EXPECT_EQ(refusal(file.string()), "Cannot read mask \"" + file.string() + "\": " + reason);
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

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
    };
    const long before = maxRssKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "huge.bmp";
        writeBytes(file, c.bytes);
        const std::string msg = refusal(file.string());
        EXPECT_EQ(msg.rfind("Cannot read mask \"" + file.string() + "\": " + c.reason, 0), 0u) << msg;
    }
    EXPECT_LT(maxRssKb() - before, 64 * 1024) << "peak memory grew by more than 64 MiB";
}
