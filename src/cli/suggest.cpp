/*
 * Finds the known name nearest to a mistyped word by edit distance and words it as a suggestion.
 * Only the typed word is folded to lower case, so a name holding capitals counts each of them as
 * an edit.
 */
#include "suggest.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace velstra2::cli {

namespace {

// How many single-letter edits (insert, delete, replace, swap two
// neighbours) turn a into b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Swapped neighbours cost one edit here, not two replacements: "sede" is 1 from
            // "seed".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string didYouMean(const std::string& typed, const std::vector<std::string>& names) {
    const std::string lower = lowerCase(typed);
    const std::string* best = nullptr;
    std::size_t bestDistance = 0;
    for (const std::string& name : names) {
        const std::size_t d = editDistance(lower, name);
        // Strictly less, so the earliest of equally near names wins.
        if (best == nullptr || d < bestDistance) {
            best = &name;
            bestDistance = d;
        }
    }
    // Close: a third of the name's letters at most, or typed as its start.
    const bool close = best != nullptr && (bestDistance * 3 <= best->size() ||
                                           (lower.size() >= 3 && best->rfind(lower, 0) == 0));
    // A seven-letter name allows two edits (2 * 3 <= 7), a two-letter name none.
    return close ? " (did you mean " + *best + "?)" : "";
}

}  // namespace velstra2::cli
