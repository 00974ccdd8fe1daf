// Keep-outs and keep-ins as a user writes them: roads and a lake from
// shapefiles, houses from a list written by an earlier run, a keep-in; what
// info says of them, no kept object too near, and every refusal before
// anything is written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <shapefil.h>

#include "engine/mask/shape_file.h"

#include "bmp_writer.h"
#include "cli_masks.h"
#include "run_tool.h"
#include "tool_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

// A shapefile of `type` whose shapes are each a list of parts, with a
// numeric WIDTH field.
void writeShapes(const fs::path& shp, int type, const std::vector<std::vector<std::vector<std::pair<double, double>>>>& shapes,
                 const std::vector<double>& widths) {
    SHPHandle h = SHPCreate(shp.string().c_str(), type);
    fs::path dbfPath = shp;
    dbfPath.replace_extension(".dbf");
    DBFHandle d = DBFCreate(dbfPath.string().c_str());
    DBFAddField(d, "WIDTH", FTDouble, 10, 2);
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        std::vector<double> x, y;
        std::vector<int> starts;
        for (const auto& part : shapes[s]) {
            starts.push_back(static_cast<int>(x.size()));
            for (const auto& [px, py] : part) {
                x.push_back(px);
                y.push_back(py);
            }
        }
        SHPObject* o = SHPCreateObject(type, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                       static_cast<int>(x.size()), x.data(), y.data(), nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteDoubleAttribute(d, static_cast<int>(s), 0, s < widths.size() ? widths[s] : 0);
    }
    SHPClose(h);
    DBFClose(d);
}

double segmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(x0 + t * dx - x, y0 + t * dy - y);
}

class KeepOuts : public ToolFolderTest {
protected:
    KeepOuts() : ToolFolderTest("velstra2-keepout") {
        writeBytes(dir / "land.bmp", bmp24(std::vector<std::uint8_t>(64 * 64 * 3, 255), 64, 64));
        // On a map whose landmass corner is at (300000, 0), 256 m a side: a
        // road across it 6 m wide, a lane without width; a lake with an
        // island; a forest over the western half.
        const double e = 300000;
        writeShapes(dir / "roads.shp", SHPT_ARC,
                    {{{{e, 100}, {e + 100, 130}, {e + 256, 120}}}, {{{e + 200, 0}, {e + 180, 256}}}}, {6, 0});
        writeShapes(dir / "lake.shp", SHPT_POLYGON,
                    {{{{e + 40, 160}, {e + 40, 240}, {e + 120, 240}, {e + 120, 160}, {e + 40, 160}},
                      {{e + 70, 190}, {e + 90, 190}, {e + 90, 210}, {e + 70, 210}, {e + 70, 190}}}},
                    {0});
        writeShapes(dir / "forest.shp", SHPT_POLYGON, {{{{e, 0}, {e, 256}, {e + 128, 256}, {e + 128, 0}, {e, 0}}}}, {0});
    }
};

const std::string kTop = "landmass = 256\nseed = 3\nmask = \"land.bmp\"\nline = \"full\"\norigin = [300000, 0]\n";
const std::string kAreas =
    "[[keep-out]]\nname = \"roads\"\nfile = \"roads.shp\"\ndistance = 3\nwidth-field = \"width\"\n"
    "[[keep-out]]\nname = \"lake\"\nfile = \"lake.shp\"\ndistance = 2\n"
    "[[keep-out]]\nname = \"houses\"\nfile = \"houses.txt\"\ndistance = 5\n"
    "[[keep-in]]\nname = \"forest\"\nfile = \"forest.shp\"\ndistance = 1\n";

std::vector<std::pair<double, double>> positions(const std::string& list) {
    std::vector<std::pair<double, double>> at;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        double x = 0, y = 0;
        char type[64];
        if (std::sscanf(line.c_str(), "\"%63[^\"]\";%lf;%lf;", type, &x, &y) == 3) at.emplace_back(x, y);
    }
    return at;
}

// Whether (x, y) lies inside the rings by the even-odd rule: the crossings
// of the ray east of it.
bool insideRings(const ShapeView& shape, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0; i < shape.parts(); ++i) {
        const auto ring = shape.part(i);
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            const ShapePoint a = ring[k], b = ring[k + 1];
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
    }
    return inside;
}

// The least distance from (x, y) to the shapes' lines, each less half its
// width.
double nearestEdge(const ShapeSet& shapes, double x, double y) {
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t s = 0; s < shapes.size(); ++s)
        for (std::size_t i = 0; i < shapes[s].parts(); ++i) {
            const auto line = shapes[s].part(i);
            for (std::size_t k = 0; k + 1 < line.size(); ++k)
                d = std::min(d, segmentDistance(x, y, line[k].x, line[k].y, line[k + 1].x, line[k + 1].y) - shapes[s].width / 2);
        }
    return d;
}

}  // namespace

// The example's houses are what its village recipe places over the mask
// make_mask --village draws. The example runs where it lies: no tree within
// its distances of the roads and the river (their widths counted), of the
// lake's shore or in it, nor of the houses, but trees on the island; grass
// nearer the roads, but not in the lake; lilies only in the lake, away from
// its shore and off the island; and its picture is the one the keep-outs'
// page shows. Positions as the five-field line prints them, to 0.01 m.
TEST_F(KeepOuts, TheExampleRunsAndDrawsTheManualsPicture) {
    const fs::path examples = fs::path(VELSTRA2_EXAMPLE_MASK).parent_path();
    ASSERT_EQ(std::system((std::string(VELSTRA2_MAKE_MASK) + " --village " + (dir / "village.bmp").string()).c_str()), 0);
    EXPECT_TRUE(readBytes(dir / "village.bmp") == readBytes(examples / "village.bmp"));
    for (const char* file : {"village.toml", "keep-out.toml", "mask.bmp", "roads.shp", "roads.shx", "roads.dbf", "lake.shp",
                             "lake.shx", "lake.dbf"})
        fs::copy_file(examples / file, dir / file, fs::copy_options::overwrite_existing);
    ToolRun r = runTool({"run", (dir / "village.toml").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(readBytes(dir / "house.txt") == readBytes(examples / "house.txt"));
    r = runTool({"run", (dir / "keep-out.toml").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readBytes(dir / "keep-out.png") == readBytes(examples.parent_path() / "docs" / "keep-out-example.png"));

    ShapeSet roads, lake;
    readShapeFile((dir / "roads.shp").string(), "WIDTH", roads);
    readShapeFile((dir / "lake.shp").string(), "", lake);
    const std::vector<std::pair<double, double>> houses = positions(readBytes(dir / "house.txt"));
    ASSERT_EQ(houses.size(), 33u);
    const auto onIsland = [&](double x, double y) {
        ShapeView island = lake[0];
        island.points = island.points.subspan(island.partStarts[1]);
        island.partStarts = island.partStarts.subspan(0, 1);
        return insideRings(island, x, y);
    };
    constexpr double kPrinted = 0.01;
    int treesOnIsland = 0;
    const auto trees = positions(readBytes(dir / "keep-out" / "tree.txt"));
    ASSERT_FALSE(trees.empty());
    for (const auto& [x, y] : trees) {
        ASSERT_GE(nearestEdge(roads, x, y), 4 - kPrinted) << x << ", " << y;
        ASSERT_FALSE(insideRings(lake[0], x, y)) << x << ", " << y;
        ASSERT_GE(nearestEdge(lake, x, y), 3 - kPrinted) << x << ", " << y;
        for (const auto& [hx, hy] : houses) ASSERT_GE(std::hypot(x - hx, y - hy), 6 - kPrinted) << x << ", " << y;
        treesOnIsland += onIsland(x, y);
    }
    EXPECT_GT(treesOnIsland, 0);
    for (const auto& [x, y] : positions(readBytes(dir / "keep-out" / "grass.txt"))) {
        ASSERT_GE(nearestEdge(roads, x, y), 1 - kPrinted) << x << ", " << y;
        // Its distance from the lake 0: outside, or on the shore as printed.
        ASSERT_TRUE(!insideRings(lake[0], x, y) || nearestEdge(lake, x, y) < kPrinted) << x << ", " << y;
    }
    const auto lilies = positions(readBytes(dir / "keep-out" / "lily.txt"));
    ASSERT_FALSE(lilies.empty());
    for (const auto& [x, y] : lilies) {
        ASSERT_TRUE(insideRings(lake[0], x, y)) << x << ", " << y;
        ASSERT_GE(nearestEdge(lake, x, y), 2 - kPrinted) << x << ", " << y;
    }
}

TEST_F(KeepOuts, NoObjectStandsTooNearWhatIsAlreadyThere) {
    // The houses: a list an earlier run wrote, in the full line, from a
    // mask of a few white pixels.
    std::vector<std::uint8_t> few(64 * 64 * 3, 0);
    for (int k = 0; k < 12; ++k) {
        const std::size_t pixel = static_cast<std::size_t>((k * 37 % 64) * 64 + (k * 23 + 5) % 64);
        few[3 * pixel] = few[3 * pixel + 1] = few[3 * pixel + 2] = 255;
    }
    writeBytes(dir / "few.bmp", bmp24(few, 64, 64));
    write("houses.toml", kTop + "output = \"built\"\n[[layer]]\ntype = \"houses\"\nmask = \"few.bmp\"\ndensity = 1\n");
    ToolRun r = inDir({"run", "houses.toml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    fs::copy_file(dir / "built" / "houses.txt", dir / "houses.txt");
    const std::vector<std::pair<double, double>> houses = positions(readBytes(dir / "houses.txt"));
    ASSERT_FALSE(houses.empty());
    // Trees keep every distance; grass comes to a metre of the road and
    // ignores the houses; ferns grow only in the forest.
    write("r.toml", kTop + "output = \"out\"\n" + kAreas +
                        "[[layer]]\ntype = \"tree\"\ndensity = 6\n"
                        "[[layer]]\ntype = \"grass\"\ndensity = 6\nkeep-out = { roads = 1, houses = false }\n"
                        "[[layer]]\ntype = \"fern\"\ndensity = 6\nkeep-in = [\"forest\"]\n");
    const ToolRun info = inDir({"info", "r.toml"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Keep-out \"roads\": polylines of \""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\", 2 shape(s), 3 segment(s); from 300000, 0 to 300256, 256; its index "), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Keep-in \"forest\": polygons"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"tree\": Objects: 24576; the keep-outs leave out "), std::string::npos) << info.out;
    r = inDir({"run", "r.toml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Saved "), std::string::npos);
    const double e = 300000;
    const auto nearest = [&](double x, double y) {
        return std::min({segmentDistance(x, y, e, 100, e + 100, 130), segmentDistance(x, y, e + 100, 130, e + 256, 120)}) - 3;
    };
    const auto inLake = [&](double x, double y) {
        const bool lake = x > e + 40 && x < e + 120 && y > 160 && y < 240;
        const bool island = x > e + 70 && x < e + 90 && y > 190 && y < 210;
        return lake && !island;
    };
    const auto lakeEdge = [&](double x, double y) {
        double d = std::numeric_limits<double>::infinity();
        for (const auto& [x0, y0, x1, y1] : std::vector<std::array<double, 4>>{
                 {40, 160, 40, 240}, {40, 240, 120, 240}, {120, 240, 120, 160}, {120, 160, 40, 160},
                 {70, 190, 90, 190}, {90, 190, 90, 210}, {90, 210, 70, 210}, {70, 210, 70, 190}})
            d = std::min(d, segmentDistance(x, y, e + x0, y0, e + x1, y1));
        return d;
    };
    int onIsland = 0;
    for (const auto& [x, y] : positions(readBytes(dir / "out" / "tree.txt"))) {
        ASSERT_GE(nearest(x, y), 3 - 1e-5) << x << ", " << y;
        ASSERT_GE(segmentDistance(x, y, e + 200, 0, e + 180, 256), 3 - 1e-5);
        ASSERT_FALSE(inLake(x, y)) << x << ", " << y;
        ASSERT_GE(lakeEdge(x, y), 2 - 1e-5);
        for (const auto& [hx, hy] : houses) ASSERT_GE(std::hypot(x - hx, y - hy), 5 - 1e-5);
        onIsland += x > e + 70 && x < e + 90 && y > 190 && y < 210;
    }
    EXPECT_GT(onIsland, 0);  // the island's middle is no lake
    bool nearHouse = false;
    for (const auto& [x, y] : positions(readBytes(dir / "out" / "grass.txt"))) {
        ASSERT_GE(nearest(x, y), 1 - 1e-5);
        for (const auto& [hx, hy] : houses) nearHouse = nearHouse || std::hypot(x - hx, y - hy) < 5;
    }
    EXPECT_TRUE(nearHouse);  // grass ignores the houses
    for (const auto& [x, y] : positions(readBytes(dir / "out" / "fern.txt"))) ASSERT_LE(x, e + 127 + 1e-5);
}

// The spaced pass keeps off the keep-outs in the full line and the CSV as
// in any form: the same objects, off the road.
TEST_F(KeepOuts, SpacedLayersKeepOffInTheFullLineAndTheCsv) {
    const std::string layers = "[[keep-out]]\nname = \"roads\"\nfile = \"roads.shp\"\ndistance = 3\nwidth-field = \"width\"\n"
                               "[[layer]]\ntype = \"tree\"\ndensity = 6\nspacing = 2\n";
    write("full.toml", kTop + "output = \"full\"\n" + layers);
    std::string csvTop = kTop;
    csvTop.replace(csvTop.find("\"full\""), 6, "\"csv\"");
    write("csv.toml", csvTop + "output = \"csv\"\n" + layers);
    for (const char* recipe : {"full.toml", "csv.toml"}) {
        const ToolRun r = inDir({"run", recipe});
        ASSERT_EQ(r.exitCode, 0) << recipe << ": " << r.err;
    }
    const std::vector<std::pair<double, double>> trees = positions(readBytes(dir / "full" / "tree.txt"));
    ASSERT_FALSE(trees.empty());
    const double e = 300000;
    for (const auto& [x, y] : trees)
        ASSERT_GE(std::min(segmentDistance(x, y, e, 100, e + 100, 130), segmentDistance(x, y, e + 100, 130, e + 256, 120)),
                  6 - 1e-5)
            << x << ", " << y;
    const std::string csv = readBytes(dir / "csv" / "tree.csv");
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), trees.size() + 1);  // and the header
}

TEST_F(KeepOuts, RefusalsComeBeforeAnythingIsWritten) {
    write("houses.txt", "\"house\";300010.000000;20.000000;0.000000;0.000000;0.000000;1.000000;0.000000;\r\n"
                        "\"house\";300010.000000;x;0.000000;0.000000;0.000000;1.000000;0.000000;\r\n");
    fs::copy_file(dir / "roads.shp", dir / "alone.shp");
    const std::string layer = "[[layer]]\ntype = \"tree\"\ndensity = 2\n";
    struct Case {
        std::string recipe;
        std::string message;  // the start of the first error
    };
    const std::vector<Case> cases = {
        {kTop + "output = \"out\"\n[[keep-out]]\nname = \"a\"\nfile = \"alone.shp\"\n" + layer,
         "r.toml:9:8: Cannot read shapefile \"alone.shp\": "},
        {kTop + "output = \"out\"\n[[keep-out]]\nname = \"roads\"\nfile = \"roads.shp\"\nwidth-field = \"WIDE\"\n" + layer,
         "r.toml:9:8: Cannot read shapefile \"roads.shp\": "},
        {kTop + "output = \"out\"\n[[keep-out]]\nname = \"h\"\nfile = \"houses.txt\"\n" + layer,
         "r.toml:9:8: Cannot read object list \"houses.txt\": line 2"},
        {kTop + "output = \"out\"\n[[keep-in]]\nname = \"roads\"\nfile = \"roads.shp\"\n" + layer +
             "keep-in = [\"roads\"]\n",
         "r.toml:9:8: the keep-in \"roads\" grows layers inside polygons, but \"roads.shp\" holds polylines"},
        {kTop + "output = \"out\"\n[[keep-out]]\nname = \"r\"\nfile = \"roads.shp\"\n[[keep-out]]\nname = \"r\"\nfile = "
                "\"lake.shp\"\n" + layer,
         "r.toml:11:8: the name \"r\" is used twice (first at line 7)"},
        {kTop + "output = \"out\"\n[[keep-out]]\nname = \"r\"\nfile = \"roads.shp\"\ndistance = -1\n" + layer,
         "r.toml:10:12: distance takes a number of metres of 0 or more, not -1"},
        {kTop + "output = \"out\"\n[[keep-out]]\nname = \"roads\"\nfile = \"roads.shp\"\n" + layer +
             "keep-out = { rods = 2 }\n",
         "r.toml:13:14: the recipe has no keep-out \"rods\" (did you mean roads?)"},
        {kTop + "output = \".\"\n[[keep-out]]\nname = \"h\"\nfile = \"tree.txt\"\n" + layer,
         "r.toml:11:8: the list \"." },
    };
    write("tree.txt", "\"house\";300010;20;0;0;0;1;0;\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        write("r.toml", c.recipe);
        const std::set<std::string> before = listing();
        const ToolRun r = inDir({"run", "r.toml"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind(kError + c.message, 0), 0u) << r.err;
        EXPECT_EQ(listing(), before);
    }
}

TEST_F(KeepOuts, AKeepOutOffTheLandmassIsWarnedOf) {
    // The recipe's origin left out: the roads lie 300 km east of the landmass.
    write("r.toml", "landmass = 256\nmask = \"land.bmp\"\noutput = \"out\"\n[[keep-out]]\nname = \"roads\"\n"
                    "file = \"roads.shp\"\ndistance = 2\n[[layer]]\ntype = \"tree\"\ndensity = 1\n");
    const ToolRun r = inDir({"info", "r.toml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "velstra2-cli: warning: the keep-out \"roads\" (\"roads.shp\") lies wholly outside the landmass, "
                     "from 300000, 0 to 300256, 256, where the landmass lies from 0, 0 to 256, 256: is the origin "
                     "right? (origin, --origin, or a georeferenced heightmap's corner)\n");
}
