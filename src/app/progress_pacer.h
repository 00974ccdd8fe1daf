// When the window's progress dialog is worth updating.
#pragma once

#include <chrono>
#include <cstdint>

namespace velstra2 {

// The placing pass reports every object, but redrawing the dialog for each
// of millions of lines would cost far more than writing them. The dialog is
// updated for the first object, for the last one (so it always ends on N/N
// and 100), and otherwise only when the percentage has changed and at least
// kInterval has passed since the last update.
class ProgressPacer {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();
    static constexpr std::chrono::milliseconds kInterval{50};

    // `now` is read only when the percentage has changed.
    ProgressPacer(std::int64_t total, Now now = &Clock::now)
        : total_(total), now_(now), last_(now()) {}

    // floor(100 * written / total): the dialog's value.
    static int percent(std::int64_t written, std::int64_t total) noexcept {
        return total > 0 ? static_cast<int>(100 * written / total) : 100;
    }

    // Whether the dialog should show `written` objects of the total now.
    // Called for every line, so the common answer (the percentage has not
    // moved) costs a comparison, not a division.
    bool due(std::int64_t written) {
        if (written >= total_ || written == 1) return mark(percent(written, total_), now_());
        if (written < nextPercentAt_) return false;
        const int p = percent(written, total_);
        if (p == lastPercent_) return false;
        const Clock::time_point t = now_();
        if (t - last_ < kInterval) return false;
        return mark(p, t);
    }

private:
    bool mark(int p, Clock::time_point t) {
        lastPercent_ = p;
        // The first count whose percentage is above p: ceil((p + 1) * total / 100).
        nextPercentAt_ = ((p + 1) * total_ + 99) / 100;
        last_ = t;
        return true;
    }

    std::int64_t total_;
    Now now_;
    Clock::time_point last_;
    int lastPercent_ = 0;
    std::int64_t nextPercentAt_ = 0;
};

}  // namespace velstra2
