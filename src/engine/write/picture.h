// A picture of where the objects of one or more lists land, drawn without
// writing the lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/place/ground.h"
#include "engine/place/keep_out.h"
#include "engine/place/placing.h"
#include "engine/place/spaced.h"
#include "engine/write/bitmap_font.h"
#include "engine/write/disc_mask.h"
#include "engine/write/hill_shade.h"

namespace velstra2 {

constexpr int kMinPictureSize = 16;
constexpr int kMaxPictureSize = 4096;
constexpr int kDefaultPictureSize = 1024;

// What a picture shows of a layer besides its objects: its type name, in
// the legend, and its spacing in metres, whose discs its objects are drawn
// as (none: not spaced).
struct LayerLabel {
    std::string name;
    std::optional<double> spacing;
};

// A square picture of size x size pixels covering the landmass edge to edge,
// x = 0 at the left and y = 0 at the bottom, as the lists have it. Each list
// added is counted per pixel in a layer of its own colour. Behind the layers
// the picture shows the ground, hill-shaded, when it is given one; otherwise
// the mask faint (one channel in grey, or the mask in its colours), or, when
// the layers read several masks, each layer's channel of its own mask faint
// in the layer's colour. Each object of a spaced layer is drawn as the disc
// it owns (discMaskOf) where that is at least two pixels across: its edge
// strong, its inside faint, the object's own pixel in full colour. Other
// layers are drawn as dots, every pixel that holds an object in the layer's
// full colour; a layer with more objects than the picture has pixels is
// drawn as a density shade instead, full colour where a pixel holds twice
// the objects that a full-intensity mask of its own spreads over it. A
// legend (legend.h) names each layer with its colour and count in the
// corner where it covers the fewest objects, when the picture has room.
class ObjectPicture {
public:
    // background: the channel drawn in grey behind the objects, or none for
    // the mask in its colours. Throws std::bad_alloc when memory is short.
    ObjectPicture(const MaskView& mask, int landmass, int size, std::optional<Channel> background);
    // The same for masks read a row at a time: each mask's size comes with
    // showMask, its rows with takeMaskRow, and its objects are counted as a
    // pass places them (addLayer, countObject). The layers are added before
    // any mask's rows are taken, so that the picture knows which masks they
    // read.
    ObjectPicture(int landmass, int size, std::optional<Channel> background);

    // Mask `mask` of the layers (0 the first): its width and the scan's
    // rows, before any of its rows is taken.
    void showMask(std::size_t mask, std::int64_t maskWidth, std::int64_t maskRows);
    // Shows row r of the mask (top row 0) behind the objects, where the
    // picture takes its pixels from that row. Masks show only when the
    // picture has no ground to show.
    void takeMaskRow(std::size_t mask, std::int64_t r, const std::uint8_t* rgb);

    // The ground behind the objects in place of the masks: a heightmap lying
    // on the landmass as `grid` says, its rows to come through
    // takeHeightRow. Each pixel shows the hill-shade (lightFrom(kShadeAzimuth,
    // kShadeAltitude)) of the gradient the ground's rules read at its centre
    // (Ground::gradient), in grey from kGroundDark (turned from the light)
    // to kGroundBright (facing it), and black where the heightmap has no
    // data. The picture holds three rows of the samples its columns read,
    // whatever the heightmap's size.
    void showGround(const GroundGrid& grid);
    // Row r of the heightmap (top row 0), each row in order: grid.samples
    // heights, NaN for no data.
    void takeHeightRow(std::int64_t r, const double* heights);

    // The run's keep-outs and keep-ins drawn under the objects
    // (keep_out_drawing.h), over the landmass whose south-west corner lies
    // at the origin of their coordinates. Objects cover the lines by their
    // share, as they cover the ground.
    void showAreas(const std::vector<KeepArea>& areas, double originEast, double originNorth);

    // A layer of its own colour for a list of this density, read from
    // `channel` of mask `mask`; its index.
    std::size_t addLayer(int density, Colour colour, std::size_t mask = 0, Channel channel = Channel::Red,
                         const LayerLabel& label = {});
    // Counts an object at (x, y) in a layer; safe on several threads at once.
    void countObject(std::size_t layer, float x, float y);

    // Places the objects of one list exactly as the placing pass does, from
    // rand (moving it on by three draws an object), and counts them. The
    // classic scatter needs squares of at least one metre once the channel
    // yields an object (std::logic_error otherwise; see listProblem).
    void addList(Channel channel, int density, CrtRand& rand, Colour colour);
    void addList(Channel channel, int density, EvenRand& rand, Colour colour);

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
        std::size_t mask = 0;
        Channel channel = Channel::Red;
        std::string name;
        // A spaced layer drawn as discs: per pixel, the quarters of it that
        // hold an object (bit 2 qy + qx: qx 1 in its right half, qy 1 in
        // its lower half), each the centre of a disc.
        std::optional<DiscMask> disc;
        std::vector<std::uint8_t> quarters;
    };
    struct MaskShown {
        std::int64_t width = 0;
        std::int64_t rows = 0;
    };
    // The ground being shown: the samples each picture column reads (its
    // sample's column and the columns beside it, edges repeated), in a ring
    // of three heightmap rows, and the picture rows drawn so far.
    struct GroundShown {
        GroundGrid grid;
        Light light;
        std::vector<std::int64_t> columns;  // per picture column: the sample whose gradient it shows
        std::vector<double> held;           // 3 rows x size columns x 3 samples
        std::int64_t taken = 0;             // heightmap rows taken
        int drawn = 0;                      // picture rows drawn
    };

    Layer& newLayer(int density, Colour colour, std::size_t mask, Channel channel, const LayerLabel& label);
    // Counts an object at (x, y) in a layer: its pixel's count and, for a
    // layer of discs, its quarter; atomically when kShared, for threads
    // that count at once.
    template <bool kShared>
    void count(Layer& layer, float x, float y);
    // Draws a spaced layer's discs over rgb; `cover` is scratch of a byte a
    // pixel.
    void drawDiscs(const Layer& layer, std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& cover) const;
    // Whether objects cover what pixel p shows by their share (the ground,
    // a keep-out's line) rather than add their colours to it (the masks).
    bool covers(std::size_t p) const { return ground_ || (!areas_.empty() && areas_[p] != 0); }
    // Draws the legend where it covers the fewest objects, when it fits.
    void drawLegend(std::vector<std::uint8_t>& rgb) const;
    template <class Rand>
    void add(Channel channel, int density, Rand& rand, Colour colour);
    // The ground coordinate of the centre of pixel i along either axis (x
    // of a column, y of a row counted from the bottom): (2 i + 1) L / (2 size).
    double pixelCentre(int i) const { return static_cast<double>(2 * i + 1) * landmass_ / (2.0 * size_); }
    // Draws the picture rows that show heightmap row k, its neighbours held.
    void drawGroundRows(std::int64_t k);
    // The picture's pixels that show row r of a mask of `maskRows` rows and
    // `width` columns: calls draw(out, column in the mask) for each.
    template <class Draw>
    void eachPixelOf(std::int64_t r, std::int64_t width, std::int64_t maskRows, Draw&& draw);

    MaskView mask_;  // the whole mask, when it is at hand
    std::vector<MaskShown> masks_;
    std::optional<GroundShown> ground_;
    int landmass_;
    int size_;
    std::optional<Channel> background_;
    std::vector<std::uint8_t> shown_;  // what the objects are drawn over, as drawn
    std::vector<std::uint8_t> areas_;  // the keep-outs' and keep-ins' greys, 0 where none; empty without
    std::vector<Layer> layers_;
};

// The greys of the ground behind the objects: the darkest for ground turned
// from the light, the brightest for ground facing it, dim enough for the
// layers' colours to stand out. Ground without data is black.
constexpr unsigned kGroundDark = 24;
constexpr unsigned kGroundBright = 176;

}  // namespace velstra2
