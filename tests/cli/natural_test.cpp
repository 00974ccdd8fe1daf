// Recipes of forests that thin out naturally, run as a user runs them: a
// layer whose density wanders writes its lines without it with lines left
// out, says how many the variation left out, and info says as much; each
// layer without a seed of its own takes its place in the recipe.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli/recipe.h"
#include "cli_masks.h"
#include "list_lines.h"
#include "run_tool.h"
#include "temp_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

class Natural : public TempFolderTest {
protected:
    Natural() : TempFolderTest("velstra2-natural") { writeBytes(dir / "forest.bmp", bmp24(pattern(64, 64), 64, 64)); }

    void write(const std::string& name, const std::string& text) {
        writeBytes(dir / name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    ToolRun inDir(const std::vector<std::string>& args) { return runTool(args, {.workingDir = dir.string()}); }

    // A recipe of one layer of pines, with `rules` added to the layer.
    std::string recipe(const std::string& scatter, const std::string& rules) const {
        return "landmass = 512\noutput = \"lists\"\nscatter = \"" + scatter + "\"\nseed = 3\n[[layer]]\ntype = \"pine\"\n"
               "mask = \"forest.bmp\"\ndensity = 30\n" + rules;
    }
};

}  // namespace

TEST_F(Natural, AWanderingDensityLeavesLinesOutAndSaysHowMany) {
    for (const std::string scatter : {"classic", "even"}) {
        SCOPED_TRACE(scatter);
        write("all.toml", recipe(scatter, ""));
        ASSERT_EQ(inDir({"run", "all.toml"}).exitCode, 0);
        const std::vector<std::string> all = linesOf(readBytes(dir / "lists" / "pine.txt"));
        write("some.toml", recipe(scatter, "variation = { size = 100, amount = 1 }\n"));
        const ToolRun run = inDir({"run", "some.toml"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> some = linesOf(readBytes(dir / "lists" / "pine.txt"));
        EXPECT_TRUE(leftOutOf(some, all));
        EXPECT_GT(some.size(), all.size() / 3);
        EXPECT_LT(some.size(), all.size() * 2 / 3);
        const std::string left = std::to_string(all.size() - some.size());
        EXPECT_EQ(run.out, "Saved " + std::to_string(some.size()) + " object(s) \"pine\" successfully; the mask asked for " +
                               std::to_string(all.size()) + ", the variation left out " + left + ".\n");
        const ToolRun info = inDir({"info", "some.toml"});
        EXPECT_NE(info.out.find("\"pine\": Objects: " + std::to_string(all.size()) + "; the variation leaves out " + left +
                                "; " + std::to_string(some.size()) + " placed"),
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
