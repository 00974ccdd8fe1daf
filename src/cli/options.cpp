/*
 * Turns the command line's arguments into an Options, or throws a UsageError that words the first
 * problem met. parseOptions settles --help and --version, picks the command, gathers the option
 * values as text against that command's rules, and then follows one of three paths: a heightmap
 * described alone, a recipe, or a mask. The mask path alone builds the lists, one for each type;
 * resolveSpacings then gives them their spacings, so it has to come after the last list is added.
 * The small parsers before it each check the form and range of one value.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "engine/platform.h"
#include "engine/write/list_job.h"

#include "recipe.h"
#include "suggest.h"

namespace velstra2::cli {

namespace fs = std::filesystem;

// The ranges and defaults named here are plain text, not built from the constants the parser
// checks against (kMinDensity, kMaxLandmass and their like). A limit, default or option that
// changes has to be changed in both places, and in rulesFor.
const char* const kUsage =
    "Usage:\n"
    "  velstra2-cli info MASK --landmass L [--channel red|green|blue] [--density D]\n"
    "                    [--spacing R [--seed S]]\n"
    "  velstra2-cli info MASK --landmass L [--red NAME:D]... [--green NAME:D]...\n"
    "                    [--blue NAME:D]... [--spacing R|NAME=R]... [--seed S]\n"
    "  velstra2-cli list MASK --landmass L --type NAME --density D --output FILE [--seed S]\n"
    "                    [--scatter classic|even] [--spacing R|NAME=R]... [--picture PNG]\n"
    "                    [--picture-size N] [--line five|full|csv] [--origin E:N]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli multi MASK --landmass L [--red NAME:D]... [--green NAME:D]...\n"
    "                    [--blue NAME:D]... --dir DIR [--seed S] [--scatter classic|even]\n"
    "                    [--spacing R|NAME=R]... [--picture PNG] [--picture-size N]\n"
    "                    [--line five|full|csv] [--origin E:N]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli picture MASK --landmass L (--density D | [--red NAME:D]... [--green NAME:D]...\n"
    "                    [--blue NAME:D]...) --output PNG [--type NAME] [--seed S]\n"
    "                    [--scatter classic|even] [--spacing R|NAME=R]... [--picture-size N]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli run RECIPE [--seed S] [--dir DIR] [--line five|full|csv] [--origin E:N]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli RECIPE [--seed S] [--dir DIR] [--line five|full|csv] [--origin E:N]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli info RECIPE [--seed S]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli picture RECIPE --output PNG [--picture-size N] [--seed S]\n"
    "                    [--heightmap FILE [--heights LO:HI] [--heightmap-grid G]]\n"
    "  velstra2-cli info --heightmap FILE --landmass L [--heights LO:HI]\n"
    "                    [--heightmap-grid points|cells]\n"
    "  velstra2-cli --help | --version\n"
    "\n"
    "Turns a square BMP or PNG mask into object placement lists, as the velstra2\n"
    "window does.\n"
    "\n"
    "Commands:\n"
    "  info    print the square size of one pixel and how many objects a channel\n"
    "          yields (default: red, density 1), or each type of --red, --green,\n"
    "          --blue or each layer of a RECIPE yields; with a spacing also how\n"
    "          many of them the spacing leaves out\n"
    "  list    write the object list for type NAME from the red channel to FILE\n"
    "  multi   write DIR/NAME.txt for each channel given, in red, green, blue order;\n"
    "          the density is what follows the last ':'\n"
    "  picture draw where the objects of list (with --density), of multi (with\n"
    "          --red, --green, --blue) or of a RECIPE land, as a PNG, without\n"
    "          writing the lists\n"
    "  run     write the list of every layer of a RECIPE, a TOML file (see below);\n"
    "          a RECIPE given alone, with no command, is run the same way\n"
    "\n"
    "Options:\n"
    "  --landmass L      landmass edge length in metres, 2 to 500000 (all commands)\n"
    "  --channel C       info: the channel counted, red, green or blue in any letter\n"
    "                    case (default red)\n"
    "  --density D       info, list, picture: objects for a pixel of value 255,\n"
    "                    1 to 100 (info's default 1)\n"
    "  --type NAME       list, picture: the type name written in every line (for\n"
    "                    picture: shown in its legend), any text on one line\n"
    "  --output FILE     list: the file written (created, or emptied first); '-' is\n"
    "                    standard output; picture: the PNG file written\n"
    "  --red NAME:D      info, multi, picture: the red channel's type name and\n"
    "                    density (1 to 100);\n"
    "  --green NAME:D    the same for green,\n"
    "  --blue NAME:D     and for blue; multi needs at least one of the three. A\n"
    "                    channel given several times gives several types from it\n"
    "                    (--red pine:6 --red birch:4), each type a list of its own;\n"
    "                    a type name may be given once only\n"
    "  --dir DIR         multi, run: the folder the lists are written to, made with\n"
    "                    its parents when missing; for run it replaces the recipe's\n"
    "                    output (DIR from the current folder)\n"
    "  --seed S          list, multi, picture, run, info with a spacing or a recipe:\n"
    "                    start the generator as srand(S) would, 0 to 4294967295;\n"
    "                    without it, it starts unseeded, as the window's does (run:\n"
    "                    replaces the recipe's seed)\n"
    "  --scatter M       list, multi, picture: classic (default): the window's\n"
    "                    scatter, byte for byte; even: each object uniform over its\n"
    "                    whole pixel square with its own direction (PCG64\n"
    "                    generator, seeded by --seed)\n"
    "  --spacing R       info, list, multi, picture: no two objects of the run closer\n"
    "                    than R metres (a decimal number above 0, at most the\n"
    "                    landmass's diagonal), all lists and types together; the\n"
    "                    mask still sets the density, up to a dense random packing\n"
    "                    (about 0.7 objects a R x R). Uses the even scatter\n"
    "                    (--scatter classic is refused); the result says how many\n"
    "                    objects the spacing left out\n"
    "  --spacing NAME=R  info, list, multi, picture: the type NAME's own spacing, 0\n"
    "                    or more (split at the last '='; one for each type at most).\n"
    "                    Each object owns a disc of diameter R, so objects of types\n"
    "                    a and b stand at least (R_a + R_b) / 2 apart; types of a\n"
    "                    larger spacing claim their ground first. A bare --spacing R\n"
    "                    beside it covers the types without one of their own;\n"
    "                    without it those types are not spaced (placed as drawn,\n"
    "                    ignoring the others and ignored by them). NAME=0: the\n"
    "                    type's objects may stand on each other, but keep half of\n"
    "                    a spaced type's spacing from its objects. Not with\n"
    "                    info --channel or picture --density, whose objects have no\n"
    "                    type to name\n"
    "  --picture PNG     list, multi: also draw the lists' objects into PNG (after\n"
    "                    writing them)\n"
    "  --picture-size N  list, multi, picture: the picture's width and height, 16\n"
    "                    to 4096 (default 1024)\n"
    "  --line FORM       list, multi, run: five (the default: the window's five\n"
    "                    fields), full (the terrain editors' eight fields,\n"
    "                    \"TYPE\";x;y;yaw;pitch;roll;scale;elevation;, six decimals each)\n"
    "                    or csv (multi and run write TYPE.csv: a header row, then a\n"
    "                    row an object); a recipe's layers' variation (scale, tilt,\n"
    "                    align, elevation) is written in the full line and CSV\n"
    "  --origin E:N      list, multi, run: metres added to every x and y of the full\n"
    "                    line and CSV (the map position of the landmass's south-west\n"
    "                    corner), each below 10000000 from 0; refused with the\n"
    "                    five-field line. Without it, a georeferenced heightmap's\n"
    "                    corner is taken\n"
    "  --heightmap FILE  the landmass's heightmap: a greyscale PNG of 16 or 8 bits, an\n"
    "                    ESRI ASCII grid or a TIFF of one band, square; for run, info\n"
    "                    and picture of a RECIPE it replaces the recipe's (whose\n"
    "                    layers' altitude, slope and aspect limits read it); for list,\n"
    "                    multi and picture of a MASK it puts the ground under the\n"
    "                    picture, so list and multi need --picture; info --heightmap\n"
    "                    FILE --landmass L describes it: its grid, spacing, heights,\n"
    "                    samples without data and the slope's quartiles\n"
    "  --heights LO:HI   the heights in metres of a PNG heightmap's 0 and of its\n"
    "                    largest value (LO below HI; either may be negative)\n"
    "  --heightmap-grid G  points (N samples L / (N - 1) apart, the first and last on\n"
    "                    the landmass's edges) or cells (N squares of L / N, each\n"
    "                    sample at its centre); an ASCII grid or a GeoTIFF tells it\n"
    "                    by its extent, a PNG or a plain TIFF is points when N - 1 is\n"
    "                    a power of two, cells otherwise\n"
    "  --help, -h        show this text\n"
    "  --version         show the version\n"
    "\n"
    "The mask is read as a PNG or a BMP by its first bytes, whatever its name.\n"
    "Options take their value as the next argument or after '='.\n"
    "\n"
    "A RECIPE is a TOML file: the landmass, the scatter, the seed, the spacing, the\n"
    "output folder and picture, the heightmap, and one [[layer]] table per type\n"
    "with its mask, channel, density, spacing, the clumps it grows in (cluster)\n"
    "and the altitude, slope and aspect it grows on; paths are taken from the\n"
    "recipe's folder. It is checked in full before anything is written: each\n"
    "problem is named by the recipe's line and column, with exit status 2. Its\n"
    "layers are written in the file's order, as multi writes its lists;\n"
    "man velstra2-cli lists every key.\n"
    "\n"
    "When a list goes to standard output, the result line goes to standard error.\n"
    "On a terminal a progress line shows the objects written, the percentage, the\n"
    "objects per second and the time left. A list that plainly needs more room\n"
    "than its file system has free is warned of, and written all the same.\n"
    "Interrupted (SIGINT, SIGTERM, SIGHUP), a list ends at its last whole line and\n"
    "the tool says how much was written, then exits with 128 + the signal number.\n"
    "\n"
    "Exit status: 0 success, 1 a mask could not be read or a list could not be\n"
    "written, 2 a usage error, 128 + N interrupted by signal N.\n";

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The sizes are compared first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap to a huge position and compare would throw.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Reads a whole number from min to max, both included, and refuses anything else with a message
// built from `what`. Callers narrow the result to int or uint32_t straight away, so the bounds
// they pass must fit the type they cast to.
long long whole(const std::string& text, long long min, long long max, const std::string& what) {
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first character it cannot use, so ptr != end is what refuses "12x".
    // It skips no leading blanks and takes no '+', and a number too large for long long comes back
    // as an error in ec.
    if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max)
        throw UsageError(what + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", not " + inQuotes(text));
    return v;
}

// Returns the name unchanged. A line break inside it would split the line that carries it, so both
// CR and LF are refused; an empty name passes.
std::string oneLine(const std::string& name, const std::string& option) {
    if (name.find_first_of("\r\n") != std::string::npos)
        throw UsageError(option + " takes a type name on one line");
    return name;
}

ChannelList channelList(Channel channel, const std::string& option, const std::string& value) {
    // Splitting at the last ':' lets a type name hold colons itself: "rock:small:6" is the type
    // "rock:small" with density 6.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos)
        throw UsageError(option + " takes NAME:D (a type name, ':' and a density), not " + inQuotes(value));
    ChannelList list;
    list.channel = channel;
    list.type = oneLine(value.substr(0, colon), option);
    // The range check inside whole() comes before the cast, so nothing is lost in narrowing to
    // int. A missing density, as in "pine:", reaches whole() as an empty text and is refused
    // there.
    list.density = static_cast<int>(
        whole(value.substr(colon + 1), kMinDensity, kMaxDensity, "The density of " + option));
    return list;
}

// A spacing in metres: a decimal number, finite, above 0 (or, for one
// type's own, 0 or above) and at most the landmass's diagonal (no two
// objects could be farther apart). `what` names it in messages.
double spacingOf(const std::string& text, int landmass, bool zeroAllowed, const std::string& what) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars reads "inf" and "nan" as valid numbers, hence the test for a finite value on top
    // of the usual ones.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        throw UsageError(what + " takes a distance in metres, a decimal number such as 2.5, not " + inQuotes(text));
    // The longest distance inside a square of side L is L times the root of 2: a landmass of 1000
    // m allows spacings up to about 1414.21 m.
    const double diagonal = landmass * std::sqrt(2.0);
    if (!(zeroAllowed ? v >= 0 : v > 0) || v > diagonal) {
        char bound[32];
        // to_chars writes no terminating zero, so the text is later cut out by its two pointers.
        // At two decimals the diagonal of the largest landmass the usage text allows, 500000 m, is
        // 707106.78, well within the 32 characters.
        const auto to = std::to_chars(bound, bound + sizeof bound, diagonal, std::chars_format::fixed, 2).ptr;
        throw UsageError(what + " takes a distance " + (zeroAllowed ? "of 0 or more" : "above 0") +
                         " and at most the landmass's diagonal (" + std::string(bound, to) + " m), not " +
                         inQuotes(text));
    }
    return v + 0.0;  // -0 as 0
}

// Starts with a blank because it is appended to what the user wrote: either "--spacing" or "the
// spacing of" and the quoted type.
const char* const kEvenScatterOnly =
    " needs the even scatter: the classic scatter's draws are tied to the window's bytes, so it cannot move an "
    "object that stands too close";

// Gives each list its spacing from the --spacing values in the order given:
// "R" for every list without one of its own, "NAME=R" (split at the last
// '=') for the list of type NAME. `typeless` names the command's form when
// its lists have no type names to give ("" when they have).
void resolveSpacings(Options& o, const std::vector<std::string>& values, bool classicGiven,
                     const std::string& typeless) {
    // Marks by list index which types were named. The spacing value alone could not tell this,
    // since NAME=0 is a real setting, and the marks also reveal a type named twice.
    std::vector<bool> own(o.lists.size(), false);
    for (const std::string& value : values) {
        const auto eq = value.rfind('=');
        if (eq == std::string::npos) {
            // classicGiven is true only when --scatter classic was typed. The classic scatter that
            // is merely the default does not stop a spacing; parseOptions switches it to even
            // afterwards.
            if (classicGiven) throw UsageError(std::string("--spacing") + kEvenScatterOnly);
            if (o.spacing) throw UsageError("--spacing R is given twice (one spacing for every type)");
            // The bare value is only stored here and handed out after the loop, because a NAME=R
            // for one of the lists may still follow it.
            o.spacing = spacingOf(value, o.landmass, false, "--spacing");
            continue;
        }
        // For "oak=old=2.5" the type is "oak=old" and the spacing 2.5, so a name may contain '='.
        const std::string type = value.substr(0, eq);
        const std::string what = "the spacing of " + inQuotes(type);
        // Tested before the name is looked up: in these forms the lone list carries an empty or
        // merely decorative type, and the user is better told which form takes names than that the
        // type is unknown.
        if (!typeless.empty())
            throw UsageError(what + " names a type, but " + typeless +
                             " has no type names: give --spacing R, or the types with --red, --green, --blue");
        if (classicGiven) throw UsageError(what + kEvenScatterOnly);
        const double spacing = spacingOf(value.substr(eq + 1), o.landmass, true, what);
        // Finding the first match is enough, because parseOptions has already refused a type name
        // that occurs twice. The comparison is exact, letter case included.
        const auto list = std::find_if(o.lists.begin(), o.lists.end(), [&](const ChannelList& l) { return l.type == type; });
        if (list == o.lists.end())
            throw UsageError("--spacing names the type " + inQuotes(type) + ", which the run does not have");
        const auto i = static_cast<std::size_t>(list - o.lists.begin());
        if (own[i]) throw UsageError("the type " + inQuotes(type) + " is given two spacings");
        own[i] = true;
        list->rules.spacing = spacing;
    }
    // With types oak and pine, "--spacing oak=0 --spacing 3" gives oak 0 and pine 3, in either
    // order of the two options. Without a bare spacing o.spacing is empty, and the types not named
    // get that empty value, which is different from 0.
    for (std::size_t i = 0; i < o.lists.size(); ++i)
        if (!own[i]) o.lists[i].rules.spacing = o.spacing;
    // Any --spacing value counts, even a single NAME=0, so spaced may be true although no list has
    // a spacing above 0.
    o.spaced = !values.empty();
}

// --heights LO:HI: two finite numbers, LO below HIGH; either may start
// with '-'.
HeightRange heightsOf(const std::string& text) {
    // The search starts at the second character, so the low number can never be empty: ":850" has
    // no separator by this rule and is refused. In "-20:850" the colon is found at index 3. An
    // empty text gives npos as well.
    const auto colon = text.find(':', 1);
    // Succeeds only when the whole part was used up, so the second colon of "1:2:3" makes the high
    // part "2:3" fail.
    const auto number = [&](const std::string& part, double& v) {
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, v);
        return !part.empty() && ec == std::errc() && ptr == end && std::isfinite(v);
    };
    HeightRange r;
    // The test for npos has to stand first, as the substr calls rely on a real position. The last
    // test refuses equal heights too: "5:5" spans no range.
    if (colon == std::string::npos || !number(text.substr(0, colon), r.low) || !number(text.substr(colon + 1), r.high) ||
        !(r.low < r.high))
        throw UsageError("--heights takes LOW:HIGH, the heights in metres of a PNG heightmap's 0 and of its largest "
                         "value, LOW below HIGH (such as -20:850), not " + inQuotes(text));
    return r;
}

HeightGrid heightmapGridOf(const std::string& text) {
    if (text == "points") return HeightGrid::Points;
    if (text == "cells") return HeightGrid::Cells;
    throw UsageError("--heightmap-grid takes points or cells, not " + inQuotes(text) + didYouMean(text, {"points", "cells"}));
}

// --origin E:N: two finite numbers of metres, each below 10000000 from 0.
std::pair<double, double> originOf(const std::string& text) {
    // The same split as in heightsOf: a leading ':' is not taken as the separator, and a minus
    // sign before either number is part of that number.
    const auto colon = text.find(':', 1);
    double e = 0, n = 0;
    const auto number = [&](const std::string& part, double& v) {
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, v);
        // This bound also refuses infinity and NaN, since both compare false, so no separate test
        // for a finite value is needed. The limit itself is excluded.
        return !part.empty() && ec == std::errc() && ptr == end && std::abs(v) < kMaxOrigin;
    };
    if (colon == std::string::npos || !number(text.substr(0, colon), e) || !number(text.substr(colon + 1), n))
        throw UsageError("--origin takes EAST:NORTH, the map position in metres of the landmass's south-west corner, "
                         "each below 10000000 from 0 (such as 200000:0), not " + inQuotes(text));
    // Adding 0.0 turns a negative zero into a plain one, so "-0:5" yields 0 and 5 and no "-0" can
    // carry over into later sums or text.
    return {e + 0.0, n + 0.0};
}

LineForm lineFormOf(const std::string& text) {
    if (const auto form = lineFormNamed(text)) return *form;
    throw UsageError("--line takes five, full or csv, not " + inQuotes(text) + didYouMean(text, {"five", "full", "csv"}));
}

// The three options that every command's rules share. The heightmap-only form of info and
// takenWithRecipe both let them through by this test, so a new heightmap option belongs here and
// in rulesFor.
bool isHeightmapOption(const std::string& name) {
    return name == "--heightmap" || name == "--heights" || name == "--heightmap-grid";
}

// Exact, lower-case names only. Nothing is thrown for other words, because the caller still has to
// try the word as the name of a recipe file.
std::optional<Command> commandNamed(const std::string& name) {
    if (name == "info") return Command::Info;
    if (name == "list") return Command::List;
    if (name == "multi") return Command::Multi;
    if (name == "picture") return Command::Picture;
    if (name == "run") return Command::Run;
    return std::nullopt;
}

[[noreturn]] void unknownCommand(const std::string& name) {
    // --help and --version are among the candidates because a misspelt one given as the first
    // argument ends up here too: it is neither a command nor, normally, a file.
    const std::string suggestion = didYouMean(name, {"info", "list", "multi", "picture", "run", "--help", "--version"});
    throw UsageError("unknown command " + inQuotes(name) +
                     (suggestion.empty() ? " (info, list, multi, picture or run)" : suggestion));
}

bool isFile(const std::string& path) {
    // The overload with an error code does not throw, so a missing or unreachable path simply
    // counts as no file. ec itself is not looked at.
    std::error_code ec;
    return fs::is_regular_file(platform::filePath(path), ec);
}

// A file that info reads as a recipe: one whose first bytes are not those
// of a picture (an empty or unreadable file is left to the mask reader,
// which says what is wrong with it).
bool isRecipe(const std::string& path) {
    std::error_code ec;
    const fs::path p = platform::filePath(path);
    // On failure file_size returns the largest uintmax_t, which would pass the test for a size
    // above 0; !ec catches that. The first bytes are looked at last, once the path is known to be
    // a regular file with something in it.
    return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0 && !ec && !looksLikePicture(path);
}

// The options each command takes, and which of them it needs.
struct OptionRule {
    const char* name;
    // Enforced on the mask path of parseOptions only. The recipe and heightmap-only paths return
    // before that check and test what they need themselves.
    bool required;
};

// The table decides which names the command accepts at all and is also the pool for spelling
// suggestions. Conditions that join several options cannot be expressed here and are tested at the
// end of parseOptions.
std::vector<OptionRule> rulesFor(Command c) {
    std::vector<OptionRule> rules;
    switch (c) {
        case Command::Info:
            // --channel and --density are optional because both have defaults. That they exclude
            // --red, --green and --blue is checked later, when the lists are known.
            rules = {{"--landmass", true}, {"--channel", false}, {"--density", false},
                     {"--red", false},      {"--green", false},  {"--blue", false},
                     {"--spacing", false},  {"--seed", false}};
            break;
        case Command::List:
            rules = {{"--landmass", true}, {"--type", true},     {"--density", true},
                     {"--output", true},   {"--seed", false},    {"--scatter", false},
                     {"--spacing", false}, {"--picture", false}, {"--picture-size", false},
                     {"--line", false},    {"--origin", false}};
            break;
        case Command::Multi:
            // None of the three channels is marked as required, since one of them is enough;
            // parseOptions tests for an empty set of lists instead.
            rules = {{"--landmass", true}, {"--red", false},     {"--green", false},
                     {"--blue", false},    {"--dir", true},      {"--seed", false},
                     {"--scatter", false}, {"--spacing", false}, {"--picture", false},
                     {"--picture-size", false}, {"--line", false}, {"--origin", false}};
            break;
        case Command::Picture:
            // Neither --density nor a channel is required on its own, because exactly one of the
            // two forms must be used. parseOptions decides between them once the lists are built.
            rules = {{"--landmass", true}, {"--density", false}, {"--red", false},
                     {"--green", false},   {"--blue", false},    {"--type", false},
                     {"--output", true},   {"--seed", false},    {"--scatter", false},
                     {"--spacing", false}, {"--picture-size", false}};
            break;
        case Command::Run:
            // No --landmass, --density or --spacing here: for run these come from the recipe, so
            // giving one is an unknown option.
            rules = {{"--seed", false}, {"--dir", false}, {"--line", false}, {"--origin", false}};
            break;
        default:
            // Other commands get an empty table, without even the heightmap options added below.
            return {};
    }
    // The ground, for the whole run: every command may take it.
    for (const char* name : {"--heightmap", "--heights", "--heightmap-grid"}) rules.push_back({name, false});
    return rules;
}

// The options a command of a recipe takes besides it (the recipe gives
// the rest).
bool takenWithRecipe(Command c, const std::string& name) {
    // Serves two purposes in parseOptions: an option refused here hints that the file is meant as
    // a mask, and once the file is taken as a recipe the same answer turns the option into an
    // error.
    if (name == "--seed" || isHeightmapOption(name)) return true;
    if (c == Command::Run) return name == "--dir" || name == "--line" || name == "--origin";
    if (c == Command::Picture) return name == "--output" || name == "--picture-size";
    return false;
}

// The wording must name the same options that takenWithRecipe accepts for the command, or the
// message would contradict the check. The default case is the text for info.
std::string recipeTakesText(Command c) {
    switch (c) {
        case Command::Run: return "--seed, --dir, --line, --origin, --heightmap, --heights and --heightmap-grid";
        case Command::Picture: return "--output, --picture-size, --seed, --heightmap, --heights and --heightmap-grid";
        default: return "--seed, --heightmap, --heights and --heightmap-grid";
    }
}

}  // namespace

// args starts at the command, without the program's name. The checks run in a fixed order and the
// first failure throws, so moving one changes which message the user sees when several things are
// wrong.
Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    // This loop runs to its end before --version is looked for, so help wins wherever it stands
    // and even after an unknown command. Arguments behind "--" are file names and are not
    // searched. The Options returned for help is as constructed.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") return o;
    }
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--version") {
            o.command = Command::Version;
            return o;
        }
    }
    if (args.empty()) throw UsageError("no command given (info, list, multi, picture or run)");
    // A file as the first argument is a recipe to run: what Explorer passes
    // for a file dropped on the program.
    const std::optional<Command> command = commandNamed(args[0]);
    if (!command && !isFile(args[0])) unknownCommand(args[0]);
    o.command = command.value_or(Command::Run);
    // Without a command the loop below starts at 0, so the file name itself is read as the
    // positional argument. "forest.toml --seed 7" is therefore handled just like "run forest.toml
    // --seed 7".
    const std::size_t first = command ? 1 : 0;
    const std::string commandName = command ? args[0] : "run";
    const std::string positional = o.command == Command::Run ? "RECIPE" : "MASK";
    const std::vector<OptionRule> rules = rulesFor(o.command);

    // Collect NAME -> value, checking names, values and repeats; a channel
    // may be given several times, its values kept in the order given.
    std::map<std::string, std::string> given;
    // The map keeps a single value for each name, so the options that may be repeated gather all
    // of theirs in these two vectors.
    std::vector<std::pair<std::string, std::string>> channelValues;
    std::vector<std::string> spacingValues;
    bool positionalOnly = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty argument and a lone "-" count as positional, as does everything after "--",
        // which is how a file whose name starts with a dash can be given.
        if (positionalOnly || a.size() < 2 || a[0] != '-' || a == "-") {
            // o.mask holds the file for every command at this stage, recipes included; which of
            // the two it is gets decided after the loop.
            if (!o.mask.empty()) throw UsageError("unexpected argument " + inQuotes(a) + " (one " + positional + " only)");
            if (a.empty()) throw UsageError("the " + positional + " file name is empty");
            o.mask = a;
            continue;
        }
        if (a == "--") {
            positionalOnly = true;
            continue;
        }
        // The first '=' ends the name, so "--spacing=oak=3" leaves "oak=3" as the value for
        // resolveSpacings to split again. Without '=' eq is npos and substr returns the whole
        // argument.
        const auto eq = a.find('=');
        const std::string name = a.substr(0, eq);
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& r) { return name == r.name; });
        if (rule == rules.end()) {
            std::vector<std::string> names;
            for (const OptionRule& r : rules) names.emplace_back(r.name);
            throw UsageError("unknown option " + inQuotes(name) + " for " + commandName + didYouMean(name, names));
        }
        std::string value;
        if (eq != std::string::npos) {
            // "--type=" gives an empty value, which is not the same as a missing one: each option
            // decides for itself whether empty is acceptable.
            value = a.substr(eq + 1);
        } else {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            // The next argument is taken as it stands, even with a dash in front, which is what
            // makes "--heights -20:850" work. Advancing i keeps it from being read again as an
            // argument.
            value = args[++i];
        }
        if (name == "--red" || name == "--green" || name == "--blue") {
            channelValues.emplace_back(name, value);
            // Here the map only records that the option was used. emplace leaves an existing entry
            // alone, so a repeat is harmless, and the values to read are those in channelValues.
            given.emplace(name, value);
            continue;
        }
        if (name == "--spacing") {
            spacingValues.push_back(value);
            // As for the channels, presence only: spacingValues holds every value in the order
            // given.
            given.emplace(name, value);
            continue;
        }
        // emplace reports false when the name is already there, so a repeat of a non-repeatable
        // option is refused instead of one value silently replacing the other.
        if (!given.emplace(name, value).second) throw UsageError(name + " is given twice");
    }
    // The ground of the whole run.
    const auto heightmapGiven = given.find("--heightmap");
    if (heightmapGiven != given.end()) {
        if (heightmapGiven->second.empty()) throw UsageError("--heightmap needs a file name");
        o.heightmap = heightmapGiven->second;
    }
    // The heightmap, line and origin values are read before the paths part, since more than one
    // path uses them. A malformed one is therefore reported ahead of a missing file or a missing
    // required option.
    if (const auto h = given.find("--heights"); h != given.end()) o.heights = heightsOf(h->second);
    if (const auto g = given.find("--heightmap-grid"); g != given.end()) o.heightmapGrid = heightmapGridOf(g->second);
    if (const auto l = given.find("--line"); l != given.end()) o.line = lineFormOf(l->second);
    if (const auto at = given.find("--origin"); at != given.end()) o.origin = originOf(at->second);
    // An empty o.heightmap can only mean that the option was not given, as an empty file name was
    // refused above.
    for (const char* name : {"--heights", "--heightmap-grid"})
        if (given.count(name) && o.heightmap.empty()) throw UsageError(std::string(name) + " needs --heightmap");
    if (o.command == Command::Info && o.mask.empty() && !o.heightmap.empty()) {
        // info --heightmap FILE --landmass L describes the heightmap.
        for (const auto& [name, value] : given)
            if (name != "--landmass" && !isHeightmapOption(name))
                throw UsageError("info --heightmap describes a heightmap alone, with --landmass (and --heights, "
                                 "--heightmap-grid): it takes no " + name);
        // This path returns before the general test for required options, so it has to ask for
        // --landmass itself.
        if (!given.count("--landmass")) throw UsageError("info --heightmap needs --landmass");
        o.landmass = static_cast<int>(whole(given.at("--landmass"), kMinLandmass, kMaxLandmass, "--landmass"));
        o.heightmapInfo = true;
        return o;
    }
    if (o.mask.empty()) throw UsageError(commandName + " needs a " + positional + " file");
    // A file given with the options of a mask is a mask, unless it is
    // plainly named as a recipe: a picture damaged at its start is then
    // refused as the picture it is meant to be.
    bool maskOptions = false;
    // For example --landmass sets this for info and picture, whereas --seed alone does not, as
    // recipes take it too.
    for (const auto& [name, value] : given) maskOptions = maskOptions || !takenWithRecipe(o.command, name);
    // "info forest.toml --landmass 1000" still counts as a recipe by its ending and is refused
    // with the options a recipe takes. A damaged "hill.png" with the same option goes on as a
    // mask, and lower-casing the name makes ".TOML" count as well.
    const bool recipeLike = isRecipe(o.mask) && (!maskOptions || endsWith(lowerCase(o.mask), ".toml"));
    // run goes this way whatever the file holds; info and picture only when it looks like a
    // recipe. list and multi never do, so for them the file is always a mask.
    if (o.command == Command::Run || ((o.command == Command::Info || o.command == Command::Picture) && recipeLike)) {
        // The recipe gives the rest; the command line may set the seed and
        // the ground, and for run the folder, for picture the picture.
        for (const auto& [name, value] : given)
            if (!takenWithRecipe(o.command, name))
                throw UsageError(std::string(o.command == Command::Run ? "run" : o.command == Command::Info ? "info" : "picture") +
                                 " of a recipe takes only " + recipeTakesText(o.command) +
                                 " (the recipe gives the rest), not " + name);
        // Catches a picture given alone, for instance one dropped on the program, which was taken
        // as run because no command was named.
        if (o.command == Command::Run && looksLikePicture(o.mask))
            throw UsageError(inQuotes(o.mask) + " is a picture, not a recipe: a mask needs a command (info, list, "
                                              "multi or picture)");
        if (const auto seed = given.find("--seed"); seed != given.end())
            o.seed = static_cast<std::uint32_t>(whole(seed->second, 0, UINT32_MAX, "--seed"));
        if (const auto dir = given.find("--dir"); dir != given.end()) {
            if (dir->second.empty()) throw UsageError("--dir needs a folder name");
            o.dir = dir->second;
        }
        if (o.command == Command::Picture) {
            const auto out = given.find("--output");
            // The rules mark --output as required for picture, but that check comes further down
            // together with --landmass, which a recipe supplies. So it is repeated here for this
            // path.
            if (out == given.end()) throw UsageError("picture needs --output");
            if (out->second.empty()) throw UsageError("--output needs a file name");
            if (out->second == "-") throw UsageError("picture writes a PNG file; standard output (-) is for lists");
            o.output = out->second;
            if (const auto size = given.find("--picture-size"); size != given.end())
                o.pictureSize = static_cast<int>(whole(size->second, kMinPictureSize, kMaxPictureSize, "--picture-size"));
        }
        // The file moves from mask to recipe, so that exactly one of the two is set in the result
        // and tells which kind of input the run has.
        o.recipe = o.mask;
        o.mask.clear();
        return o;
    }
    // Reached only with a mask: info with a heightmap and no file, and info of a recipe, have both
    // returned by now.
    if (!o.heightmap.empty() && o.command == Command::Info)
        throw UsageError("info of a mask takes no --heightmap (ground limits are a recipe's layers' keys): "
                         "info --heightmap FILE --landmass L describes a heightmap");
    // picture is not named here because its output is the picture itself, so a heightmap always
    // has something to be drawn under.
    if (!o.heightmap.empty() && (o.command == Command::List || o.command == Command::Multi) && !given.count("--picture"))
        throw UsageError("--heightmap puts the ground under the picture of " + commandName +
                         ", so it needs --picture (ground limits are a recipe's layers' keys)");
    // The order of the table decides which missing option is reported first: for list that is
    // --landmass, then --type, --density and --output.
    for (const OptionRule& r : rules)
        if (r.required && !given.count(r.name)) throw UsageError(commandName + " needs " + r.name);

    // A std::map is walked in name order, so with two bad values --density is reported before
    // --landmass however they were typed. Options without a branch here are the ones already read
    // above or the repeatable ones, which are handled below.
    for (const auto& [name, value] : given) {
        if (name == "--landmass") {
            o.landmass = static_cast<int>(whole(value, kMinLandmass, kMaxLandmass, name));
        } else if (name == "--density") {
            o.density = static_cast<int>(whole(value, kMinDensity, kMaxDensity, name));
        } else if (name == "--seed") {
            // The bounds are tested as long long, which holds UINT32_MAX, so 4294967296 is refused
            // rather than wrapped to 0 by the cast.
            o.seed = static_cast<std::uint32_t>(whole(value, 0, UINT32_MAX, name));
        } else if (name == "--channel") {
            const std::string lower = lowerCase(value);
            if (lower == "red") o.channel = Channel::Red;
            else if (lower == "green") o.channel = Channel::Green;
            else if (lower == "blue") o.channel = Channel::Blue;
            else throw UsageError("--channel takes red, green or blue, not " + inQuotes(value));
        } else if (name == "--type") {
            o.type = oneLine(value, name);
        } else if (name == "--output") {
            if (value.empty()) throw UsageError("--output needs a file name");
            // "-" is accepted at this point because it means standard output for list; picture
            // refuses it further down.
            o.output = value;
        } else if (name == "--scatter") {
            if (value == "classic") o.scatter = Scatter::Classic;
            else if (value == "even") o.scatter = Scatter::Even;
            else throw UsageError("--scatter takes classic or even, not " + inQuotes(value));
        } else if (name == "--picture") {
            if (value.empty()) throw UsageError("--picture needs a file name");
            o.picture = value;
        } else if (name == "--picture-size") {
            o.pictureSize = static_cast<int>(whole(value, kMinPictureSize, kMaxPictureSize, name));
        } else if (name == "--dir") {
            if (value.empty()) throw UsageError("--dir needs a folder name");
            o.dir = value;
        }
    }
    // Channels in red, green, blue order whatever the order given; a
    // channel's types in the order given.
    const std::pair<const char*, Channel> channels[] = {
        {"--red", Channel::Red}, {"--green", Channel::Green}, {"--blue", Channel::Blue}};
    // "--blue fern:2 --red pine:6 --red birch:4" gives the lists pine, birch, fern. The outer loop
    // sets the channel order and the inner one keeps the typing order within a channel.
    for (const auto& [name, channel] : channels)
        for (const auto& [option, value] : channelValues)
            if (option == name) o.lists.push_back(channelList(channel, name, value));
    // Each list is compared with those before it, across channels as well, so pine from red and
    // pine from green clash. resolveSpacings relies on this when it looks a type up by name.
    for (std::size_t i = 0; i < o.lists.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (o.lists[i].type == o.lists[j].type)
                throw UsageError("the type " + inQuotes(o.lists[i].type) +
                                 " is given twice; each type is a list of its own, written to its own file");
    // Concerns masks only: info of a recipe returned earlier and takes --seed with or without a
    // spacing.
    if (spacingValues.empty() && o.command == Command::Info && given.count("--seed"))
        throw UsageError("info takes --seed only with --spacing");
    if (o.command == Command::Multi && o.lists.empty())
        throw UsageError("multi needs at least one of --red, --green, --blue");
    if (o.picture == "-") throw UsageError("--picture writes a PNG file; standard output (-) is for lists");
    // picture is exempt since the size applies to its own output.
    if (given.count("--picture-size") && o.command != Command::Picture && !given.count("--picture"))
        throw UsageError("--picture-size needs --picture");
    std::string typeless;  // the form of the command when its lists have no type names
    if (o.command == Command::Picture) {
        const bool one = given.count("--density") != 0;
        // The two flags are equal exactly in the two wrong cases. With both forms given, one is
        // true and the lists are not empty; with neither, one is false and the lists are empty.
        if (one == !o.lists.empty())
            throw UsageError("picture needs either --density (a list's objects) or --red, --green, --blue "
                             "(the lists of multi)");
        // The command now has its single list, of the red channel, as list would have. The type
        // may be empty because --type is optional for picture, and the spacing is filled in by
        // resolveSpacings.
        if (one) o.lists.push_back(ChannelList{Channel::Red, o.type, o.density, {}});
        o.oneList = one;
        if (one) typeless = "picture --density";
        if (o.output == "-") throw UsageError("picture writes a PNG file; standard output (-) is for lists");
    } else if (o.command == Command::Info) {
        // Must be read before the lone list is added below, because an empty set of lists is what
        // marks the single-channel form.
        o.byType = !o.lists.empty();
        if (o.byType && (given.count("--channel") || given.count("--density")))
            throw UsageError("info takes either --channel and --density (one channel) or --red, --green, --blue "
                             "(types of multi)");
        if (!o.byType) {
            // The list has no name to be addressed by, so typeless is set along with it and makes
            // resolveSpacings refuse a NAME=R.
            o.lists.push_back(ChannelList{o.channel, "", o.density, {}});
            typeless = "info --channel/--density";
        }
    } else if (o.command == Command::List) {
        // typeless stays empty here: list requires --type, so --spacing NAME=R can name that type.
        o.lists.push_back(ChannelList{Channel::Red, o.type, o.density, {}});
    }
    // Both parts of the condition are needed. o.scatter may be Classic merely by default, and only
    // a classic scatter the user asked for conflicts with a spacing.
    resolveSpacings(o, spacingValues, given.count("--scatter") && o.scatter == Scatter::Classic, typeless);
    // Done after resolveSpacings has set spaced and has refused a typed classic scatter, so this
    // replaces nothing but the default or an even scatter already chosen.
    if (o.spaced) o.scatter = Scatter::Even;
    return o;
}

}  // namespace velstra2::cli
