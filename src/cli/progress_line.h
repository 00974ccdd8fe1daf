// The progress line the batch tool draws on a terminal while a list is
// written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/write/list_job.h"

namespace velstra2::cli {

// A number in three significant digits with an SI prefix after `gap`:
// "812", "24.1k", "2.41M"; siNumber(1.21e9, " ") + "B" is "1.21 GB".
std::string siNumber(double v, const char* gap = "");

// The progress text: "PREFIXGenerating object N/M", the percentage and,
// once some time has passed, objects per second and the time left at that
// rate, e.g. "Generating object 1200000/4194304  28.6%  2.41M objects/s
// 0:01 left".
std::string progressText(const std::string& prefix, std::int64_t written, std::int64_t total, double seconds);

// Draws the progress text on one line of a terminal, at most about ten
// times a second, and wipes it when the list is done. Does nothing (and
// costs nothing per line) when the stream is not a terminal.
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
    std::chrono::steady_clock::time_point start_{};  // when the list began
    std::chrono::steady_clock::time_point last_{};
    bool drawnOnce_ = false;
    std::int64_t nextLook_ = 0;  // lines written at which the clock is next read
    std::size_t width_ = 0;  // characters on the line now
};

}  // namespace velstra2::cli
