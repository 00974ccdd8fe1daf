#include "mask_file.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(MaskFileCorpus, AFileTheLoaderRefusesGivesItsReason) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    const std::string path = (corpusDir() / "b/badbitcount.bmp").string();
    EXPECT_EQ(refusal(path), "Cannot read mask \"" + path + "\": BMP image has unsupported depth.");
}
