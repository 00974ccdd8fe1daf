// Pictures of recipes, drawn as a user draws them: layers of several masks
// over their own masks, layers over the hill-shaded ground; and the example
// ground, its files and its picture.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mask/heightmap_file.h"
#include "engine/mask/mask_file.h"
#include "engine/write/picture.h"

#include "bmp_writer.h"
#include "cli_masks.h"
#include "cli_pictures.h"
#include "run_tool.h"
#include "tool_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

using Rgb = std::array<int, 3>;

// A picture read back by the mask reader (libspng), a decoder apart from the
// tool's writer.
struct Picture {
    MaskRaster raster;
    int size() const { return static_cast<int>(raster.width()); }
    Rgb at(int column, int row) const {
        const std::uint8_t* p = raster.data() + 3 * (static_cast<std::size_t>(row) * raster.width() + column);
        return {p[0], p[1], p[2]};
    }
};

Picture readPicture(const fs::path& path) { return Picture{readMaskFile(path.string())}; }

// The faint mask behind the objects: each byte at 77/256.
int faint(int v) { return v * 77 / 256; }

// The grey the ground shows for a hill-shade.
int groundGrey(int shade) { return static_cast<int>(kGroundDark + shade * (kGroundBright - kGroundDark) / 255); }

class Pictures : public ToolFolderTest {
protected:
    Pictures() : ToolFolderTest("velstra2-picture") {}

    std::string path(const std::string& name) const { return (dir / name).string(); }
};

const fs::path kExamples = fs::path(VELSTRA2_EXAMPLE_MASK).parent_path();

}  // namespace

// A recipe of two masks of different sizes: each layer's channel of its
// own mask shows faint in the layer's colour, the tints adding up, and each
// layer's objects in its full colour where the lists put them; the picture
// command draws the run's picture without writing a list.
TEST_F(Pictures, ARecipeOfTwoMasksShowsEachLayerOverItsOwnMask) {
    const std::vector<std::uint8_t> big = pattern(8, 8), small = pattern(4, 4);
    writeBytes(dir / "big.bmp", bmp24(big, 8, 8));
    writeBytes(dir / "small.bmp", bmp24(small, 4, 4));
    const std::string recipe =
        write("two.toml", "landmass = 64\nseed = 4\nscatter = \"even\"\noutput = \"lists\"\npicture = \"run.png\"\n"
                          "picture-size = 16\n"
                          "[[layer]]\ntype = \"a\"\nmask = \"big.bmp\"\ndensity = 2\n"
                          "[[layer]]\ntype = \"b\"\nmask = \"small.bmp\"\ndensity = 3\n"
                          "[[layer]]\ntype = \"c\"\nmask = \"big.bmp\"\nchannel = \"blue\"\ndensity = 1\n");
    ToolRun r = runTool({"picture", recipe, "--output", path("alone.png"), "--picture-size", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "lists"));
    r = runTool({"run", recipe});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(dir / "alone.png"), readBytes(dir / "run.png"));

    const std::set<std::pair<int, int>> lit[3] = {pixelsOf(readBytes(dir / "lists" / "a.txt"), 64, 16),
                                                  pixelsOf(readBytes(dir / "lists" / "b.txt"), 64, 16),
                                                  pixelsOf(readBytes(dir / "lists" / "c.txt"), 64, 16)};
    for (const auto& l : lit) EXPECT_FALSE(l.empty());
    const Picture png = readPicture(dir / "run.png");
    ASSERT_EQ(png.size(), 16);
    for (int row = 0; row < 16; ++row)
        for (int c = 0; c < 16; ++c) {
            // a: the big mask's red in red; b: the small mask's red in orange
            // (255, 170, 0), the red channel's second colour; c: the big
            // mask's blue in blue.
            const std::uint8_t* bigPx = big.data() + 3 * static_cast<std::size_t>((row / 2) * 8 + c / 2);
            const std::uint8_t* smallPx = small.data() + 3 * static_cast<std::size_t>((row / 4) * 4 + c / 4);
            Rgb expected = {faint(bigPx[0]) + faint(smallPx[0]), faint(smallPx[0]) * 170 / 255, faint(bigPx[2])};
            if (lit[0].count({c, row})) expected[0] = 255;
            if (lit[1].count({c, row})) expected[0] = 255, expected[1] = std::min(255, expected[1] + 170);
            if (lit[2].count({c, row})) expected[2] = 255;
            EXPECT_EQ(png.at(c, row), expected) << c << "," << row;
        }
}

// The picture of a spaced run is the engine's picture of its lists'
// objects with each type's name and spacing: the spaced types drawn as
// their discs, the unspaced one as dots, and the legend naming all three
// with their counts. The full line's six decimals give back each object's
// single-precision position.
TEST_F(Pictures, ASpacedRunsPictureDrawsItsTypesDiscsAndNamesThem) {
    const std::vector<std::uint8_t> mask = pattern(16, 16);
    writeBytes(dir / "m.bmp", bmp24(mask, 16, 16));
    const ToolRun r = runTool({"multi", path("m.bmp"), "--landmass", "128", "--red", "pine:2", "--red", "bush:6",
                               "--green", "grass:20", "--spacing", "pine=8", "--spacing", "bush=2", "--line", "full",
                               "--dir", path("lists"), "--picture", path("p.png"), "--picture-size", "256"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    ObjectPicture expected(128, 256, std::nullopt);
    const std::vector<std::pair<std::string, std::optional<double>>> types = {
        {"pine", 8.0}, {"bush", 2.0}, {"grass", std::nullopt}};
    const Colour colours[] = {{255, 0, 0}, {255, 170, 0}, {0, 255, 0}};
    const Channel channels[] = {Channel::Red, Channel::Red, Channel::Green};
    std::vector<std::size_t> layers;
    for (std::size_t i = 0; i < types.size(); ++i)
        layers.push_back(expected.addLayer(1, colours[i], 0, channels[i], LayerLabel{types[i].first, types[i].second}));
    expected.showMask(0, 16, 16);
    for (int row = 0; row < 16; ++row) expected.takeMaskRow(0, row, mask.data() + 48 * row);
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string list = readBytes(dir / "lists" / (types[i].first + ".txt"));
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = list.find("\";", at)) != std::string::npos; ++lines) {
            float x = 0, y = 0;
            ASSERT_EQ(std::sscanf(list.c_str() + at + 2, "%f;%f;", &x, &y), 2);
            expected.countObject(layers[i], x, y);
            at += 2;
        }
        EXPECT_GT(lines, 0u) << types[i].first;
    }
    const std::vector<std::uint8_t> rgb = expected.render();
    const Picture png = readPicture(dir / "p.png");
    ASSERT_EQ(png.size(), 256);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), png.raster.data()));
}

// A small ground of 4 x 4 cells of 16 m, a hill with a sample without data
// in its south-west corner: each cell's four by four pixels show its
// hill-shade (light from the north-west, 45 degrees up; worked out apart
// from the code), black where its nine samples reach no data; the layer's
// objects cover it in the layer's colour, the recipe's and --heightmap's
// alike.
TEST_F(Pictures, ARecipeOverAHeightmapShowsTheHillShade) {
    writeBytes(dir / "white.bmp", bmp24(solid(4, 4, 255, 255, 255), 4, 4));
    write("hill.asc",
          "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 16\nNODATA_value -9999\n"
          "0 0 0 0\n0 16 16 0\n0 16 32 0\n-9999 0 0 0\n");
    constexpr int kNoData = -1;
    const int shades[4][4] = {{209, 227, 197, 178}, {227, 251, 171, 130}, {kNoData, kNoData, 75, 71},
                              {kNoData, kNoData, 71, 110}};
    const std::string recipe =
        write("hill.toml", "landmass = 64\nseed = 2\nscatter = \"even\"\noutput = \"lists\"\npicture = \"run.png\"\n"
                           "picture-size = 16\nmask = \"white.bmp\"\nheightmap = \"hill.asc\"\n"
                           "[[layer]]\ntype = \"t\"\ndensity = 5\naltitude = [8, inf]\n");
    ToolRun r = runTool({"run", recipe});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = runTool({"picture", recipe, "--output", path("alone.png"), "--picture-size", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(dir / "alone.png"), readBytes(dir / "run.png"));
    // The same ground under a list of the mask, every object kept, in white.
    r = runTool({"list", path("white.bmp"), "--landmass", "64", "--type", "u", "--density", "5", "--scatter", "even",
                 "--output", path("u.txt"), "--heightmap", path("hill.asc"), "--picture", path("list.png"),
                 "--picture-size", "16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    for (const auto& [picture, list, colour] :
         {std::tuple{"run.png", "lists/t.txt", Rgb{255, 0, 0}}, {"list.png", "u.txt", Rgb{255, 255, 255}}}) {
        SCOPED_TRACE(picture);
        const std::set<std::pair<int, int>> lit = pixelsOf(readBytes(dir / list), 64, 16);
        EXPECT_FALSE(lit.empty());
        const Picture png = readPicture(dir / picture);
        ASSERT_EQ(png.size(), 16);
        for (int row = 0; row < 16; ++row)
            for (int c = 0; c < 16; ++c) {
                const int shade = shades[row / 4][c / 4];
                const int grey = shade == kNoData ? 0 : groundGrey(shade);
                const bool on = lit.count({c, row}) > 0;
                const Rgb expected = on ? colour : Rgb{grey, grey, grey};
                EXPECT_EQ(png.at(c, row), expected) << c << "," << row;
            }
    }
}

// The example ground's files are what make_heightmap and make_mask draw,
// and its two heightmaps are one ground: each 8 m cell of the ASCII grid
// holds the PNG's sample at its centre.
TEST_F(Pictures, TheExampleGroundIsWhatItsGeneratorsDraw) {
    ASSERT_EQ(std::system((std::string(VELSTRA2_MAKE_HEIGHTMAP) + " " + path("heights.png") + " " + path("heights.asc")).c_str()), 0);
    EXPECT_TRUE(readBytes(dir / "heights.png") == readBytes(kExamples / "heights.png"));
    EXPECT_TRUE(readBytes(dir / "heights.asc") == readBytes(kExamples / "heights.asc"));
    ASSERT_EQ(std::system((std::string(VELSTRA2_MAKE_MASK) + " --white " + path("white.bmp")).c_str()), 0);
    EXPECT_TRUE(readBytes(dir / "white.bmp") == readBytes(kExamples / "white.bmp"));
    const MaskRaster white = readMaskFile((kExamples / "white.bmp").string());
    ASSERT_EQ(white.width(), 256);
    EXPECT_TRUE(std::all_of(white.data(), white.data() + 3 * 256 * 256, [](std::uint8_t v) { return v == 255; }));

    const auto points = openHeightmapRows((kExamples / "heights.png").string(), HeightRange{0, 655.35});
    const auto cells = openHeightmapRows((kExamples / "heights.asc").string(), std::nullopt);
    ASSERT_EQ(points->width(), 513);
    ASSERT_EQ(cells->width(), 256);
    std::vector<double> pointRow(513), cellRow(256);
    double lowest = 1e9, highest = -1e9;
    for (int j = 0; j < 513; ++j) {
        points->readRow(pointRow.data());
        for (double z : pointRow) lowest = std::min(lowest, z), highest = std::max(highest, z);
        if (j % 2 == 0) continue;
        cells->readRow(cellRow.data());
        for (int i = 0; i < 256; ++i) ASSERT_NEAR(cellRow[static_cast<std::size_t>(i)], pointRow[static_cast<std::size_t>(2 * i + 1)], 1e-9) << i << "," << j;
    }
    points->finish();
    cells->finish();
    EXPECT_EQ(lowest, 100);  // the lake
    EXPECT_GT(highest, 600);  // the peak

    const ToolRun png = runTool({"info", "--heightmap", (kExamples / "heights.png").string(), "--heights", "0:655.35", "--landmass", "2048"});
    EXPECT_NE(png.out.find("Grid: points 4 m apart (by its size)\n"), std::string::npos) << png.out << png.err;
    const ToolRun asc = runTool({"info", "--heightmap", (kExamples / "heights.asc").string(), "--landmass", "2048"});
    EXPECT_NE(asc.out.find("Grid: cells 8 m apart (by its extent)\n"), std::string::npos) << asc.out << asc.err;
}

// The example ground runs where it lies, every layer written, and its
// picture is the one the ground's manual page shows.
TEST_F(Pictures, TheExampleGroundRunsAndDrawsTheManualsPicture) {
    for (const char* file : {"ground.toml", "heights.png", "white.bmp"})
        fs::copy_file(kExamples / file, dir / file, fs::copy_options::overwrite_existing);
    const ToolRun r = runTool({"run", path("ground.toml")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* type : {"reed", "tree", "grass", "rock"}) {
        EXPECT_NE(r.out.find(std::string(" object(s) \"") + type + "\" successfully; the mask asked for "), std::string::npos)
            << type << ": " << r.out;
        EXPECT_FALSE(readBytes(dir / "ground" / (std::string(type) + ".txt")).empty()) << type;
    }
    EXPECT_NE(r.out.find("Saved the picture \"" + path("ground.png") + "\""), std::string::npos) << r.out;
    EXPECT_TRUE(readBytes(dir / "ground.png") == readBytes(kExamples.parent_path() / "docs" / "ground-example.png"));
}
