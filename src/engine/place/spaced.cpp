// The spaced pass: the layers' bands drawn, tried, gathered and handed on,
// a pipeline on the pass's threads.
#include "engine/place/spaced.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/count/counting.h"
#include "engine/platform.h"
#include "engine/place/spaced_band.h"
#include "engine/place/spaced_plan.h"
#include "engine/place/spaced_try.h"

namespace velstra2 {

using namespace spaced;

std::int64_t spacedCandidates(const SpacedRun& run) {
    std::int64_t n = 0;
    for (const SpacedList& l : run.lists)
        n += l.perRow != nullptr ? totalOf(*l.perRow) : countObjects(run.masks.at(l.mask), l.channel, l.density);
    return n;
}

namespace {

// Bands held at once take about this much memory at most (candidates, their
// objects and what the receiver makes of them), and at least two a layer
// are held.
constexpr double kHeldBytes = 32.0 * 1024 * 1024;
constexpr double kBytesPerCandidate = 160;

// Rows of a mask that a distance on the ground spans at most, with a row
// to spare on each side for the rounding of the squares' corners.
std::int64_t rowsWithin(const MaskPlan& mp, double metres) {
    return static_cast<std::int64_t>(std::ceil(metres * mp.perSquare)) + 2;
}

// The rows of mask m the pass may need at once: for each layer of it, the
// band tried last and the next, and their tries' reach above and below;
// and for the layers to meet, a larger layer's reach and distance further.
std::int64_t rowsHeld(const Plan& plan, std::size_t m) {
    const MaskPlan& mp = plan.masks[m];
    std::int64_t rows = 4;
    double widest = 0;
    for (const Layer& layer : plan.layers) {
        const auto i = static_cast<std::size_t>(std::find(layer.masks.begin(), layer.masks.end(), m) - layer.masks.begin());
        if (i == layer.masks.size()) continue;
        std::int64_t tallest = 0;
        for (const Band& b : layer.bands) tallest = std::max(tallest, b.rows[i].r1 - b.rows[i].r0);
        rows += 2 * tallest + 4 * rowsWithin(mp, layer.retryReach);
        widest = std::max(widest, layer.spacing + layer.retryReach);
        // A band's edge fields: those held back from above, the tries'
        // reach, and the rows they read beyond.
        const std::size_t li = static_cast<std::size_t>(&layer - plan.layers.data());
        if (const std::int64_t beyond = plan.edgesBeyond[li][i]; beyond > 0)
            rows += rowsWithin(mp, layer.ramp + 2 * layer.retryReach + 4 * plan.slack) + 2 * beyond + 4;
    }
    return std::min(rows + 2 * rowsWithin(mp, widest), std::max<std::int64_t>(mp.rows, 1));
}

// The bands of each layer the pass holds at once, on `threads` threads.
std::vector<int> slotsOf(const Plan& plan, int threads) {
    std::int64_t withBands = 0;
    for (const Layer& layer : plan.layers) withBands += !layer.bands.empty();
    std::vector<int> slots;
    for (const Layer& layer : plan.layers) {
        const double fit = std::floor(kHeldBytes / static_cast<double>(std::max<std::int64_t>(withBands, 1)) /
                                      (kBytesPerCandidate * static_cast<double>(layer.largestBand)));
        slots.push_back(layer.bands.empty() ? 0 : static_cast<int>(std::clamp(fit, 2.0, 2.0 * threads + 2)));
    }
    return slots;
}

// The same for the heightmap's rows: the ground the masks' rows held span;
// where a list's objects are varied over the ground, the ground of every
// band held until it is handed on.
std::int64_t heightRowsHeld(const Plan& plan, const GroundGrid& ground, int threads) {
    if (ground.samples <= 0) return 0;
    const std::vector<int> slots = slotsOf(plan, platform::threadsFor(threads));
    double metres = 0, widest = 0;
    std::int64_t rows = 8;
    for (std::size_t li = 0; li < plan.layers.size(); ++li) {
        const Layer& layer = plan.layers[li];
        double tallest = 0;
        for (const Band& b : layer.bands) tallest = std::max(tallest, b.yHigh - b.yLow);
        const double held = plan.varyingGround ? slots[li] + 2.0 : 2.0;
        metres += held * tallest + 4 * (layer.retryReach + 2 * plan.slack) + (plan.varyingGround ? layer.ramp : 0.0);
        rows += 12;
        widest = std::max(widest, layer.spacing + layer.retryReach);
    }
    metres += 2 * widest;
    return std::min(rows + static_cast<std::int64_t>(std::ceil(metres * ground.perMetre())), ground.samples);
}

// The pass, in four steps per band of each layer: drawing its candidates
// and settling those that nothing can come near, trying the rest, gathering
// its objects (and what the receiver prepares of them), handing them on.
// Drawing and gathering run for several bands at once on any thread;
// trying runs for one band at a time, in an order worked out from the bands
// alone (a band of a layer is tried once every larger layer's objects that
// could stand near it are known), handing on on the calling thread in that
// order. Each step's result depends on the bands alone, not on which thread
// ran it or what ran beside it.
class SpacedPass {
public:
    SpacedPass(const SpacedRun& run, const EvenRand& start)
        : run_(run), start_(start), plan_(makePlan(run)), skips_(plan_, start) {
        layers_.resize(plan_.layers.size());
        for (std::size_t li = 0; li < plan_.layers.size(); ++li) {
            const Layer& layer = plan_.layers[li];
            LayerState& ls = layers_[li];
            ls.bands = static_cast<std::int64_t>(layer.bands.size());
            for (std::size_t m : layer.masks) ls.reachRows.push_back(rowsWithin(plan_.masks[m], layer.retryReach));
            if (layer.spaced) ls.trier = std::make_unique<LayerTrier>(plan_, li);
            if (layer.lookedUp) {
                // Cells as wide as the distance of the next smaller layer.
                const double widest = plan_.between(li, li + 1);
                ls.objects = std::make_unique<LayerObjects>(plan_.width + plan_.slack,
                                                            widest + 2 * plan_.slack + 1e-9 * widest);
            }
            for (std::size_t j : layer.bigger) ls.larger.push_back(LargerLayer{nullptr, KeptDistance::of(plan_.between(j, li), plan_.slack / 2)});
        }
        for (std::size_t m = 0; m < plan_.masks.size(); ++m) {
            const MaskRows* rows = plan_.masks[m].view.rows;
            if (rows != nullptr && rows->capacity() < rowsHeld(plan_, m))
                throw std::logic_error("the window of a mask's rows holds fewer rows than the spaced pass needs");
        }
        for (const Acceptance& a : plan_.accepts)
            if (a.readsGround() && run_.heights == nullptr)
                throw std::logic_error("a list reads the ground of a run without a heightmap");
        if (run_.heights != nullptr &&
            run_.heights->capacity() < std::min(heightRowsHeld(plan_, run_.ground, run_.threads), run_.heights->rows()))
            throw std::logic_error("the window of the heightmap's rows holds fewer rows than the spaced pass needs");
        for (std::size_t li = 0; li < plan_.layers.size(); ++li)
            for (std::size_t k = 0; k < plan_.layers[li].bigger.size(); ++k)
                layers_[li].larger[k].objects = layers_[plan_.layers[li].bigger[k]].objects.get();
        // Each clumped list's clumps, drawn as its bands reach them.
        clumps_.resize(plan_.groups.size(), nullptr);
        for (std::size_t gi = 0; gi < plan_.groups.size(); ++gi) {
            const Group& g = plan_.groups[gi];
            if (g.cluster == nullptr) continue;
            const MaskPlan& mp = plan_.masks[g.mask];
            if (g.cluster->width() != mp.width || g.cluster->rows() != mp.rows)
                throw std::logic_error("a spaced list's clumps are not of its mask");
            clumpOwners_.push_back(std::make_unique<ClusterChildren>(*g.cluster, run.keySeed, g.lists[0],
                                                                     platform::threadsFor(run.threads)));
            clumps_[gi] = clumpOwners_.back().get();
        }
    }

    ~SpacedPass() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : helpers_) t.join();
    }

    std::int64_t candidates() const { return plan_.candidates; }

    SpacedResult run(SpacedReceiver& receiver) {
        SpacedResult result;
        result.asked.assign(run_.lists.size(), 0);
        result.placed.assign(run_.lists.size(), 0);
        result.leftOut.assign(run_.lists.size(), LeftOut{});
        result.candidates = candidates();
        if (result.candidates == 0) return result;
        const int threads = platform::threadsFor(run_.threads);
        std::int64_t bands = 0, withBands = 0;
        for (const LayerState& ls : layers_) {
            bands += ls.bands;
            withBands += ls.bands > 0;
        }
        int slots = 0;
        const std::vector<int> slotsPerLayer = slotsOf(plan_, threads);
        for (std::size_t li = 0; li < layers_.size(); ++li) {
            LayerState& ls = layers_[li];
            if (ls.bands == 0) continue;
            ls.slots.resize(static_cast<std::size_t>(slotsPerLayer[li]));
            ls.slotBase = slots;
            slots += static_cast<int>(ls.slots.size());
        }
        platform::mapLargeBlocks();
        receiver.begin(slots);
        receiver_ = &receiver;
        for (int i = 1; i < threads && i <= bands; ++i) {
            try {
                helpers_.emplace_back([this] { helperLoop(); });
            } catch (const std::system_error&) {
                break;  // fewer threads, the same objects
            }
        }

        std::int64_t done = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (taken_ < bands && !failed_) {
            Slot* s = nullptr;
            std::size_t li = 0;
            if (taken_ < static_cast<std::int64_t>(order_.size())) {
                const auto [l, k] = order_[static_cast<std::size_t>(taken_)];
                li = l;
                Slot& candidate = slotOf(l, k);
                if (candidate.band == k && candidate.stage == Slot::Gathered) s = &candidate;
            }
            if (s != nullptr) {
                // taken_ and the layer's nextTake change on this thread only.
                LayerState& ls = layers_[li];
                const int slot = ls.slotBase + slotIndex(li, ls.nextTake);
                lock.unlock();
                for (const SpacedObject& o : s->objects) ++result.placed[o.list];
                for (std::size_t i = 0; i < s->asked.size(); ++i) {
                    result.asked[i] += s->asked[i];
                    result.leftOut[i] += s->leftOut[i];
                }
                done += static_cast<std::int64_t>(s->size);
                const bool going = receiver.take(slot, s->objects, done);
                lock.lock();
                s->stage = Slot::Free;
                ++ls.nextTake;
                ++taken_;
                if (plan_.varyingGround) dropBehind();  // its ground is no longer read
                changed_.notify_one();  // a slot to draw into
                if (!going) {
                    result.complete = false;
                    break;
                }
            } else if (!work(lock)) {
                changed_.wait(lock);
            }
        }
        stop_ = true;
        changed_.notify_all();
        lock.unlock();
        for (auto& t : helpers_) t.join();
        helpers_.clear();
        if (failed_) std::rethrow_exception(failed_);
        for (std::size_t i = 0; i < result.asked.size(); ++i)
            result.leftOut[i][Cause::Spacing] = result.asked[i] - result.placed[i] - result.leftOut[i].total();
        return result;
    }

private:
    struct LayerState {
        std::int64_t bands = 0;
        std::vector<Slot> slots;
        int slotBase = 0;
        std::int64_t nextDraw = 0, decided = 0, nextTake = 0;
        std::int64_t tried = 0;              // bands whose try has ended
        std::vector<std::int64_t> reachRows;  // per mask of the layer: rows its tries reach beyond a band
        std::unique_ptr<LayerTrier> trier;
        std::unique_ptr<LayerObjects> objects;  // for the smaller layers
        std::vector<LargerLayer> larger;
    };

    int slotIndex(std::size_t li, std::int64_t band) const {
        return static_cast<int>(band % static_cast<std::int64_t>(layers_[li].slots.size()));
    }
    Slot& slotOf(std::size_t li, std::int64_t band) {
        return layers_[li].slots[static_cast<std::size_t>(slotIndex(li, band))];
    }

    void helperLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_)
            if (!work(lock)) changed_.wait(lock);
    }

    // A little more than rounding can move a distance.
    double margin(double distance) const { return 2 * plan_.slack + 1e-6 * (1 + distance); }

    // Below this line every object of layer j is known: those still to come
    // are held back from the band tried last or in the bands below, and
    // their tries again reach no higher.
    double knownBelow(std::size_t j) const {
        const LayerState& ls = layers_[j];
        if (ls.decided == ls.bands) return -std::numeric_limits<double>::infinity();
        if (ls.decided == 0) return std::numeric_limits<double>::infinity();
        const Layer& layer = plan_.layers[j];
        const double next = layer.bands[static_cast<std::size_t>(ls.decided)].yHigh;
        return std::max(ls.trier->heldTop(), next) + layer.retryReach + margin(layer.retryReach);
    }

    // The highest place a try of layer l yet to come can reach.
    double reachOf(std::size_t l) const {
        const LayerState& ls = layers_[l];
        if (ls.decided == ls.bands) return -std::numeric_limits<double>::infinity();
        const Layer& layer = plan_.layers[l];
        double top = layer.bands[static_cast<std::size_t>(ls.decided)].yHigh;
        if (ls.decided > 0) top = std::max(top, ls.trier->heldTop());
        return top + layer.retryReach;
    }

    // The band of layer l next in turn may be tried once every larger
    // layer's objects that its tries can come near are known.
    bool ready(std::size_t l) const {
        const LayerState& ls = layers_[l];
        if (ls.decided == ls.bands) return false;
        const Layer& layer = plan_.layers[l];
        const double lowest = layer.bands[static_cast<std::size_t>(ls.decided)].yLow - layer.retryReach;
        for (std::size_t j : layer.bigger) {
            const double d = plan_.between(j, l);
            if (knownBelow(j) > lowest - d - margin(d)) return false;
        }
        return true;
    }

    // Which band is tried next: of the layers whose next band may be tried,
    // the one furthest up the landmass (the larger layer at a tie), so that
    // the layers move down together. Depends on the bands alone.
    bool decide() {
        std::size_t best = layers_.size();
        for (std::size_t l = 0; l < layers_.size(); ++l) {
            if (!ready(l)) continue;
            if (best == layers_.size() || nextTop(l) > nextTop(best)) best = l;
        }
        if (best == layers_.size()) return false;
        order_.emplace_back(best, layers_[best].decided++);
        return true;
    }
    double nextTop(std::size_t l) const {
        return plan_.layers[l].bands[static_cast<std::size_t>(layers_[l].decided)].yHigh;
    }

    // Rows of a layer's objects that no smaller layer can reach any more are
    // let go.
    void dropUnreachable() {
        for (std::size_t j = 0; j < layers_.size(); ++j) {
            if (!layers_[j].objects) continue;
            double line = -std::numeric_limits<double>::infinity();
            for (std::size_t l = j + 1; l < layers_.size(); ++l) {
                if (!plan_.layers[l].spaced) continue;
                const double d = plan_.between(j, l);
                line = std::max(line, reachOf(l) + d + margin(d));
            }
            layers_[j].objects->dropAbove(line);
        }
    }

    // Runs one step that is ready, if any: trying first (one band at a
    // time, the others wait for it), then gathering, then drawing ahead.
    // Called and returns with the lock held.
    bool work(std::unique_lock<std::mutex>& lock) {
        if (stop_) return false;
        const auto step = [&](Slot& s, Slot::Stage during, Slot::Stage after, auto&& job) {
            s.stage = during;
            lock.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            s.stage = after;
            fail(failure);
            // The thread goes on to the next step itself: another is woken
            // for what this one opened besides, and every thread when the
            // band may be handed on (the calling thread waits for it).
            if (after == Slot::Gathered || stop_)
                changed_.notify_all();
            else
                changed_.notify_one();
            return true;
        };
        // A strip of the band being tried, when one is waiting.
        if (job_.on && !job_.ending && job_.next < job_.tasks) {
            const int round = job_.round, task = job_.next++;
            ++job_.running;
            LayerTrier& trier = *layers_[job_.layer].trier;
            lock.unlock();
            std::exception_ptr failure;
            try {
                trier.run(round, task);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            --job_.running;
            fail(failure);
            if (job_.next == job_.tasks && job_.running == 0) nextRound(lock);
            if (stop_) changed_.notify_all();
            return true;
        }
        if (!job_.on) {
            if (tried_ == static_cast<std::int64_t>(order_.size())) decide();
            if (tried_ < static_cast<std::int64_t>(order_.size())) {
                const auto [li, k] = order_[static_cast<std::size_t>(tried_)];
                Slot& s = slotOf(li, k);
                if (s.band == k && s.stage == Slot::Drawn) {
                    LayerState& ls = layers_[li];
                    if (!ls.trier) {  // kept as drawn
                        s.stage = Slot::Tried;
                        ++tried_;
                        ++ls.tried;
                        dropBehind();
                        return true;
                    }
                    s.stage = Slot::Trying;
                    job_ = TryJob{true, li, k, -1, 0, 0, 0, false};
                    lock.unlock();
                    std::exception_ptr failure;
                    try {
                        ls.trier->begin(static_cast<std::size_t>(k), s, ls.larger, ls.objects.get(), room_);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    lock.lock();
                    fail(failure);
                    nextRound(lock);
                    if (stop_) changed_.notify_all();
                    return true;
                }
            }
        }
        for (std::int64_t i = taken_; i < tried_; ++i) {
            const auto [li, k] = order_[static_cast<std::size_t>(i)];
            Slot& s = slotOf(li, k);
            if (s.band == k && s.stage == Slot::Tried)
                return step(s, Slot::Gathering, Slot::Gathered, [&, li = li, k = k] { gather(li, k, s); });
        }
        // Drawing ahead: the band to be tried next first, then the layer
        // furthest up the landmass; when its rows are not decoded yet,
        // decoding them.
        std::size_t pick = layers_.size(), wantsRows = layers_.size();
        const auto drawable = [&](std::size_t li) {
            if (!canDraw(li)) return false;
            if (rowsReady(li)) return true;
            if (wantsRows == layers_.size()) wantsRows = li;
            return false;
        };
        if (tried_ < static_cast<std::int64_t>(order_.size())) {
            const std::size_t li = order_[static_cast<std::size_t>(tried_)].first;
            if (drawable(li)) pick = li;
        }
        for (std::size_t li = 0; pick == layers_.size() && li < layers_.size(); ++li) {
            if (!drawable(li)) continue;
            std::size_t best = li;
            for (std::size_t l = li + 1; l < layers_.size(); ++l)
                if (drawable(l) && drawTop(l) > drawTop(best)) best = l;
            pick = best;
        }
        if (pick < layers_.size()) {
            LayerState& ls = layers_[pick];
            const std::int64_t k = ls.nextDraw++;
            Slot& s = slotOf(pick, k);
            s.band = k;
            return step(s, Slot::Drawing, Slot::Drawn, [&, pick, k] {
                drawBand(plan_, pick, static_cast<std::size_t>(k), start_, skips_, clumps_, s);
            });
        }
        if (wantsRows < layers_.size()) return decodeFor(wantsRows, lock);
        return false;
    }

    // The row of mask i of layer li up to which drawing its next band, and
    // trying it later, reads.
    std::int64_t rowsEnd(std::size_t li, std::size_t i) const {
        const LayerState& ls = layers_[li];
        const RowRange& r = plan_.layers[li].bands[static_cast<std::size_t>(ls.nextDraw)].rows[i];
        std::int64_t end = r.r1 + ls.reachRows[i];
        if (const std::int64_t beyond = plan_.edgesBeyond[li][i]; beyond > 0)
            end = std::max(end, edgeRows(plan_, li, static_cast<std::size_t>(ls.nextDraw), i).r1 + beyond);
        return std::min(plan_.masks[plan_.layers[li].masks[i]].rows, end);
    }

    // The heightmap's row up to which drawing layer li's next band, and
    // trying it later, reads.
    std::int64_t heightsEnd(std::size_t li) const {
        const LayerState& ls = layers_[li];
        const Layer& layer = plan_.layers[li];
        const Band& b = layer.bands[static_cast<std::size_t>(ls.nextDraw)];
        return std::min(run_.heights->rows(), run_.ground.endRow(b.yLow - layer.retryReach - margin(layer.retryReach)));
    }
    bool heightsWanted() const { return run_.heights != nullptr && (plan_.accepting || plan_.varyingGround); }

    // Whether the rows of layer li's next band to draw are decoded, in every
    // mask read a row at a time, and the heightmap's.
    bool rowsReady(std::size_t li) const {
        const Layer& layer = plan_.layers[li];
        for (std::size_t i = 0; i < layer.masks.size(); ++i) {
            const MaskRows* rows = plan_.masks[layer.masks[i]].view.rows;
            if (rows != nullptr && rows->decoded() < rowsEnd(li, i)) return false;
        }
        return !heightsWanted() || run_.heights->decoded() >= heightsEnd(li);
    }

    // Decodes the rows layer li's next band needs, as far as a window has
    // room, one thread at a time. Called and returns with the lock held;
    // false when there was nothing it could do.
    bool decodeFor(std::size_t li, std::unique_lock<std::mutex>& lock) {
        if (decoding_) return false;
        const Layer& layer = plan_.layers[li];
        for (std::size_t i = 0; i < layer.masks.size(); ++i) {
            MaskRows* rows = plan_.masks[layer.masks[i]].view.rows;
            const std::int64_t end = rowsEnd(li, i);
            if (rows == nullptr || rows->decoded() >= end || !rows->canDecode()) continue;
            decoding_ = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                while (rows->decoded() < end && rows->canDecode()) rows->decodeNext();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            decoding_ = false;
            fail(failure);
            changed_.notify_all();
            return true;
        }
        if (heightsWanted()) {
            MaskRows* heights = run_.heights;
            const std::int64_t end = heightsEnd(li);
            if (heights->decoded() < end && heights->canDecode()) {
                decoding_ = true;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    while (heights->decoded() < end && heights->canDecode()) heights->decodeNext();
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                decoding_ = false;
                fail(failure);
                changed_.notify_all();
                return true;
            }
        }
        return false;
    }

    // Drops the rows of each mask that no band still to be tried reaches:
    // those above the band tried last (whose held-back candidates are tried
    // with the next) and its tries' reach.
    void dropBehind() {
        for (std::size_t m = 0; m < plan_.masks.size(); ++m) {
            MaskRows* rows = plan_.masks[m].view.rows;
            if (rows == nullptr) continue;
            std::int64_t from = plan_.masks[m].rows;
            for (std::size_t li = 0; li < layers_.size(); ++li) {
                const LayerState& ls = layers_[li];
                const Layer& layer = plan_.layers[li];
                const auto i = std::find(layer.masks.begin(), layer.masks.end(), m) - layer.masks.begin();
                if (ls.tried == ls.bands || i == static_cast<std::ptrdiff_t>(layer.masks.size())) continue;
                const Band& b = layer.bands[static_cast<std::size_t>(std::max<std::int64_t>(ls.tried - 1, 0))];
                from = std::min(from, b.rows[static_cast<std::size_t>(i)].r0 - ls.reachRows[static_cast<std::size_t>(i)]);
                // The rows the edge fields of the first band whose drawing
                // has not ended read.
                const std::int64_t beyond = plan_.edgesBeyond[li][static_cast<std::size_t>(i)];
                if (beyond == 0) continue;
                const std::int64_t first = firstUndrawn(li);
                if (first < ls.bands)
                    from = std::min(from, edgeRows(plan_, li, static_cast<std::size_t>(first), static_cast<std::size_t>(i)).r0 -
                                              beyond);
            }
            rows->dropBefore(std::max<std::int64_t>(from, 0));
        }
        // The clumps' objects that land above every band not drawn yet.
        for (std::size_t gi = 0; gi < clumps_.size(); ++gi) {
            if (clumps_[gi] == nullptr) continue;
            const std::size_t m = plan_.groups[gi].mask;
            std::int64_t from = plan_.masks[m].rows;
            for (std::size_t li = 0; li < layers_.size(); ++li) {
                const LayerState& ls = layers_[li];
                const Layer& layer = plan_.layers[li];
                const auto i = std::find(layer.masks.begin(), layer.masks.end(), m) - layer.masks.begin();
                if (layer.share[gi] == 0 || i == static_cast<std::ptrdiff_t>(layer.masks.size())) continue;
                const std::int64_t first = firstUndrawn(li);
                if (first < ls.bands)
                    from = std::min(from, layer.bands[static_cast<std::size_t>(first)].rows[static_cast<std::size_t>(i)].r0);
            }
            clumps_[gi]->dropBefore(from);
        }
        if (heightsWanted()) {
            // The ground above the band tried last and its tries' reach.
            // Where objects are varied over the ground, the ground of every
            // band not handed on yet, and of those held back from the band
            // above it, is kept for its lines.
            double top = -std::numeric_limits<double>::infinity();
            for (std::size_t li = 0; li < layers_.size(); ++li) {
                const LayerState& ls = layers_[li];
                const std::int64_t last = plan_.varyingGround ? ls.nextTake : ls.tried;
                if (last == ls.bands) continue;
                const Layer& layer = plan_.layers[li];
                const Band& b = layer.bands[static_cast<std::size_t>(std::max<std::int64_t>(last - 1, 0))];
                const double above = plan_.varyingGround
                                         ? std::max(b.yHigh, layer.bands[static_cast<std::size_t>(last)].yHigh + layer.ramp)
                                         : b.yHigh;
                top = std::max(top, above + layer.retryReach + margin(layer.retryReach));
            }
            run_.heights->dropBefore(top == -std::numeric_limits<double>::infinity() ? run_.heights->rows()
                                                                                      : run_.ground.firstRow(top));
        }
    }

    // The first band of layer li whose drawing has not ended.
    std::int64_t firstUndrawn(std::size_t li) {
        const LayerState& ls = layers_[li];
        std::int64_t first = ls.nextDraw;
        for (std::int64_t k = ls.nextTake; k < ls.nextDraw; ++k)
            if (slotOf(li, k).band == k && slotOf(li, k).stage == Slot::Drawing) first = std::min(first, k);
        return first;
    }

    void fail(const std::exception_ptr& failure) {
        if (failure && !failed_) {
            failed_ = failure;
            stop_ = true;
        }
    }

    // Wakes threads for the strips of a round just opened, but for the one
    // the opening thread tries itself.
    void wakeFor(int tasks) {
        if (tasks >= 3)
            changed_.notify_all();
        else if (tasks == 2)
            changed_.notify_one();
    }

    // Opens the next round of strips of the band being tried, or, after the
    // last, ends its try. Called with the lock held, by the thread that saw
    // the round before end.
    void nextRound(std::unique_lock<std::mutex>& lock) {
        LayerState& ls = layers_[job_.layer];
        while (++job_.round < 2 && !stop_) {
            job_.tasks = ls.trier->tasks(job_.round);
            job_.next = 0;
            if (job_.tasks > 0) {
                wakeFor(job_.tasks);
                return;
            }
        }
        job_.ending = true;
        const bool stopping = stop_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (!stopping) {
                ls.trier->end();
                dropUnreachable();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        fail(failure);
        slotOf(job_.layer, job_.band).stage = Slot::Tried;
        ++tried_;
        ++ls.tried;
        dropBehind();
        job_.on = false;
        changed_.notify_one();  // gathering it and trying the next band
    }

    bool canDraw(std::size_t li) const {
        const LayerState& ls = layers_[li];
        return ls.nextDraw < ls.bands && ls.nextDraw < ls.nextTake + static_cast<std::int64_t>(ls.slots.size());
    }
    double drawTop(std::size_t li) const {
        return plan_.layers[li].bands[static_cast<std::size_t>(layers_[li].nextDraw)].yHigh;
    }

    // The objects a band hands on: those held back from the band above and
    // kept with it, then its own kept, each in scan order.
    void gather(std::size_t li, std::int64_t band, Slot& s) const {
        s.objects.resize(s.fromAbove.size() + s.size);
        SpacedObject* out = s.objects.data();
        if (plan_.layers[li].spaced) out = std::copy(s.fromAbove.begin(), s.fromAbove.end(), out);
        for (std::size_t i = 0; i < s.size; ++i)
            if (s.state[i] == Mark::Kept)
                *out++ = SpacedObject{Placement{s.at[i].first, s.at[i].second, s.direction[i]}, s.listAt(i),
                                      s.number.empty() ? 0 : s.number[i]};
        s.objects.resize(static_cast<std::size_t>(out - s.objects.data()));
        receiver_->prepare(layers_[li].slotBase + slotIndex(li, band), s.objects);
    }

    const SpacedRun& run_;
    const EvenRand start_;
    const Plan plan_;
    const Skips skips_;
    std::vector<std::unique_ptr<ClusterChildren>> clumpOwners_;
    std::vector<ClusterChildren*> clumps_;  // per group: its clumps, where it is clumped
    std::vector<LayerState> layers_;
    TryRoom room_;  // of the band being tried

    // Shared by the threads, under mutex_.
    std::vector<std::pair<std::size_t, std::int64_t>> order_;  // bands in the order they are tried
    std::int64_t tried_ = 0, taken_ = 0;
    // The band being tried: its rounds of strips, taken by any thread.
    struct TryJob {
        bool on = false;
        std::size_t layer = 0;
        std::int64_t band = 0;
        int round = 0, tasks = 0, next = 0, running = 0;
        bool ending = false;
    } job_;
    SpacedReceiver* receiver_ = nullptr;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool decoding_ = false;  // a thread decodes rows of a mask
    std::exception_ptr failed_;
};

// A receiver that hands each band's objects to a function.
class BandFunction : public SpacedReceiver {
public:
    explicit BandFunction(const SpacedBand& band) : band_(band) {}
    bool take(int, const std::vector<SpacedObject>& objects, std::int64_t candidatesDone) override {
        return band_(objects, candidatesDone);
    }

private:
    const SpacedBand& band_;
};

}  // namespace

std::int64_t spacedRowsHeld(const SpacedRun& run, std::size_t mask) { return rowsHeld(makePlan(run), mask); }

std::int64_t spacedHeightRowsHeld(const SpacedRun& run) {
    return heightRowsHeld(makePlan(run), run.ground, run.threads);
}

bool spacedNumbers(const SpacedRun& run) {
    for (const SpacedList& l : run.lists)
        if (l.rules.filters() || l.rules.variation.any()) return true;
    return false;
}

SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, SpacedReceiver& receiver) {
    SpacedPass pass(run, rand);
    rand.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(pass.candidates()));
    return pass.run(receiver);
}

SpacedResult placeSpaced(const SpacedRun& run, EvenRand& rand, const SpacedBand& band) {
    BandFunction receiver(band);
    return placeSpaced(run, rand, receiver);
}

}  // namespace velstra2
