// The shapefile reader, over shapefiles written by shapelib itself: every
// type read as its kind with its Z and M variants, multipart shapes, null and
// empty shapes, the width field, each refusal, files by their names in any
// letter case and outside ASCII, a table past 4 GiB, and the memory a large
// file takes.
#include "engine/mask/shape_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "engine/platform.h"
#include "peak_memory.h"
#include "shape_writer.h"
#include "temp_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Parts = std::vector<std::vector<WrittenPoint>>;

struct Read {
    // On a refusal only `error` is set for certain, so a test asserts that it is empty before it
    // looks at `info` or `set`.
    ShapeFileInfo info;
    ShapeSet set;
    std::string error;
};

// Reads bytes held in memory under the fixed name roads.shp, from which the reader's messages
// derive roads.shx and roads.dbf. Only a ShapeFileError becomes `error`; another exception leaves
// this function and fails the test.
Read readMemory(const ShapefileBytes& b, const std::string& widthField = "") {
    MemoryBlock shp(b.shp.data(), b.shp.size()), shx(b.shx.data(), b.shx.size()), dbf(b.dbf.data(), b.dbf.size());
    Read r;
    try {
        r.info = readShapes(ShapeSources{shp, shx, dbf}, "roads.shp", widthField, r.set);
    } catch (const ShapeFileError& e) {
        r.error = e.what();
    }
    return r;
}

// The reason of a refusal of the bytes, between "Cannot read shapefile
// "roads.shp": " and the closing full stop.
std::string refusal(const ShapefileBytes& b, const std::string& widthField = "") {
    const std::string error = readMemory(b, widthField).error;
    const std::string head = "Cannot read shapefile \"roads.shp\": ";
    // rfind from position 0 is a test of how the error starts. A file that was read without a
    // refusal has an empty error, fails that test first, and so never reaches back(), which an
    // empty string does not allow. The text returned then matches no expected reason, and the
    // caller's comparison shows it.
    if (error.rfind(head, 0) != 0 || error.back() != '.') return "not refused so: \"" + error + "\"";
    return error.substr(head.size(), error.size() - head.size() - 1);
}

// Copies the view's points into plain nested vectors, so that EXPECT_EQ can compare whole shapes
// part by part.
std::vector<std::vector<ShapePoint>> partsOf(const ShapeView& v) {
    std::vector<std::vector<ShapePoint>> out;
    for (std::size_t i = 0; i < v.parts(); ++i) out.emplace_back(v.part(i).begin(), v.part(i).end());
    return out;
}

// Brings written parts to the form partsOf gives. Only x and y go over, as a shape read back has
// no other values to compare.
std::vector<std::vector<ShapePoint>> flat(const Parts& parts) {
    std::vector<std::vector<ShapePoint>> out;
    for (const auto& part : parts) {
        out.emplace_back();
        for (const WrittenPoint& p : part) out.back().push_back({p.x, p.y});
    }
    return out;
}

// Shapefiles mix byte orders: shape types, counts, part starts and coordinates are little-endian,
// while file lengths and the index's offsets are big-endian. A test that patches a field has to
// pick the matching one of these two helpers.
void put32le(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put32be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}
void putDouble(Bytes& b, std::size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }

// Where record i's content (after its 8-byte header) starts in the .shp.
std::size_t contentOf(const ShapefileBytes& b, std::size_t i) {
    // The index has a 100-byte header and then 8 bytes per record, the first four being the
    // record's offset, big-endian and in 16-bit words. In roads() record 1 (i = 1) has offset 120,
    // so its header is at byte 240 and its content at 248. Each byte is widened before its shift,
    // so that the top one cannot overflow an int.
    const std::uint8_t* e = b.shx.data() + 100 + 8 * i;
    return 2 * (std::size_t{e[0]} << 24 | std::size_t{e[1]} << 16 | std::size_t{e[2]} << 8 | e[3]) + 8;
}

// Two parts of 2 and 3 points, so the second part starts at point 2 of 5; the damaged files below
// count on these numbers. The third and fourth values differ at every point, so one taken for an x
// or a y would show.
const Parts kRoad = {{{0, 0, 100, 1}, {10, 0, 101, 2}}, {{10, 5, 102, 3}, {0, 5, 103, 4}, {-2, 9.5, 104, 5}}};
// An outer ring, clockwise, and a hole in it, counter-clockwise, each closed by repeating its
// first point.
const Parts kRing = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}};

// Two polylines of two parts and one, and a field WIDTH of each.
ShapefileBytes roads(const std::vector<std::string>& widths = {"12", "3.5"}) {
    // The sizes that the refusals below quote follow from these shapes. The records' contents are
    // 44 + 2*4 + 5*16 = 132 and 44 + 4 + 2*16 = 80 bytes, so with 8-byte record headers the .shp
    // holds 100 + 140 + 88 = 328 bytes. A table record is 1 + 20 + 12 = 33 bytes behind a header
    // of 32 + 2*32 + 1 = 97, which makes 163 bytes and an end mark. Changing a shape or a field
    // width here changes those messages.
    return writeShapefile(SHPT_ARC, {{kRoad}, {{{{1, 1}, {2, 2}}}}},
                          {{"NAME", 'C', 20, 0, {"main", "lane"}}, {"WIDTH", 'N', 12, 3, widths}});
}

}  // namespace

// Each type is read as its kind, its Z and M variants as the same, each
// record's parts as written, null shapes skipped and counted between the
// shapes, each shape keeping its record's number.
TEST(ShapeFile, EveryTypeIsReadAsItsKind) {
    struct Case {
        int type;
        ShapeKind kind;
        const char* name;
    };
    const std::vector<Case> cases = {
        {SHPT_POINT, ShapeKind::Point, "Point"},
        {SHPT_POINTZ, ShapeKind::Point, "PointZ"},
        {SHPT_POINTM, ShapeKind::Point, "PointM"},
        {SHPT_MULTIPOINT, ShapeKind::MultiPoint, "MultiPoint"},
        {SHPT_MULTIPOINTZ, ShapeKind::MultiPoint, "MultiPointZ"},
        {SHPT_MULTIPOINTM, ShapeKind::MultiPoint, "MultiPointM"},
        {SHPT_ARC, ShapeKind::PolyLine, "PolyLine"},
        {SHPT_ARCZ, ShapeKind::PolyLine, "PolyLineZ"},
        {SHPT_ARCM, ShapeKind::PolyLine, "PolyLineM"},
        {SHPT_POLYGON, ShapeKind::Polygon, "Polygon"},
        {SHPT_POLYGONZ, ShapeKind::Polygon, "PolygonZ"},
        {SHPT_POLYGONM, ShapeKind::Polygon, "PolygonM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts first, second;
        // The shapes depend on the kind and not on the type, so the Z and M variants must give the
        // same parts as the plain type. Points and multipoints are a single part here, as the view
        // gives them back.
        switch (c.kind) {
            case ShapeKind::Point: first = {{{1, 2, 50, 60}}}, second = {{{-3, 4.5, 51, 61}}}; break;
            case ShapeKind::MultiPoint: first = {{{1, 2, 9, 9}, {3, 4, 9, 9}, {5, -6, 9, 9}}}, second = {{{7, 8}}}; break;
            case ShapeKind::PolyLine: first = kRoad, second = {{{1, 1}, {2, 2}}}; break;
            case ShapeKind::Polygon: first = kRing, second = {{{20, 20}, {20, 30}, {30, 30}, {20, 20}}}; break;
        }
        // The empty shape in the middle becomes a null record. It takes number 2, which is why the
        // second shape in the set must report record 3: numbers start at 1 and count the skipped
        // records.
        const Read r = readMemory(writeShapefile(c.type, {{first}, {}, {second}}));
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.info.kind, c.kind);
        EXPECT_EQ(r.info.type, c.name);
        EXPECT_EQ(r.info.records, 3);
        EXPECT_EQ(r.info.shapes, 2);
        EXPECT_EQ(r.info.nullShapes, 1);
        ASSERT_EQ(r.set.size(), 2u);
        EXPECT_EQ(r.set[0].record, 1u);
        EXPECT_EQ(r.set[1].record, 3u);
        EXPECT_EQ(partsOf(r.set[0]), flat(first));
        EXPECT_EQ(partsOf(r.set[1]), flat(second));
        // The extent of every point read, whatever the file's header says.
        ASSERT_TRUE(r.info.extent);
        // The bounds start inverted, so the first point replaces all four. For the Point case they
        // end as x from -3 to 1 and y from 2 to 4.5, which takes both shapes to reach.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (const Parts* parts : {&first, &second})
            for (const auto& part : *parts)
                for (const WrittenPoint& p : part) {
                    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
                }
        EXPECT_EQ(r.info.extent->minX, minX);
        EXPECT_EQ(r.info.extent->minY, minY);
        EXPECT_EQ(r.info.extent->maxX, maxX);
        EXPECT_EQ(r.info.extent->maxY, maxY);
    }
}

// A shape of no points counts as a null shape; a file of no shapes (or of
// null shapes alone) reads as none, without an extent.
TEST(ShapeFile, EmptyShapesAndFilesHoldNothing) {
    // The first shape has a part without points, the last has no parts at all. Both count as null,
    // and the shape between them keeps its record number 2.
    const Read empty = readMemory(writeShapefile(SHPT_ARC, {{{{}}}, {{{{1, 1}, {2, 2}}}}, {}}));
    ASSERT_EQ(empty.error, "");
    EXPECT_EQ(empty.info.shapes, 1);
    EXPECT_EQ(empty.info.nullShapes, 2);
    ASSERT_EQ(empty.set.size(), 1u);
    EXPECT_EQ(empty.set[0].record, 2u);

    // Once no records at all and once two null ones; in both the extent must stay unset instead of
    // holding some made-up box.
    for (const std::vector<WrittenShape>& shapes : {std::vector<WrittenShape>{}, std::vector<WrittenShape>{{}, {}}}) {
        const Read none = readMemory(writeShapefile(SHPT_POLYGON, shapes));
        ASSERT_EQ(none.error, "");
        EXPECT_EQ(none.info.shapes, 0);
        EXPECT_EQ(none.info.nullShapes, static_cast<std::int64_t>(shapes.size()));
        EXPECT_FALSE(none.info.extent);
    }
}

// The width field: found in any letter case, numeric of either type, a
// blank or null value 0; a value that is no number, or is negative, refused
// with its record; a field that is missing or not numeric refused naming
// the fields there are.
TEST(ShapeFile, TheWidthFieldIsReadFromEachRecord) {
    struct Good {
        std::string value;
        double width;
    };
    // Record 1 is 7 throughout, so a value taken from the wrong record is noticed. The good values
    // mark the edges of what counts as a number: blank, exponent, leading plus, no digit before
    // the point, and -0, which is not below 0.
    for (const Good& g : std::vector<Good>{{"12", 12}, {"3.25", 3.25}, {"", 0}, {"1.5e1", 15}, {"+4", 4},
                                           {"-0", 0}, {".5", 0.5}}) {
        SCOPED_TRACE(g.value);
        const Read r = readMemory(roads({"7", g.value}), "width");
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.set[0].width, 7);
        EXPECT_EQ(r.set[1].width, g.width);
    }
    // shapelib writes a null number as asterisks.
    ShapefileBytes nulls = roads({"7", "x"});
    const std::size_t at = nulls.dbf.size() - 1 - 12;  // the last record's WIDTH, before the end mark
    // The whole field is overwritten, as the "x" written there would otherwise be refused as not a
    // number.
    std::memset(nulls.dbf.data() + at, '*', 12);
    const Read nullRead = readMemory(nulls, "WIDTH");
    ASSERT_EQ(nullRead.error, "");
    EXPECT_EQ(nullRead.set[1].width, 0);
    // Without a field asked for, every width is 0.
    const Read none = readMemory(roads());
    ASSERT_EQ(none.error, "");
    // The table holds 12 for this record, so 0 shows that the column was not taken unasked.
    EXPECT_EQ(none.set[0].width, 0);

    struct Bad {
        std::string value;
        std::string reason;
    };
    // The values "inf" and "-nan" are ones that C's own number parsing accepts, and 1e999 is well
    // formed but too large for a double, so a parser's success alone is not enough to accept a
    // value. Control bytes must come out escaped in the message, a line feed as \x0A.
    for (const Bad& b : std::vector<Bad>{{"-1", "record 2's WIDTH is -1, below 0"},
                                         {"-0.001", "record 2's WIDTH is -0.001, below 0"},
                                         {"wide", "record 2's WIDTH is \"wide\", not a number"},
                                         {"3,5", "record 2's WIDTH is \"3,5\", not a number"},
                                         {"inf", "record 2's WIDTH is \"inf\", not a number"},
                                         {"-nan", "record 2's WIDTH is \"-nan\", not a number"},
                                         {"1e999", "record 2's WIDTH is \"1e999\", not a number"},
                                         {"+-2", "record 2's WIDTH is \"+-2\", not a number"},
                                         {"2\n\x01", "record 2's WIDTH is \"2\\x0A\\x01\", not a number"}}) {
        SCOPED_TRACE(b.value);
        // The field is asked for as "Width" while the reasons say WIDTH: messages use the table's
        // own spelling.
        EXPECT_EQ(refusal(roads({"1", b.value}), "Width"), b.reason);
    }
    EXPECT_EQ(refusal(roads(), "LANES"), "its table roads.dbf has no field LANES (its fields: NAME, WIDTH)");
    EXPECT_EQ(refusal(roads(), "name"),
              "the field NAME of its table roads.dbf holds text (type C): a width field must be numeric (type N or F)");
    const ShapefileBytes floats = writeShapefile(SHPT_ARC, {{kRoad}}, {{"W", 'F', 8, 2, {"2.5"}}});
    const Read floatRead = readMemory(floats, "w");
    ASSERT_EQ(floatRead.error, "");
    EXPECT_EQ(floatRead.set[0].width, 2.5);
    // A date is stored as digits alone and would parse as a number, so this refusal has to come
    // from the field's type, not from its value.
    const ShapefileBytes dates = writeShapefile(SHPT_ARC, {{kRoad}}, {{"BUILT", 'D', 8, 0, {"20260101"}}});
    EXPECT_EQ(refusal(dates, "BUILT"),
              "the field BUILT of its table roads.dbf holds dates (type D): a width field must be numeric (type N or F)");
}

// Every fault of the bytes is refused with its reason, and shapelib prints
// nothing of its own.
TEST(ShapeFile, DamagedFilesAreRefusedSayingWhy) {
    struct Case {
        const char* name;
        ShapefileBytes bytes;
        std::string reason;
    };
    const ShapefileBytes good = roads();
    // Each case damages a fresh copy of the good file, so every refusal comes from one change
    // alone.
    const auto with = [&](auto change) {
        ShapefileBytes b = good;
        change(b);
        return b;
    };
    // Offsets within a polyline record's content: the type at 0, the number of parts at 36, the
    // number of points at 40, the part starts from 44, then the points. Record 2 has one part, so
    // its points begin at 48, and 48 + 16 + 8 is the y of its second point. Record 1's second part
    // start is at 44 + 4.
    const std::size_t second = contentOf(good, 1);
    // Both the .shp and the .shx header hold the shape type at byte 32; cases about the type
    // itself patch both, so that the two still agree. The length at byte 24 counts 16-bit words,
    // so a 10 there reads as 20 bytes. Index entries start at byte 100, so record 2's is at 108,
    // and an offset of 20 words is byte 40. In the overlap case record 2's entry repeats record
    // 1's: 2*132 = 264 bytes of content alone would fit in 328, but with the headers they come to
    // 100 + 2*140 = 380.
    std::vector<Case> cases = {
        {"empty", with([](ShapefileBytes& b) { b.shp.clear(); }), "the file is empty, not a shapefile"},
        {"a BMP", with([](ShapefileBytes& b) { b.shp = {'B', 'M', 0, 0, 0, 0}; }),
         "the file is not a shapefile (it does not start with a shapefile's file code, 9994)"},
        {"header cut", with([](ShapefileBytes& b) { b.shp.resize(60); }), "the file ends within its header (60 bytes of 100)"},
        {"index not an index", with([](ShapefileBytes& b) { b.shx.assign(100, 0); }),
         "its index roads.shx is not a shapefile index (it does not start with the file code 9994)"},
        {"index header cut", with([](ShapefileBytes& b) { b.shx.resize(99); }),
         "its index roads.shx ends within its header (99 bytes of 100)"},
        {"index of points", with([](ShapefileBytes& b) { put32le(b.shx, 32, SHPT_POINT); }),
         "its index roads.shx is of type Point, the file of type PolyLine"},
        {"index cut short", with([](ShapefileBytes& b) { b.shx.resize(b.shx.size() - 8); }),
         "its index roads.shx is cut short: its header gives it 116 bytes, it holds 108"},
        {"index length below its header", with([](ShapefileBytes& b) { put32be(b.shx, 24, 10); }),
         "its index roads.shx is damaged (its header gives it 20 bytes)"},
        {"a multipatch", with([](ShapefileBytes& b) { put32le(b.shp, 32, 31), put32le(b.shx, 32, 31); }),
         "its shapes are MultiPatch surfaces, which are not read: points, multipoints, polylines and polygons are"},
        {"type 7", with([](ShapefileBytes& b) { put32le(b.shp, 32, 7), put32le(b.shx, 32, 7); }),
         "its shape type 7 is no shapefile type"},
        {"null shapes only", with([](ShapefileBytes& b) { put32le(b.shp, 32, 0), put32le(b.shx, 32, 0); }),
         "the file holds null shapes only (its type is Null), no points, lines or areas"},
        {"table cut", with([](ShapefileBytes& b) { b.dbf.resize(20); }),
         "its table roads.dbf ends within its header (20 bytes of 32)"},
        {"table not a table", with([](ShapefileBytes& b) { std::fill(b.dbf.begin() + 8, b.dbf.begin() + 12, 0); }),
         "its table roads.dbf is not a dBASE table or its header is damaged"},
        {"table short of its last record", with([](ShapefileBytes& b) { b.dbf.resize(b.dbf.size() - 10); }),
         "its table roads.dbf ends before its last record (its 2 records of 33 bytes need 163 bytes, it holds 154)"},
        {"a record more in the table", with([](ShapefileBytes& b) {
             // Byte 4 is the low byte of the table's record count. With the blank record added
             // before the end mark the table is consistent in itself, and only its count disagrees
             // with the index.
             b.dbf[4] = 3;
             b.dbf.insert(b.dbf.end() - 1, 33, ' ');
         }),
         "its index roads.shx holds 2 records, its table roads.dbf 3"},
        {"record in the header", with([](ShapefileBytes& b) { put32be(b.shx, 108, 20); }),
         "record 2 starts within the file's header (at byte 40)"},
        {"record beyond the end", with([](ShapefileBytes& b) { b.shp.resize(b.shp.size() - 20); }),
         "record 2 lies beyond the end of the file (80 bytes from byte 240, the file holds 308)"},
        {"records overlap", with([](ShapefileBytes& b) { std::copy_n(b.shx.begin() + 100, 8, b.shx.begin() + 108); }),
         "the index's records hold more bytes than the file (264 by record 2, the file holds 328): they overlap"},
        {"record of points", with([&](ShapefileBytes& b) { put32le(b.shp, second, SHPT_POINT); }),
         "record 2 is of type Point in a file of type PolyLine"},
        {"record of type 99", with([&](ShapefileBytes& b) { put32le(b.shp, second, 99); }),
         "record 2 is of type 99 in a file of type PolyLine"},
        {"part beyond the points", with([&](ShapefileBytes& b) { put32le(b.shp, contentOf(good, 0) + 44 + 4, 9); }),
         "record 1 is damaged (shapelib: Corrupted .shp file : shape 0 : panPartStart[1] = 9, nVertices = 5)"},
        {"parts out of order", with([&](ShapefileBytes& b) { put32le(b.shp, contentOf(good, 0) + 44 + 4, 0); }),
         "record 1 is damaged (shapelib: Corrupted .shp file : shape 0 : panPartStart[1] = 0, panPartStart[0] = 0)"},
        {"first part after the first point", with([&](ShapefileBytes& b) { put32le(b.shp, second + 44, 1); }),
         "record 2's first part starts at its point 2, not at its first"},
        {"points but no parts", with([&](ShapefileBytes& b) { put32le(b.shp, second + 36, 0); }),
         "record 2 has points but no parts"},
        {"more points than the record", with([&](ShapefileBytes& b) { put32le(b.shp, second + 40, 3); }),
         "record 2 is damaged (shapelib: Corrupted .shp file : shape 1, nPoints=3, nParts=1, nEntitySize=88)"},
        {"NaN", with([&](ShapefileBytes& b) { putDouble(b.shp, second + 48 + 16 + 8, std::numeric_limits<double>::quiet_NaN()); }),
         "record 2's point 2 has a coordinate that is not a finite number (NaN)"},
        {"infinite", with([&](ShapefileBytes& b) { putDouble(b.shp, second + 48, -std::numeric_limits<double>::infinity()); }),
         "record 2's point 1 has a coordinate that is not a finite number (infinite)"},
    };
    // The reasons are gathered first and compared after the capture ends: a failed expectation
    // prints to the same streams, and its message would be swallowed and taken for shapelib's
    // output.
    std::vector<std::string> reasons;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (const Case& c : cases) reasons.push_back(refusal(c.bytes, "WIDTH"));
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(reasons[i], cases[i].reason) << cases[i].name;
    // The undamaged file must still read, which shows that the refusals came from the damage and
    // that the failed reads left nothing behind that upsets a later one.
    EXPECT_EQ(readMemory(good, "WIDTH").error, "");
}

namespace {

class ShapeFiles : public TempFolderTest {
protected:
    ShapeFiles() : TempFolderTest("velstra2-shapefile") {}

    // Writes the three parts under the names given, in `dir`.
    void save(const ShapefileBytes& b, const std::string& shp, const std::string& shx, const std::string& dbf) {
        // A failed ASSERT returns from this helper only and the test goes on, though it is marked
        // as failed. It also needs the function to return void.
        ASSERT_TRUE(writeBytes(platform::filePath(name(shp)), b.shp));
        ASSERT_TRUE(writeBytes(platform::filePath(name(shx)), b.shx));
        ASSERT_TRUE(writeBytes(platform::filePath(name(dbf)), b.dbf));
    }
    // A name in `dir`, as the engine carries it (UTF-8).
    std::string name(const std::string& file) const {
        // u8string gives UTF-8 on every platform, where string() on Windows would use the system's
        // code page. Its char8_t elements have to be copied over into a plain std::string.
        const std::u8string d = dir.u8string();
        return std::string(d.begin(), d.end()) + "/" + file;
    }
    // The counterpart of readMemory for files on disk, so that both results can be compared
    // directly.
    Read readFile(const std::string& file, const std::string& widthField = "") const {
        Read r;
        try {
            r.info = readShapeFile(name(file), widthField, r.set);
        } catch (const ShapeFileError& e) {
            r.error = e.what();
        }
        return r;
    }
};

}  // namespace

// A file by its name, outside ASCII too, its index and table found in any
// letter case, and read as its bytes are.
TEST_F(ShapeFiles, ReadByItsNameItsPartsInAnyLetterCase) {
    const ShapefileBytes b = roads();
    save(b, "cesty-č.shp", "cesty-č.shx", "cesty-č.dbf");
    // The stem differs in case as well as the extension, so trying only .shx and .SHX behind the
    // given stem would not find these files where names are case-sensitive.
    save(b, "Roads.SHP", "ROADS.shx", "roads.DbF");
    for (const char* file : {"cesty-č.shp", "Roads.SHP"}) {
        SCOPED_TRACE(file);
        const Read r = readFile(file, "WIDTH");
        ASSERT_EQ(r.error, "");
        // The same bytes read from memory serve as the expected result.
        const Read m = readMemory(b, "WIDTH");
        ASSERT_EQ(r.set.size(), m.set.size());
        for (std::size_t i = 0; i < m.set.size(); ++i) {
            EXPECT_EQ(partsOf(r.set[i]), partsOf(m.set[i]));
            EXPECT_EQ(r.set[i].width, m.set[i].width);
        }
        EXPECT_EQ(r.info.type, "PolyLine");
    }
}

// A missing part is refused saying which and the name looked for; each
// refusal names the file.
TEST_F(ShapeFiles, MissingPartsAreNamed) {
    const ShapefileBytes b = roads();
    // A stray part under another stem must not be taken in place of the missing one.
    save(b, "roads.shp", "other.shx", "roads.dbf");
    save(b, "lakes.shp", "lakes.shx", "other.dbf");
    const auto named = [&](const std::string& file, const std::string& reason) {
        return "Cannot read shapefile \"" + name(file) + "\": " + reason + ".";
    };
    EXPECT_EQ(readFile("roads.shp").error,
              named("roads.shp", "its index " + name("roads.shx") + " is missing (looked for in any letter case)"));
    EXPECT_EQ(readFile("lakes.shp").error,
              named("lakes.shp", "its table " + name("lakes.dbf") + " is missing (looked for in any letter case)"));
    // The name looked for follows the case of the extension given: .SHP leads to .SHX in the
    // message.
    save(b, "FIELDS.SHP", "other.shx", "FIELDS.DBF");
    EXPECT_EQ(readFile("FIELDS.SHP").error,
              named("FIELDS.SHP", "its index " + name("FIELDS.SHX") + " is missing (looked for in any letter case)"));
    EXPECT_EQ(readFile("rivers.shp").error, named("rivers.shp", "No such file or directory"));
    // This file exists, so the refusal rests on its name alone.
    EXPECT_EQ(readFile("roads.dbf").error, named("roads.dbf", "a shapefile's name ends in .shp"));
    // The folder's name ends in .shp, so it passes the check of the ending and has to be refused
    // for being a folder.
    fs::create_directory(platform::filePath(name("folder.shp")));
    EXPECT_EQ(readFile("folder.shp").error, named("folder.shp", "this is a folder, not a shapefile"));
    // A damaged one names it too.
    ShapefileBytes damaged = b;
    damaged.shx.resize(50);
    save(damaged, "broken.shp", "broken.shx", "broken.dbf");
    EXPECT_EQ(readFile("broken.shp").error,
              named("broken.shp", "its index " + name("broken.shx") + " ends within its header (50 bytes of 100)"));
}

namespace {

// A table of 70000 records of 65535 bytes, 4.6 GB, made up as it is read:
// each record's field N holds its number.
class LargeTable final : public RandomAccessSource {
public:
    // The record size is the largest that the header's 16-bit length field can hold, and the
    // header is 32 bytes, one 32-byte field descriptor and its end byte. In all that is 65 + 70000
    // * 65535 = 4587450065 bytes, past 2^32 = 4294967296.
    static constexpr std::uint32_t kRecords = 70000, kRecordBytes = 65535, kHeaderBytes = 65;

    LargeTable() {
        // The header is filled by the dBASE layout: version at 0, record count at 4, header length
        // at 8, record length at 10. The field's descriptor starts at 32, with its name first, its
        // type at +11 and its width at +16, and 0x0d closes the list of fields.
        header_[0] = 3;
        put32le(header_, 4, kRecords);
        header_[8] = kHeaderBytes, header_[9] = 0;
        header_[10] = kRecordBytes & 0xff, header_[11] = kRecordBytes >> 8;
        std::memcpy(header_.data() + 32, "N", 1);
        header_[32 + 11] = 'N';
        header_[32 + 16] = 10;  // its width
        header_[64] = 0x0d;
    }
    // One factor is widened before the multiplication, as the product does not fit in 32 bits and
    // would wrap.
    std::uint64_t size() const override { return kHeaderBytes + std::uint64_t{kRecords} * kRecordBytes; }
    // Follows a file's rule for reads: at the end of the table it gives fewer bytes than asked
    // for, and past it 0.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) override {
        std::size_t done = 0;
        for (; done < n && offset + done < size(); ++done) {
            const std::uint64_t at = offset + done;
            if (at < kHeaderBytes) {
                to[done] = header_[at];
                continue;
            }
            const std::uint64_t record = (at - kHeaderBytes) / kRecordBytes, in = (at - kHeaderBytes) % kRecordBytes;
            // Record numbers start at 1 here, as in the shape set. Byte 0 of a record is the
            // deletion flag, and a blank there means a live record. For record 70000 the number
            // has 5 digits, so it fills bytes 11 - 5 = 6 to 10, and bytes 1 to 5 stay blank.
            const std::string number = std::to_string(record + 1);
            // The field takes bytes 1 to 10, the number at its right.
            to[done] = in >= 11 - number.size() && in <= 10 ? static_cast<std::uint8_t>(number[in - (11 - number.size())])
                                                             : ' ';
        }
        return done;
    }

private:
    Bytes header_ = Bytes(kHeaderBytes, 0);
};

}  // namespace

// Records of a table past 4 GiB are read where they lie, on Windows too,
// where shapelib's offsets would be 32 bits wide unless it is built with
// 64-bit ones.
TEST(ShapeFile, ATablePast4GiBIsReadAtItsOffsets) {
    // As many shapes as the table has records, since differing counts are refused. All but the
    // first and the last stay null, which keeps the .shp small.
    std::vector<WrittenShape> shapes(LargeTable::kRecords);
    shapes.front() = {{{{1, 2}}}};
    shapes.back() = {{{{3, 4}}}};
    const ShapefileBytes b = writeShapefile(SHPT_POINT, shapes);
    MemoryBlock shp(b.shp.data(), b.shp.size()), shx(b.shx.data(), b.shx.size());
    // Takes the place of the table that writeShapefile made, whose bytes are not used here.
    LargeTable dbf;
    ShapeSet set;
    const ShapeFileInfo info = readShapes(ShapeSources{shp, shx, dbf}, "large.shp", "n", set);
    EXPECT_EQ(info.nullShapes, LargeTable::kRecords - 2);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].width, 1);
    EXPECT_EQ(set[1].record, LargeTable::kRecords);
    // Each record's width equals its number, so this shows that the right one was read. The last
    // record starts at byte 4587384530; cut to 32 bits that would be 292417234, among much earlier
    // records that hold other numbers.
    EXPECT_EQ(set[1].width, LargeTable::kRecords);
}

// The shapes of a file of many segments take less memory than its .shp
// takes on disk.
TEST_F(ShapeFiles, ManySegmentsTakeLessThanTheirFile) {
    constexpr int kSegments = 200000;
    const std::string path = name("many.shp");
    {
        // Written to disk as it goes (shapelib's own file procedures), so
        // that nothing of it is in memory before it is read.
        SHPHandle shp = SHPCreate((dir / "many.shp").string().c_str(), SHPT_ARC);
        DBFHandle dbf = DBFCreate((dir / "many.dbf").string().c_str());
        ASSERT_NE(shp, nullptr);
        ASSERT_NE(dbf, nullptr);
        ASSERT_GE(DBFAddField(dbf, "WIDTH", FTDouble, 10, 2), 0);
        for (int i = 0; i < kSegments; ++i) {
            // The coordinates follow from the index, so that one segment can be checked after the
            // read: for i = 7 they are x 3.5 and 6.5, y 7 and 14.
            const double x[2] = {i * 0.5, i * 0.5 + 3}, y[2] = {1.0 * (i % 1000), 2.0 * (i % 777)};
            SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
            // -1 appends the shape, and the number returned must be i for the table row written
            // below to belong to it.
            ASSERT_EQ(SHPWriteObject(shp, -1, o), i);
            SHPDestroyObject(o);
            DBFWriteDoubleAttribute(dbf, i, 0, 4.5);
        }
        // Both files have to be closed before they are read, as shapelib finishes their headers on
        // closing.
        SHPClose(shp);
        DBFClose(dbf);
    }
    const auto fileBytes = fs::file_size(dir / "many.shp");
    // Taken after the writing, so that its memory is not counted against the reader. The value is
    // a peak, so the difference is how far the read pushed it up.
    const long before = maxRssKb();
    ShapeSet set;
    const ShapeFileInfo info = readShapeFile(path, "WIDTH", set);
    const long grown = maxRssKb() - before;
    ASSERT_EQ(set.size(), static_cast<std::size_t>(kSegments));
    EXPECT_EQ(info.shapes, kSegments);
    EXPECT_EQ(set[kSegments - 1].width, 4.5);
    EXPECT_EQ(partsOf(set[7]), (std::vector<std::vector<ShapePoint>>{{{3.5, 7}, {6.5, 14}}}));
    // Both sides are in KiB. Each record takes 8 + 80 bytes, so the file has 100 + 200000 * 88 =
    // 17600100 bytes and the bound is 17187 KiB.
    EXPECT_LT(grown, static_cast<long>(fileBytes / 1024)) << "peak memory grew by " << grown << " KiB";
}
