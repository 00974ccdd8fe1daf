/*
 * Turns the text of a TOML recipe into a Recipe and checks that its outputs would not overwrite
 * its masks or one another. readRecipe loads the file up to a size limit and passes it to
 * parseRecipe, where toml++ builds a table and a Reader walks it. A syntax error ends the work at
 * once, while the Reader gathers the problems it meets and throws them together in one
 * RecipeError. Paths are joined to the recipe's folder as they are read. outputProblems works on a
 * finished Recipe once the folder for the lists is known, and returns its messages instead of
 * throwing.
 */
#include "recipe.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

// Both macros must be set before the include to have an effect. Recipes are parsed here and not
// written, so the formatters are left out.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "engine/count/density.h"
#include "engine/mask/bmp_reader.h"
#include "engine/platform.h"
#include "engine/write/picture.h"

#include "suggest.h"

namespace velstra2::cli {

namespace fs = std::filesystem;

namespace {

// The keys Reader::read accepts, also used for spelling hints. A key that is read below but
// missing here would be reported as unknown.
const std::vector<std::string> kRecipeKeys = {"landmass", "scatter", "seed",     "spacing", "output",
                                              "picture",  "picture-size", "mask", "layer"};
// The same for the keys of one [[layer]], checked in Reader::layer.
const std::vector<std::string> kLayerKeys = {"type", "mask", "channel", "density", "spacing"};

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A number as the recipe would write it: shortest, "." whatever the locale.
std::string numberText(double v) {
    // These two come first because their texts hold neither "." nor "e" and would otherwise end up
    // as "nan.0" or "inf.0".
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    std::string text(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    // 3.0 comes out of to_chars as "3" and is shown as "3.0", so the message does not look like an
    // integer. 1e+30 already has its "e" and stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";  // written as a decimal, shown as one
    return text;
}

// A value in words for messages: what was written where something else was
// wanted.
std::string shown(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string: {
            const std::string& s = n.as_string()->get();
            std::string text;
            // At most 60 bytes are shown, and a longer text gets "..." after the closing quote.
            // Line breaks and control characters are replaced so that one problem stays on one
            // line.
            for (char c : s.substr(0, 60)) {
                if (c == '\n') text += "\\n";
                else if (static_cast<unsigned char>(c) < 0x20) text += '?';
                else text += c;
            }
            return "the text " + inQuotes(text) + (s.size() > 60 ? "..." : "");
        }
        case toml::node_type::integer: return std::to_string(n.as_integer()->get());
        case toml::node_type::floating_point: return numberText(n.as_floating_point()->get());
        case toml::node_type::boolean: return n.as_boolean()->get() ? "true" : "false";
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "a list";
        default: return "a date or time";
    }
}

// toml++ counts lines and columns from 1 and uses 0 for an unknown position, which is raised to 1
// here.
RecipeSpot spotOf(const toml::source_region& s) {
    return RecipeSpot{std::max<std::uint32_t>(s.begin.line, 1), std::max<std::uint32_t>(s.begin.column, 1)};
}

// The recipe's folder joined with a path the recipe gives (absolute paths
// stay as they are).
std::string fromFolderOf(const std::string& file, const std::string& path) {
    const fs::path folder = platform::filePath(file).parent_path();
    // The / operator drops the folder when the right side is absolute. For the recipe
    // "maps/a.toml", "m.bmp" becomes "maps/m.bmp"; a recipe named without a folder leaves the path
    // alone.
    const fs::path joined = folder / platform::filePath(path);
#if defined(_WIN32)
    // string() would convert to the system's code page here and could lose letters, so the path is
    // taken as UTF-8.
    const std::u8string utf8 = joined.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return joined.string();
#endif
}

bool endsWithPng(const std::string& path) {
    // The length is tested first because size() - 4 would wrap around on a shorter name and make
    // substr throw.
    return path.size() >= 4 && lowerCase(path.substr(path.size() - 4)) == ".png";
}

// Appends the code point as UTF-8.
void putUtf8(std::string& out, char32_t c) {
    // The lead byte carries the length and the top bits, and each byte after it six more bits.
    // 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The lower-case letter of an upper-case one in the scripts foldedCase
// knows; any other code point as it is.
char32_t lowerLetter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1
    // In these ranges the capital is the even one of each pair, so setting the lowest bit gives
    // the small letter and leaves a small letter unchanged.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;  // Latin Extended-A: pairs
    // Here the pairs start on odd numbers: 0x139 becomes 0x13A, and 0x13A stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    // The small letter of this one lies back in Latin-1, outside the pairs.
    if (c == 0x178) return 0xFF;
    // 0x3A2 is an unassigned gap in the row of capitals. The accented capitals below lie apart
    // from it and need offsets of their own.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;  // Cyrillic
    // This row sits before the main capitals but its small letters come after the main small ones,
    // hence 80: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Fills one Recipe from a parsed table and collects what is wrong on the way. The recipe's file
// name must be set beforehand, since both paths and messages are built from it. The lists of
// problems and types are not cleared, so a Reader serves one recipe.
class Reader {
public:
    Reader(Recipe& recipe) : r_(recipe) {}

    // The order of the steps matters: landmass comes before any spacing, which is checked against
    // it, and the recipe's mask and spacing come before the layers that fall back on them. If any
    // problem was found, this throws at the end and the half-filled Recipe must not be used.
    void read(const toml::table& root) {
        for (auto&& [key, value] : root) {
            const std::string name(key.str());
            if (std::find(kRecipeKeys.begin(), kRecipeKeys.end(), name) == kRecipeKeys.end())
                problem(spotOf(key.source()), "unknown key " + inQuotes(name) + didYouMean(name, kRecipeKeys));
        }
        // A missing key has no place of its own, so it is reported at the start of the file.
        const RecipeSpot top{1, 1};
        if (const auto v = whole(root, "landmass", kMinLandmass, kMaxLandmass, top, true)) r_.landmass = static_cast<int>(*v);
        // Set only when the recipe spells out "classic". A recipe without scatter is free to
        // become even when a spacing asks for it.
        std::optional<RecipeSpot> classicAt;
        if (const toml::node* n = root.get("scatter")) {
            const auto* s = n->as_string();
            if (s != nullptr && s->get() == "classic") {
                r_.scatter = Scatter::Classic;
                classicAt = spotOf(n->source());
            } else if (s != nullptr && s->get() == "even") {
                r_.scatter = Scatter::Even;
            } else {
                problem(spotOf(n->source()), "scatter takes \"classic\" or \"even\", not " + shown(*n));
            }
        }
        // The upper bound makes the value fit 32 bits, so the cast loses nothing.
        if (const auto v = whole(root, "seed", 0, UINT32_MAX, top, false)) r_.seed = static_cast<std::uint32_t>(*v);
        // Where the first spacing stands. It is set even when the value is wrong, and layer() sets
        // it if the recipe itself has none.
        std::optional<RecipeSpot> spacingAt;
        if (const toml::node* n = root.get("spacing")) {
            spacingAt = spotOf(n->source());
            r_.spacing = spacing(*n, false);
        }
        r_.output = path(root, "output", top, true, r_.outputAt);
        r_.picture = path(root, "picture", top, false, r_.pictureAt);
        // A non-empty picture means path() found a text under the key, so as_string() below is not
        // null. The message quotes that text, not the joined path.
        if (!r_.picture.empty() && !endsWithPng(r_.picture))
            problem(r_.pictureAt, "picture takes the name of a PNG file, ending in .png, not " +
                                      inQuotes(root.get("picture")->as_string()->get()));
        if (const auto v = whole(root, "picture-size", kMinPictureSize, kMaxPictureSize, top, false)) {
            r_.pictureSize = static_cast<int>(*v);
            if (r_.picture.empty())
                problem(spotOf(root.get("picture-size")->source()), "picture-size needs a picture");
        }
        RecipeSpot maskAt;
        const std::string mask = path(root, "mask", top, false, maskAt);

        // list stays null when layer is something other than an array, such as a single table
        // written [layer].
        const toml::node* layers = root.get("layer");
        const toml::array* list = layers != nullptr ? layers->as_array() : nullptr;
        if (layers == nullptr) {
            problem(top, "the recipe has no [[layer]]: each layer is a table of its own, [[layer]] and its "
                         "type, mask, channel, density and spacing");
        } else if (list == nullptr) {
            problem(spotOf(layers->source()),
                    "layer takes tables, each written [[layer]] (two brackets), not " + shown(*layers));
        } else if (list->empty()) {
            problem(spotOf(layers->source()), "layer is empty: the recipe needs at least one");
        } else {
            for (const toml::node& n : *list) {
                if (const toml::table* t = n.as_table()) layer(*t, mask, maskAt, spacingAt);
                else problem(spotOf(n.source()), "each layer is a table, not " + shown(n));
            }
        }

        // One layer with a spacing makes the whole run spaced, even if that spacing is 0.
        r_.spaced = r_.spacing.has_value() || spacingAt.has_value();
        if (classicAt && spacingAt)
            problem(*spacingAt, "spacing needs the even scatter, not scatter = \"classic\" (line " +
                                    std::to_string(classicAt->line) +
                                    "): the classic scatter's draws are tied to the window's bytes, so it cannot "
                                    "move an object that stands too close");
        if (r_.spaced && !classicAt) r_.scatter = Scatter::Even;
        // A layer's own 0 counts as set and is kept. With 3.0 for the recipe, a layer with 0 keeps
        // 0 and a layer without the key gets 3.0; if the recipe has none either, the layer stays
        // unset.
        for (RecipeLayer& l : r_.layers)
            if (!l.spacing) l.spacing = r_.spacing;
        if (!problems_.empty()) {
            // In the order they stand in the file.
            std::stable_sort(problems_.begin(), problems_.end(), [](const Problem& a, const Problem& b) {
                return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
            });
            std::string all;
            for (const Problem& p : problems_) all += (all.empty() ? "" : "\n") + r_.where(p.at) + p.why;
            throw RecipeError(all);
        }
    }

private:
    struct Problem {
        RecipeSpot at;
        std::string why;
    };
    void problem(RecipeSpot at, const std::string& why) { problems_.push_back(Problem{at, why}); }

    // A whole number in [min, max] under `key`, or nothing when the key is
    // missing (a problem when required) or wrong.
    std::optional<std::int64_t> whole(const toml::table& t, const char* key, std::int64_t min, std::int64_t max,
                                      RecipeSpot tableAt, bool required, const std::string& what = "") {
        const toml::node* n = t.get(key);
        const std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        if (n == nullptr) {
            if (required) problem(tableAt, (what.empty() ? "the recipe" : what) + " has no " + key + " (" + range + ")");
            return std::nullopt;
        }
        const auto* v = n->as_integer();
        // as_integer() is null for 5.0 as well, since a TOML float is not taken for a whole
        // number. The range is tested on 64 bits, before callers cast to a narrower type.
        if (v == nullptr || v->get() < min || v->get() > max) {
            problem(spotOf(n->source()), std::string(key) + " takes " + range + ", not " + shown(*n));
            return std::nullopt;
        }
        return v->get();
    }

    // A spacing in metres: above 0 for the recipe's, 0 or more for a
    // layer's own, at most the landmass's diagonal when the landmass is known.
    std::optional<double> spacing(const toml::node& n, bool zeroAllowed) {
        // A node that is not a number leaves NaN here, which the isfinite test below turns down
        // together with a written nan or inf.
        double v = std::nan("");
        if (const auto* i = n.as_integer()) v = static_cast<double>(i->get());
        else if (const auto* f = n.as_floating_point()) v = f->get();
        // A landmass of 1000 allows up to 1414.21 m. Without a usable landmass the limit is
        // infinite, so a wrong landmass does not bring false complaints about spacings.
        const double diagonal = r_.landmass > 0 ? r_.landmass * std::sqrt(2.0) : INFINITY;
        // Adding 0.0 turns a written -0.0, which passes v >= 0, into plain 0.0.
        if (std::isfinite(v) && (zeroAllowed ? v >= 0 : v > 0) && v <= diagonal) return v + 0.0;
        std::string bound;
        if (r_.landmass > 0) {
            char buf[32];
            bound = std::string(" and at most the landmass's diagonal (") +
                    std::string(buf, std::to_chars(buf, buf + sizeof buf, diagonal, std::chars_format::fixed, 2).ptr) +
                    " m)";
        }
        problem(spotOf(n.source()), std::string("spacing takes a distance in metres, ") +
                                        (zeroAllowed ? "0 or more" : "above 0") + bound + ", not " + shown(n));
        return std::nullopt;
    }

    // A text under `key`, taken as a path from the recipe's folder; "" when
    // missing (a problem when required) or wrong.
    std::string path(const toml::table& t, const char* key, RecipeSpot tableAt, bool required, RecipeSpot& at,
                     const std::string& what = "") {
        const toml::node* n = t.get(key);
        if (n == nullptr) {
            if (required) problem(tableAt, (what.empty() ? "the recipe" : what) + " has no " + key);
            return "";
        }
        // Set before the value is checked, so the place is known for a wrong value too. When the
        // key is missing, at is left as the caller had it.
        at = spotOf(n->source());
        const auto* s = n->as_string();
        if (s == nullptr || s->get().empty()) {
            problem(at, std::string(key) + " takes a file name in quotes, not " + (s ? "an empty text" : shown(*n)));
            return "";
        }
        // A TOML text can hold this through an escape. System calls end a name there, so a
        // different file would be opened.
        if (s->get().find('\0') != std::string::npos) {
            problem(at, std::string(key) + " holds a NUL character, which no file name takes");
            return "";
        }
        return fromFolderOf(r_.file, s->get());
    }

    // Reads one [[layer]], carrying on after a mistake so that its other keys are checked as well.
    // The layer joins the recipe only if the type, mask, channel, density and any spacing are
    // right. spacingAt is both read and set.
    void layer(const toml::table& t, const std::string& recipeMask, RecipeSpot recipeMaskAt,
               std::optional<RecipeSpot>& spacingAt) {
        RecipeLayer l;
        l.at = spotOf(t.source());
        for (auto&& [key, value] : t) {
            const std::string name(key.str());
            if (std::find(kLayerKeys.begin(), kLayerKeys.end(), name) == kLayerKeys.end())
                problem(spotOf(key.source()),
                        "unknown key " + inQuotes(name) + " in a layer" + didYouMean(name, kLayerKeys));
        }
        bool ok = true;
        // The type is read first so that later messages can name the layer by it.
        std::string what = "the layer";
        if (const toml::node* n = t.get("type")) {
            l.typeAt = spotOf(n->source());
            const auto* s = n->as_string();
            if (s == nullptr) {
                problem(l.typeAt, "type takes a name in quotes, not " + shown(*n));
                ok = false;
            } else {
                l.type = s->get();
                what = "the layer " + inQuotes(l.type);
                if (const std::string why = typeNameProblem(l.type); !why.empty()) {
                    problem(l.typeAt, "the type " + inQuotes(l.type) + " cannot name its list file: " + why);
                    ok = false;
                }
            }
        } else {
            problem(l.at, "the layer has no type (the name written in its lines and of its list file)");
            ok = false;
        }
        // The exact match is tried before the folded one because its message fits better. The
        // letter case rule holds on every platform, so a recipe does not depend on where it is
        // run.
        if (ok) {
            for (const auto& [other, otherAt] : types_) {
                if (other == l.type) {
                    problem(l.typeAt, "the type " + inQuotes(l.type) + " is used twice (first at line " +
                                          std::to_string(otherAt.line) +
                                          "): each type is a list of its own, written to its own file");
                    ok = false;
                    break;
                }
                if (foldedCase(other) == foldedCase(l.type)) {
                    problem(l.typeAt, "the types " + inQuotes(other) + " (line " + std::to_string(otherAt.line) +
                                          ") and " + inQuotes(l.type) +
                                          " differ only in letter case: Windows takes their list files for one");
                    ok = false;
                    break;
                }
            }
            if (ok) types_.emplace_back(l.type, l.typeAt);
        }
        std::string mask = path(t, "mask", l.at, false, l.maskAt, what);
        // path() gives "" for a missing key and for a wrong one. Only a missing key falls back on
        // the recipe's mask; a wrong one has already been reported.
        if (mask.empty() && t.get("mask") == nullptr) {
            if (recipeMask.empty()) {
                problem(l.at, what + " has no mask (give the layer a mask, or the recipe one for every layer)");
                ok = false;
            }
            mask = recipeMask;
            l.maskAt = recipeMaskAt;
        } else if (mask.empty()) {
            ok = false;
        }
        if (const toml::node* n = t.get("channel")) {
            l.channelAt = spotOf(n->source());
            const auto* s = n->as_string();
            // A value that is not a text becomes "", matches no color and ends in the problem
            // below.
            const std::string c = s != nullptr ? s->get() : "";
            if (c == "red") l.channel = Channel::Red;
            else if (c == "green") l.channel = Channel::Green;
            else if (c == "blue") l.channel = Channel::Blue;
            else problem(l.channelAt, "channel takes \"red\", \"green\" or \"blue\", not " + shown(*n)), ok = false;
        } else {
            l.channelAt = l.at;
        }
        if (const auto v = whole(t, "density", kMinDensity, kMaxDensity, l.at, true, what)) l.density = static_cast<int>(*v);
        else ok = false;
        if (const toml::node* n = t.get("spacing")) {
            if (!spacingAt) spacingAt = spotOf(n->source());
            l.spacing = spacing(*n, true);
            // The key is present here, so an empty result means its value was refused.
            if (!l.spacing) ok = false;
        }
        if (!ok) return;
        // Layers naming the same mask share one entry. The paths are compared as normalized text,
        // so "maps/a.bmp" and "maps/./a.bmp" match, but links are not followed.
        const auto known = std::find_if(r_.masks.begin(), r_.masks.end(), [&](const RecipeMask& m) {
            return platform::filePath(m.path).lexically_normal() == platform::filePath(mask).lexically_normal();
        });
        // For a new mask this is the current size, which is the index it gets from the push_back
        // below: with two masks known, the third gets 2. It is worked out first because push_back
        // may invalidate known.
        l.mask = static_cast<std::size_t>(known - r_.masks.begin());
        if (known == r_.masks.end()) r_.masks.push_back(RecipeMask{mask, l.maskAt});
        r_.layers.push_back(l);
    }

    Recipe& r_;
    std::vector<Problem> problems_;
    std::vector<std::pair<std::string, RecipeSpot>> types_;  // every type name given, with its place
};

}  // namespace

const std::vector<std::string>& recipeKeys() { return kRecipeKeys; }
const std::vector<std::string>& layerKeys() { return kLayerKeys; }

// Gives a prefix such as "a.toml:4:1: ", ready for the message to follow.
std::string Recipe::where(RecipeSpot at) const {
    return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
}

// file is not opened here; it serves as the name in messages and as the base for relative paths.
// It is set first because both the syntax error and the Reader use it.
Recipe parseRecipe(std::string_view text, const std::string& file) {
    Recipe recipe;
    recipe.file = file;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        throw RecipeError(recipe.where(spotOf(e.source())) + "not TOML: " +
                          std::string(e.description()));
    }
    Reader(recipe).read(root);
    return recipe;
}

Recipe readRecipe(const std::string& file) {
    const fs::path p = platform::filePath(file);
    std::error_code ec;
    // On some systems a folder opens like a file and fails only when read, so it is ruled out
    // first. With ec a missing file does not throw here and is reported by the open below.
    if (fs::is_directory(p, ec)) throw RecipeError(file + ": a folder, not a recipe");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw RecipeError(file + ": cannot be read: " + std::strerror(errno));
    std::string text;
    char buf[65536];
    // The last block is usually short: read() then fails, but gcount() still tells how many bytes
    // arrived. The next round gets 0 and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so a huge file is given up at most one buffer past the limit.
        if (text.size() > kMaxRecipeBytes)
            throw RecipeError(file + ": more than " + std::to_string(kMaxRecipeBytes / 1024) +
                              " KiB, larger than any recipe: is it one?");
    }
    // Reaching the end sets the eof and fail bits in normal use; bad() singles out a real read
    // error.
    if (in.bad()) throw RecipeError(file + ": cannot be read: " + std::strerror(errno));
    return parseRecipe(text, file);
}

bool looksLikePicture(const std::string& path) {
    std::ifstream in(platform::filePath(path), std::ios::binary);
    std::uint8_t head[16] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // May be less than 16, or 0 if the file does not open, so the tests go by the bytes that were
    // really read.
    const auto n = static_cast<std::size_t>(in.gcount());
    return (n >= 2 && head[0] == 'B' && head[1] == 'M') || !otherImageKind(head, n).empty();
}

// Returns the reason as the end of a sentence, or "" when the name will do. The Windows rules are
// applied on every platform.
std::string typeNameProblem(const std::string& type) {
    if (type.empty()) return "it is empty";
    // 251 bytes and the four of ".txt" make 255.
    if (type.size() > 251) return "it is longer than a file name may be (251 bytes before \".txt\")";
    for (const char ch : type) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\') return std::string("it holds '") + ch + "', a folder separator";
        // This must come before the strchr below, which would find the end of its own string for a
        // NUL.
        if (c < 0x20 || c == 0x7F) return "it holds a control character (a line break, a tab...)";
        if (std::strchr("<>:\"|?*", c) != nullptr) return std::string("it holds '") + ch + "', which Windows refuses";
    }
    if (type == "." || type == "..") return "it names a folder";
    if (type.back() == '.' || type.back() == ' ') return "it ends in a dot or a space, which Windows drops";
    // Windows takes these for devices, with any extension after them.
    std::string stem = type.substr(0, type.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& ch : stem) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    static const char* const kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    bool reserved = std::find_if(std::begin(kReserved), std::end(kReserved),
                                 [&](const char* r) { return stem == r; }) != std::end(kReserved);
    // One digit must follow: "COM1" is reserved, while "COM" and "COM10" are not.
    if ((stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0)) {
        const std::string digit = stem.substr(3);
        reserved = reserved || (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
                   digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";  // superscript 1, 2, 3
    }
    if (reserved) return "Windows reserves " + stem + " for a device";
    return "";
}

// Folds letter by letter for comparing names, not for showing them. Scripts that lowerLetter does
// not know pass through and so compare exactly.
std::string foldedCase(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A stray byte or a sequence cut off at the end is taken one byte at a time, and bytes
        // from 0x80 up are copied as they are. Broken UTF-8 therefore causes no error.
        if (len == 1 || i + len > utf8.size()) {
            out += static_cast<char>(b < 0x80 ? lowerLetter(b) : b);
            ++i;
            continue;
        }
        // The shift leaves the lead byte's own bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 89 gives 3, then 3 << 6 | 9 = 0xC9, which is folded to 0xE9.
        char32_t c = b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        putUtf8(out, lowerLetter(c));
        i += len;
    }
    return out;
}

namespace {

// Whether two names are one file: the same file where both exist (links
// and letter case as the file system takes them), else the same path once
// made absolute with links resolved, letter case aside on Windows.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path pa = platform::filePath(a), pb = platform::filePath(b);
    // equivalent() asks the file system, so two names joined by a hard or symbolic link count as
    // one file.
    if (fs::exists(pa, ec) && fs::exists(pb, ec)) return fs::equivalent(pa, pb, ec);
    // An output often does not exist yet. weakly_canonical resolves the part of the path that does
    // and tidies the rest; absolute comes first because a relative path with no existing part
    // would stay relative.
    const fs::path ca = fs::weakly_canonical(fs::absolute(pa, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(pb, ec), ec);
#if defined(_WIN32)
    const std::u8string ua = ca.u8string(), ub = cb.u8string();
    return foldedCase(std::string(ua.begin(), ua.end())) == foldedCase(std::string(ub.begin(), ub.end()));
#else
    return ca == cb;
#endif
}

}  // namespace

// Nothing is written here, so a caller can run this before the first list is made. Lists come
// first and the picture last, so a clash between them is reported at the picture.
std::vector<std::string> outputProblems(const Recipe& recipe, const std::string& dir) {
    struct Output {
        std::string path, what;
        RecipeSpot at;
    };
    std::vector<Output> outputs;
    for (const RecipeLayer& l : recipe.layers) {
        const std::string path = listPath(dir, l.type);
        outputs.push_back({path, "the list " + inQuotes(path), l.typeAt});
    }
    if (!recipe.picture.empty()) outputs.push_back({recipe.picture, "the picture " + inQuotes(recipe.picture), recipe.pictureAt});
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Output& o = outputs[i];
        for (const RecipeMask& m : recipe.masks)
            if (sameFile(o.path, m.path))
                problems.push_back(recipe.where(o.at) + o.what + " would overwrite the mask " + inQuotes(m.path) +
                                   " (line " + std::to_string(m.at.line) + ")");
        // Looking only at earlier outputs tests each pair once: with three, 1-0, 2-0 and 2-1.
        for (std::size_t j = 0; j < i; ++j)
            if (sameFile(o.path, outputs[j].path))
                problems.push_back(recipe.where(o.at) + o.what + " would overwrite " + outputs[j].what + " (line " +
                                   std::to_string(outputs[j].at.line) + ")");
    }
    return problems;
}

// dir must not be empty, since back() needs a character. "out" and "out/" with the type "oak" both
// give "out/oak.txt" outside Windows.
std::string listPath(const std::string& dir, const std::string& type) {
#if defined(_WIN32)
    const bool separated = dir.back() == '/' || dir.back() == '\\';
    return separated ? dir + type + ".txt" : dir + "\\" + type + ".txt";
#else
    return dir.back() == '/' ? dir + type + ".txt" : dir + "/" + type + ".txt";
#endif
}

}  // namespace velstra2::cli
