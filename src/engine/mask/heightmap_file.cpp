/*
 * Picks a heightmap reader from the first bytes of a source, then checks the size that reader
 * reports before handing it out. Opening by path wraps the same steps in an object that owns both
 * the file and the reader over it. Refusals on that path, whether from opening, reading rows or
 * finishing, are caught and thrown again with the file's name, while the source overload leaves
 * them unnamed.
 */
#include "engine/mask/heightmap_file.h"

#include <cstring>
#include <utility>

#include "engine/mask/ascii_grid.h"
#include "engine/mask/bmp_reader.h"
#include "engine/mask/png_heights.h"
#include "engine/mask/png_reader.h"
#include "engine/mask/tiff_heights.h"

namespace velstra2 {

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw HeightmapError(reason); }

const char* const kFormsRead = "heightmaps are read from greyscale PNG (8 or 16 bits), TIFF and ESRI ASCII grid files";

bool isTiffHeader(const std::uint8_t* b, std::size_t n) {
    if (n < 4) return false;
    // TIFF's 42 or BigTIFF's 43, little- or big-endian.
    return (std::memcmp(b, "II", 2) == 0 && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
           (std::memcmp(b, "MM", 2) == 0 && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

std::unique_ptr<HeightRowReader> openForm(RandomAccessSource& source, const std::optional<HeightRange>& range) {
    // Enough for the longest key behind a byte order mark and some white space.
    std::uint8_t head[256];
    std::size_t got = 0;
    // A source may return fewer bytes than asked, so reading goes on until the buffer is full or a
    // read gives 0. A 10-byte file leaves got at 10, and got is what the tests below are given,
    // since the rest of head is uninitialised.
    while (got < sizeof head) {
        const std::size_t n = source.readAt(got, head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
    }
    if (got == 0) {
        const std::string why = source.error();
        refuse(why.empty() ? "the file is empty, neither a PNG, a TIFF nor an ESRI ASCII grid" : why);
    }
    if (isPngSignature(head, got)) {
        if (!range)
            refuse("a PNG heightmap holds no heights in metres: give the heights of its lowest and highest value");
        return openPngHeights(source, *range);
    }
    if (isTiffHeader(head, got)) return openTiffHeights(source);
    const std::string kind = got >= 2 && head[0] == 'B' && head[1] == 'M' ? "a BMP image" : otherImageKind(head, got);
    if (!kind.empty()) refuse("the file is " + kind + ", not a heightmap: " + kFormsRead);
    if (startsAsAsciiGrid(head, got)) return openAsciiGrid(source);
    refuse("the file is neither a PNG, a TIFF nor an ESRI ASCII grid (it starts with neither the PNG signature, a "
           "TIFF header nor an ASCII grid's header key)");
}

// Runs f, turning a refusal into one that names the file.
template <class F>
decltype(auto) naming(const std::string& path, F&& f) {
    // The result of f is handed back as it is, or nothing for the void calls. Exceptions of other
    // types, such as std::bad_alloc, pass through unnamed.
    try {
        return f();
    } catch (const HeightmapError& e) {
        throw HeightmapError(fileRefusal("heightmap", path, e.what()));
    } catch (const FileOpenError& e) {
        throw HeightmapError(fileRefusal("heightmap", path, e.what()));
    }
}

// A file's reader with the file it reads, its refusals naming the file.
class FileHeights final : public HeightRowReader {
public:
    // The members are declared in the order they depend on each other: the path is moved in first,
    // so the lambdas use path_, and rows_ is built over *file_. Destruction runs in reverse, so
    // the reader goes before its source.
    FileHeights(std::string path, const std::optional<HeightRange>& range)
        : path_(std::move(path)),
          file_(naming(path_, [&] { return openFileSource(path_, "a heightmap file"); })),
          rows_(naming(path_, [&] { return openHeightmapRows(*file_, range); })) {}
    const HeightmapInfo& info() const override { return rows_->info(); }
    void readRow(double* heights) override {
        naming(path_, [&] { rows_->readRow(heights); });
    }
    void finish() override {
        naming(path_, [&] { rows_->finish(); });
    }

private:
    std::string path_;
    std::unique_ptr<RandomAccessSource> file_;
    std::unique_ptr<HeightRowReader> rows_;
};

}  // namespace

std::unique_ptr<HeightRowReader> openHeightmapRows(RandomAccessSource& source, const std::optional<HeightRange>& range) {
    std::unique_ptr<HeightRowReader> rows = openForm(source, range);
    // Checked here once for all forms, before a caller can ask for a row.
    checkHeightmapSize(rows->width(), rows->height());
    return rows;
}

std::unique_ptr<HeightRowReader> openHeightmapRows(const std::string& path, const std::optional<HeightRange>& range) {
    return std::make_unique<FileHeights>(path, range);
}

}  // namespace velstra2
