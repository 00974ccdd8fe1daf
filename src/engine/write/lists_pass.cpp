#include "engine/write/lists_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

#include "engine/platform.h"
#include "engine/write/object_line.h"

namespace velstra2 {

namespace {

// Output per block: small enough that a few blocks per thread stay a few MiB,
// large enough that finding a block's start and handing it on cost nothing
// next to formatting it.
constexpr std::size_t kBlockBytes = 512 * 1024;
// Objects per block of a list that is only placed.
constexpr std::int64_t kPlacedPerBlock = 16384;

// One run of placeLists. Each mask's rows are cut into groups, a few to its
// window; a group's lines are cut, list by list, into blocks of lines. The
// blocks are numbered in that order and block j is placed into slot j %
// slots once every block before j - slots + 1 has been handed on, so at
// most `slots` blocks are held at once, and only when the rows its lines
// lie in (and their heights) are decoded. The threads take whatever is ready: placing a block,
// or decoding the rows the next block needs (one thread at a time); the
// calling thread also hands finished blocks on in order, and drops the
// rows behind the first block not handed on.
template <class Rand>
class Pass {
public:
    Pass(const ListsPass& pass, const Rand& start) : pass_(pass) {
        lists_.resize(pass.lists.size());
        refused_ = std::make_unique<std::atomic<bool>[]>(pass.lists.size());
        listsOfMask_.resize(pass.masks.size());
        Rand rand = start;
        for (std::size_t i = 0; i < pass.lists.size(); ++i) {
            const PassList& l = pass.lists[i];
            List& list = lists_[i];
            list.start = rand;
            list.maker.emplace(l.type);
            if (pass.line.form != LineForm::Five) list.full.emplace(l.type, pass.line);
            const std::vector<std::int64_t>& rows = *l.perRow;
            if (static_cast<std::int64_t>(rows.size()) != pass.masks.at(l.mask).rows->rows())
                throw std::logic_error("a list's counts are not of its mask's rows");
            list.before.resize(rows.size() + 1);
            for (std::size_t r = 0; r < rows.size(); ++r) list.before[r + 1] = list.before[r] + rows[r];
            const std::int64_t total = list.before.back();
            rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(total));
            list.square = pass.masks[l.mask].square;
            const std::size_t maxLine = list.full ? list.full->maxLine() : list.maker->maxLine();
            list.perBlock = l.sink == nullptr ? kPlacedPerBlock
                                              : std::max<std::int64_t>(1, static_cast<std::int64_t>(kBlockBytes / maxLine));
            // Squares the placer refuses are refused here, on the calling thread.
            if (total > 0 && !l.skip && l.cluster == nullptr) PlacerFor<Rand>{list.square};
            if (l.cluster != nullptr && !l.skip) {
                if (std::is_same_v<Rand, CrtRand>) throw std::logic_error("a clumped list of the classic scatter");
                if (l.cluster->width() != pass.masks[l.mask].rows->width() || l.cluster->rows() != static_cast<std::int64_t>(rows.size()))
                    throw std::logic_error("a list's clumps are not of its mask");
                const DrawKey key = l.accept != nullptr ? l.accept->key(0) : DrawKey{1, static_cast<std::uint32_t>(i)};
                list.children = std::make_unique<ClusterChildren>(*l.cluster, key.seed, key.list,
                                                                  2 * platform::threadsFor(pass.threads));
            }
            if (!l.skip) listsOfMask_[l.mask].push_back(i);
        }
        // The edge fields: one for the lists of a mask, channel, density and
        // edge alike.
        fieldOf_.assign(pass.lists.size(), -1);
        halo_.assign(pass.masks.size(), 0);
        for (std::size_t i = 0; i < pass.lists.size(); ++i) {
            const PassList& l = pass.lists[i];
            if (l.skip || l.accept == nullptr || !l.accept->edge().any()) continue;
            const EdgeRule& rule = l.accept->edge();
            auto f = std::find_if(fields_.begin(), fields_.end(), [&](const Field& x) {
                return x.mask == l.mask && x.channel == l.channel && x.density == l.density && x.rule == rule;
            });
            if (f == fields_.end()) {
                fields_.push_back(Field{l.mask, l.channel, l.density, rule, {}});
                f = fields_.end() - 1;
            }
            fieldOf_[i] = static_cast<int>(f - fields_.begin());
            const std::int64_t beyond = EdgeField::rowsBeyond(rule.distance, pass.masks[l.mask].square);
            halo_[l.mask] = std::max(halo_[l.mask], std::min(beyond, pass.masks[l.mask].rows->rows()));
        }
        groupRows_.resize(pass.masks.size());
        decodeRows_.resize(pass.masks.size());
        grounds_.resize(pass.masks.size());
        for (std::size_t m = 0; m < pass.masks.size(); ++m) {
            const MaskRows& rows = *pass.masks[m].rows;
            // Room for the rows an edge field reads above and below a group,
            // unless the window holds every row.
            const bool whole = rows.capacity() >= rows.rows();
            const std::int64_t room = whole ? rows.capacity() : rows.capacity() - 2 * halo_[m];
            if (room < 4 && halo_[m] > 0)
                throw std::logic_error("the window of a mask's rows holds fewer rows than its edges reach");
            groupRows_[m] = std::max<std::int64_t>(1, room / 4);
            decodeRows_[m] = std::max<std::int64_t>(1, groupRows_[m] / 8);
            if (const MaskRows* heights = pass.masks[m].heights) {
                if (heights->capacity() < heightRowsFor(pass.ground, rows.capacity(), pass.masks[m].square))
                    throw std::logic_error("the window of a mask's heights holds fewer rows than its mask's window spans");
                grounds_[m].emplace(pass.ground, *heights);
            }
        }
        for (const PassList& l : pass.lists)
            if (l.accept != nullptr && l.accept->readsGround() && !l.skip && !grounds_[l.mask])
                throw std::logic_error("a list that reads the ground has no heights");
        result_.written.assign(pass.lists.size(), 0);
        result_.complete.assign(pass.lists.size(), true);
        result_.drawn.assign(pass.lists.size(), 0);
        result_.asked.assign(pass.lists.size(), 0);
        result_.leftOut.assign(pass.lists.size(), LeftOut{});
        next_ = makePiece();
    }

    ~Pass() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& t : helpers_) t.join();
    }

    ListsPassResult run(int threads, const PassProgress& progress) {
        threads = platform::threadsFor(threads);
        slots_.resize(static_cast<std::size_t>(std::max(2, 2 * threads)));
        for (int i = 1; i < threads && next_; ++i) {
            try {
                helpers_.emplace_back([this] { helperLoop(); });
            } catch (const std::system_error&) {
                break;  // fewer threads, same lines
            }
        }
        std::int64_t done = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (error_ == nullptr && !allRefused_ && (nextHand_ < nextClaim_ || next_)) {
            Slot& slot = slotOf(nextHand_);
            if (slot.block == nextHand_ && slot.ready) {
                if (pass_.stop != nullptr && pass_.stop->load()) {
                    result_.stopped = true;
                    break;
                }
                lock.unlock();
                handOn(slot.piece, slot);
                done += slot.piece.count;
                if (progress) progress(done);
                lock.lock();
                slot.ready = false;
                ++nextHand_;
                dropBehind(slot.piece.mask);
                changed_.notify_all();
            } else if (!work(lock)) {
                changed_.wait(lock);
            }
        }
        stop_ = true;
        changed_.notify_all();
        lock.unlock();
        for (auto& t : helpers_) t.join();
        helpers_.clear();
        if (error_ != nullptr) std::rethrow_exception(error_);
        return result_;
    }

private:
    struct List {
        Rand start;
        std::optional<ObjectLineMaker> maker;
        std::optional<FullLineMaker> full;  // for the full line and CSV
        std::vector<std::int64_t> before;  // lines before each row; last: the total
        float square = 1;
        std::int64_t perBlock = 1;
        std::unique_ptr<ClusterChildren> children;  // of a clumped list
    };

    // A block of one list's lines, all in one group of rows of its mask.
    struct Piece {
        std::size_t list = 0, mask = 0;
        std::int64_t first = 0, count = 0;  // its lines, of the whole list
        std::int64_t row = 0, skip = 0;     // the row of its first line, and the lines before it there
        std::int64_t end = 0;               // past the row of its last line: the rows it reads end there
        std::int64_t groupBegin = 0, groupEnd = 0;
        // Of a clumped list: the scan places of its squares (clusterScan),
        // whole rows or a part of one; its count is what they ask for.
        std::uint64_t from = 0, to = 0;
    };

    struct Slot {
        Piece piece;
        const EdgeField* edges = nullptr;  // its list's, of its group
        EdgeField::Row edgeRow;            // the row of it its thread measures in
        std::vector<char> bytes;
        std::size_t used = 0;
        std::int64_t kept = 0;   // of the piece's objects
        std::int64_t drawn = 0;  // its objects drawn, kept or not
        LeftOut leftOut;         // the others
        std::vector<ClusterChild> children;  // of a clumped list, where they land
        std::vector<const double*> heightRows;  // the rows of heights its objects read, looked up once
        std::int64_t block = -1;
        bool ready = false;
    };

    // The blocks in order, one at a time: mask by mask, group by group,
    // list by list, cut at perBlock lines.
    std::optional<Piece> makePiece() {
        while (at_.mask < pass_.masks.size()) {
            const std::int64_t rows = pass_.masks[at_.mask].rows->rows();
            const std::vector<std::size_t>& lists = listsOfMask_[at_.mask];
            if (at_.row >= rows || lists.empty()) {
                at_ = At{at_.mask + 1};
                continue;
            }
            const std::int64_t end = std::min(rows, at_.row + groupRows_[at_.mask]);
            if (at_.list >= lists.size()) {
                at_.row = end;
                at_.list = 0;
                at_.line = -1;
                continue;
            }
            const std::size_t i = lists[at_.list];
            const std::vector<std::int64_t>& before = lists_[i].before;
            if (lists_[i].children) {
                if (std::optional<Piece> p = clumpedPiece(i, end)) return p;
                continue;
            }
            if (at_.line < 0) at_.line = before[static_cast<std::size_t>(at_.row)];
            const std::int64_t last = before[static_cast<std::size_t>(end)];
            if (at_.line >= last) {
                ++at_.list;
                at_.line = -1;
                continue;
            }
            Piece p;
            p.list = i;
            p.mask = at_.mask;
            p.first = at_.line;
            p.count = std::min(lists_[i].perBlock, last - at_.line);
            p.groupBegin = at_.row;
            p.groupEnd = end;
            const auto from = before.begin() + at_.row, to = before.begin() + end + 1;
            p.row = std::upper_bound(from, to, p.first) - before.begin() - 1;
            p.skip = p.first - before[static_cast<std::size_t>(p.row)];
            p.end = std::upper_bound(from, to, p.first + p.count - 1) - before.begin();
            at_.line += p.count;
            return p;
        }
        return std::nullopt;
    }

    // The next block of a clumped list in the group ending at row `end`:
    // whole rows asking for at most perBlock objects in all, or, of a row
    // asking for more, a part of its columns; rows asking for none are
    // passed over. at_.line is where it begins, row * width + column. None,
    // and the next list, once the group's rows are done.
    std::optional<Piece> clumpedPiece(std::size_t i, std::int64_t end) {
        const List& list = lists_[i];
        const std::vector<std::int64_t>& before = list.before;
        const std::int64_t w = pass_.masks[at_.mask].rows->width();
        if (at_.line < 0) at_.line = at_.row * w;
        while (at_.line < end * w) {
            const std::int64_t r = at_.line / w, column = at_.line % w;
            const std::int64_t asked = before[static_cast<std::size_t>(r + 1)] - before[static_cast<std::size_t>(r)];
            Piece p;
            p.list = i;
            p.mask = at_.mask;
            p.row = r;
            p.groupBegin = at_.row;
            p.groupEnd = end;
            p.from = clusterScan(r, column);
            if (column == 0 && asked <= list.perBlock) {
                std::int64_t r1 = r + 1;
                while (r1 < end && before[static_cast<std::size_t>(r1 + 1)] - before[static_cast<std::size_t>(r)] <= list.perBlock) ++r1;
                p.count = before[static_cast<std::size_t>(r1)] - before[static_cast<std::size_t>(r)];
                p.end = r1;
                p.to = clusterScan(r1, 0);
                at_.line = r1 * w;
                if (p.count == 0) continue;
            } else {
                const std::int64_t parts = (asked + list.perBlock - 1) / list.perBlock, across = (w + parts - 1) / parts;
                const std::int64_t c1 = std::min(w, column + across);
                p.count = asked * c1 / w - asked * column / w;
                p.end = r + 1;
                p.to = clusterScan(r, c1);
                at_.line = r * w + c1;
            }
            return p;
        }
        ++at_.list;
        at_.line = -1;
        return std::nullopt;
    }

    Slot& slotOf(std::int64_t block) { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }
    const Slot& slotOf(std::int64_t block) const { return slots_[static_cast<std::size_t>(block) % slots_.size()]; }

    // Places the next block, or decodes the rows it needs. Called and
    // returns with the lock held; false when there was nothing to do.
    bool work(std::unique_lock<std::mutex>& lock) {
        if (stop_ || error_ != nullptr || !next_) return false;
        MaskRows& rows = *pass_.masks[next_->mask].rows;
        // Decoding ahead comes first while the window has room, an eighth
        // of a group of rows a turn: one thread keeps the rows coming while
        // the others place, a block is placed once its own rows are in,
        // and the calling thread, between its turns, hands on what is
        // placed (a turn of a whole group, on a heightmap that is slow to
        // decode, left the others waiting for room).
        if (!decoding_) {
            dropBehind(next_->mask);  // rows before the first block need no room
            const std::size_t mask = next_->mask;
            // The heights follow the mask's rows decoded.
            const bool heightsLag = !heightsDecoded(mask, rows.decoded()) && pass_.masks[mask].heights->canDecode();
            if (rows.canDecode() || heightsLag) {
                const std::int64_t target = std::min(rows.rows(), rows.decoded() + decodeRows_[mask]);
                decoding_ = true;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    while (rows.decoded() < target && rows.canDecode()) rows.decodeNext();
                    decodeHeights(mask, rows.decoded());
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                decoding_ = false;
                if (failure != nullptr && error_ == nullptr) error_ = failure;
                changed_.notify_all();
                return true;
            }
        }
        if (workOnFields(lock)) return true;
        if (rows.decoded() < next_->end || !heightsDecoded(next_->mask, next_->end)) return false;
        if (nextClaim_ >= nextHand_ + static_cast<std::int64_t>(slots_.size())) return false;
        const EdgeField* edges = nullptr;
        if (const int f = fieldOf_[next_->list]; f >= 0) {
            const FieldSlot& fs = fieldSlot(fields_[static_cast<std::size_t>(f)], groupOf(*next_));
            if (fs.group != groupOf(*next_) || !fs.ready) return false;
            edges = &fs.field;
        }
        const std::int64_t block = nextClaim_++;
        Slot& slot = slotOf(block);
        slot.piece = *next_;
        slot.edges = edges;
        next_ = makePiece();
        lock.unlock();
        bool failed = false;
        try {
            place(slot);
        } catch (...) {
            failed = true;
            lock.lock();
            if (error_ == nullptr) error_ = std::current_exception();
        }
        if (!failed) lock.lock();
        slot.block = block;
        slot.ready = true;
        changed_.notify_all();
        return true;
    }

    // The edge fields of the next block's mask: its group's, then the next
    // group's ahead, each once its rows and those it reads beyond them are
    // decoded and the slot it goes in holds no group a block still reads.
    // Called and returns with the lock held; true when one was worked out.
    bool workOnFields(std::unique_lock<std::mutex>& lock) {
        const std::size_t mask = next_->mask;
        const MaskRows& rows = *pass_.masks[mask].rows;
        const std::int64_t now = groupOf(*next_), groups = (rows.rows() + groupRows_[mask] - 1) / groupRows_[mask];
        for (std::int64_t group = now; group <= now + 1 && group < groups; ++group) {
            const std::int64_t begin = group * groupRows_[mask], end = std::min(rows.rows(), begin + groupRows_[mask]);
            if (rows.decoded() < std::min(rows.rows(), end + halo_[mask])) return false;
            for (Field& f : fields_) {
                if (f.mask != mask) continue;
                FieldSlot& fs = fieldSlot(f, group);
                if (fs.group == group || fs.computing || (fs.group >= 0 && groupInUse(mask) <= fs.group)) continue;
                fs.group = group;
                fs.ready = false;
                fs.computing = true;
                lock.unlock();
                std::exception_ptr failure;
                try {
                    fs.field.compute(pass_.masks[mask].rows->view(), f.channel, f.density, pass_.masks[mask].square,
                                     f.rule, begin, end);
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                fs.computing = false;
                fs.ready = failure == nullptr;
                if (failure != nullptr && error_ == nullptr) error_ = failure;
                changed_.notify_all();
                return true;
            }
        }
        return false;
    }

    // A block's group of rows of its mask, counted from 0.
    std::int64_t groupOf(const Piece& p) const { return p.groupBegin / groupRows_[p.mask]; }

    // The first group of the mask a block not handed on lies in (blocks
    // come in order); none: past every group.
    std::int64_t groupInUse(std::size_t mask) const {
        for (std::int64_t b = nextHand_; b < nextClaim_; ++b) {
            const Piece& p = slots_[static_cast<std::size_t>(b) % slots_.size()].piece;
            if (p.mask == mask) return groupOf(p);
            if (p.mask > mask) return std::numeric_limits<std::int64_t>::max();
        }
        if (next_ && next_->mask == mask) return groupOf(*next_);
        return next_ && next_->mask < mask ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }

    void helperLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_ && error_ == nullptr)
            if (!work(lock)) changed_.wait(lock);
    }

    // The rows before the first block of this mask not handed on are
    // dropped; all of them once the mask's blocks are done (blocks come
    // mask by mask).
    void dropBehind(std::size_t mask) {
        MaskRows& rows = *pass_.masks[mask].rows;
        for (const std::size_t i : listsOfMask_[mask])
            if (lists_[i].children) lists_[i].children->dropBefore(clumpsFrom(mask, i));
        // The rows above a group its edge fields read are kept with it.
        const auto drop = [&](std::int64_t r) {
            rows.dropBefore(r >= rows.rows() ? r : std::max<std::int64_t>(r - halo_[mask], 0));
            if (MaskRows* heights = pass_.masks[mask].heights)
                heights->dropBefore(r >= rows.rows() ? heights->rows() : pass_.ground.firstRow(rowTop(mask, r)));
        };
        for (std::int64_t b = nextHand_; b < nextClaim_; ++b) {
            const Piece& p = slotOf(b).piece;
            if (p.mask == mask) return drop(p.groupBegin);
            if (p.mask > mask) return drop(rows.rows());
        }
        if (next_ && next_->mask == mask) return drop(next_->groupBegin);
        if (!next_ || next_->mask > mask) drop(rows.rows());
    }

    // The first row a block of clumped list i of the mask not handed on yet
    // reads: its blocks not handed on, or where the next of them begins;
    // the clumps of the rows before it are let go. A list's clumps are held
    // for the rows of its blocks in flight, not for a group of rows.
    std::int64_t clumpsFrom(std::size_t mask, std::size_t i) const {
        std::int64_t from = pass_.masks[mask].rows->rows();
        for (std::int64_t b = nextHand_; b < nextClaim_; ++b)
            if (slotOf(b).piece.list == i) from = std::min(from, slotOf(b).piece.row);
        if (next_ && next_->list == i) from = std::min(from, next_->row);
        if (at_.mask == mask) {
            const std::vector<std::size_t>& lists = listsOfMask_[mask];
            const auto k = static_cast<std::size_t>(std::find(lists.begin(), lists.end(), i) - lists.begin());
            const std::int64_t w = pass_.masks[mask].rows->width();
            // Its next block in this group, or in the next group.
            const std::int64_t cursor = k > at_.list || (k == at_.list && at_.line < 0) ? at_.row
                                        : k == at_.list                              ? at_.line / w
                                                                                     : at_.row + groupRows_[mask];
            from = std::min(from, cursor);
        } else if (at_.mask < mask) {
            from = 0;
        }
        return from;
    }

    // The top edge of scan row r of a mask (its squares' upper corners),
    // and the lower edge of the rows before r.
    double rowTop(std::size_t mask, std::int64_t r) const {
        const MaskRows& rows = *pass_.masks[mask].rows;
        return static_cast<double>(squareCorner(rows.width() - r, pass_.masks[mask].square));
    }

    // The heightmap rows the mask's rows before r read, to their end.
    std::int64_t heightsEnd(std::size_t mask, std::int64_t r) const {
        return pass_.ground.endRow(rowTop(mask, r));
    }
    bool heightsDecoded(std::size_t mask, std::int64_t r) const {
        const MaskRows* heights = pass_.masks[mask].heights;
        return heights == nullptr || heights->decoded() >= std::min(heights->rows(), heightsEnd(mask, r));
    }
    // Decodes the heights the mask's rows before r read, as far as there is
    // room (the decoding thread's).
    void decodeHeights(std::size_t mask, std::int64_t r) {
        MaskRows* heights = pass_.masks[mask].heights;
        if (heights == nullptr) return;
        const std::int64_t end = std::min(heights->rows(), heightsEnd(mask, r));
        while (heights->decoded() < end && heights->canDecode()) heights->decodeNext();
    }

    // Places the lines of one block: from its first line's row, skipping the
    // objects of earlier lines, with the generator moved past their draws;
    // or, for a clumped list, the objects that land in its squares.
    void place(Slot& slot) const {
        const Piece& p = slot.piece;
        const List& list = lists_[p.list];
        const PassList& l = pass_.lists[p.list];
        slot.used = 0;
        slot.kept = 0;
        slot.drawn = 0;
        slot.leftOut = LeftOut{};
        if (refused_[p.list].load(std::memory_order_relaxed)) return;
        ObjectPicture* const picture = pass_.picture;
        const MaskView view = pass_.masks[p.mask].rows->view();
        const Acceptance* const accept = l.accept != nullptr && l.accept->decides() ? l.accept : nullptr;
        // The rows of heights the block's objects read, from its first row's
        // to those of its group's end (all held until it is handed on),
        // looked up once rather than for every object.
        std::optional<Ground> blockGround;
        if (grounds_[p.mask] && l.accept != nullptr && l.accept->readsGround())
            blockGround.emplace(grounds_[p.mask]->withRows(pass_.ground.firstRow(rowTop(p.mask, p.row)),
                                                           heightsEnd(p.mask, p.end), slot.heightRows));
        const Ground* const ground = blockGround ? &*blockGround : grounds_[p.mask] ? &*grounds_[p.mask] : nullptr;
        // Whether the object (keyed by its index in the list, or its
        // number in the clumps) is kept; counts it under its cause when not.
        PlacementSink* const placements = l.placements;
        WanderNoise::Cache noise;
        const Surroundings around{ground, &noise, slot.edges, &slot.edgeRow};
        const auto kept = [&](const Placement& o, std::uint64_t index) {
            if (accept != nullptr) {
                std::uint32_t area = 0;
                const Cause c = accept->check(around, o.x, o.y, index, 0, &area);
                if (c != Cause::Kept) {
                    ++slot.leftOut[c];
                    if (c == Cause::KeepOut || c == Cause::KeepIn) slot.leftOut.area(area);
                    return false;
                }
            }
            if (placements != nullptr) placements->placed(static_cast<std::int64_t>(index), o);
            return true;
        };
        // The block's objects, each to visit(placement, fraction draw,
        // index), in order; and how many there are at most.
        if (list.children) {
            slot.children.clear();
            list.children->landingIn(p.from, p.to, slot.children);
        }
        const std::size_t most = list.children ? slot.children.size() : static_cast<std::size_t>(p.count);
        const auto each = [&](auto&& visit) {
            if (list.children) return eachClumped(slot, view, visit);
            std::int64_t left = p.count;
            Rand rand = list.start;
            rand.discard(kDrawsPerObject * static_cast<std::uint64_t>(p.first));
            placeRows(view, l.channel, l.density, list.square, rand, p.row, p.groupEnd, p.skip,
                      [&](const Placement& o, int r1) {
                          visit(o, r1, static_cast<std::uint64_t>(p.first + (p.count - left)));
                          return --left > 0;
                      });
            slot.drawn = p.count;
        };
        if (l.sink == nullptr) {
            each([&](const Placement& o, int, std::uint64_t index) {
                if (!kept(o, index)) return;
                ++slot.kept;
                if (picture != nullptr) picture->countObject(l.layer, o.x, o.y);
            });
            return;
        }
        if (list.full) {
            // The full line and CSV: each object's pose, from the keyed draws.
            slot.bytes.resize(most * list.full->maxLine());
            char* out = slot.bytes.data();
            static const Variation none;
            const Variation& variation = l.accept != nullptr ? l.accept->variation() : none;
            const bool varies = variation.any();
            PoseMaker poses(variation);
            // Classic yaws come from the table of the fraction draws.
            const FractionTexts::Entry* const yaws =
                std::is_same_v<Rand, CrtRand> ? YawTexts::get().entries() : nullptr;
            FullLineBatch batch;
            int held = 0;
            const FullLineMaker& maker = *list.full;
            each([&](const Placement& o, int r1, std::uint64_t index) {
                if (!kept(o, index)) return;
                ++slot.kept;
                if (picture != nullptr) picture->countObject(l.layer, o.x, o.y);
                batch.hold(held, o.x, o.y,
                           varies ? poses(l.accept->key(index), o.direction, ground, o.x, o.y) : Pose{yawOf(o.direction)},
                           yaws != nullptr ? yaws + r1 : nullptr);
                if (++held == FullLineBatch::kSize) {
                    out = batch.write(held, maker, out);
                    held = 0;
                }
            });
            out = batch.write(held, maker, out);
            slot.used = static_cast<std::size_t>(out - slot.bytes.data());
            return;
        }
        slot.bytes.resize(most * list.maker->maxLine());
        const ObjectLineMaker::Writer writer = list.maker->writer();
        // Classic directions come from the table of the fraction draws.
        constexpr bool kClassic = std::is_same_v<Rand, CrtRand>;
        const DirectionTexts::Entry* directions = kClassic ? DirectionTexts::get().entries() : nullptr;
        ObjectLineBatch<kClassic> batch;
        using Batch = decltype(batch);
        int held = 0;
        char* out = slot.bytes.data();
        each([&](const Placement& o, int r1, std::uint64_t index) {
            if ((accept != nullptr || placements != nullptr) && !kept(o, index)) return;
            ++slot.kept;
            if (picture != nullptr) picture->countObject(l.layer, o.x, o.y);
            batch.hold(held, o.x, o.y, o.direction, r1);
            // wanted once the batch is put together
            if constexpr (kClassic) DirectionTexts::prefetch(directions, r1);
            if (++held == Batch::kSize) {
                out = batch.write(held, writer, directions, out);
                held = 0;
            }
        });
        out = batch.write(held, writer, directions, out);
        slot.used = static_cast<std::size_t>(out - slot.bytes.data());
    }

    // The objects of a clumped list's block that the mask keeps where they
    // land (its rows held), each to visit(placement, 0, number) in order.
    template <class Visit>
    void eachClumped(Slot& slot, const MaskView& view, Visit&& visit) const {
        const Piece& p = slot.piece;
        const PassList& l = pass_.lists[p.list];
        const ClusterChildren& children = *lists_[p.list].children;
        std::int64_t row = p.row;
        const std::uint8_t* pixels = maskRow(view, row) + static_cast<int>(l.channel);
        for (const ClusterChild& c : slot.children) {
            if (c.row != row) {
                row = c.row;
                pixels = maskRow(view, row) + static_cast<int>(l.channel);
            }
            const std::uint64_t key = children.keyOf(c.number);
            const int objects = objectsPerPixel(pixels[kBytesPerPixel * c.column], l.density);
            if (!children.keeps(c, objects, key)) continue;
            ++slot.drawn;
            visit(Placement{c.x, c.y, ClusterChildren::direction(key)}, 0, c.number);
        }
    }

    // Hands a block to its list's sink, on the calling thread.
    void handOn(const Piece& p, const Slot& slot) {
        BlockSink* sink = pass_.lists[p.list].sink;
        if (refused_[p.list].load(std::memory_order_relaxed)) return;
        if (sink != nullptr && !sink->putBlock(std::string_view(slot.bytes.data(), slot.used), slot.kept)) {
            // Blocks of it placed already are dropped as they come.
            refused_[p.list].store(true, std::memory_order_relaxed);
            result_.complete[p.list] = false;
            if (++refusedLists_ == static_cast<std::int64_t>(pass_.lists.size())) allRefused_ = true;
            return;
        }
        result_.written[p.list] += slot.kept;
        result_.drawn[p.list] += slot.drawn;
        result_.asked[p.list] += p.count;
        result_.leftOut[p.list] += slot.leftOut;
    }

    struct At {
        std::size_t mask = 0;
        std::int64_t row = 0;   // the group's first row
        std::size_t list = 0;   // of the mask's lists
        std::int64_t line = -1; // the next line of that list (of a clumped list, the scan position); -1: its first in the group
    };

    const ListsPass& pass_;
    std::vector<List> lists_;
    std::unique_ptr<std::atomic<bool>[]> refused_;  // per list: its sink refused a block
    std::vector<std::vector<std::size_t>> listsOfMask_;
    std::vector<std::int64_t> groupRows_;
    std::vector<std::int64_t> decodeRows_;  // per mask: the rows a turn of decoding decodes
    std::vector<std::optional<Ground>> grounds_;  // per mask with heights
    // The edge fields a group of rows at a time: each in one of two slots,
    // a group's and the next's, worked out by any thread.
    struct FieldSlot {
        std::int64_t group = -1;
        bool computing = false, ready = false;
        EdgeField field;
    };
    struct Field {
        std::size_t mask = 0;
        Channel channel = Channel::Red;
        int density = 1;
        EdgeRule rule;
        std::array<FieldSlot, 2> slots;
    };
    static FieldSlot& fieldSlot(Field& f, std::int64_t group) { return f.slots[static_cast<std::size_t>(group % 2)]; }
    static const FieldSlot& fieldSlot(const Field& f, std::int64_t group) {
        return f.slots[static_cast<std::size_t>(group % 2)];
    }
    std::vector<Field> fields_;
    std::vector<int> fieldOf_;        // per list: its field, or -1
    std::vector<std::int64_t> halo_;  // per mask: the rows its fields read beyond a group, above and below
    ListsPassResult result_;

    std::vector<Slot> slots_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    At at_;
    std::optional<Piece> next_;    // the next block nobody has claimed
    std::int64_t nextClaim_ = 0;   // its number
    std::int64_t nextHand_ = 0;    // the first block not handed on
    bool decoding_ = false;
    std::int64_t refusedLists_ = 0;  // of the calling thread
    bool allRefused_ = false;        // every sink refused: nothing is left to do
    bool stop_ = false;
    std::exception_ptr error_;
};

template <class Rand>
ListsPassResult placeAll(const ListsPass& pass, const Rand& start, const PassProgress& progress) {
    Pass<Rand> run(pass, start);
    return run.run(pass.threads, progress);
}

}  // namespace

std::int64_t heightRowsFor(const GroundGrid& ground, std::int64_t maskRows, float square) {
    if (ground.samples <= 0) return 0;
    const double span = static_cast<double>(maskRows) * static_cast<double>(square) * ground.perMetre();
    return std::min<std::int64_t>(ground.samples, static_cast<std::int64_t>(std::ceil(span)) + 8);
}

ListsPassResult placeLists(const ListsPass& pass, const CrtRand& start, const PassProgress& progress) {
    return placeAll(pass, start, progress);
}

ListsPassResult placeLists(const ListsPass& pass, const EvenRand& start, const PassProgress& progress) {
    return placeAll(pass, start, progress);
}

}  // namespace velstra2
