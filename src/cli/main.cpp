// velstra2-cli: the batch tool. Reads a mask, prints its information or
// writes object lists, with the same engine and the same bytes as the window.
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/count/counting.h"
#include "engine/mask/heightmap_file.h"
#include "engine/mask/mask_file.h"
#include "engine/mask/png_reader.h"
#include "engine/place/ground.h"
#include "engine/place/ground_survey.h"
#include "engine/platform.h"
#include "engine/texts.h"
#include "engine/version.h"
#include "engine/mask/mask_rows.h"
#include "engine/write/list_job.h"
#include "engine/write/run_job.h"
#include "engine/write/picture.h"
#include "engine/write/spaced_lists.h"

#include "areas.h"
#include "mask_files.h"
#include "options.h"
#include "png_file.h"
#include "progress_line.h"
#include "recipe.h"
#include "system.h"

using namespace velstra2;
using namespace velstra2::cli;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

void error(const std::string& message) { std::fprintf(stderr, "velstra2-cli: error: %s\n", message.c_str()); }
void notice(const std::string& kind, const std::string& message) {
    std::fprintf(stderr, "velstra2-cli: %s: %s\n", kind.c_str(), message.c_str());
}

void say(const std::string& line, std::FILE* to = stdout) {
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A number as short as it reads back, "." whatever the locale.
std::string shortest(double v) {
    return platform::decimalText(v);
}

// Degrees with two decimals.
std::string degreesText(double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v + 0.0, std::chars_format::fixed, 2).ptr);
}


// Set by SIGINT, SIGTERM or SIGHUP while lists are written.
std::atomic<bool> stopRequested{false};

int interruptedStatus() { return 128 + interruptSignal(); }

// A byte count in three significant digits: "812 B", "24.1 kB", "1.21 GB".
std::string byteSize(std::uintmax_t bytes) { return siNumber(static_cast<double>(bytes), " ") + "B"; }

// The fewest bytes a line of this type takes as a rule, besides the type:
// for the five-field line x and y of six significant digits, a direction of
// six digits and a point, the height, quotes, five ';' and CR LF; for the
// full line seven numbers of at least "0.000000", quotes, eight ';' and
// CR LF; for CSV seven such numbers, seven ',' and CR LF.
std::uintmax_t lineBytesBesidesType(LineForm form) {
    switch (form) {
        case LineForm::Full: return 7 * 8 + 2 + 8 + 2;
        case LineForm::Csv: return 7 * 8 + 7 + 2;
        default: return 6 + 6 + 7 + 1 + 2 + 5 + 2;
    }
}

// Warns when a list of `total` lines plainly needs more room than the file
// system it goes to has free (an existing file there counts as free: it is
// emptied first). Writing goes on: room may be made meanwhile. A device or
// a pipe takes what it takes: no warning for those.
void warnIfNoRoom(const std::string& path, std::int64_t total, std::size_t typeBytes, LineForm form) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = platform::filePath(path);
    const fs::file_status status = fs::status(file, ec);
    const bool regular = fs::is_regular_file(status);
    if (total <= 0 || (fs::exists(status) && !regular)) return;
    const std::optional<std::uintmax_t> free = freeSpaceFor(path);
    if (!free) return;
    std::uintmax_t room = *free;
    if (regular) room += fs::file_size(file, ec);
    const std::uintmax_t needed = static_cast<std::uintmax_t>(total) * (typeBytes + lineBytesBesidesType(form));
    if (needed <= room) return;
    notice("warning", quoted(path) + " needs about " + byteSize(needed) + " (" + std::to_string(total) +
                          " object(s)), but its file system has " + byteSize(room) + " free; writing anyway");
}

void pictureNotDrawn(const std::string& path) {
    error("The picture \"" + path + "\" was not drawn, since a list failed.");
}

// The even and the spaced scatter's generator, started as --seed says.
EvenRand evenStart(const Options& o) { return o.seed ? EvenRand(*o.seed) : EvenRand(); }

// Runs run(rand) with the generator of the chosen scatter, started as
// --seed says (unseeded: as seed 1, for either generator).
template <class Run>
int withGenerator(const Options& o, Run&& run) {
    if (o.scatter == Scatter::Even) {
        EvenRand rand = evenStart(o);
        return run(rand);
    }
    CrtRand rand = o.seed ? CrtRand(*o.seed) : CrtRand();
    return run(rand);
}

std::string quotedList(const std::vector<std::string>& paths) {
    if (paths.empty()) return "none";
    std::string text;
    for (const std::string& p : paths) text += (text.empty() ? "" : ", ") + quoted(p);
    return text;
}

// What an interrupt before any list was created says of the lists' files.
std::string notStartedText(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& p : paths)
        if (!p.empty()) files.push_back(p);
    return "before " + quotedList(files) + " " + (files.size() == 1 ? "was" : "were") + " started";
}

// Makes the folder, with its parents, when it is missing: "" when it is
// there, or the message saying why it cannot be.
std::string madeFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = platform::filePath(dir);
    if (fs::is_directory(folder, ec)) return "";
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec)) return "";
    return "Cannot create the folder " + quoted(dir) + ": " +
           (ec ? ec.message() : std::string("a file of that name is in the way")) + ".";
}

// What a command runs: its options (a recipe's as multi's, or info's by
// type), its masks, and the recipe, for saying where its problems are.
struct RunSetup {
    Options run;
    std::vector<std::string> maskPaths;
    std::optional<Recipe> recipe;
    // How the heightmap lies on the landmass, once it is opened, and
    // whether the recipe names it (rather than --heightmap).
    std::optional<GroundPlacing> ground;
    bool heightmapFromRecipe = false;
    // Whether the origin is the recipe's, and whether it was taken from the
    // heightmap's corner.
    bool originFromRecipe = false;
    bool originFromHeightmap = false;
    // The recipe's keep-outs and keep-ins, indexed, in the recipe's order,
    // and what each holds.
    std::vector<KeepArea> areas;
    std::vector<AreaSummary> areaSummaries;
};

std::vector<AreaName> areaNames(const RunSetup& s) {
    std::vector<AreaName> names;
    for (const KeepArea& a : s.areas) names.push_back(AreaName{a.name, a.in});
    return names;
}

// What info of a recipe says of its lines, where they are not the
// five-field line: their form and the map origin, and where it came from.
void sayLines(const RunSetup& s, const LineSettings& line) {
    if (line.form == LineForm::Five) return;
    std::string text = std::string("Lines: ") + (line.form == LineForm::Full ? "the full line" : "CSV");
    if (line.originEast != 0 || line.originNorth != 0)
        text += ", origin " + shortest(line.originEast) + ", " + shortest(line.originNorth) +
                (s.originFromHeightmap ? " (the heightmap's corner)" : "");
    say(text);
}

// Whether any list's rules read the ground (to decide, or to vary).
bool readsGround(const Options& o) {
    for (const ChannelList& l : o.lists)
        if (l.rules.readsGround()) return true;
    return false;
}

// Whether any list's rules may leave objects out besides its spacing, or
// clump them: so that what it places is not what its mask asks for.
bool filters(const Options& o) {
    for (const ChannelList& l : o.lists)
        if (l.rules.filters() || l.rules.cluster) return true;
    return false;
}

// The lists' files, in the order of the lists: a list's file or standard
// output (list), the folder's files named after the types (multi), none
// (info, picture).
std::vector<std::string> listPaths(const Options& o) {
    std::vector<std::string> paths;
    for (const ChannelList& l : o.lists) {
        if (o.command == Command::List) paths.push_back(o.output == "-" ? "standard output" : o.output);
        else if (o.command == Command::Multi) paths.push_back(listPath(o.dir, l.type, o.line.value_or(LineForm::Five)));
        else paths.emplace_back();
    }
    return paths;
}

// A channel's first type in its colour, the others in colours next to it;
// one list in white.
std::vector<Colour> pictureColours(const Options& o, bool oneList) {
    static constexpr Colour kChannelColours[3][3] = {{{255, 0, 0}, {255, 170, 0}, {255, 0, 170}},
                                                     {{0, 255, 0}, {170, 255, 0}, {0, 255, 170}},
                                                     {{0, 0, 255}, {0, 170, 255}, {170, 0, 255}}};
    std::vector<Colour> colours;
    int typesBefore[3] = {0, 0, 0};
    for (const ChannelList& l : o.lists) {
        const int c = static_cast<int>(l.channel);
        colours.push_back(oneList ? Colour{255, 255, 255} : kChannelColours[c][typesBefore[c]++ % 3]);
    }
    return colours;
}

// Writes the picture's PNG and says so.
int savePicture(const ObjectPicture& picture, const std::string& path, std::FILE* results) {
    if (const std::string why = writePng(path, picture.render(), picture.size()); !why.empty()) {
        error(why);
        return kFailed;
    }
    say(pictureSavedText(path, picture.objects()), results);
    return kOk;
}

// How an interrupted run of lists written together left its files.
// What a file of a run that stopped holds: "N of M object(s) written to
// F", or for a list whose rules leave objects out, "N object(s) written to
// F, D of M drawn", or for a clumped list, "N object(s) written to F, the
// clumps placed D where the mask asked for R of M".
std::string heldText(const Options& o, std::size_t i, const RunFileOutcome& f, const std::string& path) {
    if (o.lists[i].rules.cluster)
        return std::to_string(f.written) + " object(s) written to " + quoted(path) + ", the clumps placed " +
               std::to_string(f.drawn) + " where the mask asked for " + std::to_string(f.reached) + " of " +
               std::to_string(f.total);
    if (o.lists[i].rules.filters())
        return std::to_string(f.written) + " object(s) written to " + quoted(path) + ", " + std::to_string(f.drawn) +
               " of " + std::to_string(f.total) + " drawn";
    return std::to_string(f.written) + " of " + std::to_string(f.total) + " object(s) written to " + quoted(path);
}

void sayInterrupted(const Options& o, const std::vector<std::string>& paths, const std::vector<RunFileOutcome>& files) {
    std::vector<std::string> complete, started;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].created) continue;
        started.push_back(paths[i]);
        if (files[i].reached == files[i].total && o.command != Command::List) {
            complete.push_back(paths[i]);
            continue;
        }
        notice("interrupted", heldText(o, i, files[i], paths[i]));
    }
    if (started.empty())
        notice("interrupted", notStartedText(paths));
    else if (!complete.empty())
        notice("complete", quotedList(complete));
}

// The spaced scatter's run of the options' lists over masks read a row at
// a time: each mask's second read through a window that holds the rows
// its bands and their tries reach.
struct SpacedMasks {
    std::vector<std::unique_ptr<MaskRowReader>> readers;
    std::vector<std::unique_ptr<MaskRows>> windows;
    std::unique_ptr<HeightRowReader> heightReader;
    std::unique_ptr<MaskRows> heights;
    SpacedRun run;
};

std::unique_ptr<SpacedMasks> spacedMasks(const Options& o, const std::vector<MaskOpener>& openers,
                                         const RunCounts& counts, const RunRequest& request) {
    auto s = std::make_unique<SpacedMasks>();
    s->run.landmass = o.landmass;
    s->run.keySeed = request.keySeed;
    s->run.ground = request.ground;
    s->run.areas = request.areas;
    s->run.originEast = request.line.originEast;
    s->run.originNorth = request.line.originNorth;
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        s->run.lists.push_back(SpacedList{l.channel, l.density, l.rules, l.mask, &counts.perRow[i], counts.clusters[i].get()});
    }
    for (std::size_t m = 0; m < openers.size(); ++m) {
        s->readers.push_back(openers[m]());
        MaskRowReader& reader = *s->readers.back();
        s->windows.push_back(
            std::make_unique<MaskRows>(reader, counts.rows[m], MaskRows::capacityFor(reader.width())));
        s->run.masks.push_back(s->windows.back()->view());
    }
    // Wider than the budget where the bands and their reach need it.
    for (std::size_t m = 0; m < openers.size(); ++m) {
        const std::int64_t held = spacedRowsHeld(s->run, m);
        if (held <= s->windows[m]->capacity()) continue;
        s->windows[m] = std::make_unique<MaskRows>(*s->readers[m], counts.rows[m], held);
        s->run.masks[m] = s->windows[m]->view();
    }
    // The heightmap once more, beside the masks, when a list reads it.
    if (readsGround(o)) {
        s->heightReader = request.heightmap();
        HeightRowReader& h = *s->heightReader;
        s->heights = std::make_unique<MaskRows>(h, h.height(), std::max<std::int64_t>(spacedHeightRowsHeld(s->run), 2));
        s->run.heights = s->heights.get();
    }
    return s;
}

// Each type's figures: what it asks for and what its spacing leaves out.
int spacedInfo(const RunSetup& s, const SpacedRun& run, const RunCounts& counts, const LineSettings& lines) {
    const Options& o = s.run;
    EvenRand rand = evenStart(o);
    const SpacedResult r = placeSpaced(run, rand, [](const std::vector<SpacedObject>&, std::int64_t) { return true; });
    if (!o.byType) {
        say(squareSizeText(squareSize(o.landmass, counts.widths[0])));
        say(objectsText(counts.totals[0]));
        say(spacingText(*o.spacing, r.asked[0], r.placed[0]));
        return kOk;
    }
    for (std::size_t m = 0; m < counts.widths.size(); ++m)
        say((counts.widths.size() > 1 ? quoted(o.maskNames.at(m)) + ": " : "") +
            squareSizeText(squareSize(o.landmass, counts.widths[m])));
    sayLines(s, lines);
    if (s.recipe)
        for (const std::string& line : areaLines(*s.recipe, s.areaSummaries)) say(line);
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        // A clumped list's candidates are its clumps': its mask asks for
        // the counting read's; the lists of a channel share theirs.
        const std::int64_t asked = l.rules.cluster ? counts.totals[i] : r.asked[i];
        std::string line = quoted(platform::systemCodePageText(l.type)) + ": " + objectsText(asked) + "; ";
        // What the clumps placed: the candidates of the rest.
        if (l.rules.cluster) line += clumpsText(*l.rules.cluster) + "; the clumps place " + std::to_string(r.asked[i]) + "; ";
        // Past the rules but the spacing: what the spacing had to place.
        const std::int64_t past = r.asked[i] - (r.leftOut[i].total() - r.leftOut[i][Cause::Spacing]);
        if (l.rules.filters()) line += rulesLeftOutText(r.leftOut[i], false, l.rules, areaNames(s)) + "; ";
        if (l.rules.spacing) line += spacingText(*l.rules.spacing, past, r.placed[i]);
        else line += l.rules.filters() ? "not spaced; " + std::to_string(r.placed[i]) + " placed" : "not spaced";
        if (const std::string v = variationText(l.rules.variation); !v.empty()) line += "; " + v;
        say(line);
    }
    return kOk;
}

// The lists of a spaced run, written together with the picture's objects:
// the result of each, or for an interrupted run the lines each file holds.
int spacedLists(const RunSetup& s, const SpacedRun& run, const RunCounts& counts, const std::vector<std::string>& paths,
                const std::vector<std::string>& types, std::FILE* stream, std::FILE* results, ObjectPicture* picture,
                const std::vector<std::size_t>& layers, const LineSettings& lineSettings) {
    const Options& o = s.run;
    EvenRand rand = evenStart(o);
    ProgressLine progress(stderr);
    SpacedListsRequest r;
    r.masks = run.masks;
    r.heights = run.heights;
    r.ground = run.ground;
    r.keySeed = run.keySeed;
    r.line = lineSettings;
    r.areas = run.areas;
    r.landmass = o.landmass;
    r.stop = &stopRequested;
    r.picture = picture;
    r.layers = layers;
    for (std::size_t i = 0; i < o.lists.size(); ++i) r.files.push_back(SpacedFile{run.lists[i], types[i], paths[i], stream});
    const ListProgress line = progress.forList("");
    const SpacedListsOutcome out = writeSpacedLists(r, rand, [&](std::int64_t done, std::int64_t total) {
        if (done == 0 && stream == nullptr)
            for (std::size_t i = 0; i < o.lists.size(); ++i)
                warnIfNoRoom(paths[i], counts.totals[i], types[i].size(), o.line.value_or(LineForm::Five));
        if (line) line(done, total);
    });
    progress.clear();
    if (out.interrupted || interruptSignal() != 0) {
        bool any = false;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!out.files[i].created) continue;
            notice("interrupted", std::to_string(out.files[i].written) + " object(s) written to " + quoted(paths[i]));
            any = true;
        }
        if (!any) notice("interrupted", notStartedText(paths));
        return interruptedStatus();
    }
    int status = kOk;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SpacedFileOutcome& f = out.files[i];
        if (f.ok()) {
            const LayerRules& rules = o.lists[i].rules;
            if (rules.cluster)
                say(ruledSavedText(f.written, types[i], counts.totals[i], f.leftOut, rules, !rules.spacing, areaNames(s),
                                   f.asked),
                    results);
            else if (rules.filters())
                say(ruledSavedText(f.written, types[i], f.asked, f.leftOut, rules, !rules.spacing, areaNames(s)),
                    results);
            else
                say(rules.spacing ? spacedSavedText(f.written, types[i], f.asked)
                                  : unspacedSavedText(f.written, types[i], f.asked),
                    results);
        } else {
            error(f.error);
            status = kFailed;
        }
    }
    return status;
}

// What is left once a run's lists are placed (status so far): saying
// whether a mask changed meanwhile, when that is to be checked, then
// saving the picture, which a failed list leaves undrawn.
int endRun(const Options& o, const MaskFiles& files, int status, bool checkChanged,
           const std::optional<ObjectPicture>& picture, std::FILE* results) {
    if (checkChanged) {
        if (const std::string why = files.changed(); !why.empty()) {
            error(why);
            status = kFailed;
        }
    }
    if (!picture) return status;
    const std::string path = o.command == Command::Picture ? o.output : o.picture;
    if (status != kOk) {
        if (o.command != Command::Picture) pictureNotDrawn(path);
        return kFailed;
    }
    const int drawn = savePicture(*picture, path, results);
    return interruptSignal() != 0 ? interruptedStatus() : drawn;  // a signal while the picture was drawn
}

// The rest of a spaced run, once its masks are counted and checked (and
// the folder of its lists made): the pass over every list, for info's
// figures, the picture's objects, or the lists written together (with the
// picture's objects).
int spacedWrite(const RunSetup& s, MaskFiles& files, const std::vector<MaskOpener>& openers, const RunCounts& counts,
                const std::vector<std::string>& paths, const std::vector<std::string>& types,
                std::optional<ObjectPicture>& picture, const RunRequest& request, std::FILE* results) {
    const Options& o = s.run;
    std::unique_ptr<SpacedMasks> masks;
    try {
        masks = spacedMasks(o, openers, counts, request);
    } catch (const HeightmapError& e) {
        error(e.what());
        return kFailed;
    }
    if (o.command == Command::Info) return spacedInfo(s, masks->run, counts, request.line);
    std::vector<std::size_t> layers;
    for (const RunList& l : request.lists) layers.push_back(l.layer);
    int status = kOk;
    if (o.command == Command::Picture) {
        EvenRand rand = evenStart(o);
        placeSpaced(masks->run, rand, [&](const std::vector<SpacedObject>& objects, std::int64_t) {
            for (const SpacedObject& obj : objects) picture->countObject(layers[obj.list], obj.at.x, obj.at.y);
            return true;
        });
    } else {
        const bool dash = o.command == Command::List && o.output == "-";
        status = spacedLists(s, masks->run, counts, paths, types, dash ? stdout : nullptr, results,
                             picture ? &*picture : nullptr, layers, request.line);
        if (status != kOk && status != kFailed) return status;  // interrupted
    }
    return endRun(o, files, status, status == kOk, picture, results);
}

// Opens the heightmap once for what it says of itself (its first opening,
// which notes its size and time of change) and works out how it lies on
// the landmass; a refusal is said where the recipe names it, or plainly.
int placeGround(RunSetup& s, const HeightmapOpener& heightmap) {
    const Options& o = s.run;
    const bool fromRecipe = s.heightmapFromRecipe;
    const std::string where = fromRecipe ? s.recipe->where(s.recipe->heightmapAt) : "";
    // A PNG gives no metres: the range must be given, by the option or key
    // of the heightmap's own origin.
    if (!o.heights) {
        std::uint8_t head[8] = {};
        std::ifstream in(platform::filePath(o.heightmap), std::ios::binary);
        in.read(reinterpret_cast<char*>(head), sizeof head);
        if (isPngSignature(head, static_cast<std::size_t>(in.gcount()))) {
            error(where + "the heightmap \"" + o.heightmap + "\" is a PNG, which holds no heights in metres: give " +
                  (fromRecipe ? "heights = [LOW, HIGH]" : "--heights LOW:HIGH") +
                  ", the heights of its 0 and of its largest value");
            return kUsageError;
        }
    }
    try {
        const std::unique_ptr<HeightRowReader> reader = heightmap();
        s.ground = placeHeightmap(reader->info(), o.landmass, o.heightmapGrid);
    } catch (const HeightmapError& e) {
        const std::string why = e.what();
        // A refusal of the reader names the file already; one of how it lies
        // on the landmass does not.
        if (why.rfind("Cannot read heightmap", 0) == 0) {
            error(where.empty() ? why : where + printable(why));
            return kFailed;
        }
        error(where + "the heightmap \"" + o.heightmap + "\" does not fit the landmass of " +
              std::to_string(o.landmass) + " m: " + why + ".");
        return kUsageError;
    }
    return kOk;
}

// The map origin of the run's lines: the command line's or the recipe's,
// or else a georeferenced heightmap's corner (for the full line and CSV);
// refused with the five-field line, whose six significant digits would
// print whole metres, and where the heightmap's corner says otherwise.
int settleOrigin(RunSetup& s, LineSettings& line) {
    const Options& o = s.run;
    const std::string where = s.originFromRecipe ? s.recipe->where(s.recipe->originAt) : "";
    std::optional<std::pair<double, double>> origin = o.origin;
    if (origin && *origin == std::pair{0.0, 0.0}) origin.reset();
    const auto text = [](const std::pair<double, double>& p) { return shortest(p.first) + ":" + shortest(p.second); };
    if (origin && line.form == LineForm::Five) {
        error(where + "the origin " + text(*origin) + " needs the full line or CSV (" +
              (s.recipe ? "line = \"full\" or --line full" : "--line full") +
              "): the five-field line's six significant digits would print whole metres");
        return kUsageError;
    }
    std::optional<std::pair<double, double>> corner;
    if (s.ground && s.ground->corner && ((*s.ground->corner)[0] != 0 || (*s.ground->corner)[1] != 0))
        corner = std::pair{(*s.ground->corner)[0], (*s.ground->corner)[1]};
    if (line.form != LineForm::Five && corner) {
        if (origin && *origin != *corner) {
            error(where + "the origin " + text(*origin) + " is not the heightmap's: \"" + o.heightmap +
                  "\" places the landmass's south-west corner at " + text(*corner));
            return kUsageError;
        }
        origin = corner;
        s.originFromHeightmap = !o.origin.has_value();
    }
    if (origin) {
        line.originEast = origin->first;
        line.originNorth = origin->second;
    }
    return kOk;
}

// A run of the batch tool: every mask read twice, a row at a time, never
// held whole. The first read counts every list and checks the whole of
// each mask (and takes the picture's view of the first), so a mask refused
// or a list that cannot be placed leaves every file as it was; the second
// places every list and writes them together, with the picture's objects
// (for the spaced scatter, through spacedWrite).
int streamedRun(RunSetup& s) {
    const Options& o = s.run;
    const bool writes = o.command == Command::List || o.command == Command::Multi;
    MaskFiles files(s.maskPaths);
    const std::vector<MaskOpener> openers = files.openers();
    if (!o.heightmap.empty()) files.addHeightmap(o.heightmap, o.heights);
    const HeightmapOpener heightmap = files.heightmapOpener();
    if (heightmap) {
        if (const int status = placeGround(s, heightmap); status != kOk) return status;
    }
    const std::vector<std::string> paths = listPaths(o);
    std::vector<std::string> types;
    for (const ChannelList& l : o.lists) types.push_back(platform::systemCodePageText(l.type));
    const bool dash = o.command == Command::List && o.output == "-";
    const bool toStdout = dash || (o.command == Command::List && isStandardOutput(o.output));
    std::FILE* const results = toStdout ? stderr : stdout;

    RunRequest request;
    request.landmass = o.landmass;
    request.stop = writes ? &stopRequested : nullptr;
    request.heightmap = heightmap;
    if (s.ground) request.ground = s.ground->grid;
    request.keySeed = o.seed.value_or(1);
    request.line.form = o.line.value_or(LineForm::Five);
    if (const int status = settleOrigin(s, request.line); status != kOk) return status;
    // The keep-outs and keep-ins, read and indexed before anything is
    // written; those that lie wholly off the landmass are warned of.
    if (s.recipe && !s.recipe->areas.empty()) {
        std::vector<std::string> problems;
        s.areas = readAreas(*s.recipe, s.areaSummaries, problems);
        for (const std::string& p : problems) error(p);
        if (!problems.empty()) return kUsageError;
        for (const std::string& w : areasOutside(*s.recipe, s.areaSummaries, o.landmass, request.line.originEast,
                                                 request.line.originNorth))
            notice("warning", w);
    }
    request.areas = &s.areas;
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        RunList r;
        r.mask = l.mask;
        r.channel = l.channel;
        r.density = l.density;
        r.type = types[i];
        r.path = paths[i];
        r.stream = dash ? stdout : nullptr;
        r.rules = l.rules;
        request.lists.push_back(std::move(r));
    }
    // The picture shows the masks (or the ground) behind the objects, as
    // the counting read gives them.
    const std::string picturePath = o.command == Command::Picture ? o.output : o.picture;
    std::optional<ObjectPicture> picture;
    if (!picturePath.empty()) {
        const bool oneList = o.command == Command::Picture ? o.oneList : o.command == Command::List;
        picture.emplace(o.landmass, o.pictureSize, oneList ? std::optional<Channel>(Channel::Red) : std::nullopt);
        const std::vector<Colour> colours = pictureColours(o, oneList);
        for (std::size_t i = 0; i < o.lists.size(); ++i)
            request.lists[i].layer = picture->addLayer(o.lists[i].density, colours[i], o.lists[i].mask, o.lists[i].channel,
                                                       LayerLabel{o.lists[i].type, o.lists[i].rules.spacing});
        if (!s.areas.empty()) picture->showAreas(s.areas, request.line.originEast, request.line.originNorth);
        request.picture = &*picture;
    }

    // The lists pass (not the spaced one) reads on from the first rows of
    // heights the counting read decodes beside its check.
    request.heightsAhead = !o.spaced;
    const RunCounts counts = countRun(openers, request);
    std::vector<std::string> problems;  // of a recipe: all of them, where they are
    for (std::size_t m = 0; m < counts.errors.size(); ++m) {
        if (counts.errors[m].empty()) continue;
        if (!s.recipe) {
            error(counts.errors[m]);
            return kFailed;
        }
        problems.push_back(s.recipe->where(s.recipe->masks[m].at) + printable(counts.errors[m]));
    }
    if (problems.empty() && !counts.heightmapError.empty()) {
        if (!s.heightmapFromRecipe) {
            error(counts.heightmapError);
            return kFailed;
        }
        problems.push_back(s.recipe->where(s.recipe->heightmapAt) + printable(counts.heightmapError));
    }
    if (problems.empty() && !counts.complete) {
        notice("interrupted", notStartedText(paths));
        return interruptedStatus();
    }
    // Squares below a metre leave the classic scatter no whole metre to
    // draw: a list that asks for objects there is refused.
    for (std::size_t i = 0; i < o.lists.size() && problems.empty(); ++i) {
        if (o.scatter != Scatter::Classic) break;
        const std::int64_t width = counts.widths[o.lists[i].mask];
        std::string why = listProblem(o.landmass, width, squareSize(o.landmass, width), counts.totals[i]);
        if (why.empty()) continue;
        if (s.recipe) {
            problems.push_back(s.recipe->where(s.recipe->layers[i].at) + why);
        } else if (!writes) {
            error(why);
            return kFailed;
        } else {
            request.lists[i].refused = std::move(why);
        }
    }
    // Clumps whose centres a tile cannot number.
    for (std::size_t i = 0; i < o.lists.size() && problems.empty(); ++i) {
        if (!counts.clusters[i] || counts.clusters[i]->problem().empty()) continue;
        const std::string why = "the layer's " + counts.clusters[i]->problem();
        if (s.recipe) problems.push_back(s.recipe->where(s.recipe->layers[i].clusterAt) + why);
        else problems.push_back(why);
    }
    for (const std::string& p : problems) error(p);
    if (!problems.empty()) return kUsageError;

    if (o.command == Command::Multi) {
        if (const std::string why = madeFolder(o.dir); !why.empty()) {
            error(why);
            return kFailed;
        }
    }
    if (dash) binaryStandardOutput();
    if (o.spaced) return spacedWrite(s, files, openers, counts, paths, types, picture, request, results);
    if (o.command == Command::Info) {
        if (!o.byType) {
            say(squareSizeText(squareSize(o.landmass, counts.widths[0])));
            say(objectsText(counts.totals[0]));
            return kOk;
        }
        // What the rules leave out takes a placing pass without writing.
        std::optional<RunOutcome> placed;
        if (filters(o)) {
            placed.emplace();
            withGenerator(o, [&](auto& rand) {
                *placed = writeRun(openers, request, counts, rand);
                return kOk;
            });
            if (!placed->readError.empty()) {
                error(placed->readError);
                return kFailed;
            }
        }
        // A recipe of several masks: each mask's square size, named as the
        // recipe names it.
        for (std::size_t m = 0; m < s.maskPaths.size(); ++m)
            say((s.maskPaths.size() > 1 ? quoted(o.maskNames.at(m)) + ": " : "") +
                squareSizeText(squareSize(o.landmass, counts.widths[m])));
        sayLines(s, request.line);
        if (s.recipe)
            for (const std::string& line : areaLines(*s.recipe, s.areaSummaries)) say(line);
        for (std::size_t i = 0; i < o.lists.size(); ++i) {
            const LayerRules& rules = o.lists[i].rules;
            std::string line = "\"" + types[i] + "\": " + objectsText(counts.totals[i]);
            if (rules.cluster) line += "; " + clumpsText(*rules.cluster);
            if (placed && (rules.filters() || rules.cluster))
                line += "; " + ruledInfoText(placed->files[i].leftOut, placed->files[i].written, rules, areaNames(s),
                                             placed->files[i].drawn);
            if (const std::string v = variationText(o.lists[i].rules.variation); !v.empty()) line += "; " + v;
            say(line);
        }
        return kOk;
    }

    ProgressLine progress(stderr);
    const ListProgress line = writes ? progress.forList("") : ListProgress{};
    RunOutcome out;
    withGenerator(o, [&](auto& rand) {
        out = writeRun(openers, request, counts, rand, [&](std::int64_t done, std::int64_t total) {
            if (done == 0 && !dash)
                for (std::size_t i = 0; i < paths.size(); ++i)
                    if (!paths[i].empty() && request.lists[i].refused.empty())
                        warnIfNoRoom(paths[i], counts.totals[i], types[i].size(), o.line.value_or(LineForm::Five));
            if (line) line(done, total);
        });
        return kOk;
    });
    progress.clear();
    if (out.interrupted || interruptSignal() != 0) {
        sayInterrupted(o, paths, out.files);
        return interruptedStatus();
    }
    int status = kOk;
    if (!out.readError.empty()) {
        error(out.readError);
        status = kFailed;
    }
    for (std::size_t i = 0; i < out.files.size(); ++i) {
        const RunFileOutcome& f = out.files[i];
        if (!writes) continue;
        if (f.ok()) {
            const LayerRules& rules = o.lists[i].rules;
            say(rules.filters() || rules.cluster
                    ? ruledSavedText(f.written, types[i], f.total, f.leftOut, rules, false, areaNames(s), f.drawn)
                    : savedText(f.written, types[i]),
                results);
        } else if (f.error != out.readError) {
            error(f.error);
            status = kFailed;
        } else {
            notice("incomplete", heldText(o, i, f, paths[i]));
        }
    }
    return endRun(o, files, status, out.readError.empty(), picture, results);
}

// Reads the recipe of `o` and checks what can be checked before its masks
// are read: its values, and for run what its outputs would overwrite.
// Fills `s` with the recipe's lists as multi's (run) or info's by type;
// or gives the problems, each "FILE:LINE:COLUMN: reason".
std::vector<std::string> loadRecipe(const Options& o, RunSetup& s) {
    Recipe recipe;
    try {
        recipe = readRecipe(o.recipe);
    } catch (const RecipeError& e) {
        return e.problems();
    }
    Options& run = s.run;
    run.command = o.command == Command::Run ? Command::Multi : o.command == Command::Picture ? Command::Picture : Command::Info;
    run.byType = true;
    // The command line's ground replaces the recipe's.
    s.heightmapFromRecipe = o.heightmap.empty() && !recipe.heightmap.empty();
    if (!o.heightmap.empty()) {
        recipe.heightmap = o.heightmap;
        recipe.heights = o.heights;
        recipe.heightmapGrid = o.heightmapGrid;
    }
    run.line = o.line ? o.line : recipe.line;
    run.origin = o.origin ? o.origin : recipe.origin;
    s.originFromRecipe = !o.origin && recipe.origin;
    run.heightmap = recipe.heightmap;
    run.heights = recipe.heights;
    run.heightmapGrid = recipe.heightmapGrid;
    if (o.command == Command::Picture) {
        run.output = o.output;
        run.pictureSize = o.pictureSize;
    }
    run.landmass = recipe.landmass;
    run.scatter = recipe.scatter;
    run.spaced = recipe.spaced;
    run.spacing = recipe.spacing;
    run.seed = o.seed ? o.seed : recipe.seed;
    run.dir = o.dir.empty() ? recipe.output : o.dir;
    run.picture = run.command == Command::Multi ? recipe.picture : "";
    if (o.command != Command::Picture) run.pictureSize = recipe.pictureSize;
    run.lists.clear();
    for (const RecipeLayer& l : recipe.layers)
        run.lists.push_back(ChannelList{l.channel, l.type, l.density, l.rules, l.mask});
    for (const RecipeMask& m : recipe.masks) {
        run.maskNames.push_back(m.path);
        s.maskPaths.push_back(m.path);
    }
    std::vector<std::string> problems;
    // Limits need a heightmap to read.
    for (const RecipeLayer& l : recipe.layers)
        if (l.groundAt && recipe.heightmap.empty())
            problems.push_back(recipe.where(*l.groundAt) + l.groundKey +
                               " needs a heightmap: give the recipe one (heightmap = \"FILE\") or --heightmap FILE");
    if (run.command == Command::Multi)
        for (std::string& p : outputProblems(recipe, run.dir)) problems.push_back(std::move(p));
    if (run.command == Command::Picture && !recipe.heightmap.empty() && sameFile(run.output, recipe.heightmap))
        problems.push_back("the picture \"" + run.output + "\" would overwrite the heightmap \"" + recipe.heightmap + "\"");
    s.recipe = std::move(recipe);
    return problems;
}

// info --heightmap: what the heightmap is and holds, and how it lies on the
// landmass.
int heightmapInfo(const Options& o) {
    RunSetup s;
    s.run = o;
    MaskFiles files({});
    files.addHeightmap(o.heightmap, o.heights);
    const HeightmapOpener open = files.heightmapOpener();
    if (const int status = placeGround(s, open); status != kOk) return status;
    const std::unique_ptr<HeightRowReader> first = open();
    const HeightmapInfo& info = first->info();
    const GroundGrid& grid = s.ground->grid;
    const GroundSurvey survey = surveyGround(open, grid);
    say("Heightmap: " + info.format + " of " + info.samples + " samples, " + std::to_string(info.width) + " x " +
        std::to_string(info.height));
    say(std::string("Grid: ") + gridName(grid.grid) + " " + shortest(grid.spacing()) + " m apart (" + s.ground->told + ")");
    if (survey.noData < survey.samples)
        say("Heights: " + shortest(survey.lowest) + " m to " + shortest(survey.highest) + " m");
    else
        say("Heights: none (every sample is NODATA)");
    say("No data: " + std::to_string(survey.noData) + " sample(s)" +
        (info.nodata ? " (NODATA_value " + shortest(*info.nodata) + ")" : ""));
    if (s.ground->corner && ((*s.ground->corner)[0] != 0 || (*s.ground->corner)[1] != 0))
        say("Corner: " + shortest((*s.ground->corner)[0]) + ", " + shortest((*s.ground->corner)[1]) +
            " (the landmass's south-west corner on the heightmap's map)");
    if (survey.slopes > 0)
        say("Slope: quartiles " + degreesText(survey.quartiles[0]) + ", " + degreesText(survey.quartiles[1]) + ", " +
            degreesText(survey.quartiles[2]) + " degrees; steepest " + degreesText(survey.steepest) + " degrees");
    else
        say("Slope: none (no sample has its nine samples with data)");
    return kOk;
}

// Reads the masks (a recipe's, or the command's one) and runs the command.
int runCommand(const Options& o) {
    RunSetup s;
    s.run = o;
    try {
        if (o.heightmapInfo) return heightmapInfo(o);
        if (!o.recipe.empty()) {
            const std::vector<std::string> problems = loadRecipe(o, s);
            for (const std::string& p : problems) error(p);
            if (!problems.empty()) return kUsageError;
        } else {
            s.maskPaths.push_back(o.mask);
        }
        if (s.run.command == Command::List || s.run.command == Command::Multi) catchInterrupts(stopRequested);
        return streamedRun(s);
    } catch (const MaskFileError& e) {
        error(e.what());
        return kFailed;
    } catch (const HeightmapError& e) {
        error(e.what());
        return kFailed;
    } catch (const std::bad_alloc&) {
        error("not enough memory");
        return kFailed;
    }
}

int tool(const std::vector<std::string>& args) {
    Options o;
    try {
        o = parseOptions(args);
    } catch (const UsageError& e) {
        error(e.what());
        std::fputs("Try 'velstra2-cli --help'.\n", stderr);
        return kUsageError;
    }

    int status = kOk;
    if (o.command == Command::Help) {
        std::fputs(kUsage, stdout);
    } else if (o.command == Command::Version) {
        say("velstra2-cli " VELSTRA2_VERSION);
    } else {
        status = runCommand(o);
    }
    // What was printed must have reached its destination too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = tool(platform::arguments(argc, argv));
    // Started from Explorer, the console window closes with the program:
    // it stays until the result has been read.
    if (ownsConsoleWindow()) waitForKeyToClose();
    return status;
}
