// The batch tool's command line: commands, options and their checks.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mask.h"

namespace velstra2::cli {

// A command line the tool cannot run; what() says what is wrong with it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Version, Info, List, Multi };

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
    std::string output;              // list
    std::vector<ChannelList> lists;  // multi: in red, green, blue order
    std::string dir;                 // multi
    std::optional<std::uint32_t> seed;
};

// Reads the arguments after the program name. Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// The --help text.
extern const char* const kUsage;

}  // namespace velstra2::cli
