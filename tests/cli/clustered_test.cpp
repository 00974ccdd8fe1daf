// Recipes of trees in clumps, run as a user runs them: a clumped layer
// writes its lines in the even scatter, says what the mask asked for and
// what the clumps placed, and info says as much; with a spacing, the
// spacing thins the clumps and says what it left out; with another rule,
// the rule leaves lines of the clumps out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli_masks.h"
#include "list_lines.h"
#include "run_tool.h"
#include "tool_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

class Clumps : public ToolFolderTest {
protected:
    Clumps() : ToolFolderTest("velstra2-clumps") { writeBytes(dir / "forest.bmp", bmp24(pattern(64, 64), 64, 64)); }


    // A recipe of one layer of pines with `top` among the recipe's keys and
    // `rules` added to the layer.
    static std::string recipe(const std::string& top, const std::string& rules) {
        return "landmass = 512\noutput = \"lists\"\nseed = 3\n" + top + "[[layer]]\ntype = \"pine\"\n"
               "mask = \"forest.bmp\"\ndensity = 30\n" + rules;
    }
    std::vector<std::string> lines() const { return linesOf(readBytes(dir / "lists" / "pine.txt")); }
};

std::string number(std::size_t n) { return std::to_string(n); }

}  // namespace

TEST_F(Clumps, AClumpedLayerSaysWhatTheMaskAskedAndTheClumpsPlaced) {
    write("even.toml", recipe("scatter = \"even\"\n", ""));
    ASSERT_EQ(inDir({"run", "even.toml"}).exitCode, 0);
    const std::size_t asked = lines().size();
    write("clumps.toml", recipe("", "cluster = { objects = 6, spread = 3 }\n"));
    const ToolRun run = inDir({"run", "clumps.toml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> clumped = lines();
    EXPECT_NEAR(static_cast<double>(clumped.size()), static_cast<double>(asked), 4 * std::sqrt(asked * 7.0));
    EXPECT_EQ(run.out, "Saved " + number(clumped.size()) + " object(s) \"pine\" successfully; the mask asked for " +
                           number(asked) + ", the clumps placed " + number(clumped.size()) + ".\n");
    const ToolRun info = inDir({"info", "clumps.toml"});
    EXPECT_NE(info.out.find("\"pine\": Objects: " + number(asked) + "; in clumps of 6 objects spread 3 m; the clumps "
                            "place " + number(clumped.size()) + "\n"),
              std::string::npos)
        << info.out;
    // The scatter left out is the even one.
    write("even-clumps.toml", recipe("scatter = \"even\"\n", "cluster = { objects = 6, spread = 3 }\n"));
    ASSERT_EQ(inDir({"run", "even-clumps.toml"}).exitCode, 0);
    EXPECT_EQ(lines(), clumped);
}

TEST_F(Clumps, ASpacingThinsTheClumps) {
    write("clumps.toml", recipe("", "cluster = { objects = 6, spread = 3 }\n"));
    ASSERT_EQ(inDir({"run", "clumps.toml"}).exitCode, 0);
    const std::size_t clumps = lines().size();
    write("spaced.toml", recipe("", "cluster = { objects = 6, spread = 3 }\nspacing = 1.5\n"));
    const ToolRun run = inDir({"run", "spaced.toml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> spaced = lines();
    EXPECT_LT(spaced.size(), clumps);
    // No two lines closer than the spacing.
    std::vector<std::pair<double, double>> at;
    for (const std::string& line : spaced) {
        const std::size_t a = line.find(';'), b = line.find(';', a + 1), c = line.find(';', b + 1);
        at.emplace_back(std::strtod(line.c_str() + a + 1, nullptr), std::strtod(line.c_str() + b + 1, nullptr));
        ASSERT_NE(c, std::string::npos);
    }
    std::sort(at.begin(), at.end());
    for (std::size_t i = 0; i < at.size(); ++i)
        for (std::size_t j = i + 1; j < at.size() && at[j].first - at[i].first < 1.5; ++j)
            ASSERT_GE(std::hypot(at[i].first - at[j].first, at[i].second - at[j].second), 1.5)
                << at[i].first << ", " << at[i].second << " and " << at[j].first << ", " << at[j].second;
    // What the mask asked, what the clumps placed, what the spacing left.
    write("even.toml", recipe("scatter = \"even\"\n", ""));
    ASSERT_EQ(inDir({"run", "even.toml"}).exitCode, 0);
    const std::size_t asked = lines().size();
    const std::string said = run.out;
    const std::string head = "Saved " + number(spaced.size()) + " object(s) \"pine\" successfully; the mask asked for " +
                             number(asked) + ", the clumps placed ";
    ASSERT_EQ(said.substr(0, head.size()), head) << said;
    const std::size_t placed = std::stoul(said.substr(head.size()));
    EXPECT_EQ(said, head + number(placed) + ", the spacing left out " + number(placed - spaced.size()) + ".\n");
    const ToolRun info = inDir({"info", "spaced.toml"});
    EXPECT_NE(info.out.find("\"pine\": Objects: " + number(asked) + "; in clumps of 6 objects spread 3 m; the clumps place " +
                            number(placed) + "; Spacing 1.5 m leaves out: " + number(placed - spaced.size()) + " of " +
                            number(placed) + " (" + number(spaced.size()) + " placed)"),
              std::string::npos)
        << info.out;
}

TEST_F(Clumps, ARuleLeavesLinesOfTheClumpsOut) {
    write("clumps.toml", recipe("", "cluster = { objects = 6, spread = 3 }\n"));
    ASSERT_EQ(inDir({"run", "clumps.toml"}).exitCode, 0);
    const std::vector<std::string> all = lines();
    write("thinned.toml", recipe("", "cluster = { objects = 6, spread = 3 }\nvariation = { size = 100, amount = 1 }\n"));
    const ToolRun run = inDir({"run", "thinned.toml"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> some = lines();
    EXPECT_TRUE(leftOutOf(some, all));
    EXPECT_LT(some.size(), all.size());
    EXPECT_NE(run.out.find(", the clumps placed " + number(all.size()) + ", the variation left out " +
                           number(all.size() - some.size()) + ".\n"),
              std::string::npos)
        << run.out;
}
