#include "placing.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "counting.h"
#include "density.h"
#include "number_format_fast.h"
#include "object_line.h"
#include "scan.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

namespace velstra2 {

namespace {

// Asks for memory that will be read soon.
inline void prefetch(const void* p) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    __builtin_prefetch(p);
#endif
}

// The end of a line from its first draw: the direction's text and the line
// end, for each of the 32768 draws, 16 bytes apiece with the length in the
// last byte (texts run to 14: "-0.00549333;\r\n"). Built on first use.
class DirectionTexts {
public:
    static const DirectionTexts& get() {
        static const DirectionTexts texts;
        return texts;
    }

    using Entry = std::array<char, 16>;

    // Writes the text for draw r1 at out (16 bytes may be overwritten).
    static char* write(const Entry* entries, char* out, int r1) noexcept {
        const Entry& e = entries[r1];
        std::memcpy(out, e.data(), e.size());
        return out + e.back();
    }

    const Entry* entries() const { return entries_.data(); }

private:
    // The copy starts where the coordinates end, at most two numbers and four
    // characters past the prefix.
    static_assert(2 * kMaxNumberChars + 4 + sizeof(Entry) <= kMaxObjectLineTail, "room for a blind copy");

    DirectionTexts() : entries_(CrtRand::kMax + 1) {
        for (int r1 = 0; r1 <= CrtRand::kMax; ++r1) {
            char text[kMaxNumberChars + kObjectLineEnd.size()];
            char* end = formatNumber(text, placeObject(r1, 0, 0, 1, 0.0f, 0.0f).direction);
            end = std::copy(kObjectLineEnd.begin(), kObjectLineEnd.end(), end);
            const auto size = static_cast<std::size_t>(end - text);
            if (size >= sizeof(Entry)) throw std::logic_error("direction text too long");
            Entry& e = entries_[static_cast<std::size_t>(r1)];
            std::memcpy(e.data(), text, size);
            e.back() = static_cast<char>(size);
        }
    }

    std::vector<Entry> entries_;
};

// Builds the lines of one list straight into a caller's buffer.
class LineMaker {
public:
    explicit LineMaker(std::string_view type) : prefix_(objectLinePrefix(type)) {
        // The prefix goes out in whole 16-byte pieces, so it is kept padded.
        padded_ = prefix_;
        padded_.resize((prefix_.size() + kPiece - 1) / kPiece * kPiece);
    }

    // Room one line needs, with what the writers may overwrite past its end.
    std::size_t maxLine() const { return padded_.size() + kMaxObjectLineTail; }

    // The writer for the lines, to be kept in a local: the loops store bytes
    // through char pointers, which may alias anything in memory, so what the
    // writer reads lives in its own locals rather than in this object.
    struct Writer {
        const char* padded = nullptr;
        std::size_t paddedSize = 0;
        std::size_t prefixSize = 0;

        // The line of one object at out: the same line as
        // writeObjectLine(out, prefix, o.x, o.y, o.direction).
        char* line(char* out, const Placement& o) const noexcept {
            for (std::size_t i = 0; i < paddedSize; i += kPiece) std::memcpy(out + i, padded + i, kPiece);
            char* p = writeObjectCoordinates(out + prefixSize, o.x, o.y);
            p = detail::formatNumberFast(p, o.direction);
            std::memcpy(p, kObjectLineEnd.data(), kObjectLineEnd.size());
            return p + kObjectLineEnd.size();
        }

        // A line up to its direction from its numbers' texts (16 bytes each
        // may be read): the prefix, x, y and the height, "…;x;y;0;".
        char* coordinates(char* out, const char* x, std::size_t xLength, const char* y,
                          std::size_t yLength) const noexcept {
            for (std::size_t i = 0; i < paddedSize; i += kPiece) std::memcpy(out + i, padded + i, kPiece);
            char* p = out + prefixSize;
            std::memcpy(p, x, kMaxNumberChars);
            p += xLength;
            *p++ = ';';
            std::memcpy(p, y, kMaxNumberChars);
            p += yLength;
            std::memcpy(p, ";0;", 3);
            return p + 3;
        }
    };
    Writer writer() const { return Writer{padded_.data(), padded_.size(), prefix_.size()}; }

private:
    static constexpr std::size_t kPiece = 16;

    std::string prefix_;
    std::string padded_;
};

// Each line goes to the sink before the next is made; for a file written
// line by line that is a system call a line, so the direction is formatted
// rather than looked up (the table costs a cache miss a line there).
template <class Rand>
PlaceResult placeLineByLine(const MaskView& mask, Channel channel, int density, float square,
                            std::string_view type, Rand& rand, LineSink& sink, const PlaceProgress& progress) {
    PlaceResult result;
    const LineMaker maker(type);
    const LineMaker::Writer writer = maker.writer();
    std::vector<char> buf(maker.maxLine());
    placeRows(mask, channel, density, square, rand, 0, scanRowCount(mask), 0, [&](const Placement& o, int) {
        const char* end = writer.line(buf.data(), o);
        if (!sink.put(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())))) {
            result.complete = false;
            return false;
        }
        ++result.written;
        if (progress) progress(result.written);
        return true;
    });
    return result;
}

}  // namespace

PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, CrtRand& rand, LineSink& sink,
                         const PlaceProgress& progress) {
    return placeLineByLine(mask, channel, density, square, type, rand, sink, progress);
}

PlaceResult placeObjects(const MaskView& mask, Channel channel, int density, float square,
                         std::string_view type, EvenRand& rand, LineSink& sink,
                         const PlaceProgress& progress) {
    return placeLineByLine(mask, channel, density, square, type, rand, sink, progress);
}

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
        if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        threads = static_cast<int>(std::min<std::int64_t>(threads, blocks_));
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
        rand.discard(3 * static_cast<std::uint64_t>(first));
        const LineMaker::Writer writer = maker_.writer();
        const DirectionTexts::Entry* directions = nullptr;
        if constexpr (std::is_same_v<Rand, CrtRand>) directions = DirectionTexts::get().entries();
        char* out = slot.bytes.data();
        // Objects are placed a batch at a time and their numbers formatted
        // in runs of one kind, which keeps the formatter's work free of the
        // line assembly around it; then the lines are put together. Classic
        // directions come from the table of the 32768 fraction draws.
        constexpr int kBatch = 64;
        struct Numbers {
            float x[kBatch], y[kBatch], direction[kBatch];
            int r1[kBatch];
            char xText[kBatch][kMaxNumberChars], yText[kBatch][kMaxNumberChars];
            std::uint8_t xLength[kBatch], yLength[kBatch];
        } b;
        int held = 0;
        auto flush = [&] {
            for (int i = 0; i < held; ++i)
                b.xLength[i] = static_cast<std::uint8_t>(detail::formatNumberFast(b.xText[i], b.x[i]) - b.xText[i]);
            for (int i = 0; i < held; ++i)
                b.yLength[i] = static_cast<std::uint8_t>(detail::formatNumberFast(b.yText[i], b.y[i]) - b.yText[i]);
            for (int i = 0; i < held; ++i) {
                out = writer.coordinates(out, b.xText[i], b.xLength[i], b.yText[i], b.yLength[i]);
                if constexpr (std::is_same_v<Rand, CrtRand>) {
                    out = DirectionTexts::write(directions, out, b.r1[i]);
                } else {
                    out = detail::formatNumberFast(out, b.direction[i]);
                    std::memcpy(out, kObjectLineEnd.data(), kObjectLineEnd.size());
                    out += kObjectLineEnd.size();
                }
            }
            held = 0;
        };
        placeRows(mask_, channel_, density_, square_, rand, row, scanRowCount(mask_), skip,
                  [&](const Placement& o, int r1) {
                      b.x[held] = o.x;
                      b.y[held] = o.y;
                      b.direction[held] = o.direction;
                      b.r1[held] = r1;
                      // wanted once the batch is put together
                      if constexpr (std::is_same_v<Rand, CrtRand>) prefetch(directions + r1);
                      if (++held == kBatch) flush();
                      return --left > 0;
                  });
        flush();
        slot.used = static_cast<std::size_t>(out - slot.bytes.data());
        slot.lines = count;
    }

    const MaskView mask_;
    const Channel channel_;
    const int density_;
    const float square_;
    LineMaker maker_;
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
    rand.discard(3 * static_cast<std::uint64_t>(result.complete ? result.written : result.written + 1));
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
