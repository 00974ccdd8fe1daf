// velstra2-cli: the batch tool. Reads a mask, prints its information or
// writes object lists, with the same engine and the same bytes as the window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "counting.h"
#include "density.h"
#include "list_job.h"
#include "mask_file.h"
#include "options.h"
#include "platform.h"
#include "picture.h"
#include "png_file.h"
#include "progress_line.h"
#include "texts.h"
#include "version.h"

using namespace velstra2;
using namespace velstra2::cli;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

void error(const std::string& message) { std::fprintf(stderr, "velstra2-cli: error: %s\n", message.c_str()); }

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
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

// Draws the objects of the lists, placed from rand as the lists are, into
// the PNG file path: one list in white over its channel, or each channel's
// list in its own colour over the mask.
template <class Rand>
int drawPicture(const Options& o, const MaskRaster& mask, bool oneList, Rand rand, const std::string& path) {
    const float square = squareSize(o.landmass, mask.width());
    if constexpr (std::is_same_v<Rand, CrtRand>) {
        for (const ChannelList& l : o.lists) {
            const std::string why =
                listProblem(o.landmass, mask.width(), square, countObjects(mask.view(), l.channel, l.density));
            if (!why.empty()) {
                error(why);
                return kFailed;
            }
        }
    }
    ObjectPicture picture(mask.view(), o.landmass, o.pictureSize,
                          oneList ? std::optional<Channel>(Channel::Red) : std::nullopt);
    for (const ChannelList& l : o.lists) {
        static constexpr Colour kChannelColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        picture.addList(l.channel, l.density, rand,
                        oneList ? Colour{255, 255, 255} : kChannelColours[static_cast<int>(l.channel)]);
    }
    if (const std::string why = writePng(path, picture.render(), o.pictureSize); !why.empty()) {
        error(why);
        return kFailed;
    }
    say(pictureSavedText(path, picture.objects()));
    return kOk;
}

int info(const Options& o, const MaskRaster& mask) {
    say(squareSizeText(squareSize(o.landmass, mask.width())));
    say(objectsText(countObjects(mask.view(), o.channel, o.density)));
    return kOk;
}

// type: the type name as the list writes it (see platform::systemCodePageText);
// the request only views it.
ListRequest request(const Options& o, const MaskRaster& mask, Channel channel, int density,
                    const std::string& type, std::string path) {
    ListRequest r;
    r.mask = mask.view();
    r.channel = channel;
    r.density = density;
    r.landmass = o.landmass;
    r.type = type;
    r.path = std::move(path);
    r.mode = ListFile::Mode::Buffered;
    return r;
}

template <class Rand>
int list(const Options& o, const MaskRaster& mask, Rand& rand) {
    const Rand start = rand;
    ProgressLine progress(stderr);
    const std::string type = platform::systemCodePageText(o.type);
    const ListOutcome out =
        writeObjectList(request(o, mask, Channel::Red, o.density, type, o.output), rand, progress.forList(""));
    progress.clear();
    if (!out.ok()) {
        error(out.error);
        if (!o.picture.empty()) pictureNotDrawn(o.picture);
        return kFailed;
    }
    say(savedText(out.written, type));
    if (o.picture.empty()) return kOk;
    Options one = o;
    one.lists = {ChannelList{Channel::Red, o.type, o.density}};
    return drawPicture(one, mask, true, start, o.picture);
}

std::string listPath(const std::string& dir, const std::string& type) {
#if defined(_WIN32)
    const bool separated = dir.back() == '/' || dir.back() == '\\';
    return separated ? dir + type + ".txt" : dir + "\\" + type + ".txt";
#else
    return dir.back() == '/' ? dir + type + ".txt" : dir + "/" + type + ".txt";
#endif
}

// Every channel is written even when an earlier one failed. After a failed
// channel the generator is moved on to where that list, written in full,
// would have left it, so the later lists are the ones a run without the
// failure writes.
template <class Rand>
int multi(const Options& o, const MaskRaster& mask, Rand& rand) {
    const Rand start = rand;
    ProgressLine progress(stderr);
    std::vector<std::string> paths;
    for (const ChannelList& l : o.lists) paths.push_back(listPath(o.dir, l.type));
    int status = kOk;
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        const std::string prefix = "File " + std::to_string(i + 1) + " of " + std::to_string(o.lists.size()) + ". ";
        const std::string type = platform::systemCodePageText(l.type);
        const ListOutcome out =
            writeObjectList(request(o, mask, l.channel, l.density, type, paths[i]), rand, progress.forList(prefix));
        progress.clear();
        if (out.ok()) {
            say(savedText(out.written, type));
            continue;
        }
        error(out.error);
        status = kFailed;
    }
    if (o.picture.empty()) return status;
    if (status != kOk) {
        pictureNotDrawn(o.picture);
        return status;
    }
    return drawPicture(o, mask, false, start, o.picture);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        o = parseOptions(platform::arguments(argc, argv));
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
        try {
            const MaskRaster mask = readMaskFile(o.mask);
            status = o.command == Command::Info ? info(o, mask) : withGenerator(o, [&](auto& rand) {
                if (o.command == Command::List) return list(o, mask, rand);
                if (o.command == Command::Multi) return multi(o, mask, rand);
                return drawPicture(o, mask, o.oneList, rand, o.output);
            });
        } catch (const MaskFileError& e) {
            error(e.what());
            return kFailed;
        } catch (const std::bad_alloc&) {
            error("not enough memory");
            return kFailed;
        }
    }
    // What was printed must have reached its destination too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kFailed;
    }
    return status;
}
