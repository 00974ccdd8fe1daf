// Runs the built velstra2-cli as a user would and collects what it did.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velstra2::test {

// What starts each of the tool's error messages.
inline const std::string kError = "velstra2-cli: error: ";

struct ToolRun {
    int exitCode = -1;  // -1: did not exit normally (killed by a signal)
    std::string out;
    std::string err;
};

struct RunOptions {
    bool stderrOnTerminal = false;  // stderr is a pseudo-terminal (the progress line shows there)
    std::string stdoutPath = {};    // receives standard output instead of a capture
    long fileSizeLimit = -1;        // bytes; writes beyond fail with EFBIG
    bool stdoutPipe = false;        // standard output is a pipe, read while the tool runs
    std::string workingDir = {};    // the folder the tool starts in (empty: this process's)
    // Called once the tool runs, with its process id (to send it signals).
    std::function<void(int pid)> whileRunning = {};
};

// Runs VELSTRA2_CLI with args and no standard input.
ToolRun runTool(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace velstra2::test
