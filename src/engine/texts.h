// The result texts both programs show, so the window and the batch tool
// always say the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/place/accept.h"

namespace velstra2 {

// "Square Size: " and the square size as printf "%f" writes it (six
// decimals; "inf" with no mask) and " m". "." is the decimal point whatever
// the process locale is.
std::string squareSizeText(float square);

// "Objects: " and the total in decimal, all 64 bits of it.
std::string objectsText(std::int64_t total);

// The Information panel's two texts for one channel of a mask: the square
// size of a landmass of that many metres and the objects the channel yields
// at that density.
struct InformationTexts {
    std::string squareSize;
    std::string objects;
};
InformationTexts informationTexts(const MaskView& mask, int landmass, Channel channel, int density);

// The progress of a list: "Generating object N/M".
std::string generatingText(std::int64_t written, std::int64_t total);

// What stands before the progress of each list when several are written in
// a row: "File 2 of 3. " (file counts from 1).
std::string fileOfText(std::size_t file, std::size_t files);

// The message for a list that was written in full.
std::string savedText(std::int64_t written, std::string_view type);

// The message for a list of a spaced run that was written in full: the
// saved text, how many objects the mask asked for and how many the spacing
// left out.
std::string spacedSavedText(std::int64_t written, std::string_view type, std::int64_t asked);

// The message for a list of a spaced run that is not spaced itself, written
// in full: the saved text and how many objects the mask asked for.
std::string unspacedSavedText(std::int64_t written, std::string_view type, std::int64_t asked);

// What the spacing does to one channel's objects: "Spacing 2.5 m leaves
// out: L of N (K placed)".
std::string spacingText(double spacing, std::int64_t asked, std::int64_t placed);

// What a list's rules (but its spacing) left out, by cause, in the order
// they are checked: "the ground leaves out 20411 (altitude 18000, slope
// 2411), the keep-outs leave out 310 (roads 300, houses 10), the edges leave
// out 812, the variation leaves out 5120" ("left out" with `past`), each
// part where the layer has such rules; a cause or an area that left none
// out is not named in the brackets.
struct AreaName {
    std::string name;
    bool in = false;  // a keep-in
};
std::string rulesLeftOutText(const LeftOut& out, bool past, const LayerRules& rules,
                             const std::vector<AreaName>& areas = {});

// The message for a list written in full whose rules may leave objects
// out or clump them: the saved text, how many objects the mask asked for,
// how many its clumps placed (`clumped`, where the rules clump), what the
// rules left out, then what the spacing left out (`spaced`), or "not
// spaced" (`unspacedInSpacedRun`), or nothing.
std::string ruledSavedText(std::int64_t written, std::string_view type, std::int64_t asked, const LeftOut& out,
                           const LayerRules& rules, bool unspacedInSpacedRun, const std::vector<AreaName>& areas = {},
                           std::int64_t clumped = 0);

// What a list's rules do to its objects, for info: "the clumps place
// 74012; the ground leaves out 20411 (altitude 18000, slope 2411); 73411
// placed", each part where the rules have it (the last where they may leave
// objects out).
std::string ruledInfoText(const LeftOut& out, std::int64_t placed, const LayerRules& rules,
                          const std::vector<AreaName>& areas = {}, std::int64_t clumped = 0);

// A layer's clumps in words, for info: "in clumps of 8 objects spread 4 m".
std::string clumpsText(const Cluster& c);

// A layer's variation in words, for info: "scale 0.8 to 1.2, tilt up to 5
// degrees, align 0.3, elevation -0.4 to 0 m over the ground's height"; ""
// for none.
std::string variationText(const Variation& v);

// The message for a picture of a list's objects that was written.
std::string pictureSavedText(std::string_view path, std::int64_t objects);

}  // namespace velstra2
