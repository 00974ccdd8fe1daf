#include "engine/write/list_job.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder_test.h"

using namespace velstra2;
using velstra2::test::TempFolderTest;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ListJob : public TempFolderTest {
protected:
    ListJob() : TempFolderTest("velstra2-listjob") {}

    ListRequest request(const std::vector<std::uint8_t>& rgb, int w, int landmass, const std::string& file) {
        ListRequest r;
        r.mask = MaskView{rgb.data(), w, w};
        r.density = 2;
        r.landmass = landmass;
        r.type = "tree";
        r.path = (dir / file).string();
        return r;
    }
};

}  // namespace

TEST_F(ListJob, BothModesWriteTheSameBytesAndReportProgress) {
    const std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    ListRequest req = request(white, 4, 16, "a.txt");
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    CrtRand r1;
    const auto out = writeObjectList(req, r1, [&](std::int64_t n, std::int64_t t) { seen.emplace_back(n, t); });
    ASSERT_TRUE(out.ok()) << out.error;
    EXPECT_EQ(out.total, 32);
    EXPECT_EQ(out.written, 32);
    // Written in blocks: 0 before the file, then a report per block.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), std::make_pair(std::int64_t{0}, std::int64_t{32}));
    EXPECT_EQ(seen.back(), std::make_pair(std::int64_t{32}, std::int64_t{32}));
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1].first, seen[i].first);

    // Line by line: a report per line.
    req.mode = ListMode::EveryLine;
    req.path = (dir / "b.txt").string();
    CrtRand r2;
    seen.clear();
    ASSERT_TRUE(writeObjectList(req, r2, [&](std::int64_t n, std::int64_t t) { seen.emplace_back(n, t); }).ok());
    ASSERT_EQ(seen.size(), 33u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], std::make_pair(static_cast<std::int64_t>(i), std::int64_t{32}));
    const std::string a = slurp(dir / "a.txt");
    EXPECT_EQ(a, slurp(dir / "b.txt"));
    std::size_t crlf = 0;
    for (std::size_t i = 0; (i = a.find("\r\n", i)) != std::string::npos; i += 2) ++crlf;
    EXPECT_EQ(crlf, 32u);
    EXPECT_EQ(a.rfind("\"tree\";3.00125;14.0013;0;-179.55;\r\n", 0), 0u) << a.substr(0, 60);
}

TEST_F(ListJob, ReplacesAnExistingFileAndWritesEmptyListsForNoObjects) {
    std::ofstream(dir / "old.txt") << "previous contents";
    const std::vector<std::uint8_t> black(2 * 2 * 3, 0);
    CrtRand r;
    const auto out = writeObjectList(request(black, 2, 2048, "old.txt"), r);
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.total, 0);
    EXPECT_EQ(slurp(dir / "old.txt"), "");
    // No mask at all: still an empty file.
    ListRequest none = request(black, 0, 2048, "none.txt");
    none.mask = MaskView{};
    EXPECT_TRUE(writeObjectList(none, r).ok());
    EXPECT_TRUE(fs::exists(dir / "none.txt"));
}

TEST_F(ListJob, SquareBelowOneMetreIsRefusedBeforeTheFileIsTouched) {
    std::ofstream(dir / "keep.txt") << "keep me";
    const std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    CrtRand r;
    const auto out = writeObjectList(request(white, 4, 2, "keep.txt"), r);
    ASSERT_FALSE(out.ok());
    EXPECT_FALSE(out.created);
    EXPECT_NE(out.error.find("0.5 m"), std::string::npos) << out.error;
    EXPECT_NE(out.error.find("at most 2 pixels"), std::string::npos) << out.error;
    EXPECT_EQ(slurp(dir / "keep.txt"), "keep me");
    // The refused list still uses up its draws, like any failed list.
    CrtRand expected;
    expected.discard(3 * 32);
    EXPECT_EQ(r.state(), expected.state());
    // The same square with nothing to place is an ordinary empty list.
    const std::vector<std::uint8_t> black(4 * 4 * 3, 0);
    EXPECT_TRUE(writeObjectList(request(black, 4, 2, "empty.txt"), r).ok());
}

TEST_F(ListJob, CreateAndWriteFailuresNameTheFileAndTheReason) {
    const std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    CrtRand r;
    const auto missing = writeObjectList(request(white, 4, 16, "no/such/dir/x.txt"), r);
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.created);
    EXPECT_NE(missing.error.find("no/such/dir/x.txt"), std::string::npos);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;

#if !defined(_WIN32)  // a device that is always full
    for (auto mode : {ListMode::Blocks, ListMode::EveryLine}) {
        ListRequest full = request(white, 4, 16, "x");
        full.path = "/dev/full";
        full.mode = mode;
        const auto out = writeObjectList(full, r);
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.written, 0);
        EXPECT_NE(out.error.find("No space left on device"), std::string::npos) << out.error;
        EXPECT_NE(out.error.find("None of the 32 object(s) could be written; the file is empty."), std::string::npos)
            << out.error;
    }
#endif
}

// A write the system takes only part of (here a file size limit, as a disk
// filling up midway) leaves exactly the whole lines the outcome counts.
TEST_F(ListJob, AWriteCutOffMidwayLeavesWholeLinesOnly) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs a file size limit (POSIX)";
#else
    const std::vector<std::uint8_t> white(64 * 64 * 3, 255);
    for (auto mode : {ListMode::Blocks, ListMode::EveryLine}) {
        ListRequest req = request(white, 64, 64, mode == ListMode::Blocks ? "b.txt" : "e.txt");
        req.mode = mode;
        req.density = 5;
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {  // the limit is set in a child, away from the test's own files
            const rlimit limit{50001, 50001};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
            CrtRand rand;
            const ListOutcome out = writeObjectList(req, rand);
            const std::int64_t report[2] = {out.ok() ? -1 : out.written, out.total};
            (void)!write(pipeFds[1], report, sizeof report);
            _exit(0);
        }
        close(pipeFds[1]);
        std::int64_t report[2] = {-2, -2};
        ASSERT_EQ(read(pipeFds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
        close(pipeFds[0]);
        waitpid(pid, nullptr, 0);
        const std::string kept = slurp(req.path);
        std::int64_t lines = 0;
        for (char c : kept) lines += c == '\n';
        EXPECT_EQ(report[1], 20480);
        EXPECT_GT(report[0], 0) << "the list should fail midway";
        EXPECT_EQ(report[0], lines);
        EXPECT_LE(kept.size(), 50001u);
        EXPECT_TRUE(!kept.empty() && kept.back() == '\n') << "the file ends in a torn line";
    }
#endif
}

TEST_F(ListJob, AFailedListLeavesTheGeneratorWhereTheWholeListWould) {
    const std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    CrtRand written;
    ASSERT_TRUE(writeObjectList(request(white, 4, 16, "ok.txt"), written).ok());
#if defined(_WIN32)
    for (const char* path : {"no/such/dir/x.txt"}) {
#else
    for (const char* path : {"/dev/full", "no/such/dir/x.txt"}) {
#endif
        ListRequest bad = request(white, 4, 16, "x");
        bad.path = path;
        CrtRand failed;
        ASSERT_FALSE(writeObjectList(bad, failed).ok());
        EXPECT_EQ(failed.state(), written.state()) << path;
    }
}

// File names are Unicode on every system: the engine takes them in UTF-8 on
// Windows and as the file system's bytes elsewhere (UTF-8 here too).
TEST_F(ListJob, FoldersAndFilesNamedOutsideAscii) {
    const std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    CrtRand plainRand;
    ListRequest plain = request(white, 4, 16, "plain.txt");
    ASSERT_TRUE(writeObjectList(plain, plainRand).ok());

    const fs::path folder = dir / fs::path(u8"bříza");
    fs::create_directories(folder);
    const fs::path file = folder / fs::path(u8"bříza.txt");
    ListRequest named = request(white, 4, 16, "x");
    const std::u8string utf8 = file.u8string();
    named.path.assign(utf8.begin(), utf8.end());
    for (auto mode : {ListMode::Blocks, ListMode::EveryLine}) {
        named.mode = mode;
        CrtRand rand;
        const ListOutcome out = writeObjectList(named, rand);
        ASSERT_TRUE(out.ok()) << out.error;
        EXPECT_EQ(slurp(file), slurp(plain.path));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ListJob, EvenScatterPlacesSquaresBelowOneMetreAndFailsLikeTheClassic) {
    // 4 pixels on 2 m: half-metre squares, which the classic scatter refuses.
    const std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    EvenRand written;
    const auto out = writeObjectList(request(white, 4, 2, "half.txt"), written);
    ASSERT_TRUE(out.ok()) << out.error;
    EXPECT_EQ(out.written, 32);
    std::istringstream lines(slurp(dir / "half.txt"));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        float x = -1, y = -1, d = 999;
        ASSERT_EQ(std::sscanf(line.c_str(), "\"tree\";%f;%f;0;%f;\r", &x, &y, &d), 3) << line;
        EXPECT_TRUE(x >= 0 && x < 2 && y >= 0 && y < 2 && d >= -180 && d < 180) << line;
    }
    EXPECT_EQ(count, 32);
    // A failed list moves the generator on by the whole list's draws.
    ListRequest bad = request(white, 4, 2, "x");
    bad.path = "no/such/dir/x.txt";
    EvenRand failed;
    ASSERT_FALSE(writeObjectList(bad, failed).ok());
    EXPECT_TRUE(failed == written);
}
