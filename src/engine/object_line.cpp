/*
 * Builds a line as a chain of raw writes, each piece starting at the end pointer the previous one
 * returned; appendObjectLine runs that chain inside a string's own storage.
 */
#include "object_line.h"

#include <cstring>

#include "number_format_fast.h"

namespace velstra2 {

std::string objectLinePrefix(std::string_view type) {
    std::string prefix;
    prefix.reserve(type.size() + 3);
    prefix += '"';
    prefix += type;
    prefix += "\";";
    return prefix;
}

char* writeObjectCoordinates(char* out, float x, float y) noexcept {
    char* p = detail::formatNumberFast(out, x);
    *p++ = ';';
    p = detail::formatNumberFast(p, y);
    std::memcpy(p, ";0;", 3);
    return p + 3;
}

char* writeObjectLine(char* out, std::string_view prefix, float x, float y, float direction) noexcept {
    std::memcpy(out, prefix.data(), prefix.size());
    char* p = detail::formatNumberFast(writeObjectCoordinates(out + prefix.size(), x, y), direction);
    std::memcpy(p, kObjectLineEnd.data(), kObjectLineEnd.size());
    return p + kObjectLineEnd.size();
}

void appendObjectLine(std::string& line, std::string_view type, float x, float y, float direction) {
    // Copies type before line grows, so type may even view line's own characters.
    const std::string prefix = objectLinePrefix(type);
    const std::size_t start = line.size();
    // The writer checks no bounds, so room for the longest tail must exist first.
    line.resize(start + prefix.size() + kMaxObjectLineTail);
    char* end = writeObjectLine(line.data() + start, prefix, x, y, direction);
    // Drops the unused tail; end still points into line because nothing has resized it since.
    line.resize(static_cast<std::size_t>(end - line.data()));
}

}  // namespace velstra2
