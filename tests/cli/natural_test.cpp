// Recipes of forests that thin out naturally, run as a user runs them: a
// layer whose edges thin out or whose density wanders writes its lines
// without them with lines left out, says how many the edges and the
// variation left out, and info says as much; each layer without a seed of
// its own takes its place in the recipe.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli/recipe.h"
#include "cli_masks.h"
#include "list_lines.h"
#include "run_tool.h"
#include "tool_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

class Natural : public ToolFolderTest {
protected:
    Natural() : ToolFolderTest("velstra2-natural") { writeBytes(dir / "forest.bmp", bmp24(pattern(64, 64), 64, 64)); }


    // A recipe of one layer of pines, with `rules` added to the layer.
    std::string recipe(const std::string& scatter, const std::string& rules) const {
        return "landmass = 512\noutput = \"lists\"\nscatter = \"" + scatter + "\"\nseed = 3\n[[layer]]\ntype = \"pine\"\n"
               "mask = \"forest.bmp\"\ndensity = 30\n" + rules;
    }
};

}  // namespace

TEST_F(Natural, ThinningLeavesLinesOutAndSaysHowMany) {
    struct Case {
        std::string scatter, rules;
    };
    const std::vector<Case> cases = {
        {"classic", "variation = { size = 100, amount = 1 }\n"},
        {"even", "edge = 40\n"},
        {"classic", "edge = 40\nedge-border = true\nvariation = { size = 60, amount = 0.5, seed = 9 }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scatter + ": " + c.rules);
        write("all.toml", recipe(c.scatter, ""));
        ASSERT_EQ(inDir({"run", "all.toml"}).exitCode, 0);
        const std::vector<std::string> all = linesOf(readBytes(dir / "lists" / "pine.txt"));
        write("some.toml", recipe(c.scatter, c.rules));
        const ToolRun run = inDir({"run", "some.toml"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> some = linesOf(readBytes(dir / "lists" / "pine.txt"));
        EXPECT_TRUE(leftOutOf(some, all));
        EXPECT_GT(some.size(), all.size() / 4);
        EXPECT_LT(some.size(), all.size());
        // "...; the mask asked for N, the edges left out E, the variation
        // left out V.": the parts add up to what was left out.
        const std::string saved = "Saved " + std::to_string(some.size()) + " object(s) \"pine\" successfully; the mask asked for " +
                                  std::to_string(all.size()) + ", ";
        ASSERT_EQ(run.out.substr(0, saved.size()), saved) << run.out;
        long long edges = 0, variation = 0;
        const std::string rest = run.out.substr(saved.size());
        const bool hasEdges = c.rules.find("edge") != std::string::npos, wanders = c.rules.find("variation") != std::string::npos;
        if (hasEdges && wanders) {
            ASSERT_EQ(std::sscanf(rest.c_str(), "the edges left out %lld, the variation left out %lld.", &edges, &variation), 2);
        } else if (hasEdges) {
            ASSERT_EQ(std::sscanf(rest.c_str(), "the edges left out %lld.", &edges), 1);
        } else {
            ASSERT_EQ(std::sscanf(rest.c_str(), "the variation left out %lld.", &variation), 1);
        }
        EXPECT_EQ(edges + variation, static_cast<long long>(all.size() - some.size()));
        EXPECT_EQ(edges > 0, hasEdges);
        EXPECT_EQ(variation > 0, wanders);
        // info says the same of what it would write.
        std::string parts;
        if (hasEdges) parts = "the edges leave out " + std::to_string(edges);
        if (wanders) parts += (parts.empty() ? "" : ", ") + std::string("the variation leaves out ") + std::to_string(variation);
        const ToolRun info = inDir({"info", "some.toml"});
        EXPECT_NE(info.out.find("\"pine\": Objects: " + std::to_string(all.size()) + "; " + parts + "; " +
                                std::to_string(some.size()) + " placed"),
                  std::string::npos)
            << info.out;
    }
}

TEST_F(Natural, LayersWithoutASeedOfTheirOwnTakeTheirPlaceInTheRecipe) {
    write("r.toml", "landmass = 512\noutput = \"lists\"\nmask = \"forest.bmp\"\n"
                    "[[layer]]\ntype = \"a\"\ndensity = 1\nvariation = { size = 80, amount = 1 }\n"
                    "[[layer]]\ntype = \"b\"\ndensity = 1\nvariation = { size = 80, amount = 1 }\n"
                    "[[layer]]\ntype = \"c\"\ndensity = 1\nvariation = { size = 80, amount = 1, seed = 1 }\n");
    const cli::Recipe r = cli::readRecipe((dir / "r.toml").string());
    ASSERT_EQ(r.layers.size(), 3u);
    EXPECT_EQ(r.layers[0].rules.wander.seed, 0u);
    EXPECT_EQ(r.layers[1].rules.wander.seed, 1u);
    EXPECT_EQ(r.layers[2].rules.wander.seed, 1u);
}
