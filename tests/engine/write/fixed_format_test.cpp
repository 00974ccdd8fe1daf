// formatFixed6 works on the exact binary value with integer arithmetic; these
// tests hold it to a table of texts and to formatFixed6Reference
// (std::to_chars) byte for byte, on both signs of every value.
#include "engine/write/fixed_format.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace velstra2;

namespace {

std::uint64_t toBits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double fromBits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

constexpr char kUntouched = '\x7F';

// The text of v written into a buffer of kUntouched bytes, with a failure
// when one of the 16 bytes past the room v's magnitude asks for, or a byte
// between the text's end and them, changed.
template <char* (*Format)(char*, double) noexcept>
::testing::AssertionResult writeText(double v, std::string& text) {
    char buf[kMaxFixedChars + 16];
    const std::size_t watched = (std::fabs(v) < kShortFixedLimit ? kMaxShortFixedChars : kMaxFixedChars) + 16;
    std::memset(buf, kUntouched, watched);
    const char* end = Format(buf, v);
    text.assign(static_cast<const char*>(buf), end);
    for (const char* p = end; p < buf + watched; ++p)
        if (*p != kUntouched)
            return ::testing::AssertionFailure() << "byte " << (p - buf) << " past \"" << text << "\" written";
    return ::testing::AssertionSuccess();
}

// v and -v each give the reference's text, within the length their
// magnitude allows, and write nothing past it.
::testing::AssertionResult agrees(double v) {
    for (const double s : {v, -v}) {
        std::string fast, reference;
        if (auto r = writeText<formatFixed6>(s, fast); !r) return r << " (" << s << ")";
        if (auto r = writeText<formatFixed6Reference>(s, reference); !r) return r << " (reference, " << s << ")";
        if (fast != reference)
            return ::testing::AssertionFailure() << "bits " << std::hex << toBits(s) << std::dec << " ("
                                                 << s << "): \"" << fast << "\", reference \"" << reference << "\"";
        if (std::fabs(s) < kShortFixedLimit && fast.size() > kMaxShortFixedChars)
            return ::testing::AssertionFailure() << "\"" << fast << "\" is longer than kMaxShortFixedChars";
    }
    return ::testing::AssertionSuccess();
}

// The origins a map may put its positions on, to the limit of +-10^7 m.
const double kOrigins[] = {0.0, 200000.0, 1032.75, -4096.0, 10000000.0, -10000000.0, 9999999.5, -1234567.890625};

}  // namespace

TEST(FixedFormat, Examples) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        // the fields of a full line
        {200456.296875, "200456.296875"}, {static_cast<double>(1032.3f), "1032.300049"}, {250.0, "250.000000"},
        {3.0, "3.000000"}, {-1.5, "-1.500000"}, {1.12, "1.120000"}, {0.0, "0.000000"},
        // no sign on what rounds to zero
        {-0.0, "0.000000"}, {1e-7, "0.000000"}, {-1e-7, "0.000000"}, {-2.5e-7, "0.000000"},
        {-4.9999999999999998e-07, "0.000000"}, {-5.0000000000000008e-07, "-0.000001"},
        {std::numeric_limits<double>::denorm_min(), "0.000000"}, {-std::numeric_limits<double>::min(), "0.000000"},
        {0x1p-21, "0.000000"}, {3 * 0x1p-22, "0.000001"},
        // exact ties to even, either way
        {0.0078125, "0.007812"}, {0.0234375, "0.023438"}, {-0.0078125, "-0.007812"},
        {10000000.0078125, "10000000.007812"}, {-10000000.0234375, "-10000000.023438"},
        // rounding up across a power of ten, and just short of it
        {9.99999950000001, "10.000000"}, {9.9999995, "9.999999"}, {-0.9999995, "-1.000000"},
        {99.99999950000001, "100.000000"}, {999999.9999995, "999999.999999"},
        // nine and ten whole digits, about the end of the fast way
        {123456789.0000005, "123456789.000001"}, {-1073741823.999999, "-1073741823.999999"},
        {1073741823.9999999, "1073741824.000000"}, {-1073741824.5, "-1073741824.500000"},
        // what no list prints
        {1e15 + 0.3, "1000000000000000.250000"}, {inf, "inf"}, {-inf, "-inf"}, {nan, "nan"},
    };
    for (const auto& c : cases) {
        std::string fast, reference;
        ASSERT_TRUE(writeText<formatFixed6>(c.v, fast));
        ASSERT_TRUE(writeText<formatFixed6Reference>(c.v, reference));
        EXPECT_EQ(fast, c.text) << c.v;
        EXPECT_EQ(reference, c.text) << c.v;
    }
    // The longest text of all fills kMaxFixedChars.
    std::string longest;
    ASSERT_TRUE(writeText<formatFixed6>(-std::numeric_limits<double>::max(), longest));
    EXPECT_EQ(longest.size(), kMaxFixedChars);
    EXPECT_EQ(longest.substr(longest.size() - 14), "4858368.000000");
}

TEST(FixedFormat, FloatPositionsWithAndWithoutOrigins) {
    // Float positions across the landmass, widened, on each origin and on
    // random ones, and every float near each power of two a position, an
    // angle or a scale can hold.
    std::mt19937_64 gen(20240917);
    std::uniform_real_distribution<float> position(0.0f, 500000.0f);
    std::uniform_real_distribution<double> origin(-1e7, 1e7);
    for (int i = 0; i < 100'000; ++i) {
        const double p = position(gen);
        ASSERT_TRUE(agrees(p));
        ASSERT_TRUE(agrees(p + origin(gen)));
        for (const double o : kOrigins) ASSERT_TRUE(agrees(p + o));
    }
    for (int e = -24; e <= 19; ++e) {
        const float power = std::ldexp(1.0f, e);
        std::uint32_t bits;
        std::memcpy(&bits, &power, sizeof bits);
        for (std::uint32_t b = bits - 2048; b <= bits + 2048; ++b) {
            float f;
            std::memcpy(&f, &b, sizeof f);
            for (const double o : kOrigins) ASSERT_TRUE(agrees(f + o));
        }
    }
}

TEST(FixedFormat, DoublesAboutTheWaysEnds) {
    // The doubles about each power of two from where every value rounds to
    // zero (2^-21) to past the end of the fast way (2^30).
    for (int e = -23; e <= 31; ++e) {
        const std::uint64_t bits = toBits(std::ldexp(1.0, e));
        for (std::uint64_t b = bits - 512; b <= bits + 512; ++b) ASSERT_TRUE(agrees(fromBits(b)));
    }
}

TEST(FixedFormat, NearEveryKindOfRoundingBoundary) {
    // The doubles about (j + 1/2) * 10^-6, where the sixth decimal turns, for
    // j at every magnitude up to the end of the fast way, and for j = 10^p - 1,
    // where rounding up carries into a new whole digit.
    std::mt19937_64 gen(77);
    auto near = [](double j) {
        const std::uint64_t bits = toBits((j + 0.5) / 1e6);
        for (std::uint64_t b = bits - 8; b <= bits + 8; ++b)
            if (auto r = agrees(fromBits(b)); !r) return r << " about j = " << j;
        return ::testing::AssertionSuccess();
    };
    for (int digits = 1; digits <= 15; ++digits) {
        const double top = std::pow(10.0, digits);
        std::uniform_real_distribution<double> j(0.0, top);
        for (int i = 0; i < 2'000; ++i) ASSERT_TRUE(near(std::floor(j(gen))));
        ASSERT_TRUE(near(top - 1));
    }
}

TEST(FixedFormat, ExactTiesRoundToEven) {
    // Odd multiples of 1/128 are the doubles whose value times 10^6 ends in
    // exactly one half: 7812.5 for 1/128 rounds down to even, 23437.5 for
    // 3/128 up. All of them below 512, and on each origin.
    for (int q = 1; q < 512 * 128; q += 2) {
        const double tie = q / 128.0;
        ASSERT_TRUE(agrees(tie));
        for (const double o : kOrigins) ASSERT_TRUE(agrees(tie + o));
    }
}

TEST(FixedFormat, RandomBitPatterns) {
    // Any mantissa, with an exponent from where every value rounds to zero to
    // past the end of the fast way.
    std::mt19937_64 gen(5);
    std::uniform_int_distribution<std::uint64_t> mantissa(0, 0xFFFFFFFFFFFFFull);
    std::uniform_int_distribution<std::uint64_t> biased(1023 - 25, 1023 + 32);
    for (int i = 0; i < 500'000; ++i) ASSERT_TRUE(agrees(fromBits(biased(gen) << 52 | mantissa(gen))));
}
