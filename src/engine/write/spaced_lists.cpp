#include "engine/write/spaced_lists.h"

#include <memory>

#include "engine/platform.h"
#include "engine/write/list_file.h"
#include "engine/write/object_line.h"

namespace velstra2 {

namespace {

// The lines of one stretch of a band's objects, one buffer per list.
struct Lines {
    std::vector<std::vector<char>> bytes;
    std::vector<std::size_t> used;
    std::vector<std::int64_t> count;
};

}  // namespace

SpacedListsOutcome writeSpacedLists(const SpacedListsRequest& request, EvenRand& rand,
                                    const SpacedProgress& progress) {
    SpacedListsOutcome out;
    const std::size_t lists = request.files.size();
    out.files.resize(lists);
    SpacedRun run;
    run.mask = request.mask;
    run.landmass = request.landmass;
    run.spacing = request.spacing;
    run.threads = request.threads;
    for (const SpacedFile& f : request.files) run.lists.push_back(f.list);
    const std::int64_t total = spacedCandidates(run);
    out.candidates = total;
    const auto stopped = [&] { return request.stop != nullptr && request.stop->load(); };

    if (progress) progress(0, total);
    if (stopped()) {
        out.interrupted = true;
        rand.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(total));
        return out;
    }

    std::vector<std::unique_ptr<ListFile>> files(lists);
    std::vector<bool> alive(lists, false);
    std::vector<ObjectLineMaker> makers;
    for (std::size_t i = 0; i < lists; ++i) {
        const SpacedFile& f = request.files[i];
        makers.emplace_back(f.type);
        files[i] = std::make_unique<ListFile>();
        if (f.stream != nullptr) {
            files[i]->openStream(f.stream, f.path);
        } else if (!files[i]->open(f.path)) {
            out.files[i].error = "Cannot create \"" + f.path + "\": " + files[i]->reason() + ".";
            continue;
        }
        files[i]->stopWhen(request.stop);
        out.files[i].created = true;
        alive[i] = true;
    }

    const int threads = platform::threadsFor(request.threads);
    std::vector<Lines> parts(static_cast<std::size_t>(threads));
    for (Lines& l : parts) {
        l.bytes.resize(lists);
        l.used.resize(lists);
        l.count.resize(lists);
    }
    const SpacedResult placed = placeSpaced(run, rand, [&](const std::vector<SpacedObject>& objects, std::int64_t done) {
        const std::size_t n = objects.size();
        const int used = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(n / 32768, 1)));
        runParts(used, [&](int p) {
            Lines& l = parts[static_cast<std::size_t>(p)];
            const std::size_t from = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(used);
            const std::size_t to = n * (static_cast<std::size_t>(p) + 1) / static_cast<std::size_t>(used);
            std::fill(l.count.begin(), l.count.end(), 0);
            for (std::size_t i = from; i < to; ++i) ++l.count[objects[i].list];
            std::vector<char*> at(lists);
            std::vector<ObjectLineMaker::Writer> writers(lists);
            for (std::size_t i = 0; i < lists; ++i) {
                l.bytes[i].resize(static_cast<std::size_t>(l.count[i]) * makers[i].maxLine() + makers[i].maxLine());
                at[i] = l.bytes[i].data();
                writers[i] = makers[i].writer();
            }
            for (std::size_t i = from; i < to; ++i) {
                const SpacedObject& o = objects[i];
                at[o.list] = writers[o.list].line(at[o.list], o.at.x, o.at.y, o.at.direction);
            }
            for (std::size_t i = 0; i < lists; ++i) l.used[i] = static_cast<std::size_t>(at[i] - l.bytes[i].data());
        });
        bool any = false;
        for (std::size_t i = 0; i < lists; ++i) {
            for (int p = 0; p < used && alive[i]; ++p) {
                const Lines& l = parts[static_cast<std::size_t>(p)];
                if (l.count[i] == 0) continue;
                if (!files[i]->putBlock(std::string_view(l.bytes[i].data(), l.used[i]), l.count[i])) alive[i] = false;
            }
            if (files[i]->interrupted()) return false;
            any = any || alive[i];
        }
        if (progress) progress(done, total);
        return any && !stopped();
    });

    for (std::size_t i = 0; i < lists; ++i) {
        SpacedFileOutcome& f = out.files[i];
        f.asked = placed.asked[i];
        if (!f.created) continue;
        const bool closed = files[i]->close();
        f.written = files[i]->linesStored();
        if (files[i]->interrupted() || (stopped() && !placed.complete)) {
            out.interrupted = true;
            continue;
        }
        if (!alive[i] || !closed)
            f.error = "Writing \"" + request.files[i].path + "\" failed: " + files[i]->reason() + ". " +
                      (f.written == 0 ? std::string("None of its objects could be written; the file is empty.")
                                      : "Only " + std::to_string(f.written) +
                                            " object(s) were written; they are kept in the file.");
    }
    return out;
}

}  // namespace velstra2
