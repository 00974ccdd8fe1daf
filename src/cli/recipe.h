// Recipes: a terrain's layers in one TOML file, each a type with its mask,
// channel, density and spacing, run together by `velstra2-cli run`.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mask/height_rows.h"
#include "engine/mask/raster.h"
#include "engine/place/layer_rules.h"
#include "engine/place/placing.h"
#include "engine/write/full_line.h"

namespace velstra2::cli {

// Where a value, key or table stands in the recipe, counted from 1.
struct RecipeSpot {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

// A recipe the tool refuses: its problems, each "FILE:LINE:COLUMN: reason"
// (or "FILE: reason" for the file as a whole); what() holds them a line each.
class RecipeError : public std::runtime_error {
public:
    explicit RecipeError(std::vector<std::string> problems);
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::vector<std::string> problems_;
};

// A keep-out or keep-in of the recipe: a shapefile or an object list, by
// its name, with the distance every layer keeps from it (unless the layer
// says otherwise) and the fade beyond it.
struct RecipeArea {
    std::string name;
    bool in = false;             // [[keep-in]]
    std::string file;            // from the recipe's folder
    double distance = 0, fade = 0;
    std::string widthField;      // "" for none
    RecipeSpot at, fileAt, widthFieldAt;
};

// A mask of the recipe, named once however many layers read it.
struct RecipeMask {
    std::string path;     // from the recipe's folder (as the file system takes it)
    RecipeSpot at;        // where it is first named
};

struct RecipeLayer {
    std::string type;                // a plain file name: the list is OUTPUT/TYPE.txt
    std::size_t mask = 0;            // of Recipe::masks
    Channel channel = Channel::Red;
    int density = 1;
    // Its rules. The spacing: its own, or the recipe's for every layer, or
    // none: the layer is not spaced (and with no spacing anywhere, the run
    // is not spaced).
    LayerRules rules;
    RecipeSpot at;                   // its [[layer]] table
    RecipeSpot typeAt, maskAt, channelAt;
    RecipeSpot clusterAt;            // its cluster, when it has one
    // Where its first key that reads the ground stands, if it has one.
    std::optional<RecipeSpot> groundAt;
    std::string groundKey;
};

// The areas (of Recipe::areas) a layer keeps from and grows in are in its
// rules (LayerRules::keepOuts, keepIns: each LayerKeep's area an index of
// Recipe::areas).

struct Recipe {
    std::string file;                       // the recipe as named on the command line
    int landmass = 0;
    Scatter scatter = Scatter::Classic;     // even when spaced
    bool spaced = false;                    // a spacing anywhere: one spaced pass over every layer
    std::optional<double> spacing;          // for layers without their own
    std::optional<std::uint32_t> seed;
    std::string output;                     // the lists' folder, from the recipe's folder
    RecipeSpot outputAt;
    std::string picture;                    // "" or the PNG file, from the recipe's folder
    RecipeSpot pictureAt;
    int pictureSize = 1024;
    // The landmass's heightmap, "" for none (from the recipe's folder), the
    // heights a PNG's samples stand for, and how its samples lie on the
    // landmass when the recipe says.
    std::string heightmap;
    RecipeSpot heightmapAt;
    std::optional<HeightRange> heights;
    RecipeSpot heightsAt;
    std::optional<HeightGrid> heightmapGrid;
    RecipeSpot heightmapGridAt;
    // The lines' form and the map origin (metres added to every x and y of
    // the full line and CSV), when the recipe gives them.
    std::optional<LineForm> line;
    RecipeSpot lineAt;
    std::optional<std::pair<double, double>> origin;
    RecipeSpot originAt;
    std::vector<RecipeMask> masks;
    std::vector<RecipeArea> areas;          // keep-outs and keep-ins, each kind in the file's order, keep-outs first
    std::vector<RecipeLayer> layers;        // in the file's order

    // "FILE:LINE:COLUMN: " for messages about the value at `at`.
    std::string where(RecipeSpot at) const;
};

// A key a recipe takes at its top or in each [[layer]], with the kind of
// value it takes, its bounds and a line saying what it does: the one table
// of keys. The reader takes the keys' names, the whole numbers' bounds, the
// choices and the keys each needs beside it from it, its suggestions the
// names; the schema for editors (docs/recipe.schema.json), the recipe page,
// the fuzzer's dictionary and the reader itself are held to it by tests. A key both places take has a row in each: at the
// top it serves every layer without its own.
struct RecipeKey {
    enum class Where { Top, Layer, Area };  // Area: a [[keep-out]] or [[keep-in]] table
    enum class Kind {
        Whole,   // a whole number within [min, max]
        Number,  // a number within [min, max] (above min when aboveMin)
        Range,   // [LOW, HIGH], each within [min, max], LOW at most HIGH (below it when `strict`)
        Turn,    // [FROM, TO], each within [min, max], FROM not TO, going clockwise
        RangeOrNumber,  // a Range, or one number for both ends
        Point,   // [A, B], each above min and below max
        Choice,  // one of `choices`, in quotes
        Name,    // a type name in quotes (typeNameProblem)
        Path,    // a file or folder in quotes, from the recipe's folder
        Tables,  // one table a layer, written [[layer]], at least one
        Areas,   // tables of keep-outs or keep-ins, [[keep-out]], none or more
        Text,    // any text in quotes, on one line
        Distances,  // a table of area names, each a distance (a number of 0 or more) or false
        Names,   // a list of area names
        Flag,    // true or false
        Table,   // an inline table of `fields`, each a Whole or a Number, those not required left out or given
    };
    std::string name;
    Where where = Where::Top;
    Kind kind = Kind::Path;
    bool required = false;
    double min = 0, max = 0;         // a number's bounds, each end of a range's (may be infinite)
    bool aboveMin = false;           // above min, not only at least min
    bool openEnds = false;           // a range's ends may be -inf and inf
    bool strict = false;             // a range's LOW below HIGH
    bool withinDiagonal = false;     // at most the landmass's diagonal too
    std::vector<std::string> choices;
    std::string needs;               // a key of the same place it is refused without, or ""
    std::string unit;                // "metres", "degrees", "pixels" or ""
    std::string summary;             // one line saying what it does
    std::vector<RecipeKey> fields;   // of a Table, in their order
};
const std::vector<RecipeKey>& recipeKeyTable();

// The row of the key at the top (layer false) or in a layer; the key must be
// in the table.
const RecipeKey& recipeKey(std::string_view name, RecipeKey::Where where);

// The names of the keys a recipe takes at its top, in each [[layer]] and in
// each [[keep-out]] and [[keep-in]].
const std::vector<std::string>& recipeKeys();
const std::vector<std::string>& layerKeys();
const std::vector<std::string>& areaKeys();

// Recipes larger than this are refused unread: no recipe needs more.
constexpr std::uintmax_t kMaxRecipeBytes = 1 << 20;

// Reads recipe text as from the file `file` (whose folder the paths are
// taken from) and checks everything that needs no other file: TOML syntax,
// known keys, kinds and ranges of values, the type names. Throws
// RecipeError with every problem found.
Recipe parseRecipe(std::string_view text, const std::string& file);

// Reads and parses the recipe file. Throws RecipeError (a file that cannot
// be read or is too large included).
Recipe readRecipe(const std::string& file);

// Whether a file's first bytes are those of a picture (BMP, PNG or another
// kind the mask reader names), so it is taken as a mask, not a recipe.
// False when the file cannot be read or is empty.
bool looksLikePicture(const std::string& path);

// Why `type` cannot name a list file on every platform, or "" when it can:
// empty, a folder separator or another character Windows refuses, "." or
// "..", a trailing dot or space, a name Windows reserves (CON, NUL, COM1...)
// or too long.
std::string typeNameProblem(const std::string& type);

// The text folded to one letter case, for telling names Windows takes for
// the same file (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// letters; others as they are).
std::string foldedCase(std::string_view utf8);

// Whether two names are one file (the same file where both exist, else the
// same absolute path, letter case aside on Windows).
bool sameFile(const std::string& a, const std::string& b);

// What a run of the recipe would overwrite that it must not: a list (in
// `dir`) or the picture that is one of the masks, the heightmap or another
// output. One "FILE:LINE:COLUMN: reason" a problem.
std::vector<std::string> outputProblems(const Recipe& recipe, const std::string& dir);

// Text fit for a message of one line: control characters written as
// escapes (\n, \r, \t, \xNN).
std::string printable(std::string_view text);

// The file name of a type's list in `dir`: TYPE.txt, or TYPE.csv for CSV.
std::string listPath(const std::string& dir, const std::string& type, LineForm form = LineForm::Five);

// The most an origin's east or north may be from 0, in metres.
constexpr double kMaxOrigin = 10000000;

// The line form of a name ("five", "full", "csv"), or none.
std::optional<LineForm> lineFormNamed(std::string_view name);

}  // namespace velstra2::cli
