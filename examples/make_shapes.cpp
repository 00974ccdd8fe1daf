// make_shapes FOLDER
// Writes the example keep-outs over the sample mask's landmass (2048 m a
// side; x east from its left edge, y north from its bottom edge, in metres),
// as shapefiles written by shapelib, each a .shp with its .shx and .dbf:
//   roads.shp  polylines with a text field NAME and a numeric field WIDTH in
//              metres: the river along the mask's blue band (128 m wide),
//              a main road from west to east, a road from south to north
//              over the river, and a forest track of two parts to the
//              clearing (the green disc)
//   lake.shp   one polygon with NAME: a lake in the north-west, its shore a
//              clockwise ring, and an island in it, a counterclockwise ring
//              (a hole)
// The points are whole centimetres; the river's bends come from the
// engine's own sine, which gives the same bits on every platform, so the
// files are the same bytes wherever they are made.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/place/exact_trig.h"
#include "shape_writer.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

using Line = std::vector<WrittenPoint>;

// Metres to whole centimetres.
double cm(double metres) { return std::round(metres * 100) / 100; }

// The middle of the mask's blue band: in pixels of 8 m from the top, y =
// 160 + 40 sin(x / 40) (examples/make_mask.cpp), every 64 m from edge to
// edge.
Line river() {
    Line line;
    for (int x = 0; x <= 2048; x += 64) {
        const double pixels = 160 + 40 * trig::sin((x / 8.0) / 40.0);
        line.push_back({static_cast<double>(x), cm(2048 - pixels * 8)});
    }
    return line;
}

bool save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool saveAll(const std::string& folder, const std::string& name, const ShapefileBytes& b) {
    return save(folder + "/" + name + ".shp", b.shp) && save(folder + "/" + name + ".shx", b.shx) &&
           save(folder + "/" + name + ".dbf", b.dbf);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_shapes FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];

    // South of the river all the way (its southern bank never comes below
    // 384 m).
    const Line mainRoad = {{0, 260}, {420, 300.5}, {700, 330}, {1010, 352.25}, {1300, 340}, {1720, 300}, {2048, 280}};
    const Line northRoad = {{1000, 0}, {990, 380}, {980, 800}, {1015, 1150}, {1060, 1500}, {1085, 1800}, {1100, 2048}};
    // From the north road into the clearing, and on out of it to the east.
    const Line trackIn = {{1060, 1500}, {1180, 1440}, {1290, 1380}, {1364, 1328}};
    const Line trackOut = {{1364, 1328}, {1520, 1300}, {1700, 1330}, {1900, 1260}};
    const ShapefileBytes roads =
        writeShapefile(SHPT_ARC, {{{river()}}, {{mainRoad}}, {{northRoad}}, {{trackIn, trackOut}}},
                       {{"NAME", 'C', 24, 0, {"river", "main road", "north road", "forest track"}},
                        {"WIDTH", 'N', 6, 1, {"128.0", "8.0", "6.0", "3.5"}}});

    // The shore clockwise, seen from above (north up), the island the other
    // way round; each ring closed by its first point again.
    const Line shore = {{300, 1500}, {280, 1620}, {330, 1730}, {430, 1790}, {560, 1800}, {660, 1750},
                        {700, 1640}, {680, 1520}, {610, 1420}, {500, 1380}, {390, 1410}, {300, 1500}};
    const Line island = {{470, 1580}, {540, 1570}, {560, 1620}, {520, 1660}, {460, 1640}, {470, 1580}};
    const ShapefileBytes lake = writeShapefile(SHPT_POLYGON, {{{shore, island}}}, {{"NAME", 'C', 24, 0, {"lake"}}});

    if (!saveAll(folder, "roads", roads) || !saveAll(folder, "lake", lake)) {
        std::fprintf(stderr, "make_shapes: cannot write the files in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
