// Writes the shapefile fuzzer's seeds (kept in tests/shapes-fuzz-corpus):
// small shapefiles of every type the reader reads, their Z and M variants,
// multipart and null shapes and width fields of each kind, written by
// shapelib as the reader's tests write theirs, each as one input
// (shape_file_fuzzer.h).
//
//   shape_fuzz_seeds FOLDER
#include <shapefil.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "shape_file_fuzzer.h"
#include "shape_writer.h"

using namespace velstra2::test;

// Returns 2 unless exactly one argument, the folder, is given. The shapes below are built once and
// shared between seeds, so changing one changes every seed that lists it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shape_fuzz_seeds FOLDER\n");
        return 2;
    }
    // Two parts of unequal length, 2 points then 3, so the parts start at points 0 and 2. Only the
    // first part spells out a third and fourth value.
    const WrittenShape road{{{{0, 0, 1, 2}, {10, 0, 1, 2}}, {{10, 5}, {0, 5}, {-2, 9.5}}}};
    // The outer ring runs clockwise and the inner one the other way, as shapefiles tell a hole
    // from an outline. Each ring repeats its first point to close, giving 10 points with parts at
    // 0 and 5.
    const WrittenShape ring{{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}};
    const WrittenShape points{{{{1, 2, 3, 4}, {5, 6, 7, 8}}}};
    const WrittenShape point{{{{1, 2, 3, 4}}}};
    // The width column comes second, after NAME, so it has to be found by name rather than taken
    // as the first field.
    const auto widths = [](char type, std::vector<std::string> values) {
        return std::vector<WrittenField>{{"NAME", 'C', 8, 0, {"a", "b", "c"}}, {kFuzzWidthField, type, 8, 2, values}};
    };
    struct Seed {
        const char* name;
        int type;
        std::vector<WrittenShape> shapes;
        std::vector<WrittenField> fields;
    };
    // The empty middle value stands in the same place as the null shape {} in the three-record
    // seeds; in two-record seeds such as polygons-m it stands beside a real shape.
    const std::vector<WrittenField> numbers = widths('N', {"4", "", "1.5"});
    // Besides the types, the list varies the width: an exponent, a negative, a word in a numeric
    // field, a number in a text field, and no such field at all. The last seed has fields but no
    // shapes.
    const std::vector<Seed> seeds = {
        {"points", SHPT_POINT, {point, {}, point}, numbers},
        {"points-z", SHPT_POINTZ, {point, point}, numbers},
        {"points-m", SHPT_POINTM, {point}, widths('F', {"2e1"})},
        {"multipoints", SHPT_MULTIPOINT, {points, {}, points}, numbers},
        {"multipoints-z", SHPT_MULTIPOINTZ, {points}, numbers},
        {"multipoints-m", SHPT_MULTIPOINTM, {points}, numbers},
        {"polylines", SHPT_ARC, {road, {}, road}, numbers},
        {"polylines-z", SHPT_ARCZ, {road, road}, widths('F', {"0.25", "-1"})},
        {"polylines-m", SHPT_ARCM, {road}, widths('N', {"wide"})},
        {"polygons", SHPT_POLYGON, {ring, {}, ring}, numbers},
        {"polygons-z", SHPT_POLYGONZ, {ring}, widths('C', {"3"})},
        {"polygons-m", SHPT_POLYGONM, {ring, ring}, numbers},
        {"polylines-no-width", SHPT_ARC, {road}, {{"LANES", 'N', 4, 0, {"2"}}}},
        {"multipatch", SHPT_MULTIPATCH, {ring}, numbers},
        {"empty", SHPT_ARC, {}, numbers},
    };
    for (const Seed& s : seeds) {
        const ShapefileBytes b = writeShapefile(s.type, s.shapes, s.fields);
        // The .shp and .shx lengths go in an 8-byte head, from which fuzzParts finds where each
        // part begins; the .dbf needs no length because it is the rest.
        const std::vector<std::uint8_t> input = fuzzInput(b.shp, b.shx, b.dbf);
        const std::string path = std::string(argv[1]) + "/seed-" + s.name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                    static_cast<std::streamsize>(input.size()));
    }
    return 0;
}
