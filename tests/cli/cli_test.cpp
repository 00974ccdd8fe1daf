#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_file.h"
#include "engine/mask/shape_file.h"
#include "engine/place/placing.h"
#include "engine/texts.h"
#include "engine/version.h"
#include "engine/write/line_pass.h"
#include "engine/write/list_job.h"

#include "bmp_writer.h"
#include "bmpsuite.h"
#include "cli_masks.h"
#include "cli_pictures.h"
#include "png_writer.h"
#include "cli/progress_line.h"
#include "run_tool.h"
#include "temp_folder_test.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

using namespace velstra2;
using namespace velstra2::test;
namespace fs = std::filesystem;

namespace {

// For checks that need what only POSIX systems offer (terminals made by the
// test, file size limits, /dev/full, permission bits).
#if defined(_WIN32)
#define POSIX_ONLY() GTEST_SKIP() << "POSIX only"
#else
// An empty statement here, so the test simply runs on. Under Windows the macro returns from the
// function it stands in, so it has to be written in the test body itself, ahead of the steps that
// need POSIX.
#define POSIX_ONLY() (void)0
#endif

using Rgb = std::array<int, 3>;

// A PNG decoded by stb_image, a decoder apart from the tool's writer.
struct Png {
    // One side is enough, since readPng() expects a square picture. 0 means the file could not be
    // decoded.
    int size = 0;
    std::vector<Rgb> pixels;  // rows from the top
    // Does not check its arguments: both must be from 0 to size - 1.
    Rgb at(int column, int row) const { return pixels[static_cast<std::size_t>(row * size + column)]; }
};

// Reports a file that cannot be decoded as a failure and returns an empty picture, so the calling
// test goes on and should look at the size before it reads pixels.
Png readPng(const fs::path& path) {
    Png png;
    const std::string bytes = readBytes(path);
    int w = 0, h = 0, channels = 0;
    // The last argument makes the decoder deliver three bytes a pixel whatever the file holds,
    // while `channels` still tells what the file itself has. That is why an alpha channel would be
    // noticed below although the pixel data has none.
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &w, &h, &channels, 3);
    if (!data) {
        ADD_FAILURE() << path << ": " << stbi_failure_reason();
        return png;
    }
    EXPECT_EQ(w, h);
    EXPECT_EQ(channels, 3);  // R, G, B, no alpha
    png.size = w;
    // Copies the pixels out before the decoder's buffer is freed; the returned picture owns its
    // data.
    for (int i = 0; i < w * h; ++i) png.pixels.push_back({data[3 * i], data[3 * i + 1], data[3 * i + 2]});
    stbi_image_free(data);
    return png;
}

// An 8 x 8 mask, black but for a handful of pixels: each channel lights
// other pixels, some two channels at once.
std::vector<std::uint8_t> handful() {
    // Red is lit in three pixels, green and blue in two each; red and green share (3, 5), green
    // and blue share (6, 1). The object totals in the picture tests follow from these counts.
    std::vector<std::uint8_t> rgb(8 * 8 * 3, 0);
    auto set = [&](int column, int row, int channel) { rgb[static_cast<std::size_t>((row * 8 + column) * 3 + channel)] = 255; };
    set(0, 0, 0), set(7, 7, 0), set(3, 5, 0), set(3, 5, 1), set(6, 1, 1), set(1, 6, 2), set(6, 1, 2);
    return rgb;
}

// The faint mask behind the objects: each byte at 77/256.
int faint(int v) { return v * 77 / 256; }


// Fixture with a temporary folder, the mask last written there and the engine's answers for that
// mask. Tests compare the tool's files and messages with these answers.
class Cli : public TempFolderTest {
protected:
    Cli() : TempFolderTest("velstra2-cli") {}

    // Writes a mask file and keeps its pixels for the engine's side of a check.
    std::string mask(const std::string& name, const std::vector<std::uint8_t>& rgb, int w, int h) {
        // Replaces the pixels of an earlier mask. What the engine should give for the earlier one
        // has to be worked out before the next call, as view() and engineList() then show the new
        // picture.
        pixels = rgb;
        width = w;
        height = h;
        const fs::path p = dir / name;
        writeBytes(p, bmp24(rgb, w, h));
        return p.string();
    }
    // Points into `pixels` without owning them, so the view must not be kept beyond the next
    // change of the mask.
    MaskView view() const { return MaskView{pixels.data(), width, height}; }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The bytes the engine writes for one list, generator handed on.
    template <class Rand>
    std::string engineList(Rand& rand, Channel channel, int density, int landmass, const std::string& type) {
        // Takes the generator by reference and leaves it where the list ended. Calling this
        // several times with one generator therefore gives the lists of one run of multi, provided
        // the calls come in the order in which the tool writes.
        ListRequest r;
        r.mask = view();
        r.channel = channel;
        r.density = density;
        r.landmass = landmass;
        r.type = type;
        // One file name serves all calls and is overwritten; the bytes are returned, so nothing is
        // lost by that. No type in a test may be called "engine", or the two files would collide.
        r.path = (dir / "engine.txt").string();
        const ListOutcome out = writeObjectList(r, rand);
        EXPECT_TRUE(out.ok()) << out.error;
        return readBytes(r.path);
    }

    // The mask as the engine sees it: three bytes a pixel, rows from the top, width * height
    // pixels.
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
};

}  // namespace

TEST(CliUsage, BadCommandLinesAreUsageErrorsNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The diagonal of the 20 m landmass is 20 * sqrt(2) = 28.284..., shown as 28.28, so a spacing
    // of 28.3 is just outside. The masks named here are not written by the test: a usage error has
    // to be found before the tool opens one, or the message would be about reading the file.
    const std::vector<Case> cases = {
        {{}, "no command given (info, list, multi, picture or run)"},
        {{"draw", "m.bmp"}, "unknown command \"draw\" (info, list, multi, picture or run)"},
        {{"info", "--landmass", "10"}, "info needs a MASK file"},
        {{"info", "m.bmp"}, "info needs --landmass"},
        {{"info", "m.bmp", "--landmass", "1"}, "--landmass takes a whole number from 2 to 500000, not \"1\""},
        {{"info", "m.bmp", "--landmass", "500001"}, "--landmass takes a whole number from 2 to 500000, not \"500001\""},
        {{"info", "m.bmp", "--landmass=2.5"}, "--landmass takes a whole number from 2 to 500000, not \"2.5\""},
        {{"info", "m.bmp", "--landmass", " 20"}, "--landmass takes a whole number from 2 to 500000, not \" 20\""},
        {{"info", "m.bmp", "--landmass", "20", "--density", "0"}, "--density takes a whole number from 1 to 100, not \"0\""},
        {{"info", "m.bmp", "--landmass", "20", "--density", "101"}, "--density takes a whole number from 1 to 100, not \"101\""},
        {{"info", "m.bmp", "--landmass", "20", "--channel", "purple"}, "--channel takes red, green or blue, not \"purple\""},
        // Misspelt commands and options: a suggestion when one is close.
        {{"lsit", "m.bmp"}, "unknown command \"lsit\" (did you mean list?)"},
        {{"Multi", "m.bmp"}, "unknown command \"Multi\" (did you mean multi?)"},
        {{"--hlep"}, "unknown command \"--hlep\" (did you mean --help?)"},
        {{"info", "m.bmp", "--landmas", "20"}, "unknown option \"--landmas\" for info (did you mean --landmass?)"},
        {{"info", "m.bmp", "--landmass", "20", "--chanel=red"}, "unknown option \"--chanel\" for info (did you mean --channel?)"},
        {{"list", "m.bmp", "--out", "o"}, "unknown option \"--out\" for list (did you mean --output?)"},
        {{"multi", "m.bmp", "--gren", "a:1"}, "unknown option \"--gren\" for multi (did you mean --green?)"},
        {{"multi", "m.bmp", "--sede", "1"}, "unknown option \"--sede\" for multi (did you mean --seed?)"},
        {{"list", "m.bmp", "--zzz", "1"}, "unknown option \"--zzz\" for list"},
        {{"info", "m.bmp", "--landmass", "20", "--type", "tree"}, "unknown option \"--type\" for info"},
        {{"info", "m.bmp", "--landmass"}, "--landmass needs a value"},
        {{"info", "m.bmp", "--landmass", "20", "--landmass", "30"}, "--landmass is given twice"},
        {{"info", "a.bmp", "b.bmp", "--landmass", "20"}, "unexpected argument \"b.bmp\" (one MASK only)"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1"}, "list needs --output"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--output", "o.txt"}, "list needs --density"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "a\nb", "--density", "1", "--output", "o"},
         "--type takes a type name on one line"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "o", "--seed", "-1"},
         "--seed takes a whole number from 0 to 4294967295, not \"-1\""},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "o", "--seed", "4294967296"},
         "--seed takes a whole number from 0 to 4294967295, not \"4294967296\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d"}, "multi needs at least one of --red, --green, --blue"},
        {{"multi", "m.bmp", "--landmass", "20", "--red", "tree:5"}, "multi needs --dir"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "tree"},
         "--red takes NAME:D (a type name, ':' and a density), not \"tree\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--green", "a:b:0"},
         "The density of --green takes a whole number from 1 to 100, not \"0\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--blue", "rock:"},
         "The density of --blue takes a whole number from 1 to 100, not \"\""},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "o", "--scatter", "uniform"},
         "--scatter takes classic or even, not \"uniform\""},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "o", "--picture-size", "8"},
         "--picture-size takes a whole number from 16 to 4096, not \"8\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "a:1", "--picture", ""},
         "--picture needs a file name"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "a:1", "--picture-size", "64"},
         "--picture-size needs --picture"},
        {{"picture", "m.bmp", "--landmass", "20", "--density", "2", "--output", "-"},
         "picture writes a PNG file; standard output (-) is for lists"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "-", "--picture", "-"},
         "--picture writes a PNG file; standard output (-) is for lists"},
        {{"picture", "m.bmp", "--landmass", "20", "--output", "p.png"},
         "picture needs either --density (a list's objects) or --red, --green, --blue (the lists of multi)"},
        {{"picture", "m.bmp", "--landmass", "20", "--output", "p.png", "--density", "2", "--red", "a:1"},
         "picture needs either --density (a list's objects) or --red, --green, --blue (the lists of multi)"},
        {{"picture", "m.bmp", "--landmass", "20", "--density", "2"}, "picture needs --output"},
        {{"picture", "m.bmp", "--landmass", "20", "--density", "2", "--output", "p.png", "--dir", "d"},
         "unknown option \"--dir\" for picture"},
        // The spacing: a distance above 0 and within the landmass's diagonal,
        // the even scatter's; types given once each.
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "o", "--spacing", "0"},
         "--spacing takes a distance above 0 and at most the landmass's diagonal (28.28 m), not \"0\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "a:1", "--spacing", "-0.5"},
         "--spacing takes a distance above 0 and at most the landmass's diagonal (28.28 m), not \"-0.5\""},
        {{"picture", "m.bmp", "--landmass", "20", "--density", "2", "--output", "p.png", "--spacing", "28.3"},
         "--spacing takes a distance above 0 and at most the landmass's diagonal (28.28 m), not \"28.3\""},
        {{"info", "m.bmp", "--landmass", "20", "--spacing", "nan"},
         "--spacing takes a distance in metres, a decimal number such as 2.5, not \"nan\""},
        {{"info", "m.bmp", "--landmass", "20", "--spacing", "inf"},
         "--spacing takes a distance in metres, a decimal number such as 2.5, not \"inf\""},
        {{"info", "m.bmp", "--landmass", "20", "--spacing", "2m"},
         "--spacing takes a distance in metres, a decimal number such as 2.5, not \"2m\""},
        {{"info", "m.bmp", "--landmass", "20", "--seed", "3"}, "info takes --seed only with --spacing"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "t", "--density", "1", "--output", "o", "--spacing", "2",
          "--scatter", "classic"},
         "--spacing needs the even scatter: the classic scatter's draws are tied to the window's bytes, so it "
         "cannot move an object that stands too close"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--green", "pine:4"},
         "the type \"pine\" is given twice; each type is a list of its own, written to its own file"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--red", "birch"},
         "--red takes NAME:D (a type name, ':' and a density), not \"birch\""},
        {{"picture", "m.bmp", "--landmass", "20", "--output", "p.png", "--red", "a:1", "--red", "a:2"},
         "the type \"a\" is given twice; each type is a list of its own, written to its own file"},
        // Spacings of their own: each names its type; 0 is allowed there,
        // the bare one stays above 0 and given once.
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--spacing", "oak=2"},
         "--spacing names the type \"oak\", which the run does not have"},
        {{"list", "m.bmp", "--landmass", "20", "--type", "pine", "--density", "1", "--output", "o", "--spacing", "Pine=2"},
         "--spacing names the type \"Pine\", which the run does not have"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--spacing", "pine=2", "--spacing",
          "pine=2"},
         "the type \"pine\" is given two spacings"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--spacing", "pine=-0.5"},
         "the spacing of \"pine\" takes a distance of 0 or more and at most the landmass's diagonal (28.28 m), not "
         "\"-0.5\""},
        {{"picture", "m.bmp", "--landmass", "20", "--red", "pine:6", "--output", "p.png", "--spacing", "pine=28.3"},
         "the spacing of \"pine\" takes a distance of 0 or more and at most the landmass's diagonal (28.28 m), not "
         "\"28.3\""},
        {{"info", "m.bmp", "--landmass", "20", "--red", "pine:6", "--spacing", "pine=nan"},
         "the spacing of \"pine\" takes a distance in metres, a decimal number such as 2.5, not \"nan\""},
        {{"info", "m.bmp", "--landmass", "20", "--red", "pine:6", "--spacing", "pine=-inf"},
         "the spacing of \"pine\" takes a distance in metres, a decimal number such as 2.5, not \"-inf\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--spacing", "pine="},
         "the spacing of \"pine\" takes a distance in metres, a decimal number such as 2.5, not \"\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--spacing", "0", "--spacing", "pine=1"},
         "--spacing takes a distance above 0 and at most the landmass's diagonal (28.28 m), not \"0\""},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--spacing", "2", "--spacing", "3"},
         "--spacing R is given twice (one spacing for every type)"},
        {{"info", "m.bmp", "--landmass", "20", "--density", "3", "--spacing", "pine=2"},
         "the spacing of \"pine\" names a type, but info --channel/--density has no type names: give --spacing R, "
         "or the types with --red, --green, --blue"},
        {{"picture", "m.bmp", "--landmass", "20", "--density", "3", "--type", "pine", "--output", "p.png", "--spacing",
          "pine=2"},
         "the spacing of \"pine\" names a type, but picture --density has no type names: give --spacing R, or the "
         "types with --red, --green, --blue"},
        {{"multi", "m.bmp", "--landmass", "20", "--dir", "d", "--red", "pine:6", "--scatter", "classic", "--spacing",
          "pine=2"},
         "the spacing of \"pine\" needs the even scatter: the classic scatter's draws are tied to the window's bytes, "
         "so it cannot move an object that stands too close"},
        // info by type: multi's channel options, not --channel or --density.
        {{"info", "m.bmp", "--landmass", "20", "--red", "pine:6", "--density", "3"},
         "info takes either --channel and --density (one channel) or --red, --green, --blue (types of multi)"},
        {{"info", "m.bmp", "--landmass", "20", "--green", "pine:6", "--seed", "3"}, "info takes --seed only with --spacing"},
    };
    // The arguments go into the trace in brackets, so that empty ones and ones with spaces can be
    // told apart in a failure.
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        const ToolRun r = runTool(c.args);
        // 2 is kept for a wrong command line; a correct command that fails gives 1.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, kError + c.message + "\nTry 'velstra2-cli --help'.\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, HelpAndVersion) {
    // Help has to win over a command's missing arguments: "list --help" lacks a mask and options
    // and still ends with 0.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"list", "--help"}}) {
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Searching backwards from position 0 can match at the very start alone, so this tests how
        // the text begins.
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << r.out;
        for (const char* usage : {"velstra2-cli info MASK --landmass L [--channel red|green|blue] [--density D]\n",
                                  "velstra2-cli list MASK --landmass L --type NAME --density D --output FILE [--seed S]\n",
                                  "velstra2-cli multi MASK --landmass L [--red NAME:D]... [--green NAME:D]...\n"})
            EXPECT_NE(r.out.find(usage), std::string::npos) << usage;
    }
    // The Options section names every option of every command with its range.
    const ToolRun help = runTool({"--help"});
    // Cuts off the part before the section, so an option that is mentioned in the usage lines but
    // not explained below them still fails.
    const std::string options = help.out.substr(help.out.find("Options:\n"));
    for (const char* option : {"--landmass L", "2 to 500000", "--channel C", "red, green or blue", "--density D",
                               "1 to 100", "--type NAME", "--output FILE", "'-' is", "--red NAME:D",
                               "--green NAME:D", "--blue NAME:D", "--dir DIR", "--seed S", "0 to",
                               "4294967295", "--spacing R", "--help", "--version"})
        EXPECT_NE(options.find(option), std::string::npos) << option;
    const ToolRun v = runTool({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(v.out, std::string("velstra2-cli ") + VELSTRA2_VERSION + "\n");
    EXPECT_EQ(v.err, "");
}

TEST_F(Cli, InfoPrintsTheTwoInformationTexts) {
    // W = 4 with green all 255 at density 10: 160 objects; 2048 / 4 = 512 m.
    const std::string m = mask("green.bmp", solid(4, 4, 0, 255, 0), 4, 4);
    // 16 pixels with green at 255 count 10 objects each.
    ToolRun r = runTool({"info", m, "--landmass", "2048", "--channel", "green", "--density", "10"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Square Size: 512.000000 m\nObjects: 160\n");
    EXPECT_EQ(r.err, "");
    // Defaults: red, density 1.
    r = runTool({"info", m, "--landmass", "2000"});
    // The mask has no red, so 0 objects shows that red is what is counted when no channel is
    // named.
    EXPECT_EQ(r.out, "Square Size: 500.000000 m\nObjects: 0\n");

    // A picture wider than tall is scanned over the rows it has: 4 x 2
    // white gives 8 objects, not 16.
    const std::string wide = mask("wide.bmp", solid(4, 2, 255, 255, 255), 4, 2);
    // Uses the --name=value form, which has to mean the same as a value in the next argument. 8
    // white pixels at density 3 give 24.
    r = runTool({"info", wide, "--landmass=2000", "--density=3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Square Size: 500.000000 m\nObjects: 24\n");

    const std::string p = mask("pattern.bmp", pattern(100, 100), 100, 100);
    // The second half of the pairs spells the names in other cases, which must pick the same
    // channels.
    for (auto [name, channel] : {std::pair{"red", Channel::Red}, {"green", Channel::Green}, {"blue", Channel::Blue},
                                 {"RED", Channel::Red}, {"Green", Channel::Green}, {"bLUE", Channel::Blue}}) {
        r = runTool({"info", p, "--landmass", "2000", "--channel", name, "--density", "37"});
        EXPECT_EQ(r.out, "Square Size: 20.000000 m\nObjects: " + std::to_string(countObjects(view(), channel, 37)) + "\n");
    }
}

// PNG masks in forms from 16-bit to interlaced give the lists and pictures
// of the BMP with the same pixels (by the PNG pixel rule), byte for byte.
TEST_F(Cli, PngMasksGiveTheBytesOfTheBmpWithTheSamePixels) {
    const int n = 24;
    const std::vector<std::uint8_t> rgb = pattern(n, n);
    // A grey PNG has one value for all three channels, so the BMP to compare with repeats the red
    // value three times.
    std::vector<std::uint8_t> greys;  // the grey forms carry the red channel
    for (int i = 0; i < n * n; ++i) greys.insert(greys.end(), 3, rgb[static_cast<std::size_t>(3 * i)]);
    // Stored rows of each form, the low byte of 16-bit samples and alpha
    // made to vary so that only the rule makes them equal.
    auto rows = [&](int samplesPerPixel, bool wide, bool grey, bool alpha) {
        // Builds the rows of a PNG before compression and filtering: samplesPerPixel values a
        // pixel, each of one or two bytes. With `grey` the first sample is the red value, with
        // `alpha` the last one is a varying alpha value that must have no effect on the lists.
        std::vector<std::vector<std::uint8_t>> out(n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t at = static_cast<std::size_t>(3 * (y * n + x));
                for (int c = 0; c < samplesPerPixel; ++c) {
                    const bool isAlpha = alpha && c == samplesPerPixel - 1;
                    const std::uint8_t v = isAlpha ? static_cast<std::uint8_t>(x * 11 + y) : rgb[at + (grey ? 0 : c)];
                    out[y].push_back(v);
                    // PNG stores the high byte of a 16-bit sample first, so this one is the low
                    // byte. It differs from pixel to pixel, and a reader that let it change the
                    // value would give other lists.
                    if (wide) out[y].push_back(static_cast<std::uint8_t>(x * 7 + y * 13 + c));
                }
            }
        return out;
    };
    // An 8-bit RGB picture (colour type 2) with interlace method 1, Adam7, whose rows have to be
    // put into the order of its seven passes first.
    PngParts interlaced;
    interlaced.ihdr = pngIhdr(n, n, 8, 2, 1);
    interlaced.compressed = zlibCompress(pngAdam7Rows(rows(3, false, false, false), 3));
    const struct {
        const char* name;
        std::vector<std::uint8_t> png;
        const std::vector<std::uint8_t>& pixels;
    } forms[] = {
        {"rgb16.png", pngOf(n, rows(3, true, false, false), 16, 2), rgb},
        {"grey-alpha16.png", pngOf(n, rows(2, true, true, true), 16, 4), greys},
        {"rgba8.png", pngOf(n, rows(4, false, false, true), 8, 6), rgb},
        {"interlaced.png", pngFile(interlaced), rgb},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        // Written again for each form, because the grey forms need other pixels than the coloured
        // ones.
        const std::string bmp = mask("same.bmp", f.pixels, n, n);
        const std::string png = path(f.name);
        writeBytes(png, f.png);
        // Holds the files of both runs under mask path plus file name, since the two runs write
        // files of the same names.
        std::map<std::string, std::string> made;
        for (const std::string& m : {bmp, png}) {
            const fs::path out = dir / fs::path(m).stem();
            fs::create_directories(out);
            ToolRun r = runTool({"multi", m, "--landmass", "500", "--red", "a:7", "--green", "b:3", "--blue", "c:9",
                                 "--dir", out.string(), "--picture", (out / "p.png").string(), "--picture-size", "64"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            for (const char* file : {"a.txt", "b.txt", "c.txt", "p.png"}) made[m + file] = readBytes(out / file);
        }
        for (const char* file : {"a.txt", "b.txt", "c.txt", "p.png"}) {
            // Without this, two runs that both wrote nothing would count as equal.
            EXPECT_FALSE(made[bmp + file].empty()) << file;
            EXPECT_EQ(made[png + file], made[bmp + file]) << file;
        }
    }
}

TEST_F(Cli, ListWritesTheEngineBytesAndTheSavedText) {
    const std::string m = mask("pattern.bmp", pattern(40, 40), 40, 40);
    const std::string out = (dir / "trees.txt").string();
    // The name holds a semicolon and quotes, the characters that also separate the fields of a
    // line; the tool has to write them as given, without escaping.
    ToolRun r = runTool({"list", m, "--landmass", "1000", "--type", "tree;\"oak\"", "--density", "7", "--output", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::int64_t total = countObjects(view(), Channel::Red, 7);
    EXPECT_EQ(r.out, "Saved " + std::to_string(total) + " object(s) \"tree;\"oak\"\" successfully.\n");
    EXPECT_EQ(r.err, "");  // no progress line: stderr is not a terminal
    // A generator that was not seeded, as the tool was given no seed. The file has to match from
    // the first draw on.
    CrtRand unseeded;
    const std::string expected = engineList(unseeded, Channel::Red, 7, 1000, "tree;\"oak\"");
    EXPECT_EQ(readBytes(out), expected);

    // --seed 1 is the unseeded start; --seed 0 another sequence.
    r = runTool({"list", m, "--landmass", "1000", "--type", "tree;\"oak\"", "--density", "7", "--output", out, "--seed", "1"});
    EXPECT_EQ(readBytes(out), expected);
    r = runTool({"list", m, "--landmass", "1000", "--type", "tree;\"oak\"", "--density", "7", "--output", out, "--seed", "0"});
    CrtRand zero(0);
    EXPECT_EQ(readBytes(out), engineList(zero, Channel::Red, 7, 1000, "tree;\"oak\""));
    // Guards against a seed that is read but not used: if 0 gave the list of seed 1, the
    // comparison above it could not tell.
    EXPECT_NE(readBytes(out), expected);
}

TEST_F(Cli, EvenScatterWritesTheEngineBytesFromItsOwnGenerator) {
    const std::string m = mask("pattern.bmp", pattern(30, 30), 30, 30);
    const std::string out = (dir / "e.txt").string();
    ToolRun r = runTool({"list", m, "--landmass", "900", "--type", "oak", "--density", "5", "--output", out,
                         "--scatter", "even", "--seed", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The even scatter has a generator class of its own, so the seed 3 here belongs to EvenRand
    // and not to CrtRand.
    EvenRand three(3);
    EXPECT_EQ(readBytes(out), engineList(three, Channel::Red, 5, 900, "oak"));
    // Unseeded is seed 1, as for the classic scatter; the classic stays the default.
    r = runTool({"list", m, "--landmass", "900", "--type", "oak", "--density", "5", "--output", out, "--scatter", "even"});
    EvenRand one(1);
    EXPECT_EQ(readBytes(out), engineList(one, Channel::Red, 5, 900, "oak"));
    r = runTool({"list", m, "--landmass", "900", "--type", "oak", "--density", "5", "--output", out});
    CrtRand classic;
    EXPECT_EQ(readBytes(out), engineList(classic, Channel::Red, 5, 900, "oak"));
    // multi runs one generator on from list to list.
    r = runTool({"multi", m, "--landmass", "900", "--red", "a:4", "--blue", "c:2", "--dir", dir.string(), "--scatter",
                 "even", "--seed", "8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // One generator for both lists. The red one has to be made first, since the blue one starts
    // where it ended; green was not asked for and takes no draws.
    EvenRand eight(8);
    const std::string red = engineList(eight, Channel::Red, 4, 900, "a");
    EXPECT_EQ(readBytes(dir / "a.txt"), red);
    EXPECT_EQ(readBytes(dir / "c.txt"), engineList(eight, Channel::Blue, 2, 900, "c"));
}

TEST_F(Cli, ListLinesCheckedByHand) {
    // One white pixel on a 2 m landmass, unseeded: draws 41, 18467, 6334 give
    // f = 41/32767, dx = 1, dy = 0 at corner (0, 0); then 26500, 19169, 15724
    // give dx = 1, dy = 0 and f = 26500/32767 = 0.80874050..., which rounds
    // to the float 0.80874049663..., so six digits print 0.80874, not 0.808741.
    const std::string m = mask("one.bmp", solid(1, 1, 255, 255, 255), 1, 1);
    const std::string out = (dir / "o.txt").string();
    const ToolRun r = runTool({"list", m, "--landmass", "2", "--type", "", "--density", "2", "--output", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Saved 2 object(s) \"\" successfully.\n");
    // The last number of each line fits the same f as the position: 41/32767 * 360 - 180 = -179.55
    // and 26500/32767 * 360 - 180 = 111.147. The empty type name leaves just its quotes, and lines
    // end in \r\n.
    EXPECT_EQ(readBytes(out),
              "\"\";1.00125;0.00125126;0;-179.55;\r\n"
              "\"\";1.80874;0.80874;0;111.147;\r\n");
}

TEST_F(Cli, MultiWritesEachChannelInOrderOnOneGenerator) {
    const std::string m = mask("pattern.bmp", pattern(30, 30), 30, 30);
    // Given blue first: still written red, green, blue.
    const ToolRun r = runTool({"multi", m, "--landmass", "900", "--blue", "rock:x:9", "--red", "tree:4",
                               "--green", "bush:2", "--dir", dir.string(), "--seed", "77"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The three calls below share this generator and stand in the order red, green, blue. In
    // another order each list would start from a different draw and the bytes would not match.
    CrtRand rand(77);
    const std::string red = engineList(rand, Channel::Red, 4, 900, "tree");
    const std::string green = engineList(rand, Channel::Green, 2, 900, "bush");
    // In "rock:x:9" the last colon separates the density, so the type is "rock:x" with density 9.
    const std::string blue = engineList(rand, Channel::Blue, 9, 900, "rock:x");
    EXPECT_EQ(readBytes(dir / "tree.txt"), red);
    EXPECT_EQ(readBytes(dir / "bush.txt"), green);
    EXPECT_EQ(readBytes(dir / "rock:x.txt"), blue);
    EXPECT_EQ(r.out, "Saved " + std::to_string(countObjects(view(), Channel::Red, 4)) + " object(s) \"tree\" successfully.\n" +
                         "Saved " + std::to_string(countObjects(view(), Channel::Green, 2)) + " object(s) \"bush\" successfully.\n" +
                         "Saved " + std::to_string(countObjects(view(), Channel::Blue, 9)) + " object(s) \"rock:x\" successfully.\n");
    EXPECT_EQ(r.err, "");

    // Pure red pixels: a full red list, empty green and blue lists.
    const std::string redMask = mask("red.bmp", solid(3, 3, 255, 0, 0), 3, 3);
    // The folder is given with a slash at its end here, which must lead to the same file names. 9
    // red pixels at density 2 make 18 objects.
    const ToolRun pure = runTool({"multi", redMask, "--landmass", "30", "--red", "a:2", "--green", "b:2", "--blue",
                                  "c:2", "--dir", dir.string() + "/"});
    ASSERT_EQ(pure.exitCode, 0) << pure.err;
    EXPECT_EQ(pure.out, "Saved 18 object(s) \"a\" successfully.\nSaved 0 object(s) \"b\" successfully.\n"
                        "Saved 0 object(s) \"c\" successfully.\n");
    // A channel without objects still gets its file, with nothing in it.
    EXPECT_EQ(readBytes(dir / "b.txt"), "");
    EXPECT_EQ(readBytes(dir / "c.txt"), "");
}

// Names outside ASCII: a folder, a mask in it and type names (the list files
// are named after them). Type names are written in the system's code page: on
// Windows the ANSI code page, and the Windows tests run with Central European
// (1250), which has ř and í; a name the code page cannot hold keeps its UTF-8
// bytes. Elsewhere the bytes given are written.
TEST_F(Cli, NamesOutsideAsciiInPathsAndTypes) {
    // Turns a path into UTF-8 bytes, the form in which this test passes arguments, whatever the
    // system's own path encoding is.
    const auto utf8 = [](const fs::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    };
    const fs::path folder = dir / fs::path(u8"bříza");
    fs::create_directories(folder);
    // Sets the fixture's fields by hand because mask() takes its file name as a plain string and
    // this name needs a real path object. Without them view() and engineList() would not show the
    // mask the tool reads.
    pixels = pattern(12, 12);
    width = height = 12;
    writeBytes(folder / fs::path(u8"bříza.bmp"), bmp24(pixels, 12, 12));
    const std::string m = utf8(folder / fs::path(u8"bříza.bmp"));
#if defined(_WIN32)
    // Stops the test under another code page, where the expected bytes below would be the wrong
    // ones.
    ASSERT_EQ(GetACP(), 1250u) << "the Windows tests run with LANG=cs_CZ.UTF-8";
    const std::string birch = "b\xF8\xEDza";
#else
    const std::string birch = "bříza";
#endif
    const std::string japan = "日本";  // in no single-byte code page

    ToolRun r = runTool({"multi", m, "--landmass", "1200", "--red", "bříza:3", "--green", japan + ":2", "--dir",
                         utf8(folder), "--seed", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Red is written before green on this one generator, so the two calls below must stay in that
    // order.
    CrtRand rand(5);
    EXPECT_EQ(readBytes(folder / fs::path(u8"bříza.txt")), engineList(rand, Channel::Red, 3, 1200, birch));
    EXPECT_EQ(readBytes(folder / fs::path(u8"日本.txt")), engineList(rand, Channel::Green, 2, 1200, japan));
    EXPECT_EQ(r.out, "Saved " + std::to_string(countObjects(view(), Channel::Red, 3)) + " object(s) \"" + birch +
                         "\" successfully.\nSaved " + std::to_string(countObjects(view(), Channel::Green, 2)) +
                         " object(s) \"" + japan + "\" successfully.\n");

    r = runTool({"list", m, "--landmass", "1200", "--type", "bříza", "--density", "3", "--output",
                 utf8(folder / fs::path(u8"seznam.txt"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A separate run without a seed starts from a fresh generator, not from where the run above
    // ended.
    CrtRand unseeded;
    EXPECT_EQ(readBytes(folder / fs::path(u8"seznam.txt")), engineList(unseeded, Channel::Red, 3, 1200, birch));
}

TEST_F(Cli, UnreadableMasksExitOneWithTheReason) {
    const std::string missing = (dir / "none.bmp").string();
    ToolRun r = runTool({"info", missing, "--landmass", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kError + "Cannot read mask \"" + missing + "\": No such file or directory.\n");
    EXPECT_EQ(r.out, "");

    const fs::path text = dir / "notes.bmp";
    // 100 times the letter x: the file exists and can be read but is no picture.
    writeBytes(text, std::vector<std::uint8_t>(100, 'x'));
    const std::string out = (dir / "o.txt").string();
    r = runTool({"list", text.string(), "--landmass", "20", "--type", "t", "--density", "1", "--output", out});
    EXPECT_EQ(r.exitCode, 1);
    // Compares the beginning alone, as the reason after the colon is the decoder's wording.
    EXPECT_EQ(r.err.rfind(kError + "Cannot read mask \"" + text.string() + "\": ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    // The mask is read before the list is created, so a refused mask must not leave an empty list
    // behind.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Cli, SquareBelowOneMetreIsRefusedBeforeTheFileIsTouched) {
    const std::string m = mask("white.bmp", solid(4, 4, 255, 255, 255), 4, 4);
    const fs::path out = dir / "keep.txt";
    writeBytes(out, {'o', 'l', 'd'});
    ToolRun r = runTool({"list", m, "--landmass", "3", "--type", "t", "--density", "1", "--output", out.string()});
    EXPECT_EQ(r.exitCode, 1);
    // 3 m over 4 pixels are squares of 0.75 m, and 16 white pixels at density 1 ask for 16
    // objects. The tool shows the engine's own text for this.
    EXPECT_EQ(r.err, kError + listProblem(3, 4, 0.75f, 16) + "\n");
    EXPECT_NE(r.err.find("0.75 m"), std::string::npos);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readBytes(out), "old");

    // No objects: the empty list is written as usual.
    const std::string black = mask("black.bmp", solid(4, 4, 0, 0, 0), 4, 4);
    // The squares are just as small here, but nothing has to be placed, so there is no refusal and
    // the old contents are replaced by an empty list.
    r = runTool({"list", black, "--landmass", "3", "--type", "t", "--density", "1", "--output", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Saved 0 object(s) \"t\" successfully.\n");
    EXPECT_EQ(readBytes(out), "");
}

TEST_F(Cli, MultiGoesOnAfterAFailedChannelAndExitsOne) {
    const std::string m = mask("pattern.bmp", pattern(20, 20), 20, 20);
    // Runs multi with the same red and blue lists and a green name to choose, so that two runs
    // differ in nothing but the fate of the green list.
    const auto run = [&](const std::string& greenName) {
        return runTool({"multi", m, "--landmass", "400", "--red", "tree:3", "--green", greenName + ":5", "--blue",
                        "rock:4", "--dir", dir.string()});
    };
    const ToolRun good = run("bush");
    ASSERT_EQ(good.exitCode, 0) << good.err;
    const std::string blueAlone = readBytes(dir / "rock.txt");
    // Removed so that the last check cannot pass on the file left by the first run.
    fs::remove(dir / "rock.txt");

    // The green list names a folder that does not exist.
    const ToolRun r = run("no/bush");
    // One failed list is enough for exit code 1, although the other two were written.
    EXPECT_EQ(r.exitCode, 1);
    const std::string greenPath = (dir / "no/bush.txt").string();
    EXPECT_EQ(r.err, kError + "Cannot create \"" + greenPath + "\": No such file or directory.\n");
    EXPECT_EQ(r.out.find("\"no/bush\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("object(s) \"tree\" successfully."), std::string::npos);
    EXPECT_NE(r.out.find("object(s) \"rock\" successfully."), std::string::npos);
    // Blue is the list a run without the failure writes.
    EXPECT_EQ(readBytes(dir / "rock.txt"), blueAlone);
}

TEST_F(Cli, ProgressLineOnlyOnATerminal) {
    POSIX_ONLY();
    const std::string m = mask("white.bmp", solid(64, 64, 255, 255, 255), 64, 64);
    const std::string out = (dir / "o.txt").string();
    const std::vector<std::string> args = {"list", m, "--landmass", "640", "--type", "t", "--density", "2", "--output", out};
    const ToolRun tty = runTool(args, {.stderrOnTerminal = true});
    EXPECT_EQ(tty.exitCode, 0);
    EXPECT_EQ(tty.err.rfind("\rGenerating object 0/8192", 0), 0u) << tty.err;
    // The line is wiped before the tool ends: it finishes with spaces and \r.
    EXPECT_EQ(tty.err.back(), '\r');
    EXPECT_EQ(tty.out, "Saved 8192 object(s) \"t\" successfully.\n");
    const std::string bytes = readBytes(out);

    const ToolRun plain = runTool(args);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(readBytes(out), bytes);

    const ToolRun multi = runTool({"multi", m, "--landmass", "640", "--green", "g:1", "--blue", "b:1", "--dir",
                                   dir.string()}, {.stderrOnTerminal = true});
    EXPECT_EQ(multi.exitCode, 0);
    // Its lists are written together: one line for all of them.
    EXPECT_EQ(multi.err.rfind("\rGenerating object 0/8192", 0), 0u) << multi.err;
}

TEST_F(Cli, TheSampleMaskIsWhatItsGeneratorDrawsAndLoads) {
    const fs::path made = dir / "mask.bmp";
    // Fatal, because the comparison below needs the file the generator was to draw.
    ASSERT_EQ(std::system((std::string(VELSTRA2_MAKE_MASK) + " " + made.string()).c_str()), 0);
    EXPECT_EQ(readBytes(made), readBytes(VELSTRA2_EXAMPLE_MASK));
    // The second mask of the two-mask recipe.
    const fs::path rocks = dir / "rocks.bmp";
    ASSERT_EQ(std::system((std::string(VELSTRA2_MAKE_MASK) + " --rocks " + rocks.string()).c_str()), 0);
    EXPECT_EQ(readBytes(rocks), readBytes(fs::path(VELSTRA2_EXAMPLE_MASK).parent_path() / "rocks.bmp"));
    // The figures the README shows for it.
    const ToolRun r = runTool({"info", VELSTRA2_EXAMPLE_MASK, "--landmass", "2048", "--channel", "green", "--density", "10"});
    EXPECT_EQ(r.exitCode, 0);
    // Squares of 8 m on 2048 m mean that the sample is 256 pixels wide.
    EXPECT_EQ(r.out, "Square Size: 8.000000 m\nObjects: 78250\n");
}

// The example shapefiles are what their generator writes, and read as the
// roads and the lake it draws over the sample mask's landmass.
TEST_F(Cli, TheExampleShapefilesAreWhatTheirGeneratorWrites) {
    ASSERT_EQ(std::system((std::string(VELSTRA2_MAKE_SHAPES) + " " + dir.string()).c_str()), 0);
    const fs::path examples = fs::path(VELSTRA2_EXAMPLE_MASK).parent_path();
    for (const char* file : {"roads.shp", "roads.shx", "roads.dbf", "lake.shp", "lake.shx", "lake.dbf"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readBytes(dir / file), readBytes(examples / file));
    }
    ShapeSet roads, lake;
    const ShapeFileInfo r = readShapeFile((examples / "roads.shp").string(), "WIDTH", roads);
    const ShapeFileInfo l = readShapeFile((examples / "lake.shp").string(), "", lake);
    EXPECT_EQ(r.kind, ShapeKind::PolyLine);
    ASSERT_EQ(roads.size(), 4u);
    std::vector<double> widths;
    for (std::size_t i = 0; i < roads.size(); ++i) widths.push_back(roads[i].width);
    EXPECT_EQ(widths, (std::vector<double>{128, 8, 6, 3.5}));
    EXPECT_EQ(roads[3].parts(), 2u);
    EXPECT_EQ(l.kind, ShapeKind::Polygon);
    ASSERT_EQ(lake.size(), 1u);
    EXPECT_EQ(lake[0].parts(), 2u);
    for (const ShapeFileInfo* info : {&r, &l}) {
        ASSERT_TRUE(info->extent);
        EXPECT_GE(info->extent->minX, 0);
        EXPECT_GE(info->extent->minY, 0);
        EXPECT_LE(info->extent->maxX, 2048);
        EXPECT_LE(info->extent->maxY, 2048);
    }
}

// A 16384 x 16384 mask, made here as a 1-bit file (32 MiB): blocks of 64 x 64
// pixels, white and black like a chessboard, so half the pixels are white.
TEST_F(Cli, ALargeMaskLoadsAndCounts) {
    constexpr int kSide = 16384;
    // One bit a pixel makes 2048 bytes a row. That is a multiple of four, so the rows need no
    // padding, which BMP would otherwise ask for.
    constexpr std::uint32_t kRowBytes = kSide / 8;
    std::vector<std::uint8_t> file = bmpHeader(kSide, kSide, 1, kRowBytes * kSide, 2);
    // Palette entries are blue, green, red and a zero byte, so a 0 bit means black and a 1 bit
    // white.
    for (std::uint8_t c : {0, 0, 0, 0, 255, 255, 255, 0}) file.push_back(c);  // black, white
    std::vector<std::uint8_t> row(kRowBytes);
    // Runs from the last row to the first, since a BMP of positive height stores its bottom row
    // first.
    for (int y = kSide - 1; y >= 0; --y) {
        // Byte i covers the pixels 8 * i to 8 * i + 7, so i * 8 / 64 is the block's column: bytes
        // 0 to 7 belong to block 0, bytes 8 to 15 to block 1. A block is uniform across each byte,
        // which is why whole bytes of 0xFF or 0x00 will do.
        for (std::uint32_t i = 0; i < kRowBytes; ++i) row[i] = ((i * 8 / 64 + y / 64) % 2 == 0) ? 0xFF : 0x00;
        file.insert(file.end(), row.begin(), row.end());
    }
    const fs::path big = dir / "big.bmp";
    writeBytes(big, file);
    file = {};
    const ToolRun r = runTool({"info", big.string(), "--landmass", "500000", "--density", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Half of 16384 * 16384 pixels are white, 134217728, and three objects in each give 402653184.
    EXPECT_EQ(r.out, "Square Size: 30.517578 m\nObjects: 402653184\n");
}

// Every corpus file through the batch tool: it prints the counts of the
// decoded picture or the decoder's refusal, and never dies of a signal.
TEST(CliCorpus, EveryFileIsReadOrRefusedNeverCrashes) {
    if (!corpusPresent()) GTEST_SKIP() << corpusMissingMessage();
    std::map<char, std::array<int, 3>> tally;  // class -> read, refused, crashed
    for (const auto& [name, e] : readManifest()) {
        SCOPED_TRACE(name);
        const std::string path = (corpusDir() / name).string();
        const ToolRun r = runTool({"info", path, "--landmass", "2048", "--channel", "green", "--density", "100"});
        std::string expectedOut, expectedErr;
        // The engine's reader, called in the test, decides what to expect: counts if it can decode
        // the file, its error text if it throws. The tool has to agree either way, so files need
        // no expected results of their own here.
        try {
            const MaskRaster mask = readMaskFile(path);
            expectedOut = squareSizeText(squareSize(2048, mask.width())) + "\n" +
                          objectsText(countObjects(mask.view(), Channel::Green, 100)) + "\n";
        } catch (const MaskFileError& error) {
            expectedErr = kError + error.what() + "\n";
        }
        // Exit code 0 counts as read and 1 as refused; whatever else comes back goes into the
        // third place.
        ++tally[e.cls][r.exitCode == 0 ? 0 : r.exitCode == 1 ? 1 : 2];
        EXPECT_EQ(r.exitCode, expectedErr.empty() ? 0 : 1);
        EXPECT_EQ(r.out, expectedOut);
        EXPECT_EQ(r.err, expectedErr);
        // Files of class 'g' must be read. Without this check a refusal would pass as long as the
        // engine and the tool agreed on it.
        if (e.cls == 'g') {
            EXPECT_EQ(r.exitCode, 0);
        }
    }
    // Printed for the reader of the test log and not checked.
    for (const auto& [cls, n] : tally)
        std::printf("class %c: %d read, %d refused, %d crashed\n", cls, n[0], n[1], n[2]);
}

namespace {

// A folder this process cannot create files in: a read-only one made here,
// or, for root (whom permissions do not stop), /sys, where nobody can.
std::string unwritableFolder(const fs::path& scratch) {
#if defined(_WIN32)
    (void)scratch;
    // An empty string means there is no such folder, and the caller leaves the case out.
    return "";
#else
    // Permission bits stop an ordinary user, so a folder without the write bit is enough.
    if (::geteuid() != 0) {
        const fs::path ro = scratch / "read-only";
        fs::create_directories(ro);
        // The execute bit stays, as without it the path could not even be looked up inside the
        // folder.
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        return ro.string();
    }
    const std::string sys = "/sys";
    const std::string probe = sys + "/velstra2-probe.txt";
    // If the probe file can be created after all, it is removed again and the folder is not used.
    if (std::FILE* f = std::fopen(probe.c_str(), "wb")) {
        std::fclose(f);
        std::remove(probe.c_str());
        return "";
    }
    return sys;
#endif
}

// One way in which writing a list can fail. The path has to be the test folder plus name plus
// ".txt", because list is given the path while multi builds it from the name, and both are meant
// to hit the same obstacle.
struct WriteFault {
    std::string name;
    std::string path;    // where the list goes
    // Empty for the case whose text depends on the number of objects; it is then built for each
    // command.
    std::string reason;  // the message after "velstra2-cli: error: "
};

}  // namespace

// Lists that cannot be written: an error naming the file and the reason, exit
// 1 and no success text; multi still writes the other channels, and those
// are the lists a run without the fault writes.
TEST_F(Cli, WriteFaultsAreErrorsAndMultiGoesOn) {
    POSIX_ONLY();
    const std::string m = mask("pattern.bmp", pattern(16, 16), 16, 16);
    const std::int64_t redTotal = countObjects(view(), Channel::Red, 3);
    const std::int64_t greenTotal = countObjects(view(), Channel::Green, 2);
    // A folder that already has the name of the list file, so opening it for writing fails.
    fs::create_directories(dir / "sub.txt");
#if !defined(_WIN32)
    // Opening this one works and writing to it fails with "no space left", so the fault shows up
    // later than in the other cases.
    fs::create_symlink("/dev/full", dir / "full.txt");
#endif
    // 300 letters are more than the 255 bytes that common file systems allow for a name.
    const std::string longName(300, 'a');
    std::vector<WriteFault> faults = {
        {"none/x", (dir / "none/x.txt").string(), "Cannot create \"" + (dir / "none/x.txt").string() +
                                                      "\": No such file or directory."},
        {"sub", (dir / "sub.txt").string(), "Cannot create \"" + (dir / "sub.txt").string() + "\": Is a directory."},
        {"full", (dir / "full.txt").string(), ""},  // the totals differ per command: set below
        {longName, (dir / (longName + ".txt")).string(),
         "Cannot create \"" + (dir / (longName + ".txt")).string() + "\": File name too long."},
    };
    const std::string ro = unwritableFolder(dir);
    if (!ro.empty()) {
        // Expresses the folder relative to the test folder, since multi puts its --dir in front of
        // the type name. For a folder elsewhere this gives a path that climbs out first, of the
        // form ../../sys/x.
        const std::string type = fs::relative(fs::path(ro) / "x", dir).string();
        const std::string path = (dir / type).string() + ".txt";
        faults.push_back({type, path, "Cannot create \"" + path + "\": Permission denied."});
    } else {
        std::printf("no unwritable folder here: that case is skipped\n");
    }
    // The total is a parameter because list asks for red at density 3 and multi for green at
    // density 2, which give different numbers.
    auto fullReason = [](const std::string& path, std::int64_t total) {
        return "Writing \"" + path + "\" failed: No space left on device. None of the " + std::to_string(total) +
               " object(s) could be written; the file is empty.";
    };

    // The reference run: every list written.
    ToolRun r = runTool({"multi", m, "--landmass", "160", "--red", "tree:3", "--green", "bush:2", "--blue", "rock:4",
                         "--dir", dir.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The blue list of a run in which green was written. In the loop it shows that a failed green
    // list leaves the draws of the following list unchanged.
    const std::string rock = readBytes(dir / "rock.txt");
    const std::string saved = "Saved " + std::to_string(redTotal) + " object(s) \"tree\" successfully.\n";

    for (const WriteFault& f : faults) {
        SCOPED_TRACE(f.name.substr(0, 20));
        r = runTool({"list", m, "--landmass", "160", "--type", "tree", "--density", "3", "--output", f.path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, kError + (f.reason.empty() ? fullReason(f.path, redTotal) : f.reason) + "\n");
        EXPECT_EQ(r.out, "");

        // Removed on each round, so the comparison at the end looks at a file made by this very
        // run.
        fs::remove(dir / "rock.txt");
        r = runTool({"multi", m, "--landmass", "160", "--red", "tree:3", "--green", f.name + ":2", "--blue", "rock:4",
                     "--dir", dir.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, kError + (f.reason.empty() ? fullReason(f.path, greenTotal) : f.reason) + "\n");
        // Red's line comes first and blue's follows at once: nothing is said on standard output
        // about the failed list in between.
        EXPECT_EQ(r.out, saved + "Saved " + std::to_string(countObjects(view(), Channel::Blue, 4)) +
                             " object(s) \"rock\" successfully.\n");
        EXPECT_EQ(readBytes(dir / "rock.txt"), rock);
    }
}

// A list cut off midway keeps its lines and says how many of how many.
TEST_F(Cli, AListCutOffMidwayKeepsItsLines) {
    POSIX_ONLY();
    // 64 * 64 pixels at density 5 are 20480 lines, the total in the message below.
    const std::string m = mask("white.bmp", solid(64, 64, 255, 255, 255), 64, 64);
    const fs::path out = dir / "o.txt";
    const ToolRun full = runTool({"list", m, "--landmass", "64", "--type", "t", "--density", "5", "--output", out.string()});
    ASSERT_EQ(full.exitCode, 0);
    const std::string all = readBytes(out);

    // The list is sure to cross this limit: a line cannot be shorter than 14 bytes, such as
    // "t";0;0;0;0; and its line end, and 20480 * 14 = 286720.
    const long limit = 50000;  // bytes the system lets the file have
    const ToolRun r = runTool({"list", m, "--landmass", "64", "--type", "t", "--density", "5", "--output", out.string()},
                              {.fileSizeLimit = limit});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    const std::string kept = readBytes(out);
    ASSERT_LE(kept.size(), static_cast<std::size_t>(limit));
    // The same command with the same unseeded generator, so what was kept has to be the start of
    // the full list.
    EXPECT_EQ(kept, all.substr(0, kept.size()));
    std::int64_t lines = 0;
    // Counts line ends, so a torn last line would not be counted and the number in the message
    // would show the difference.
    for (char c : kept) lines += c == '\n';
    EXPECT_EQ(r.err, kError + "Writing \"" + out.string() + "\" failed: File too large. Only " + std::to_string(lines) +
                         " of 20480 object(s) were written; they are kept in the file.\n");
    EXPECT_TRUE(kept.empty() || kept.back() == '\n') << "the file ends in a torn line";
}

// A command refused before it writes leaves an existing list as it was.
TEST_F(Cli, RefusedCommandsLeaveExistingListsAlone) {
    const fs::path out = dir / "keep.txt";
    writeBytes(out, {'o', 'l', 'd'});
    const std::string m = mask("white.bmp", solid(4, 4, 255, 255, 255), 4, 4);
    const std::vector<std::vector<std::string>> refused = {
        {"list", m, "--landmass", "1", "--type", "t", "--density", "1", "--output", out.string()},          // usage
        {"list", (dir / "no.bmp").string(), "--landmass", "9", "--type", "t", "--density", "1", "--output", out.string()},
        {"list", m, "--landmass", "3", "--type", "t", "--density", "1", "--output", out.string()},          // square < 1 m
        {"multi", m, "--landmass", "3", "--red", "keep:1", "--dir", dir.string()},
        {"multi", m, "--landmass", "9", "--red", "keep:1", "--red", "other:1", "--dir", dir.string(), "--spacing",
         "keep=1", "--spacing", "oter=1"},  // usage, found after the options
    };
    for (const auto& args : refused) {
        const ToolRun r = runTool(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readBytes(out), "old");
    }
    // Masks whose damage lies past their first rows: the counting read
    // finds it before any list is touched, whatever the scatter.
    std::vector<std::vector<std::uint8_t>> rows(64, std::vector<std::uint8_t>(3 * 64));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i) rows[r][i] = static_cast<std::uint8_t>(r * 131 + i * 7 + i * i);
    std::vector<std::uint8_t> png = pngOf(64, rows, 8, 2);
    png.resize(png.size() * 9 / 10);  // the last rows' data, and the end of the file, gone
    std::vector<std::uint8_t> bmp = bmp24(solid(64, 64, 255, 255, 255), 64, 64);
    bmp.resize(bmp.size() - 3 * 64);  // the picture's top row, last in the file, cut short
    const fs::path cutPng = dir / "cut.png", cutBmp = dir / "cut.bmp";
    writeBytes(cutPng, png);
    writeBytes(cutBmp, bmp);
    for (const fs::path& cut : {cutPng, cutBmp})
        for (const char* scatter : {"classic", "even"}) {
            SCOPED_TRACE(cut.string() + " " + scatter);
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{"list", cut.string(), "--landmass", "64", "--type", "t", "--density", "1",
                                           "--output", out.string(), "--scatter", scatter},
                  std::vector<std::string>{"multi", cut.string(), "--landmass", "64", "--red", "keep:1", "--green",
                                           "new:1", "--dir", dir.string(), "--scatter", scatter}}) {
                const ToolRun r = runTool(args);
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.err.rfind(kError + "Cannot read mask \"" + cut.string() + "\": ", 0), 0u) << r.err;
                EXPECT_EQ(readBytes(out), "old");
                EXPECT_FALSE(fs::exists(dir / "new.txt"));
            }
        }
}

// Results that cannot reach standard output are a failure too.
TEST_F(Cli, AFullStandardOutputIsAnError) {
    POSIX_ONLY();
    const std::string m = mask("white.bmp", solid(4, 4, 255, 255, 255), 4, 4);
    // Writing to /dev/full fails with "no space left", so the counts are worked out but cannot be
    // delivered.
    const ToolRun r = runTool({"info", m, "--landmass", "20"}, {.stdoutPath = "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kError + "cannot write to standard output: No space left on device\n");
}

TEST_F(Cli, PictureAListsPictureLightsExactlyThePixelsOfItsObjects) {
    const std::vector<std::uint8_t> rgb = handful();
    const std::string m = mask("m.bmp", rgb, 8, 8);
    // 8 pixels on 64 m and a 16-pixel picture: 4 m a picture pixel, so the
    // classic scatter, whose objects keep to the first 7 m of each 8 m
    // square, and the even one light different pixels.
    for (const char* scatter : {"classic", "even"}) {
        SCOPED_TRACE(scatter);
        // The arguments that both commands take. The seed is among them, because the two pictures
        // can be equal only if both place the same objects.
        const std::vector<std::string> common = {m, "--landmass", "64", "--type", "t", "--density", "3",
                                                 "--picture-size", "16", "--seed", "9", "--scatter", scatter};
        std::vector<std::string> args = {"list"};
        args.insert(args.end(), common.begin(), common.end());
        // These four arguments have to stay at the end: the part for the picture command below
        // cuts them off by their number.
        args.insert(args.end(), {"--output", path("t.txt"), "--picture", path("list.png")});
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Saved 9 object(s) \"t\" successfully.\nSaved the picture \"" + path("list.png") +
                             "\" of 9 object(s).\n");
        const std::set<std::pair<int, int>> lit = pixelsOf(readBytes(path("t.txt")), 64, 16);
        // The three red pixels of the mask cover separate squares of 2 x 2 picture pixels, so
        // their objects light at least three.
        EXPECT_GE(lit.size(), 3u);

        const Png png = readPng(path("list.png"));
        ASSERT_EQ(png.size, 16);
        for (int row = 0; row < 16; ++row)
            for (int c = 0; c < 16; ++c) {
                // 16 picture pixels show 8 mask pixels, so halving row and column gives the mask
                // pixel behind, and the factor 3 leads to its red byte.
                const int red = rgb[static_cast<std::size_t>(((row / 2) * 8 + c / 2) * 3)];
                // Objects are pure white. Elsewhere the mask shows through: 255 becomes 255 * 77 /
                // 256 = 76 and black stays 0, so an object cannot be mistaken for the mask.
                const Rgb expected = lit.count({c, row}) ? Rgb{255, 255, 255} : Rgb{faint(red), faint(red), faint(red)};
                EXPECT_EQ(png.at(c, row), expected) << c << "," << row;
            }

        // The picture command draws the same without writing a list.
        args[0] = "picture";
        // Drops --output and --picture with their values. The picture command takes its PNG
        // through --output, which is added again below.
        args.erase(args.end() - 4, args.end());
        args.insert(args.end(), {"--output", path("alone.png")});
        // Removed first, so that its absence afterwards proves the picture command wrote no list.
        fs::remove(path("t.txt"));
        r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Saved the picture \"" + path("alone.png") + "\" of 9 object(s).\n");
        EXPECT_FALSE(fs::exists(path("t.txt")));
        EXPECT_EQ(readBytes(path("alone.png")), readBytes(path("list.png")));
    }
}

TEST_F(Cli, PictureMultisPictureDrawsEachChannelInItsColour) {
    const std::vector<std::uint8_t> rgb = handful();
    const std::string m = mask("m.bmp", rgb, 8, 8);
    for (const char* scatter : {"classic", "even"}) {
        SCOPED_TRACE(scatter);
        ToolRun r = runTool({"multi", m, "--landmass", "64", "--red", "a:2", "--green", "b:3", "--blue", "c:1",
                             "--dir", dir.string(), "--picture", path("multi.png"), "--picture-size", "16",
                             "--scatter", scatter});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Three red pixels at density 2, two green at 3 and two blue at 1 make 6 + 6 + 2 = 14
        // objects.
        EXPECT_NE(r.out.find("Saved the picture \"" + path("multi.png") + "\" of 14 object(s).\n"), std::string::npos)
            << r.out;
        // The lit pixels of each list by channel number, in the order of the three bytes of a
        // pixel.
        const std::set<std::pair<int, int>> lit[3] = {pixelsOf(readBytes(dir / "a.txt"), 64, 16),
                                                      pixelsOf(readBytes(dir / "b.txt"), 64, 16),
                                                      pixelsOf(readBytes(dir / "c.txt"), 64, 16)};
        const Png png = readPng(path("multi.png"));
        ASSERT_EQ(png.size, 16);
        for (int row = 0; row < 16; ++row)
            for (int c = 0; c < 16; ++c)
                for (int ch = 0; ch < 3; ++ch) {
                    const int v = rgb[static_cast<std::size_t>(((row / 2) * 8 + c / 2) * 3 + ch)];
                    // Each channel is judged alone: a pixel can be lit in red by one list and show
                    // the faint mask or a second object in green.
                    EXPECT_EQ(png.at(c, row)[ch], lit[ch].count({c, row}) ? 255 : faint(v))
                        << c << "," << row << " channel " << ch;
                }
        // The picture command with multi's channels draws the same.
        r = runTool({"picture", m, "--landmass", "64", "--red", "a:2", "--green", "b:3", "--blue", "c:1", "--output",
                     path("alone.png"), "--picture-size", "16", "--scatter", scatter});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readBytes(path("alone.png")), readBytes(path("multi.png")));
    }
}

TEST_F(Cli, PictureAPictureThatCannotBeWrittenOrPlacedIsAnError) {
    const std::string m = mask("m.bmp", handful(), 8, 8);
    const std::string nowhere = path("none/p.png");
    // The folder does not exist, so the PNG cannot be created although the objects could be
    // placed.
    ToolRun r = runTool({"picture", m, "--landmass", "64", "--density", "5", "--output", nowhere});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(kError + "Cannot create \"" + nowhere + "\": ", 0), 0u) << r.err;

    // Half-metre squares: the classic scatter cannot place them, the even one can.
    r = runTool({"picture", m, "--landmass", "4", "--density", "5", "--output", path("p.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("below one metre"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("p.png")));
    r = runTool({"picture", m, "--landmass", "4", "--density", "5", "--output", path("p.png"), "--scatter", "even"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With no --picture-size given, the picture has 1024 pixels a side.
    EXPECT_EQ(readPng(path("p.png")).size, 1024);

    // A list that fails leaves no picture behind.
    r = runTool({"list", m, "--landmass", "64", "--type", "t", "--density", "5", "--output", nowhere, "--picture",
                 path("q.png")});
    // The list was to go into the missing folder. The picture's own path is fine, but a picture
    // without its list is not wanted.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The picture \"" + path("q.png") + "\" was not drawn, since a list failed."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("q.png")));
}

// The progress line's text: count, percentage (rounded down, so 100.0% only
// at the end), then once 0.2 s have passed the rate and the time left.
TEST(ProgressLine, TextShowsPercentageRateAndTimeLeft) {
    // Traced for 1200000 of 4194304 in 0.5 s: 28.61% is cut to 28.6, the rate is 2.4 million a
    // second, and the 2994304 left take 1.25 s, shown as 0:01. In the next row 9999000 objects at
    // 1000 a second are 9999 s, or 2:46:39. An empty list counts as 100.0% and has no rate, which
    // also avoids dividing by 0.
    const struct {
        std::int64_t written, total;
        double seconds;
        const char* text;
    } rows[] = {
        {0, 8192, 0.0, "Generating object 0/8192  0.0%"},
        {8191, 8192, 0.1, "Generating object 8191/8192  99.9%"},
        {1200000, 4194304, 0.5, "Generating object 1200000/4194304  28.6%  2.40M objects/s  0:01 left"},
        {1000, 10000000, 1.0, "Generating object 1000/10000000  0.0%  1.00k objects/s  2:46:39 left"},
        {500, 1000, 2.0, "Generating object 500/1000  50.0%  250 objects/s  0:02 left"},
        {4194304, 4194304, 3.0, "Generating object 4194304/4194304  100.0%  1.40M objects/s  0:00 left"},
        {0, 0, 1.0, "Generating object 0/0  100.0%"},
    };
    for (const auto& row : rows) EXPECT_EQ(cli::progressText("", row.written, row.total, row.seconds), row.text);
    // The prefix is put in front unchanged, so the text that says which file is being written
    // brings its own space at the end.
    EXPECT_EQ(cli::progressText("File 2 of 3. ", 1, 2, 0), "File 2 of 3. Generating object 1/2  50.0%");
}

namespace {

// Counts line ends, so an unfinished last line does not count as written.
std::int64_t lineCount(const std::string& bytes) { return std::count(bytes.begin(), bytes.end(), '\n'); }

}  // namespace

// Standard output as a pipe, signals and file size limits: POSIX runs.
#if !defined(_WIN32)

// "--output -" writes the list to standard output; whenever the list goes
// there (also as /dev/stdout), the result line goes to standard error and
// the list stays clean.
TEST_F(Cli, ListToStandardOutputKeepsTheResultLineOut) {
    // The expected list is made once; both ways of naming standard output have to give these
    // bytes.
    const std::string m = mask("pattern.bmp", pattern(40, 40), 40, 40);
    CrtRand rand;
    const std::string expected = engineList(rand, Channel::Red, 7, 1000, "tree");
    const std::string saved = "Saved " + std::to_string(countObjects(view(), Channel::Red, 7)) +
                              " object(s) \"tree\" successfully.\n";
    for (const std::string output : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(output);
        const ToolRun r = runTool({"list", m, "--landmass", "1000", "--type", "tree", "--density", "7", "--output",
                                   output}, {.stdoutPipe = true});
        // The two streams are checked apart: standard output holds the list and nothing else, so
        // it can be passed on to another program.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, saved);
    }
    // Here "-" is a path in the folder the test runs in, where a tool that took the dash for a
    // file name would have put it.
    EXPECT_FALSE(fs::exists("-")) << "a file named - was created";

    // A file is still a file: the result on standard output.
    const ToolRun file = runTool({"list", m, "--landmass", "1000", "--type", "tree", "--density", "7", "--output",
                                  (dir / "t.txt").string()}, {.stdoutPipe = true});
    EXPECT_EQ(file.out, saved);
    EXPECT_EQ(readBytes(dir / "t.txt"), expected);
}

namespace {

// Waits (up to 20 s) until the file holds at least `bytes`.
bool waitForBytes(const fs::path& file, std::uintmax_t bytes) {
    // 2000 rounds of 10 ms make up the 20 s.
    for (int i = 0; i < 2000; ++i) {
        std::error_code ec;
        // While the file does not exist yet, file_size() sets the error and returns the largest
        // possible number, which would pass for enough bytes; hence the test of ec.
        if (fs::file_size(file, ec) >= bytes && !ec) return true;
        ::usleep(10000);
    }
    return false;
}

// Lines and the count of a list's first lines, as the engine places them.
class FirstLines : public LineSink {
public:
    // A sink that collects the first `count` lines and then refuses, so the engine need not place
    // the millions of objects that follow.
    explicit FirstLines(std::int64_t count) : left_(count) {}
    bool put(std::string_view line) override {
        // Returning false tells the engine to stop. The refused line is not added, so `bytes` ends
        // with exactly the lines asked for.
        if (left_ == 0) return false;
        --left_;
        bytes.append(line);
        return true;
    }
    std::string bytes;

private:
    std::int64_t left_;
};

}  // namespace

// SIGINT, SIGTERM and SIGHUP sent to a real run in the middle of a list: it
// stops, the file ends with its last whole line, the tool says how many of
// how many lines the file holds and exits with 128 + the signal number.
TEST_F(Cli, AnInterruptedListEndsAtAWholeLineAndSaysSo) {
    constexpr int kSide = 512;  // white, density 100: 26 million lines
    const std::string m = mask("white.bmp", solid(kSide, kSide, 255, 255, 255), kSide, kSide);
    const fs::path out = dir / "big.txt";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(out);
        const ToolRun r = runTool({"list", m, "--landmass", "5120", "--type", "t", "--density", "100", "--output",
                                   out.string()},
                                  {.whileRunning = [&](int pid) {
                                      // The signal is sent when 1 MiB is on disk, so the list is
                                      // well under way but far from its end.
                                      EXPECT_TRUE(waitForBytes(out, 1 << 20));
                                      ::kill(pid, signal);
                                  }});
        // 128 plus the number is how shells report a program ended by a signal: SIGINT, number 2,
        // gives 130.
        EXPECT_EQ(r.exitCode, 128 + signal);
        EXPECT_EQ(r.out, "");
        const std::string kept = readBytes(out);
        // Fatal, because the last two bytes are cut out next and an empty string has none.
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n") << "the file ends in a torn line";
        const std::int64_t lines = lineCount(kept);
        // Makes sure the run was really cut short; a list that had been finished would pass the
        // checks of its line ends too.
        EXPECT_LT(lines, std::int64_t{kSide} * kSide * 100);
        EXPECT_EQ(r.err, "velstra2-cli: interrupted: " + std::to_string(lines) + " of 26214400 object(s) written to \"" +
                             out.string() + "\"\n");
        // The lines are the list's first lines.
        FirstLines first(lines);
        CrtRand rand;
        // Places the same objects in the test, on squares of 5120 / 512 = 10 m and from an
        // unseeded generator like the tool's, until the sink has as many lines as the file.
        placeObjects(view(), Channel::Red, 100, squareSize(5120, kSide), "t", rand, first);
        // Compared as a truth value, since EXPECT_EQ would print both texts, each a megabyte or
        // more, on a failure.
        EXPECT_TRUE(kept == first.bytes) << "the kept lines differ from the list's first lines";
    }
}

// multi writes its lists together: interrupted, each file ends at a whole
// line, holds the first lines of its list, and the tool says how many of
// how many each holds.
TEST_F(Cli, AnInterruptedMultiSaysWhatEachListHolds) {
    constexpr int kSide = 512;
    const std::string m = mask("mask.bmp", solid(kSide, kSide, 255, 255, 255), kSide, kSide);
    const fs::path red = dir / "r.txt", green = dir / "g.txt", blue = dir / "b.txt";
    const ToolRun r = runTool({"multi", m, "--landmass", "5120", "--red", "r:1", "--green", "g:100", "--blue", "b:100",
                               "--dir", dir.string()},
                              {.whileRunning = [&](int pid) {
                                  EXPECT_TRUE(waitForBytes(green, 1 << 20));
                                  ::kill(pid, SIGINT);
                              }});
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(r.out, "");
    std::string expected, complete;
    CrtRand rand;
    const std::vector<std::pair<fs::path, int>> lists = {{red, 1}, {green, 100}, {blue, 100}};
    for (const auto& [file, density] : lists) {
        const std::string kept = readBytes(file);
        const std::int64_t lines = lineCount(kept);
        EXPECT_TRUE(kept.empty() || kept.substr(kept.size() - 2) == "\r\n") << file << " ends in a torn line";
        const std::int64_t total = std::int64_t{kSide} * kSide * density;
        if (lines < total)
            expected += "velstra2-cli: interrupted: " + std::to_string(lines) + " of " + std::to_string(total) +
                        " object(s) written to \"" + file.string() + "\"\n";
        else
            complete += (complete.empty() ? "" : ", ") + ("\"" + file.string() + "\"");
        // The lines are the first of the list as it is written alone.
        FirstLines first(lines);
        CrtRand from = rand;
        placeObjects(view(), Channel::Red, density, squareSize(5120, kSide), file.stem().string(), from, first);
        EXPECT_TRUE(kept == first.bytes) << file << ": the kept lines differ from the list's first lines";
        rand.discard(3 * static_cast<std::uint64_t>(total));
    }
    EXPECT_LT(lineCount(readBytes(green)), std::int64_t{kSide} * kSide * 100);
    if (!complete.empty()) expected += "velstra2-cli: complete: " + complete + "\n";
    EXPECT_EQ(r.err, expected);
}

// An interrupt while the masks are counted, before any list is created:
// the tool says so and no file is touched. The mask is a white RLE8 BMP of
// 32768 x 32768 pixels (8 MiB of codes), a billion pixels to decode.
TEST_F(Cli, AnInterruptWhileTheMaskIsCountedLeavesNoFile) {
    POSIX_ONLY();
    constexpr int kSide = 32768;
    std::vector<std::uint8_t> codes;
    for (int y = 0; y < kSide; ++y) {
        for (int left = kSide; left > 0; left -= 255) {
            codes.push_back(static_cast<std::uint8_t>(std::min(left, 255)));
            codes.push_back(1);  // palette entry 1: white
        }
        codes.push_back(0);
        codes.push_back(0);  // end of line
    }
    std::vector<std::uint8_t> file = bmpHeader(kSide, kSide, 8, static_cast<std::uint32_t>(codes.size()), 2, 1);
    for (std::uint8_t c : {0, 0, 0, 0, 255, 255, 255, 0}) file.push_back(c);
    file.insert(file.end(), codes.begin(), codes.end());
    const fs::path big = dir / "big.bmp";
    writeBytes(big, file);
    const fs::path red = dir / "r.txt", green = dir / "g.txt";
    const ToolRun r = runTool({"multi", big.string(), "--landmass", "500000", "--red", "r:1", "--green", "g:1", "--dir",
                               dir.string()},
                              {.whileRunning = [&](int pid) {
                                  ::usleep(300000);
                                  ::kill(pid, SIGINT);
                              }});
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velstra2-cli: interrupted: before \"" + red.string() + "\", \"" + green.string() +
                         "\" were started\n");
    EXPECT_FALSE(fs::exists(red));
    EXPECT_FALSE(fs::exists(green));
}

// A spaced multi writes its lists together: interrupted, each file ends at
// a whole line and the tool says how many lines each holds.
TEST_F(Cli, AnInterruptedSpacedMultiSaysWhatEachFileHolds) {
    constexpr int kSide = 512;
    const std::string m = mask("mask.bmp", solid(kSide, kSide, 255, 255, 255), kSide, kSide);
    const fs::path pine = dir / "pine.txt", birch = dir / "birch.txt", reed = dir / "reed.txt";
    // The small spacing of 1 cm serves to choose the way of writing in which the files grow
    // together.
    const ToolRun r = runTool({"multi", m, "--landmass", "5120", "--red", "pine:60", "--red", "birch:40", "--blue",
                               "reed:100", "--dir", dir.string(), "--spacing", "0.01"},
                              {.whileRunning = [&](int pid) {
                                  // Waits for the last of the three; a tool that wrote the lists
                                  // in turn would have finished the first two by then.
                                  EXPECT_TRUE(waitForBytes(reed, 1 << 20));
                                  ::kill(pid, SIGTERM);
                              }});
    EXPECT_EQ(r.exitCode, 128 + SIGTERM);
    EXPECT_EQ(r.out, "");
    std::string expected;
    for (const fs::path& f : {pine, birch, reed}) {
        const std::string kept = readBytes(f);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n") << f << " ends in a torn line";
        // No total is named, unlike in the message for a list without a spacing. The lines stand
        // in the order of the lists: red's two types, then blue's.
        expected += "velstra2-cli: interrupted: " + std::to_string(lineCount(kept)) + " object(s) written to \"" +
                    f.string() + "\"\n";
    }
    EXPECT_EQ(r.err, expected);
}

// A list that plainly needs more room than its file system has free is
// warned of with both figures, and written all the same (here until it is
// interrupted). Lines of a 100000-byte type name make the list outgrow any
// disk of up to 10 TB free.
TEST_F(Cli, AListLargerThanTheFreeSpaceIsWarnedOf) {
    const std::uintmax_t free = fs::space(dir).available;
    const std::string type(100000, 't');
    const double lines = static_cast<double>(free) / static_cast<double>(type.size()) * 2;  // twice the room
    // A square mask of this side holds side * side * 100 objects at density 100; rounding up keeps
    // the list at no less than the wanted size.
    const int side = static_cast<int>(std::ceil(std::sqrt(lines / 100)));
    // The mask is made in memory and written out as a file, so its side is capped and the test
    // steps aside on very large disks.
    if (side > 2048) GTEST_SKIP() << "too much free space here (" << free << " bytes)";
    const std::string m = mask("white.bmp", solid(side, side, 255, 255, 255), side, side);
    const fs::path out = dir / "huge.txt";
    const ToolRun r = runTool({"list", m, "--landmass", "500000", "--type", type, "--density", "100", "--output",
                               out.string()},
                              {.whileRunning = [&](int pid) {
                                  // A single byte is enough here: it proves that writing began
                                  // after the warning, and the disk is not filled any further than
                                  // needed.
                                  EXPECT_TRUE(waitForBytes(out, 1));
                                  ::kill(pid, SIGINT);
                              }});
    EXPECT_EQ(r.exitCode, 130);
    const std::string total = std::to_string(std::int64_t{side} * side * 100);
    // The figures themselves are not compared, as the free space can change between the test's
    // look at it and the tool's.
    const std::string warning = "velstra2-cli: warning: \"" + out.string() + "\" needs about ";
    ASSERT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" (" + total + " object(s)), but its file system has "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" free; writing anyway\nvelstra2-cli: interrupted: "), std::string::npos) << r.err;
    EXPECT_GT(lineCount(readBytes(out)), 0) << "writing went on after the warning";

    // A list that fits is not warned of.
    const ToolRun small = runTool({"list", m, "--landmass", "500000", "--type", "t", "--density", "1", "--output",
                                   out.string()});
    EXPECT_EQ(small.exitCode, 0);
    EXPECT_EQ(small.err, "");
}

#endif

// Lines of a list as a reader gets them: x, y and the type.
struct ListPoint {
    // Read as double, so that the distance check works on the printed numbers without rounding
    // them again to float.
    double x, y;
    // The number of the list the point came from, so that points of several lists can be put
    // together and still be told apart.
    int list;
};

std::vector<ListPoint> pointsOf(const std::string& bytes, int list) {
    std::vector<ListPoint> points;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        // The last quote and semicolon end the type name, whatever the name itself contains.
        const auto q = line.rfind("\";");
        double x = 0, y = 0;
        EXPECT_EQ(std::sscanf(line.c_str() + q + 2, "%lf;%lf;0;", &x, &y), 2) << line;
        points.push_back(ListPoint{x, y, list});
    }
    return points;
}

// The smallest distance between two of the points (by cells `cell` wide; at
// least `cell` when no two are closer).
double closestOf(const std::vector<ListPoint>& points, double cell) {
    // Sorts the points into square cells. Two points less than `cell` apart differ by at most one
    // cell in each direction, so looking at a point's own cell and the eight around it finds every
    // such pair without comparing all points with each other.
    std::map<std::pair<long, long>, std::vector<std::size_t>> cells;
    const auto at = [&](const ListPoint& p) { return std::make_pair(static_cast<long>(p.x / cell), static_cast<long>(p.y / cell)); };
    for (std::size_t i = 0; i < points.size(); ++i) cells[at(points[i])].push_back(i);
    // Starts at `cell`, the upper limit of what the search can promise: pairs farther apart may
    // lie outside the cells looked at.
    double best = cell;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [cx, cy] = at(points[i]);
        for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx) {
                const auto it = cells.find({cx + dx, cy + dy});
                // find() leaves the map as it is, where the index operator would add empty cells
                // during the search.
                if (it == cells.end()) continue;
                for (std::size_t j : it->second)
                    if (j != i) best = std::min(best, std::hypot(points[j].x - points[i].x, points[j].y - points[i].y));
            }
    }
    return best;
}

// Several types of one channel without a spacing: each is the list multi
// writes for its channel and density, the generator running on from one to
// the next, as if the types came from different channels of the same bytes.
TEST_F(Cli, SeveralTypesOfAChannelAreListsInTheOrderGiven) {
    std::vector<std::uint8_t> grey = pattern(32, 32);
    // Copies red into green and blue. With equal channels the same type and density give the same
    // objects whichever channel they are asked from, which lets the two runs below be compared.
    for (std::size_t p = 0; p < grey.size(); p += 3) grey[p + 1] = grey[p + 2] = grey[p];
    const std::string m = mask("grey.bmp", grey, 32, 32);
    for (const char* scatter : {"classic", "even"}) {
        SCOPED_TRACE(scatter);
        const fs::path one = dir / "one", other = dir / "other";
        fs::create_directories(one);
        fs::create_directories(other);
        // Blue's type is given between the two red ones, yet both red lists have to come before
        // it.
        ToolRun r = runTool({"multi", m, "--landmass", "640", "--red", "pine:6", "--blue", "reed:3", "--red", "birch:4",
                             "--dir", one.string(), "--scatter", scatter, "--seed", "5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Red's types first, in the order given.
        EXPECT_LT(r.out.find("\"pine\""), r.out.find("\"birch\""));
        EXPECT_LT(r.out.find("\"birch\""), r.out.find("\"reed\""));
        // The same three lists as types of three channels. Written in the order red, green, blue,
        // they use the draws in the same sequence as pine, birch and reed above.
        r = runTool({"multi", m, "--landmass", "640", "--red", "pine:6", "--green", "birch:4", "--blue", "reed:3",
                     "--dir", other.string(), "--scatter", scatter, "--seed", "5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* name : {"pine.txt", "birch.txt", "reed.txt"}) {
            EXPECT_FALSE(readBytes(one / name).empty()) << name;
            EXPECT_TRUE(readBytes(one / name) == readBytes(other / name)) << name;
        }
    }
}

// A spaced multi: the lists of all channels and types keep the distance
// from each other as their lines print it, the red types keep their mix,
// the result lines give what the mask asked for and what was left out, and
// info says the same; the same bytes on every run.
TEST_F(Cli, SpacedListsKeepTheirDistanceAcrossListsAndSayWhatWasLeftOut) {
    // Red on the left half at density 60 + 40 asks for 100 a 4 m square,
    // far beyond what 1.5 m apart holds; blue all over at 2.
    std::vector<std::uint8_t> rgb(64 * 64 * 3, 0);
    // Columns 0 to 31 are red, the blue byte is set everywhere; with 256 m over 64 pixels the red
    // half ends at 32 * 4 = 128 m.
    for (int p = 0; p < 64 * 64; ++p) {
        rgb[static_cast<std::size_t>(3 * p)] = p % 64 < 32 ? 255 : 0;
        rgb[static_cast<std::size_t>(3 * p + 2)] = 255;
    }
    const std::string m = mask("halves.bmp", rgb, 64, 64);
    const std::vector<std::string> args = {"multi", m, "--landmass", "256", "--red", "pine:60", "--red", "birch:40",
                                           "--blue", "reed:2", "--dir", dir.string(), "--spacing", "1.5", "--seed", "9"};
    const ToolRun r = runTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<ListPoint> all;
    std::int64_t lines[3] = {};
    const char* names[3] = {"pine", "birch", "reed"};
    std::istringstream out(r.out);
    for (int i = 0; i < 3; ++i) {
        const std::string bytes = readBytes(dir / (std::string(names[i]) + ".txt"));
        const std::vector<ListPoint> points = pointsOf(bytes, i);
        all.insert(all.end(), points.begin(), points.end());
        lines[i] = static_cast<std::int64_t>(points.size());
        std::string line;
        std::getline(out, line);
        long long saved = 0, asked = 0, left = 0;
        // The type name is put into the scan pattern, so the line matches only if it speaks of the
        // list expected at this place.
        const std::string form = std::string("Saved %lld object(s) \"") + names[i] +
                                 "\" successfully; the mask asked for %lld, the spacing left out %lld.";
        ASSERT_EQ(std::sscanf(line.c_str(), form.c_str(), &saved, &asked, &left), 3) << line;
        EXPECT_EQ(saved, lines[i]);
        // The three figures have to add up: what was asked for is either in the file or counted as
        // left out.
        EXPECT_EQ(asked - left, saved);
        // Confirms that the densities really are too high for the distance; with nothing left out
        // the check of the distances would prove little.
        EXPECT_GT(left, 0);
    }
    // Takes the points of all three files together, so it covers the distance between objects of
    // different lists as well as within one.
    EXPECT_GE(closestOf(all, 1.5), 1.5);
    // Densities 60 and 40 ask for a share of 0.6 for the first type. Leaving out objects must not
    // shift it by more than 0.03.
    EXPECT_NEAR(static_cast<double>(lines[0]) / static_cast<double>(lines[0] + lines[1]), 0.6, 0.03);
    for (const ListPoint& p : all)
        if (p.list < 2) {
            // Both red types have to stay on the left half, so no object may have been moved off
            // its channel's pixels to gain room.
            EXPECT_LE(p.x, 128.0);
        }
    // Kept in memory because the second run overwrites the file.
    const std::string pine = readBytes(dir / "pine.txt");
    ASSERT_EQ(runTool(args).exitCode, 0);
    EXPECT_TRUE(readBytes(dir / "pine.txt") == pine);

    // A single list: info tells what list leaves out with the same seed.
    const fs::path list = dir / "alone.txt";
    const ToolRun written = runTool({"list", m, "--landmass", "256", "--type", "t", "--density", "30", "--output",
                                     list.string(), "--spacing", "0.8", "--seed", "2"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const ToolRun info = runTool({"info", m, "--landmass", "256", "--density", "30", "--spacing", "0.8", "--seed", "2"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const std::string listed = readBytes(list);
    const auto kept = static_cast<std::int64_t>(std::count(listed.begin(), listed.end(), '\n'));
    // 32 red columns times 64 rows at density 30 make 61440 objects asked for.
    const std::int64_t asked = 30 * 32 * 64;
    EXPECT_EQ(written.out, "Saved " + std::to_string(kept) + " object(s) \"t\" successfully; the mask asked for " +
                               std::to_string(asked) + ", the spacing left out " + std::to_string(asked - kept) + ".\n");
    // Built from the lines of the file that list wrote, so info, which writes none, has to come to
    // the same result by the same placing.
    EXPECT_EQ(info.out, "Square Size: 4.000000 m\nObjects: " + std::to_string(asked) + "\nSpacing 0.8 m leaves out: " +
                            std::to_string(asked - kept) + " of " + std::to_string(asked) + " (" + std::to_string(kept) +
                            " placed)\n");
}

// The picture of a spaced run lights exactly the pixels of the lists'
// objects, each type of a channel in a colour of its own.
TEST_F(Cli, SpacedPictureDrawsTheObjectsOfTheLists) {
    // Squares of 64 / 16 = 4 m and a picture of 64 pixels, so one picture pixel is 1 m wide.
    const std::string m = mask("mask.bmp", solid(16, 16, 255, 0, 0), 16, 16);
    const ToolRun r = runTool({"multi", m, "--landmass", "64", "--red", "a:3", "--red", "b:2", "--dir", dir.string(),
                               "--spacing", "1.2", "--picture", path("p.png"), "--picture-size", "64"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ToolRun alone = runTool({"picture", m, "--landmass", "64", "--red", "a:3", "--red", "b:2", "--output",
                                   path("q.png"), "--spacing", "1.2", "--picture-size", "64"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    // The picture command writes no lists but has to place the same objects, again from the
    // unseeded start.
    EXPECT_TRUE(readBytes(dir / "p.png") == readBytes(dir / "q.png"));
    const Png png = readPng(dir / "p.png");
    const auto a = pixelsOf(readBytes(dir / "a.txt"), 64, 64), b = pixelsOf(readBytes(dir / "b.txt"), 64, 64);
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
            const Rgb px = png.at(column, row);
            // Both can be true: a pixel of 1 m has a diagonal of 1.41 m, more than the spacing of
            // 1.2 m, so it can hold an object of each type.
            const bool inA = a.count({column, row}) != 0, inB = b.count({column, row}) != 0;
            // a in red, b in red with green: the green byte tells b's pixels.
            EXPECT_EQ(px[1] != 0, inB) << column << "," << row;
            // Where b has an object its colour may cover a's, so a's pixels are judged only
            // outside b's. There the plain mask has a faint red, 255 * 77 / 256 = 76, and an
            // object the full 255.
            if (!inB) {
                EXPECT_EQ(px[0] == 255, inA) << column << "," << row;
            }
        }
}
