// Object lists read back: every form our runs and line makers write gives
// each object's type, and x and y as the line prints them; the editors'
// export of the full line; LF and mixed line ends; every refusal with the
// file, the line and the reason; a list of ten million lines in the memory
// of one block.
#include "engine/mask/object_list.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/place/spaced.h"
#include "engine/write/full_line.h"
#include "engine/write/object_line.h"
#include "engine/write/run_job.h"
#include "engine/write/spaced_lists.h"
#include "peak_memory.h"
#include "temp_folder_test.h"

using namespace velstra2;
namespace fs = std::filesystem;

namespace {

struct Read {
    std::string type;
    double x = 0, y = 0;
    std::int64_t line = 0;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << "{\"" << r.type << "\", " << r.x << ", " << r.y << ", line " << r.line << "}";
}

// Every object of the reader.
std::vector<Read> readAll(ObjectListReader& reader) {
    std::vector<Read> all;
    ListedObject o;
    while (reader.next(o)) all.push_back(Read{std::string(o.type), o.x, o.y, o.line});
    return all;
}

std::vector<Read> readText(const std::string& text, std::size_t block = kObjectListBlock) {
    MemorySource source(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ObjectListReader reader(source, "list.txt", block);
    return readAll(reader);
}

// The reader's refusal of the text, or "" when it reads it.
std::string refusalOf(const std::string& text, std::size_t block = kObjectListBlock) {
    try {
        readText(text, block);
    } catch (const ObjectListError& e) {
        return e.what();
    }
    return "";
}

double parsed(std::string_view text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc{} && r.ptr == text.data() + text.size()) << text;
    return v;
}

// What a test knows of the lines it wrote: each line's text after the type
// field's known bytes, split at the separator; x and y as their printed
// texts parse.
std::vector<Read> printed(const std::string& text, const std::string& typeField, const std::string& type,
                          char separator, bool header) {
    std::vector<Read> all;
    std::size_t at = 0;
    std::int64_t line = 0;
    if (header) {
        at = text.find("\r\n") + 2;
        ++line;
    }
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos);
        const std::string_view l(text.data() + at, end - at);
        EXPECT_EQ(l.substr(0, typeField.size() + 1), typeField + separator);
        const std::string_view rest = l.substr(typeField.size() + 1);
        const std::size_t xEnd = rest.find(separator);
        const std::size_t yEnd = rest.find(separator, xEnd + 1);
        all.push_back(Read{type, parsed(rest.substr(0, xEnd)), parsed(rest.substr(xEnd + 1, yEnd - xEnd - 1)), ++line});
        at = end + 2;
    }
    return all;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A type with a quote, a comma and a semicolon: the five-field and the full
// line hold it byte for byte, CSV in quotes with its quote doubled.
const std::string kOddType = "say \"hi\", a;b";
const std::string kOddQuoted = "\"say \"hi\", a;b\"";
const std::string kOddCsv = "\"say \"\"hi\"\", a;b\"";

std::string typeFieldOf(LineForm form, const std::string& type) {
    if (type == kOddType) return form == LineForm::Csv ? kOddCsv : kOddQuoted;
    return form == LineForm::Csv ? type : "\"" + type + "\"";
}

class ObjectListRuns : public velstra2::test::TempFolderTest {
protected:
    ObjectListRuns() : TempFolderTest("velstra2-objectlist") {}

    // Each list file read back is the objects its lines print, in order.
    void expectReadAsPrinted(const fs::path& file, LineForm form, const std::string& type, std::int64_t written) {
        SCOPED_TRACE(file.string());
        const LineFormat& format = lineFormat(form);
        const std::vector<Read> want =
            printed(slurp(file), typeFieldOf(form, type), type, format.separator, format.header);
        ObjectListReader reader(file.string());
        const std::vector<Read> got = readAll(reader);
        ASSERT_EQ(static_cast<std::int64_t>(got.size()), written);
        ASSERT_GT(got.size(), 100u);
        EXPECT_EQ(reader.form(), form);
        EXPECT_FALSE(reader.lastLineUnended());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].type, type);
            ASSERT_EQ(got[i].x, want[i].x) << "object " << i;
            ASSERT_EQ(got[i].y, want[i].y) << "object " << i;
            // The header is line 1 of a CSV list.
            ASSERT_EQ(got[i].line, want[i].line);
        }
    }
};

// A mask of random pixels.
std::vector<std::uint8_t> randomMask(int w, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(gen());
    return rgb;
}

LayerRules varied(std::optional<double> spacing) {
    LayerRules rules = spacedBy(spacing);
    rules.variation.scale = std::pair{0.5, 2.0};
    rules.variation.tilt = 20;
    rules.variation.elevation = {-1, 1};
    return rules;
}

constexpr std::int64_t kHouseLines = 10'000'000;

// A list of kHouseLines lines made as they are read, 4096 at a time: never
// whole anywhere. Line i stands at x = i mod 4096 and y = i / 4096, a quarter
// added to each.
struct HouseLines final : ByteSource {
    std::vector<std::string> xTexts;
    std::int64_t made = 0;
    std::string pending;
    std::size_t at = 0;
    HouseLines() {
        for (int x = 0; x < 4096; ++x) xTexts.push_back("\"house\";" + std::to_string(x) + ".25;");
    }
    std::uint64_t size() const override { return 0; }
    std::size_t read(std::uint8_t* to, std::size_t n) override {
        std::size_t got = 0;
        while (got < n) {
            if (at == pending.size()) {
                if (made == kHouseLines) break;
                const std::string rest = std::to_string(made / 4096) + ".25;0;-179.55;\r\n";
                pending.clear();
                for (int x = 0; x < 4096 && made < kHouseLines; ++x, ++made) pending.append(xTexts[x]).append(rest);
                at = 0;
            }
            const std::size_t k = std::min(n - got, pending.size() - at);
            std::memcpy(to + got, pending.data() + at, k);
            got += k;
            at += k;
        }
        return got;
    }
};

}  // namespace

TEST_F(ObjectListRuns, EveryFormOurRunsWriteIsReadBackAsPrinted) {
    const int w = 32;
    const std::vector<std::uint8_t> rgb = randomMask(w, 9);
    const MaskView mask{rgb.data(), w, w};
    const std::vector<std::string> types = {"oak", kOddType};
    for (const LineForm form : {LineForm::Five, LineForm::Full, LineForm::Csv}) {
        SCOPED_TRACE(lineFormName(form));
        LineSettings line{form};
        if (form != LineForm::Five) line.originEast = 200000.25, line.originNorth = 7000000.5;

        // The lists pass, classic and even.
        for (const bool even : {false, true}) {
            RunRequest request;
            request.landmass = 512;
            request.line = line;
            request.threads = 2;
            for (std::size_t i = 0; i < types.size(); ++i) {
                RunList l;
                l.channel = i == 0 ? Channel::Red : Channel::Green;
                l.density = 3;
                l.type = types[i];
                l.path = (dir / (std::string(lineFormName(form)) + (even ? "-even-" : "-classic-") +
                                 std::to_string(i)))
                             .string();
                l.rules = varied(std::nullopt);
                request.lists.push_back(std::move(l));
            }
            const std::vector<MaskOpener> openers = {[&] { return std::make_unique<RasterRowReader>(mask); }};
            const RunCounts counts = countRun(openers, request);
            ASSERT_TRUE(counts.ok());
            CrtRand classic;
            EvenRand evenRand(4);
            const RunOutcome out =
                even ? writeRun(openers, request, counts, evenRand) : writeRun(openers, request, counts, classic);
            for (std::size_t i = 0; i < types.size(); ++i) {
                ASSERT_TRUE(out.files[i].ok()) << out.files[i].error;
                expectReadAsPrinted(request.lists[i].path, form, types[i], out.files[i].written);
            }
        }

        // The spaced writer.
        SpacedListsRequest spaced;
        spaced.masks = {mask};
        spaced.line = line;
        spaced.landmass = 512;
        spaced.threads = 2;
        for (std::size_t i = 0; i < types.size(); ++i) {
            const SpacedList list{i == 0 ? Channel::Red : Channel::Blue, 6, varied(i == 0 ? 4.0 : 2.0), 0, nullptr};
            spaced.files.push_back(
                SpacedFile{list, types[i], (dir / (std::string(lineFormName(form)) + "-spaced-" + std::to_string(i))).string()});
        }
        EvenRand rand(5);
        const SpacedListsOutcome out = writeSpacedLists(spaced, rand);
        ASSERT_TRUE(out.ok());
        for (std::size_t i = 0; i < types.size(); ++i)
            expectReadAsPrinted(spaced.files[i].path, form, types[i], out.files[i].written);
    }
}

TEST(ObjectList, TheLineMakersNumbersAreReadAsPrinted) {
    // Exact values, from the text as the compiler reads it.
    EXPECT_EQ(readText("\"tree\";1021.35;14.0013;0;-179.55;\r\n\"tree\";3.05185e-005;-2.5e+012;0;0;\r\n"),
              (std::vector<Read>{{"tree", 1021.35, 14.0013, 1}, {"tree", 3.05185e-005, -2.5e+012, 2}}));
    EXPECT_EQ(readText("\"t\";200003.251251;7002046.501221;180.450455;0.000000;0.000000;1.000000;0.000000;\r\n"),
              (std::vector<Read>{{"t", 200003.251251, 7002046.501221, 1}}));

    // Random positions of every size, by every line maker, a list each.
    std::mt19937 gen(12);
    std::uniform_int_distribution<std::uint32_t> bits;
    const auto anyFloat = [&] {
        for (;;) {
            const std::uint32_t b = bits(gen);
            float f;
            std::memcpy(&f, &b, sizeof f);
            if (std::isfinite(f)) return f;
        }
    };
    std::uniform_real_distribution<double> metres(-3000, 3000);
    for (const LineForm form : {LineForm::Five, LineForm::Full, LineForm::Csv}) {
        SCOPED_TRACE(lineFormName(form));
        const std::string type = "a b;c,\"d\"";
        std::string text;
        if (form == LineForm::Csv) text = kCsvHeader;
        std::vector<Read> want;
        const LineSettings settings{form, 654321.125, -9999999.5};
        const FullLineMaker full(type, settings);
        const ObjectLineMaker five(type);
        std::string line(std::max(full.maxLine(), five.maxLine()), '\0');
        for (int i = 0; i < 20000; ++i) {
            const float x = form == LineForm::Five ? anyFloat() : static_cast<float>(metres(gen));
            const float y = form == LineForm::Five ? anyFloat() : static_cast<float>(metres(gen));
            const Pose pose{metres(gen) / 10 + 180, metres(gen) / 40, metres(gen) / 40, 1 + metres(gen) / 4000,
                            metres(gen)};
            char* end = form == LineForm::Five ? five.writer().line(line.data(), x, y, anyFloat())
                                               : full.line(line.data(), x, y, pose);
            text.append(line.data(), end);
        }
        const LineFormat& format = lineFormat(form);
        want = printed(text, form == LineForm::Csv ? "\"a b;c,\"\"d\"\"\"" : "\"" + type + "\"", type, format.separator,
                       format.header);
        EXPECT_EQ(readText(text), want);
    }
}

TEST(ObjectList, TheEditorsExportLineEndsAndTheLastLine) {
    // The full line as the editors export it: no closing semicolon, LF line
    // ends, other decimals, a '+'.
    const std::string editors =
        "\"house\";1200.5;-3.25;90;0;0;1;0\n"
        "\"house\";+7;1e3;0.0;-0;0;1.25;12.75\n"
        "\"barn\";.5;7.;359.99;1;2;0.5;-0.4\n";
    EXPECT_EQ(readText(editors), (std::vector<Read>{{"house", 1200.5, -3.25, 1}, {"house", 7, 1000, 2},
                                                    {"barn", 0.5, 7, 3}}));
    // CR LF and LF mixed; a byte order mark before the first line; the last
    // line without its line end, which the reader tells.
    const std::string mixed = "\xEF\xBB\xBF\"a\";1;2;0;3;\r\n\"b\";4;5;0;6;\n\"c\";7;8;0;9;";
    MemorySource source(reinterpret_cast<const std::uint8_t*>(mixed.data()), mixed.size());
    ObjectListReader reader(source, "mixed.txt");
    EXPECT_EQ(readAll(reader), (std::vector<Read>{{"a", 1, 2, 1}, {"b", 4, 5, 2}, {"c", 7, 8, 3}}));
    EXPECT_EQ(reader.form(), LineForm::Five);
    EXPECT_TRUE(reader.lastLineUnended());
    EXPECT_EQ(reader.notice(), "the last line, line 3, has no line end; it is read as a whole line");

    // CSV types: bare, quoted where they must be (and where they need not),
    // quotes doubled, commas and semicolons inside, a long one.
    const std::string longType(5000, 'x');
    const std::string csv = std::string(kCsvHeader) + "rock,1,2,0,0,0,0,1\r\n\"a,b\",3,4,0,0,0,0,1\r\n" +
                            "\"say \"\"hi\"\"\",5,6,0,0,0,0,1\n\"plain\",7,8,0,0,0,0,1\r\n\"\"\"\",9,10,0,0,0,0,1\r\n" +
                            "semi;colon,11,12,0,0,0,0,1\r\n" + longType + ",13,14,0,0,0,0,1\r\n";
    const std::vector<Read> csvObjects = {{"rock", 1, 2, 2},        {"a,b", 3, 4, 3},        {"say \"hi\"", 5, 6, 4},
                                          {"plain", 7, 8, 5},       {"\"", 9, 10, 6},        {"semi;colon", 11, 12, 7},
                                          {longType, 13, 14, 8}};
    EXPECT_EQ(readText(csv), csvObjects);
    // The same objects whatever the buffer the reader reads into: lines and
    // the long types across blocks, a CR LF cut between two.
    const std::string longFive = "\"" + longType + "\";1;2;0;3;\r\n\"" + kOddType + "\";4;5;0;6;\r\n";
    const std::vector<Read> longFiveObjects = {{longType, 1, 2, 1}, {kOddType, 4, 5, 2}};
    for (const std::size_t block : {1u, 2u, 3u, 7u, 64u, 4096u}) {
        EXPECT_EQ(readText(csv, block), csvObjects) << block;
        EXPECT_EQ(readText(longFive, block), longFiveObjects) << block;
    }

    // Empty lists: no bytes, or a byte order mark alone.
    for (const std::string& empty : {std::string(), std::string("\xEF\xBB\xBF")}) {
        MemorySource none(reinterpret_cast<const std::uint8_t*>(empty.data()), empty.size());
        ObjectListReader nothing(none, "empty.txt");
        ListedObject o;
        EXPECT_FALSE(nothing.next(o));
        EXPECT_FALSE(nothing.form());
        EXPECT_EQ(nothing.notice(), "");
    }
    // A CSV list of its header alone holds no object.
    EXPECT_EQ(readText(std::string(kCsvHeader)), std::vector<Read>{});
}

TEST(ObjectList, RefusalsNameTheFileTheLineAndTheReason) {
    const std::string five = "\"t\";1;2;0;3;\r\n";
    const std::string header(kCsvHeader);
    const std::string row = "t,1,2,0,0,0,0,1\r\n";
    struct Case {
        std::string text, reason;
    };
    const std::vector<Case> cases = {
        {"t;1;2;0;3;\r\n",
         "line 1 is none of the forms of an object list: neither the CSV header row "
         "\"type,x,y,elevation,yaw,pitch,roll,scale\" nor a line that starts with its type in double quotes"},
        {"\"a,b\",1,2,0,0,0,0,1\r\n",
         "line 1 is a CSV row, but a CSV list starts with its header row \"type,x,y,elevation,yaw,pitch,roll,scale\""},
        {"\"t\";1;2;3;4;5;\r\n", "line 1 has 6 fields: an object line has 5 (the five-field line) or 8 (the full line)"},
        {"\"t\";\r\n", "line 1 has 1 field: an object line has 5 (the five-field line) or 8 (the full line)"},
        {five + five + "\"t\";1;2;3;4;5;6;7;\r\n", "line 3 has 8 fields where line 1 has 5"},
        {five + "\"t\";1;2;0;\r\n", "line 2 has 4 fields where line 1 has 5"},
        {header + row + "t,1,2,0,0,0,0,1,\r\n", "line 3 has 9 fields where the header row has 8"},
        {header + "t,1,2,0,0,0,0\r\n", "line 2 has 7 fields where the header row has 8"},
        {"\"t\";1;abc;0;3;\r\n", "line 1 has the y field \"abc\", which is not a number"},
        {five + "\"t\";1;2;0;3 ;\r\n", "line 2 has the direction field \"3 \", which is not a number"},
        {five + "\"t\";0x1;2;0;3;\r\n", "line 2 has the x field \"0x1\", which is not a number"},
        {"\"t\";1;2;zero;3;\r\n", "line 1 has the height field \"zero\", which is not a number"},
        {header + "t,1,2,0,0,0,0,1e\r\n", "line 2 has the scale field \"1e\", which is not a number"},
        {"\"t\";inf;2;0;3;\r\n", "line 1 has the x field \"inf\", which is not a finite number"},
        {"\"t\";1;2;nan;0;4;5;6;\r\n", "line 1 has the yaw field \"nan\", which is not a finite number"},
        {five + "\"t\";1;1e400;0;3;\r\n", "line 2 has the y field \"1e400\", beyond the range of numbers"},
        {"\"t\";1;;0;3;\r\n", "line 1 has an empty y field"},
        {"\"t\";1;2;0;3;;\r\n", "line 1 has 6 fields: an object line has 5 (the five-field line) or 8 (the full line)"},
        {"\"t\";1;2;0;3;\r\"t\";1;2;0;3;\r\n",
         "line 1 holds a CR that ends no line: lines end in CR LF or LF, and a CR alone is no line end"},
        {five + "\"t\";1;2;0;3;\r",
         "line 2 holds a CR that ends no line: lines end in CR LF or LF, and a CR alone is no line end"},
        {header + row + header, "line 3 is the CSV header row, which only the first line of a CSV list may be"},
        {five + header, "line 2 is the CSV header row, which only the first line of a CSV list may be"},
        {five + "t;1;2;0;3;\r\n", "line 2 does not start with its type in double quotes"},
        {"\"t;1;2;0;3;\r\n", "line 1 has a type whose opening quote is never closed"},
        {"\"t\"x;1;2;0;3;\r\n", "line 1 has 'x' after the type's closing quote, where ';' must follow"},
        {"\"\";1;2;0;3;\r\n", "line 1 has an empty type"},
        {header + ",1,2,0,0,0,0,1\r\n", "line 2 has an empty type"},
        {header + "\"\",1,2,0,0,0,0,1\r\n", "line 2 has an empty type"},
        {header + "a\"b,1,2,0,0,0,0,1\r\n",
         "line 2 has a quote in a type that is not in quotes: such a type is written in double quotes, each quote "
         "inside doubled"},
        {header + "\"ab,1,2,0,0,0,0,1\r\n",
         "line 2 has a type whose opening quote is never closed (a quote inside a quoted type is doubled)"},
        {header + "\"a\"b\",1,2,0,0,0,0,1\r\n",
         "line 2 has 'b' after the type's closing quote, where ',' or the line's end must follow (a quote inside a "
         "quoted type is doubled)"},
        {five + "\r\n" + five, "line 2 is empty: a list holds no blank lines"},
        {five + "\n", "line 2 is empty: a list holds no blank lines"},
        {"\r\n", "line 1 is empty: a list holds no blank lines"},
        {five + "\"" + std::string(kMaxObjectListLine, 'x') + "\";1;2;0;3;\r\n",
         "line 2 is longer than 1048576 bytes, too long for an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const std::string want = "Cannot read object list \"list.txt\": " + c.reason + ".";
        EXPECT_EQ(refusalOf(c.text), want);
        // Read a few bytes at a time, the same refusal.
        EXPECT_EQ(refusalOf(c.text, 5), want);
    }
}

TEST_F(ObjectListRuns, FilesAndTheirReadErrorsAreNamed) {
    const fs::path missing = dir / "none.txt";
    try {
        ObjectListReader reader(missing.string());
        FAIL() << "a missing file was opened";
    } catch (const ObjectListError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read object list \"" + missing.string() + "\": ", 0), 0u)
            << e.what();
    }
    try {
        ObjectListReader reader(dir.string());
        FAIL() << "a folder was opened";
    } catch (const ObjectListError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read object list \"" + dir.string() + "\": this is a folder, not an object list.");
    }

    // A source that fails after its first bytes.
    struct Failing final : ByteSource {
        bool done = false;
        std::uint64_t size() const override { return 1000; }
        std::size_t read(std::uint8_t* to, std::size_t n) override {
            if (done) return 0;
            done = true;
            const std::string_view line = "\"t\";1;2;0;3;\r\n\"t\";1;";
            const std::size_t k = std::min(n, line.size());
            std::memcpy(to, line.data(), k);
            return k;
        }
        std::string error() const override { return done ? "the disk is gone" : ""; }
    } failing;
    ObjectListReader reader(failing, "gone.txt", 64);
    ListedObject o;
    EXPECT_THROW(
        {
            try {
                reader.next(o);
            } catch (const ObjectListError& e) {
                EXPECT_STREQ(e.what(), "Cannot read object list \"gone.txt\": the disk is gone.");
                throw;
            }
        },
        ObjectListError);
}

TEST(ObjectList, TenMillionLinesAreReadInTheMemoryOfOneBlock) {
    HouseLines source;
    const long before = velstra2::test::maxRssKb();
    ObjectListReader reader(source, "houses.txt");
    ListedObject o;
    std::int64_t n = 0;
    while (reader.next(o)) {
        if (o.type != "house" || o.x != static_cast<double>(n % 4096) + 0.25 ||
            o.y != static_cast<double>(n / 4096) + 0.25)
            FAIL() << "object " << n << " at " << o.x << ", " << o.y;
        ++n;
    }
    EXPECT_EQ(n, kHouseLines);
    EXPECT_EQ(o.line, kHouseLines);
    EXPECT_EQ(reader.heldBytes(), kObjectListBlock);
    EXPECT_LT(velstra2::test::maxRssKb() - before, 8 * 1024)
        << "peak memory grew by " << (velstra2::test::maxRssKb() - before) / 1024 << " MiB";
}
