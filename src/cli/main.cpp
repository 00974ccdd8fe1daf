// velstra2-cli: the batch tool. Reads a mask, prints its information or
// writes object lists, with the same engine and the same bytes as the window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "counting.h"
#include "density.h"
#include "list_job.h"
#include "mask_file.h"
#include "options.h"
#include "platform.h"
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

CrtRand startGenerator(const Options& o) { return o.seed ? CrtRand(*o.seed) : CrtRand(); }

int info(const Options& o, const MaskRaster& mask) {
    say(squareSizeText(squareSize(o.landmass, mask.width())));
    say(objectsText(countObjects(mask.view(), o.channel, o.density)));
    return kOk;
}

ListRequest request(const Options& o, const MaskRaster& mask, Channel channel, int density,
                    const std::string& type, std::string path) {
    ListRequest r;
    r.mask = mask.view();
    r.channel = channel;
    r.density = density;
    r.landmass = o.landmass;
    r.type = platform::systemCodePageText(type);
    r.path = std::move(path);
    r.mode = ListFile::Mode::Buffered;
    return r;
}

int list(const Options& o, const MaskRaster& mask) {
    CrtRand rand = startGenerator(o);
    ProgressLine progress(stderr);
    const ListOutcome out =
        writeObjectList(request(o, mask, Channel::Red, o.density, o.type, o.output), rand, progress.forList(""));
    progress.clear();
    if (!out.ok()) {
        error(out.error);
        return kFailed;
    }
    say(savedText(out.written, platform::systemCodePageText(o.type)));
    return kOk;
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
int multi(const Options& o, const MaskRaster& mask) {
    CrtRand rand = startGenerator(o);
    ProgressLine progress(stderr);
    std::vector<std::string> paths;
    for (const ChannelList& l : o.lists) paths.push_back(listPath(o.dir, l.type));
    int status = kOk;
    for (std::size_t i = 0; i < o.lists.size(); ++i) {
        const ChannelList& l = o.lists[i];
        const std::string prefix = "File " + std::to_string(i + 1) + " of " + std::to_string(o.lists.size()) + ". ";
        const ListOutcome out =
            writeObjectList(request(o, mask, l.channel, l.density, l.type, paths[i]), rand, progress.forList(prefix));
        progress.clear();
        if (out.ok()) {
            say(savedText(out.written, platform::systemCodePageText(l.type)));
            continue;
        }
        error(out.error);
        status = kFailed;
    }
    return status;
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
            status = o.command == Command::Info   ? info(o, mask)
                     : o.command == Command::List ? list(o, mask)
                                                  : multi(o, mask);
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
