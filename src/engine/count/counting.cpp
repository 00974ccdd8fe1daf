#include "engine/count/counting.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/count/density.h"
#include "engine/count/scan.h"

namespace velstra2 {

namespace {

// Objects in `pixels` pixels of packed RGB starting at p, reading the byte at
// `channel` in each.
std::int64_t countPixels(const std::uint8_t* p, std::size_t pixels, Channel channel, int density) noexcept {
    std::int64_t total = 0;
    std::size_t done = 0;
#if defined(__SSE2__)
    // Sixteen pixels (48 bytes, three vectors) at a time over every byte, the
    // other channels' bytes multiplied by 0. For v <= 255 and d <= 100,
    // floor(v * d / 255) is exactly the high half of v * ceil(d * 65536 / 255):
    // the rounding up adds less than 255 / 65536 to a quotient whose fraction
    // is at most 254 / 255. Sums gather in 16-bit lanes (at most 200 per
    // lane per step, so below 2^15 after 128 steps, when they move to 64 bits).
    const auto k = static_cast<short>((density * 65536 + 254) / 255);
    __m128i weights[6];  // low and high halves of the three vectors
    for (int j = 0; j < 6; ++j) {
        short lane[8];
        for (int i = 0; i < 8; ++i) {
            const int byte = 16 * (j / 2) + 8 * (j % 2) + i;
            lane[i] = byte % 3 == static_cast<int>(channel) ? k : 0;
        }
        weights[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    __m128i wide = zero;  // two 64-bit sums
    const std::size_t steps = pixels / 16;
    for (std::size_t s = 0; s < steps;) {
        const std::size_t end = s + 128 < steps ? s + 128 : steps;
        __m128i narrow = zero;
        for (; s < end; ++s) {
            const std::uint8_t* q = p + 48 * s;
            for (int v = 0; v < 3; ++v) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * v));
                narrow = _mm_add_epi16(narrow, _mm_mulhi_epu16(_mm_unpacklo_epi8(bytes, zero), weights[2 * v]));
                narrow = _mm_add_epi16(narrow, _mm_mulhi_epu16(_mm_unpackhi_epi8(bytes, zero), weights[2 * v + 1]));
            }
        }
        const __m128i pairs = _mm_madd_epi16(narrow, ones);  // four 32-bit sums
        wide = _mm_add_epi64(wide, _mm_unpacklo_epi32(pairs, zero));
        wide = _mm_add_epi64(wide, _mm_unpackhi_epi32(pairs, zero));
    }
    std::int64_t sums[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), wide);
    total = sums[0] + sums[1];
    done = steps * 16;
#endif
    const std::uint8_t* q = p + kBytesPerPixel * done + static_cast<int>(channel);
    for (; done < pixels; ++done, q += kBytesPerPixel)
        total += objectsPerPixel(*q, density);
    return total;
}

}  // namespace

std::int64_t countObjects(const MaskView& mask, Channel channel, int density) noexcept {
    // The scanned rows are one block of pixels; order does not matter to a sum.
    return countPixels(mask.rgb, static_cast<std::size_t>(scanRowCount(mask) * mask.width), channel, density);
}

std::vector<std::int64_t> countObjectsPerRow(const MaskView& mask, Channel channel, int density) {
    const std::int64_t rows = scanRowCount(mask);
    const auto w = static_cast<std::size_t>(mask.width);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r)
        counts[static_cast<std::size_t>(r)] =
            countPixels(mask.rgb + kBytesPerPixel * w * static_cast<std::size_t>(r), w, channel, density);
    return counts;
}

std::int64_t totalOf(const std::vector<std::int64_t>& perRow) noexcept {
    std::int64_t n = 0;
    for (std::int64_t v : perRow) n += v;
    return n;
}

RowCounts countRows(MaskRowReader& reader, const std::vector<CountJob>& jobs, const RowVisit& eachRow) {
    const std::int64_t w = reader.width(), h = reader.height();
    const std::int64_t scanned = std::max<std::int64_t>(0, std::min(w, h));
    RowCounts out;
    out.perRow.assign(jobs.size(), std::vector<std::int64_t>(static_cast<std::size_t>(scanned)));
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(std::max<std::int64_t>(w, 0)) * kBytesPerPixel);
    for (std::int64_t r = 0; r < h; ++r) {
        reader.readRow(rgb.data());
        if (r < scanned)
            for (std::size_t j = 0; j < jobs.size(); ++j)
                out.perRow[j][static_cast<std::size_t>(r)] =
                    countPixels(rgb.data(), static_cast<std::size_t>(w), jobs[j].channel, jobs[j].density);
        if (eachRow && !eachRow(r, rgb.data())) {
            out.complete = false;
            return out;
        }
    }
    reader.finish();
    return out;
}

}  // namespace velstra2
