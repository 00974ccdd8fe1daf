#include "progress_line.h"

#include <cmath>
#include <cstdio>

#include "engine/platform.h"
#include "engine/texts.h"

namespace velstra2::cli {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// Lines between two looks at the clock, so most lines cost one test (lists
// written in blocks report a block at a time, and each report looks).
constexpr std::int64_t kClockEvery = 4096;
// Rates and times are shown once this much of the list's time has passed.
constexpr double kSteadyAfter = 0.2;

// M:SS, or H:MM:SS from an hour on.
std::string clockTime(double seconds) {
    const long long s = std::llround(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

}  // namespace

std::string siNumber(double v, const char* gap) {
    const char* const prefixes[] = {"", "k", "M", "G", "T", "P", "E"};
    int prefix = 0;
    while (v >= 999.5 && prefix < 6) {
        v /= 1000;
        ++prefix;
    }
    char buf[40];
    const int decimals = prefix == 0 || v >= 99.95 ? 0 : v >= 9.995 ? 1 : 2;
    std::snprintf(buf, sizeof buf, "%.*f%s%s", decimals, v, gap, prefixes[prefix]);
    return buf;
}

std::string progressText(const std::string& prefix, std::int64_t written, std::int64_t total, double seconds) {
    std::string text = prefix + generatingText(written, total);
    // Tenths of a percent, rounded down: 100.0% only for the last line.
    const std::int64_t tenths = total > 0 ? static_cast<std::int64_t>(static_cast<long double>(written) * 1000 / total) : 1000;
    text += "  " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
    if (seconds >= kSteadyAfter && written > 0) {
        const double rate = static_cast<double>(written) / seconds;
        text += "  " + siNumber(rate) + " objects/s";
        text += "  " + clockTime(static_cast<double>(total - written) / rate) + " left";
    }
    return text;
}

ProgressLine::ProgressLine(std::FILE* terminal)
    : out_(terminal != nullptr && platform::isTerminal(terminal) ? terminal : nullptr) {}

ListProgress ProgressLine::forList(std::string prefix) {
    if (out_ == nullptr) return {};
    prefix_ = std::move(prefix);
    drawnOnce_ = false;
    nextLook_ = 0;
    return [this](std::int64_t written, std::int64_t total) {
        if (written == 0) start_ = std::chrono::steady_clock::now();  // counted, about to write
        if (written < nextLook_ && written != total) return;
        nextLook_ = written + kClockEvery;
        draw(written, total);
    };
}

void ProgressLine::draw(std::int64_t written, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (drawnOnce_ && now - last_ < kRedrawEvery) return;
    drawnOnce_ = true;
    last_ = now;
    const std::string text =
        progressText(prefix_, written, total, std::chrono::duration<double>(now - start_).count());
    const std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    width_ = text.size() + pad;
}

void ProgressLine::clear() {
    if (out_ == nullptr || width_ == 0) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(out_);
    width_ = 0;
}

}  // namespace velstra2::cli
