// Writing a picture as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velstra2::cli {

// Writes size x size pixels of 8-bit R, G, B (rows from the top) to path as
// a PNG. Returns "" on success, otherwise a message naming the file and the
// system's reason; a file that could not be written in full is removed.
std::string writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int size);

}  // namespace velstra2::cli
