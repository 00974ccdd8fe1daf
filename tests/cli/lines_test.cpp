// The full line and CSV as a user writes them: their files, the map origin
// (given, or a georeferenced heightmap's), each layer's variation, and every
// refusal before anything is written.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli_masks.h"
#include "run_tool.h"
#include "tool_folder_test.h"

using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

// Fixture for the tests below. GoogleTest builds a new one for each test, so the constructor runs
// before each body and both input files are there whether or not the test reads them. The base
// class is constructed first, which is why dir and write can be used here.
class Lines : public ToolFolderTest {
protected:
    Lines() : ToolFolderTest("velstra2-lines") {
        writeBytes(dir / "land.bmp", bmp24(pattern(16, 16), 16, 16));
        // A plane on 128 m, 17 points 8 m apart, whose corner lies at
        // (300000, 4000) on its map.
        std::ostringstream grid;
        // With xllcenter the coordinates name the middle of the south-west cell, so the grid's
        // first point lies exactly on the corner and 16 steps of 8 m span the 128 m landmass. The
        // origin test expects exactly 300000, 4000.
        grid << "ncols 17\nnrows 17\nxllcenter 300000\nyllcenter 4000\ncellsize 8\n";
        // Rows of this format run from north to south, so j = 0 is the northern edge and 16 - j
        // makes the ground rise northwards: 1 m per 8 m step, against 2 m per step eastwards.
        for (int j = 0; j < 17; ++j) {
            for (int i = 0; i < 17; ++i) grid << (i ? " " : "") << 100 + 2 * i + (16 - j);
            grid << "\n";
        }
        write("plane.asc", grid.str());
    }
};

// Splits at LF only, so the CR of a CR LF ending stays on each line and the tests can check it. A
// final line end adds no empty entry, which lets size() serve as a row count.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Top-level keys only. Tests append further ones, such as output or line, before the first
// [[layer]], since in TOML a key after that header belongs to the layer. No heightmap is named
// here, and the refusals of align and elevation-mode depend on that.
const std::string kTop = "landmass = 128\nseed = 2\nmask = \"land.bmp\"\n";
// Comes after all top-level keys; whatever a test appends to it becomes a key of this pine layer.
const std::string kLayer = "[[layer]]\ntype = \"pine\"\ndensity = 3\n";

}  // namespace

TEST_F(Lines, CsvFilesHaveTheirHeaderAndTheFullLineItsEightFields) {
    write("r.toml", kTop + "output = \"out\"\nline = \"csv\"\n" + kLayer);
    ToolRun r = inDir({"run", "r.toml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> csv = linesOf(readBytes(dir / "out" / "pine.csv"));
    // Must stop the test on failure: with no lines, csv[0] would be out of bounds and csv.size() -
    // 1 would wrap round.
    ASSERT_GT(csv.size(), 1u);
    EXPECT_EQ(csv[0], "type,x,y,elevation,yaw,pitch,roll,scale\r");
    EXPECT_FALSE(fs::exists(dir / "out" / "pine.txt"));
    // The header is no object: the count said is the rows after it.
    EXPECT_EQ(r.out, "Saved " + std::to_string(csv.size() - 1) + " object(s) \"pine\" successfully.\n");
    // multi and list take --line; the full line ends in ';' and CR LF.
    r = inDir({"multi", "land.bmp", "--landmass", "128", "--red", "pine:3", "--dir", "m", "--line", "full", "--seed", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> full = linesOf(readBytes(dir / "m" / "pine.txt"));
    // The multi run repeats the recipe's mask, landmass, density and seed, so both lists should
    // hold the same objects in the same order. That is what allows line i here to be compared with
    // CSV row i + 1.
    ASSERT_EQ(full.size(), csv.size() - 1);
    for (std::size_t i = 0; i < full.size(); ++i) {
        // The same numbers as the CSV's row, in the full line's order.
        std::vector<std::string> f, c;
        // The underscore keeps the stream's name apart from the namespace alias fs.
        std::istringstream fs_(full[i]), cs(csv[i + 1]);
        for (std::string part; std::getline(fs_, part, ';');) f.push_back(part);
        for (std::string part; std::getline(cs, part, ',');) c.push_back(part);
        ASSERT_EQ(f.size(), 9u) << full[i];  // eight fields, then the line end
        ASSERT_EQ(c.size(), 8u) << csv[i + 1];
        EXPECT_EQ(f[0], "\"pine\"");
        EXPECT_EQ(c[0], "pine");
        EXPECT_EQ(f[1], c[1]);                          // x
        EXPECT_EQ(f[2], c[2]);                          // y
        EXPECT_EQ(f[7], c[3]);                          // elevation
        EXPECT_EQ(f[3], c[4]);                          // yaw
        // The last CSV field still carries the CR, which substr cuts off before comparing.
        EXPECT_EQ(f[4] + f[5] + f[6], c[5] + c[6] + c[7].substr(0, c[7].size() - 1));  // pitch, roll, scale
        // Three numbers run together: pitch 0.000000, roll 0.000000 and scale 1.000000, as the
        // layer sets neither tilt nor scale.
        EXPECT_EQ(f[4] + f[5] + f[6], "0.0000000.0000001.000000");
        EXPECT_EQ(f[8], "\r");
    }
}

TEST_F(Lines, AGeoreferencedHeightmapGivesTheOriginOfTheFullLine) {
    write("r.toml", kTop + "output = \"out\"\nheightmap = \"plane.asc\"\nline = \"full\"\n" + kLayer +
                        "scale = [0.5, 1.5]\ntilt = 10\nalign = 1\nelevation = [-0.5, 0]\nelevation-mode = \"absolute\"\n");
    const ToolRun info = inDir({"info", "r.toml"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Lines: the full line, origin 300000, 4000 (the heightmap's corner)\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("; scale 0.5 to 1.5, tilt up to 10 degrees, align 1, elevation -0.5 to 0 m over the "
                            "ground's height\n"),
              std::string::npos)
        << info.out;
    ToolRun r = inDir({"run", "r.toml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : linesOf(readBytes(dir / "out" / "pine.txt"))) {
        double x = 0, y = 0, yaw = 0, pitch = 0, roll = 0, scale = 0, elevation = 0;
        // The full line puts elevation last, after scale, unlike the CSV, where it follows y.
        ASSERT_EQ(std::sscanf(line.c_str(), "\"pine\";%lf;%lf;%lf;%lf;%lf;%lf;%lf;", &x, &y, &yaw, &pitch, &roll, &scale,
                              &elevation),
                  7)
            << line;
        EXPECT_GE(x, 300000);
        EXPECT_LE(x, 300128);
        EXPECT_GE(y, 4000);
        EXPECT_LE(y, 4128);
        EXPECT_GE(scale, 0.5);
        // The upper bounds are the corner plus the 128 m side, both edges included.
        EXPECT_LE(scale, 1.5);
        // Over a plane of height 100 + x / 4 + y / 8 (from the landmass's
        // corner), sunk up to half a metre.
        const double ground = 100 + (x - 300000) / 4 + (y - 4000) / 8;
        EXPECT_LE(elevation, ground + 1e-6);
        EXPECT_GE(elevation, ground - 0.5 - 1e-6);
    }
    // The same origin given is fine; another is refused naming both.
    EXPECT_EQ(inDir({"run", "r.toml", "--origin", "300000:4000", "--dir", "same"}).exitCode, 0);
    // Taken after the two successful runs, so their folders are part of it and only the refused
    // run could change the listing.
    const std::set<std::string> before = listing();
    r = inDir({"run", "r.toml", "--origin", "200000:0"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, kError + "the origin 200000:0 is not the heightmap's: \"plane.asc\" places the landmass's "
                              "south-west corner at 300000:4000\n");
    EXPECT_EQ(listing(), before);
}

TEST_F(Lines, RefusalsNameTheKeyOrOptionBeforeAnythingIsWritten) {
    // One refusal. A case with a recipe is run from r.toml and its args are ignored; message need
    // only be the start of the error text, so long ones may be cut short.
    struct Case {
        std::string recipe;  // "" for the command line below
        std::vector<std::string> args;
        std::string message;
    };
    const std::string top = kTop + "output = \"out\"\n";
    const std::vector<Case> cases = {
        {top + kLayer + "scale = [2, 1]\n", {}, "r.toml:8:9: scale takes a number, or [LOW, HIGH], above 0 and at "
                                                "most 100, LOW at most HIGH: 2 is above 1"},
        {top + kLayer + "scale = 0\n", {}, "r.toml:8:9: scale takes a number, or [LOW, HIGH], above 0 and at most "
                                           "100, LOW at most HIGH, not 0"},
        {top + kLayer + "tilt = 95\n", {}, "r.toml:8:8: tilt takes a number of degrees from 0 to 90, not 95"},
        {top + kLayer + "align = 1.5\n", {}, "r.toml:8:9: align takes a number from 0 to 1, not 1.5"},
        {top + kLayer + "elevation = [-2000, 0]\n", {},
         "r.toml:8:13: elevation takes [LOW, HIGH] in metres from -1000 to 1000, LOW at most HIGH, not -2000"},
        {top + kLayer + "align = 0.5\n", {}, "r.toml:8:9: align needs a heightmap"},
        {top + kLayer + "elevation-mode = \"absolute\"\n", {}, "r.toml:8:18: elevation-mode needs a heightmap"},
        {top + kLayer + "elevation-mode = \"up\"\n", {},
         "r.toml:8:18: elevation-mode takes \"relative\" or \"absolute\", not the text \"up\""},
        {top + "line = \"fulll\"\n" + kLayer, {}, "r.toml:5:8: line takes \"five\", \"full\" or \"csv\", not the text "
                                                  "\"fulll\" (did you mean full?)"},
        {top + "origin = [\"a\", 1]\n" + kLayer, {}, "r.toml:5:10: origin takes [EAST, NORTH]"},
        {top + "origin = [20000000, 0]\n" + kLayer, {}, "r.toml:5:10: origin takes [EAST, NORTH]"},
        {top + "origin = [200000, 0]\n" + kLayer, {},
         "r.toml:5:10: the origin 200000:0 needs the full line or CSV (line = \"full\" or --line full): the "
         "five-field line's six significant digits would print whole metres"},
        {"", {"list", "land.bmp", "--landmass", "128", "--type", "t", "--density", "1", "--output", "t.txt", "--line", "ful"},
         "--line takes five, full or csv, not \"ful\" (did you mean full?)"},
        {"", {"list", "land.bmp", "--landmass", "128", "--type", "t", "--density", "1", "--output", "t.txt",
              "--line", "full", "--origin", "1e8:0"},
         "--origin takes EAST:NORTH"},
        {"", {"list", "land.bmp", "--landmass", "128", "--type", "t", "--density", "1", "--output", "t.txt",
              "--origin", "5:5"},
         "the origin 5:5 needs the full line or CSV (--line full)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe.empty() ? c.args.back() : c.recipe);
        // Written before the listing is taken, or r.toml itself could count as a change.
        if (!c.recipe.empty()) write("r.toml", c.recipe);
        const std::set<std::string> before = listing();
        const ToolRun r = inDir(c.recipe.empty() ? c.args : std::vector<std::string>{"run", "r.toml"});
        EXPECT_EQ(r.exitCode, 2);
        // rfind from position 0 can match only at the very start, so this is a prefix test; any
        // other text gives npos.
        EXPECT_EQ(r.err.rfind(kError + c.message, 0), 0u) << r.err;
        EXPECT_EQ(listing(), before);
    }
}
