#include "engine/write/line_pass.h"

#include <string_view>
#include <vector>

#include "engine/count/scan.h"
#include "engine/write/object_line.h"

namespace velstra2 {

namespace {

// Each line goes to the sink before the next is made; for a file written
// line by line that is a system call a line, so the direction is formatted
// rather than looked up (the table costs a cache miss a line there).
template <class Rand>
PlaceResult placeLineByLine(const MaskView& mask, Channel channel, int density, float square,
                            std::string_view type, Rand& rand, LineSink& sink, const PlaceProgress& progress) {
    PlaceResult result;
    const ObjectLineMaker maker(type);
    const ObjectLineMaker::Writer writer = maker.writer();
    std::vector<char> buf(maker.maxLine());
    placeRows(mask, channel, density, square, rand, 0, scanRowCount(mask), 0, [&](const Placement& o, int) {
        const char* end = writer.line(buf.data(), o.x, o.y, o.direction);
        if (!sink.put(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())))) {
            result.complete = false;
            return false;
        }
        ++result.written;
        if (progress) progress(result.written);
        return true;
    });
    return result;
}

}  // namespace

PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, CrtRand& rand, LineSink& sink,
                         const PlaceProgress& progress) {
    return placeLineByLine(mask, channel, density, square, type, rand, sink, progress);
}

PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, EvenRand& rand, LineSink& sink,
                         const PlaceProgress& progress) {
    return placeLineByLine(mask, channel, density, square, type, rand, sink, progress);
}

}  // namespace velstra2
