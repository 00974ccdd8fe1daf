// The text of an object list: every byte of a line is written here, in the
// fields' order and with the separator and the type's quoting of the
// five-field line's description (mask/line_forms.h).
//
//   "type";x;y;0;direction;\r\n
//
// The writers for the hot loops are inline and write into buffers that have
// room to spare past the line (see kMaxObjectLineTail), so they copy whole
// pieces rather than count bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask/line_forms.h"
#include "engine/write/number_format.h"
#include "engine/write/number_format_fast.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <xmmintrin.h>
#endif

namespace velstra2 {

// The writers below put the fields in this order, each followed by the
// separator.
static_assert(kFiveLine.fields.size() == 5 && kFiveLine.fields[0] == LineField::Type &&
                  kFiveLine.fields[1] == LineField::X && kFiveLine.fields[2] == LineField::Y &&
                  kFiveLine.fields[3] == LineField::Height && kFiveLine.fields[4] == LineField::Direction &&
                  kFiveLine.lastFieldEnded && kFiveLine.quoting == TypeQuoting::Always,
              "the five-field writers follow the five-field line's description");

namespace detail {

inline constexpr auto kObjectLineHeightChars = [] {
    std::array<char, kFiveLineHeight.size() + 2> height{};
    height[0] = height[height.size() - 1] = kFiveLine.separator;
    for (std::size_t i = 0; i < kFiveLineHeight.size(); ++i) height[i + 1] = kFiveLineHeight[i];
    return height;
}();
inline constexpr auto kObjectLineEndChars = [] {
    std::array<char, 1 + kLineEnd.size()> end{};
    end[0] = kFiveLine.separator;
    for (std::size_t i = 0; i < kLineEnd.size(); ++i) end[i + 1] = kLineEnd[i];
    return end;
}();

}  // namespace detail

// The height field between y and the direction, with the separators around it.
constexpr std::string_view kObjectLineHeight{detail::kObjectLineHeightChars.data(),
                                             detail::kObjectLineHeightChars.size()};
// What follows the direction: its separator and the line end.
constexpr std::string_view kObjectLineEnd{detail::kObjectLineEndChars.data(), detail::kObjectLineEndChars.size()};

// Appends "\"type\";x;y;0;direction;\r\n" to line. The type name goes in byte
// for byte, unescaped.
void appendObjectLine(std::string& line, std::string_view type, float x, float y, float direction);

// The part every line of one list starts with: the quoted type name and its
// semicolon.
std::string objectLinePrefix(std::string_view type);

// Room writeObjectLine needs beyond the prefix.
constexpr std::size_t kMaxObjectLineTail = 3 * kMaxNumberChars + 8;

// Writes "x;y;0;" at out and returns its end; out needs 2 * kMaxNumberChars +
// kObjectLineHeight.size() + 1 bytes, all of which may be overwritten.
inline char* writeObjectCoordinates(char* out, float x, float y) noexcept {
    char* p = detail::formatNumberFast(out, x);
    *p++ = kFiveLine.separator;
    p = detail::formatNumberFast(p, y);
    std::memcpy(p, kObjectLineHeight.data(), kObjectLineHeight.size());
    return p + kObjectLineHeight.size();
}

// Writes the direction and the line end at out and returns the end of the line.
inline char* writeObjectDirection(char* out, float direction) noexcept {
    char* p = detail::formatNumberFast(out, direction);
    std::memcpy(p, kObjectLineEnd.data(), kObjectLineEnd.size());
    return p + kObjectLineEnd.size();
}

// Writes prefix, then "x;y;0;direction;\r\n", at out and returns the end of
// the line. out needs prefix.size() + kMaxObjectLineTail bytes, all of which
// may be overwritten. No allocation.
inline char* writeObjectLine(char* out, std::string_view prefix, float x, float y, float direction) noexcept {
    std::memcpy(out, prefix.data(), prefix.size());
    return writeObjectDirection(writeObjectCoordinates(out + prefix.size(), x, y), direction);
}

// Texts by the classic fraction draw r1, which decides an object's direction:
// one for each of the 32768 draws, 16 bytes apiece with the length in the
// last byte, looked up rather than formatted.
class FractionTexts {
public:
    using Entry = std::array<char, 16>;

    // Writes the text for draw r1 at out (16 bytes may be overwritten).
    static char* write(const Entry* entries, char* out, int r1) noexcept {
        const Entry& e = entries[r1];
        std::memcpy(out, e.data(), e.size());
        return out + e.back();
    }

    // Asks for the entry of draw r1, to be written soon.
    static void prefetch(const Entry* entries, int r1) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
        _mm_prefetch(reinterpret_cast<const char*>(entries + r1), _MM_HINT_T0);
#else
        __builtin_prefetch(entries + r1);
#endif
    }

    const Entry* entries() const { return entries_.data(); }

protected:
    // The texts text(out, r1) writes (at most 15 bytes), returning their end.
    explicit FractionTexts(char* (*text)(char* out, int r1));

private:
    std::vector<Entry> entries_;
};

// The end of a classic line from its fraction draw: the direction's text and
// the line end (texts run to 14: "-0.00549333;\r\n"). Made on first use.
class DirectionTexts : public FractionTexts {
public:
    static const DirectionTexts& get();

private:
    // The copy starts where the coordinates end, at most two numbers and four
    // characters past the prefix.
    static_assert(2 * kMaxNumberChars + 4 + sizeof(Entry) <= kMaxObjectLineTail, "room for a blind copy");

    DirectionTexts();
};

// Writes the lines of one list straight into a caller's buffer.
class ObjectLineMaker {
public:
    explicit ObjectLineMaker(std::string_view type);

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
        // writeObjectLine(out, prefix, x, y, direction).
        char* line(char* out, float x, float y, float direction) const noexcept {
            return writeObjectDirection(writeObjectCoordinates(prefix(out), x, y), direction);
        }

        // A line up to its direction from its numbers' texts (kMaxNumberChars
        // bytes of each may be read): the prefix, x, y and the height.
        char* coordinates(char* out, const char* x, std::size_t xLength, const char* y,
                          std::size_t yLength) const noexcept {
            char* p = prefix(out);
            std::memcpy(p, x, kMaxNumberChars);
            p += xLength;
            *p++ = kFiveLine.separator;
            std::memcpy(p, y, kMaxNumberChars);
            p += yLength;
            std::memcpy(p, kObjectLineHeight.data(), kObjectLineHeight.size());
            return p + kObjectLineHeight.size();
        }

        // The prefix at out, copied in whole pieces; returns where x starts.
        char* prefix(char* out) const noexcept {
            for (std::size_t i = 0; i < paddedSize; i += kPiece) std::memcpy(out + i, padded + i, kPiece);
            return out + prefixSize;
        }
    };
    Writer writer() const { return Writer{padded_.data(), padded_.size(), prefix_.size()}; }

private:
    static constexpr std::size_t kPiece = 16;

    std::string prefix_;
    std::string padded_;  // the prefix padded to whole pieces
};

// Lines made a batch at a time: the numbers of a batch are formatted in runs
// of one kind, which keeps the formatter's work free of the line assembly
// around it, then the lines are put together. With kDirectionTable the
// direction's text comes from DirectionTexts by the classic fraction draw;
// otherwise it is formatted. The caller keeps the count of objects held (in
// a local, as the stores of the line bytes go through char pointers).
template <bool kDirectionTable>
struct ObjectLineBatch {
    static constexpr int kSize = 64;

    // Holds object i of the batch.
    void hold(int i, float objectX, float objectY, float objectDirection, int fractionDraw) noexcept {
        x[i] = objectX;
        y[i] = objectY;
        direction[i] = objectDirection;
        r1[i] = fractionDraw;
    }

    // Writes the lines of the first n objects held at out and returns their
    // end. directions: DirectionTexts::get().entries() with kDirectionTable.
    char* write(int n, const ObjectLineMaker::Writer writer, const DirectionTexts::Entry* directions,
                char* out) noexcept {
        for (int i = 0; i < n; ++i)
            xLength[i] = static_cast<std::uint8_t>(detail::formatNumberFast(xText[i], x[i]) - xText[i]);
        for (int i = 0; i < n; ++i)
            yLength[i] = static_cast<std::uint8_t>(detail::formatNumberFast(yText[i], y[i]) - yText[i]);
        for (int i = 0; i < n; ++i) {
            out = writer.coordinates(out, xText[i], xLength[i], yText[i], yLength[i]);
            if constexpr (kDirectionTable)
                out = DirectionTexts::write(directions, out, r1[i]);
            else
                out = writeObjectDirection(out, direction[i]);
        }
        return out;
    }

    float x[kSize], y[kSize], direction[kSize];
    int r1[kSize];
    char xText[kSize][kMaxNumberChars], yText[kSize][kMaxNumberChars];
    std::uint8_t xLength[kSize], yLength[kSize];
};

}  // namespace velstra2
