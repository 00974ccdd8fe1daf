// ESRI ASCII grids: the header in any order and letter case, the heights to
// the nearest double, NODATA, line ends and rows that span lines, and every
// refusal with its place in the file.
#include "engine/mask/ascii_grid.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "heights_read.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

// Copies the text into bytes and gives readHeights a way to open them, so each test gets one
// ReadHeights back: the heights and header info, or the error and the row it came at. A refusal
// arrives as text in `error`, which lets the tests compare messages rather than catch exceptions.
ReadHeights grid(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return readHeights(bytes, [](RandomAccessSource& s) { return openAsciiGrid(s); });
}

// A text with every LF made CR LF.
std::string crlf(const std::string& text) {
    std::string out;
    // Each LF is replaced without a look at the character before it, so the text passed in must
    // hold plain LF ends only: a CR LF would come out as CR CR LF.
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const std::string kHeader = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n";

// Two heights are the same double (NaN the same as NaN).
bool same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

// The ASSERTs leave this helper only, not the test that called it, so a test goes on to its next
// grid after a failure here.
void expectHeights(const ReadHeights& r, const std::vector<double>& heights) {
    ASSERT_EQ(r.error, "");
    // Must stop before the loop when the counts differ, as the loop indexes both vectors by the
    // size of the expected one.
    ASSERT_EQ(r.heights.size(), heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i)
        EXPECT_TRUE(same(r.heights[i], heights[i])) << "sample " << i << ": " << r.heights[i] << ", not " << heights[i];
}

}  // namespace

// Numbers in every written form, to the nearest double (2^53 + 1 ties to
// the even 2^53), with LF, CR LF and CR line ends, tabs, a byte order mark,
// and rows that span lines or share one: the same heights.
TEST(AsciiGrid, HeightsInEveryFormAndLayout) {
    const std::vector<double> heights = {1.5, -225, 3, 0.001, 9007199254740992.0, 0.1};
    // The six values of `heights` in order, each written another way: a plain decimal, a signed
    // exponent form, a leading plus, a capital E, a whole number no double holds exactly, and a
    // fraction with no digit before its point.
    const std::string rows = "1.5 -2.25e2 +3\n1E-3 9007199254740993 .1\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Only the layout changes from case to case; the numbers and their order stay the same, so one
    // list of heights serves for all. The tabbed case also starts with a blank line and ends
    // without a line end, so its last number is closed by the end of the file alone.
    const std::vector<Case> cases = {
        {"LF", kHeader + rows},
        {"CR LF", crlf(kHeader + rows)},
        {"CR alone", "ncols 3\rnrows 2\rxllcorner 100\ryllcorner 200\rcellsize 10\r1.5 -2.25e2 +3\r1E-3 "
                     "9007199254740993 .1"},
        {"tabs and blank lines, no end of line", "\n\tncols\t3\nnrows 2 \n\nxllcorner 100\nyllcorner 200\n"
                                                 "cellsize 10\n\n1.5\t-2.25e2 +3 1E-3\n  9007199254740993\n.1"},
        {"a row over three lines", kHeader + "1.5\n-2.25e2\n+3\n1E-3\n9007199254740993\n.1\n"},
        {"a byte order mark", "\xEF\xBB\xBF" + kHeader + rows},
        {"keys in any order and letter case",
         "CELLSIZE 10\nYllCorner 200\nNRows 2\nxllcorner 100\nNcols 3\n" + rows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectHeights(grid(c.text), heights);
    }
}

// What the header tells of the grid: the cell size, the lower-left sample's
// centre from a corner (half a cell in) or a centre, NODATA.
TEST(AsciiGrid, InfoFromTheHeader) {
    const ReadHeights corner = grid(kHeader + "1 2 3 4 5 6\n");
    ASSERT_EQ(corner.error, "");
    EXPECT_EQ(corner.info.format, "ESRI ASCII grid");
    EXPECT_EQ(corner.info.samples, "decimal text");
    EXPECT_EQ(corner.info.width, 3);
    EXPECT_EQ(corner.info.height, 2);
    EXPECT_EQ(corner.info.spacing, (std::array<double, 2>{10, 10}));
    // The corner is the outer edge of the lower-left cell, so half of the cell size 10 is added to
    // each: 100 + 5 = 105 and 200 + 5 = 205.
    EXPECT_EQ(corner.info.lowerLeftCentre, (std::array<double, 2>{105, 205}));
    // No NODATA_value line leaves the optional empty, which is distinct from a NODATA value of 0.
    EXPECT_FALSE(corner.info.nodata);
    EXPECT_EQ(corner.info.notMetres, "");

    // Given as a centre, the position must come through as written. Were half a cell added here
    // too, x would be 0.75 and y -7, so the values tell the two kinds of key apart.
    const ReadHeights centre =
        grid("ncols 1\nnrows 1\nxllcenter 0.5\nyllcenter -7.25\ncellsize 0.5\nNODATA_value -9999\n3\n");
    ASSERT_EQ(centre.error, "");
    EXPECT_EQ(centre.info.spacing, (std::array<double, 2>{0.5, 0.5}));
    EXPECT_EQ(centre.info.lowerLeftCentre, (std::array<double, 2>{0.5, -7.25}));
    EXPECT_EQ(centre.info.nodata, -9999);
}

// Samples equal to NODATA_value as doubles are NaN, however written; a NaN
// NODATA_value matches NaN samples, and only then is "nan" a sample.
TEST(AsciiGrid, NodataSamplesAreNaN) {
    const double nan = std::nan("");
    // -9999, -9999.0 and -9.999e3 are one double and all become NaN, while -9998.5 is half a unit
    // off and stays a height: the match is by value, neither by spelling nor within a tolerance.
    expectHeights(grid(kHeader + "NODATA_value -9999\n-9999 1 -9999.0\n-9.999e3 +2 -9998.5\n"),
                  {nan, 1, nan, nan, 2, -9998.5});
    // NaN compares unequal to itself, so an equality test alone would not find these samples. The
    // capitals and the sign of -nan make no difference either.
    expectHeights(grid(kHeader + "NODATA_value nan\n1 NaN 2\nnan 3 -nan\n"), {1, nan, 2, nan, 3, nan});
    // -0 equals 0 as a double, so it counts as NODATA as well.
    expectHeights(grid(kHeader + "NODATA_value 0\n0 -0 0.0\n1 2 3\n"), {nan, nan, nan, 1, 2, 3});
}

// Each refusal with its reason and place: the header's keys and values,
// the samples, the file ending early, anything after the last row, a word
// too long, and a source that fails.
TEST(AsciiGrid, RefusalsNameTheirPlace) {
    const std::string rest = "nrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n";
    const std::string six = "1 2 3\n4 5 6\n";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
        std::int64_t failedRow;  // -1 at opening, the row, or 2 (the height) for finish()
    };
    const std::vector<Case> cases = {
        {"empty", "", "the header gives no ncols (the file ends after its header)", -1},
        {"no cellsize", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\n" + six,
         "the header gives no cellsize (the grid's numbers start at line 5, column 1)", -1},
        {"no x corner or centre", "ncols 3\nnrows 2\nyllcorner 200\ncellsize 10\n" + six,
         "the header gives neither xllcorner nor xllcenter (the grid's numbers start at line 5, column 1)", -1},
        {"a key twice", "ncols 3\n" + rest + "NCOLS 3\n" + six, "the header gives ncols twice, at line 1 and at line 6",
         -1},
        {"a corner and a centre", "ncols 3\n" + rest + "xllcenter 5\n" + six,
         "the header gives both xllcorner and xllcenter (line 6, column 1): one of them places the grid", -1},
        {"an unknown key", "ncols 3\n" + rest + "nodata -1\n" + six,
         "the header has an unknown key \"nodata\" (line 6, column 1)", -1},
        {"a key without its value", "ncols\n3\n" + rest + six,
         "the header key ncols has no value on its line (line 1, column 1)", -1},
        {"more on a header line", "ncols 3 3\n" + rest + six,
         "the header line 1 holds more than a key and its value: \"3\" follows ncols's value (line 1, column 9)", -1},
        {"ncols not whole", "ncols 2.5\n" + rest + six,
         "the header's ncols is \"2.5\": it must be a whole number from 1 to 1048576 (line 1, column 7)", -1},
        {"ncols 0", "ncols 0\n" + rest + six,
         "the header's ncols is \"0\": it must be a whole number from 1 to 1048576 (line 1, column 7)", -1},
        {"nrows above the most", "ncols 3\nnrows 1048577\nxllcorner 1\nyllcorner 1\ncellsize 1\n",
         "the header's nrows is \"1048577\": it must be a whole number from 1 to 1048576 (line 2, column 7)", -1},
        {"nrows of 30 digits", "ncols 3\nnrows 999999999999999999999999999999\nxllcorner 1\nyllcorner 1\ncellsize 1\n",
         "the header's nrows is \"999999999999999999999999999999\": it must be a whole number from 1 to 1048576 "
         "(line 2, column 7)", -1},
        {"cellsize 0", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 0\n" + six,
         "the header's cellsize is \"0\": it must be a finite number above 0 (line 5, column 10)", -1},
        {"cellsize infinite", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize inf\n" + six,
         "the header's cellsize is \"inf\": it must be a finite number above 0 (line 5, column 10)", -1},
        {"a corner not a number", "ncols 3\nnrows 2\nxllcorner 1,5\nyllcorner 200\ncellsize 1\n" + six,
         "the header's xllcorner is \"1,5\", which is not a number (line 3, column 11)", -1},
        {"a corner not finite", "ncols 3\nnrows 2\nxllcorner nan\nyllcorner 200\ncellsize 1\n" + six,
         "the header's xllcorner is \"nan\", which is not a finite number (line 3, column 11)", -1},
        {"a corner beyond range", "ncols 3\nnrows 2\nxllcorner 1e999\nyllcorner 200\ncellsize 1\n" + six,
         "the header's xllcorner is \"1e999\", beyond the range of numbers (line 3, column 11)", -1},
        {"a centre past the range", "ncols 3\nnrows 2\nxllcorner 1.7976931348623157e308\nyllcorner 0\n"
                                    "cellsize 1e300\n" + six,
         "the header's corner and cellsize place the lower-left sample beyond the range of numbers", -1},
        {"the first sample not a number", kHeader + "3.2.1 2 3\n4 5 6\n",
         "row 1, column 1 of the grid is \"3.2.1\", which is not a number (line 6, column 1)", 0},
        {"a sample of letters", kHeader + "1 2 3\n4 abc 6\n",
         "row 2, column 2 of the grid is \"abc\", which is not a number (line 7, column 3)", 1},
        {"a sample beyond range", kHeader + "1 2 3\n4 5 -1e999\n",
         "row 2, column 3 of the grid is \"-1e999\", beyond the range of numbers (line 7, column 5)", 1},
        {"a sample too small for a double", kHeader + "1 2 1e-400\n4 5 6\n",
         "row 1, column 3 of the grid is \"1e-400\", beyond the range of numbers (line 6, column 5)", 0},
        {"a NaN sample", kHeader + "1 2 3\nnan 5 6\n",
         "row 2, column 1 of the grid is \"nan\": a height must be a finite number (line 7, column 1)", 1},
        {"an infinite sample beside another NODATA", kHeader + "NODATA_value -9999\n1 2 3\n4 -inf 6\n",
         "row 2, column 2 of the grid is \"-inf\": a height must be a finite number (line 8, column 3)", 1},
        {"a sign alone", kHeader + "1 + 3\n4 5 6\n",
         "row 1, column 2 of the grid is \"+\", which is not a number (line 6, column 3)", 0},
        {"two signs", kHeader + "1 2 +-3\n4 5 6\n",
         "row 1, column 3 of the grid is \"+-3\", which is not a number (line 6, column 5)", 0},
        {"a bare exponent", kHeader + "1 2 3e\n4 5 6\n",
         "row 1, column 3 of the grid is \"3e\", which is not a number (line 6, column 5)", 0},
        {"a byte that is no text", kHeader + "1 2 3\n4 5\x01 6\n",
         "row 2, column 2 of the grid is \"5?\", which is not a number (line 7, column 3)", 1},
        {"no rows", kHeader,
         "the file ends after row 0 of the grid's 2 (line 6, column 1): a grid of 3 x 2 holds 6 numbers", 0},
        {"a row short", kHeader + "1 2 3\n4 5\n",
         "the file ends in row 2 of the grid's 2, after 2 of its 3 numbers (line 8, column 1): a grid of 3 x 2 "
         "holds 6 numbers", 1},
        {"a number left over", kHeader + "1 2 3\n4 5 6 7\n",
         "the grid holds more than its header's 3 x 2 numbers: \"7\" follows its last row (line 7, column 7)", 2},
        {"text after the grid", crlf(kHeader + six) + "\r\n\r\nend\r\n",
         "the grid holds more than its header's 3 x 2 numbers: \"end\" follows its last row (line 10, column 1)",
         2},
        {"a word too long", kHeader + "1 2 " + std::string(65, '1') + "\n4 5 6\n",
         "the word at line 6, column 5 is longer than 64 characters, too long for a number or a header key", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadHeights r = grid(c.text);
        EXPECT_EQ(r.error, c.error);
        // failedRow counts from 0 while the message counts from 1, so "abc" in row 2 is expected
        // with failedRow 1. Leftovers give 2 because both rows read well and only finish() looks
        // past them.
        EXPECT_EQ(r.failedRow, c.failedRow);
    }
    // 64 characters is a number still.
    expectHeights(grid("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n" + std::string(63, '0') + "7"),
                  {7});
}

namespace {

// A file whose reads fail from an offset on.
class FailingSource final : public RandomAccessSource {
public:
    // failsAt must not exceed the text's length, since readAt bounds its copy by failsAt alone.
    FailingSource(std::string text, std::uint64_t failsAt) : text_(std::move(text)), failsAt_(failsAt) {}
    // The full length, though reads stop earlier, so the failure cannot pass for the end of the
    // file.
    std::uint64_t size() const override { return text_.size(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* to, std::size_t n) override {
        // Also keeps the unsigned subtraction below from wrapping round when the offset is past
        // the fault.
        if (offset >= failsAt_) return 0;
        // A read that reaches the fault is cut short at it: 65536 bytes asked for at offset
        // 196608, with the fault at 200000, give 3392. The next read then gives 0.
        const std::size_t got = std::min<std::uint64_t>(n, failsAt_ - offset);
        std::copy_n(text_.data() + offset, got, to);
        return got;
    }
    std::string error() const override { return "Input/output error"; }

private:
    std::string text_;
    std::uint64_t failsAt_;
};

}  // namespace

// A grid larger than the reader's buffer, whose words and lines run across
// its blocks: every height, and a fault's place counted over them; a read
// that fails midway gives the system's reason.
TEST(AsciiGrid, WordsAcrossBlocksAndFailingReads) {
    // Must match the ncols and nrows written in the header text below.
    const int side = 300;
    std::string text = "ncols 300\nnrows 300\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    std::vector<double> heights;
    // Declared outside the loop because the last row is needed after it, to work out the faulty
    // word's column.
    std::string row;
    for (int y = 0; y < side; ++y) {
        row.clear();
        for (int x = 0; x < side; ++x) {
            // Gives whole numbers from -100000 to 100002, so words differ in length and sign and
            // do not fall into step with the block boundaries.
            const int v = (x * 7919 + y * 104729) % 200003 - 100000;
            row += (x > 0 ? " " : "") + std::to_string(v) + ".25";
            // The text appends ".25" after the sign and digits, so the fraction moves a negative
            // number away from zero: -5 becomes "-5.25", which is -5 - 0.25. Quarters are exact in
            // a double, so the heights can be compared for equality.
            heights.push_back(v < 0 ? v - 0.25 : v + 0.25);
        }
        text += row + "\n";
    }
    // Also makes sure that the fault at offset 200000, used below, lies inside the text.
    ASSERT_GT(text.size(), 4u * 65536);
    expectHeights(grid(text), heights);

    // The last word, its point made a letter.
    std::string faulty = text;
    // The text ends in ".25" and a line end, so the fourth character from the end is the point.
    faulty[faulty.size() - 4] = 'x';
    // `at` is the last word's start counted from 0, hence the + 1 for the column in the message.
    // The word is -18752.25, expected as "-18752x25"; its line is 305, five header lines plus 300
    // rows.
    const std::size_t at = row.rfind(' ') + 1;
    EXPECT_EQ(grid(faulty).error, "row 300, column 300 of the grid is \"" + row.substr(at, row.size() - at - 3) +
                                      "x25\", which is not a number (line 305, column " + std::to_string(at + 1) +
                                      ")");

    // Far enough in that the header and the first rows are read before the fault is met.
    FailingSource failing(text, 200000);
    const ReadHeights r = readHeights([&] { return openAsciiGrid(failing); });
    EXPECT_EQ(r.error, "Input/output error");
    // The exact row depends on how far ahead the reader buffers, so the test asks only that
    // opening and the first row succeeded.
    EXPECT_GT(r.failedRow, 0);
}
