#include "engine/write/parallel_pass.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/count/counting.h"
#include "engine/count/scan.h"
#include "engine/platform.h"
#include "engine/write/object_line.h"

namespace velstra2 {

namespace {

// Output per block: small enough that a few blocks per thread stay a few MiB,
// large enough that finding a block's start and handing it on cost nothing
// next to formatting it.
constexpr std::size_t kBlockBytes = 512 * 1024;

// One run of placeObjectsParallel. The list is cut into blocks of a fixed
// number of lines; block j is placed into slot j % slots once every block
// before j - slots + 1 has been handed to the sink, so at most `slots` blocks
// are held at once. Helper threads only place blocks; the calling thread
// hands finished blocks to the sink in order and places blocks while the
// next one to hand on is not ready.
template <class Rand>
class ParallelPass {
public:
    ParallelPass(const MaskView& mask, Channel channel, int density, float square, std::string_view type,
                 const Rand& start)
        : mask_(mask), channel_(channel), density_(density), square_(square), maker_(type), start_(start) {
        const auto rows = countObjectsPerRow(mask, channel, density);
        before_.resize(rows.size() + 1);
        for (std::size_t r = 0; r < rows.size(); ++r) before_[r + 1] = before_[r] + rows[r];
        total_ = before_.back();
        perBlock_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(kBlockBytes / maker_.maxLine()));
        blocks_ = (total_ + perBlock_ - 1) / perBlock_;
        // Squares the placer refuses are refused here, on the calling thread.
        if (total_ > 0) PlacerFor<Rand>{square};
    }

    ~ParallelPass() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : helpers_) t.join();
    }

    std::int64_t total() const { return total_; }

    PlaceResult run(BlockSink& sink, int threads, const PlaceProgress& progress) {
        PlaceResult result;
        if (blocks_ == 0) return result;
        threads = static_cast<int>(std::min<std::int64_t>(platform::threadsFor(threads), blocks_));
        slots_.resize(static_cast<std::size_t>(std::min<std::int64_t>(2 * threads, blocks_)));
        for (auto& s : slots_) s.bytes.resize(static_cast<std::size_t>(perBlock_) * maker_.maxLine());
        for (int i = 1; i < threads; ++i) {
            try {
                helpers_.emplace_back([this] { helperLoop(); });
            } catch (const std::system_error&) {
                break;  // fewer threads, same lines
            }
        }

        std::unique_lock<std::mutex> lock(mutex_);
        while (nextWrite_ < blocks_) {
            Slot& slot = slotOf(nextWrite_);
            if (slot.block == nextWrite_ && slot.ready) {
                lock.unlock();
                const std::int64_t first = nextWrite_ * perBlock_;
                const bool ok = sink.putBlock(std::string_view(slot.bytes.data(), slot.used), slot.lines);
                if (ok && progress) progress(first + slot.lines);
                lock.lock();
                if (!ok) {
                    result.complete = false;
                    result.written = first;
                    break;
                }
                slot.ready = false;
                ++nextWrite_;
                changed_.notify_all();
            } else if (!placeNext(lock)) {
                changed_.wait(lock);
            }
        }
        if (result.complete) result.written = total_;
        return result;
    }

private:
    struct Slot {
        std::vector<char> bytes;
        std::size_t used = 0;
        std::int64_t lines = 0;
        std::int64_t block = -1;
        bool ready = false;
    };

    Slot& slotOf(std::int64_t block) { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }

    // Claims and places the next block if its slot is free. Called and
    // returns with the lock held; false when there was nothing to do.
    bool placeNext(std::unique_lock<std::mutex>& lock) {
        if (stop_ || nextClaim_ >= blocks_ || nextClaim_ >= nextWrite_ + static_cast<std::int64_t>(slots_.size()))
            return false;
        const std::int64_t block = nextClaim_++;
        Slot& slot = slotOf(block);
        lock.unlock();
        place(block, slot);
        lock.lock();
        slot.block = block;
        slot.ready = true;
        changed_.notify_all();
        return true;
    }

    void helperLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_ && nextClaim_ < blocks_)
            if (!placeNext(lock)) changed_.wait(lock);
    }

    // Places the lines of one block: from its first line's row, skipping the
    // objects of earlier lines, with the generator moved past their draws.
    void place(std::int64_t block, Slot& slot) const {
        const std::int64_t first = block * perBlock_;
        const std::int64_t count = std::min(perBlock_, total_ - first);
        const auto row = std::upper_bound(before_.begin(), before_.end(), first) - before_.begin() - 1;
        const std::int64_t skip = first - before_[static_cast<std::size_t>(row)];
        std::int64_t left = count;
        Rand rand = start_;
        rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(first));
        const ObjectLineMaker::Writer writer = maker_.writer();
        // Classic directions come from the table of the fraction draws.
        constexpr bool kClassic = std::is_same_v<Rand, CrtRand>;
        const DirectionTexts::Entry* directions = kClassic ? DirectionTexts::get().entries() : nullptr;
        ObjectLineBatch<kClassic> batch;
        using Batch = decltype(batch);
        int held = 0;
        char* out = slot.bytes.data();
        placeRows(mask_, channel_, density_, square_, rand, row, scanRowCount(mask_), skip,
                  [&](const Placement& o, int r1) {
                      batch.hold(held, o.x, o.y, o.direction, r1);
                      // wanted once the batch is put together
                      if constexpr (kClassic) DirectionTexts::prefetch(directions, r1);
                      if (++held == Batch::kSize) {
                          out = batch.write(held, writer, directions, out);
                          held = 0;
                      }
                      return --left > 0;
                  });
        out = batch.write(held, writer, directions, out);
        slot.used = static_cast<std::size_t>(out - slot.bytes.data());
        slot.lines = count;
    }

    const MaskView mask_;
    const Channel channel_;
    const int density_;
    const float square_;
    ObjectLineMaker maker_;
    const Rand start_;
    std::vector<std::int64_t> before_;  // lines before each row; last: the total
    std::int64_t total_ = 0;
    std::int64_t perBlock_ = 1;
    std::int64_t blocks_ = 0;

    std::vector<Slot> slots_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t nextClaim_ = 0;  // first block nobody has claimed
    std::int64_t nextWrite_ = 0;  // first block not handed to the sink
    bool stop_ = false;
};

template <class Rand>
PlaceResult placeInParallel(const MaskView& mask, Channel channel, int density, float square, std::string_view type,
                            Rand& rand, BlockSink& sink, int threads, const PlaceProgress& progress) {
    ParallelPass<Rand> pass(mask, channel, density, square, type, rand);
    const PlaceResult result = pass.run(sink, threads, progress);
    rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(result.complete ? result.written : result.written + 1));
    return result;
}

}  // namespace

PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, CrtRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress) {
    return placeInParallel(mask, channel, density, square, type, rand, sink, threads, progress);
}

PlaceResult placeObjectsParallel(const MaskView& mask, Channel channel, int density, float square,
                                 std::string_view type, EvenRand& rand, BlockSink& sink, int threads,
                                 const PlaceProgress& progress) {
    return placeInParallel(mask, channel, density, square, type, rand, sink, threads, progress);
}

}  // namespace velstra2
