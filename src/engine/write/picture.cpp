#include "engine/write/picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/count/density.h"
#include "engine/count/scan.h"
#include "engine/write/keep_out_drawing.h"
#include "engine/write/legend.h"

namespace velstra2 {

namespace {

// The half pixel along one axis that holds ground coordinate v: pixels
// are landmass / size metres wide, pixel i its halves 2 i and 2 i + 1; the
// far edge belongs to the last.
struct Axis {
    double perMetre;
    int last;  // the last half
    int half(float v) const noexcept {
        const double p = 2.0 * (static_cast<double>(v) * perMetre);
        return p >= last ? last : (p > 0 ? static_cast<int>(p) : 0);
    }
};

// How bright the mask shows behind the objects, of 256.
constexpr unsigned kFaint = 77;

// How much of its layer's colour each pixel of a disc takes, of 256, by
// what covers it: nothing, the disc's inside, its edge, the object's own
// pixel. The edges keep discs apart where they touch, the faint insides
// let what lies beneath show through.
constexpr unsigned kDiscShares[] = {0, 64, 176, 256};

}  // namespace

ObjectPicture::ObjectPicture(int landmass, int size, std::optional<Channel> background)
    : landmass_(landmass),
      size_(size),
      background_(background),
      shown_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * kBytesPerPixel, 0) {}

ObjectPicture::ObjectPicture(const MaskView& mask, int landmass, int size, std::optional<Channel> background)
    : ObjectPicture(landmass, size, background) {
    mask_ = mask;
    showMask(0, mask.width, scanRowCount(mask));
    for (std::int64_t r = 0; r < masks_[0].rows; ++r) takeMaskRow(0, r, maskRow(mask, r));
}

void ObjectPicture::showMask(std::size_t mask, std::int64_t maskWidth, std::int64_t maskRows) {
    if (masks_.size() <= mask) masks_.resize(mask + 1);
    masks_[mask] = MaskShown{maskWidth, maskRows};
}

template <class Draw>
void ObjectPicture::eachPixelOf(std::int64_t r, std::int64_t w, std::int64_t maskRows, Draw&& draw) {
    // Nearest pixel: picture row p shows mask row p * W / size, the first p
    // whose row that is being ceil(r * size / W); column c mask column
    // c * W / size.
    if (r < 0 || r >= maskRows || w <= 0) return;
    for (std::int64_t p = (r * size_ + w - 1) / w; p < size_ && p * w / size_ == r; ++p) {
        std::uint8_t* out = shown_.data() + kBytesPerPixel * static_cast<std::size_t>(size_) * static_cast<std::size_t>(p);
        for (int c = 0; c < size_; ++c, out += kBytesPerPixel) draw(out, static_cast<std::int64_t>(c) * w / size_);
    }
}

void ObjectPicture::takeMaskRow(std::size_t mask, std::int64_t r, const std::uint8_t* maskRow) {
    if (ground_ || mask >= masks_.size()) return;
    const MaskShown& shown = masks_[mask];
    bool several = false;
    for (const Layer& l : layers_) several = several || l.mask != 0;
    if (!several) {
        // One mask: dimmed, in grey or in its colours.
        if (mask != 0) return;
        eachPixelOf(r, shown.width, shown.rows, [&](std::uint8_t* out, std::int64_t column) {
            const std::uint8_t* px = maskRow + kBytesPerPixel * column;
            for (int i = 0; i < kBytesPerPixel; ++i) {
                const unsigned v = background_ ? px[static_cast<int>(*background_)] : px[i];
                out[i] = static_cast<std::uint8_t>(v * kFaint / 256);
            }
        });
        return;
    }
    // Several masks: each channel of this mask that layers read, dimmed, in
    // the colour of the first layer that reads it, added to what the other
    // masks show there.
    std::vector<std::pair<Channel, Colour>> tints;
    for (const Layer& l : layers_) {
        if (l.mask != mask) continue;
        bool seen = false;
        for (const auto& t : tints) seen = seen || t.first == l.channel;
        if (!seen) tints.emplace_back(l.channel, l.colour);
    }
    eachPixelOf(r, shown.width, shown.rows, [&](std::uint8_t* out, std::int64_t column) {
        const std::uint8_t* px = maskRow + kBytesPerPixel * column;
        for (const auto& [channel, colour] : tints) {
            const unsigned v = px[static_cast<int>(channel)] * kFaint / 256;
            for (int i = 0; i < kBytesPerPixel; ++i)
                out[i] = static_cast<std::uint8_t>(std::min(255u, out[i] + v * colour[static_cast<std::size_t>(i)] / 255));
        }
    });
}

void ObjectPicture::showGround(const GroundGrid& grid) {
    // Assigned, not emplaced: clang 14 holds a nested struct whose members
    // have default initializers to be not default-constructible in the
    // optional its class declares.
    ground_ = GroundShown{};
    GroundShown& g = *ground_;
    g.grid = grid;
    g.light = lightFrom(kShadeAzimuth, kShadeAltitude);
    g.columns.resize(static_cast<std::size_t>(size_));
    for (int c = 0; c < size_; ++c) g.columns[static_cast<std::size_t>(c)] = grid.slopeColumnOf(pixelCentre(c));
    g.held.assign(3 * 3 * static_cast<std::size_t>(size_), 0.0);
    std::fill(shown_.begin(), shown_.end(), 0);
}

void ObjectPicture::takeHeightRow(std::int64_t r, const double* heights) {
    if (!ground_) return;
    GroundShown& g = *ground_;
    const std::int64_t n = g.grid.samples;
    if (r != g.taken || r >= n) throw std::logic_error("the picture takes heightmap row " + std::to_string(r) +
                                                       " out of order");
    // The samples each column's gradient reads: its own and those beside it.
    double* held = g.held.data() + 3 * static_cast<std::size_t>(size_) * static_cast<std::size_t>(r % 3);
    for (int c = 0; c < size_; ++c, held += 3) {
        const std::int64_t col = g.columns[static_cast<std::size_t>(c)];
        held[0] = heights[col > 0 ? col - 1 : 0];
        held[1] = heights[col];
        held[2] = heights[col + 1 < n ? col + 1 : n - 1];
    }
    g.taken = r + 1;
    if (r > 0) drawGroundRows(r - 1);
    if (r == n - 1) drawGroundRows(r);
}

void ObjectPicture::drawGroundRows(std::int64_t k) {
    GroundShown& g = *ground_;
    const std::int64_t n = g.grid.samples;
    const auto rowOf = [&](std::int64_t i) {
        return g.held.data() + 3 * static_cast<std::size_t>(size_) * static_cast<std::size_t>(i % 3);
    };
    const double* north = rowOf(k > 0 ? k - 1 : k);
    const double* middle = rowOf(k);
    const double* south = rowOf(k + 1 < n ? k + 1 : k);
    const double spacing = g.grid.spacing();
    // Picture rows from the top go down the heightmap's rows in order.
    for (; g.drawn < size_ && g.grid.slopeRowOf(pixelCentre(size_ - 1 - g.drawn)) == k; ++g.drawn) {
        std::uint8_t* out = shown_.data() + kBytesPerPixel * static_cast<std::size_t>(size_) * static_cast<std::size_t>(g.drawn);
        for (int c = 0; c < size_; ++c, out += kBytesPerPixel) {
            const std::size_t at = 3 * static_cast<std::size_t>(c);
            const Gradient grad = hornAt(north + at, middle + at, south + at, 1, 3, spacing);
            const unsigned v = grad.known ? kGroundDark + hillShade(grad, g.light) * (kGroundBright - kGroundDark) / 255 : 0;
            for (int i = 0; i < kBytesPerPixel; ++i) out[i] = static_cast<std::uint8_t>(v);
        }
    }
}

void ObjectPicture::showAreas(const std::vector<KeepArea>& areas, double originEast, double originNorth) {
    areas_.assign(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0);
    drawAreas(areas, landmass_, originEast, originNorth, size_, areas_);
}

ObjectPicture::Layer& ObjectPicture::newLayer(int density, Colour colour, std::size_t mask, Channel channel,
                                              const LayerLabel& label) {
    Layer& layer = layers_.emplace_back();
    const std::size_t pixels = static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_);
    layer.counts.assign(pixels, 0);
    layer.density = density;
    layer.colour = colour;
    layer.mask = mask;
    layer.channel = channel;
    layer.name = label.name;
    if (label.spacing) layer.disc = discMaskOf(*label.spacing, size_, landmass_);
    if (layer.disc) layer.quarters.assign(pixels, 0);
    return layer;
}

std::size_t ObjectPicture::addLayer(int density, Colour colour, std::size_t mask, Channel channel,
                                    const LayerLabel& label) {
    newLayer(density, colour, mask, channel, label);
    return layers_.size() - 1;
}

template <bool kShared>
void ObjectPicture::count(Layer& layer, float x, float y) {
    const Axis axis{static_cast<double>(size_) / landmass_, 2 * size_ - 1};
    const int hx = axis.half(x), hy = axis.half(y);
    // Rows from the top: the upper half of a row from the bottom is the
    // first half of the same row from the top.
    const std::size_t at = static_cast<std::size_t>(size_ - 1 - hy / 2) * static_cast<std::size_t>(size_) +
                           static_cast<std::size_t>(hx / 2);
    const auto quarter = static_cast<std::uint8_t>(1u << (2 * (1 - (hy & 1)) + (hx & 1)));
    if constexpr (kShared) {
        std::atomic_ref<std::uint32_t>(layer.counts[at]).fetch_add(1, std::memory_order_relaxed);
        std::atomic_ref<std::int64_t>(layer.objects).fetch_add(1, std::memory_order_relaxed);
        // Or-ed, so the bits do not depend on which thread comes first.
        if (layer.disc) std::atomic_ref<std::uint8_t>(layer.quarters[at]).fetch_or(quarter, std::memory_order_relaxed);
    } else {
        ++layer.counts[at];
        ++layer.objects;
        if (layer.disc) layer.quarters[at] |= quarter;
    }
}

void ObjectPicture::countObject(std::size_t layer, float x, float y) { count<true>(layers_[layer], x, y); }

template <class Rand>
void ObjectPicture::add(Channel channel, int density, Rand& rand, Colour colour) {
    Layer& layer = newLayer(density, colour, 0, channel, {});
    const float square = squareSize(landmass_, masks_[0].width);
    forEachObject(mask_, channel, density, square, rand, [&](const Placement& o) { count<false>(layer, o.x, o.y); });
}

void ObjectPicture::addList(Channel channel, int density, CrtRand& rand, Colour colour) {
    add(channel, density, rand, colour);
}

void ObjectPicture::addList(Channel channel, int density, EvenRand& rand, Colour colour) {
    add(channel, density, rand, colour);
}

std::int64_t ObjectPicture::objects() const {
    std::int64_t n = 0;
    for (const Layer& l : layers_) n += l.objects;
    return n;
}

// column must be below size_: at() checks only the combined index, not the column by itself.
std::uint32_t ObjectPicture::count(std::size_t layer, int column, int row) const {
    return layers_.at(layer).counts.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(size_) +
                                       static_cast<std::size_t>(column));
}

std::vector<std::uint8_t> ObjectPicture::render() const {
    const auto size = static_cast<std::size_t>(size_);
    std::vector<std::uint8_t> rgb = shown_;
    std::vector<std::uint8_t> cover;
    for (std::size_t p = 0; p < areas_.size(); ++p)
        if (areas_[p] != 0) std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(kBytesPerPixel * p), kBytesPerPixel, areas_[p]);

    for (const Layer& layer : layers_) {
        if (layer.disc) {
            drawDiscs(layer, rgb, cover);
            continue;
        }
        const std::int64_t w = layer.mask < masks_.size() ? masks_[layer.mask].width : 0;
        // Dots where the picture has room for every object; otherwise a shade
        // whose full colour is twice the objects that a full-intensity mask
        // puts in one picture pixel: density x (mask pixels a picture pixel)^2.
        const bool dots = layer.objects <= static_cast<std::int64_t>(size * size);
        const double perPixel = static_cast<double>(layer.density) * static_cast<double>(w) * static_cast<double>(w) /
                                (static_cast<double>(size_) * size_);
        const double full = dots ? 1.0 : std::max(1.0, 2.0 * perPixel);
        for (std::size_t p = 0; p < size * size; ++p) {
            const std::uint32_t n = layer.counts[p];
            if (n == 0) continue;
            const double a = std::min(1.0, n / full);
            for (int i = 0; i < kBytesPerPixel; ++i) {
                // Over the faint masks the colours add up; over the ground
                // and the keep-outs' lines a layer covers what is below by
                // its share.
                const double below = rgb[kBytesPerPixel * p + i];
                const double v = covers(p) ? below + a * (layer.colour[i] - below) : below + a * layer.colour[i];
                rgb[kBytesPerPixel * p + i] = static_cast<std::uint8_t>(std::min(255.0, std::round(v)));
            }
        }
    }
    drawLegend(rgb);
    return rgb;
}

void ObjectPicture::drawDiscs(const Layer& layer, std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& cover) const {
    // What covers each pixel, the most of any of the layer's discs (they
    // touch, and may share a pixel where rounding brings them together),
    // then each pixel drawn once.
    const int size = size_;
    cover.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    const DiscMask& disc = *layer.disc;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(size) + static_cast<std::size_t>(c);
            const unsigned quarters = layer.quarters[at];
            for (unsigned q = 0; q < 4; ++q) {
                if ((quarters >> q & 1u) == 0) continue;
                const int sx = (q & 1u) != 0 ? -1 : 1, sy = (q & 2u) != 0 ? -1 : 1;
                for (const DiscMask::Row& row : disc.rows) {
                    const int y = r + sy * row.dy;
                    if (y < 0 || y >= size) continue;
                    // Mirrored, the row's ends swap.
                    const int from = sx > 0 ? row.from : -row.to, to = sx > 0 ? row.to : -row.from;
                    const int innerFrom = sx > 0 ? row.innerFrom : -row.innerTo;
                    const int innerTo = sx > 0 ? row.innerTo : -row.innerFrom;
                    std::uint8_t* line = cover.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size);
                    for (int dx = std::max(from, -c); dx <= std::min(to, size - 1 - c); ++dx) {
                        const std::uint8_t level = dx >= innerFrom && dx <= innerTo ? 1 : 2;
                        line[c + dx] = std::max(line[c + dx], level);
                    }
                }
            }
            if (quarters != 0) cover[at] = 3;
        }
    for (std::size_t p = 0; p < cover.size(); ++p) {
        const unsigned share = kDiscShares[cover[p]];
        if (share == 0) continue;
        for (int i = 0; i < kBytesPerPixel; ++i) {
            // As the dots: over the faint masks the colours add up, over the
            // ground and the lines the disc covers them by its share.
            std::uint8_t& out = rgb[kBytesPerPixel * p + static_cast<std::size_t>(i)];
            const int below = out, colour = layer.colour[static_cast<std::size_t>(i)];
            const int v = covers(p) ? below + (colour - below) * static_cast<int>(share) / 256
                                  : below + colour * static_cast<int>(share) / 256;
            out = static_cast<std::uint8_t>(std::min(255, v));
        }
    }
}

void ObjectPicture::drawLegend(std::vector<std::uint8_t>& rgb) const {
    std::vector<LegendEntry> entries;
    for (const Layer& l : layers_) entries.push_back(LegendEntry{l.name, l.colour, l.objects});
    const std::optional<LegendLayout> layout = legendLayout(entries, size_);
    if (!layout) return;
    // The corner whose panel would hide the fewest objects, the first of
    // kCorners among equals.
    const auto size = static_cast<std::size_t>(size_);
    std::optional<std::pair<std::int64_t, PanelAt>> best;
    for (const Corner corner : kCorners) {
        const PanelAt at = legendPanelAt(*layout, corner, size_);
        std::int64_t hidden = 0;
        for (const Layer& l : layers_)
            for (int y = at.y; y < at.y + layout->height(); ++y)
                for (int x = at.x; x < at.x + layout->width(); ++x)
                    hidden += l.counts[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)];
        if (!best || hidden < best->first) best.emplace(hidden, at);
    }
    velstra2::drawLegend(Canvas{rgb.data(), size_}, entries, *layout, best->second);
}

}  // namespace velstra2
