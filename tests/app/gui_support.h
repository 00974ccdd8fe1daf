// What the window tests share: the running frame, faked dialogs, captured
// error messages and small files.
#pragma once

// An unexpected modal dialog fails the test and is cancelled instead of
// waiting for a person (the stock hook would show it and hang).
#define wxTEST_DIALOG_HOOK_CLASS TestDialogHook

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/wx.h>
#include <wx/testing.h>

#include "temp_folder.h"
#include "velstra2Frm.h"
#include "window_ids.h"

class TestDialogHook : public wxTestingModalHook {
public:
    TestDialogHook(const char* file, int line, const char* func);
    ~TestDialogHook() override;
    // Whether a wxTEST_DIALOG block is running.
    static bool active();

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;

private:
    static int active_;
};

// A file dialog answered with `path` and OK. GTK fills the dialog's path in
// asynchronously, so the answer waits (a bounded number of yields) until the
// dialog reads it back. GTK's open dialog only selects files it has seen in
// their folder: write a mask before the dialog has shown its folder, or in a
// new folder. Records the dialog's message for the test.
class ExpectFile : public wxExpectModalBase<wxFileDialog, ExpectFile> {
public:
    explicit ExpectFile(const wxString& path, wxString* seenMessage = nullptr)
        : path_(path), seenMessage_(seenMessage) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    wxString path_;
    wxString* seenMessage_;
};

// A message box answered with OK; records its text, caption and style.
struct SeenMessage {
    wxString message;
    wxString caption;
    long style = 0;
};
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(SeenMessage* seen) : seen_(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    SeenMessage* seen_;
};

// Reaches the window's members that have no window id.
struct velstra2FrmAccess {
    static wxImage& mask(velstra2Frm& f) { return *f.maskImage; }
    static wxImage& preview(velstra2Frm& f) { return *f.maskDispImage; }
    static velstra2::ProgressDialog* progress(velstra2Frm& f) { return f.WxProgressDialog; }
    // The dialogs as the window would show them now.
    static std::unique_ptr<wxFileDialog> openDialog(velstra2Frm& f) { return f.WxOpenMask->make(); }
    static std::unique_ptr<wxFileDialog> saveDialog(velstra2Frm& f) { return f.WxSaveObjList->make(); }
    static std::unique_ptr<wxDirDialog> dirDialog(velstra2Frm& f) { return f.getSaveDir->make(); }
    static wxMenuBar* menuBar(velstra2Frm& f) { return f.WxMenuBar1; }
    static wxStatusBar* statusBar(velstra2Frm& f) { return f.WxStatusBar1; }
    static const velstra2::CrtRand& generator(velstra2Frm& f) { return f.objectRand; }
    static const wxEventTable& eventTable() { return velstra2Frm::sm_eventTable; }
    static const wxEventTable& frameEventTable() { return wxFrame::sm_eventTable; }
};

// The application's main window.
velstra2Frm& frame();
// Replaces the main window with a new one as the program starts it, so each
// test finds the state of a start (an unseeded generator, empty fields, no
// remembered file or folder) whichever tests ran before.
void freshWindow();
// A window of the frame by id, of the expected class (fails the test if not).
template <class T>
T* control(int id) {
    T* window = dynamic_cast<T*>(frame().FindWindow(id));
    EXPECT_NE(window, nullptr) << "no " << typeid(T).name() << " with id " << id;
    return window;
}

// Sends a command event with this id to the frame, as a click or a menu
// choice does: the event table decides which handler runs.
void click(int id, wxEventType type = wxEVT_BUTTON);

// The form in which GTK's dialogs give a path back (no "." or "..").
wxString dialogPath(const std::string& path);

// Load Mask answered with this file.
void loadMask(const std::string& path);
// Generate object list answered with this file.
void generateList(const std::string& path);
// Generate multi channel object lists with this folder chosen.
void generateMulti(const std::string& folder);

wxString statusText(int field);
void setText(int id, const wxString& text);
// Types into a spin control's field, as a user does (no parse yet).
void typeSpin(int id, const wxString& text);

// Error messages logged since the last call (the toolkit shows them in its
// error box; the tests capture them instead).
std::vector<wxString> takeErrors();

// A fresh empty folder for one test, removed when the run ends
// (removeTempDirs).
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name = {}) const;

private:
    std::unique_ptr<velstra2::test::TempFolder> folder_;
};

void removeTempDirs();

struct Rgb {
    std::uint8_t r, g, b;
};
// Writes a 24-bit BMP whose pixel (x, y), y = 0 the top row, is pixel(x, y).
void writeBmp(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& pixel);

std::string readFile(const std::string& path);
std::vector<std::string> fileLines(const std::string& path);  // split at CR LF

// The corpus of BMP files beside the checkout.
std::filesystem::path bmpSuite();
