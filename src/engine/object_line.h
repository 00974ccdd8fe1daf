// One record of an object list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "number_format.h"

namespace velstra2 {

// Appends "\"type\";x;y;0;direction;\r\n" to line. The type name goes in byte
// for byte, unescaped.
void appendObjectLine(std::string& line, std::string_view type, float x, float y, float direction);

// The part every line of one list starts with: the quoted type name and its
// semicolon.
std::string objectLinePrefix(std::string_view type);

// Room writeObjectLine needs beyond the prefix.
constexpr std::size_t kMaxObjectLineTail = 3 * kMaxNumberChars + 8;

// Writes prefix, then "x;y;0;direction;\r\n", at out and returns the end of
// the line. out needs prefix.size() + kMaxObjectLineTail bytes, all of which
// may be overwritten. For the hot loops: no allocation.
char* writeObjectLine(char* out, std::string_view prefix, float x, float y, float direction) noexcept;

// The same in pieces, for writers that keep the prefix and the direction
// texts at hand: the prefix, then "x;y;0;" (writeObjectCoordinates, which
// needs 2 * kMaxNumberChars + 4 bytes), then the direction's text followed by
// kObjectLineEnd.
char* writeObjectCoordinates(char* out, float x, float y) noexcept;
constexpr std::string_view kObjectLineEnd = ";\r\n";

}  // namespace velstra2
