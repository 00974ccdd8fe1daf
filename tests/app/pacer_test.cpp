// When the progress dialog is redrawn during a list.
#include <gtest/gtest.h>

#include <vector>

#include "progress_pacer.h"

using velstra2::ProgressPacer;

namespace {

ProgressPacer::Clock::time_point fakeNow;
ProgressPacer::Clock::time_point now() { return fakeNow; }

// Which of the objects 1..total are shown when object n is written at
// n * step (in microseconds).
std::vector<std::int64_t> shown(std::int64_t total, std::int64_t stepMicros) {
    fakeNow = {};
    ProgressPacer pacer(total, &now);
    std::vector<std::int64_t> result;
    for (std::int64_t n = 1; n <= total; ++n) {
        fakeNow = ProgressPacer::Clock::time_point(std::chrono::microseconds(n * stepMicros));
        if (pacer.due(n)) result.push_back(n);
    }
    return result;
}

}  // namespace

TEST(ProgressPacer, PercentIsFloorOfTheShareAndEndsAt100) {
    EXPECT_EQ(ProgressPacer::percent(32, 32), 100);
    EXPECT_EQ(ProgressPacer::percent(31, 32), 96);
    EXPECT_EQ(ProgressPacer::percent(1, 3), 33);
    EXPECT_EQ(ProgressPacer::percent(4000000000LL, 4000000001LL), 99);
}

TEST(ProgressPacer, UpdatesOnlyWhenThePercentChangesAndTimeHasPassed) {
    // Fast small list (each object changes the percent, 1 us apart): the
    // first and the last only.
    EXPECT_EQ(shown(32, 1), (std::vector<std::int64_t>{1, 32}));
    // 10 ms per object: 50 ms after the last update, i.e. every 5th object.
    EXPECT_EQ(shown(20, 10000), (std::vector<std::int64_t>{1, 6, 11, 16, 20}));
    // A million objects at 1 us: time is the rarer condition (every 50 ms,
    // as soon as the percent has also moved).
    const std::vector<std::int64_t> million = shown(1000000, 1);
    EXPECT_EQ(million.front(), 1);
    EXPECT_EQ(million.back(), 1000000);
    EXPECT_EQ(million.size(), 21u);  // 1, 50001, 100001, ..., 950001, 1000000
    // Slow list (1 s per percent): each percent once, not every 50 ms.
    const std::vector<std::int64_t> slow = shown(1000, 100000);
    EXPECT_EQ(slow.size(), 101u);
}
