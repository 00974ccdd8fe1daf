// A mask read a row at a time, from the top row of the picture down: the
// form the batch tool's passes read, so that only the rows they reach are
// held, however large the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/mask/raster.h"

namespace velstra2 {

// Decodes the rows of a grid of samples in order, the top row first: a
// mask's pixels, or a heightmap's heights (height_rows.h).
class RowReader {
public:
    virtual ~RowReader() = default;
    // The grid's size in samples, known once the reader is made.
    virtual std::int64_t width() const = 0;
    virtual std::int64_t height() const = 0;
    // Bytes of one decoded row.
    virtual std::size_t rowBytes() const = 0;
    // Decodes the next row into `row` (rowBytes() bytes, aligned for any
    // sample type). Called at most height() times. Throws as the reader's
    // readRow does.
    virtual void readRowBytes(std::uint8_t* row) = 0;
    // Called once after the last row: checks what follows the samples as
    // far as decoding the whole file does, and throws as readRow does.
    virtual void finish() {}
};

// Decodes a picture's rows in order, the top row first.
class MaskRowReader : public RowReader {
public:
    std::size_t rowBytes() const final { return static_cast<std::size_t>(width()) * kBytesPerPixel; }
    void readRowBytes(std::uint8_t* row) final { readRow(row); }
    // Decodes the next row into rgb: width() pixels of packed 8-bit R, G, B,
    // as the raster holds them. Called at most height() times. Throws the
    // reader's error with the reason when the row is damaged or the file
    // ends before it (a MaskFileError naming the file, for a reader of a
    // file).
    virtual void readRow(std::uint8_t* rgb) = 0;
};

// The rows of a decoded raster (the window's, and tests').
class RasterRowReader final : public MaskRowReader {
public:
    explicit RasterRowReader(const MaskView& mask) : mask_(mask) {}
    std::int64_t width() const override { return mask_.width; }
    std::int64_t height() const override { return mask_.rgb == nullptr ? 0 : mask_.height; }
    void readRow(std::uint8_t* rgb) override {
        const std::size_t bytes = static_cast<std::size_t>(mask_.width) * kBytesPerPixel;
        std::memcpy(rgb, mask_.rgb + bytes * static_cast<std::size_t>(next_++), bytes);
    }

private:
    MaskView mask_;
    std::int64_t next_ = 0;
};

}  // namespace velstra2
