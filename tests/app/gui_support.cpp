#include "gui_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <wx/spinctrl.h>

#include "bmp_writer.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

// ---------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------

int TestDialogHook::active_ = 0;

TestDialogHook::TestDialogHook(const char* file, int line, const char* func) : wxTestingModalHook(file, line, func) {
    ++active_;
}

TestDialogHook::~TestDialogHook() { --active_; }

bool TestDialogHook::active() { return active_ > 0; }

int TestDialogHook::Enter(wxDialog* dialog) {
    const int answer = wxTestingModalHook::Enter(dialog);
    return answer == wxID_NONE ? wxID_CANCEL : answer;
}

void TestDialogHook::ReportFailure(const wxString& message) { ADD_FAILURE() << message.utf8_string(); }

int ExpectFile::OnInvoked(wxFileDialog* dialog) const {
    if (seenMessage_ != nullptr) *seenMessage_ = dialog->GetMessage();
    dialog->SetPath(path_);
    // GTK selects the file once it has (re)loaded the folder: up to 5 s.
    // Give it the path without "." or ".." (it gives paths back that way).
    for (int i = 0; i < 1000 && dialog->GetPath() != path_; ++i) {
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_EQ(dialog->GetPath().utf8_string(), path_.utf8_string()) << "the faked file dialog did not take the path";
    return wxID_OK;
}

int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const {
    seen_->message = dialog->GetMessage();
    seen_->caption = dialog->GetCaption();
    seen_->style = dialog->GetMessageDialogStyle();
    return wxID_OK;
}

// ---------------------------------------------------------------------------
// Driving the window
// ---------------------------------------------------------------------------

velstra2Frm& frame() { return *static_cast<velstra2Frm*>(wxTheApp->GetTopWindow()); }

// The old window is marked for deletion before the new one is made: on
// Windows a dialog made while its own window is still hidden is owned by the
// active window, and owned windows go with their owner.
void freshWindow() {
    wxWindow* old = wxTheApp->GetTopWindow();
    if (old != nullptr) old->Destroy();
    wxTheApp->OnInit();       // the program's own start: a new main window, shown
    wxTheApp->ProcessIdle();  // the old one gone before the test begins
}

void click(int id, wxEventType type) {
    wxCommandEvent event(type, id);
    event.SetEventObject(frame().FindWindow(id));
    frame().GetEventHandler()->ProcessEvent(event);
}

wxString dialogPath(const std::string& path) {
    return wxString::FromUTF8(std::filesystem::path(path).lexically_normal().string());
}

void loadMask(const std::string& path) {
    wxString message;
    wxTEST_DIALOG(click(ID_LOADIMAGE), ExpectFile(dialogPath(path), &message));
    EXPECT_EQ(message, "Load Mask File");
}

void generateList(const std::string& path) {
    wxString message;
    wxTEST_DIALOG(click(ID_GENERATELIST), ExpectFile(dialogPath(path), &message));
    EXPECT_EQ(message, "Save Object List");
}

void generateMulti(const std::string& folder) {
    const std::function<bool(wxString&)> real = frame().chooseSaveDir;
    frame().chooseSaveDir = [&folder](wxString& chosen) {
        chosen = wxString::FromUTF8(folder);
        return true;
    };
    click(ID_GENERATE2);
    frame().chooseSaveDir = real;
}

wxString statusText(int field) { return velstra2FrmAccess::statusBar(frame())->GetStatusText(field); }

void setText(int id, const wxString& text) { control<wxTextCtrl>(id)->ChangeValue(text); }

void typeSpin(int id, const wxString& text) {
    wxSpinCtrl* spin = control<wxSpinCtrl>(id);
#ifdef __WXGTK__
    gtk_entry_set_text(GTK_ENTRY(spin->GetHandle()), text.utf8_str());
#else
    spin->SetValue(text);
#endif
}

// ---------------------------------------------------------------------------
// Captured errors
// ---------------------------------------------------------------------------

namespace {
std::vector<wxString> capturedErrors;
}

class CapturingLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning) capturedErrors.push_back(message);
    }
};

wxLog* newCapturingLog() { return new CapturingLog; }

std::vector<wxString> takeErrors() {
    std::vector<wxString> errors;
    errors.swap(capturedErrors);
    return errors;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

namespace {
std::vector<std::unique_ptr<velstra2::test::TempFolder>> finishedDirs;
}

TempDir::TempDir() {
    static int made = 0;
    folder_ = std::make_unique<velstra2::test::TempFolder>("velstra2-app-" + std::to_string(++made));
}

// Removed only when the run ends: GTK's file dialogs watch the folder they
// last showed and answer its removal with a dialog of their own (which no
// test hook can answer).
TempDir::~TempDir() { finishedDirs.push_back(std::move(folder_)); }

void removeTempDirs() { finishedDirs.clear(); }

std::string TempDir::path(const std::string& name) const {
    return name.empty() ? folder_->path().string() : (*folder_ / name).string();
}

void writeBmp(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& pixel) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = pixel(x, y);
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        }
    }
    velstra2::test::writeBytes(path, velstra2::test::bmp24(rgb, width, height));
}

std::string readFile(const std::string& path) { return velstra2::test::readBytes(path); }

std::vector<std::string> fileLines(const std::string& path) {
    const std::string text = readFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << path << " does not end with CR LF";
    return lines;
}

std::filesystem::path bmpSuite() { return std::filesystem::path(VELSTRA2_BMPSUITE_DIR).lexically_normal(); }
