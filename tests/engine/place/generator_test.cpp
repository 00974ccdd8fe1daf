/*
 * Pins two random generators to literal sequences and checks that jumping ahead lands where single
 * draws would. A change of algorithm, seeding or default seed therefore fails here. Jumps are
 * compared by the generator's state and by the draw that follows.
 */
#include "engine/place/generator.h"

#include <gtest/gtest.h>

using velstra2::CrtRand;

TEST(CrtRand, UnseededSequenceMatchesTheWindowsRunTime) {
    CrtRand r;
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(r.next(), e);
}

TEST(CrtRand, SeedRestartsLikeSrand) {
    // Seed 1 equals no seed, and seeding later equals seeding on construction.
    CrtRand a(1), b;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next(), b.next());
    CrtRand c(12345);
    CrtRand d;
    d.seed(12345);
    EXPECT_EQ(c.next(), d.next());
}

TEST(CrtRand, DiscardEqualsDrawing) {
    // A jump of 0 must leave the state alone; 65537 is 2^16 + 1, so a high and a low bit both
    // count.
    for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 7ull, 1000ull, 65537ull, 3000001ull}) {
        CrtRand stepped(777), jumped(777);
        for (std::uint64_t i = 0; i < n; ++i) stepped.next();
        jumped.discard(n);
        EXPECT_EQ(stepped.state(), jumped.state()) << n;
        EXPECT_EQ(stepped.next(), jumped.next()) << n;
    }
}

TEST(CrtRand, RangeIsZeroTo32767) {
    CrtRand r;
    int lo = 1 << 20, hi = -1;
    // 2^20 draws average 32 for each of the 32768 values, enough to meet both ends.
    for (int i = 0; i < 1 << 20; ++i) {
        const int v = r.next();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

TEST(EvenRand, MatchesThePcg64ReferenceAndJumpsAhead) {
    // pcg64_srandom_r(42, 54) of the reference implementation.
    velstra2::EvenRand r(42, 54);
    for (std::uint64_t e : {0x86b1da1d72062b68ull, 0x1304aa46c9853d39ull, 0xa3670e9e0dd50358ull,
                            0xf9090e529a7dae00ull, 0xc85b9fd837996f2cull, 0x606121f8e3919196ull})
        EXPECT_EQ(r.next(), e);
    for (std::uint64_t n : {0ull, 1ull, 3ull, 1000ull, 3000001ull}) {
        velstra2::EvenRand stepped(777), jumped(777);
        for (std::uint64_t i = 0; i < n; ++i) stepped.next();
        jumped.discard(n);
        EXPECT_TRUE(stepped == jumped) << n;
        EXPECT_EQ(stepped.next(), jumped.next()) << n;
    }
    EXPECT_TRUE(velstra2::EvenRand() == velstra2::EvenRand(1));
    EXPECT_NE(velstra2::EvenRand(1).next(), velstra2::EvenRand(2).next());
}
