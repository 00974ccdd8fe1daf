/*
 * Builds the user's messages as strings and leaves showing them to the caller. The longer messages
 * grow from the shorter: savedText gives a sentence whose full stop is removed, clauses are added
 * and the stop is put back. rulesLeftOutText makes the fragment that ruledSavedText uses in the
 * past tense and ruledInfoText in the present. The counts of objects placed and left out come from
 * the caller, so they must belong to the same run to agree with each other.
 */
#include "engine/texts.h"

#include <charconv>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/platform.h"

namespace velstra2 {

std::string squareSizeText(float square) {
    // to_chars never looks at the locale; fixed with precision 6 is "%f".
    char buf[64];
    // The buffer cannot run out: the largest float has 39 digits before the point, and the sign,
    // the point and six decimals bring it to 47. A square of 12.5 reads "12.500000".
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(square),
                                   std::chars_format::fixed, 6).ptr;
    return "Square Size: " + std::string(buf, end) + " m";
}

std::string objectsText(std::int64_t total) { return "Objects: " + std::to_string(total); }

InformationTexts informationTexts(const MaskView& mask, int landmass, Channel channel, int density) {
    return {squareSizeText(squareSize(landmass, mask.width)), objectsText(countObjects(mask, channel, density))};
}

std::string generatingText(std::int64_t written, std::int64_t total) {
    return "Generating object " + std::to_string(written) + "/" + std::to_string(total);
}

// Ends in a space so that another message can follow directly.
std::string fileOfText(std::size_t file, std::size_t files) {
    return "File " + std::to_string(file) + " of " + std::to_string(files) + ". ";
}

std::string savedText(std::int64_t written, std::string_view type) {
    std::string text = "Saved " + std::to_string(written) + " object(s) \"";
    text += type;
    text += "\" successfully.";
    return text;
}

// With 80 written of 100 asked, the end reads "; the mask asked for 100, the spacing left out 20."
// The difference is put down to the spacing alone, so this suits a list with no other rule leaving
// objects out.
std::string spacedSavedText(std::int64_t written, std::string_view type, std::int64_t asked) {
    std::string text = savedText(written, type);
    text.pop_back();  // the full stop
    return text + "; the mask asked for " + std::to_string(asked) + ", the spacing left out " +
           std::to_string(asked - written) + ".";
}

std::string unspacedSavedText(std::int64_t written, std::string_view type, std::int64_t asked) {
    std::string text = savedText(written, type);
    text.pop_back();  // the full stop
    return text + "; the mask asked for " + std::to_string(asked) + ", not spaced.";
}

// For a spacing of 2.5 with 50 asked and 45 placed: "Spacing 2.5 m leaves out: 5 of 50 (45
// placed)".
std::string spacingText(double spacing, std::int64_t asked, std::int64_t placed) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, spacing).ptr;  // shortest, "." whatever the locale
    return "Spacing " + std::string(buf, end) + " m leaves out: " + std::to_string(asked - placed) + " of " +
           std::to_string(asked) + " (" + std::to_string(placed) + " placed)";
}

// Gives one clause for each kind of rule the layer has, even when it left out 0, so a rule without
// effect is still reported. Returns "" when none of these rules is set. The spacing is not covered
// here; ruledSavedText adds it.
std::string rulesLeftOutText(const LeftOut& out, bool past, const LayerRules& rules, const std::vector<AreaName>& areas) {
    // The ground and the variation take the singular verb, the keep-outs, keep-ins and edges the
    // plural; in the past tense both are the same.
    const std::string verb = past ? " left out " : " leaves out ", verbs = past ? " left out " : " leave out ";
    std::vector<std::string> said;
    // The ground's causes, where the layer has limits; then its keep-outs
    // and keep-ins, each area named with what it left out.
    if (rules.ground.any()) {
        std::string parts;
        for (std::size_t i = 0; i < kCauses; ++i) {
            const auto c = static_cast<Cause>(i);
            // Causes that left out nothing are skipped; when that empties the list, the brackets
            // go too and only the total stays.
            if (!isGroundCause(c) || out[c] == 0) continue;
            if (!parts.empty()) parts += ", ";
            parts += std::string(causeName(c)) + " " + std::to_string(out[c]);
        }
        said.push_back("the ground" + verb + std::to_string(out.ground()) + (parts.empty() ? "" : " (" + parts + ")"));
    }
    // false comes first, so keep-outs are told before keep-ins.
    for (const bool in : {false, true}) {
        if ((in ? rules.keepIns : rules.keepOuts).empty()) continue;
        const Cause c = in ? Cause::KeepIn : Cause::KeepOut;
        std::string named;
        // The same index pairs a count with its area's name, so both lists must be in the same
        // order. The loop stops at the shorter one; the total below comes from out[c] and does not
        // depend on the names.
        for (std::size_t a = 0; a < out.byArea.size() && a < areas.size(); ++a)
            if (out.byArea[a] > 0 && areas[a].in == in)
                named += (named.empty() ? "" : ", ") + areas[a].name + " " + std::to_string(out.byArea[a]);
        said.push_back("the " + std::string(causeName(c)) + verbs + std::to_string(out[c]) +
                       (named.empty() ? "" : " (" + named + ")"));
    }
    if (rules.edge.any()) said.push_back("the edges" + verbs + std::to_string(out[Cause::Edge]));
    if (rules.wander.any()) said.push_back("the variation" + verb + std::to_string(out[Cause::Variation]));
    std::string text;
    for (const std::string& part : said) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Adds the clauses in a fixed order: asked, clumps, rules, spacing. With 100 asked, 240 clumped,
// 15 left out by the edges and 25 by the spacing: "; the mask asked for 100, the clumps placed
// 240, the edges left out 15, the spacing left out 25."
std::string ruledSavedText(std::int64_t written, std::string_view type, std::int64_t asked, const LeftOut& out,
                           const LayerRules& rules, bool unspacedInSpacedRun, const std::vector<AreaName>& areas,
                           std::int64_t clumped) {
    const bool spaced = rules.spacing.has_value();
    std::string text = savedText(written, type);
    text.pop_back();  // the full stop
    text += "; the mask asked for " + std::to_string(asked);
    if (rules.cluster) text += ", the clumps placed " + std::to_string(clumped);
    // An empty fragment is passed over, or a stray comma would remain.
    if (const std::string left = rulesLeftOutText(out, true, rules, areas); !left.empty()) text += ", " + left;
    if (spaced) text += ", the spacing left out " + std::to_string(out[Cause::Spacing]);
    if (unspacedInSpacedRun) text += ", not spaced";
    return text + ".";
}

// Returns "" for a layer with neither clumps nor filters. Clumps alone give just their count; the
// number placed is told only when a filter can change it.
std::string ruledInfoText(const LeftOut& out, std::int64_t placed, const LayerRules& rules,
                          const std::vector<AreaName>& areas, std::int64_t clumped) {
    std::string text = rules.cluster ? "the clumps place " + std::to_string(clumped) : "";
    if (!rules.filters()) return text;
    if (!text.empty()) text += "; ";
    return text + rulesLeftOutText(out, false, rules, areas) + "; " + std::to_string(placed) + " placed";
}

std::string clumpsText(const Cluster& c) {
    // Only exactly 1 takes the singular.
    return "in clumps of " + platform::decimalText(c.objects) + (c.objects == 1 ? " object" : " objects") + " spread " +
           platform::decimalText(c.spread) + " m";
}

namespace {

std::string shortNumber(double v) {
    return platform::decimalText(v);
}

}  // namespace

// Names only the settings that differ from their neutral value, so the result is "" when nothing
// varies.
std::string variationText(const Variation& v) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    // A range with equal ends is told as one number: 0.8 and 1.2 give "scale 0.8 to 1.2", 2 and 2
    // give "scale 2".
    if (v.scale)
        add(v.scale->first == v.scale->second ? "scale " + shortNumber(v.scale->first)
                                              : "scale " + shortNumber(v.scale->first) + " to " + shortNumber(v.scale->second));
    if (v.tilt > 0) add("tilt up to " + shortNumber(v.tilt) + " degrees");
    if (v.align > 0) add("align " + shortNumber(v.align));
    // An elevation of 0 to 0 goes unsaid unless it is absolute; then it still reads "elevation 0 m
    // over the ground's height".
    if (v.elevation != std::pair{0.0, 0.0} || v.absolute) {
        const auto& [low, high] = v.elevation;
        std::string e = "elevation " + (low == high ? shortNumber(low) : shortNumber(low) + " to " + shortNumber(high)) + " m";
        add(v.absolute ? e + " over the ground's height" : e);
    }
    return text;
}

std::string pictureSavedText(std::string_view path, std::int64_t objects) {
    std::string text = "Saved the picture \"";
    text += path;
    text += "\" of " + std::to_string(objects) + " object(s).";
    return text;
}

}  // namespace velstra2
