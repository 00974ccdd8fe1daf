// A picture of where the objects of one or more lists land, drawn without
// writing the lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/place/placing.h"
#include "engine/place/spaced.h"

namespace velstra2 {

constexpr int kMinPictureSize = 16;
constexpr int kMaxPictureSize = 4096;
constexpr int kDefaultPictureSize = 1024;

using Colour = std::array<std::uint8_t, 3>;

// A square picture of size x size pixels covering the landmass edge to edge,
// x = 0 at the left and y = 0 at the bottom, as the lists have it. Each list
// added is counted per pixel in a layer of its own colour. The picture shows
// the mask faint behind the layers (one channel in grey, or the mask in its
// colours), and each layer as dots, every pixel that holds an object in the
// layer's full colour; a layer with more objects than the picture has pixels
// is drawn as a density shade instead, full colour where a pixel holds twice
// the objects that a full-intensity mask spreads over it.
class ObjectPicture {
public:
    // background: the channel drawn in grey behind the objects, or none for
    // the mask in its colours. Throws std::bad_alloc when memory is short.
    ObjectPicture(const MaskView& mask, int landmass, int size, std::optional<Channel> background);
    // The same for a mask read a row at a time: its size comes with
    // showMask, its rows with takeMaskRow, and its objects are counted as a
    // pass places them (addLayer, countObject).
    ObjectPicture(int landmass, int size, std::optional<Channel> background);

    // The mask behind the objects: its width and the scan's rows, before
    // any of its rows is taken.
    void showMask(std::int64_t maskWidth, std::int64_t maskRows);
    // Shows row r of the mask (top row 0) behind the objects, where the
    // picture takes its pixels from that row.
    void takeMaskRow(std::int64_t r, const std::uint8_t* rgb);
    // A layer of its own colour for a list of this density; its index.
    std::size_t addLayer(int density, Colour colour);
    // Counts an object at (x, y) in a layer; safe on several threads at once.
    void countObject(std::size_t layer, float x, float y);

    // Places the objects of one list exactly as the placing pass does, from
    // rand (moving it on by three draws an object), and counts them. The
    // classic scatter needs squares of at least one metre once the channel
    // yields an object (std::logic_error otherwise; see listProblem).
    void addList(Channel channel, int density, CrtRand& rand, Colour colour);
    void addList(Channel channel, int density, EvenRand& rand, Colour colour);
    // Places the lists of a spaced run together, exactly as they are written
    // (the run's mask and landmass are this picture's), a layer each in its
    // colour. Returns what the pass found.
    SpacedResult addSpaced(const SpacedRun& run, EvenRand& rand, const std::vector<Colour>& colours);

    int size() const { return size_; }
    std::int64_t objects() const;
    // Objects counted at pixel (column, row), rows from the top, in layer i.
    std::uint32_t count(std::size_t layer, int column, int row) const;

    // The picture as 8-bit R, G, B, rows from the top, no gaps.
    std::vector<std::uint8_t> render() const;

private:
    struct Layer {
        std::vector<std::uint32_t> counts;
        std::int64_t objects = 0;
        int density = 1;
        Colour colour{};
    };

    Layer& newLayer(int density, Colour colour);
    template <class Rand>
    void add(Channel channel, int density, Rand& rand, Colour colour);

    MaskView mask_;  // the whole mask, when it is at hand
    std::int64_t maskWidth_ = 0;
    std::int64_t maskRows_ = 0;
    int landmass_;
    int size_;
    std::optional<Channel> background_;
    std::vector<std::uint8_t> shown_;  // the mask behind the objects, as drawn
    std::vector<Layer> layers_;
};

}  // namespace velstra2
