#include "placing.h"

#include <stdexcept>
#include <string>

#include "density.h"
#include "object_line.h"
#include "scan.h"

namespace velstra2 {

PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, CrtRand& rand, LineSink& sink,
                         const PlaceProgress& progress) {
    PlaceResult result;
    std::string line;
    line.reserve(type.size() + 64);
    // q only matters once a pixel yields an object; an infinite square size
    // (no mask) never reaches the conversion since there is no pixel.
    int q = -1;
    scanMask(mask, channel, [&](int v, std::int64_t c, std::int64_t k) {
        const int n = objectsPerPixel(v, density);
        if (n == 0 || !result.complete) return;
        if (q < 0) {
            if (!(square >= 1.0f)) throw std::logic_error("square size below one metre");
            q = static_cast<int>(square);
        }
        const float x0 = static_cast<float>(c) * square;
        const float y0 = static_cast<float>(k) * square;
        for (int i = 0; i < n; ++i) {
            const int r1 = rand.next();
            const int r2 = rand.next();
            const int r3 = rand.next();
            const Placement o = placeObject(r1, r2, r3, q, x0, y0);
            line.clear();
            appendObjectLine(line, type, o.x, o.y, o.direction);
            if (!sink.put(line)) {
                result.complete = false;
                return;
            }
            ++result.written;
            if (progress) progress(result.written);
        }
    });
    return result;
}

}  // namespace velstra2
