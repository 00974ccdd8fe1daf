// bench_mkshapes roads SEGMENTS LANDMASS OUT.shp
// bench_mkshapes houses OBJECTS LANDMASS OUT.txt
// Writes the keep-outs of the keep-out benchmark over a landmass LANDMASS
// metres wide, its corner at 0, 0:
//
// - roads: a shapefile (through shapelib) of polylines with a numeric WIDTH
//   field, SEGMENTS segments of 2 m in all, in roads of 2000 segments (4 km)
//   that wander across the landmass from random starts, their heading
//   turning a little at every step and turned back at the edges, each 3 to
//   8 m wide;
// - houses: an object list of OBJECTS houses in the five-field line, at
//   places uniform over the landmass, as an earlier run writes them.
//
// The same files on every run (a fixed seed).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <shapefil.h>

namespace {

constexpr int kSegmentsARoad = 2000;
constexpr double kStep = 2;

int roads(long segments, double landmass, const std::string& out) {
    SHPHandle shp = SHPCreate(out.c_str(), SHPT_ARC);
    std::string dbfName = out.substr(0, out.size() - 4) + ".dbf";
    DBFHandle dbf = DBFCreate(dbfName.c_str());
    if (shp == nullptr || dbf == nullptr || DBFAddField(dbf, "WIDTH", FTDouble, 8, 2) < 0) {
        std::fprintf(stderr, "bench_mkshapes: cannot write %s\n", out.c_str());
        return 1;
    }
    std::mt19937_64 random(20480);
    std::uniform_real_distribution<double> unit(0, 1);
    const double pi = 3.14159265358979323846;
    std::vector<double> x, y;
    for (int record = 0; segments > 0; ++record) {
        const long n = std::min<long>(segments, kSegmentsARoad);
        segments -= n;
        x.assign(1, unit(random) * landmass);
        y.assign(1, unit(random) * landmass);
        double heading = unit(random) * 2 * pi;
        for (long i = 0; i < n; ++i) {
            heading += (unit(random) - 0.5) * 0.2;
            double nx = x.back() + kStep * std::cos(heading), ny = y.back() + kStep * std::sin(heading);
            if (nx < 0 || nx > landmass || ny < 0 || ny > landmass) {
                heading += pi;
                nx = x.back() + kStep * std::cos(heading);
                ny = y.back() + kStep * std::sin(heading);
            }
            // In a corner the way back may leave it too: kept on the edge.
            x.push_back(std::clamp(nx, 0.0, landmass));
            y.push_back(std::clamp(ny, 0.0, landmass));
        }
        SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteDoubleAttribute(dbf, record, 0, 3 + 5 * unit(random));
    }
    SHPClose(shp);
    DBFClose(dbf);
    return 0;
}

int houses(long objects, double landmass, const std::string& out) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) {
        std::perror(out.c_str());
        return 1;
    }
    std::mt19937_64 random(4096);
    std::uniform_real_distribution<double> unit(0, 1);
    for (long i = 0; i < objects; ++i)
        std::fprintf(f, "\"house\";%.2f;%.2f;0;0;\r\n", unit(random) * landmass, unit(random) * landmass);
    return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_mkshapes roads SEGMENTS LANDMASS OUT.shp | houses OBJECTS LANDMASS OUT.txt\n");
        return 2;
    }
    const std::string kind = argv[1], out = argv[4];
    const long count = std::atol(argv[2]);
    const double landmass = std::atof(argv[3]);
    if (count <= 0 || !(landmass > 0)) {
        std::fprintf(stderr, "bench_mkshapes: bad count or landmass\n");
        return 2;
    }
    if (kind == "roads" && out.size() > 4 && out.substr(out.size() - 4) == ".shp") return roads(count, landmass, out);
    if (kind == "houses") return houses(count, landmass, out);
    std::fprintf(stderr, "bench_mkshapes: roads OUT must end in .shp; the kind is roads or houses\n");
    return 2;
}
