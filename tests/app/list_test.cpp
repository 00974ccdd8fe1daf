// The two list commands: files, progress and status texts, faults, and the
// dialogs that ask where.
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <fstream>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/spinctrl.h>

#include "gui_support.h"

namespace {

std::string text(const wxString& s) { return s.utf8_string(); }

// Runs the batch tool; its exit code.
#if defined(_WIN32)
int runCli(const std::vector<std::string>& args) {
    wxString program = wxString::FromUTF8(VELSTRA2_CLI);
    program.Replace(wxT("/"), wxT("\\"));
    std::vector<wxString> texts{program};
    for (const std::string& a : args) texts.push_back(wxString::FromUTF8(a));
    std::vector<const wchar_t*> argv;
    for (const wxString& t : texts) argv.push_back(t.wc_str());
    argv.push_back(nullptr);
    return static_cast<int>(wxExecute(argv.data(), wxEXEC_SYNC | wxEXEC_HIDE_CONSOLE));
}
#else
std::string quoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int runCli(const std::vector<std::string>& args) {
    std::string command = quoted(VELSTRA2_CLI);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

void setSpin(int id, int value) { control<wxSpinCtrl>(id)->SetValue(value); }

void setChannels(const wxString& r, int rd, const wxString& g, int gd, const wxString& b, int bd) {
    setText(ID_RCHANNELTYPE, r);
    setText(ID_GCHANNELTYPE, g);
    setText(ID_BCHANNELTYPE, b);
    setSpin(ID_RCHANNELDENS, rd);
    setSpin(ID_GCHANNELDENS, gd);
    setSpin(ID_BCHANNELDENS, bd);
}

std::string whiteMask(const TempDir& dir, int w) {
    const std::string path = dir.path("white.bmp");
    writeBmp(path, w, w, [](int, int) { return Rgb{255, 255, 255}; });
    return path;
}

velstra2::ProgressDialog& progress() { return *velstra2FrmAccess::progress(frame()); }

// After a list: the dialog hidden, the window taking input again.
void expectListEnded() {
    EXPECT_FALSE(progress().IsShown());
    EXPECT_TRUE(frame().IsEnabled());
    EXPECT_EQ(progress().GetTitle(), "Saving...");
    EXPECT_EQ(progress().GetSize(), wxSize(500, 200));
}

// Watches the progress dialogs: how often one was hidden (once per list) and
// whether the main window took input while one was shown (the dialog is
// application-modal).
class ProgressWatch : public wxEventFilter {
public:
    ProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        auto* dialog = window ? dynamic_cast<velstra2::ProgressDialog*>(wxGetTopLevelParent(window)) : nullptr;
        if (dialog == nullptr) return Event_Skip;
        if (dialog->IsShown()) mainWindowTookInput = mainWindowTookInput || frame().IsEnabled();
        if (event.GetEventType() == wxEVT_SHOW && !static_cast<wxShowEvent&>(event).IsShown() && window == dialog)
            ++hidden;
        return Event_Skip;
    }
    int hidden = 0;
    bool mainWindowTookInput = false;
};

// The system encoding the environment names (the toolkit leaves the C
// library's own locale at "C").
bool utf8Locale() { return wxLocale::GetSystemEncodingName() == "UTF-8"; }

}  // namespace

// The first list command after a start: the generator is still as the
// program started it, so the window writes what the batch tool writes
// without --seed; the three channels then run on from there.
TEST(Lists, SameBytesAsTheBatchToolFromTheStart) {
    ASSERT_EQ(velstra2FrmAccess::generator(frame()).state(), velstra2::CrtRand::kUnseeded);
    TempDir dir;
    const std::string mask = std::string(VELSTRA2_SOURCE_DIR) + "/examples/mask.bmp";
    loadMask(mask);
    typeSpin(ID_LANDMASSWIDTH, "2048");
    setText(ID_OBJECTTYPE, "tree");
    setSpin(ID_DENSITY, 3);
    generateList(dir.path("window.txt"));
    ASSERT_EQ(runCli({"list", mask, "--landmass", "2048", "--type", "tree", "--density", "3", "--output",
                      dir.path("cli.txt")}),
              0);
    const std::string list = readFile(dir.path("window.txt"));
    EXPECT_GT(list.size(), 1000u);
    EXPECT_TRUE(list == readFile(dir.path("cli.txt"))) << "window and batch tool differ";

    const std::uint32_t state = velstra2FrmAccess::generator(frame()).state();
    std::filesystem::create_directory(dir.path("window"));
    std::filesystem::create_directory(dir.path("cli"));
    setChannels("tree", 1, "bush", 2, "rock", 3);
    generateMulti(dir.path("window"));
    ASSERT_EQ(runCli({"multi", mask, "--landmass", "2048", "--red", "tree:1", "--green", "bush:2", "--blue",
                      "rock:3", "--dir", dir.path("cli"), "--seed", std::to_string(state)}),
              0);
    for (const char* name : {"tree.txt", "bush.txt", "rock.txt"}) {
        SCOPED_TRACE(name);
        const std::string window = readFile(dir.path("window/") + name);
        EXPECT_FALSE(window.empty());
        EXPECT_TRUE(window == readFile(dir.path("cli/") + name)) << "window and batch tool differ";
    }
    EXPECT_TRUE(takeErrors().empty());
}

TEST(Lists, OneTypeWritesEveryLineWithExactProgressAndStatus) {
    TempDir dir;
    loadMask(whiteMask(dir, 4));
    typeSpin(ID_LANDMASSWIDTH, "2048");
    setText(ID_OBJECTTYPE, "tree");
    setSpin(ID_DENSITY, 2);
    // An existing, longer file is replaced without a question.
    const std::string path = dir.path("list.txt");
    std::ofstream(path) << std::string(100000, 'x');

    generateList(path);
    const std::vector<std::string> lines = fileLines(path);
    ASSERT_EQ(lines.size(), 32u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("\"tree\";", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 5) << line;
        EXPECT_NE(line.find(";0;"), std::string::npos) << line;
    }
    EXPECT_EQ(progress().GetValue(), 100);
    EXPECT_EQ(progress().GetMessage(), "Generating object 32/32");
    expectListEnded();
    EXPECT_EQ(statusText(1), "Saved 32 object(s) \"tree\" successfully.");
    EXPECT_TRUE(takeErrors().empty());
}

TEST(Lists, ThreeChannelsIntoTheChosenFolder) {
    TempDir dir;
    const std::string red = dir.path("red.bmp");
    writeBmp(red, 3, 3, [](int, int) { return Rgb{255, 0, 0}; });
    loadMask(whiteMask(dir, 4));
    setChannels("tree", 1, "bush", 2, "rock", 3);
    ProgressWatch watch;
    generateMulti(dir.path());
    EXPECT_EQ(watch.hidden, 3) << "a dialog shown and hidden for each list";
    EXPECT_FALSE(watch.mainWindowTookInput) << "the window took input while a list was written";
    EXPECT_EQ(fileLines(dir.path("tree.txt")).size(), 16u);
    EXPECT_EQ(fileLines(dir.path("bush.txt")).size(), 32u);
    EXPECT_EQ(fileLines(dir.path("rock.txt")).size(), 48u);
    EXPECT_EQ(fileLines(dir.path("rock.txt"))[0].rfind("\"rock\";", 0), 0u);
    EXPECT_EQ(progress().GetMessage(), "File 3 of 3. Generating object 48/48");
    EXPECT_EQ(progress().GetValue(), 100);
    expectListEnded();
    EXPECT_EQ(statusText(1), "Saved 48 object(s) \"rock\" successfully.");

    // A pure red mask: a full red list, empty green and blue ones.
    loadMask(red);
    std::filesystem::create_directory(dir.path("red"));
    setChannels("r", 2, "g", 2, "b", 2);
    generateMulti(dir.path("red"));
    EXPECT_EQ(fileLines(dir.path("red/r.txt")).size(), 18u);
    EXPECT_EQ(readFile(dir.path("red/g.txt")), "");
    EXPECT_EQ(readFile(dir.path("red/b.txt")), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path("red/b.txt")));
    EXPECT_EQ(statusText(1), "Saved 0 object(s) \"b\" successfully.");
    EXPECT_TRUE(takeErrors().empty());
}

// The type name is the field's first line, byte for byte in the locale's
// encoding, quotes and semicolons unescaped; in the three-channel command it
// also names the file, a "/" naming a subfolder.
TEST(Lists, UnusualTypeNamesReachTheFileIntact) {
    if (!utf8Locale()) GTEST_SKIP() << "needs a UTF-8 locale (LANG=C.UTF-8)";
    TempDir dir;
    loadMask(whiteMask(dir, 1));
    setSpin(ID_DENSITY, 1);
    const struct {
        const char* field;  // UTF-8
        const char* name;
    } rows[] = {
        {"a;b \"c\" bříza", "a;b \"c\" bříza"},
        {"tree\nbush", "tree"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        setText(ID_OBJECTTYPE, wxString::FromUTF8(row.field));
        generateList(dir.path("odd.txt"));
        const std::vector<std::string> lines = fileLines(dir.path("odd.txt"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("\"" + std::string(row.name) + "\";", 0), 0u) << lines[0];
        EXPECT_EQ(text(statusText(1)), "Saved 1 object(s) \"" + std::string(row.name) + "\" successfully.");
    }

    std::filesystem::create_directory(dir.path("sub"));
    setChannels(wxString::FromUTF8("bříza"), 1, "sub/tree", 1, "", 1);
    generateMulti(dir.path());
    EXPECT_EQ(fileLines(dir.path("bříza.txt")).at(0).rfind("\"bříza\";", 0), 0u);
    EXPECT_EQ(fileLines(dir.path("sub/tree.txt")).size(), 1u);
    EXPECT_EQ(fileLines(dir.path(".txt")).size(), 1u);
    EXPECT_TRUE(takeErrors().empty());
}

TEST(Lists, NoMaskWritesEmptyFiles) {
    TempDir dir;
    const std::string bad = dir.path("bad.bmp");
    std::ofstream(bad) << "no picture";
    loadMask(bad);
    takeErrors();
    setText(ID_OBJECTTYPE, "tree");
    generateList(dir.path("list.txt"));
    EXPECT_EQ(readFile(dir.path("list.txt")), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path("list.txt")));
    EXPECT_EQ(statusText(1), "Saved 0 object(s) \"tree\" successfully.");
    expectListEnded();

    setChannels("r", 1, "g", 1, "b", 1);
    generateMulti(dir.path());
    for (const char* name : {"r.txt", "g.txt", "b.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.path(name))) << name;
        EXPECT_EQ(readFile(dir.path(name)), "") << name;
    }
    expectListEnded();
    EXPECT_TRUE(takeErrors().empty());
}

// A file that cannot be written: the error box names it and the system's
// reason, the status says it was not saved, and never "successfully".
TEST(ListFaults, OneTypeUnwritableTargets) {
    TempDir dir;
    loadMask(whiteMask(dir, 4));
    setText(ID_OBJECTTYPE, "tree");
    setSpin(ID_DENSITY, 1);
    typeSpin(ID_LANDMASSWIDTH, "2048");
    std::filesystem::create_directory(dir.path("a folder"));
    // The reasons are the C run-time's texts for the system's errors, which
    // on Windows are fewer and say less.
    const struct {
        std::string path;
        const char* reason;
        const char* status;
    } rows[] = {
#if defined(_WIN32)
        {dir.path("a folder"), "Permission denied", "List \"tree\" not saved (0 of 16 object(s) written)."},
        {dir.path(std::string(300, 'n') + ".txt"), "No such file or directory",
         "List \"tree\" not saved (0 of 16 object(s) written)."},
#else
        {"/dev/full", "No space left on device", "List \"tree\" not saved (0 of 16 object(s) written)."},
        {dir.path("a folder"), "Is a directory", "List \"tree\" not saved (0 of 16 object(s) written)."},
        {dir.path(std::string(300, 'n') + ".txt"), "File name too long",
         "List \"tree\" not saved (0 of 16 object(s) written)."},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        generateList(row.path);
        const std::vector<wxString> errors = takeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(text(errors[0]).find(row.path), std::string::npos) << text(errors[0]);
        EXPECT_NE(text(errors[0]).find(row.reason), std::string::npos) << text(errors[0]);
        EXPECT_EQ(statusText(1), row.status);
        expectListEnded();
    }
}

TEST(ListFaults, ThreeChannelsWriteTheOthers) {
    TempDir dir;
    loadMask(whiteMask(dir, 2));
    const std::string longName(300, 'n');
    setChannels("missing/tree", 1, "bush", 1, longName, 1);
    generateMulti(dir.path());
    const std::vector<wxString> errors = takeErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(text(errors[0]).find(dir.path("missing/tree.txt")), std::string::npos) << text(errors[0]);
    EXPECT_NE(text(errors[0]).find("No such file or directory"), std::string::npos) << text(errors[0]);
#if defined(_WIN32)
    const char* tooLong = "No such file or directory";
#else
    const char* tooLong = "File name too long";
#endif
    EXPECT_NE(text(errors[1]).find(tooLong), std::string::npos) << text(errors[1]);
    EXPECT_EQ(fileLines(dir.path("bush.txt")).size(), 4u);
    EXPECT_EQ(text(statusText(1)), "List \"" + longName + "\" not saved (0 of 4 object(s) written).");
    expectListEnded();
}

TEST(ListFaults, ReadOnlyFolder) {
#if defined(_WIN32)
    GTEST_SKIP() << "permission bits are POSIX";
#else
    if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder does not stop root's writes";
#endif
    TempDir dir;
    loadMask(whiteMask(dir, 2));
    std::filesystem::create_directory(dir.path("ro"));
    std::filesystem::permissions(dir.path("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    setChannels("r", 1, "g", 1, "b", 1);
    generateMulti(dir.path("ro"));
    const std::vector<wxString> errors = takeErrors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(text(errors[0]).find("Permission denied"), std::string::npos) << text(errors[0]);
    EXPECT_EQ(statusText(1), "List \"b\" not saved (0 of 4 object(s) written).");
}

// A square below one metre cannot hold an object: refused before any file is
// created or emptied.
TEST(ListFaults, SquareBelowOneMetreTouchesNoFile) {
    TempDir dir;
    loadMask(whiteMask(dir, 4));
    typeSpin(ID_LANDMASSWIDTH, "2");
    setText(ID_OBJECTTYPE, "tree");
    const std::string kept = dir.path("kept.txt");
    std::ofstream(kept) << "keep me";
    generateList(kept);
    EXPECT_EQ(readFile(kept), "keep me");
    std::vector<wxString> errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(text(errors[0]).find(kept), std::string::npos) << text(errors[0]);
    EXPECT_NE(text(errors[0]).find("below one metre"), std::string::npos) << text(errors[0]);
    EXPECT_EQ(statusText(1), "List \"tree\" not saved (0 of 16 object(s) written).");

    setChannels("kept", 1, "new", 1, "other", 1);
    generateMulti(dir.path());
    EXPECT_EQ(readFile(kept), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir.path("new.txt")));
    EXPECT_EQ(takeErrors().size(), 3u);
    expectListEnded();
    typeSpin(ID_LANDMASSWIDTH, "2048");
}

namespace {

// A file dialog answered with OK as it opens, once GTK has filled in its
// path (asynchronously).
class AcceptAsOpened : public wxExpectModalBase<wxFileDialog, AcceptAsOpened> {
protected:
    int OnInvoked(wxFileDialog* dialog) const override {
#ifdef __WXMSW__
        // Windows' dialog takes its path when shown: the folder and the name
        // it opens with.
        dialog->SetPath(wxFileName(dialog->GetDirectory(), dialog->GetFilename()).GetFullPath());
#endif
        for (int i = 0; i < 1000 && dialog->GetPath().empty(); ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        return wxID_OK;
    }
};

}  // namespace

// A GTK file dialog watches the folder it shows for as long as it exists,
// which slows every write to a file there: the dialogs exist only while their
// command asks, and the next one still opens at the file last chosen.
TEST(Dialogs, RememberTheLastChoiceButDoNotOutliveTheirCommand) {
    const auto liveDialogs = [] {
        int n = 0;
        for (wxWindow* w : wxTopLevelWindows) n += dynamic_cast<wxFileDialog*>(w) || dynamic_cast<wxDirDialog*>(w);
        return n;
    };
    TempDir masks, lists;
    const std::filesystem::path mask = masks.path("m.bmp"), list = lists.path("l.txt");
    writeBmp(mask.string(), 2, 2, [](int, int) { return Rgb{255, 255, 255}; });
    setText(ID_OBJECTTYPE, "tree");
    loadMask(mask.string());
    generateList(list.string());
    wxTEST_DIALOG(click(ID_GENERATE2), wxExpectAny(wxID_CANCEL).Describe("the directory dialog"));
    EXPECT_EQ(liveDialogs(), 0);

    const struct {
        std::unique_ptr<wxFileDialog> next;
        std::filesystem::path chosen;
    } rows[] = {{velstra2FrmAccess::openDialog(frame()), mask}, {velstra2FrmAccess::saveDialog(frame()), list}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.next->GetDirectory(), dialogPath(row.chosen.parent_path().string()));
        EXPECT_EQ(row.next->GetFilename(), row.chosen.filename().string());
    }
    // And it is the dialog the command shows: OK as it opens writes the list
    // there again.
    std::filesystem::remove(list);
    wxTEST_DIALOG(click(ID_GENERATELIST), AcceptAsOpened());
    EXPECT_EQ(fileLines(list.string()).size(), 4u);
}
