// Runs the built velstra2-cli as a user would and collects what it did.
#pragma once

#include <string>
#include <vector>

namespace velstra2::test {

struct ToolRun {
    int exitCode = -1;  // -1: did not exit normally (killed by a signal)
    std::string out;
    std::string err;
};

// Runs VELSTRA2_CLI with args, no standard input. With stderrOnTerminal the
// tool's stderr is a pseudo-terminal (its progress line shows there).
// stdoutPath, when given, receives standard output instead of a capture.
ToolRun runTool(const std::vector<std::string>& args, bool stderrOnTerminal = false,
                const std::string& stdoutPath = "");

}  // namespace velstra2::test
