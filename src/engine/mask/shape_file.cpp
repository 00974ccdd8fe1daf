#include "engine/mask/shape_file.h"

#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "engine/platform.h"

namespace velstra2 {

static_assert(sizeof(SAOffset) == 8, "shapelib is built with a 64-bit SAOffset (cmake/shapelib.cmake)");

const char* shapeKindName(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::Point: return "point";
        case ShapeKind::MultiPoint: return "multipoint";
        case ShapeKind::PolyLine: return "polyline";
        case ShapeKind::Polygon: return "polygon";
    }
    return "";
}

namespace {

// A refusal's reason, before the file is named.
struct Refusal {
    std::string reason;
};

[[noreturn]] void refuse(std::string reason) { throw Refusal{std::move(reason)}; }

// ---------------------------------------------------------------------------
// The hooks shapelib reads through: three sources opened before shapelib is
// called, handed out by the ending of the name it asks for. shapelib calls
// them from C, so none of them throws.

// What the hooks of the reading under way on this thread see: shapelib's
// hooks take no pointer of ours, so the sources and the first complaint are
// found through this.
struct Reading {
    ShapeSources* sources = nullptr;
    std::string complaint;  // shapelib's first since the last clear()

    void clear() { complaint.clear(); }
};

thread_local Reading* reading = nullptr;

// One opened file: its source and where shapelib stands in it.
struct Handle {
    RandomAccessSource* source;
    std::uint64_t at;
};

Handle* handleOf(SAFile file) { return reinterpret_cast<Handle*>(file); }

bool endsIn(const char* name, const char* ending) {
    const std::size_t n = std::strlen(name), e = std::strlen(ending);
    if (n < e) return false;
    for (std::size_t i = 0; i < e; ++i) {
        char c = name[n - e + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

SAFile openPart(const char* name, const char* access) {
    if (reading == nullptr || reading->sources == nullptr || std::strpbrk(access, "wa+") != nullptr) return nullptr;
    ShapeSources& s = *reading->sources;
    RandomAccessSource* source = endsIn(name, ".shp")   ? &s.shp
                                 : endsIn(name, ".shx") ? &s.shx
                                 : endsIn(name, ".dbf") ? &s.dbf
                                                        : nullptr;  // a code page file (.cpg) is not read
    if (source == nullptr) return nullptr;
    return reinterpret_cast<SAFile>(new (std::nothrow) Handle{source, 0});
}

SAOffset readPart(void* to, SAOffset size, SAOffset count, SAFile file) {
    Handle& h = *handleOf(file);
    if (size == 0 || count == 0) return 0;
    if (count > std::numeric_limits<std::size_t>::max() / size) return 0;
    const std::size_t wanted = static_cast<std::size_t>(size * count);
    auto* bytes = static_cast<std::uint8_t*>(to);
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t got = h.source->readAt(h.at + done, bytes + done, wanted - done);
        if (got == 0) break;
        done += got;
    }
    h.at += done;
    return done / size;
}

SAOffset writePart(void*, SAOffset, SAOffset, SAFile) { return 0; }

SAOffset seekPart(SAFile file, SAOffset offset, int whence) {
    Handle& h = *handleOf(file);
    // Offsets wrap as shapelib's unsigned arithmetic does.
    if (whence == SEEK_SET) h.at = offset;
    else if (whence == SEEK_CUR) h.at += offset;
    else if (whence == SEEK_END) h.at = h.source->size() + offset;
    else return static_cast<SAOffset>(-1);
    return 0;
}

SAOffset tellPart(SAFile file) { return handleOf(file)->at; }
int flushPart(SAFile) { return 0; }
int closePart(SAFile file) {
    delete handleOf(file);
    return 0;
}
int removePart(const char*) { return -1; }

void complain(const char* message) {
    if (reading != nullptr && reading->complaint.empty() && message != nullptr) {
        std::string text = message;
        // Some of shapelib's messages span lines.
        std::replace(text.begin(), text.end(), '\n', ' ');
        while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
        reading->complaint = text.empty() ? "no reason given" : text;
    }
}

// shapelib reads numeric fields through this; they are read as text here,
// but should it ever convert one, it does so the same whatever the locale.
double decimal(const char* text) {
    while (*text == ' ') ++text;
    double v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

SAHooks hooks() {
    SAHooks h{};
    h.FOpen = openPart;
    h.FRead = readPart;
    h.FWrite = writePart;
    h.FSeek = seekPart;
    h.FTell = tellPart;
    h.FFlush = flushPart;
    h.FClose = closePart;
    h.Remove = removePart;
    h.Error = complain;
    h.Atof = decimal;
    return h;
}

// Makes `r` the reading the hooks see while it lasts.
class ReadingOnThisThread {
public:
    explicit ReadingOnThisThread(Reading& r) : before_(reading) { reading = &r; }
    ~ReadingOnThisThread() { reading = before_; }
    ReadingOnThisThread(const ReadingOnThisThread&) = delete;
    ReadingOnThisThread& operator=(const ReadingOnThisThread&) = delete;

private:
    Reading* before_;
};

struct ShpClose {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DbfClose {
    void operator()(DBFInfo* h) const { DBFClose(h); }
};
struct ObjectDestroy {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};

// ---------------------------------------------------------------------------
// What is checked before shapelib reads anything.

constexpr std::uint32_t kFileCode = 9994;
constexpr std::size_t kHeaderBytes = 100;

// Reads up to n bytes from the start of the source; how many it got.
std::size_t readHead(RandomAccessSource& source, std::uint8_t* to, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t got = source.readAt(done, to + done, n - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::uint32_t bigEndian32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}
std::uint32_t littleEndian32(const std::uint8_t* b) {
    return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

// The names ESRI gives the types, or "" for a number that is none.
const char* typeName(int type) {
    switch (type) {
        case SHPT_NULL: return "Null";
        case SHPT_POINT: return "Point";
        case SHPT_ARC: return "PolyLine";
        case SHPT_POLYGON: return "Polygon";
        case SHPT_MULTIPOINT: return "MultiPoint";
        case SHPT_POINTZ: return "PointZ";
        case SHPT_ARCZ: return "PolyLineZ";
        case SHPT_POLYGONZ: return "PolygonZ";
        case SHPT_MULTIPOINTZ: return "MultiPointZ";
        case SHPT_POINTM: return "PointM";
        case SHPT_ARCM: return "PolyLineM";
        case SHPT_POLYGONM: return "PolygonM";
        case SHPT_MULTIPOINTM: return "MultiPointM";
        case SHPT_MULTIPATCH: return "MultiPatch";
    }
    return "";
}

// A type by its name, or by its number when it has none.
std::string typeText(int type) {
    const std::string name = typeName(type);
    return name.empty() ? std::to_string(type) : name;
}

// The kind of a type read, refusing the others.
ShapeKind kindOf(int type) {
    switch (type) {
        case SHPT_POINT: case SHPT_POINTZ: case SHPT_POINTM: return ShapeKind::Point;
        case SHPT_MULTIPOINT: case SHPT_MULTIPOINTZ: case SHPT_MULTIPOINTM: return ShapeKind::MultiPoint;
        case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM: return ShapeKind::PolyLine;
        case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM: return ShapeKind::Polygon;
        case SHPT_NULL: refuse("the file holds null shapes only (its type is Null), no points, lines or areas");
        case SHPT_MULTIPATCH:
            refuse("its shapes are MultiPatch surfaces, which are not read: points, multipoints, polylines and "
                   "polygons are");
    }
    refuse("its shape type " + std::to_string(type) + " is no shapefile type");
}

std::string bytesText(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The .shp's and the .shx's headers; the file's type.
int checkHeaders(ShapeSources& s, const std::string& indexName) {
    std::uint8_t shp[kHeaderBytes] = {};
    const std::size_t got = readHead(s.shp, shp, kHeaderBytes);
    if (got < kHeaderBytes && !s.shp.error().empty()) refuse(s.shp.error());
    if (got == 0 && s.shp.size() == 0) refuse("the file is empty, not a shapefile");
    if (got < 4 || bigEndian32(shp) != kFileCode)
        refuse("the file is not a shapefile (it does not start with a shapefile's file code, 9994)");
    if (got < kHeaderBytes) refuse("the file ends within its header (" + bytesText(got) + " of 100)");
    const int type = static_cast<int>(littleEndian32(shp + 32));

    std::uint8_t shx[kHeaderBytes] = {};
    const std::size_t shxGot = readHead(s.shx, shx, kHeaderBytes);
    if (shxGot < 4 || bigEndian32(shx) != kFileCode)
        refuse("its index " + indexName + " is not a shapefile index (it does not start with the file code 9994)");
    if (shxGot < kHeaderBytes)
        refuse("its index " + indexName + " ends within its header (" + bytesText(shxGot) + " of 100)");
    const int indexType = static_cast<int>(littleEndian32(shx + 32));
    if (indexType != type)
        refuse("its index " + indexName + " is of type " + typeText(indexType) + ", the file of type " + typeText(type));
    kindOf(type);
    // The index's length, in 16-bit words, gives its records; shapelib reads
    // as many, and would say it could not with the system's words.
    const std::uint64_t length = std::uint64_t{bigEndian32(shx + 24) & 0x7fffffffu} * 2;
    if (length < kHeaderBytes)
        refuse("its index " + indexName + " is damaged (its header gives it " + bytesText(length) + ")");
    if (length > s.shx.size())
        refuse("its index " + indexName + " is cut short: its header gives it " + bytesText(length) + ", it holds " +
               std::to_string(s.shx.size()));
    return type;
}

// The .dbf's size, against what its header says of its records.
void checkTable(const DBFInfo& dbf, RandomAccessSource& source, const std::string& tableName) {
    const std::uint64_t needs = static_cast<std::uint64_t>(dbf.nHeaderLength) +
                                static_cast<std::uint64_t>(dbf.nRecords) * static_cast<std::uint64_t>(dbf.nRecordLength);
    if (needs > source.size())
        refuse("its table " + tableName + " ends before its last record (its " + std::to_string(dbf.nRecords) +
               " records of " + bytesText(static_cast<std::uint64_t>(dbf.nRecordLength)) + " need " +
               std::to_string(needs) + " bytes, it holds " + std::to_string(source.size()) + ")");
}

// The index's records: each within the file, all of them no more than the
// file holds. Returns the most points they can hold.
std::uint64_t checkRecords(const SHPInfo& shp, std::uint64_t fileSize, int type) {
    std::uint64_t total = 0, mostPoints = 0;
    const ShapeKind kind = kindOf(type);
    for (int i = 0; i < shp.nRecords; ++i) {
        const std::uint64_t at = shp.panRecOffset[i], size = shp.panRecSize[i];
        const std::string record = "record " + std::to_string(i + 1);
        if (at < kHeaderBytes) refuse(record + " starts within the file's header (at byte " + std::to_string(at) + ")");
        // The content alone is held to the end: shapelib takes files whose
        // index counts each record's 8-byte header into its length.
        if (at + size > fileSize)
            refuse(record + " lies beyond the end of the file (" + bytesText(size) + " from byte " + std::to_string(at) +
                   ", the file holds " + std::to_string(fileSize) + ")");
        total += size;
        if (total > fileSize - kHeaderBytes)
            refuse("the index's records hold more bytes than the file (" + std::to_string(total) + " by " + record +
                   ", the file holds " + std::to_string(fileSize) + "): they overlap");
        // 4 bytes of type and 32 of bounds, then the counts, part starts and
        // points of 16 bytes each; a point 16 bytes and its type.
        mostPoints += kind == ShapeKind::Point ? 1 : size / 16;
    }
    return mostPoints;
}

// ---------------------------------------------------------------------------
// The width field.

// Text of the table as a message shows it: control characters (a line
// break, a NUL) as \xNN, the rest as it is.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            out += escaped;
        }
    }
    return out;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameButCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string fieldTypeText(char type) {
    switch (type) {
        case 'C': return "text (type C)";
        case 'L': return "true or false (type L)";
        case 'D': return "dates (type D)";
        case 'M': return "memo links (type M)";
    }
    return std::string("values of type ") + (type >= 0x21 && type < 0x7f ? std::string(1, type) : "?");
}

// The index of the width field, refusing one that is missing or not numeric.
int widthFieldOf(DBFInfo* dbf, const std::string& field, const std::string& tableName) {
    std::string names;
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
        if (sameButCase(name, field)) {
            const char type = DBFGetNativeFieldType(dbf, i);
            if (type != 'N' && type != 'F')
                refuse("the field " + shown(name) + " of its table " + tableName + " holds " + fieldTypeText(type) +
                       ": a width field must be numeric (type N or F)");
            return i;
        }
        names += (names.empty() ? "" : ", ") + shown(name);
    }
    refuse("its table " + tableName + " has no field " + shown(field) +
           (names.empty() ? " (it has no fields)" : " (its fields: " + names + ")"));
}

// A record's width: blank or null for 0, else a decimal number of at least 0.
double widthOf(const char* text, const std::string& field, const std::string& record) {
    const std::string value = text;  // shapelib has trimmed its spaces
    // A null number is written as asterisks (by shapelib and GDAL) or left
    // blank.
    if (value.find_first_not_of('*') == std::string::npos) return 0;
    const char* first = value.data();
    const char* last = first + value.size();
    // A sign, then a digit or the decimal point: from_chars takes no '+',
    // and would also read "inf" and "nan", which are no widths.
    const char* digits = first + (*first == '+' || *first == '-');
    if (*first == '+') ++first;
    double v = 0;
    const bool number = digits != last && (std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.');
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (!number || ec != std::errc() || end != last || !std::isfinite(v))
        refuse(record + "'s " + shown(field) + " is \"" + shown(value) + "\", not a number");
    if (v < 0) refuse(record + "'s " + shown(field) + " is " + value + ", below 0");
    return v + 0.0;  // -0 as 0
}

// ---------------------------------------------------------------------------

struct Names {
    std::string shp, shx, dbf;
};

ShapeFileInfo readParts(ShapeSources sources, const Names& names, const std::string& widthField, ShapeSink& sink) {
    const int type = checkHeaders(sources, names.shx);
    const ShapeKind kind = kindOf(type);

    Reading r;
    r.sources = &sources;
    const ReadingOnThisThread on(r);
    SAHooks h = hooks();
    const std::unique_ptr<SHPInfo, ShpClose> shp(SHPOpenLL("shapes.shp", "rb", &h));
    if (!shp) refuse(r.complaint.empty() ? "the file cannot be read" : "the file is damaged (shapelib: " + r.complaint + ")");

    if (sources.dbf.size() < 32)
        refuse("its table " + names.dbf + " ends within its header (" + bytesText(sources.dbf.size()) + " of 32)");
    r.clear();
    const std::unique_ptr<DBFInfo, DbfClose> dbf(DBFOpenLL("shapes.dbf", "rb", &h));
    if (!dbf)
        refuse("its table " + names.dbf + " is not a dBASE table or its header is damaged" +
               (r.complaint.empty() ? "" : " (shapelib: " + r.complaint + ")"));
    checkTable(*dbf, sources.dbf, names.dbf);
    if (dbf->nRecords != shp->nRecords)
        refuse("its index " + names.shx + " holds " + std::to_string(shp->nRecords) + " records, its table " + names.dbf +
               " " + std::to_string(dbf->nRecords));
    const std::uint64_t mostPoints = checkRecords(*shp, sources.shp.size(), type);
    const int field = widthField.empty() ? -1 : widthFieldOf(dbf.get(), widthField, names.dbf);

    ShapeFileInfo info;
    info.kind = kind;
    info.type = typeName(type);
    info.records = shp->nRecords;
    sink.begin(kind, info.records, mostPoints);

    // One object read at a time, into shapelib's own buffers.
    SHPSetFastModeReadObject(shp.get(), 1);
    std::vector<ShapePoint> points;
    std::vector<std::uint32_t> partStarts;
    ShapeExtent extent{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int i = 0; i < shp->nRecords; ++i) {
        const std::string record = "record " + std::to_string(i + 1);
        r.clear();
        const std::unique_ptr<SHPObject, ObjectDestroy> object(SHPReadObject(shp.get(), i));
        if (!object) {
            if (!sources.shp.error().empty()) refuse(record + " cannot be read: " + sources.shp.error());
            refuse(record + (r.complaint.empty() ? " cannot be read" : " is damaged (shapelib: " + r.complaint + ")"));
        }
        const SHPObject& o = *object;
        if (o.nSHPType != type && o.nSHPType != SHPT_NULL)
            refuse(record + " is of type " + typeText(o.nSHPType) + " in a file of type " + typeText(type));
        if (o.nSHPType == SHPT_NULL || o.nVertices == 0) {
            ++info.nullShapes;
            continue;
        }

        partStarts.clear();
        if (kind == ShapeKind::PolyLine || kind == ShapeKind::Polygon) {
            if (o.nParts == 0) refuse(record + " has points but no parts");
            if (o.panPartStart[0] != 0)
                refuse(record + "'s first part starts at its point " + std::to_string(o.panPartStart[0] + 1) +
                       ", not at its first");
            partStarts.assign(o.panPartStart, o.panPartStart + o.nParts);
        } else {
            partStarts.push_back(0);
        }
        points.resize(static_cast<std::size_t>(o.nVertices));
        for (std::size_t k = 0; k < points.size(); ++k) {
            const double x = o.padfX[k], y = o.padfY[k];
            if (!std::isfinite(x) || !std::isfinite(y))
                refuse(record + "'s point " + std::to_string(k + 1) + " has a coordinate that is not a finite number (" +
                       (std::isnan(std::isfinite(x) ? y : x) ? "NaN" : "infinite") + ")");
            points[k] = {x, y};
            extent.minX = std::min(extent.minX, x);
            extent.maxX = std::max(extent.maxX, x);
            extent.minY = std::min(extent.minY, y);
            extent.maxY = std::max(extent.maxY, y);
        }

        ShapeView view;
        view.record = static_cast<std::uint32_t>(i + 1);
        view.points = points;
        view.partStarts = partStarts;
        if (field >= 0) {
            r.clear();
            const char* text = DBFReadStringAttribute(dbf.get(), i, field);
            if (text == nullptr)
                refuse("its table " + names.dbf + " cannot be read at " + record +
                       (r.complaint.empty() ? "" : " (shapelib: " + r.complaint + ")"));
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            DBFGetFieldInfo(dbf.get(), field, name, nullptr, nullptr);
            view.width = widthOf(text, name, record);
        }
        ++info.shapes;
        sink.shape(view);
    }
    if (info.shapes > 0) info.extent = extent;
    return info;
}

// The name with its ending (".shp", or none) and then `ending`, upper-case
// when the name's ending is.
std::string beside(const std::string& name, const char* lower, const char* upper) {
    if (!endsIn(name.c_str(), ".shp")) return name + lower;
    const bool capitals = name.compare(name.size() - 4, 4, ".SHP") == 0;
    return name.substr(0, name.size() - 4) + (capitals ? upper : lower);
}

template <class F>
ShapeFileInfo naming(const std::string& name, F&& f) {
    try {
        return f();
    } catch (const Refusal& r) {
        throw ShapeFileError(fileRefusal("shapefile", name, r.reason));
    }
}

}  // namespace

ShapeFileInfo readShapes(ShapeSources sources, const std::string& name, const std::string& widthField,
                         ShapeSink& sink) {
    const Names names{name, beside(name, ".shx", ".SHX"), beside(name, ".dbf", ".DBF")};
    return naming(name, [&] { return readParts(sources, names, widthField, sink); });
}

ShapeFileInfo readShapeFile(const std::string& path, const std::string& widthField, ShapeSink& sink) {
    return naming(path, [&] {
        if (!endsIn(path.c_str(), ".shp")) refuse("a shapefile's name ends in .shp");
        // Its parts, by their names; a missing one is told by the name
        // looked for.
        const auto open = [&](const std::string& name, const char* what) {
            try {
                return openFileSource(name, "a shapefile");
            } catch (const FileOpenError& e) {
                refuse(std::string(what) + name + " cannot be opened: " + e.what());
            }
        };
        std::unique_ptr<RandomAccessSource> shp;
        try {
            shp = openFileSource(path, "a shapefile");
        } catch (const FileOpenError& e) {
            refuse(e.what());
        }
        Names names{path, beside(path, ".shx", ".SHX"), beside(path, ".dbf", ".DBF")};
        const std::string shxName = platform::fileInAnyCase(names.shx);
        if (shxName.empty()) refuse("its index " + names.shx + " is missing (looked for in any letter case)");
        const std::string dbfName = platform::fileInAnyCase(names.dbf);
        if (dbfName.empty()) refuse("its table " + names.dbf + " is missing (looked for in any letter case)");
        names.shx = shxName;
        names.dbf = dbfName;
        const auto shx = open(shxName, "its index ");
        const auto dbf = open(dbfName, "its table ");
        return readParts(ShapeSources{*shp, *shx, *dbf}, names, widthField, sink);
    });
}

// ---------------------------------------------------------------------------

void ShapeSet::begin(ShapeKind, std::int64_t records, std::uint64_t mostPoints) {
    const auto shapes = static_cast<std::size_t>(records);
    points_.reserve(static_cast<std::size_t>(mostPoints));
    partStarts_.reserve(shapes);
    shapeStarts_.reserve(shapes + 1);
    pointStarts_.reserve(shapes + 1);
    records_.reserve(shapes);
    widths_.reserve(shapes);
    if (shapeStarts_.empty()) {
        shapeStarts_.push_back(0);
        pointStarts_.push_back(0);
    }
}

void ShapeSet::shape(const ShapeView& shape) {
    if (shapeStarts_.empty()) begin(ShapeKind::Point, 0, 0);
    if (points_.size() + shape.points.size() > UINT32_MAX || partStarts_.size() + shape.parts() > UINT32_MAX)
        throw std::length_error("more than 4294967295 points or parts in one set of shapes");
    points_.insert(points_.end(), shape.points.begin(), shape.points.end());
    partStarts_.insert(partStarts_.end(), shape.partStarts.begin(), shape.partStarts.end());
    shapeStarts_.push_back(static_cast<std::uint32_t>(partStarts_.size()));
    pointStarts_.push_back(static_cast<std::uint32_t>(points_.size()));
    records_.push_back(shape.record);
    widths_.push_back(shape.width);
}

ShapeView ShapeSet::operator[](std::size_t i) const {
    ShapeView v;
    v.record = records_[i];
    v.width = widths_[i];
    v.points = std::span<const ShapePoint>(points_).subspan(pointStarts_[i], pointStarts_[i + 1] - pointStarts_[i]);
    v.partStarts =
        std::span<const std::uint32_t>(partStarts_).subspan(shapeStarts_[i], shapeStarts_[i + 1] - shapeStarts_[i]);
    return v;
}

}  // namespace velstra2
