// The batch tool's command line: commands, options and their checks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/place/placing.h"
#include "engine/write/list_job.h"
#include "engine/write/picture.h"

namespace velstra2::cli {

// A command line the tool cannot run; what() says what is wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Info, List, Multi, Picture };

// One list of the multi command.
struct ChannelList {
    Channel channel = Channel::Red;
    std::string type;
    int density = 1;
};

struct Options {
    Command command = Command::Help;
    std::string mask;
    int landmass = 0;
    Channel channel = Channel::Red;  // info
    int density = 1;                 // info, list
    std::string type;                // list
    std::string output;              // list; picture: the PNG file
    std::vector<ChannelList> lists;  // multi, picture: in red, green, blue order, a channel's types as given
    std::string dir;                 // multi
    std::optional<std::uint32_t> seed;
    Scatter scatter = Scatter::Classic;        // list, multi, picture
    std::optional<double> spacing;             // info, list, multi, picture: metres between objects (even scatter)
    std::string picture;                       // list, multi: the PNG file, if any
    int pictureSize = kDefaultPictureSize;     // list, multi, picture
    bool oneList = false;                      // picture: of list's objects (--density), not multi's
};

// Reads the arguments after the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// The --help text.
extern const char* const kUsage;

}  // namespace velstra2::cli
