// The objects of spaced lists as their lines print them, and the rule
// between two of them.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velstra2::test {

struct SpacedPoint {
    double x = 0, y = 0;
    std::optional<double> spacing;  // unset: its list is not spaced
};

// Adds the objects of a list's bytes, each with the list's spacing; the
// number of lines.
inline std::size_t addPoints(std::vector<SpacedPoint>& points, const std::string& bytes,
                             std::optional<double> spacing) {
    std::istringstream in(bytes);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        double x = 0, y = 0;
        const auto fields = line.rfind("\";");
        EXPECT_TRUE(fields != std::string::npos && std::sscanf(line.c_str() + fields + 2, "%lf;%lf;", &x, &y) == 2)
            << line;
        points.push_back({x, y, spacing});
    }
    return lines;
}

// Every two spaced objects at least half their two spacings apart; a pair
// with an unspaced one keeps no distance. Fails at the first pair too near.
inline void expectHalfTheirSpacingsApart(const std::vector<SpacedPoint>& points) {
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const SpacedPoint& a = points[i];
            const SpacedPoint& b = points[j];
            if (!a.spacing || !b.spacing) continue;
            const double need = (*a.spacing + *b.spacing) / 2;
            if (std::hypot(a.x - b.x, a.y - b.y) < need) {
                ADD_FAILURE() << a.x << "," << a.y << " (spacing " << *a.spacing << ") and " << b.x << "," << b.y
                              << " (spacing " << *b.spacing << ") are closer than " << need;
                return;
            }
        }
}

}  // namespace velstra2::test
