#include "progress_line.h"

#include "platform.h"

namespace velstra2::cli {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// Lines between two looks at the clock, so most lines cost one test (lists
// written in blocks report a block at a time, and each report looks).
constexpr std::int64_t kClockEvery = 4096;
}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal)
    : out_(terminal != nullptr && platform::isTerminal(terminal) ? terminal : nullptr) {}

ListProgress ProgressLine::forList(std::string prefix) {
    if (out_ == nullptr) return {};
    prefix_ = std::move(prefix);
    drawnOnce_ = false;
    nextLook_ = 0;
    return [this](std::int64_t written, std::int64_t total) {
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
        prefix_ + "Generating object " + std::to_string(written) + "/" + std::to_string(total);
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
