#include "texts.h"

#include <clocale>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

#include "density.h"

using namespace velstra2;

namespace {

std::string printfF(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return buf;
}

// Sets a locale with a decimal comma for the test's duration, if the
// machine has one.
class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace

TEST(Texts, SquareSizeIsPrintfFixedWithAPointWhateverTheLocale) {
    EXPECT_EQ(squareSizeText(squareSize(2048, 512)), "Square Size: 4.000000 m");
    EXPECT_EQ(squareSizeText(squareSize(2000, 1024)), "Square Size: 1.953125 m");
    EXPECT_EQ(squareSizeText(squareSize(2048, 0)), "Square Size: inf m");
    EXPECT_EQ(squareSizeText(squareSize(500000, 1)), "Square Size: 500000.000000 m");

    // Every width up to 3000 at a few landmasses against the C library's "%f".
    for (int landmass : {2, 2048, 12345, 500000}) {
        for (int w = 1; w <= 3000; ++w) {
            const float s = squareSize(landmass, w);
            ASSERT_EQ(squareSizeText(s), "Square Size: " + printfF(s) + " m") << landmass << " / " << w;
        }
    }

    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
    ASSERT_EQ(printfF(1.5f), "1,500000");  // the locale is in force
    EXPECT_EQ(squareSizeText(squareSize(2000, 1024)), "Square Size: 1.953125 m");
}

TEST(Texts, CountsArePrintedInFull) {
    EXPECT_EQ(objectsText(160), "Objects: 160");
    EXPECT_EQ(objectsText(0), "Objects: 0");
    EXPECT_EQ(objectsText(6553600000000LL), "Objects: 6553600000000");
    EXPECT_EQ(savedText(32, "tree"), "Saved 32 object(s) \"tree\" successfully.");
    EXPECT_EQ(savedText(5000000000LL, "a;b \"c\""), "Saved 5000000000 object(s) \"a;b \"c\"\" successfully.");
    EXPECT_EQ(savedText(0, ""), "Saved 0 object(s) \"\" successfully.");
}
