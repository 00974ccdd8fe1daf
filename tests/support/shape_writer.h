// Writes shapefiles with shapelib itself, into memory (its .shp, .shx and
// .dbf as three blocks of bytes), for the shapefile reader's tests and the
// examples' generator: every type shapelib writes, null shapes, multipart
// shapes, and a table of fields holding any text. Link velstra2::shapelib.
#pragma once

#include <shapefil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velstra2::test {

// A shapefile's three parts.
struct ShapefileBytes {
    std::vector<std::uint8_t> shp, shx, dbf;
};

// One point of a written shape; z and m are written only by the Z and M
// types (and M by the Z types too).
struct WrittenPoint {
    double x = 0, y = 0, z = 0, m = 0;
};

// A shape: its parts (a point's one part of one point, a multipoint's one
// part of all its points); no part at all writes a null shape.
struct WrittenShape {
    std::vector<std::vector<WrittenPoint>> parts;
};

// A field of the table: its dBASE type ('N', 'F', 'C', 'L', 'D'), width and
// decimals, and each record's text, written as it is (a record past the end
// of `values` is left blank).
struct WrittenField {
    std::string name;
    char type = 'N';
    int width = 10;
    int decimals = 3;
    std::vector<std::string> values;
};

// shapelib's hooks over three growing blocks of bytes, picked by the ending of
// the name asked for; the one being written is set while a file is made.
class MemoryShapefile {
public:
    static ShapefileBytes*& target() {
        static thread_local ShapefileBytes* t = nullptr;
        return t;
    }
    static SAHooks hooks() {
        SAHooks h{};
        SASetupDefaultHooks(&h);
        h.FOpen = open;
        h.FRead = read;
        h.FWrite = write;
        h.FSeek = seek;
        h.FTell = tell;
        h.FFlush = [](SAFile) { return 0; };
        h.FClose = close;
        h.Remove = [](const char*) { return 0; };
        // Called from C: kept, and thrown once shapelib is done.
        h.Error = [](const char* message) {
            if (complaint().empty()) complaint() = message;
        };
        return h;
    }
    static std::string& complaint() {
        static thread_local std::string c;
        return c;
    }

private:
    struct File {
        std::vector<std::uint8_t>* bytes;
        std::uint64_t at;
    };
    static File& of(SAFile f) { return *reinterpret_cast<File*>(f); }
    static SAFile open(const char* name, const char* access) {
        const std::size_t n = std::strlen(name);
        if (n < 4 || target() == nullptr) return nullptr;
        std::string ending(name + n - 4);
        for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        ShapefileBytes& t = *target();
        std::vector<std::uint8_t>* bytes = ending == ".shp" ? &t.shp : ending == ".shx" ? &t.shx
                                           : ending == ".dbf"                           ? &t.dbf
                                                                                        : nullptr;
        if (bytes == nullptr) return nullptr;
        if (std::strchr(access, 'w') != nullptr) bytes->clear();
        return reinterpret_cast<SAFile>(new File{bytes, 0});
    }
    static SAOffset read(void* to, SAOffset size, SAOffset count, SAFile f) {
        File& file = of(f);
        const std::uint64_t have = file.at < file.bytes->size() ? file.bytes->size() - file.at : 0;
        const std::uint64_t items = size == 0 ? 0 : std::min<std::uint64_t>(count, have / size);
        if (items > 0) std::memcpy(to, file.bytes->data() + file.at, static_cast<std::size_t>(items * size));
        file.at += items * size;
        return items;
    }
    static SAOffset write(void* from, SAOffset size, SAOffset count, SAFile f) {
        File& file = of(f);
        const std::uint64_t n = size * count;
        if (file.bytes->size() < file.at + n) file.bytes->resize(static_cast<std::size_t>(file.at + n));
        if (n > 0) std::memcpy(file.bytes->data() + file.at, from, static_cast<std::size_t>(n));
        file.at += n;
        return count;
    }
    static SAOffset seek(SAFile f, SAOffset offset, int whence) {
        File& file = of(f);
        file.at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? file.at + offset : file.bytes->size() + offset;
        return 0;
    }
    static SAOffset tell(SAFile f) { return of(f).at; }
    static int close(SAFile f) {
        delete &of(f);
        return 0;
    }
};

// A shapefile of that type (SHPT_*) holding those shapes, each a record, and
// a table of those fields (with none, a field ID numbering the records),
// written by shapelib (SHPCreateLL, DBFCreateLL).
inline ShapefileBytes writeShapefile(int type, const std::vector<WrittenShape>& shapes,
                                     std::vector<WrittenField> fields = {}) {
    if (fields.empty()) {
        fields.push_back({"ID", 'N', 10, 0, {}});
        for (std::size_t i = 0; i < shapes.size(); ++i) fields[0].values.push_back(std::to_string(i + 1));
    }
    ShapefileBytes out;
    MemoryShapefile::target() = &out;
    MemoryShapefile::complaint().clear();
    SAHooks hooks = MemoryShapefile::hooks();
    SHPHandle shp = SHPCreateLL("written.shp", type, &hooks);
    DBFHandle dbf = DBFCreateLL("written.dbf", "LDID/87", &hooks);
    if (shp == nullptr || dbf == nullptr) throw std::runtime_error("shapelib could not create the files");
    for (const WrittenField& f : fields)
        if (DBFAddNativeFieldType(dbf, f.name.c_str(), f.type, f.width, f.decimals) < 0)
            throw std::runtime_error("shapelib refused the field " + f.name);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        std::vector<double> x, y, z, m;
        std::vector<int> starts;
        for (const auto& part : shapes[i].parts) {
            starts.push_back(static_cast<int>(x.size()));
            for (const WrittenPoint& p : part) {
                x.push_back(p.x);
                y.push_back(p.y);
                z.push_back(p.z);
                m.push_back(p.m);
            }
        }
        // Points and multipoints are written without parts; a shape of no
        // part is a null shape.
        const bool parted = type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_ARCM || type == SHPT_POLYGON ||
                            type == SHPT_POLYGONZ || type == SHPT_POLYGONM || type == SHPT_MULTIPATCH;
        SHPObject* object =
            starts.empty() ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                           : SHPCreateObject(type, -1, parted ? static_cast<int>(starts.size()) : 0,
                                             parted ? starts.data() : nullptr, nullptr, static_cast<int>(x.size()),
                                             x.data(), y.data(), z.data(), m.data());
        const int written = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        if (written < 0) throw std::runtime_error("shapelib could not write shape " + std::to_string(i));
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::string text = i < fields[f].values.size() ? fields[f].values[i] : std::string();
            if (!DBFWriteAttributeDirectly(dbf, static_cast<int>(i), static_cast<int>(f), const_cast<char*>(text.c_str())))
                throw std::runtime_error("shapelib could not write field " + fields[f].name);
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    MemoryShapefile::target() = nullptr;
    if (!MemoryShapefile::complaint().empty()) throw std::runtime_error("shapelib: " + MemoryShapefile::complaint());
    return out;
}

}  // namespace velstra2::test
