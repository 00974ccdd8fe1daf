// The batch tool's command line: commands, options and their checks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mask/height_rows.h"
#include "engine/place/layer_rules.h"
#include "engine/place/placing.h"
#include "engine/write/full_line.h"
#include "engine/write/list_job.h"
#include "engine/write/picture.h"

namespace velstra2::cli {

// A command line the tool cannot run; what() says what is wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Info, List, Multi, Picture, Run };

// One list of a command: its channel, type and density, and its spacing in
// a spaced run.
struct ChannelList {
    Channel channel = Channel::Red;
    std::string type;
    int density = 1;
    // Its layer's rules: the spacing in metres is its own (--spacing NAME=R,
    // 0 allowed) or the run's (--spacing R); unset in a spaced run: the list
    // is not spaced. A recipe's layer gives the rest.
    LayerRules rules;
    std::size_t mask = 0;  // of a recipe's masks (a command has one)
};

struct Options {
    Command command = Command::Help;
    std::string mask;
    std::string recipe;              // run, info: the recipe file
    std::vector<std::string> maskNames;  // a recipe's masks, for messages
    int landmass = 0;
    Channel channel = Channel::Red;  // info
    int density = 1;                 // info, list
    std::string type;                // list
    std::string output;              // list; picture: the PNG file
    // list: its one list; multi, picture, info with channel options: in
    // red, green, blue order, a channel's types as given
    std::vector<ChannelList> lists;
    std::string dir;                 // multi, run: the lists' folder
    std::optional<std::uint32_t> seed;
    Scatter scatter = Scatter::Classic;        // list, multi, picture
    std::optional<double> spacing;             // the bare --spacing R: metres, for types with none of their own
    bool spaced = false;                       // any spacing given: the lists are placed by the spaced pass
    std::string picture;                       // list, multi: the PNG file, if any
    int pictureSize = kDefaultPictureSize;     // list, multi, picture
    bool oneList = false;                      // picture: of list's objects (--density), not multi's
    bool byType = false;                       // info: the types of --red, --green, --blue, not --channel
    // The landmass's heightmap (--heightmap; a recipe's replaced), the
    // heights of a PNG's samples (--heights LO:HI) and how its samples lie
    // (--heightmap-grid); info --heightmap describes it alone.
    std::string heightmap;
    std::optional<HeightRange> heights;
    std::optional<HeightGrid> heightmapGrid;
    bool heightmapInfo = false;
    // --line and --origin (a recipe's line and origin when unset).
    std::optional<LineForm> line;
    std::optional<std::pair<double, double>> origin;
};

// Reads the arguments after the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// The --help text.
extern const char* const kUsage;

}  // namespace velstra2::cli
