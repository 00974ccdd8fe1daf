// The rule by which every spin control of the window is read.
#include <gtest/gtest.h>

#include "spin_reading.h"

using velstra2::spinValueFromText;

// Reading stops at the first character that cannot continue a decimal number, so "1e3" gives 1 and
// "0x10" reads 0, which is raised to 1. A sign without digits right after it counts as no number
// and ends at the minimum too.
TEST(SpinReading, DecimalFromTheStartClampedToTheRange) {
    const struct {
        const char* text;
        int value;  // in 1..100
    } rows[] = {
        {"42", 42},  {"  42", 42},   {"\t 7", 7},     {"12abc", 12},  {"3.9", 3},   {"1e3", 1},
        {"0x10", 1}, {"+7", 7},      {"-5", 1},       {"0", 1},       {"100", 100}, {"101", 100},
        {"", 1},     {"abc", 1},     {"-", 1},        {" + 5", 1},    {"99999999999999999999999", 100},
        {"-99999999999999999999", 1}, {"007", 7},
    };
    for (const auto& row : rows) EXPECT_EQ(spinValueFromText(row.text, 1, 100), row.value) << '"' << row.text << '"';
    // A second range shows that both limits come from the arguments: 1 is raised to 2, 500001 is
    // lowered to 500000.
    EXPECT_EQ(spinValueFromText("1", 2, 500000), 2);
    EXPECT_EQ(spinValueFromText("500001", 2, 500000), 500000);
}
