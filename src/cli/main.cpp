// velstra2-cli: the batch tool. Reads a mask, prints its information or
// writes object lists, with the same engine and the same bytes as the window.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/count/counting.h"
#include "engine/mask/mask_file.h"
#include "engine/platform.h"
#include "engine/texts.h"
#include "engine/version.h"
#include "engine/write/list_job.h"
#include "engine/write/picture.h"
#include "engine/write/spaced_lists.h"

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

// Set by SIGINT, SIGTERM or SIGHUP while lists are written.
std::atomic<bool> stopRequested{false};

int interruptedStatus() { return 128 + interruptSignal(); }

// A byte count in three significant digits: "812 B", "24.1 kB", "1.21 GB".
std::string byteSize(std::uintmax_t bytes) { return siNumber(static_cast<double>(bytes), " ") + "B"; }

// The fewest bytes a line of this type takes as a rule: x and y of six
// significant digits, a direction of six digits and a point, the height,
// quotes, five ';' and CR LF.
constexpr std::uintmax_t kLineBytesBesidesType = 6 + 6 + 7 + 1 + 2 + 5 + 2;

// Warns when a list of `total` lines plainly needs more room than the file
// system it goes to has free (an existing file there counts as free: it is
// emptied first). Writing goes on: room may be made meanwhile. A device or
// a pipe takes what it takes: no warning for those.
void warnIfNoRoom(const std::string& path, std::int64_t total, std::size_t typeBytes) {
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
    const std::uintmax_t needed = static_cast<std::uintmax_t>(total) * (typeBytes + kLineBytesBesidesType);
    if (needed <= room) return;
    notice("warning", quoted(path) + " needs about " + byteSize(needed) + " (" + std::to_string(total) +
                          " object(s)), but its file system has " + byteSize(room) + " free; writing anyway");
}

void pictureNotDrawn(const std::string& path) {
    error("The picture \"" + path + "\" was not drawn, since a list failed.");
}

// Runs run(rand) with the generator of the chosen scatter, started as
// --seed says (unseeded: as seed 1, for either generator).
template <class Run>
int withGenerator(const Options& o, Run&& run) {
    if (o.scatter == Scatter::Even) {
        EvenRand rand = o.seed ? EvenRand(*o.seed) : EvenRand();
        return run(rand);
    }
    CrtRand rand = o.seed ? CrtRand(*o.seed) : CrtRand();
    return run(rand);
}

// The masks of a run: a command's one, or each of a recipe's, which its
// lists name by their place here.
using Masks = std::vector<MaskRaster>;

// A list of the options as a list of a spaced run.
SpacedList spacedList(const ChannelList& l) { return SpacedList{l.channel, l.density, l.spacing, l.mask}; }

std::vector<MaskView> viewsOf(const Masks& masks) {
    std::vector<MaskView> views;
    for (const MaskRaster& m : masks) views.push_back(m.view());
    return views;
}

// The lists of the options as one spaced run.
SpacedRun spacedRun(const Options& o, const Masks& masks) {
    SpacedRun run;
    run.masks = viewsOf(masks);
    run.landmass = o.landmass;
    for (const ChannelList& l : o.lists) run.lists.push_back(spacedList(l));
    return run;
}

// Draws the objects of the lists, placed from rand as the lists are, into
// the PNG file path: one list in white over its channel, or each channel's
// list in its own colour over the mask.
template <class Rand>
int drawPicture(const Options& o, const Masks& masks, bool oneList, Rand rand, const std::string& path,
                std::FILE* results = stdout) {
    const MaskRaster& mask = masks.front();  // pictures are of runs of one mask
    if constexpr (std::is_same_v<Rand, CrtRand>) {
        for (const ChannelList& l : o.lists) {
            if (const std::string why = listProblem(mask.view(), l.channel, l.density, o.landmass); !why.empty()) {
                error(why);
                return kFailed;
            }
        }
    }
    ObjectPicture picture(mask.view(), o.landmass, o.pictureSize,
                          oneList ? std::optional<Channel>(Channel::Red) : std::nullopt);
    // A channel's first type in its colour, the others in colours next to it.
    static constexpr Colour kChannelColours[3][3] = {{{255, 0, 0}, {255, 170, 0}, {255, 0, 170}},
                                                     {{0, 255, 0}, {170, 255, 0}, {0, 255, 170}},
                                                     {{0, 0, 255}, {0, 170, 255}, {170, 0, 255}}};
    std::vector<Colour> colours;
    int typesBefore[3] = {0, 0, 0};
    for (const ChannelList& l : o.lists) {
        const int c = static_cast<int>(l.channel);
        colours.push_back(oneList ? Colour{255, 255, 255} : kChannelColours[c][typesBefore[c]++ % 3]);
    }
    if constexpr (std::is_same_v<Rand, EvenRand>) {
        if (o.spaced) {
            picture.addSpaced(spacedRun(o, masks), rand, colours);
            if (const std::string why = writePng(path, picture.render(), o.pictureSize); !why.empty()) {
                error(why);
                return kFailed;
            }
            say(pictureSavedText(path, picture.objects()), results);
            return kOk;
        }
    }
    for (std::size_t i = 0; i < o.lists.size(); ++i)
        picture.addList(o.lists[i].channel, o.lists[i].density, rand, colours[i]);
    if (const std::string why = writePng(path, picture.render(), o.pictureSize); !why.empty()) {
        error(why);
        return kFailed;
    }
    say(pictureSavedText(path, picture.objects()), results);
    return kOk;
}

// One channel's two texts (and what the spacing leaves out of it), or
// each type's figures: what it asks for and, in a spaced run, what its
// spacing leaves out.
int info(const Options& o, const Masks& masks) {
    std::optional<SpacedResult> r;
    if (o.spaced) {
        EvenRand rand = o.seed ? EvenRand(*o.seed) : EvenRand();
        r = placeSpaced(spacedRun(o, masks), rand, [](const std::vector<SpacedObject>&, std::int64_t) { return true; });
    }
    const MaskRaster& mask = masks.front();
    if (!o.byType) {
        const InformationTexts texts = informationTexts(mask.view(), o.landmass, o.channel, o.density);
        say(texts.squareSize);
        say(texts.objects);
        if (r) say(spacingText(*o.spacing, r->asked[0], r->placed[0]));
        return kOk;
    }
    // A recipe of several masks: each mask's square size, named as the
    // recipe names it.
    for (std::size_t m = 0; m < masks.size(); ++m)
        say((masks.size() > 1 ? quoted(o.maskNames.at(m)) + ": " : "") +
            squareSizeText(squareSize(o.landmass, masks[m].width())));
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        std::string line = quoted(platform::systemCodePageText(l.type)) + ": ";
        if (!r) {
            line += objectsText(countObjects(masks[l.mask].view(), l.channel, l.density));
        } else {
            line += objectsText(r->asked[i]) + "; ";
            line += l.spacing ? spacingText(*l.spacing, r->asked[i], r->placed[i]) : "not spaced";
        }
        say(line);
    }
    return kOk;
}

// type: the type name as the list writes it (see platform::systemCodePageText);
// the request only views it, so it must outlive the request.
ListRequest request(const Options& o, const MaskRaster& mask, Channel channel, int density,
                    const std::string& type, std::string path) {
    ListRequest r;
    r.mask = mask.view();
    r.channel = channel;
    r.density = density;
    r.landmass = o.landmass;
    r.type = type;
    r.path = std::move(path);
    r.mode = ListMode::Blocks;
    r.stop = &stopRequested;
    return r;
}

// Writes one list, with the free-space warning before it starts and the
// progress line while it is written.
template <class Rand>
ListOutcome writeList(const ListRequest& r, Rand& rand, ProgressLine& progress, const std::string& prefix) {
    const ListProgress line = progress.forList(prefix);
    const bool toFile = r.stream == nullptr;
    const ListOutcome out = writeObjectList(r, rand, [&](std::int64_t written, std::int64_t total) {
        if (written == 0 && toFile) warnIfNoRoom(r.path, total, r.type.size());
        if (line) line(written, total);
    });
    progress.clear();
    return out;
}

std::string interruptedText(const ListOutcome& out, const std::string& path) {
    if (!out.created) return "before " + quoted(path) + " was started";
    return std::to_string(out.written) + " of " + std::to_string(out.total) + " object(s) written to " + quoted(path);
}

int spacedLists(const Options& o, const Masks& masks, EvenRand& rand, const std::vector<std::string>& paths,
                std::FILE* stream, std::FILE* results);

// "-" is standard output. Whenever the list goes there, the result lines
// go to standard error, so the list stays clean.
template <class Rand>
int list(const Options& o, const Masks& masks, Rand& rand) {
    const bool dash = o.output == "-";
    const bool toStdout = dash || isStandardOutput(o.output);
    if constexpr (std::is_same_v<Rand, EvenRand>) {
        if (o.spaced) {
            if (dash) binaryStandardOutput();
            return spacedLists(o, masks, rand, {dash ? "standard output" : o.output}, dash ? stdout : nullptr,
                               toStdout ? stderr : stdout);
        }
    }
    const Rand start = rand;
    ProgressLine progress(stderr);
    const std::string type = platform::systemCodePageText(o.type);
    ListRequest r = request(o, masks.front(), Channel::Red, o.density, type, dash ? "standard output" : o.output);
    if (dash) {
        binaryStandardOutput();
        r.stream = stdout;
    }
    const ListOutcome out = writeList(r, rand, progress, "");
    if (out.interrupted || (out.ok() && interruptSignal() != 0)) {
        notice("interrupted", interruptedText(out, r.path));
        return interruptedStatus();
    }
    if (!out.ok()) {
        error(out.error);
        if (!o.picture.empty()) pictureNotDrawn(o.picture);
        return kFailed;
    }
    std::FILE* const results = toStdout ? stderr : stdout;
    say(savedText(out.written, type), results);
    if (o.picture.empty()) return kOk;
    const int drawn = drawPicture(o, masks, true, start, o.picture, results);
    return interruptSignal() != 0 ? interruptedStatus() : drawn;  // a signal while the picture was drawn
}

std::string quotedList(const std::vector<std::string>& paths) {
    if (paths.empty()) return "none";
    std::string text;
    for (const std::string& p : paths) text += (text.empty() ? "" : ", ") + quoted(p);
    return text;
}

// The lists of a spaced run, written together: the result of each, or for
// an interrupted run the lines each file holds.
int spacedLists(const Options& o, const Masks& masks, EvenRand& rand, const std::vector<std::string>& paths,
                std::FILE* stream, std::FILE* results) {
    const EvenRand start = rand;
    ProgressLine progress(stderr);
    std::vector<std::string> types;
    for (const ChannelList& l : o.lists) types.push_back(platform::systemCodePageText(l.type));
    SpacedListsRequest r;
    r.masks = viewsOf(masks);
    r.landmass = o.landmass;
    r.stop = &stopRequested;
    for (std::size_t i = 0; i < o.lists.size(); ++i)
        r.files.push_back(
            SpacedFile{spacedList(o.lists[i]), types[i], paths[i], stream});
    const ListProgress line = progress.forList("");
    const SpacedListsOutcome out = writeSpacedLists(r, rand, [&](std::int64_t done, std::int64_t total) {
        if (done == 0 && stream == nullptr)
            for (std::size_t i = 0; i < o.lists.size(); ++i)
                warnIfNoRoom(paths[i], countObjects(r.masks[o.lists[i].mask], o.lists[i].channel, o.lists[i].density),
                             types[i].size());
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
        if (!any) notice("interrupted", "before " + quotedList(paths) + " " + (paths.size() == 1 ? "was" : "were") + " started");
        return interruptedStatus();
    }
    int status = kOk;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SpacedFileOutcome& f = out.files[i];
        if (f.ok()) {
            say(o.lists[i].spacing ? spacedSavedText(f.written, types[i], f.asked)
                                   : unspacedSavedText(f.written, types[i], f.asked),
                results);
        } else {
            error(f.error);
            status = kFailed;
        }
    }
    if (o.picture.empty()) return status;
    if (status != kOk) {
        pictureNotDrawn(o.picture);
        return status;
    }
    const int drawn = drawPicture(o, masks, o.command == Command::List, start, o.picture, results);
    return interruptSignal() != 0 ? interruptedStatus() : drawn;  // a signal while the picture was drawn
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

// Every channel is written even when an earlier one failed. After a failed
// channel the generator is moved on to where that list, written in full,
// would have left it, so the later lists are the ones a run without the
// failure writes. An interrupt ends the run after the list it came in: which
// lists were complete, which was cut and which never started is said.
template <class Rand>
int multi(const Options& o, const Masks& masks, Rand& rand) {
    const Rand start = rand;
    ProgressLine progress(stderr);
    std::vector<std::string> paths;
    for (const ChannelList& l : o.lists) paths.push_back(listPath(o.dir, l.type));
    if (const std::string why = madeFolder(o.dir); !why.empty()) {
        error(why);
        return kFailed;
    }
    if constexpr (std::is_same_v<Rand, EvenRand>) {
        if (o.spaced) return spacedLists(o, masks, rand, paths, nullptr, stdout);
    }
    int status = kOk;
    std::vector<std::string> complete;
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        const std::string prefix = fileOfText(i + 1, o.lists.size());
        const std::string type = platform::systemCodePageText(l.type);
        const ListOutcome out =
            writeList(request(o, masks[l.mask], l.channel, l.density, type, paths[i]), rand, progress, prefix);
        if (out.ok()) {
            say(savedText(out.written, type));
            complete.push_back(paths[i]);
        } else if (!out.interrupted) {
            error(out.error);
            status = kFailed;
        }
        if (!out.interrupted && interruptSignal() == 0) continue;
        if (out.ok()) complete.pop_back();  // finished as the signal came: reported as the one it came in
        notice("interrupted", interruptedText(out, paths[i]));
        notice("complete", quotedList(complete));
        std::vector<std::string> rest(paths.begin() + static_cast<std::ptrdiff_t>(i) + (out.created ? 1 : 0), paths.end());
        notice("not started", quotedList(rest));
        return interruptedStatus();
    }
    if (o.picture.empty()) return status;
    if (status != kOk) {
        pictureNotDrawn(o.picture);
        return status;
    }
    const int drawn = drawPicture(o, masks, false, start, o.picture);
    return interruptSignal() != 0 ? interruptedStatus() : drawn;  // a signal while the picture was drawn
}

// Reads the recipe of `o` and its masks and checks all of it before
// anything is written: the recipe's values, its masks, the classic
// scatter's squares, and for run what its outputs would overwrite. Fills
// `run` with the recipe's lists as multi's (run) or info's by type, and
// `masks`; or gives the problems, each "FILE:LINE:COLUMN: reason".
std::vector<std::string> loadRecipe(const Options& o, Options& run, Masks& masks) {
    Recipe recipe;
    try {
        recipe = readRecipe(o.recipe);
    } catch (const RecipeError& e) {
        return e.problems();
    }
    run.command = o.command == Command::Run ? Command::Multi : Command::Info;
    run.byType = true;
    run.landmass = recipe.landmass;
    run.scatter = recipe.scatter;
    run.spaced = recipe.spaced;
    run.spacing = recipe.spacing;
    run.seed = o.seed ? o.seed : recipe.seed;
    run.dir = o.dir.empty() ? recipe.output : o.dir;
    run.picture = recipe.picture;
    run.pictureSize = recipe.pictureSize;
    for (const RecipeLayer& l : recipe.layers)
        run.lists.push_back(ChannelList{l.channel, l.type, l.density, l.spacing, l.mask});

    std::vector<std::string> problems;
    for (const RecipeMask& m : recipe.masks) {
        run.maskNames.push_back(m.path);
        try {
            masks.push_back(readMaskFile(m.path));
        } catch (const MaskFileError& e) {
            problems.push_back(recipe.where(m.at) + printable(e.what()));
            masks.emplace_back();
        }
    }
    if (!problems.empty() || run.command != Command::Multi) return problems;
    // Squares below a metre refuse a classic list that asks for objects;
    // only then is its mask counted here (the writing counts it anyway).
    for (const RecipeLayer& l : recipe.layers) {
        const MaskView mask = masks[l.mask].view();
        if (run.scatter != Scatter::Classic || squareSize(run.landmass, mask.width) >= 1.0f) continue;
        if (const std::string why = listProblem(mask, l.channel, l.density, run.landmass); !why.empty())
            problems.push_back(recipe.where(l.at) + why);
    }
    if (!recipe.picture.empty() && recipe.masks.size() > 1)
        problems.push_back(recipe.where(recipe.pictureAt) +
                           "a picture of layers from several masks is not drawn yet: draw each mask's layers with "
                           "the picture command");
    for (std::string& p : outputProblems(recipe, run.dir)) problems.push_back(std::move(p));
    return problems;
}

// Reads the masks (a recipe's, or the command's one) and runs the command.
int runCommand(const Options& o) {
    Options run = o;
    Masks masks;
    try {
        if (!o.recipe.empty()) {
            const std::vector<std::string> problems = loadRecipe(o, run, masks);
            for (const std::string& p : problems) error(p);
            if (!problems.empty()) return kUsageError;
        } else {
            masks.push_back(readMaskFile(o.mask));
        }
        if (run.command == Command::List || run.command == Command::Multi) catchInterrupts(stopRequested);
        if (run.command == Command::Info) return info(run, masks);
        return withGenerator(run, [&](auto& rand) {
            if (run.command == Command::List) return list(run, masks, rand);
            if (run.command == Command::Multi) return multi(run, masks, rand);
            return drawPicture(run, masks, run.oneList, rand, run.output);
        });
    } catch (const MaskFileError& e) {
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
