/*
 * Checks the texts shown to the user: square size, object counts, the saved message and generation
 * progress. Most expectations are literal strings, while a sweep over many square sizes takes its
 * expected text from printfF. That helper follows the process locale, so the sweep runs before
 * CommaLocale switches it. The same size is then formatted again under a decimal comma, where the
 * text must still have a point.
 */
#include "engine/texts.h"

#include <clocale>
#include <cstdio>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/density.h"

using namespace velstra2;

namespace {

std::string printfF(float v) {
    char buf[64];
    // The largest float has 39 digits before the point, so with sign, point, six decimals and
    // terminator it needs 48 of the 64 bytes.
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    return buf;
}

// Sets a locale with a decimal comma for the test's duration, if the
// machine has one.
class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            // A null return means the locale is not installed and leaves the current one in force,
            // so the next name is tried.
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                break;
            }
        }
    }
    // The locale belongs to the whole process, so it is reset even when a failed ASSERT or a skip
    // returns from the test early.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace

TEST(Texts, SquareSizeIsPrintfFixedWithAPointWhateverTheLocale) {
    EXPECT_EQ(squareSizeText(squareSize(2048, 512)), "Square Size: 4.000000 m");
    EXPECT_EQ(squareSizeText(squareSize(2000, 1024)), "Square Size: 1.953125 m");
    // Width 0 must give the text for infinity.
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
    // Quotes and semicolons in the type are expected unescaped, and the count is beyond 32 bits.
    EXPECT_EQ(savedText(5000000000LL, "a;b \"c\""), "Saved 5000000000 object(s) \"a;b \"c\"\" successfully.");
    EXPECT_EQ(savedText(0, ""), "Saved 0 object(s) \"\" successfully.");
}

// What the Information panel and the progress of both programs say.
TEST(Texts, InformationAndProgress) {
    // Red 255, 128, 0, 255 and green 51 everywhere: at density 10,
    // 10 + 5 + 0 + 10 objects in red, 2 a pixel in green.
    const std::vector<std::uint8_t> rgb = {255, 51, 0, 128, 51, 0, 0, 51, 0, 255, 51, 0};
    const MaskView mask{rgb.data(), 2, 2};
    InformationTexts t = informationTexts(mask, 8, Channel::Red, 10);
    EXPECT_EQ(t.squareSize, "Square Size: 4.000000 m");
    EXPECT_EQ(t.objects, "Objects: 25");
    // Here 3 m over 2 pixels gives 1.5 m, and 4 pixels of 2 objects give 8.
    t = informationTexts(mask, 3, Channel::Green, 10);
    EXPECT_EQ(t.squareSize, "Square Size: 1.500000 m");
    EXPECT_EQ(t.objects, "Objects: 8");
    t = informationTexts(MaskView{}, 2048, Channel::Blue, 100);
    EXPECT_EQ(t.squareSize, "Square Size: inf m");
    EXPECT_EQ(t.objects, "Objects: 0");

    EXPECT_EQ(generatingText(0, 8192), "Generating object 0/8192");
    EXPECT_EQ(generatingText(5000000000LL, 6553600000000LL), "Generating object 5000000000/6553600000000");
    // The file prefix brings its own full stop and space, so the two texts join directly.
    EXPECT_EQ(fileOfText(2, 3) + generatingText(48, 48), "File 2 of 3. Generating object 48/48");
}
