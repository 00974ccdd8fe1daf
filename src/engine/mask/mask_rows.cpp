/*
 * Keeps a sliding window of rows in a ring, where row r lives in slot r % capacity_. decodeNext
 * appends at the upper end and dropBefore raises the lower end, which frees slots for later rows.
 * Both ends are atomic counters that only rise. Over a whole raster there is no ring, and the rows
 * count as decoded from the start.
 */
#include "engine/mask/mask_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velstra2 {

// The capacity never exceeds the rows and never falls below 1: 100 asked for 10 rows gives 10, and
// 0 rows still give 1, so r % capacity_ cannot divide by zero.
MaskRows::MaskRows(RowReader& reader, std::int64_t rows, std::int64_t capacity)
    : reader_(&reader),
      width_(reader.width()),
      rows_(std::clamp<std::int64_t>(rows, 0, reader.height())),
      capacity_(std::max<std::int64_t>(1, std::min(capacity, std::max<std::int64_t>(rows_, 1)))),
      rowBytes_(reader.rowBytes()) {
    // Whole doubles, aligned as operator new aligns, for heightmap rows.
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= alignof(double));
    ring_ = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes_ * static_cast<std::size_t>(capacity_));
}

// The rows stop at the shorter side: a raster 4 wide and 6 high gives 4.
MaskRows::MaskRows(const MaskView& whole)
    : whole_(whole.rgb),
      width_(whole.width),
      rows_(whole.rgb == nullptr ? 0 : std::max<std::int64_t>(0, std::min(whole.width, whole.height))),
      capacity_(rows_),
      rowBytes_(static_cast<std::size_t>(std::max<std::int64_t>(whole.width, 0)) * kBytesPerPixel) {
    decoded_.store(rows_);
}

std::int64_t MaskRows::capacityFor(std::int64_t width, std::size_t budgetBytes) {
    const std::size_t rowBytes = static_cast<std::size_t>(std::max<std::int64_t>(width, 1)) * kBytesPerPixel;
    return std::max<std::int64_t>(2, static_cast<std::int64_t>(budgetBytes / rowBytes));
}

// A budget of 100 bytes holds 3 rows of 30 bytes, but still 2 rows of 60, as two is the least.
std::int64_t MaskRows::capacityFor(const RowReader& reader, std::size_t budgetBytes) {
    return std::max<std::int64_t>(2, static_cast<std::int64_t>(budgetBytes / std::max<std::size_t>(reader.rowBytes(), 1)));
}

void MaskRows::decodeNext() {
    const std::int64_t r = decoded();
    if (whole_ != nullptr || r >= rows_) throw std::logic_error("no mask row is left to decode");
    if (r - first() >= capacity_)
        throw std::logic_error("mask row " + std::to_string(r) + " has no room: rows from " + std::to_string(first()) +
                               " on are still held (" + std::to_string(capacity_) + " at most)");
    // With a capacity of 4, row 5 overwrites slot 1, where row 1 was. The check above lets this
    // happen only once first() is at least 2.
    reader_->readRowBytes(ring_.get() + rowBytes_ * static_cast<std::size_t>(r % capacity_));
    // Stored after the bytes are written, so a thread that sees the new count through decoded()
    // also sees the row.
    decoded_.store(r + 1, std::memory_order_release);
}

void MaskRows::dropBefore(std::int64_t r) {
    if (whole_ != nullptr) return;
    // Past the rows decoded, the rows up to r are dropped as they are
    // decoded, so a stretch of rows no pass reads takes no room.
    std::int64_t now = first();
    // A failed exchange reloads now, so of several concurrent calls the greatest r wins and first_
    // never moves back.
    while (r > now && !first_.compare_exchange_weak(now, r, std::memory_order_acq_rel)) {
    }
}

void MaskRows::notHeld(std::int64_t r) const {
    throw std::logic_error("mask row " + std::to_string(r) + " was read while it was not held (rows " +
                           std::to_string(first()) + " to " + std::to_string(decoded() - 1) + " are)");
}

}  // namespace velstra2
