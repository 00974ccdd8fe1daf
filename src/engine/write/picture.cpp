#include "engine/write/picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/count/density.h"
#include "engine/count/scan.h"

namespace velstra2 {

namespace {

// The pixel along one axis that holds ground coordinate v: pixels are
// landmass / size metres wide; the far edge belongs to the last pixel.
struct Axis {
    double perMetre;
    int last;
    int operator()(float v) const noexcept {
        const double p = static_cast<double>(v) * perMetre;
        return p >= last ? last : (p > 0 ? static_cast<int>(p) : 0);
    }
};

// How bright the mask shows behind the objects, of 256.
constexpr unsigned kFaint = 77;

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

ObjectPicture::Layer& ObjectPicture::newLayer(int density, Colour colour, std::size_t mask, Channel channel) {
    Layer& layer = layers_.emplace_back();
    layer.counts.assign(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0);
    layer.density = density;
    layer.colour = colour;
    layer.mask = mask;
    layer.channel = channel;
    return layer;
}

std::size_t ObjectPicture::addLayer(int density, Colour colour, std::size_t mask, Channel channel) {
    newLayer(density, colour, mask, channel);
    return layers_.size() - 1;
}

void ObjectPicture::countObject(std::size_t layer, float x, float y) {
    const Axis axis{static_cast<double>(size_) / landmass_, size_ - 1};
    Layer& l = layers_[layer];
    const auto row = static_cast<std::size_t>(axis.last - axis(y));
    std::atomic_ref<std::uint32_t>(l.counts[row * static_cast<std::size_t>(size_) + static_cast<std::size_t>(axis(x))])
        .fetch_add(1, std::memory_order_relaxed);
    std::atomic_ref<std::int64_t>(l.objects).fetch_add(1, std::memory_order_relaxed);
}

template <class Rand>
void ObjectPicture::add(Channel channel, int density, Rand& rand, Colour colour) {
    Layer& layer = newLayer(density, colour, 0, channel);
    const Axis axis{static_cast<double>(size_) / landmass_, size_ - 1};
    const float square = squareSize(landmass_, masks_[0].width);
    std::uint32_t* counts = layer.counts.data();
    const auto size = static_cast<std::size_t>(size_);
    std::int64_t objects = 0;
    forEachObject(mask_, channel, density, square, rand, [&](const Placement& o) {
        const auto row = static_cast<std::size_t>(axis.last - axis(o.y));
        ++counts[row * size + static_cast<std::size_t>(axis(o.x))];
        ++objects;
    });
    layer.objects = objects;
}

SpacedResult ObjectPicture::addSpaced(const SpacedRun& run, EvenRand& rand, const std::vector<Colour>& colours) {
    const std::size_t first = layers_.size();
    for (std::size_t i = 0; i < run.lists.size(); ++i)
        newLayer(run.lists[i].density, colours.at(i), run.lists[i].mask, run.lists[i].channel);
    const Axis axis{static_cast<double>(size_) / landmass_, size_ - 1};
    const auto size = static_cast<std::size_t>(size_);
    return placeSpaced(run, rand, [&](const std::vector<SpacedObject>& objects, std::int64_t) {
        for (const SpacedObject& o : objects) {
            Layer& layer = layers_[first + o.list];
            const auto row = static_cast<std::size_t>(axis.last - axis(o.at.y));
            ++layer.counts[row * size + static_cast<std::size_t>(axis(o.at.x))];
            ++layer.objects;
        }
        return true;
    });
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

std::uint32_t ObjectPicture::count(std::size_t layer, int column, int row) const {
    return layers_.at(layer).counts.at(static_cast<std::size_t>(row) * static_cast<std::size_t>(size_) +
                                       static_cast<std::size_t>(column));
}

std::vector<std::uint8_t> ObjectPicture::render() const {
    const auto size = static_cast<std::size_t>(size_);
    std::vector<std::uint8_t> rgb = shown_;

    for (const Layer& layer : layers_) {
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
                // Over the faint masks the colours add up; over the ground a
                // layer covers what is below by its share.
                const double below = rgb[kBytesPerPixel * p + i];
                const double v = ground_ ? below + a * (layer.colour[i] - below) : below + a * layer.colour[i];
                rgb[kBytesPerPixel * p + i] = static_cast<std::uint8_t>(std::min(255.0, std::round(v)));
            }
        }
    }
    return rgb;
}

}  // namespace velstra2
