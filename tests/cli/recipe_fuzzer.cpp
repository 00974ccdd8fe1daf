// libFuzzer target: a recipe's text through the recipe reader. Either it is
// refused, with every problem on a line of its own naming the file, line
// and column, or what it read keeps the recipe rules.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/count/density.h"
#include "engine/write/picture.h"

#include "cli/recipe.h"

using namespace velstra2;
using namespace velstra2::cli;

namespace {

// abort() is what turns a broken rule into a find: libFuzzer takes it for a crash and keeps the
// input. As it does not return, callers need no else after it.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Each problem one line, "fuzz.toml:LINE:COLUMN: reason" with LINE and
// COLUMN from 1.
void checkRefusal(const RecipeError& e) {
    if (e.problems().empty()) fail("an empty refusal");
    for (const std::string& line : e.problems()) {
        if (line.find('\n') != std::string::npos) fail("a problem of several lines");
        unsigned long row = 0, column = 0;
        int used = 0;
        // %n stores how many characters were read and is not counted in the result, so 2 stands
        // for both numbers. For "fuzz.toml:3:8: seed" used becomes 15; it stays 0 when the text
        // stops matching before the reason.
        if (std::sscanf(line.c_str(), "fuzz.toml:%lu:%lu: %n", &row, &column, &used) != 2 || used == 0)
            fail("a refusal line without its place");
        // With used at the line's length nothing follows the place, so the reason is missing.
        if (row == 0 || column == 0 || static_cast<std::size_t>(used) >= line.size()) fail("a refusal's place or reason");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Recipe r;
    try {
        // Only a RecipeError counts as a refusal; another exception would leave the function and
        // end the process. The name given here is the one checkRefusal looks for.
        r = parseRecipe(text, "fuzz.toml");
    } catch (const RecipeError& e) {
        checkRefusal(e);
        return 0;
    }
    if (r.landmass < kMinLandmass || r.landmass > kMaxLandmass) fail("landmass");
    if (r.layers.empty() || r.masks.empty() || r.output.empty()) fail("a recipe without layers, masks or output");
    if (r.pictureSize < kMinPictureSize || r.pictureSize > kMaxPictureSize) fail("picture size");
    const double diagonal = r.landmass * std::sqrt(2.0);
    // Written as a negated range so that NaN, for which each comparison is false, fails too.
    if (r.spacing && !(*r.spacing > 0 && *r.spacing <= diagonal)) fail("the recipe's spacing");
    bool spaced = r.spacing.has_value();
    for (std::size_t i = 0; i < r.layers.size(); ++i) {
        const RecipeLayer& l = r.layers[i];
        if (!typeNameProblem(l.type).empty()) fail("a type that cannot name its file");
        for (std::size_t j = 0; j < i; ++j)
            if (foldedCase(r.layers[j].type) == foldedCase(l.type)) fail("two types of one file name");
        if (l.mask >= r.masks.size()) fail("a layer of no mask");
        if (l.density < kMinDensity || l.density > kMaxDensity) fail("density");
        // 0 is allowed here, unlike for the recipe's own spacing.
        if (l.rules.spacing && !(*l.rules.spacing >= 0 && *l.rules.spacing <= diagonal)) fail("a layer's spacing");
        if (r.spacing && !l.rules.spacing) fail("a layer left out of the recipe's spacing");
        spaced = spaced || l.rules.spacing.has_value();
    }
    // One layer's spacing, even 0, makes the whole recipe spaced.
    if (spaced != r.spaced || (spaced && r.scatter != Scatter::Even)) fail("spaced, and the scatter");
    return 0;
}
