// One record of an object list.
#pragma once

#include <string>
#include <string_view>

namespace velstra2 {

// Appends "\"type\";x;y;0;direction;\r\n" to line. The type name goes in byte
// for byte, unescaped.
void appendObjectLine(std::string& line, std::string_view type, float x, float y, float direction);

}  // namespace velstra2
