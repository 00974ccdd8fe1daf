/*
 * Holds CrtRand to the C run time's rand sequence, which starts as if seeded with 1, and checks
 * that jumping ahead lands on the same state as drawing one by one.
 */
#include "generator.h"

#include <gtest/gtest.h>

using velstra2::CrtRand;

TEST(CrtRand, UnseededSequenceMatchesTheWindowsRunTime) {
    CrtRand r;
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(r.next(), e);
}

TEST(CrtRand, SeedRestartsLikeSrand) {
    CrtRand a(1), b;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next(), b.next());
    CrtRand c(12345);
    CrtRand d;
    d.seed(12345);
    EXPECT_EQ(c.next(), d.next());
}

TEST(CrtRand, DiscardEqualsDrawing) {
    for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 7ull, 1000ull, 65537ull, 3000001ull}) {
        CrtRand stepped(777), jumped(777);
        for (std::uint64_t i = 0; i < n; ++i) stepped.next();
        jumped.discard(n);
        // Compared before the next draw, since that moves both generators on.
        EXPECT_EQ(stepped.state(), jumped.state()) << n;
        EXPECT_EQ(stepped.next(), jumped.next()) << n;
    }
}

TEST(CrtRand, RangeIsZeroTo32767) {
    CrtRand r;
    // Both start outside the range, so the first draw replaces them.
    int lo = 1 << 20, hi = -1;
    for (int i = 0; i < 1 << 20; ++i) {
        const int v = r.next();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}
