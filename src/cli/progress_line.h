// The progress line the batch tool draws on a terminal while a list is
// written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "list_job.h"

namespace velstra2::cli {

// Draws "PREFIX Generating object N/M" on one line of a terminal, at most
// about ten times a second, and wipes it when the list is done. Does
// nothing (and costs nothing per line) when the stream is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* terminal);
    ~ProgressLine() { clear(); }

    // The callback for one list; an empty callback when there is no terminal.
    ListProgress forList(std::string prefix);
    // Removes the line, ready for a message.
    void clear();

private:
    void draw(std::int64_t written, std::int64_t total);

    std::FILE* out_;  // null: not a terminal
    std::string prefix_;
    std::chrono::steady_clock::time_point last_{};
    bool drawnOnce_ = false;
    std::int64_t nextLook_ = 0;  // lines written at which the clock is next read
    std::size_t width_ = 0;  // characters on the line now
};

}  // namespace velstra2::cli
