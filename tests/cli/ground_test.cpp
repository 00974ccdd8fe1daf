// Recipes over a heightmap, run as a user runs them: every form of one
// ground gives the same lists, a heightmap no layer limits changes no byte,
// the counts say what each cause left out, info --heightmap describes the
// ground, and every refusal comes before anything is written.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli_masks.h"
#include "png_writer.h"
#include "run_tool.h"
#include "tool_folder_test.h"
#include "../engine/mask/tiff_writer.h"

using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

// A ground of whole metres (so that every form holds it exactly): a valley
// along y with a ridge, on N samples a side.
std::vector<double> wholeMetres(int n) {
    std::vector<double> z(static_cast<std::size_t>(n * n));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double u = i / double(n - 1), v = j / double(n - 1);
            z[static_cast<std::size_t>(j * n + i)] =
                std::round(400 * std::abs(u - 0.5) + 150 * std::sin(6 * v) * u + 60 * std::cos(9 * u) + 100);
        }
    return z;
}

std::string asciiGrid(int n, const std::vector<double>& z, const std::string& header) {
    std::ostringstream out;
    out << "ncols " << n << "\nnrows " << n << "\n" << header;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) out << (i ? " " : "") << z[static_cast<std::size_t>(j * n + i)];
        out << "\r\n";
    }
    return out.str();
}

std::vector<std::uint8_t> grey16(int n, const std::vector<double>& z) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (int j = 0; j < n; ++j) {
        std::vector<unsigned> samples;
        for (int i = 0; i < n; ++i) samples.push_back(static_cast<unsigned>(z[static_cast<std::size_t>(j * n + i)]));
        rows.push_back(be16Row(samples));
    }
    return pngOf(static_cast<std::uint32_t>(n), rows, 16, 0);
}

class Ground : public ToolFolderTest {
protected:
    Ground() : ToolFolderTest("velstra2-ground") {
        writeBytes(dir / "land.bmp", bmp24(pattern(32, 32), 32, 32));
        z = wholeMetres(kSide);
    }
    static constexpr int kSide = 33;  // points: 32 + 1 on 256 m, 8 m apart


    // Every form of the ground, 256 m on the points grid.
    void writeForms() {
        writeBytes(dir / "ground.png", grey16(kSide, z));
        write("ground.asc", asciiGrid(kSide, z, "xllcenter 0\nyllcenter 0\ncellsize 8\n"));
        writeBytes(dir / "ground.tif", tiffOf(heightForm(kSide, kSide, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE), z));
        writeBytes(dir / "ground16.tif", tiffOf(heightForm(kSide, kSide, SAMPLEFORMAT_UINT, COMPRESSION_LZW), z));
    }

    std::vector<double> z;
};

const std::string kLayers =
    "[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 5\naltitude = [0, 260]\nslope = [0, 40]\n"
    "slope-fade = 5\n"
    "[[layer]]\ntype = \"rock\"\nchannel = \"green\"\ndensity = 9\nslope = [30, 90]\naspect = [90, 270]\n";

}  // namespace

// The same heights as a PNG of 16 bits, an ASCII grid and TIFFs of floats
// and of 16-bit integers: the same lists and the same figures, with the
// classic, the even and the spaced scatter.
TEST_F(Ground, EveryFormOfOneGroundGivesTheSameLists) {
    writeForms();
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"ground.png", "heights = [0, 65535]\n"}, {"ground.asc", ""}, {"ground.tif", ""}, {"ground16.tif", ""}};
    for (const std::string scatter : {"", "scatter = \"even\"\n", "spacing = 3\n"}) {
        std::string firstLists, firstSaid;
        for (const auto& [file, extra] : forms) {
            SCOPED_TRACE(file + " " + scatter);
            const std::string out = "out-" + file;
            write("r.toml", "landmass = 256\nseed = 5\nmask = \"land.bmp\"\noutput = \"" + out + "\"\nheightmap = \"" +
                                file + "\"\n" + extra + scatter + kLayers);
            const ToolRun r = inDir({"run", "r.toml"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::string lists = readBytes(dir / out / "pine.txt") + readBytes(dir / out / "rock.txt");
            const ToolRun info = inDir({"info", "r.toml"});
            ASSERT_EQ(info.exitCode, 0) << info.err;
            if (firstLists.empty()) {
                firstLists = lists;
                firstSaid = r.out + info.out;
                EXPECT_NE(r.out.find("the ground left out"), std::string::npos) << r.out;
                continue;
            }
            EXPECT_TRUE(lists == firstLists);
            EXPECT_EQ(r.out + info.out, firstSaid);
        }
    }
}

// A heightmap that no layer limits changes no byte; the figures say what
// each cause left out, and the lists hold what the figures say.
TEST_F(Ground, LimitsOnlyLeaveLinesOutAndSayWhatTheyLeftOut) {
    writeForms();
    const std::string bare = "[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 5\n"
                             "[[layer]]\ntype = \"rock\"\nchannel = \"green\"\ndensity = 9\n";
    for (const std::string scatter : {"", "scatter = \"even\"\n", "spacing = 3\n"}) {
        SCOPED_TRACE(scatter);
        const std::string top = "landmass = 256\nseed = 5\nmask = \"land.bmp\"\n" + scatter;
        write("a.toml", top + "output = \"a\"\n" + bare);
        write("b.toml", top + "output = \"b\"\nheightmap = \"ground.asc\"\n" + bare);
        write("c.toml", top + "output = \"c\"\nheightmap = \"ground.asc\"\n" + kLayers);
        const ToolRun a = inDir({"run", "a.toml"}), b = inDir({"run", "b.toml"}), c = inDir({"run", "c.toml"});
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        ASSERT_EQ(c.exitCode, 0) << c.err;
        EXPECT_EQ(b.out, a.out);
        for (const char* type : {"pine.txt", "rock.txt"}) {
            EXPECT_TRUE(readBytes(dir / "b" / type) == readBytes(dir / "a" / type)) << type;
            if (scatter.rfind("spacing", 0) == 0) continue;  // spaced objects move when others are left out
            // Each kept line is a line of the list without limits, in order.
            std::istringstream all(readBytes(dir / "a" / type)), kept(readBytes(dir / "c" / type));
            std::string want, line;
            std::size_t keptLines = 0;
            while (std::getline(kept, line)) {
                ++keptLines;
                bool found = false;
                while (!found && std::getline(all, want)) found = want == line;
                ASSERT_TRUE(found) << type << ": " << line;
            }
            EXPECT_GT(keptLines, 0u);
        }
        // "Saved N object(s) "pine" successfully; the mask asked for M, the
        // ground left out L (...)": N + L = M and N lines in the file.
        std::istringstream said(c.out);
        for (const char* type : {"pine", "rock"}) {
            std::string line;
            ASSERT_TRUE(std::getline(said, line));
            long long saved = 0, asked = 0, left = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), ("Saved %lld object(s) \"" + std::string(type) +
                                                 "\" successfully; the mask asked for %lld, the ground left out %lld")
                                                    .c_str(),
                                  &saved, &asked, &left),
                      3)
                << line;
            long long spacing = 0;
            if (const auto at = line.find("the spacing left out "); at != std::string::npos)
                spacing = std::stoll(line.substr(at + 21));
            EXPECT_EQ(saved + left + spacing, asked) << line;
            EXPECT_GT(left, 0) << line;
            const std::string lines = readBytes(dir / "c" / (std::string(type) + ".txt"));
            EXPECT_EQ(static_cast<long long>(std::count(lines.begin(), lines.end(), '\n')), saved);
            // info says the same, leaving nothing written.
            const ToolRun info = inDir({"info", "c.toml"});
            ASSERT_EQ(info.exitCode, 0) << info.err;
            EXPECT_NE(info.out.find(std::string("\"") + type + "\": Objects: " + std::to_string(asked) +
                                    "; the ground leaves out " + std::to_string(left)),
                      std::string::npos)
                << info.out;
        }
    }
}

TEST_F(Ground, InfoDescribesTheHeightmap) {
    // A plane rising 1 m a metre to the east and to the north, 9 x 9 points
    // 8 m apart on 64 m: inside, a gradient of (1, 1), atan(sqrt 2) = 54.74
    // degrees; along the edges (1/2, 1) or (1, 1/2), 48.19; at the corners
    // (1/2, 1/2), 35.26. One corner holds no data, so it and its three
    // neighbours have no slope: of the 77 left, 3 corners, 26 on the edges
    // and 48 inside, with quartiles at ranks 20, 39 and 58.
    std::vector<double> plane;
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) plane.push_back(8.0 * i + 8.0 * (8 - j) - 50);
    plane[0] = -9999;  // one sample without data: the corner's slope and its neighbours' go
    write("plane.asc", asciiGrid(9, plane, "xllcorner 200000\nyllcorner 5000\ncellsize 8\nNODATA_value -9999\n"));
    // As points the extent is 8 x 8 = 64 m; with xllcorner the first
    // sample's centre lies half a cell in.
    const ToolRun r = inDir({"info", "--heightmap", "plane.asc", "--landmass", "64"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Heightmap: ESRI ASCII grid of decimal text samples, 9 x 9\n"
              "Grid: points 8 m apart (by its extent)\n"
              "Heights: -50 m to 78 m\n"
              "No data: 1 sample(s) (NODATA_value -9999)\n"
              "Corner: 200004, 5004 (the landmass's south-west corner on the heightmap's map)\n"
              "Slope: quartiles 48.19, 54.74, 54.74 degrees; steepest 54.74 degrees\n");
}

// Every refusal names the file (and, in a recipe, where), exits 1 for a
// file that cannot be read and 2 for a usage error, and writes nothing.
TEST_F(Ground, RefusalsComeBeforeAnythingIsWritten) {
    writeForms();
    write("wide.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n4 5 6\n");
    write("short.asc", "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 128\n1 2 3\n4 5 6\n7 8\n");
    write("nan.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 128\n1 nan\n3 4\n");
    write("huge.asc", "ncols 2000000\nnrows 2000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n");
    write("offsize.asc", asciiGrid(kSide, z, "xllcorner 0\nyllcorner 0\ncellsize 7\n"));
    writeBytes(dir / "colour.png", pngOf(2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 8, 2));
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;  // the start of the one error line
    };
    const std::string recipeTop = "landmass = 256\nmask = \"land.bmp\"\noutput = \"out\"\n";
    write("limits.toml", recipeTop + kLayers);
    const std::vector<Case> cases = {
        {{"run", "limits.toml", "--heightmap", "wide.asc"}, 1,
         "Cannot read heightmap \"wide.asc\": the heightmap is 3 x 2 samples; it must be square"},
        {{"run", "limits.toml", "--heightmap", "short.asc"}, 1, "Cannot read heightmap \"short.asc\": "},
        {{"run", "limits.toml", "--heightmap", "nan.asc"}, 1, "Cannot read heightmap \"nan.asc\": "},
        {{"run", "limits.toml", "--heightmap", "huge.asc"}, 1, "Cannot read heightmap \"huge.asc\": "},
        {{"run", "limits.toml", "--heightmap", "colour.png", "--heights", "0:10"}, 1,
         "Cannot read heightmap \"colour.png\": "},
        {{"run", "limits.toml", "--heightmap", "ground.png"}, 2,
         "the heightmap \"ground.png\" is a PNG, which holds no heights in metres: give --heights LOW:HIGH"},
        {{"run", "limits.toml", "--heightmap", "offsize.asc"}, 2,
         "the heightmap \"offsize.asc\" does not fit the landmass of 256 m: its extent is the landmass neither as "
         "cells (33 x 7 = 231 m) nor as points (32 x 7 = 224 m)."},
        {{"run", "limits.toml", "--heightmap", "ground.asc", "--heightmap-grid", "cells"}, 2,
         "the heightmap \"ground.asc\" does not fit the landmass of 256 m: heightmap-grid says cells, but its extent "
         "(32 x 8 = 256 m) says points."},
        {{"run", "limits.toml"}, 2, "limits.toml:8:12: altitude needs a heightmap"},
        {{"run", "limits.toml", "--heights", "0:10"}, 2, "--heights needs --heightmap"},
        {{"run", "limits.toml", "--heightmap", "ground.png", "--heights", "10:-5"}, 2, "--heights takes LOW:HIGH"},
        {{"list", "land.bmp", "--landmass", "256", "--type", "t", "--density", "1", "--output", "t.txt",
          "--heightmap", "ground.asc"},
         2, "--heightmap puts the ground under the picture of list, so it needs --picture"},
        {{"info", "land.bmp", "--landmass", "256", "--heightmap", "ground.asc"}, 2,
         "info of a mask takes no --heightmap"},
        {{"picture", "limits.toml", "--output", "ground.png", "--heightmap", "ground.png", "--heights", "0:9"}, 2,
         "the picture \"ground.png\" would overwrite the heightmap \"ground.png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 3 ? " " + c.args[3] : ""));
        const std::set<std::string> before = listing();
        const ToolRun r = inDir(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(kError + c.message, 0), 0u) << r.err;
        EXPECT_EQ(listing(), before);
    }
}

// A picture damaged at its start, given with a mask's options, is refused
// as the mask it is meant to be, not taken for a recipe.
TEST_F(Ground, ADamagedMaskWithMaskOptionsIsNoRecipe) {
    write("bad.bmp", "BX not a picture at all\n");
    const ToolRun r = inDir({"info", "bad.bmp", "--landmass", "2048", "--density", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind(kError + "Cannot read mask \"bad.bmp\": the file is neither a BMP nor a PNG picture", 0), 0u)
        << r.err;
}
