// libFuzzer target: an input split into a .shp, a .shx and a .dbf
// (shape_file_fuzzer.h), read through the shapefile reader's memory hooks
// with a width field, every shape visited. A ShapeFileError is an answer;
// anything else thrown, a crash, or a shape that breaks what the reader
// promises (parts that do not start at 0 and ascend within its points, a
// coordinate or a width that is not finite, a negative width, records out
// of order, counts or an extent that do not add up) is a finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/mask/shape_file.h"
#include "shape_file_fuzzer.h"

using namespace velstra2;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Checks each shape as it comes, and keeps what the info must add up to.
class CheckingSink final : public ShapeSink {
public:
    void begin(ShapeKind kind, std::int64_t records, std::uint64_t mostPoints) override {
        if (began_) fail("begin called twice");
        began_ = true;
        kind_ = kind;
        records_ = records;
        mostPoints_ = mostPoints;
    }
    void shape(const ShapeView& s) override {
        if (!began_) fail("a shape before begin");
        if (s.record <= lastRecord_ || s.record > records_) fail("a record out of order or out of range");
        lastRecord_ = s.record;
        ++shapes_;
        if (s.points.empty() || s.parts() == 0 || s.partStarts[0] != 0) fail("a shape without points or parts");
        for (std::size_t i = 1; i < s.parts(); ++i)
            if (s.partStarts[i] <= s.partStarts[i - 1] || s.partStarts[i] >= s.points.size()) fail("part starts");
        if ((kind_ == ShapeKind::Point || kind_ == ShapeKind::MultiPoint) && s.parts() != 1) fail("points in parts");
        if (kind_ == ShapeKind::Point && s.points.size() != 1) fail("a point of several points");
        std::size_t inParts = 0;
        for (std::size_t i = 0; i < s.parts(); ++i) inParts += s.part(i).size();
        if (inParts != s.points.size()) fail("parts that do not hold the points");
        points_ += s.points.size();
        if (points_ > mostPoints_) fail("more points than begin gave");
        for (const ShapePoint& p : s.points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) fail("a coordinate that is not finite");
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        if (!std::isfinite(s.width) || s.width < 0 || std::signbit(s.width)) fail("a width");
    }

    bool began_ = false;
    ShapeKind kind_ = ShapeKind::Point;
    std::int64_t records_ = 0, shapes_ = 0;
    std::uint64_t mostPoints_ = 0, points_ = 0;
    std::uint32_t lastRecord_ = 0;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const test::FuzzParts p = test::fuzzParts(data, size);
    MemoryBlock shp(p.shp, p.shpSize), shx(p.shx, p.shxSize), dbf(p.dbf, p.dbfSize);
    CheckingSink sink;
    try {
        const ShapeFileInfo info = readShapes(ShapeSources{shp, shx, dbf}, "fuzz.shp", test::kFuzzWidthField, sink);
        if (!sink.began_ || info.kind != sink.kind_ || info.records != sink.records_) fail("info against begin");
        if (info.shapes != sink.shapes_ || info.shapes + info.nullShapes != info.records) fail("counts");
        if (info.extent.has_value() != (info.shapes > 0)) fail("an extent without shapes");
        if (info.extent && (info.extent->minX != sink.minX || info.extent->maxX != sink.maxX ||
                            info.extent->minY != sink.minY || info.extent->maxY != sink.maxY))
            fail("the extent");
        if (info.type.empty()) fail("no type name");
    } catch (const ShapeFileError& e) {
        const std::string reason = e.what();
        const std::string head = "Cannot read shapefile \"fuzz.shp\": ";
        if (reason.rfind(head, 0) != 0 || reason.size() <= head.size() + 1 || reason.back() != '.' ||
            reason.find('\n') != std::string::npos) {
            std::fprintf(stderr, "refusal: %s\n", reason.c_str());
            fail("refusal text");
        }
    }
    return 0;
}
