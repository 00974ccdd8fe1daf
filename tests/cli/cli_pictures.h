// Reading the batch tool's pictures back in the tests: where a list's
// objects land in them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace velstra2::test {

// The picture pixels (column, row from the top) that hold a list's objects,
// read from the list's lines.
inline std::set<std::pair<int, int>> pixelsOf(const std::string& list, double landmass, int size) {
    std::set<std::pair<int, int>> at;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        float x, y, d;
        const auto q = line.rfind("\";");
        EXPECT_EQ(std::sscanf(line.c_str() + q + 2, "%f;%f;0;%f;", &x, &y, &d), 3) << line;
        const int c = std::min(size - 1, static_cast<int>(x * size / landmass));
        const int k = std::min(size - 1, static_cast<int>(y * size / landmass));
        at.emplace(c, size - 1 - k);
    }
    return at;
}

}  // namespace velstra2::test
