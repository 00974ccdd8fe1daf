// Spacings of each type's own (--spacing NAME=R) beside the one for all
// (--spacing R): how the command line gives them to the lists, and the
// bytes they write.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "cli_masks.h"
#include "cli/options.h"
#include "run_tool.h"
#include "sha256.h"
#include "spaced_points.h"
#include "temp_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Which list gets which spacing: its own, the bare one, or none (unspaced);
// any spacing makes the run spaced and the scatter even.
TEST(CliOptions, EachTypeGetsItsOwnSpacingOrTheBareOneOrNone) {
    using Spacings = std::vector<std::optional<double>>;
    const std::vector<std::string> multi = {"multi", "m.bmp", "--landmass", "100", "--dir", "d",
                                            "--red", "pine:6", "--green", "a=b:2", "--red", "bush:4"};
    struct Case {
        std::vector<std::string> args;
        Spacings spacings;  // pine, bush, a=b (red's types first)
    };
    const std::vector<Case> cases = {
        {{}, {std::nullopt, std::nullopt, std::nullopt}},
        {{"--spacing", "2"}, {2.0, 2.0, 2.0}},
        {{"--spacing", "pine=8", "--spacing", "2"}, {8.0, 2.0, 2.0}},
        {{"--spacing", "2", "--spacing", "pine=8"}, {8.0, 2.0, 2.0}},  // the order does not matter
        {{"--spacing", "pine=8", "--spacing", "bush=0.5"}, {8.0, 0.5, std::nullopt}},
        {{"--spacing=bush=0"}, {std::nullopt, 0.0, std::nullopt}},
        {{"--spacing", "bush=-0"}, {std::nullopt, 0.0, std::nullopt}},
        {{"--spacing", "a=b=3", "--spacing", "1e-1"}, {0.1, 0.1, 3.0}},  // split at the last '='
        {{"--spacing", "pine=141.42"}, {141.42, std::nullopt, std::nullopt}},  // the diagonal, 141.421...
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const cli::Options o = cli::parseOptions(joined(multi, c.args));
        ASSERT_EQ(o.lists.size(), 3u);
        EXPECT_EQ(o.lists[0].type, "pine");
        EXPECT_EQ(o.lists[1].type, "bush");
        EXPECT_EQ(o.lists[2].type, "a=b");
        const Spacings got = {o.lists[0].rules.spacing, o.lists[1].rules.spacing, o.lists[2].rules.spacing};
        EXPECT_EQ(got, c.spacings);
        EXPECT_EQ(o.spaced, !c.args.empty());
        EXPECT_EQ(o.scatter, c.args.empty() ? Scatter::Classic : Scatter::Even);
        if (!got[1] || *got[1] != 0.0) continue;
        EXPECT_FALSE(std::signbit(*got[1]));  // -0 is 0
    }

    // list names its one type by --type; info its types by the channel
    // options; the forms with no type names take the bare spacing.
    cli::Options o = cli::parseOptions({"list", "m.bmp", "--landmass", "100", "--type", "oak", "--density", "3",
                                        "--output", "o.txt", "--spacing", "oak=1.5"});
    ASSERT_EQ(o.lists.size(), 1u);
    EXPECT_EQ(o.lists[0].type, "oak");
    EXPECT_EQ(o.lists[0].density, 3);
    EXPECT_EQ(o.lists[0].rules.spacing, 1.5);
    o = cli::parseOptions({"info", "m.bmp", "--landmass", "100", "--blue", "reed:5", "--red", "oak:2", "--spacing",
                           "oak=1.5"});
    EXPECT_TRUE(o.byType);
    ASSERT_EQ(o.lists.size(), 2u);
    EXPECT_EQ(o.lists[0].type, "oak");
    EXPECT_EQ(o.lists[1].channel, Channel::Blue);
    EXPECT_EQ(o.lists[1].rules.spacing, std::nullopt);
    o = cli::parseOptions({"info", "m.bmp", "--landmass", "100", "--channel", "green", "--density", "4", "--spacing", "3"});
    EXPECT_FALSE(o.byType);
    ASSERT_EQ(o.lists.size(), 1u);
    EXPECT_EQ(o.lists[0].channel, Channel::Green);
    EXPECT_EQ(o.lists[0].rules.spacing, 3.0);
    o = cli::parseOptions({"picture", "m.bmp", "--landmass", "100", "--density", "4", "--output", "p.png",
                           "--spacing", "3"});
    ASSERT_EQ(o.lists.size(), 1u);
    EXPECT_EQ(o.lists[0].rules.spacing, 3.0);
}

class TypeSpacing : public TempFolderTest {
protected:
    TypeSpacing() : TempFolderTest("velstra2-cli-spacing") {
        mask = (dir / "mask.bmp").string();
        writeBytes(mask, bmp24(pattern(kSide, kSide), kSide, kSide));
    }

    // Runs the tool, expecting success, and gives what it printed.
    std::string run(const std::vector<std::string>& args) {
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }

    static constexpr int kSide = 48;
    std::string mask;
};

// Every type named with the same spacing is the bare spacing, byte for byte:
// the lists, the result lines, the picture and info's figures.
TEST_F(TypeSpacing, OneSpacingNamedForEveryTypeIsTheBareSpacing) {
    const std::vector<std::string> types = {"--red", "pine:60", "--red", "birch:40", "--blue", "reed:20"};
    const std::vector<std::string> named = {"--spacing", "pine=2", "--spacing", "birch=2", "--spacing=reed=2"};
    const std::vector<std::string> bare = {"--spacing", "2"};
    const std::vector<std::string> common = {"--landmass", "192", "--seed", "11"};
    for (const char* side : {"named", "bare"}) fs::create_directories(dir / side);

    const std::string bareOut = run(joined(joined(joined({"multi", mask, "--dir", (dir / "bare").string(), "--picture",
                                                          (dir / "bare" / "p.png").string()}, types), common), bare));
    const std::string namedOut = run(joined(joined(joined({"multi", mask, "--dir", (dir / "named").string(), "--picture",
                                                           (dir / "named" / "p.png").string()}, types), common), named));
    // The same lines but for the folder they name.
    std::string renamed = bareOut;
    const std::string from = (dir / "bare").string(), to = (dir / "named").string();
    for (std::size_t at; (at = renamed.find(from)) != std::string::npos;) renamed.replace(at, from.size(), to);
    EXPECT_EQ(namedOut, renamed);
    for (const char* file : {"pine.txt", "birch.txt", "reed.txt", "p.png"}) {
        const std::string b = readBytes(dir / "bare" / file);
        EXPECT_FALSE(b.empty()) << file;
        EXPECT_TRUE(readBytes(dir / "named" / file) == b) << file;
    }
    // The left-out figures show the spacing was at work.
    EXPECT_NE(bareOut.find("the spacing left out "), std::string::npos) << bareOut;
    EXPECT_EQ(bareOut.find("the spacing left out 0."), std::string::npos) << bareOut;

    // list: its type named is the bare spacing.
    const std::vector<std::string> list = {"list", mask, "--landmass", "192", "--type", "oak", "--density", "30",
                                           "--seed", "2"};
    const std::string listBare = run(joined(list, {"--output", (dir / "bare.txt").string(), "--spacing", "1.5"}));
    const std::string listNamed = run(joined(list, {"--output", (dir / "named.txt").string(), "--spacing", "oak=1.5"}));
    EXPECT_EQ(listNamed, listBare);
    EXPECT_TRUE(readBytes(dir / "named.txt") == readBytes(dir / "bare.txt"));

    // info reports, for each type, what multi's result lines say.
    const std::string info = run(joined(joined({"info", mask}, types), joined(common, named)));
    EXPECT_EQ(info, run(joined(joined({"info", mask}, types), joined(common, bare))));
    std::string expected = "Square Size: 4.000000 m\n";
    std::istringstream lines(bareOut);
    for (std::string line; std::getline(lines, line);) {
        long long saved = 0, asked = 0, left = 0;
        char type[16] = {};
        if (std::sscanf(line.c_str(), "Saved %lld object(s) \"%15[a-z]\" successfully; the mask asked for %lld, the "
                                      "spacing left out %lld.",
                        &saved, type, &asked, &left) != 4)
            continue;
        expected += std::string("\"") + type + "\": Objects: " + std::to_string(asked) + "; Spacing 2 m leaves out: " +
                    std::to_string(left) + " of " + std::to_string(asked) + " (" + std::to_string(saved) + " placed)\n";
    }
    EXPECT_EQ(info, expected);
}

// Without a spacing, info by type gives each type's count, as info of its
// channel and density does.
TEST_F(TypeSpacing, InfoByTypeWithoutSpacingCountsEachType) {
    const std::string out = run({"info", mask, "--landmass", "192", "--blue", "reed:7", "--red", "pine:60", "--green",
                                 "grass:100", "--red", "a:b:1"});
    std::string expected = "Square Size: 4.000000 m\n";
    for (const auto& [type, channel, density] : {std::tuple{"pine", "red", "60"}, {"a:b", "red", "1"},
                                                {"grass", "green", "100"}, {"reed", "blue", "7"}}) {
        const std::string one = run({"info", mask, "--landmass", "192", "--channel", channel, "--density", density});
        expected += std::string("\"") + type + "\": " + one.substr(one.find("Objects: "));
    }
    EXPECT_EQ(out, expected);
}

// A layered multi: pines 8 m apart, bushes 2 m, a pine and a bush 5 m,
// across the files as their lines print the positions; grass named by no
// spacing is not spaced and says so, and with its own 0 it keeps half the
// others' spacings. info reports what multi writes.
TEST_F(TypeSpacing, LayersKeepHalfTheirTwoSpacingsAcrossTheLists) {
    const std::vector<std::string> types = {"--red", "pine:20", "--red", "bush:60", "--green", "grass:30"};
    for (const char* grassSpacing : {"", "grass=0"}) {
        const std::string grass = grassSpacing;
        SCOPED_TRACE(grass.empty() ? "grass unspaced" : grass);
        std::vector<std::string> spacings = {"--spacing", "pine=8", "--spacing", "bush=2"};
        if (!grass.empty()) spacings.insert(spacings.end(), {"--spacing", grass});
        const std::vector<std::string> common = joined(joined({"--landmass", "192", "--seed", "4"}, types), spacings);
        const ToolRun r = runTool(joined({"multi", mask, "--dir", dir.string()}, common));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Unspaced grass keeps no distance: no pair of it is checked.
        std::vector<SpacedPoint> points;
        std::map<std::string, std::size_t> lines;
        for (const auto& [type, spacing] : {std::pair{"pine", 8.0}, {"bush", 2.0}, {"grass", 0.0}}) {
            const bool unspaced = type == std::string("grass") && grass.empty();
            lines[type] = addPoints(points, readBytes(dir / (std::string(type) + ".txt")),
                                    unspaced ? std::nullopt : std::optional<double>(spacing));
            EXPECT_GT(lines[type], 0u) << type;
        }
        expectHalfTheirSpacingsApart(points);
        // The result lines: what each type asked for and what its spacing
        // left out, unspaced grass all it asked for; info says the same.
        std::istringstream said(r.out);
        std::string expectedInfo = "Square Size: 4.000000 m\n";
        for (const auto& [type, spacing] : {std::pair{"pine", "8"}, {"bush", "2"}, {"grass", "0"}}) {
            std::string line;
            ASSERT_TRUE(std::getline(said, line));
            const std::string saved = std::to_string(lines[type]);
            if (type == std::string("grass") && grass.empty()) {
                EXPECT_EQ(line, "Saved " + saved + " object(s) \"grass\" successfully; the mask asked for " + saved +
                                    ", not spaced.");
                expectedInfo += "\"grass\": Objects: " + saved + "; not spaced\n";
                continue;
            }
            long long asked = 0, left = 0;
            ASSERT_EQ(std::sscanf(line.c_str(),
                                  ("Saved " + saved + " object(s) \"" + type +
                                   "\" successfully; the mask asked for %lld, the spacing left out %lld.").c_str(),
                                  &asked, &left),
                      2)
                << line;
            EXPECT_EQ(asked - left, static_cast<long long>(lines[type]));
            expectedInfo += std::string("\"") + type + "\": Objects: " + std::to_string(asked) + "; Spacing " + spacing +
                            " m leaves out: " + std::to_string(left) + " of " + std::to_string(asked) + " (" + saved +
                            " placed)\n";
        }
        const ToolRun info = runTool(joined({"info", mask}, common));
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(info.out, expectedInfo);
    }
}

// Runs where every candidate is kept where it was drawn, in one band of each
// layer, write the bytes the first release of the spaced scatter wrote (its
// lists' SHA-256, made with that build): how bands, strips and tries again
// are cut may change the objects of other runs, not what these runs hold
// nor the order the lines come in.
TEST_F(TypeSpacing, ListsOfCandidatesKeptWhereTheyAreDrawnKeepTheirBytes) {
    const std::string example = VELSTRA2_EXAMPLE_MASK;
    const auto digest = [](const std::string& bytes) {
        return sha256Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    run({"list", example, "--landmass", "2048", "--type", "t", "--density", "1", "--spacing", "0.01", "--output",
         (dir / "one.txt").string()});
    EXPECT_EQ(digest(readBytes(dir / "one.txt")), "c6f34282266fc3b67911e52a0b630382a3838dd08eb73a74e453809347fe8edb");
    fs::create_directories(dir / "layers");
    run({"multi", example, "--landmass", "2048", "--red", "pine:1", "--green", "grass:1", "--spacing", "pine=0.4",
         "--spacing", "grass=0.05", "--seed", "3", "--dir", (dir / "layers").string()});
    EXPECT_EQ(digest(readBytes(dir / "layers" / "pine.txt")),
              "13488d44139967f95b0f5964b46ae5caeeb4b818527605b67dd5068503c0f3fb");
    EXPECT_EQ(digest(readBytes(dir / "layers" / "grass.txt")),
              "4bdc1dede8b16c47b34c0c5a6f5cfce13b783e60d20d00270320ca25090afba6");
}
