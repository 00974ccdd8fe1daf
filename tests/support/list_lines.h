// A list's lines as the tests read them back, and whether one list is
// another with lines left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velstra2::test {

// The lines of a list's bytes, each without its CR LF.
inline std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Whether `some` is `all` with lines left out, the rest in the same order.
inline bool leftOutOf(const std::vector<std::string>& some, const std::vector<std::string>& all) {
    std::size_t j = 0;
    for (const std::string& line : all)
        if (j < some.size() && some[j] == line) ++j;
    return j == some.size();
}

}  // namespace velstra2::test
