// The masks of a run, opened for each read of their rows: a mask that
// changes between the reads is refused, and after the last read it is said.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli/mask_files.h"
#include "engine/mask/mask_file.h"
#include "temp_folder_test.h"

using namespace velstra2;
using namespace velstra2::cli;
namespace fs = std::filesystem;

namespace {

class MaskFilesTest : public test::TempFolderTest {
protected:
    MaskFilesTest() : TempFolderTest("velstra2-mask-files") {}
};

void write(const fs::path& p, int side, int value) {
    const std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * side * side), static_cast<std::uint8_t>(value));
    const std::vector<std::uint8_t> bytes = test::bmp24(rgb, side, side);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(MaskFilesTest, AMaskThatChangesBetweenItsReadsIsRefused) {
    const fs::path a = dir / "a.bmp", b = dir / "b.bmp";
    write(a, 4, 255);
    write(b, 4, 255);
    MaskFiles files({a.string(), b.string()});
    const std::vector<MaskOpener> open = files.openers();
    EXPECT_EQ(open[0]()->width(), 4);
    EXPECT_EQ(open[1]()->width(), 4);
    EXPECT_EQ(open[0]()->width(), 4) << "unchanged, it opens again";
    EXPECT_EQ(files.changed(), "");

    // The same size, a later time of change: its rows may differ.
    write(b, 4, 0);
    fs::last_write_time(b, fs::last_write_time(b) + std::chrono::seconds(5));
    EXPECT_EQ(files.changed(), "The mask \"" + b.string() +
                                   "\" changed while the lists were written from it: they may not be what it asks "
                                   "for now. Run the command again once the mask is saved.");
    try {
        open[1]();
        FAIL() << "a changed mask opened";
    } catch (const MaskFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read mask \"" + b.string() +
                                             "\" again: it changed while the lists were made from it, so they "
                                             "would not be what it asks for. Run the command again once the mask "
                                             "is saved.");
    }
    // Another size, the same time: changed too.
    const auto time = fs::last_write_time(a);
    write(a, 8, 255);
    fs::last_write_time(a, time);
    EXPECT_THROW(open[0](), MaskFileError);
}
