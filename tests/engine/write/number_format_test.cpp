/*
 * Checks that formatNumber gives six significant digits, a point in any locale and an exponent of
 * at least three digits. Fixed examples cover the rounding and the switch to exponent form, then
 * wide sweeps compare fmt with printfOracle. The oracle follows the process locale, so those
 * sweeps need a locale with a decimal point, and the locale test puts "C" back when it ends.
 */
#include "engine/write/number_format.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/place/generator.h"
#include "engine/place/placing.h"

using velstra2::formatNumber;

namespace {

std::string fmt(float v) {
    char buf[velstra2::kMaxNumberChars];
    return std::string(buf, formatNumber(buf, v));
}

// An independent oracle: the C library's printf "%g" (in the C locale), with
// the exponent widened to three digits.
std::string printfOracle(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    std::string s(buf);
    const auto e = s.find('e');
    // The digits start at e + 2, after the letter and the sign. "3.05185e-05" has two of them, so
    // a zero goes in at index 9 and gives "3.05185e-005"; longer exponents stay as they are.
    if (e != std::string::npos && s.size() - (e + 2) == 2) s.insert(e + 2, "0");
    return s;
}

}  // namespace

TEST(NumberFormat, Examples) {
    struct Case { float v; const char* text; };
    // Rounding can change the form: 999999.5 rounds up to seven digits and becomes "1e+006", while
    // 499999.5 still fits as "500000".
    const Case cases[] = {
        {12.3456789f, "12.3457"},   {0.5f, "0.5"},           {-179.99f, "-179.99"},
        {180.0f, "180"},            {-180.0f, "-180"},       {0.0f, "0"},
        {1.0f / 32767.0f, "3.05185e-005"},                   {0.0001f, "0.0001"},
        {0.00009999f, "9.999e-005"}, {499999.0f, "499999"},  {499999.5f, "500000"},
        {123456.7f, "123457"},      {999999.5f, "1e+006"},   {1000000.0f, "1e+006"},
        {32768.0f, "32768"},        {2.5f, "2.5"},           {1.0e-30f, "1e-030"},
        {-0.0f, "-0"},              {1.17549435e-38f, "1.17549e-038"},
        // ties to even on the exact binary value
        {0.125f, "0.125"},          {1.0000005f, "1"},       {9.9999995f, "10"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.v), c.text) << c.v;
}

TEST(NumberFormat, EveryDirectionMatchesPrintf) {
    for (int r1 = 0; r1 <= 32767; ++r1) {
        const auto o = velstra2::placeObject(r1, 0, 0, 1, 0.0f, 0.0f);
        ASSERT_EQ(fmt(o.direction), printfOracle(o.direction)) << r1;
        ASSERT_EQ(fmt(o.x), printfOracle(o.x)) << r1;
    }
}

TEST(NumberFormat, RandomCoordinatesMatchPrintf) {
    std::mt19937 gen(42);
    std::uniform_real_distribution<float> coord(0.0f, 500000.0f);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 300000; ++i) {
        const float v = coord(gen);
        ASSERT_EQ(fmt(v), printfOracle(v)) << v;
        std::uint32_t b = bits(gen);
        float any;
        std::memcpy(&any, &b, sizeof any);
        // NaN differs from itself, and infinity minus infinity is NaN, so just finite values reach
        // the comparison.
        if (any == any && any - any == 0.0f) {
            ASSERT_EQ(fmt(any), printfOracle(any)) << b;
        }
    }
}

TEST(NumberFormat, DecimalPointIgnoresTheLocale) {
    const char* commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "cs_CZ.UTF-8", "de_DE", "fr_FR"};
    const char* found = nullptr;
    for (const char* l : commaLocales) {
        if (std::setlocale(LC_ALL, l) != nullptr) {
            found = l;
            break;
        }
    }
    // No setlocale call has succeeded at this point, so the skip leaves nothing to reset.
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    // EXPECT lets a failure run on to the reset below; an ASSERT would return with the comma still
    // in force.
    EXPECT_STREQ(probe, "0,5") << found;  // the locale is really in force
    EXPECT_EQ(fmt(0.5f), "0.5");
    EXPECT_EQ(fmt(-179.99f), "-179.99");
    EXPECT_EQ(fmt(1.0f / 32767.0f), "3.05185e-005");
    std::setlocale(LC_ALL, "C");
}
