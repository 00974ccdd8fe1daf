/*
 * Opens a heightmap TIFF through libtiff and hands out its rows as doubles, top row first. The
 * constructor of the row reader does all the checking: it opens the file through a client that
 * wraps the byte source, refuses unsupported forms, reads the georeference and no-data tags, and
 * fixes the size of one decode block. Each later row request decodes a new strip or row of tiles
 * when the row lies outside the block held, then converts that row's samples. The client remembers
 * the first error and any short read, so it is cleared before a libtiff call whose failure will be
 * reported. Problems leave as HeightmapError.
 */
#include "engine/mask/tiff_heights.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace velstra2 {

namespace {

// Being noreturn lets value-returning functions such as sampleOf end in a refusal without a return
// statement after it.
[[noreturn]] void refuse(const std::string& reason) { throw HeightmapError(reason); }

// The tags of GDAL and GeoTIFF read here, registered with every TIFF libtiff
// opens in this process (they are unknown to libtiff itself).
constexpr ttag_t kModelPixelScaleTag = 33550;
constexpr ttag_t kModelTiepointTag = 33922;
constexpr ttag_t kGeoKeyDirectoryTag = 34735;
constexpr ttag_t kGdalNodataTag = 42113;

// The names are writable arrays because TIFFFieldInfo takes a plain char pointer, to which a
// string literal does not convert in C++.
char kPixelScaleName[] = "ModelPixelScaleTag";
char kTiepointName[] = "ModelTiepointTag";
char kGeoKeysName[] = "GeoKeyDirectoryTag";
char kNodataName[] = "GDAL_NODATA";
// The last number before each name is libtiff's pass-count flag and fixes how the tag must be
// fetched. With 1, TIFFGetField takes a count pointer and then a data pointer, and TIFF_VARIABLE
// makes that count 16 bits wide; with 0, as for the no-data text, it takes the data pointer alone.
// The fetches in doublesOf, geoKeysOf and nodataOf have to match, since the arguments are variadic
// and no type is checked.
const TIFFFieldInfo kFields[] = {
    {kModelPixelScaleTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, kPixelScaleName},
    {kModelTiepointTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, kTiepointName},
    {kGeoKeyDirectoryTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, kGeoKeysName},
    {kGdalNodataTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, kNodataName},
};

// Set once in registerFields and called from addFields, so that another user of libtiff in the
// process keeps its own tags.
TIFFExtendProc previousExtender = nullptr;

// Runs inside libtiff while a TIFF is being opened, before its directory is read, so the fields
// are known by the time the tags are met.
void addFields(TIFF* tif) {
    TIFFMergeFieldInfo(tif, kFields, sizeof kFields / sizeof kFields[0]);
    if (previousExtender != nullptr) previousExtender(tif);
}

// libtiff calls its tag extender for each TIFF it opens: ours is put in
// once, before the first TIFF is opened here, keeping whichever was there.
void registerFields() {
    // A second registration would get addFields back as the previous extender, and addFields would
    // then call itself without end. The once flag prevents that, also when several threads open
    // their first TIFF together.
    static std::once_flag once;
    std::call_once(once, [] { previousExtender = TIFFSetTagExtender(addFields); });
}

// The source as libtiff's client: reads from any offset, no writing, no
// mapping; libtiff's first error message kept, its warnings dropped.
class Client {
public:
    // Keeps a reference, so the source has to outlive the client and the reader that holds it.
    explicit Client(RandomAccessSource& source) : source_(source) {}

    static tmsize_t read(thandle_t h, void* to, tmsize_t n) { return of(h).take(static_cast<std::uint8_t*>(to), n); }
    static tmsize_t write(thandle_t, void*, tmsize_t) { return 0; }
    // Moves the read position without touching the source or checking the place against its size.
    // For example, from place 100 a step of -8 arrives as 2^64 - 8, and the sum wraps to 92. An
    // unknown whence leaves the position alone and returns all ones, the error value.
    static toff_t seek(thandle_t h, toff_t offset, int whence) {
        Client& c = of(h);
        // Offsets wrap as libtiff's unsigned arithmetic does: a step back
        // from the current place is a large offset added.
        if (whence == SEEK_SET) c.at_ = offset;
        else if (whence == SEEK_CUR) c.at_ += offset;
        else if (whence == SEEK_END) c.at_ = c.source_.size() + offset;
        else return static_cast<toff_t>(-1);
        return c.at_;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return of(h).source_.size(); }
    // Returning 0 says that no mapping was made, which leaves libtiff with the read callback for
    // all its data.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    // The first message is kept because later ones tend to be consequences of it. Text beyond 511
    // characters is cut off by vsnprintf. Returning 1 tells libtiff that the error is dealt with,
    // so its process-wide handler does not print it as well.
    static int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
        Client& c = *static_cast<Client*>(user);
        if (c.message_.empty()) {
            std::array<char, 512> text{};
            std::vsnprintf(text.data(), text.size(), format, args);
            c.message_ = text.data();
        }
        return 1;
    }
    static int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    // Forgets what went wrong before the next call whose failure is told.
    void clear() {
        // Both marks have to go together: a short read left over from an earlier call would
        // otherwise be taken by failure() as the cause of a later, unrelated one.
        message_.clear();
        ended_ = false;
    }
    // Why a call of libtiff failed: the source's own error or its end when a
    // read stopped short (`ends` says where), else libtiff's message behind
    // `what`.
    std::string failure(const std::string& what, const std::string& ends) const {
        // The short read is looked at first, because libtiff also reports one in its own words,
        // and the source's error or the place where the file ended says more about the cause.
        if (ended_) return source_.error().empty() ? "the file ends " + ends : source_.error();
        if (message_.empty()) return what;
        return what + " (libtiff: " + message_ + ")";
    }

private:
    static Client& of(thandle_t h) { return *static_cast<Client*>(h); }

    // Fills the buffer from the current position, asking again when the source gives fewer bytes
    // than wanted; a return of 0 from readAt means its end or an error. The position moves on by
    // what was really read, and a shortfall is both returned to libtiff and noted in ended_ for
    // failure().
    tmsize_t take(std::uint8_t* to, tmsize_t n) {
        if (n <= 0) return 0;
        const auto wanted = static_cast<std::size_t>(n);
        std::size_t done = 0;
        while (done < wanted) {
            const std::size_t got = source_.readAt(at_ + done, to + done, wanted - done);
            if (got == 0) break;
            done += got;
        }
        if (done < wanted) ended_ = true;
        at_ += done;
        return static_cast<tmsize_t>(done);
    }

    // The position is the client's own, since readAt takes an explicit offset each time.
    RandomAccessSource& source_;
    std::uint64_t at_ = 0;
    bool ended_ = false;
    std::string message_;
};

// Closing calls back into the client through Client::close, so the client must still exist when
// this runs.
struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The forms of sample read.
enum class Sample { Float32, Int16, UInt16 };

std::string sampleKind(std::uint16_t format) {
    switch (format) {
        case SAMPLEFORMAT_UINT: return "unsigned integer";
        case SAMPLEFORMAT_INT: return "signed integer";
        case SAMPLEFORMAT_IEEEFP: return "float";
        case SAMPLEFORMAT_VOID: return "untyped";
        case SAMPLEFORMAT_COMPLEXINT: return "complex integer";
        case SAMPLEFORMAT_COMPLEXIEEEFP: return "complex float";
    }
    return "SampleFormat " + std::to_string(format);
}

// The pair of format and width decides. A 32-bit integer or a 64-bit float is refused, although
// each has a format that is accepted at another width.
Sample sampleOf(std::uint16_t format, std::uint16_t bits) {
    if (format == SAMPLEFORMAT_IEEEFP && bits == 32) return Sample::Float32;
    if (format == SAMPLEFORMAT_INT && bits == 16) return Sample::Int16;
    if (format == SAMPLEFORMAT_UINT && bits == 16) return Sample::UInt16;
    refuse(std::to_string(bits) + "-bit " + sampleKind(format) +
           " samples are not read; save it as 32-bit float or 16-bit integers");
}

const char* sampleName(Sample s) {
    switch (s) {
        case Sample::Float32: return "32-bit float";
        case Sample::Int16: return "16-bit signed";
        case Sample::UInt16: return "16-bit unsigned";
    }
    return "";
}

// The names of the compressions that are not read.
const char* compressionName(std::uint16_t c) {
    switch (c) {
        case COMPRESSION_CCITTRLE: return "CCITT modified Huffman RLE";
        case COMPRESSION_CCITTFAX3: return "CCITT Group 3 fax";
        case COMPRESSION_CCITTFAX4: return "CCITT Group 4 fax";
        case COMPRESSION_OJPEG: return "old-style JPEG";
        case COMPRESSION_JPEG: return "JPEG";
        case COMPRESSION_T85: return "JBIG (T.85)";
        case COMPRESSION_T43: return "JBIG2 (T.43)";
        case COMPRESSION_NEXT: return "NeXT RLE";
        case COMPRESSION_CCITTRLEW: return "CCITT RLE";
        case COMPRESSION_THUNDERSCAN: return "ThunderScan RLE";
        case COMPRESSION_IT8CTPAD: case COMPRESSION_IT8LW: case COMPRESSION_IT8MP: case COMPRESSION_IT8BL:
            return "IT8";
        case COMPRESSION_PIXARFILM: return "Pixar film";
        case COMPRESSION_PIXARLOG: return "PixarLog";
        case COMPRESSION_DCS: return "Kodak DCS";
        case COMPRESSION_JBIG: return "JBIG";
        case COMPRESSION_SGILOG: case COMPRESSION_SGILOG24: return "SGI LogLuv";
        case COMPRESSION_JP2000: return "JPEG 2000";
        case COMPRESSION_LERC: return "LERC";
        case 34892: return "lossy JPEG";
        case COMPRESSION_LZMA: return "LZMA";
        case COMPRESSION_ZSTD: return "ZSTD";
        case COMPRESSION_WEBP: return "WebP";
        case COMPRESSION_JXL: return "JPEG XL";
    }
    // Null means that the code has no name here; checkForm then gives its number instead.
    return nullptr;
}

const char* orientationName(std::uint16_t o) {
    switch (o) {
        case ORIENTATION_TOPRIGHT: return "rows top first, right to left";
        case ORIENTATION_BOTRIGHT: return "rows bottom first, right to left";
        case ORIENTATION_BOTLEFT: return "rows bottom first, left to right";
        case ORIENTATION_LEFTTOP: case ORIENTATION_RIGHTTOP: case ORIENTATION_RIGHTBOT: case ORIENTATION_LEFTBOT:
            return "rows and columns swapped";
    }
    return "not one of TIFF's";
}

// The shortest text that reads back as v.
std::string number(double v) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so to_chars cannot run out of room and its error code is not looked at.
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
    return std::string(text.data(), end);
}

// The value GDAL's no-data tag holds: a decimal number, "nan" or "inf"
// (either sign, any letter case), with spaces around it.
std::optional<double> nodataOf(TIFF* tif) {
    // The text belongs to libtiff and is copied before it is trimmed. A missing or blank tag means
    // no no-data value, while a text that is not wholly a number is refused: " -9999 " gives
    // -9999, but "-9999 m" stops the parse before the end and is an error.
    const char* text = nullptr;
    if (TIFFGetField(tif, kGdalNodataTag, &text) != 1 || text == nullptr) return std::nullopt;
    std::string s(text);
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    const char* from = s.data();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
    if (*from == '+') ++from;
    double v = 0;
    const auto [end, ec] = std::from_chars(from, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        refuse("the TIFF's no-data value (GDAL_NODATA) is \"" + s + "\", which is not a number");
    return v;
}

// The doubles of a GeoTIFF tag, or none when the file has none.
std::vector<double> doublesOf(TIFF* tif, ttag_t tag) {
    // The count must be exactly 16 bits wide, as libtiff writes it through a pointer whose type it
    // cannot see. The values are copied out because the array they come from is libtiff's.
    std::uint16_t count = 0;
    const double* values = nullptr;
    if (TIFFGetField(tif, tag, &count, &values) != 1 || values == nullptr) return {};
    return std::vector<double>(values, values + count);
}

// The GeoKeys read here, from the key directory: a header of four shorts
// (version, revision, minor revision, number of keys), then four a key (its
// id, where its value lies: 0 for the short itself, its count, the value).
struct GeoKeys {
    // An empty field means that the file does not give the key, which readGeoreference treats
    // differently from any given value.
    std::optional<std::uint16_t> modelType, rasterType, linearUnits;
};

GeoKeys geoKeysOf(TIFF* tif) {
    GeoKeys keys;
    std::uint16_t count = 0;
    const std::uint16_t* k = nullptr;
    if (TIFFGetField(tif, kGeoKeyDirectoryTag, &count, &k) != 1 || k == nullptr) return keys;
    // The first test guards the second, which reads the fourth short. The sum is done in 32 bits
    // so that a claim of 65535 keys gives 262144 rather than wrapping. A directory of 3 keys, for
    // instance, needs 4 + 4 * 3 = 16 shorts; more than needed is accepted.
    if (count < 4 || count < 4 + 4 * std::uint32_t{k[3]})
        refuse("the GeoTIFF key directory is damaged: it holds " + std::to_string(count) +
               " numbers, too few for its header and the " + std::to_string(count < 4 ? 0 : k[3]) +
               " keys it says it has");
    // Key i starts at short 4 + 4 * i, which the check above keeps inside the array. Unknown keys
    // are passed over, and when a key comes twice the later one counts.
    for (std::uint32_t i = 0; i < k[3]; ++i) {
        const std::uint16_t* key = k + 4 + 4 * i;
        // The keys read here are single shorts held in the directory itself.
        if (key[1] != 0 || key[2] != 1) continue;
        switch (key[0]) {
            case 1024: keys.modelType = key[3]; break;
            case 1025: keys.rasterType = key[3]; break;
            case 3076: keys.linearUnits = key[3]; break;
        }
    }
    return keys;
}

// GeoTIFF's linear units other than the metre, by their codes.
const char* linearUnitName(std::uint16_t code) {
    switch (code) {
        case 9002: return "the foot";
        case 9003: return "the US survey foot";
        case 9004: return "the modified American foot";
        case 9005: return "Clarke's foot";
        case 9006: return "the Indian foot";
        case 9007: return "the link";
        case 9008: return "Benoit's link";
        case 9009: return "Sears' link";
        case 9010: return "Benoit's chain";
        case 9011: return "Sears' chain";
        case 9012: return "Sears' yard";
        case 9013: return "the Indian yard";
        case 9014: return "the fathom";
        case 9015: return "the international nautical mile";
    }
    return nullptr;
}

// What the GDAL and GeoTIFF tags say: no-data, spacing, where the
// bottom-left sample's centre lies, units that are not metres.
void readGeoreference(TIFF* tif, HeightmapInfo& info) {
    // Needs info.height, so it runs after checkForm. The pixel scale and the tie point are
    // optional: without a scale neither spacing nor position is set, and without a tie point the
    // spacing stands alone. Values that are present but unusable are refused.
    info.nodata = nodataOf(tif);
    const GeoKeys keys = geoKeysOf(tif);
    // Degrees take precedence over any linear unit the file also gives. Neither is refused here;
    // the text is recorded for the caller to act on.
    if (keys.modelType == 2) {
        info.notMetres = "the GeoTIFF's coordinates are geographic, in degrees";
    } else if (keys.linearUnits && *keys.linearUnits != 9001) {
        const char* unit = linearUnitName(*keys.linearUnits);
        info.notMetres = unit != nullptr ? std::string("the GeoTIFF's linear unit is ") + unit
                                         : "the GeoTIFF's linear unit is GeoTIFF's unit " +
                                               std::to_string(*keys.linearUnits) + ", not the metre";
    }
    // A file that gives no raster type is read as PixelIsArea.
    const std::uint16_t rasterType = keys.rasterType.value_or(1);
    if (rasterType != 1 && rasterType != 2)
        refuse("the GeoTIFF gives raster type " + std::to_string(rasterType) +
               ", which is neither PixelIsArea (1) nor PixelIsPoint (2)");

    const std::vector<double> scale = doublesOf(tif, kModelPixelScaleTag);
    if (scale.empty()) return;
    if (scale.size() < 2) refuse("the GeoTIFF pixel scale holds " + std::to_string(scale.size()) + " number, not 3");
    // The finiteness tests are needed beside the sign tests, because infinity is above 0 and would
    // otherwise pass.
    if (!(std::isfinite(scale[0]) && std::isfinite(scale[1]) && scale[0] > 0 && scale[1] > 0))
        refuse("the GeoTIFF pixel scale is " + number(scale[0]) + " by " + number(scale[1]) +
               ", not two distances above 0");
    info.spacing = std::array<double, 2>{scale[0], scale[1]};

    const std::vector<double> tie = doublesOf(tif, kModelTiepointTag);
    if (tie.empty()) return;
    if (tie.size() < 6)
        refuse("the GeoTIFF tie point holds " + std::to_string(tie.size()) + " numbers, not 6");
    // Raster point (I, J) lies at model point (X, Y); x grows along the
    // columns by the x scale, y falls down the rows by the y scale. A
    // sample's centre is raster point (c + 0.5, r + 0.5) where samples are
    // areas, (c, r) where they are points.
    const double I = tie[0], J = tie[1], X = tie[3], Y = tie[4];
    // With 100 rows, a scale of 2 by 2 and raster point (0, 0) at (1000, 5000), areas give half =
    // 0.5 and bottom = 99.5, so the centre is (1001, 4801). Read as points, the same tags give
    // half = 0 and bottom = 99, and so (1000, 4802).
    const double half = rasterType == 1 ? 0.5 : 0.0;
    const double bottom = static_cast<double>(info.height - 1) + half;
    const std::array<double, 2> centre = {X + (half - I) * scale[0], Y - (bottom - J) * scale[1]};
    if (!std::isfinite(centre[0]) || !std::isfinite(centre[1]))
        refuse("the GeoTIFF tie point (" + number(I) + ", " + number(J) + ") at (" + number(X) + ", " + number(Y) +
               ") does not place the samples at finite coordinates");
    info.lowerLeftCentre = centre;
}

// One TIFF's rows, decoded a strip or a row of tiles at a time into a block
// that is reused.
class TiffRows final : public HeightRowReader {
public:
    // Opens and checks the whole form of the file before any sample is decoded. libtiff keeps the
    // address of client_, so the reader must stay where it was built. If a check throws, the
    // members already made are destroyed, which closes the TIFF.
    explicit TiffRows(RandomAccessSource& source) : client_(source) {
        registerFields();
        // The options are needed just for the open call: libtiff copies the handlers and the limit
        // into the TIFF it returns, so they may be freed at the end of the constructor.
        std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
        if (!options) refuse("there is not enough memory to read the TIFF");
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &Client::onError, &client_);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &Client::onWarning, &client_);
        // No single block of libtiff's own (the strip and tile tables, a
        // strip's compressed bytes) larger than this.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(4 * kMostTiffBlockBytes));
        // "m": read, never map the file.
        tif_.reset(TIFFClientOpenExt("", "rm", &client_, &Client::read, &Client::write, &Client::seek,
                                     &Client::close, &Client::size, &Client::map, &Client::unmap, options.get()));
        if (!tif_)
            refuse(client_.failure("the TIFF header or its first directory is damaged",
                                   "inside its TIFF header or first directory"));
        TIFF* tif = tif_.get();
        info_.format = TIFFIsBigTIFF(tif) ? "BigTIFF" : "TIFF";
        // The order matters: checkForm sets the height that readGeoreference computes with and the
        // sample type that prepareNodata needs, and readGeoreference supplies the no-data value
        // that prepareNodata turns into a sample.
        checkForm(tif);
        readGeoreference(tif, info_);
        prepareNodata();
    }

    const HeightmapInfo& info() const override { return info_; }

    // Writes info().width doubles for the next row and moves on, for up to info().height calls.
    // With blocks of 128 rows, row 300 belongs to the block starting at 300 / 128 * 128 = 256 and
    // is row 44 within it. The row counter advances last, so a call that throws leaves it where it
    // was.
    void readRow(double* heights) override {
        const std::int64_t r = next_;
        const std::int64_t firstRow = r / blockRows_ * blockRows_;
        // The empty test covers the first call, when blockFirst_ already equals row 0's block
        // although nothing is decoded, and a call after a failed decode, which empties the block.
        if (block_.empty() || blockFirst_ != firstRow) decodeBlock(firstRow);
        const std::int64_t inBlock = r - firstRow;
        if (!tiled_) {
            convert(block_.data() + static_cast<std::size_t>(inBlock * info_.width * sampleBytes()), heights, 0,
                    info_.width, r);
        } else {
            // Each tile's part of the row, tile after tile across.
            for (std::int64_t x = 0; x < info_.width; x += tileWidth_) {
                // Tiles lie whole, one after another, in the block, so a row is in pieces
                // tileBytes_ apart. For a width of 600 and tiles of 256, the pieces start at
                // columns 0, 256 and 512, and the last takes 600 - 512 = 88 samples, leaving out
                // the tile's padding.
                const std::size_t tile = static_cast<std::size_t>(x / tileWidth_);
                const std::uint8_t* from = block_.data() + tile * tileBytes_ +
                                           static_cast<std::size_t>(inBlock * tileWidth_ * sampleBytes());
                convert(from, heights + x, x, std::min(tileWidth_, info_.width - x), r);
            }
        }
        ++next_;
    }

private:
    std::int64_t sampleBytes() const { return sample_ == Sample::Float32 ? 4 : 2; }

    // Refuses what is not read, naming it, before anything is decoded.
    void checkForm(TIFF* tif) {
        // A missing size tag leaves its variable at 0, which the test below refuses.
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        info_.width = width;
        info_.height = height;
        const std::string size = std::to_string(width) + " x " + std::to_string(height) + " samples";
        if (width == 0 || height == 0) refuse("the TIFF gives a size of " + size);
        if (info_.width > kMaxHeightmapSide || info_.height > kMaxHeightmapSide)
            refuse("the heightmap is " + size + ", more than " + std::to_string(kMaxHeightmapSide) + " a side");

        std::uint16_t bands = 1, bits = 1, format = SAMPLEFORMAT_UINT, extraCount = 0;
        const std::uint16_t* extras = nullptr;
        // The defaulted calls fill in TIFF's own defaults for absent tags. A file without
        // BitsPerSample therefore counts as 1-bit and is refused by sampleOf.
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &bands);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
        // The list of extras is not used, but libtiff writes both the count and the pointer, so
        // both must be passed.
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras);
        if (bands != 1)
            refuse("the file is a TIFF of " + std::to_string(bands) + " bands; a heightmap has one");
        if (extraCount > 0) refuse("the TIFF's one band is an extra sample (such as alpha), not heights");
        sample_ = sampleOf(format, bits);
        info_.samples = sampleName(sample_);
        std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
        // Asked for without a default: a file that leaves the photometric tag out is still
        // accepted, and just a stated palette is refused.
        if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_PALETTE)
            refuse("the TIFF holds indices into a palette of colours, not heights");
        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
        if (orientation != ORIENTATION_TOPLEFT)
            refuse("the TIFF gives orientation " + std::to_string(orientation) + " (" + orientationName(orientation) +
                   "); only orientation 1, rows top first, left to right, is read");

        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // Among the compressions accepted here, these are the ones whose libtiff codecs know the
        // predictor tag, so it is asked for and checked just for them.
        const bool predicts = compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
                              compression == COMPRESSION_DEFLATE;
        if (!predicts && compression != COMPRESSION_NONE && compression != COMPRESSION_PACKBITS) {
            const char* name = compressionName(compression);
            refuse("the TIFF is compressed with " +
                   (name != nullptr ? std::string(name) : "compression method " + std::to_string(compression)) +
                   ", which is not read; save it uncompressed or with Deflate, LZW or PackBits");
        }
        if (predicts) {
            std::uint16_t predictor = PREDICTOR_NONE;
            TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
            if (predictor < PREDICTOR_NONE || predictor > PREDICTOR_FLOATINGPOINT)
                refuse("the TIFF gives predictor " + std::to_string(predictor) +
                       ", which is not one of TIFF's (1 none, 2 horizontal differencing, 3 floating point)");
            if (predictor == PREDICTOR_FLOATINGPOINT && sample_ != Sample::Float32)
                refuse(std::string("the TIFF's floating-point predictor (3) is for float samples, and its samples "
                                   "are ") + info_.samples + " integers");
        }
        layOutBlocks(tif);
    }

    // How the rows lie in strips or tiles, and the block one of them (or a
    // row of them) takes.
    void layOutBlocks(TIFF* tif) {
        // Sets blockRows_ and blockBytes_ for either layout, and tileWidth_ and tileBytes_ for
        // tiles. The size limit is applied here, before decodeBlock allocates anything.
        tiled_ = TIFFIsTiled(tif) != 0;
        std::uint64_t bytes = 0;
        if (!tiled_) {
            std::uint32_t rows = 0;
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
            // A file without RowsPerStrip gets libtiff's default of 2^32 - 1, meaning one strip
            // for the whole picture; the clamp turns that into the height. The lower bound keeps
            // the division in readRow from being by 0.
            blockRows_ = std::clamp<std::int64_t>(rows, 1, info_.height);
            client_.clear();
            bytes = TIFFStripSize64(tif);
            if (bytes == 0) refuse(client_.failure("the TIFF's strips have no size", "inside its directory"));
            if (bytes > kMostTiffBlockBytes)
                refuse("a strip of the TIFF holds " + std::to_string(bytes) + " bytes of samples, more than the " +
                       std::to_string(kMostTiffBlockBytes) + " (" + std::to_string(kMostTiffBlockBytes >> 20) +
                       " MiB) read at a time; save it with fewer rows to a strip, or in tiles");
        } else {
            std::uint32_t width = 0, length = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &length);
            if (width == 0 || length == 0)
                refuse("the TIFF gives tiles of " + std::to_string(width) + " x " + std::to_string(length) +
                       " samples");
            tileWidth_ = width;
            blockRows_ = length;
            client_.clear();
            // A tile size beyond the limit is cut to the limit plus 1 before it is narrowed and
            // multiplied. It is still too large for the test below, but the product cannot
            // overflow 64 bits and pass as a small number.
            tileBytes_ = static_cast<std::size_t>(std::min<std::uint64_t>(TIFFTileSize64(tif), kMostTiffBlockBytes + 1));
            if (tileBytes_ == 0) refuse(client_.failure("the TIFF's tiles have no size", "inside its directory"));
            // Rounds up, so a partly filled last tile counts whole: 600 columns in tiles of 256
            // give (600 + 255) / 256 = 3 tiles. With 256 rows of 4-byte samples that makes 3 *
            // 262144 = 786432 bytes.
            const std::uint64_t across = (static_cast<std::uint64_t>(info_.width) + width - 1) / width;
            bytes = across * tileBytes_;
            if (bytes > kMostTiffBlockBytes)
                refuse("a row of the TIFF's tiles holds " + std::to_string(bytes) +
                       " bytes of samples, more than the " + std::to_string(kMostTiffBlockBytes) + " (" +
                       std::to_string(kMostTiffBlockBytes >> 20) +
                       " MiB) read at a time; save it in smaller tiles, or in strips");
        }
        blockBytes_ = static_cast<std::size_t>(bytes);
    }

    // Which sample value stands for no data, in the samples' own type: a
    // float32 sample is compared with the value rounded to float, as GDAL
    // compares them; an integer sample only with a whole value in its range.
    void prepareNodata() {
        // Without a no-data tag both marks stay unset and no sample matches.
        if (!info_.nodata) return;
        const double v = *info_.nodata;
        // NaN needs its own flag because it equals nothing, itself included. The range test comes
        // before the cast, as converting a double outside float's range is undefined. A tag of 0.1
        // becomes 0.10000000149011612, the double that a float sample of 0.1 turns into in
        // convert.
        if (sample_ == Sample::Float32) {
            nodataIsNan_ = std::isnan(v);
            if (!nodataIsNan_ && std::fabs(v) <= std::numeric_limits<float>::max())
                nodataSample_ = static_cast<double>(static_cast<float>(v));
            else if (std::isinf(v))
                nodataSample_ = v;
            return;
        }
        const double low = sample_ == Sample::Int16 ? -32768.0 : 0.0;
        const double high = sample_ == Sample::Int16 ? 32767.0 : 65535.0;
        // A value such as -9999 for unsigned samples, or 0.5 for any integers, cannot occur in the
        // data and leaves nodataSample_ empty. NaN fails the comparisons and ends the same way.
        if (v >= low && v <= high && v == std::floor(v)) nodataSample_ = v;
    }

    // Decodes the strip, or the row of tiles, that starts at row `first`.
    void decodeBlock(std::int64_t first) {
        // Allocates on the first call and after that reuses the storage, since clear() on a
        // failure keeps the capacity.
        block_.resize(blockBytes_);
        TIFF* tif = tif_.get();
        const std::string ends = "before its samples do (" + std::to_string(next_) + " of " +
                                 std::to_string(info_.height) + " rows were read)";
        const auto y = static_cast<std::uint32_t>(first);
        if (!tiled_) {
            const std::uint32_t strip = TIFFComputeStrip(tif, y, 0);
            // The last strip may be short: with 1000 rows in strips of 128, the one starting at
            // row 896 has 104. Just those rows are asked for and required, and the rest of the
            // block is not read by readRow.
            const std::int64_t rows = std::min(blockRows_, info_.height - first);
            const auto wanted = static_cast<tmsize_t>(rows * info_.width * sampleBytes());
            client_.clear();
            const tmsize_t got = TIFFReadEncodedStrip(tif, strip, block_.data(), wanted);
            // Covers libtiff's error value of -1 as well as a short result. The block is emptied
            // before throwing so that half-decoded samples cannot pass for a valid block on a
            // later call.
            if (got != wanted) {
                block_.clear();
                refuse(client_.failure("strip " + std::to_string(strip) + " of the TIFF is damaged", ends));
            }
        } else {
            for (std::int64_t x = 0; x < info_.width; x += tileWidth_) {
                const std::uint32_t tile = TIFFComputeTile(tif, static_cast<std::uint32_t>(x), y, 0, 0);
                std::uint8_t* to = block_.data() + static_cast<std::size_t>(x / tileWidth_) * tileBytes_;
                client_.clear();
                // TIFF stores edge tiles at full size with padding, so the full tile size is
                // required even where the picture covers part of the tile.
                const tmsize_t got = TIFFReadEncodedTile(tif, tile, to, static_cast<tmsize_t>(tileBytes_));
                if (got != static_cast<tmsize_t>(tileBytes_)) {
                    block_.clear();
                    refuse(client_.failure("tile " + std::to_string(tile) + " of the TIFF is damaged", ends));
                }
            }
        }
        // Set after everything is decoded, so that it names a block that is complete.
        blockFirst_ = first;
    }

    // `count` samples of row `row` from column `column` on, to heights.
    void convert(const std::uint8_t* from, double* to, std::int64_t column, std::int64_t count, std::int64_t row) {
        for (std::int64_t i = 0; i < count; ++i) {
            double v = 0;
            if (sample_ == Sample::Float32) {
                float f = 0;
                // The block is an array of bytes, and copying the bytes out avoids reading them
                // through a pointer of another type. They are already in this machine's byte
                // order, as libtiff swaps them while decoding.
                std::memcpy(&f, from + 4 * i, 4);
                v = f;
            } else if (sample_ == Sample::Int16) {
                std::int16_t s = 0;
                std::memcpy(&s, from + 2 * i, 2);
                v = s;
            } else {
                std::uint16_t s = 0;
                std::memcpy(&s, from + 2 * i, 2);
                v = s;
            }
            // The no-data test comes before the finiteness test, so that a file whose no-data
            // value is NaN or infinity is not refused for it. Comparing with an empty
            // nodataSample_ is false for every v.
            if (std::isnan(v) ? nodataIsNan_ : nodataSample_ == v) {
                to[i] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            if (!std::isfinite(v))
                refuse("a height at column " + std::to_string(column + i) + " of row " + std::to_string(row) +
                       " is not a finite number");
            to[i] = v;
        }
    }

    // Declared before tif_ and therefore destroyed after it: TIFFClose still calls back into the
    // client.
    Client client_;
    std::unique_ptr<TIFF, TiffClose> tif_;
    HeightmapInfo info_;
    Sample sample_ = Sample::Float32;
    bool tiled_ = false;
    std::int64_t tileWidth_ = 0;
    std::size_t tileBytes_ = 0;
    // Rows of a strip or of a row of tiles, and the bytes of its block.
    std::int64_t blockRows_ = 1;
    std::size_t blockBytes_ = 0;
    std::vector<std::uint8_t> block_;
    std::int64_t blockFirst_ = 0;
    // The next row to hand out, and so also the number of rows already read that decodeBlock gives
    // in its messages.
    std::int64_t next_ = 0;
    bool nodataIsNan_ = false;
    std::optional<double> nodataSample_;
};

}  // namespace

// The checks run in the constructor, so an unsupported or damaged file throws here and no reader
// is returned.
std::unique_ptr<HeightRowReader> openTiffHeights(RandomAccessSource& source) {
    return std::make_unique<TiffRows>(source);
}

}  // namespace velstra2
