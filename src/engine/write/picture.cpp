#include "engine/write/picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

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
    showMask(mask.width, scanRowCount(mask));
    for (std::int64_t r = 0; r < maskRows_; ++r) takeMaskRow(r, maskRow(mask, r));
}

void ObjectPicture::showMask(std::int64_t maskWidth, std::int64_t maskRows) {
    maskWidth_ = maskWidth;
    maskRows_ = maskRows;
}

void ObjectPicture::takeMaskRow(std::int64_t r, const std::uint8_t* maskRow) {
    // The mask, nearest pixel, dimmed: picture row p shows mask row
    // p * W / size, the first p whose row that is being ceil(r * size / W).
    const std::int64_t w = maskWidth_;
    if (r < 0 || r >= maskRows_ || w <= 0) return;
    for (std::int64_t p = (r * size_ + w - 1) / w; p < size_ && p * w / size_ == r; ++p) {
        std::uint8_t* out = shown_.data() + kBytesPerPixel * static_cast<std::size_t>(size_) * static_cast<std::size_t>(p);
        for (int c = 0; c < size_; ++c, out += kBytesPerPixel) {
            const std::uint8_t* px = maskRow + kBytesPerPixel * (static_cast<std::int64_t>(c) * w / size_);
            for (int i = 0; i < kBytesPerPixel; ++i) {
                const unsigned v = background_ ? px[static_cast<int>(*background_)] : px[i];
                out[i] = static_cast<std::uint8_t>(v * kFaint / 256);
            }
        }
    }
}

ObjectPicture::Layer& ObjectPicture::newLayer(int density, Colour colour) {
    Layer& layer = layers_.emplace_back();
    layer.counts.assign(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0);
    layer.density = density;
    layer.colour = colour;
    return layer;
}

std::size_t ObjectPicture::addLayer(int density, Colour colour) {
    newLayer(density, colour);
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
    Layer& layer = newLayer(density, colour);
    const Axis axis{static_cast<double>(size_) / landmass_, size_ - 1};
    const float square = squareSize(landmass_, maskWidth_);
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
    for (std::size_t i = 0; i < run.lists.size(); ++i) newLayer(run.lists[i].density, colours.at(i));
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
    const std::int64_t w = maskWidth_;

    for (const Layer& layer : layers_) {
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
                const double v = rgb[kBytesPerPixel * p + i] + a * layer.colour[i];
                rgb[kBytesPerPixel * p + i] = static_cast<std::uint8_t>(std::min(255.0, std::round(v)));
            }
        }
    }
    return rgb;
}

}  // namespace velstra2
