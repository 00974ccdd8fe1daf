/*
 * Places several lists in one spaced pass and writes each list to its own file or stream.
 * writeSpacedLists turns the request into a SpacedRun, opens the destinations and hands
 * placeSpaced a receiver. For each band, prepare formats the objects into the buffers of a slot,
 * and take passes that slot to a callback which writes the blocks, reports progress and says
 * whether to go on. A slot must therefore not be prepared again before its lines are taken. One
 * index names a list throughout: in the request, the makers, the buffers, the files and the
 * outcomes.
 */
#include "engine/write/spaced_lists.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/place/accept.h"
#include "engine/write/full_line.h"
#include "engine/write/list_file.h"
#include "engine/write/object_line.h"

namespace velstra2 {

namespace {

// Room for a band's lines of one list, left as it is: a line takes less
// than the most it may, so only what is written is ever touched.
struct LineBuffer {
    std::unique_ptr<char[]> room;
    std::size_t size = 0;
    char* data() { return room.get(); }
    const char* data() const { return room.get(); }
    // Growing throws the old contents away, so this must come before the first line is written and
    // before data() is taken. A buffer that is large enough is kept, so later bands reuse it.
    void reserve(std::size_t n) {
        if (n <= size) return;
        room.reset(new char[n]);
        size = n;
    }
};

// A band's lines, one buffer per list.
struct Lines {
    std::vector<LineBuffer> bytes;
    std::vector<std::size_t> used;
    std::vector<std::int64_t> count;
};

// Formats each band's lines on the pass's threads and writes them in order
// on the calling thread.
class ListsReceiver : public SpacedReceiver {
public:
    using Take =
        std::function<bool(const Lines& lines, const std::vector<SpacedObject>& objects, std::int64_t candidatesDone)>;
    ListsReceiver(const std::vector<ObjectLineMaker>& makers, Take take) : makers_(makers), take_(std::move(take)) {}

    // Lines of the full line or CSV instead: each object's pose from its
    // list's variation and its number, over `ground` where one reads it.
    void writeFull(const std::vector<FullLineMaker>* full, const std::vector<Acceptance>* accepts, const Ground* ground) {
        // Only addresses are kept: all three must outlive the pass and be set before it starts.
        // While full_ is null, prepare writes the plain object lines.
        full_ = full;
        accepts_ = accepts;
        ground_ = ground;
    }

    void begin(int slots) override {
        slots_.resize(static_cast<std::size_t>(slots));
        for (Lines& l : slots_) {
            l.bytes.resize(makers_.size());
            l.used.resize(makers_.size());
            l.count.resize(makers_.size());
        }
    }

    void prepare(int slot, const std::vector<SpacedObject>& objects) override {
        Lines& l = slots_[static_cast<std::size_t>(slot)];
        const std::size_t lists = makers_.size();
        // Counted first because the buffers are sized from the counts. Objects of lists 0, 2, 0
        // give counts 2, 0, 1; with a longest line of 60 bytes, list 0 then reserves 2 * 60 + 60 =
        // 180.
        std::fill(l.count.begin(), l.count.end(), 0);
        for (const SpacedObject& o : objects) ++l.count[o.list];
        if (full_ != nullptr) return prepareFull(l, objects);
        std::vector<char*> at(lists);
        std::vector<ObjectLineMaker::Writer> writers(lists);
        for (std::size_t i = 0; i < lists; ++i) {
            l.bytes[i].reserve(static_cast<std::size_t>(l.count[i]) * makers_[i].maxLine() + makers_[i].maxLine());
            at[i] = l.bytes[i].data();
            writers[i] = makers_[i].writer();
        }
        // Formatted a batch of each list's objects at a time.
        std::vector<ObjectLineBatch<false>> batches(lists);
        // How many objects wait in each list's batch. A band mixes the lists, so each fills at its
        // own pace; if kSize were 8, a list with 19 objects would be written as 8, 8 and, after
        // the loop, 3.
        std::vector<int> held(lists, 0);
        for (const SpacedObject& o : objects) {
            int& n = held[o.list];
            batches[o.list].hold(n, o.at.x, o.at.y, o.at.direction, 0);
            if (++n == ObjectLineBatch<false>::kSize) {
                // write returns the end of its text, which is where this list's next batch starts.
                at[o.list] = batches[o.list].write(n, writers[o.list], nullptr, at[o.list]);
                n = 0;
            }
        }
        for (std::size_t i = 0; i < lists; ++i) {
            at[i] = batches[i].write(held[i], writers[i], nullptr, at[i]);
            l.used[i] = static_cast<std::size_t>(at[i] - l.bytes[i].data());
        }
    }

    bool take(int slot, const std::vector<SpacedObject>& objects, std::int64_t candidatesDone) override {
        return take_(slots_[static_cast<std::size_t>(slot)], objects, candidatesDone);
    }

private:
    void prepareFull(Lines& l, const std::vector<SpacedObject>& objects) {
        const std::size_t lists = makers_.size();
        std::vector<char*> at(lists);
        for (std::size_t i = 0; i < lists; ++i) {
            const std::size_t line = (*full_)[i].maxLine();
            l.bytes[i].reserve(static_cast<std::size_t>(l.count[i]) * line + line);
            at[i] = l.bytes[i].data();
        }
        std::vector<PoseMaker> poses;
        poses.reserve(lists);
        for (std::size_t i = 0; i < lists; ++i) poses.emplace_back((*accepts_)[i].variation());
        for (const SpacedObject& o : objects) {
            const Acceptance& a = (*accepts_)[o.list];
            // The key comes from the object's number, not from its band or thread, so the pose
            // does not depend on how the work is split. A list without variation keeps just the
            // yaw of its drawn direction.
            const Pose pose = a.variation().any()
                                  ? poses[o.list](a.key(o.number), o.at.direction, ground_, o.at.x, o.at.y)
                                  : Pose{yawOf(o.at.direction)};
            at[o.list] = (*full_)[o.list].line(at[o.list], o.at.x, o.at.y, pose);
        }
        for (std::size_t i = 0; i < lists; ++i) l.used[i] = static_cast<std::size_t>(at[i] - l.bytes[i].data());
    }

    // A reference, so the makers must outlive the receiver; their number is also the number of
    // lists.
    const std::vector<ObjectLineMaker>& makers_;
    Take take_;
    std::vector<Lines> slots_;
    const std::vector<FullLineMaker>* full_ = nullptr;
    const std::vector<Acceptance>* accepts_ = nullptr;
    const Ground* ground_ = nullptr;
};

}  // namespace

SpacedListsOutcome writeSpacedLists(const SpacedListsRequest& request, EvenRand& rand,
                                    const SpacedProgress& progress) {
    SpacedListsOutcome out;
    const std::size_t lists = request.files.size();
    out.files.resize(lists);
    SpacedRun run;
    run.masks = request.masks;
    run.landmass = request.landmass;
    run.threads = request.threads;
    run.heights = request.heights;
    run.ground = request.ground;
    run.keySeed = request.keySeed;
    run.areas = request.areas;
    run.originEast = request.line.originEast;
    run.originNorth = request.line.originNorth;
    for (const SpacedFile& f : request.files) run.lists.push_back(f.list);
    const std::int64_t total = spacedCandidates(run);
    out.candidates = total;
    const auto stopped = [&] { return request.stop != nullptr && request.stop->load(); };

    if (progress) progress(0, total);
    if (stopped()) {
        out.interrupted = true;
        // No file has been opened yet, so each is left as it was. The generator still moves past
        // the draws of all the candidates.
        rand.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(total));
        return out;
    }

    std::vector<std::unique_ptr<ListFile>> files(lists);
    // True while a list's file is open and has accepted each block given to it; once a block is
    // refused it stays false.
    std::vector<bool> alive(lists, false);
    std::vector<ObjectLineMaker> makers;
    for (std::size_t i = 0; i < lists; ++i) {
        const SpacedFile& f = request.files[i];
        // Added before the file is opened, so a list whose file cannot be created still has its
        // maker and the later indexes do not shift. That list also stays in the run and is still
        // placed.
        makers.emplace_back(f.type);
        files[i] = std::make_unique<ListFile>();
        if (f.stream != nullptr) {
            files[i]->openStream(f.stream, f.path);
        } else if (!files[i]->open(f.path)) {
            out.files[i].error = cannotCreateText(f.path, files[i]->reason());
            continue;
        }
        files[i]->stopWhen(request.stop);
        out.files[i].created = true;
        alive[i] = true;
        // Handed on with a count of 0, since the header is not an object.
        if (request.line.form == LineForm::Csv) files[i]->putBlock(kCsvHeader, 0);
    }

    ListsReceiver receiver(makers, [&](const Lines& l, const std::vector<SpacedObject>& objects, std::int64_t done) {
        if (request.picture != nullptr)
            for (const SpacedObject& o : objects) request.picture->countObject(request.layers[o.list], o.at.x, o.at.y);
        bool any = false;
        for (std::size_t i = 0; i < lists; ++i) {
            if (alive[i] && l.count[i] > 0 &&
                !files[i]->putBlock(std::string_view(l.bytes[i].data(), l.used[i]), l.count[i]))
                alive[i] = false;
            if (files[i]->interrupted()) return false;
            // One failed file does not end the pass: with three lists, it goes on until the third
            // has failed too.
            any = any || alive[i];
        }
        if (progress) progress(done, total);
        return any && !stopped();
    });
    // Declared outside the branch because the receiver points into them until placeSpaced returns.
    std::vector<FullLineMaker> full;
    std::vector<Acceptance> accepts;
    std::optional<Ground> ground;
    if (request.line.form != LineForm::Five) {
        for (std::size_t i = 0; i < lists; ++i) {
            full.emplace_back(request.files[i].type, request.line);
            // Built with the same seed, list index, areas and origin as the run itself.
            accepts.emplace_back(request.files[i].list.rules, request.keySeed, static_cast<std::uint32_t>(i), run.areas,
                                 run.originEast, run.originNorth);
        }
        if (request.heights != nullptr) ground.emplace(request.ground, *request.heights);
        receiver.writeFull(&full, &accepts, ground ? &*ground : nullptr);
    }
    const SpacedResult placed = placeSpaced(run, rand, receiver);

    for (std::size_t i = 0; i < lists; ++i) {
        SpacedFileOutcome& f = out.files[i];
        f.asked = placed.asked[i];
        f.leftOut = placed.leftOut[i];
        if (!f.created) continue;
        const bool closed = files[i]->close();
        f.written = files[i]->linesStored();
        // Interruption is tested before failure, so a stopped list gets no error text. A stop that
        // arrives after the pass has placed everything does not count by itself; the file must
        // have been cut short.
        if (files[i]->interrupted() || (stopped() && !placed.complete)) {
            out.interrupted = true;
            continue;
        }
        // Either a refused block or a failed close is an error, and the lines stored choose the
        // wording: 0 says the file is empty, 12 says only 12 were written.
        if (!alive[i] || !closed)
            f.error = "Writing \"" + request.files[i].path + "\" failed: " + files[i]->reason() + ". " +
                      (f.written == 0 ? std::string("None of its objects could be written; the file is empty.")
                                      : "Only " + std::to_string(f.written) +
                                            " object(s) were written; they are kept in the file.");
    }
    return out;
}

}  // namespace velstra2
