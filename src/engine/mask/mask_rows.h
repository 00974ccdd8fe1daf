// The rows of a mask (or of a heightmap) a pass holds at once: decoded in
// order from a reader into a ring of rows, and dropped again once the pass
// is past them, so a pass over a grid of any size holds only the rows it
// reaches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/mask/raster.h"
#include "engine/mask/row_reader.h"

namespace velstra2 {

// Bytes of decoded rows a pass holds at most by default, whatever the
// mask's width (at least two rows).
constexpr std::size_t kRowBudgetBytes = std::size_t{32} << 20;

class MaskRows {
public:
    // Rows [0, rows) of the reader's grid (the scan's rows, top first), at
    // most `capacity` of them held at once (at least one).
    MaskRows(RowReader& reader, std::int64_t rows, std::int64_t capacity);
    // All rows of a decoded raster, read in place: nothing is decoded or
    // dropped.
    explicit MaskRows(const MaskView& whole);
    MaskRows(const MaskRows&) = delete;
    MaskRows& operator=(const MaskRows&) = delete;

    // The rows a budget of bytes holds for a picture this wide.
    static std::int64_t capacityFor(std::int64_t width, std::size_t budgetBytes = kRowBudgetBytes);
    // The rows a budget of bytes holds of the reader's rows.
    static std::int64_t capacityFor(const RowReader& reader, std::size_t budgetBytes = kRowBudgetBytes);

    std::int64_t width() const { return width_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t capacity() const { return capacity_; }
    // Rows decoded so far: rows [first(), decoded()) are held (none when
    // first() is past decoded()).
    std::int64_t decoded() const { return decoded_.load(std::memory_order_acquire); }
    std::int64_t first() const { return first_.load(std::memory_order_acquire); }
    // Whether decodeNext() has room and a row left to decode.
    bool canDecode() const { return decoded() < rows_ && decoded() - first() < capacity_; }

    // Decodes the next row into the ring, in the room of a row dropped
    // before. One thread at a time; throws what the reader throws.
    void decodeNext();
    // Drops the rows before r: no pass reads them again (rows not decoded
    // yet are dropped as soon as they are).
    void dropBefore(std::int64_t r);

    // Row r, which must be held. A pass that asks for a row it has not made
    // decoded, or has dropped, is wrong: std::logic_error says which row.
    const std::uint8_t* row(std::int64_t r) const {
        if (whole_ != nullptr) return whole_ + rowBytes_ * static_cast<std::size_t>(r);
        if (r < first() || r >= decoded()) notHeld(r);
        return ring_.get() + rowBytes_ * static_cast<std::size_t>(r % capacity_);
    }

    // Row r of a heightmap's rows (a HeightRowReader's), which must be held:
    // width() heights in metres, NaN where the heightmap has no data.
    const double* heights(std::int64_t r) const { return reinterpret_cast<const double*>(row(r)); }
    std::size_t rowBytes() const { return rowBytes_; }

    // The rows as a view that the scan and the placers read through (and a
    // pass that reaches rows as it goes decodes through).
    MaskView view() { return MaskView{whole_, width_, rows_, whole_ == nullptr ? this : nullptr}; }

private:
    [[noreturn]] void notHeld(std::int64_t r) const;

    RowReader* reader_ = nullptr;
    const std::uint8_t* whole_ = nullptr;
    std::int64_t width_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t capacity_ = 0;
    std::size_t rowBytes_ = 0;
    // Left unwritten until rows are decoded into it: its pages are taken
    // as the rows first reach them, by the thread that decodes, rather
    // than all at once before the pass starts.
    std::unique_ptr<std::uint8_t[]> ring_;
    std::atomic<std::int64_t> first_{0};
    std::atomic<std::int64_t> decoded_{0};
};

// Row r of a view: of its raster, or of the rows it reads through.
inline const std::uint8_t* maskRow(const MaskView& mask, std::int64_t r) {
    if (mask.rows != nullptr) return mask.rows->row(r);
    return mask.rgb + static_cast<std::size_t>(kBytesPerPixel * mask.width) * static_cast<std::size_t>(r);
}

}  // namespace velstra2
