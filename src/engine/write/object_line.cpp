/*
 * Prepares what the lines of a list share, so that the inline writers mostly copy: the type's
 * prefix, padded for copying in pieces, and a table of direction texts looked up by fraction draw.
 * A single line can also be appended to a string without either.
 */
#include "engine/write/object_line.h"

#include <algorithm>
#include <stdexcept>

#include "engine/place/generator.h"
#include "engine/place/placing.h"

namespace velstra2 {

std::string objectLinePrefix(std::string_view type) { return typeField(kFiveLine, type) + kFiveLine.separator; }

void appendObjectLine(std::string& line, std::string_view type, float x, float y, float direction) {
    const std::string prefix = objectLinePrefix(type);
    const std::size_t start = line.size();
    // Grows to the worst case first, as the writers overwrite bytes past the text; the last resize
    // trims the excess.
    line.resize(start + prefix.size() + kMaxObjectLineTail);
    char* end = writeObjectLine(line.data() + start, prefix, x, y, direction);
    line.resize(static_cast<std::size_t>(end - line.data()));
}

FractionTexts::FractionTexts(char* (*text)(char* out, int r1)) : entries_(CrtRand::kMax + 1) {
    for (int r1 = 0; r1 <= CrtRand::kMax; ++r1) {
        char buf[kMaxObjectLineTail];
        const auto size = static_cast<std::size_t>(text(buf, r1) - buf);
        // The entry's last byte holds the length, so 15 characters fit and 16 throw.
        if (size >= sizeof(Entry)) throw std::logic_error("fraction draw's text too long");
        Entry& e = entries_[static_cast<std::size_t>(r1)];
        std::copy(buf, buf + size, e.begin());
        e.back() = static_cast<char>(size);
    }
}

const DirectionTexts& DirectionTexts::get() {
    // Built once by the first call, even if several threads arrive together.
    static const DirectionTexts texts;
    return texts;
}

DirectionTexts::DirectionTexts()
    : FractionTexts([](char* out, int r1) { return writeObjectDirection(out, classicDirection(r1)); }) {}

ObjectLineMaker::ObjectLineMaker(std::string_view type) : prefix_(objectLinePrefix(type)) {
    padded_ = prefix_;
    // Rounds up to whole pieces, 9 bytes to 16 and 17 to 32, so the piecewise copy stays inside
    // the string.
    padded_.resize((prefix_.size() + kPiece - 1) / kPiece * kPiece);
}

}  // namespace velstra2
