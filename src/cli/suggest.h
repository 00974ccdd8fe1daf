// Suggestions for misspelt names: commands, options, recipe keys.
#pragma once

#include <string>
#include <vector>

namespace velstra2::cli {

// The text in ASCII lower case.
std::string lowerCase(std::string s);

// " (did you mean X?)" for the closest of the names when one is close to
// what was typed (letter case aside), or "".
std::string didYouMean(const std::string& typed, const std::vector<std::string>& names);

}  // namespace velstra2::cli
