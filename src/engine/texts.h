// The result texts both programs show, so the window and the batch tool
// always say the same words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velstra2 {

// "Square Size: " and the square size as printf "%f" writes it (six
// decimals; "inf" with no mask) and " m". "." is the decimal point whatever
// the process locale is.
std::string squareSizeText(float square);

// "Objects: " and the total in decimal, all 64 bits of it.
std::string objectsText(std::int64_t total);

// The message for a list that was written in full.
std::string savedText(std::int64_t written, std::string_view type);

// The message for a picture of a list's objects that was written.
std::string pictureSavedText(std::string_view path, std::int64_t objects);

}  // namespace velstra2
