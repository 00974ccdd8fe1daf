#include "engine/write/run_job.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

#include "engine/write/list_file.h"
#include "engine/write/lists_pass.h"

namespace velstra2 {

namespace {

// The counting read of the heightmap: every row read, shown by the picture
// when there is one, to find a heightmap that cannot be read whole before
// any list is touched.
struct HeightmapCheck {
    bool complete = true;    // false: the run was stopped first
    std::string error;       // why the heightmap cannot be read, or ""
    std::exception_ptr failure;  // anything else it threw, for the caller
    // Set once its opener has returned (the opener records the file's
    // first stamp, so no other thread calls it before; waitOpened), and
    // once it ends.
    bool opened = false;
    std::mutex openedLock;
    std::condition_variable openedChanged;
    std::atomic<bool> done{false};

    void waitOpened() {
        std::unique_lock<std::mutex> lock(openedLock);
        openedChanged.wait(lock, [&] { return opened; });
    }

    void run(const RunRequest& request, ObjectPicture* picture) {
        struct Ends {
            HeightmapCheck& check;
            ~Ends() {
                check.setOpened();
                check.done.store(true, std::memory_order_release);
            }
        } ends{*this};
        try {
            const std::unique_ptr<HeightRowReader> reader = request.heightmap();
            setOpened();
            std::vector<double> row(static_cast<std::size_t>(reader->width()));
            // The picture shows the ground in place of the masks (a heightmap
            // of another size than it was placed by is refused by its opener).
            if (reader->width() != request.ground.samples) picture = nullptr;
            if (picture != nullptr) picture->showGround(request.ground);
            for (std::int64_t r = 0; r < reader->height(); ++r) {
                if (request.stop != nullptr && request.stop->load()) {
                    complete = false;
                    return;
                }
                if (picture != nullptr) {
                    reader->readRow(row.data());
                    picture->takeHeightRow(r, row.data());
                } else {
                    reader->checkRow(row.data());
                }
            }
            reader->finish();
        } catch (const std::runtime_error& e) {
            error = e.what();
        } catch (...) {
            failure = std::current_exception();
        }
    }

private:
    void setOpened() {
        {
            const std::lock_guard<std::mutex> lock(openedLock);
            opened = true;
        }
        openedChanged.notify_all();
    }
};

// Whether a list of mask m that is not refused reads the ground.
bool readsGround(const RunRequest& request, std::size_t m) {
    for (const RunList& l : request.lists)
        if (l.mask == m && l.refused.empty() && l.rules.readsGround()) return true;
    return false;
}

// The rows of mask m a lists pass holds at once: the budget's, and those
// an edge field reads above and below a group of them, for the lists not
// skipped (at least one; at most the scan's rows).
std::int64_t maskWindow(const RunRequest& request, std::size_t m, std::int64_t width, std::int64_t scanRows,
                        const std::function<bool(std::size_t)>& skipped) {
    const float square = squareSize(request.landmass, width);
    const std::int64_t budget = MaskRows::capacityFor(width, request.rowBudget);
    std::int64_t beyond = 0;
    for (std::size_t i = 0; i < request.lists.size(); ++i)
        if (request.lists[i].mask == m && !skipped(i) && request.lists[i].rules.edge.any())
            beyond = std::max(beyond, EdgeField::rowsBeyond(request.lists[i].rules.edge.distance, square));
    return std::max<std::int64_t>(1, std::min(budget + 2 * beyond, std::max<std::int64_t>(scanRows, 1)));
}

// While the check reads the heightmap on its own thread, the first rows of
// heights each mask's lists pass reads, in a window as large as the pass's
// (every list counted as written: the pass skips no fewer), until the
// check ends. A heightmap that cannot be read here is the check's to tell.
void readHeightsAhead(const RunRequest& request, RunCounts& counts, HeightmapCheck& check) {
    check.waitOpened();
    counts.heightsAhead.resize(counts.widths.size());
    for (std::size_t m = 0; m < counts.widths.size(); ++m) {
        if (check.done.load(std::memory_order_acquire)) return;
        if (!counts.errors[m].empty() || !readsGround(request, m)) continue;
        auto ahead = std::make_unique<HeightsAhead>();
        try {
            ahead->reader = request.heightmap();
            HeightRowReader& h = *ahead->reader;
            const std::int64_t window = maskWindow(request, m, counts.widths[m], counts.rows[m],
                                                   [&](std::size_t i) { return !request.lists[i].refused.empty(); });
            ahead->rows = std::make_unique<MaskRows>(
                h, h.height(), heightRowsFor(request.ground, window, squareSize(request.landmass, counts.widths[m])));
            while (ahead->rows->canDecode() && !check.done.load(std::memory_order_acquire) &&
                   (request.stop == nullptr || !request.stop->load()))
                ahead->rows->decodeNext();
        } catch (const std::runtime_error&) {
            continue;
        }
        counts.heightsAhead[m] = std::move(ahead);
    }
}

}  // namespace

RunCounts countRun(const std::vector<MaskOpener>& masks, const RunRequest& request) {
    RunCounts counts;
    counts.perRow.resize(request.lists.size());
    counts.totals.resize(request.lists.size());
    counts.widths.resize(masks.size());
    counts.rows.resize(masks.size());
    counts.errors.resize(masks.size());
    // With no picture to show it, the heightmap is read on a thread of its
    // own while the masks are counted (the two reads share nothing): the
    // counting read then takes the longer of the two rather than both.
    HeightmapCheck heights;
    std::thread beside;
    if (request.heightmap && request.picture == nullptr) {
        try {
            beside = std::thread([&] { heights.run(request, nullptr); });
        } catch (const std::system_error&) {
            // read after the masks instead
        }
    }
    struct Joined {
        std::thread& thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } joined{beside};
    counts.clusters.resize(request.lists.size());
    for (std::size_t m = 0; m < masks.size(); ++m) {
        std::vector<CountJob> jobs;
        std::vector<std::size_t> listOfJob;
        for (std::size_t i = 0; i < request.lists.size(); ++i) {
            if (request.lists[i].mask != m) continue;
            jobs.push_back(CountJob{request.lists[i].channel, request.lists[i].density});
            listOfJob.push_back(i);
        }
        ObjectPicture* const picture = request.picture;
        RowCounts rows;
        try {
            const std::unique_ptr<MaskRowReader> reader = masks[m]();
            const std::int64_t w = reader->width(), h = reader->height();
            counts.widths[m] = w;
            counts.rows[m] = std::max<std::int64_t>(0, std::min(w, h));
            if (picture != nullptr) picture->showMask(m, w, counts.rows[m]);
            // The clumps' tiles learn their peaks from the same rows.
            for (const std::size_t i : listOfJob)
                if (const auto& c = request.lists[i].rules.cluster)
                    counts.clusters[i] = std::make_unique<ClusterField>(*c, request.landmass, w, counts.rows[m],
                                                                       request.lists[i].density);
            rows = countRows(*reader, jobs, [&](std::int64_t r, const std::uint8_t* rgb) {
                if (picture != nullptr) picture->takeMaskRow(m, r, rgb);
                for (const std::size_t i : listOfJob)
                    if (counts.clusters[i]) counts.clusters[i]->takeRow(r, rgb, request.lists[i].channel);
                return request.stop == nullptr || !request.stop->load();
            });
            for (const std::size_t i : listOfJob)
                if (counts.clusters[i]) counts.clusters[i]->finish();
        } catch (const std::runtime_error& e) {
            counts.errors[m] = e.what();
            continue;
        }
        if (!rows.complete) {
            counts.complete = false;
            return counts;
        }
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            counts.totals[listOfJob[j]] = totalOf(rows.perRow[j]);
            counts.perRow[listOfJob[j]] = std::move(rows.perRow[j]);
        }
    }
    if (request.heightmap) {
        if (beside.joinable()) {
            if (request.heightsAhead && counts.complete) readHeightsAhead(request, counts, heights);
            beside.join();
        } else {
            heights.run(request, request.picture);
        }
        if (heights.failure != nullptr) std::rethrow_exception(heights.failure);
        if (!heights.complete) {
            counts.complete = false;
            return counts;
        }
        counts.heightmapError = heights.error;
    }
    return counts;
}

namespace {

bool written(const RunList& l) { return !l.path.empty() || l.stream != nullptr; }

template <class Rand>
RunOutcome write(const std::vector<MaskOpener>& masks, const RunRequest& request, const RunCounts& counts,
                 Rand& rand, const RunProgress& progress) {
    const std::size_t n = request.lists.size();
    RunOutcome out;
    out.files.resize(n);
    const Rand start = rand;
    std::int64_t all = 0, total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out.files[i].total = counts.totals[i];
        all += counts.totals[i];
        if (written(request.lists[i]) && request.lists[i].refused.empty()) total += counts.totals[i];
    }
    // Whatever happens, the generator ends past every list's draws.
    struct Past {
        Rand& rand;
        const Rand start;
        std::int64_t all;
        ~Past() {
            rand = start;
            rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(all));
        }
    } past{rand, start, all};

    if (progress) progress(0, total);
    if (request.stop != nullptr && request.stop->load()) {
        out.interrupted = true;
        return out;
    }
    // The masks are opened again before any file is touched: one that
    // changed since it was counted leaves every file as it was.
    // So is the heightmap, beside each mask whose lists read the ground
    // (each such mask's pass reads it once more).
    std::vector<Acceptance> accepts;
    accepts.reserve(n);
    std::vector<bool> groundOf(masks.size(), false);  // per mask: a list of it reads the ground
    for (std::size_t i = 0; i < n; ++i) {
        accepts.emplace_back(request.lists[i].rules, request.keySeed, static_cast<std::uint32_t>(i), request.areas,
                             request.line.originEast, request.line.originNorth);
        if (request.lists[i].refused.empty() && accepts.back().readsGround()) groundOf[request.lists[i].mask] = true;
    }
    std::vector<std::unique_ptr<MaskRowReader>> readers;
    std::vector<std::unique_ptr<HeightRowReader>> heightReaders(masks.size());
    // The first rows of heights the counting read decoded, read on from.
    std::vector<HeightsAhead*> ahead(masks.size(), nullptr);
    try {
        for (const MaskOpener& open : masks) readers.push_back(open());
        for (std::size_t m = 0; m < masks.size(); ++m) {
            if (!groundOf[m]) continue;
            if (!request.heightmap) throw std::logic_error("a list reads the ground of a run without a heightmap");
            HeightsAhead* a = m < counts.heightsAhead.size() ? counts.heightsAhead[m].get() : nullptr;
            if (a != nullptr && !a->taken) {
                a->taken = true;
                ahead[m] = a;
            } else {
                heightReaders[m] = request.heightmap();
            }
        }
    } catch (const std::runtime_error& e) {
        out.readError = e.what();
        return out;
    }

    std::vector<ListFile> files(n);
    ListsPass pass;
    pass.picture = request.picture;
    pass.stop = request.stop;
    pass.threads = request.threads;
    pass.ground = request.ground;
    pass.line = request.line;
    for (std::size_t i = 0; i < n; ++i) {
        const RunList& l = request.lists[i];
        RunFileOutcome& f = out.files[i];
        PassList p{l.mask, l.channel, l.density, l.type, &counts.perRow[i], nullptr, l.layer};
        p.accept = &accepts[i];
        p.cluster = counts.clusters[i].get();
        if (!l.refused.empty()) {
            f.error = l.refused;
            p.skip = true;
        } else if (l.stream != nullptr) {
            files[i].openStream(l.stream, l.path);
        } else if (!l.path.empty() && !files[i].open(l.path)) {
            f.error = cannotCreateText(l.path, files[i].reason());
            p.skip = true;
        }
        if (written(l) && !p.skip) {
            files[i].stopWhen(request.stop);
            f.created = true;
            p.sink = &files[i];
            if (request.line.form == LineForm::Csv) files[i].putBlock(kCsvHeader, 0);
        }
        pass.lists.push_back(p);
    }
    std::vector<std::unique_ptr<MaskRows>> rows, heightRows;
    for (std::size_t m = 0; m < readers.size(); ++m) {
        MaskRowReader& reader = *readers[m];
        const float square = squareSize(request.landmass, reader.width());
        rows.push_back(std::make_unique<MaskRows>(
            reader, counts.rows[m],
            maskWindow(request, m, reader.width(), counts.rows[m], [&](std::size_t i) { return pass.lists[i].skip; })));
        MaskRows* heights = nullptr;
        if (ahead[m] != nullptr) {
            heights = ahead[m]->rows.get();
        } else if (heightReaders[m]) {
            HeightRowReader& h = *heightReaders[m];
            heightRows.push_back(std::make_unique<MaskRows>(
                h, h.height(), heightRowsFor(request.ground, rows.back()->capacity(), square)));
            heights = heightRows.back().get();
        }
        pass.masks.push_back(PassMask{rows.back().get(), square, heights});
    }
    ListsPassResult placed;
    try {
        placed = placeLists(pass, start, [&](std::int64_t done) {
            if (progress) progress(done, total);
        });
    } catch (const std::runtime_error& e) {
        out.readError = e.what();
    }
    if (placed.stopped) out.interrupted = true;
    for (std::size_t i = 0; i < n; ++i) {
        RunFileOutcome& f = out.files[i];
        if (!placed.drawn.empty()) {
            f.drawn = placed.drawn[i];
            f.reached = placed.asked[i];
            f.leftOut = placed.leftOut[i];
            if (!f.created) f.written = placed.written[i];
        }
        if (!f.created) continue;
        const bool closed = files[i].close();
        f.written = files[i].linesStored();
        // Lines the file lacks: of the objects drawn and kept, or not drawn.
        const bool short_ = f.reached < f.total || f.written < f.drawn - f.leftOut.total();
        if (files[i].interrupted() || (placed.stopped && short_)) {
            f.interrupted = out.interrupted = true;
        } else if (!out.readError.empty() && short_) {
            f.error = out.readError;
        } else if (!closed || (!placed.complete.empty() && !placed.complete[i])) {
            f.error = writeFailedText(request.lists[i].path, files[i].reason(), f.written, f.total);
        }
    }
    return out;
}

}  // namespace

RunOutcome writeRun(const std::vector<MaskOpener>& masks, const RunRequest& request, const RunCounts& counts,
                    CrtRand& rand, const RunProgress& progress) {
    return write(masks, request, counts, rand, progress);
}

RunOutcome writeRun(const std::vector<MaskOpener>& masks, const RunRequest& request, const RunCounts& counts,
                    EvenRand& rand, const RunProgress& progress) {
    return write(masks, request, counts, rand, progress);
}

}  // namespace velstra2
