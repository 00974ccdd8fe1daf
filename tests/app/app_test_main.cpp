// Starts the real application object under the test's own main, then runs
// the window tests against its main window.
#include <wx/modalhook.h>

#include "gui_support.h"
#include "velstra2FrmApp.h"

wxIMPLEMENT_APP_NO_MAIN(velstra2FrmApp);

wxLog* newCapturingLog();

namespace {

// A toolkit assert is a test failure, never a dialog.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assert in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// Any modal dialog outside a wxTEST_DIALOG block fails the test and is
// cancelled: nothing may wait for a person.
class NoUnexpectedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (TestDialogHook::active()) return wxID_NONE;
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
};

// Every test starts with the window as the program starts it, so the tests
// pass in any order (--gtest_shuffle).
class FreshWindowForEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { freshWindow(); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(failOnAssert);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (no display? run under xvfb-run)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(newCapturingLog());
    NoUnexpectedDialogs guard;
    guard.Register();
    if (!wxTheApp->CallOnInit()) return 1;
    testing::UnitTest::GetInstance()->listeners().Append(new FreshWindowForEachTest);

    const int result = RUN_ALL_TESTS();

    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    removeTempDirs();
    return result;
}
