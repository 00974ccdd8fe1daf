// Recipes: a terrain's layers in one TOML file, run as multi runs its
// lists; every check before anything is written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mask/raster.h"
#include "engine/place/generator.h"
#include "engine/write/list_job.h"

#include "bmp_writer.h"
#include "cli/recipe.h"
#include "cli_masks.h"
#include "run_tool.h"
#include "spaced_points.h"
#include "tool_folder_test.h"

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
const std::string kSeparator = "\\";
#else
// Goes into the one expected refusal that prints a joined path, "." and "pine.txt", which the tool
// writes with the platform's own separator.
const std::string kSeparator = "/";
#endif

// Gives each test two masks of different widths, forest at 32 pixels and fields at 16, so that a
// layer read from the wrong mask gets other squares. Each is both a BMP in the test's folder, for
// the tool to read, and bytes in memory, for the engine calls the tool's lists are compared with.
class Recipes : public ToolFolderTest {
protected:
    Recipes() : ToolFolderTest("velstra2-recipe") {
        forest = mask("forest.bmp", pattern(32, 32), 32);
        fields = mask("fields.bmp", pattern(16, 16), 16);
    }

    // The pixels of a square mask, three bytes each. view() only points into rgb, so the Mask has
    // to outlive the view and rgb must not be resized while one is in use.
    struct Mask {
        std::vector<std::uint8_t> rgb;
        int side = 0;
        MaskView view() const { return MaskView{rgb.data(), side, side}; }
    };

    // Writes the BMP first and moves the pixels into the result after that: the other way round,
    // bmp24 would be given an emptied vector. rgb must hold 3 * side * side bytes.
    Mask mask(const std::string& name, std::vector<std::uint8_t> rgb, int side) {
        writeBytes(dir / name, bmp24(rgb, side, side));
        return Mask{std::move(rgb), side};
    }




    // Filled in the constructor's body, once the base class has set up the folder their files go
    // to.
    Mask forest, fields;
};

// The lines of a list: one string each.
std::vector<std::string> linesOf(const std::string& bytes) {
    // getline drops the line break, and a break at the very end adds no empty line: "a\nb\n" gives
    // two strings and empty text gives none. The tests lean on this to count a list's objects and
    // a refusal's problems by size().
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Replaces each occurrence, going on behind the text just put in, so a `to` that holds `from` is
// not replaced again. `from` must not be empty: it would be found at every place and the loop
// would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Each problem is refused with the recipe's name, the line and column of
// what is wrong and why, exit 2, and nothing written: no list, no folder.
TEST_F(Recipes, RefusalsNameTheLineAndColumnAndLeaveNoFileBehind) {
    // A BMP named as the list of type "pine" would be; a text file as a mask.
    writeBytes(dir / "pine.txt", bmp24(pattern(8, 8), 8, 8));
    // Named as a mask by a case below, to show that a file which exists but is no picture is
    // refused at the place of the mask key, as a missing one is.
    write("notes.txt", "not a picture\n");
    const std::string bmp = readBytes(dir / "forest.bmp");
    // A picture's name must end in .png, so only a mask with such a name can be the file a picture
    // would overwrite. The case that uses it expects no complaint about the BMP content, only
    // about the overwriting.
    writeBytes(dir / "forest.png", std::vector<std::uint8_t>(bmp.begin(), bmp.end()));  // a BMP named .png
    const std::string layer = "[[layer]]\ntype = \"pine\"\nmask = \"forest.bmp\"\ndensity = 4\n";
    // A recipe and all it should be refused for, in the order the tool prints the problems. The
    // list has to be complete, as a problem more or less fails the case.
    struct Case {
        std::string recipe;
        std::vector<std::string> problems;  // a problem ending in "..." is matched as its start
    };
    // Most places point at the value, not the key: in "seed = 4294967296" the value starts at
    // column 8. Unknown keys are placed at the key, a missing layer key at its [[layer]] header,
    // and a missing recipe key at 1:1. The numbers in the messages follow from the recipe: a
    // landmass of 256 has a diagonal of 256 * sqrt(2) = 362.04 m, so 362.1 is refused, and 16 m
    // over the 32 pixels of forest.bmp gives squares of 0.5 m.
    const std::vector<Case> cases = {
        // Keys: unknown ones get the nearest known key.
        {"landmass = 256\noutput = \"lists\"\nsede = 4\n" + layer, {"r.toml:3:1: unknown key \"sede\" (did you mean seed?)"}},
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\nmask = \"forest.bmp\"\ndensity = 4\nchanel = \"red\"\n",
         {"r.toml:7:1: unknown key \"chanel\" in a layer (did you mean channel?)"}},
        {"landmass = 256\noutput = \"lists\"\n[layers]\n",
         {"r.toml:1:1: the recipe has no [[layer]]: each layer is a table of its own, [[layer]] and its type, mask, "
          "channel, density and spacing",
          "r.toml:3:2: unknown key \"layers\" (did you mean layer?)"}},
        {"landmass = 256\noutput = \"lists\"\n[layer]\ntype = \"pine\"\n",
         {"r.toml:3:1: layer takes tables, each written [[layer]] (two brackets), not a table"}},
        {"output = \"lists\"\n" + layer, {"r.toml:1:1: the recipe has no landmass (a whole number from 2 to 500000)"}},
        {"landmass = 256\n" + layer, {"r.toml:1:1: the recipe has no output"}},
        // Values of the wrong kind or out of range.
        {"landmass = \"256\"\noutput = \"lists\"\n" + layer,
         {"r.toml:1:12: landmass takes a whole number from 2 to 500000, not the text \"256\""}},
        {"landmass = 256.0\noutput = \"lists\"\n" + layer, {"r.toml:1:12: landmass takes a whole number from 2 to 500000, not 256.0"}},
        {"landmass = 256\noutput = \"lists\"\nseed = 4294967296\n" + layer,
         {"r.toml:3:8: seed takes a whole number from 0 to 4294967295, not 4294967296"}},
        {"landmass = 256\noutput = \"lists\"\nscatter = \"uniform\"\n" + layer,
         {"r.toml:3:11: scatter takes \"classic\" or \"even\", not the text \"uniform\""}},
        {"landmass = 256\noutput = [\"lists\"]\n" + layer, {"r.toml:2:10: output takes a file name in quotes, not a list"}},
        {"landmass = 256\noutput = \"lists\"\npicture = \"p.bmp\"\n" + layer,
         {"r.toml:3:11: picture takes the name of a PNG file, ending in .png, not \"p.bmp\""}},
        {"landmass = 256\noutput = \"lists\"\npicture-size = 64\n" + layer, {"r.toml:3:16: picture-size needs a picture"}},
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\nmask = \"forest.bmp\"\ndensity = 0\nchannel = \"Red\"\n",
         {"r.toml:6:11: density takes a whole number from 1 to 100, not 0",
          "r.toml:7:11: channel takes \"red\", \"green\" or \"blue\", not the text \"Red\" (did you mean red?)"}},
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\nmask = \"forest.bmp\"\n",
         {"r.toml:3:1: the layer \"pine\" has no density (a whole number from 1 to 100)"}},
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\ndensity = 2\n",
         {"r.toml:3:1: the layer \"pine\" has no mask (give the layer a mask, or the recipe one for every layer)"}},
        // Spacings: the recipe's above 0, a layer's 0 or more, both within
        // the diagonal (362.04 m); none with the classic scatter.
        {"landmass = 256\noutput = \"lists\"\nspacing = 0\n" + layer,
         {"r.toml:3:11: spacing takes a distance in metres, above 0 and at most the landmass's diagonal (362.04 m), "
          "not 0"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "spacing = 362.1\n",
         {"r.toml:7:11: spacing takes a distance in metres, 0 or more and at most the landmass's diagonal (362.04 m), "
          "not 362.1"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "spacing = nan\n",
         {"r.toml:7:11: spacing takes a distance in metres, 0 or more and at most the landmass's diagonal (362.04 m), "
          "not nan"}},
        {"landmass = 256\noutput = \"lists\"\nscatter = \"classic\"\n" + layer + "spacing = 2\n",
         {"r.toml:8:11: spacing needs the even scatter, not scatter = \"classic\" (line 3): the classic scatter's "
          "draws are tied to the window's bytes, so it cannot move an object that stands too close"}},
        // Type names: once each, plain file names on every platform.
        {"landmass = 256\noutput = \"lists\"\n" + layer + layer,
         {"r.toml:8:8: the type \"pine\" is used twice (first at line 4): each type is a list of its own, written to "
          "its own file"}},
        {"landmass = 256\nmask = \"forest.bmp\"\noutput = \"lists\"\n[[layer]]\ntype = \"Bříza\"\ndensity = 1\n"
         "[[layer]]\ntype = \"bŘÍZA\"\ndensity = 1\n",
         {"r.toml:8:8: the types \"Bříza\" (line 5) and \"bŘÍZA\" differ only in letter case: Windows takes their "
          "list files for one"}},
        {"landmass = 256\nmask = \"forest.bmp\"\noutput = \"lists\"\n"
         "[[layer]]\ntype = \"../up\"\ndensity = 1\n[[layer]]\ntype = \"a\\\\b\"\ndensity = 1\n"
         "[[layer]]\ntype = \"..\"\ndensity = 1\n[[layer]]\ntype = \"con\"\ndensity = 1\n"
         "[[layer]]\ntype = \"Lpt¹\"\ndensity = 1\n[[layer]]\ntype = \"com3.old \"\ndensity = 1\n"
         "[[layer]]\ntype = \"aux .x\"\ndensity = 1\n[[layer]]\ntype = \"a:b\"\ndensity = 1\n"
         "[[layer]]\ntype = \"tab\\t\"\ndensity = 1\n[[layer]]\ntype = \"\"\ndensity = 1\n",
         {"r.toml:5:8: the type \"../up\" cannot name its list file: it holds '/', a folder separator",
          "r.toml:8:8: the type \"a\\b\" cannot name its list file: it holds '\\', a folder separator",
          "r.toml:11:8: the type \"..\" cannot name its list file: it names a folder",
          "r.toml:14:8: the type \"con\" cannot name its list file: Windows reserves CON for a device",
          "r.toml:17:8: the type \"Lpt¹\" cannot name its list file: Windows reserves LPT¹ for a device",
          "r.toml:20:8: the type \"com3.old \" cannot name its list file: it ends in a dot or a space, which Windows "
          "drops",
          "r.toml:23:8: the type \"aux .x\" cannot name its list file: Windows reserves AUX for a device",
          "r.toml:26:8: the type \"a:b\" cannot name its list file: it holds ':', which Windows refuses",
          "r.toml:29:8: the type \"tab\\t\" cannot name its list file: it holds a control character (a line break, a "
          "tab...)",
          "r.toml:32:8: the type \"\" cannot name its list file: it is empty"}},
        // Masks that cannot be read.
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\nmask = \"missing.png\"\ndensity = 4\n",
         {"r.toml:5:8: Cannot read mask \"missing.png\": ..."}},
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\nmask = \"notes.txt\"\ndensity = 4\n",
         {"r.toml:5:8: Cannot read mask \"notes.txt\": ..."}},
        // Outputs that would overwrite a mask.
        {"landmass = 256\noutput = \"lists\"\npicture = \"forest.png\"\n[[layer]]\ntype = \"pine\"\n"
         "mask = \"forest.png\"\ndensity = 4\n",
         {"r.toml:3:11: the picture \"forest.png\" would overwrite the mask \"forest.png\" (line 6)"}},
        {"landmass = 256\noutput = \".\"\n[[layer]]\ntype = \"pine\"\nmask = \"pine.txt\"\ndensity = 4\n",
         {"r.toml:4:8: the list \"." + kSeparator + "pine.txt\" would overwrite the mask \"pine.txt\" (line 5)"}},
        // The classic scatter's squares of a metre at least, for every layer.
        {"landmass = 16\noutput = \"lists\"\n" + layer,
         {"r.toml:3:1: The square size is 0.5 m, below one metre, so no object can be placed. For a 16 m landmass use "
          "a mask at most 16 pixels wide (this one is 32)."}},
        // The ground: limits of their kinds and ranges, each needing a
        // heightmap; the heightmap's heights and grid, which need one too.
        {"landmass = 256\noutput = \"lists\"\nheightmap = \"ground.asc\"\n" + layer +
             "altitude = [200, 100]\nslope = [0, 95]\naspect = [10, 10]\nslope-fade = \"5\"\n",
         {"r.toml:8:12: altitude takes [LOW, HIGH] in metres, LOW at most HIGH, either end may be -inf or inf: 200 is "
          "above 100",
          "r.toml:9:9: slope takes [LOW, HIGH] in degrees from 0 to 90, LOW at most HIGH, not 95",
          "r.toml:10:10: aspect takes [FROM, TO] in degrees from 0 to 360, clockwise from FROM to TO, FROM not TO: "
          "both ends are 10",
          "r.toml:11:14: slope-fade takes a number of degrees from 0 to 90, not the text \"5\""}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "altitude = [0, inf]\naltitude-fade = 3\n",
         {"r.toml:7:12: altitude needs a heightmap: give the recipe one (heightmap = \"FILE\") or --heightmap FILE"}},
        {"landmass = 256\noutput = \"lists\"\nheightmap = \"ground.asc\"\n" + layer + "altitude-fade = 3\n",
         {"r.toml:8:17: altitude-fade needs altitude, the range it fades"}},
        {"landmass = 256\noutput = \"lists\"\nheights = [10, 5]\nheightmap-grid = \"dots\"\n" + layer,
         {"r.toml:3:11: heights takes [LOW, HIGH]: the heights in metres of a PNG heightmap's 0 and of its largest "
          "value, LOW below HIGH: 10.0 is not below 5.0",
          "r.toml:3:11: heights needs a heightmap",
          "r.toml:4:18: heightmap-grid takes \"points\" or \"cells\", not the text \"dots\"",
          "r.toml:4:18: heightmap-grid needs a heightmap"}},
        {"landmass = 256\noutput = \"lists\"\npicture = \"ground.png\"\nheightmap = \"ground.png\"\n"
         "heights = [0, 100]\n" + layer,
         {"r.toml:3:11: the picture \"ground.png\" would overwrite the heightmap \"ground.png\""}},
        // Edges: a distance of 0 or more within the landmass's diagonal,
        // the border with an edge only.
        {"landmass = 256\noutput = \"lists\"\n" + layer + "edge = -1\nedge-border = 1\n",
         {"r.toml:7:8: edge takes a number of metres of 0 or more, not -1",
          "r.toml:8:15: edge-border takes true or false, not 1"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "edge = 400\n",
         {"r.toml:7:8: edge takes a number of metres of 0 or more and at most the landmass's diagonal (362.04 m), not "
          "400"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "edge-border = true\n",
         {"r.toml:7:15: edge-border needs edge, the distance it thins over"}},
        // A density that wanders: a table of its fields, each within its
        // bounds, the needed ones given, no other.
        {"landmass = 256\noutput = \"lists\"\n" + layer + "variation = { size = 0, amount = 1.5, seed = -1 }\n",
         {"r.toml:7:22: variation's size takes a number of metres above 0, not 0",
          "r.toml:7:34: variation's amount takes a number from 0 to 1, not 1.5",
          "r.toml:7:46: variation's seed takes a whole number from 0 to 4294967295, not -1"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer +
             "variation = { size = 40, amount = 1, seed = 4294967296, sise = 3 }\n",
         {"r.toml:7:45: variation's seed takes a whole number from 0 to 4294967295, not 4294967296",
          "r.toml:7:57: unknown field \"sise\" in variation, which takes size, amount and seed (did you mean size?)"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "variation = { amount = 1, seed = 2.5 }\n",
         {"r.toml:7:13: variation has no size (a number of metres above 0)",
          "r.toml:7:34: variation's seed takes a whole number from 0 to 4294967295, not 2.5"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "variation = 40\n",
         {"r.toml:7:13: variation takes a table { size = ..., amount = ..., seed = ... }, not 40"}},
        // Clumps: a mean of 1 object or more, a spread above 0, both given,
        // no other field, and the even scatter.
        {"landmass = 256\noutput = \"lists\"\n" + layer + "cluster = { objects = 0.5, spread = 0, sprad = 2 }\n",
         {"r.toml:7:23: cluster's objects takes a number from 1 to 1000, not 0.5",
          "r.toml:7:37: cluster's spread takes a number of metres above 0 and at most 100, not 0",
          "r.toml:7:40: unknown field \"sprad\" in cluster, which takes objects and spread (did you mean spread?)"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "cluster = { objects = 1001, spread = -1 }\n",
         {"r.toml:7:23: cluster's objects takes a number from 1 to 1000, not 1001",
          "r.toml:7:38: cluster's spread takes a number of metres above 0 and at most 100, not -1"}},
        {"landmass = 256\noutput = \"lists\"\n" + layer + "cluster = { spread = 3 }\n",
         {"r.toml:7:11: cluster has no objects (a number from 1 to 1000)"}},
        {"landmass = 256\noutput = \"lists\"\nscatter = \"classic\"\n" + layer + "cluster = { objects = 4, spread = 3 }\n",
         {"r.toml:8:11: cluster needs the even scatter, not scatter = \"classic\" (line 3): the classic scatter's "
          "draws are tied to the window's bytes, so its objects cannot come in clumps"}},
        // Clumps a tile cannot number: the counting read finds them.
        {"landmass = 2\noutput = \"lists\"\n[[layer]]\ntype = \"pine\"\nmask = \"forest.bmp\"\ndensity = 100\n"
         "cluster = { objects = 1, spread = 100 }\n",
         {"r.toml:7:11: the layer's cluster = { objects = 1, spread = 100 } at density 100 over squares of 0.0625 m "
          "asks for more objects within a clump's reach than a clumped layer holds: a smaller spread, more objects a clump or a "
          "lower density"}},
        // Not TOML at all.
        {"landmass = 256\noutput = \"lists\"\n[[layer]]\ntype = \"pine\ndensity = 4\n", {"r.toml:4:13: not TOML: ..."}},
        // Characters beside the Unicode spaces toml++ knows, outside quotes.
        {"landmass = 256é\n", {"r.toml:1:15: not TOML: ..."}},
        {"é = 1\n", {"r.toml:1:1: not TOML: ..."}},
        {"landmass = f\n", {"r.toml:1:13: not TOML: ..."}},  // toml++ quotes the line break it saw: one line still
        {"landmass = 256\u3000\u3001\n", {"r.toml:1:15: not TOML: ..."}},
    };
    // All cases share one folder and one file name, each overwriting the recipe before it. That
    // works only because a refused run leaves nothing behind that a later case could trip over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        write("r.toml", c.recipe);
        // Taken after r.toml is written, so the recipe itself is in both listings and only what
        // the run adds or removes can make them differ.
        const std::set<std::string> before = listing();
        // The recipe is given by its bare name, which is why the expected problems start with
        // "r.toml:" and not with a full path.
        const ToolRun r = inDir({"run", "r.toml"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> said = linesOf(r.err);
        // An ASSERT, since the loop below indexes both vectors with one counter; on a mismatch it
        // ends the test and shows the whole error output.
        ASSERT_EQ(said.size(), c.problems.size()) << r.err;
        for (std::size_t i = 0; i < said.size(); ++i) {
            const std::string& want = c.problems[i];
            // Compares only what stands before the dots, behind the error prefix. "r.toml:4:13:
            // not TOML: ..." is 26 characters, so the prefix and the first 23 must agree and the
            // rest of the tool's line is free. The size check keeps substr from starting before
            // the text.
            if (want.size() > 3 && want.substr(want.size() - 3) == "...") {
                EXPECT_EQ(said[i].substr(0, kError.size() + want.size() - 3), kError + want.substr(0, want.size() - 3));
            } else {
                EXPECT_EQ(said[i], kError + want);
            }
        }
        // Comparing whole listings catches a stray list or picture as well as a folder made too
        // early, without naming each file that might appear.
        EXPECT_EQ(listing(), before);
    }
}

// A recipe of one mask whose layers stand in multi's order (red, green,
// blue; a channel's types in the order given) writes multi's bytes and says
// what multi says, with the classic, the even and the spaced scatter, the
// picture included.
TEST_F(Recipes, OneMaskInMultisOrderWritesMultisBytes) {
    // Starts with a key of the recipe, and in TOML a key belongs to the last table header above
    // it. So whatever is put in front of this text is still the recipe's, while a scatter or
    // spacing added behind it would become the last layer's.
    const std::string layers =
        "mask = \"forest.bmp\"\n"
        "[[layer]]\ntype = \"pine\"\nchannel = \"red\"\ndensity = 6\n"
        "[[layer]]\ntype = \"birch\"\ndensity = 4\n"  // red, as no channel is given
        "[[layer]]\ntype = \"grass\"\nchannel = \"green\"\ndensity = 30\n"
        "[[layer]]\ntype = \"reed\"\nchannel = \"blue\"\ndensity = 2\n";
    // The same four types and densities as the layers above, in the same order, birch under --red
    // because that is the channel a layer gets when it names none. Both lists must change
    // together, or the comparison below no longer means anything.
    const std::vector<std::string> channels = {"--red", "pine:6", "--red", "birch:4", "--green", "grass:30",
                                               "--blue", "reed:2"};
    // One way of scattering, said twice: as lines of the recipe and as options of multi. Inside
    // this test the name hides the engine's Scatter.
    struct Scatter {
        const char* name;
        std::string recipe;
        std::vector<std::string> options;
    };
    // The first entry gives no scatter on either side, so it also holds both commands to the same
    // default. The last gives a spacing but no scatter, on both sides, although a spacing needs
    // the even scatter: naming it must not be required.
    const std::vector<Scatter> scatters = {
        {"classic", "", {}},
        {"even", "scatter = \"even\"\n", {"--scatter", "even"}},
        {"spaced", "spacing = 3\n", {"--spacing", "3"}},
    };
    for (const Scatter& s : scatters) {
        SCOPED_TRACE(s.name);
        // Each way writes to two folders of its own, so no run finds the lists of another, and the
        // last loop cannot pass by reading a file left from an earlier round.
        const fs::path mine = dir / (std::string(s.name) + "-recipe"), theirs = dir / (std::string(s.name) + "-multi");
        // The output and the picture are given relative to the recipe's folder, where multi below
        // gets full paths. s.recipe stands before layers, so its keys are the recipe's.
        const std::string recipe = write(std::string(s.name) + ".toml",
                                         "landmass = 256\nseed = 21\noutput = \"" + mine.filename().string() +
                                             "\"\npicture = \"" + mine.filename().string() + "/p.png\"\n" +
                                             "picture-size = 64\n" + s.recipe + layers);
        const ToolRun ran = runTool({"run", recipe});
        ASSERT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        // Landmass, seed, picture size and the picture's place within the output folder repeat the
        // recipe's; each of them changes the bytes or the text compared below.
        std::vector<std::string> args = {"multi", (dir / "forest.bmp").string(), "--landmass", "256", "--seed", "21",
                                         "--dir", theirs.string(), "--picture", (theirs / "p.png").string(),
                                         "--picture-size", "64"};
        // The channels keep the order in which the recipe lists its layers. With one random
        // sequence through them all, another order would give the later lists other positions.
        args.insert(args.end(), channels.begin(), channels.end());
        args.insert(args.end(), s.options.begin(), s.options.end());
        const ToolRun multi = runTool(args);
        ASSERT_EQ(multi.exitCode, 0) << multi.err;
        // The same lines, but for where the picture went.
        EXPECT_EQ(replaced(ran.out, (dir / mine.filename()).string() + "/p.png", (theirs / "p.png").string()),
                  multi.out);
        for (const char* file : {"pine.txt", "birch.txt", "grass.txt", "reed.txt", "p.png"}) {
            const std::string bytes = readBytes(theirs / file);
            // Two empty results would compare equal, so the reference has to hold something first.
            EXPECT_FALSE(bytes.empty()) << file;
            // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not the
            // contents of two lists or PNG files.
            EXPECT_TRUE(readBytes(mine / file) == bytes) << file;
        }
    }
}

// Dropped on the program, a recipe is its only argument and runs as run
// does. --seed and --dir override the recipe: --dir taken from the current
// folder, the recipe's output from the recipe's folder; missing folders are
// made with their parents. info reads a recipe by its content.
TEST_F(Recipes, RunAloneWithOverridesAndInfo) {
    // Made before it is used, since it serves as the working folder of the runs below and has to
    // exist for that.
    fs::create_directories(dir / "elsewhere");
    // The output is two folders deep and neither exists yet, so the first run also shows that the
    // parents are made. The mask stands at the top and serves both layers.
    const std::string recipe = write("forest.toml",
                                     "landmass = 256\nseed = 5\noutput = \"out/lists\"\nmask = \"forest.bmp\"\n"
                                     "[[layer]]\ntype = \"pine\"\ndensity = 9\n"
                                     "[[layer]]\ntype = \"reed\"\nchannel = \"blue\"\ndensity = 3\n");
    // The reference for the runs below: the same layers through multi, with the seed and folder
    // given. It returns what multi said and leaves the lists in `out`. The check is an EXPECT
    // because an ASSERT returns nothing, which a lambda with a result does not allow.
    const auto multi = [&](const std::string& seed, const fs::path& out) {
        const ToolRun r = runTool({"multi", (dir / "forest.bmp").string(), "--landmass", "256", "--red", "pine:9",
                                   "--blue", "reed:3", "--seed", seed, "--dir", out.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    // From another folder: the output is the recipe's folder's.
    ToolRun r = runTool({recipe}, {.workingDir = (dir / "elsewhere").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // This call also writes the seed5 lists the loop below reads, so it has to come before the
    // loop.
    EXPECT_EQ(r.out, multi("5", dir / "seed5"));
    for (const char* file : {"pine.txt", "reed.txt"})
        EXPECT_TRUE(readBytes(dir / "out" / "lists" / file) == readBytes(dir / "seed5" / file)) << file;
    // Had the output been taken from the current folder, the lists would be here.
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "out"));

    // The seed differs from the recipe's 5, so lists that ignored --seed would not match those of
    // seed6. The relative --dir must end up under elsewhere, the current folder, and not beside
    // the recipe.
    r = runTool({recipe, "--seed", "6", "--dir", "here/and/there"}, {.workingDir = (dir / "elsewhere").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // As above, the call writes the seed6 lists that the loop compares with.
    EXPECT_EQ(r.out, multi("6", dir / "seed6"));
    for (const char* file : {"pine.txt", "reed.txt"})
        EXPECT_TRUE(readBytes(dir / "elsewhere" / "here" / "and" / "there" / file) == readBytes(dir / "seed6" / file))
            << file;

    // info: each layer's figures, as info of multi's channel options gives them.
    r = runTool({"info", recipe});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Takes its types from channel options instead of a recipe. It is given no seed, as the
    // recipe's figures should not depend on one here.
    const ToolRun byType = runTool({"info", (dir / "forest.bmp").string(), "--landmass", "256", "--red", "pine:9",
                                    "--blue", "reed:3"});
    EXPECT_EQ(r.out, byType.out);
    // rfind with position 0 only looks at the start, so this asks whether the output begins with
    // the text. The landmass of 256 m over 32 pixels gives the 8 m. It also guards the comparison
    // above against two outputs that agree but say nothing.
    EXPECT_EQ(r.out.rfind("Square Size: 8.000000 m\n\"pine\": Objects: ", 0), 0u) << r.out;

    // A mask alone is no recipe; a command line the recipe does not take.
    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{(dir / "forest.bmp").string()},
              std::string("\"") + (dir / "forest.bmp").string() +
                  "\" is a picture, not a recipe: a mask needs a command (info, list, multi or picture)"},
             {{"run"}, "run needs a RECIPE file"},
             {{"info", recipe, "--landmass", "20"},
              "info of a recipe takes only --seed, --heightmap, --heights and --heightmap-grid (the recipe gives the "
              "rest), not --landmass"},
             {{"run", recipe, "--picture", "p.png"}, "unknown option \"--picture\" for run"},
             {{recipe, recipe}, "unexpected argument \"" + recipe + "\" (one RECIPE only)"},
             {{"not-a-file"}, "unknown command \"not-a-file\" (info, list, multi, picture or run)"}}) {
        // Run without a working folder of its own; the two bare names among the arguments, p.png
        // and not-a-file, stand for things that must be refused before any file is made or read.
        r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        // A wrong command line ends with the hint about --help. The refusals of a recipe's
        // content, tested above line by line, come without it.
        EXPECT_EQ(r.err, kError + message + "\nTry 'velstra2-cli --help'.\n");
    }
}

// multi --dir and a recipe's output are made with their parents; a file in
// the way is an error before any list is written.
TEST_F(Recipes, OutputFoldersAreMadeWithTheirParents) {
    // None of the three folders exists, so making only the last one would fail.
    const fs::path deep = dir / "a" / "b" / "c";
    ToolRun r = runTool({"multi", (dir / "forest.bmp").string(), "--landmass", "256", "--green", "grass:2", "--dir",
                         deep.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(readBytes(deep / "grass.txt").empty());

    // A plain file where a folder is needed: "blocked/sub" cannot be made on any platform,
    // whatever the rights of the user running the tests.
    write("blocked", "a file where the folder should be");
    r = runTool({"multi", (dir / "forest.bmp").string(), "--landmass", "256", "--green", "grass:2", "--dir",
                 (dir / "blocked" / "sub").string()});
    // Exit code 1, for something that went wrong while working, not the 2 with which a wrong
    // recipe or command line is refused.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, up to the colon; the reason behind it is left open.
    EXPECT_EQ(r.err.rfind(kError + "Cannot create the folder \"" + (dir / "blocked" / "sub").string() + "\": ", 0), 0u)
        << r.err;
    // The file in the way must survive: the tool may neither replace it with a folder nor write
    // into it.
    EXPECT_EQ(readBytes(dir / "blocked"), "a file where the folder should be");
}

// Layers from several masks, unspaced, are written one after another in
// the file's order, one random sequence through them, each from its own
// mask (its squares the landmass over its own width).
TEST_F(Recipes, LayersOfSeveralMasksRunOneSequenceInTheFilesOrder) {
    // The first entry spells out std::pair so that the type of the list can be deduced; the second
    // converts to it. `even` picks the generator of the reference lists below and has to agree
    // with the name beside it.
    for (const auto& [scatter, even] : {std::pair{"classic", false}, {"even", true}}) {
        SCOPED_TRACE(scatter);
        // The recipe's output is named after its scatter, so the second round does not overwrite
        // or reuse the lists of the first.
        const fs::path out = dir / scatter;
        const std::string recipe =
            write("two.toml", "landmass = 256\nseed = 3\nscatter = \"" + std::string(scatter) + "\"\noutput = \"" +
                                  std::string(scatter) + "\"\n"
                                  "[[layer]]\ntype = \"tree\"\nmask = \"forest.bmp\"\ndensity = 5\n"
                                  "[[layer]]\ntype = \"crop\"\nmask = \"fields.bmp\"\nchannel = \"green\"\ndensity = 40\n"
                                  "[[layer]]\ntype = \"rock\"\nmask = \"forest.bmp\"\nchannel = \"blue\"\ndensity = 2\n");
        const ToolRun r = runTool({"run", recipe});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Works out the lists with the engine alone, no recipe involved. One generator serves all
        // three layers, started once with the recipe's seed; a fresh one for each layer would
        // agree only on the first list. The parameter is auto because the two scatters use
        // generators of different types.
        const auto expected = [&](auto rand) {
            std::vector<std::string> lists;
            // Mirrors the recipe's layers, in its order: tree, crop, rock, with the mask changing
            // to fields and back. The masks are held by reference, and their views point into the
            // fixture's pixels, which live as long as the test.
            const struct {
                const Mask& mask;
                Channel channel;
                int density;
                const char* type;
            } layers[] = {{forest, Channel::Red, 5, "tree"}, {fields, Channel::Green, 40, "crop"},
                          {forest, Channel::Blue, 2, "rock"}};
            for (const auto& l : layers) {
                ListRequest q;
                q.mask = l.mask.view();
                q.channel = l.channel;
                q.density = l.density;
                q.landmass = 256;
                q.type = l.type;
                // Each layer writes to this same path, so its list must be read into `lists`
                // before the next round.
                q.path = (dir / "engine.txt").string();
                EXPECT_TRUE(writeObjectList(q, rand).ok());
                lists.push_back(readBytes(q.path));
            }
            return lists;
        };
        // The seed is the recipe's 3. Both arms give the same type of result although each builds
        // the lambda for another generator.
        const std::vector<std::string> lists = even ? expected(EvenRand(3)) : expected(CrtRand(3));
        // The lists are picked by position, so the order of `layers` above decides which file each
        // one is compared with.
        EXPECT_TRUE(readBytes(out / "tree.txt") == lists[0]);
        EXPECT_TRUE(readBytes(out / "crop.txt") == lists[1]);
        EXPECT_TRUE(readBytes(out / "rock.txt") == lists[2]);
        // A list holds one object a line, so its lines give the count expected. Without spacings,
        // or another rule that leaves objects out, the sentence ends after "successfully".
        EXPECT_EQ(r.out, "Saved " + std::to_string(linesOf(lists[0]).size()) + " object(s) \"tree\" successfully.\n" +
                             "Saved " + std::to_string(linesOf(lists[1]).size()) + " object(s) \"crop\" successfully.\n" +
                             "Saved " + std::to_string(linesOf(lists[2]).size()) + " object(s) \"rock\" successfully.\n");
    }
}

// With spacings, the layers of every mask keep their distance from each
// other: two objects of layers a and b at least (S_a + S_b) / 2 apart,
// between the values the lines print, whatever mask each came from.
TEST_F(Recipes, SpacedLayersOfSeveralMasksKeepTheirDistanceAcrossMasks) {
    // A third mask, wholly white, so that bushes are asked for in every square, also where the
    // trees of the forest mask stand. That makes it likely for the two to meet, which the test
    // needs. Only its file is used, so the result is dropped.
    mask("white.bmp", solid(8, 8, 255, 255, 255), 8);
    // Three masks over one landmass of 128 m give squares of 4 m, 16 m and 8 m. The distances to
    // keep are 6 m between trees and (6 + 2) / 2 = 4 m from tree to bush, but also 3 m from tree
    // to moss: a spacing of 0 frees moss only from other moss.
    const std::string recipe =
        write("spaced.toml", "landmass = 128\nseed = 8\noutput = \"spaced\"\n"
                             "[[layer]]\ntype = \"tree\"\nmask = \"forest.bmp\"\ndensity = 20\nspacing = 6\n"
                             "[[layer]]\ntype = \"bush\"\nmask = \"white.bmp\"\ndensity = 90\nspacing = 2\n"
                             "[[layer]]\ntype = \"moss\"\nmask = \"fields.bmp\"\nchannel = \"green\"\ndensity = 50\n"
                             "spacing = 0\n");
    const ToolRun r = runTool({"run", recipe});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The objects of all three lists go into one vector, each with its own type's spacing, since a
    // check of each list alone would not see a bush too close to a tree.
    std::vector<SpacedPoint> points;
    for (const auto& [type, spacing] : {std::pair{"tree", 6.0}, {"bush", 2.0}, {"moss", 0.0}})
        EXPECT_GT(addPoints(points, readBytes(dir / "spaced" / (std::string(type) + ".txt")), spacing), 0u) << type;
    // Must come after all lists are added, as it judges only the points it is given.
    expectHalfTheirSpacingsApart(points);
}

// Names Windows takes for one file: letter case folded in the scripts it
// folds, any other character left as it is.
TEST(RecipeNames, FoldedCaseTellsNamesWindowsTakesForOne) {
    // Latin with accents, Greek and Cyrillic each have pairs of their own. The last pair lies
    // apart from its neighbours: Ÿ is U+0178 but ÿ is U+00FF, so a fixed distance between capital
    // and small letters does not find it.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"Pine", "pINE"}, {"ŘÍZA", "říza"}, {"ÀÉÎÕÜ", "àéîõü"}, {"ŁÓDŹ", "łódź"}, {"ΩΜΕΓΑ", "ωμεγα"},
        {"ЁЛКА", "ёлка"}, {"Ÿ", "ÿ"}};
    for (const auto& [a, b] : same) EXPECT_EQ(cli::foldedCase(a), cli::foldedCase(b)) << a << " " << b;
    // Near misses. The bytes C3 and E3 are 20 hex apart, as are × and ÷, the distance between
    // capital and small letters in Latin-1, yet neither pair is one letter in two cases. ß is not
    // spelled out as ss, and an accent is kept.
    const std::vector<std::pair<std::string, std::string>> other = {
        {"pine", "pine2"}, {"ß", "ss"}, {"\xC3", "\xE3"} /* broken UTF-8 kept */, {"×", "÷"}, {"a", "á"}};
    for (const auto& [a, b] : other) EXPECT_NE(cli::foldedCase(a), cli::foldedCase(b)) << a << " " << b;
}

// The examples run, copied as they are with their masks: every layer
// written, each list said to be saved, the picture drawn. info of the
// recipe of two masks gives each mask's square size, then each layer's
// figures as the run said them.
TEST_F(Recipes, TheExamplesRun) {
    // The examples' folder is found from the path of the example mask, which the build passes in.
    const fs::path examples = fs::path(VELSTRA2_EXAMPLE_MASK).parent_path();
    // Copied so that the lists and pictures, which go to places relative to a recipe, land in the
    // test's folder and leave the examples as they are. An example that uses a new mask needs that
    // mask added here.
    for (const char* file :
         {"forest.toml", "two-masks.toml", "plain-forest.toml", "natural-forest.toml", "clumped-forest.toml", "mask.bmp",
          "rocks.bmp"})
        fs::copy_file(examples / file, dir / file, fs::copy_options::overwrite_existing);
    // Each recipe with its output folder and its types in the order of its layers. The order
    // matters: line i of the output is checked against type i.
    for (const auto& [recipe, out, types] : std::vector<std::tuple<const char*, const char*, std::vector<std::string>>>{
             {"forest.toml", "forest", {"pine", "birch", "bush", "grass"}},
             {"two-masks.toml", "two-masks", {"rock", "tree", "reed"}},
             {"plain-forest.toml", "plain-forest", {"tree"}},
             {"natural-forest.toml", "natural-forest", {"tree"}},
             {"clumped-forest.toml", "clumped-forest", {"tree"}}}) {
        SCOPED_TRACE(recipe);
        const ToolRun r = runTool({"run", (dir / recipe).string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> said = linesOf(r.out);
        // At least as many lines, not exactly: a run that draws a picture may say more after its
        // lists. It also makes the indexing below sound.
        ASSERT_GE(said.size(), types.size()) << r.out;
        for (std::size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(said[i].rfind("Saved ", 0), 0u) << said[i];
            EXPECT_NE(said[i].find(" object(s) \"" + types[i] + "\" successfully"), std::string::npos) << said[i];
            EXPECT_FALSE(readBytes(dir / out / (types[i] + ".txt")).empty()) << types[i];
        }
        // The rest of the loop compares info with the run, and its expected text is worked out for
        // the recipe of two masks only.
        if (std::string(recipe) != "two-masks.toml") continue;
        // With more than one mask, each square size is led by its mask's path. Over the one
        // landmass, 32 m against 8 m means that rocks.bmp is a quarter as wide as mask.bmp.
        std::string expected = std::string("\"") + (dir / "rocks.bmp").string() + "\": Square Size: 32.000000 m\n\"" +
                               (dir / "mask.bmp").string() + "\": Square Size: 8.000000 m\n";
        for (std::size_t i = 0; i < types.size(); ++i) {
            long long saved = 0, asked = 0, left = 0;
            // The type's name becomes part of the format, so it must not hold a percent sign.
            // Three numbers read means that the sentence matched as far as the last of them; a
            // layer without a spacing would say less and stop the test here.
            ASSERT_EQ(std::sscanf(said[i].c_str(), ("Saved %lld object(s) \"" + types[i] +
                                                    "\" successfully; the mask asked for %lld, the spacing left out %lld.")
                                                       .c_str(),
                                  &saved, &asked, &left),
                      3)
                << said[i];
            // These are the spacings in two-masks.toml, repeated as text and chosen by the layer's
            // position, so they have to follow a change of that example.
            const char* spacing = i == 0 ? "4" : i == 1 ? "8" : "1";  // rock, tree, reed
            // Built from the numbers the run gave, so info has to reach the same figures without
            // writing a list. With 10 asked for and 3 left out, the rock line would read "Objects:
            // 10; Spacing 4 m leaves out: 3 of 10 (7 placed)".
            expected += std::string("\"") + types[i] + "\": Objects: " + std::to_string(asked) + "; Spacing " + spacing +
                        " m leaves out: " + std::to_string(left) + " of " + std::to_string(asked) + " (" +
                        std::to_string(saved) + " placed)\n";
        }
        const ToolRun info = runTool({"info", (dir / recipe).string()});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        // The whole output is compared, so an extra line or another order of masks or layers fails
        // too.
        EXPECT_EQ(info.out, expected);
    }
    // forest.toml puts its picture beside itself, not among its lists. It is checked after the
    // loop, as it belongs to one recipe only.
    EXPECT_FALSE(readBytes(dir / "forest.png").empty());
}

// The manual page names every key a recipe takes.
TEST(RecipeKeys, TheManualPageNamesEveryKey) {
    // The page is read as roff source, not as the text a reader sees, so the names are looked for
    // with the request that sets them in bold.
    const std::string page = readBytes(VELSTRA2_MAN_EXTRA);
    // Pointers are used so that the loop below can tell by address which list it is in. That holds
    // only while recipeKeys() hands out the same object on each call.
    for (const std::vector<std::string>* keys : {&cli::recipeKeys(), &cli::layerKeys(), &cli::areaKeys()})
        for (const std::string& key : *keys) {
            // The recipe's tables of tables are named as they are written.
            const bool tables = keys == &cli::recipeKeys() && (key == "layer" || key == "keep-out" || key == "keep-in");
            // The line break at the end belongs to the search: without it ".B edge" would also be
            // found in ".B edge-border", and a key missing from the page could hide behind a
            // longer one.
            const std::string named = tables ? ".B [[" + key + "]]\n" : ".B " + key + "\n";
            EXPECT_NE(page.find(named), std::string::npos) << key;
        }
}
