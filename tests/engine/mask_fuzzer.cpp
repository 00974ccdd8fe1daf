// libFuzzer target: a mask file's bytes (BMP or PNG) through decoding, counting, placing and
// formatting, and read a row at a time beside the whole decode. The first two bytes choose the landmass and the density (both
// kept small so every run is quick); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/bmp_reader.h"
#include "engine/mask/mask_file.h"
#include "engine/mask/png_reader.h"
#include "engine/place/placing.h"
#include "engine/platform.h"
#include "engine/write/line_pass.h"
#include "engine/write/list_job.h"
#include "engine/write/picture.h"

using namespace velstra2;

namespace {

// Beyond these the run would be slow rather than wrong.
constexpr std::int64_t kMaxPixels = 1 << 18;
constexpr std::int64_t kMaxObjects = 20000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Checks every line's frame: the quoted type, four fields and CR LF.
class CheckingSink final : public LineSink {
public:
    bool put(std::string_view line) override {
        if (line.substr(0, 4) != "\"t\";" || line.size() < 14 || line.substr(line.size() - 3) != ";\r\n")
            fail("line frame");
        int fields = 0;
        for (char c : line) fields += c == ';';
        if (fields != 5) fail("field count");
        ++lines;
        return true;
    }
    std::int64_t lines = 0;
};

// The number of pixels the header claims, as the BMP or PNG header holds
// the width and height.
std::uint64_t claimedPixels(const std::uint8_t* b, std::size_t n) {
    if (isPngSignature(b, n)) {
        if (n < 24) return 0;
        auto be = [&](std::size_t at) {
            return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
        };
        return static_cast<std::uint64_t>(be(16)) * be(20);
    }
    if (n < 26) return 0;
    auto le = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
        return v;
    };
    const std::uint32_t headerSize = le(14, 4);
    std::int64_t w = 0, h = 0;
    if (headerSize == 12) {
        w = le(18, 2);
        h = le(20, 2);
    } else {
        w = static_cast<std::int32_t>(le(18, 4));
        h = static_cast<std::int32_t>(le(22, 4));
    }
    w = w < 0 ? -w : w;
    h = h < 0 ? -h : h;
    return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
}

// The reason a reader gave, or "" when f ran through.
template <class F>
std::string refusalOf(F&& f) {
    try {
        f();
    } catch (const BmpError& e) {
        return e.what();
    } catch (const PngError& e) {
        return e.what();
    }
    return "";
}

// The same bytes read a row at a time must give decodeMask's rows, or the
// same refusal: at the latest when the last row is read and finish() has
// run. A picture larger than the machine's memory, which decodeMask
// refuses for that alone, is only opened: its header must be taken as
// decodeMask's checks before the memory took it.
void checkRows(const std::uint8_t* file, std::size_t size, const MaskRaster& mask, const std::string& refused,
               bool beyondMemory, std::uint64_t pixels) {
    MemoryBlock block(file, size);
    std::unique_ptr<MaskRowReader> rows;
    const std::string atOpen = refusalOf([&] { rows = openMaskRows(block); });
    if (!atOpen.empty() && atOpen.back() == '.') fail("row refusal text");
    const bool forMemory = refused.rfind("the picture is ", 0) == 0 && refused.find("memory") != std::string::npos;
    if (beyondMemory) {
        if (!forMemory && atOpen != refused) fail("rows refused otherwise than the whole picture, at open");
        if (atOpen.empty() && static_cast<std::uint64_t>(rows->width() * rows->height()) != pixels)
            fail("rows of another size than the header's");
        return;
    }
    if (forMemory) fail("a picture within memory refused for memory");
    std::string inRows = atOpen;
    std::int64_t y = 0;
    if (atOpen.empty()) {
        if (refused.empty() && (rows->width() != mask.width() || rows->height() != mask.height()))
            fail("rows of another size than the raster");
        const auto rowBytes = static_cast<std::size_t>(rows->width()) * kBytesPerPixel;
        std::vector<std::uint8_t> row(rowBytes);
        inRows = refusalOf([&] {
            for (; y < rows->height(); ++y) {
                std::memset(row.data(), 0xA5, rowBytes);
                rows->readRow(row.data());
                if (refused.empty() && std::memcmp(row.data(), mask.data() + rowBytes * y, rowBytes) != 0)
                    fail("a row differs from the raster's");
            }
            rows->finish();
        });
        if (!inRows.empty() && inRows.back() == '.') fail("row refusal text");
    }
    if (inRows != refused) {
        std::fprintf(stderr, "whole: \"%s\"\nrows (at row %lld): \"%s\"\n", refused.c_str(),
                     static_cast<long long>(y), inRows.c_str());
        fail(refused.empty() ? "rows refused what decodeMask reads"
                             : inRows.empty() ? "rows read what decodeMask refuses" : "rows refused for another reason");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int landmass = kMinLandmass + data[0] % 63;  // 2..64
    const int density = kMinDensity + data[1] % 10;    // 1..10
    const std::uint8_t* file = data + 2;
    const std::size_t fileSize = size - 2;
    // A large picture would only make the run slow, so it is skipped, unless
    // it is more than the machine's memory holds: the reader must refuse
    // those before it allocates anything.
    const std::uint64_t pixels = claimedPixels(file, fileSize);
    const bool beyondMemory = pixels > platform::physicalMemory() / 3;
    if (pixels > static_cast<std::uint64_t>(kMaxPixels) && !beyondMemory) return 0;

    MaskRaster mask;
    std::string refused;  // decodeMask's reason, or "" when it reads the file
    try {
        MemorySource source(file, fileSize);
        mask = decodeMask(source);
    } catch (const BmpError& e) {
        refused = e.what();
    } catch (const PngError& e) {
        refused = e.what();
    }
    if (!refused.empty() && refused.back() == '.') fail("refusal text");
    checkRows(file, fileSize, mask, refused, beyondMemory, pixels);
    if (!refused.empty()) return 0;
    if (beyondMemory) fail("a picture larger than memory was read");
    if (mask.width() <= 0 || mask.height() <= 0 || mask.data() == nullptr) fail("empty raster");

    const float square = squareSize(landmass, mask.width());
    for (Channel channel : {Channel::Red, Channel::Green, Channel::Blue}) {
        const std::int64_t total = countObjects(mask.view(), channel, density);
        if (total < 0 || total > static_cast<std::int64_t>(density) * mask.width() * mask.width()) fail("total");
        if (!listProblem(landmass, mask.width(), square, total).empty() || total > kMaxObjects) continue;
        CrtRand rand(static_cast<std::uint32_t>(size));
        CheckingSink sink;
        const PlaceResult placed = placeObjects(mask.view(), channel, density, square, "t", rand, sink);
        if (!placed.complete || placed.written != total || sink.lines != total) fail("placed count");
    }
    // The even scatter places objects in squares of any size, and a picture
    // counts every object of its lists.
    ObjectPicture picture(mask.view(), landmass, kMinPictureSize, std::nullopt);
    EvenRand even(static_cast<std::uint32_t>(size));
    std::int64_t all = 0;
    for (Channel channel : {Channel::Red, Channel::Green, Channel::Blue}) {
        const std::int64_t total = countObjects(mask.view(), channel, density);
        if (total > kMaxObjects) return 0;
        all += total;
        CheckingSink sink;
        EvenRand rand = even;
        const PlaceResult placed = placeObjects(mask.view(), channel, density, square, "t", rand, sink);
        if (!placed.complete || placed.written != total || sink.lines != total) fail("even placed count");
        picture.addList(channel, density, even, {255, 255, 255});
        if (!(even == rand)) fail("picture and list draws");
    }
    if (picture.objects() != all || picture.render().size() != 3u * kMinPictureSize * kMinPictureSize) fail("picture");
    return 0;
}
