// Shapefiles: the shapes of an ESRI shapefile (a .shp with its .shx index and
// its .dbf table) read through shapelib, each one's parts as lists of points,
// and a numeric field of each record when asked for; from files by their
// names, or from three blocks of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mask/byte_source.h"

namespace velstra2 {

// A shapefile that cannot be read; what() is the reason in words fit to show
// the user, "Cannot read shapefile "NAME": REASON.".
class ShapeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the shapes of a file are: each of the file's types is one of these or
// its Z or M variant (PolyLineZ is read as a polyline, its heights and
// measures dropped).
enum class ShapeKind { Point, MultiPoint, PolyLine, Polygon };

// "point", "multipoint", "polyline", "polygon".
const char* shapeKindName(ShapeKind kind);

// A point in the file's own coordinates (x east, y north, in its units).
struct ShapePoint {
    double x = 0, y = 0;
    bool operator==(const ShapePoint&) const = default;
};

// The smallest rectangle that holds every point read.
struct ShapeExtent {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// One shape as the reader hands it on, valid during the call only. A point
// is one part of one point, a multipoint one part of all its points, a
// polyline its lines and a polygon its rings, each a part, as stored (ESRI
// stores outer rings clockwise and holes counterclockwise, each ring closed
// by a last point equal to its first; neither is checked here).
struct ShapeView {
    // Its record's number in the file, 1 for the first, as messages name it.
    std::uint32_t record = 0;
    // The value of the field asked for in this record (0 when it is blank),
    // or 0 when none was asked for.
    double width = 0;
    // Its points, part after part.
    std::span<const ShapePoint> points;
    // Where each part starts in `points`: the first at 0, each after the one
    // before it, all within `points`. At least one part.
    std::span<const std::uint32_t> partStarts;

    std::size_t parts() const { return partStarts.size(); }
    std::span<const ShapePoint> part(std::size_t i) const {
        const std::size_t end = i + 1 < partStarts.size() ? partStarts[i + 1] : points.size();
        return points.subspan(partStarts[i], end - partStarts[i]);
    }
};

// What a shapefile holds, as the reader found it.
struct ShapeFileInfo {
    ShapeKind kind = ShapeKind::Point;
    // The file's type as ESRI names it: "PolyLine", "PolygonZ", "MultiPointM"...
    std::string type;
    // The records of the file, the shapes handed on, and those skipped: null
    // shapes, and shapes without a point.
    std::int64_t records = 0;
    std::int64_t shapes = 0;
    std::int64_t nullShapes = 0;
    // Of the shapes handed on; unset when there were none.
    std::optional<ShapeExtent> extent;
};

// Where the shapes go as they are read, in the records' order.
class ShapeSink {
public:
    virtual ~ShapeSink() = default;
    // Called once, before the first shape: the file's kind, its records, and
    // the most points they can hold in all (at most the .shp's size / 16),
    // for a sink that reserves its room.
    virtual void begin(ShapeKind kind, std::int64_t records, std::uint64_t mostPoints) {
        (void)kind, (void)records, (void)mostPoints;
    }
    virtual void shape(const ShapeView& shape) = 0;
};

// A file's three parts as bytes, each readable from any offset.
struct ShapeSources {
    RandomAccessSource& shp;
    RandomAccessSource& shx;
    RandomAccessSource& dbf;
};

// Reads every shape of the sources into `sink`. `name` is the .shp's name in
// the messages, and names the index and the table beside it: "roads.shp" for
// "roads.shx" and "roads.dbf". With a `widthField`, each shape's `width` is
// that field's value in its record: the field is found by its name in any
// letter case of its ASCII letters and must be numeric (dBASE type N or F);
// a blank value, or one of asterisks (a null, as shapelib and GDAL write
// it), counts as 0; one that is not a decimal number (with an optional sign,
// fraction and exponent) or is below 0 is refused with its record.
//
// Read: Point, MultiPoint, PolyLine and Polygon files and their Z and M
// variants, each record of the file's type or a null shape; null shapes and
// shapes of no points are skipped and counted. Refused, each with a
// ShapeFileError naming `name` and the reason: a file that is not a
// shapefile or an index that is not one, a MultiPatch file, a type that is no
// shapefile type or a file of null shapes only, an index and a file of
// different types, an index or a table cut short or damaged, a record count
// the index and the table disagree on, a record beyond the end of the file
// or records holding more bytes than the file, a record of another type, a
// record damaged (shapelib's checks: part starts in order and within the
// points, the counts within the record) or whose parts do not start at its
// first point, a coordinate that is not a finite number (with its record),
// and the width field's faults. The sources are read through shapelib, over
// hooks of our own: it prints nothing, and its first complaint is told in
// the refusal. Any exception the sink throws goes through unchanged.
ShapeFileInfo readShapes(ShapeSources sources, const std::string& name, const std::string& widthField,
                         ShapeSink& sink);

// The shapes of the file of that name (UTF-8 on Windows, as platform::filePath
// takes it), which must end in ".shp" in any letter case, read as above. Its
// index and table are the files of its name with ".shx" and ".dbf" in place
// of its ending (".SHX" and ".DBF" after ".SHP"), in any letter case the
// file system holds; a missing one is refused saying which and the name
// looked for.
ShapeFileInfo readShapeFile(const std::string& path, const std::string& widthField, ShapeSink& sink);

// A sink that keeps every shape in flat arrays (the points; where each part
// starts; where each shape's parts and points start; each shape's record and
// width): 16 bytes a point, 4 a part and 20 a shape, its points reserved
// once.
class ShapeSet final : public ShapeSink {
public:
    void begin(ShapeKind kind, std::int64_t records, std::uint64_t mostPoints) override;
    void shape(const ShapeView& shape) override;

    std::size_t size() const { return records_.size(); }
    // The shape of index i (0 for the first kept), as the reader handed it on.
    ShapeView operator[](std::size_t i) const;

private:
    std::vector<ShapePoint> points_;
    std::vector<std::uint32_t> partStarts_;   // into points_, each shape's from 0
    std::vector<std::uint32_t> shapeStarts_;  // into partStarts_, and one past the last
    std::vector<std::uint32_t> pointStarts_;  // into points_, and one past the last
    std::vector<std::uint32_t> records_;
    std::vector<double> widths_;
};

}  // namespace velstra2
